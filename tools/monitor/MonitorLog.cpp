// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorLog.h"

#include "log/ConsoleLine.h"

CMonitorLog::CMonitorLog(FILE* console) : wxLog(), m_console(console) {}

wxString CMonitorLog::consoleLine(wxLogLevel level, const wxString& msg) {
    return CConsoleLine::format(MONITOR_PROGRAM_NAME, level, msg);
}

// Builds the whole line with consoleLine first, then writes it to m_console, a stream this class
// neither opens nor closes. The record info is unused.
void CMonitorLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    CConsoleLine::write(m_console, consoleLine(level, msg));
}
