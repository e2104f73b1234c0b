// SPDX-License-Identifier: GPL-2.0-or-later
// The log target of vesperon-monitor: every record goes to standard error as one line with
// the program name, marked when it is an error or a warning, so that the reports on standard
// output stay clean.
#ifndef VESPERON_TOOLS_MONITOR_MONITORLOG_H
#define VESPERON_TOOLS_MONITOR_MONITORLOG_H

#include <cstdio>
#include <wx/log.h>
#include <wx/string.h>

const wxChar* const MONITOR_PROGRAM_NAME = wxT("vesperon-monitor");

class CMonitorLog : public wxLog {
public:
    explicit CMonitorLog(FILE* console);

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

    // The console line of one record (pure).
    static wxString consoleLine(wxLogLevel level, const wxString& msg);

private:
    FILE* m_console;
};

#endif
