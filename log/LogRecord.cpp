// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/LogRecord.h"

wxString CLogRecord::levelLetter(wxLogLevel level) {
    switch (level) {
    case wxLOG_FatalError:
        return wxT("F");
    case wxLOG_Error:
        return wxT("E");
    case wxLOG_Warning:
        return wxT("W");
    case wxLOG_Message:
    case wxLOG_Status:
        return wxT("M");
    case wxLOG_Info:
        return wxT("I");
    case wxLOG_Debug:
        return wxT("D");
    case wxLOG_Trace:
        return wxT("T");
    default:
        return wxT("U");
    }
}

wxString CLogRecord::formatLine(wxLogLevel level, const wxString& msg, time_t timestamp) {
    struct tm tm;
    ::localtime_r(&timestamp, &tm);
    return wxString::Format(wxT("%s: %04d-%02d-%02d %02d:%02d:%02d: %s\n"), levelLetter(level).c_str(),
                            tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                            msg.c_str());
}
