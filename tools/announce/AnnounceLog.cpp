// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/announce/AnnounceLog.h"

#include "log/ConsoleLine.h"

CAnnounceLog::CAnnounceLog(FILE* console, const wxString& program)
    : wxLog(), m_console(console), m_program(program), m_file() {}

CAnnounceLog::~CAnnounceLog() {}

void CAnnounceLog::attachFile(std::unique_ptr<wxLog> file) {
    m_file = std::move(file);
}

wxString CAnnounceLog::consoleLine(wxLogLevel level, const wxString& msg) const {
    return CConsoleLine::format(m_program, level, msg);
}

void CAnnounceLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    CConsoleLine::write(m_console, consoleLine(level, msg));

    // Last, because the daily file target aborts the process after a fatal record.
    if (m_file != nullptr)
        m_file->LogRecord(level, msg, info);
}
