// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/LogCapture.h"

LogCapture::LogCapture() : m_records(), m_previous(wxLog::SetActiveTarget(this)) {
    wxLog::SetLogLevel(wxLOG_Max);
    wxLog::EnableLogging(true);
}

LogCapture::~LogCapture() {
    wxLog::SetActiveTarget(m_previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    m_records.push_back({level, std::string(msg.utf8_str())});
}

bool LogCapture::has(wxLogLevel level, const std::string& text) const {
    for (const CapturedRecord& record : m_records) {
        if (record.level == level && record.text == text)
            return true;
    }
    return false;
}

size_t LogCapture::count(const std::string& fragment) const {
    size_t n = 0U;
    for (const CapturedRecord& record : m_records) {
        if (record.text.find(fragment) != std::string::npos)
            n++;
    }
    return n;
}

std::string LogCapture::dump() const {
    std::string out;
    for (const CapturedRecord& record : m_records)
        out += std::to_string(record.level) + ": " + record.text + "\n";
    return out;
}
