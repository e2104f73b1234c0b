#include "tools/monitor/MonitorLog.h"

CMonitorLog::CMonitorLog(FILE* console) : wxLog(), m_console(console) {}

wxString CMonitorLog::consoleLine(wxLogLevel level, const wxString& msg) {
    wxString line = MONITOR_PROGRAM_NAME;
    line += wxT(": ");
    if (level <= wxLOG_Error)
        line += wxT("error: ");
    else if (level == wxLOG_Warning)
        line += wxT("warning: ");
    line += msg;
    line += wxT("\n");
    return line;
}

void CMonitorLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    // The buffer may point into the string, so the string must outlive it.
    const wxString line = consoleLine(level, msg);
    const wxScopedCharBuffer utf8 = line.utf8_str();
    ::fwrite(utf8.data(), 1U, utf8.length(), m_console);
    ::fflush(m_console);
}
