// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/LogCollector.h"

CLogCollector::CLogCollector() : m_lines(), m_previous(wxLog::SetActiveTarget(this)) {}

CLogCollector::~CLogCollector() {
    wxLog::SetActiveTarget(m_previous);
}

wxArrayString CLogCollector::getLines(wxLogLevel level) const {
    wxArrayString lines;
    for (const CLogLine& line : m_lines) {
        if (line.level == level)
            lines.Add(line.text);
    }
    return lines;
}

void CLogCollector::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    m_lines.push_back({level, msg});
}
