// SPDX-License-Identifier: GPL-2.0-or-later
// The log target of the daemon and of the tools that keep the daily file: every record
// becomes one line in the file of its local day (CLogFile). A record the file cannot take
// goes to the fallback (standard error, syslog when detached, or nowhere more for a tool
// that shows it on its console), once, and the reason is said once. The target writes with
// plain system calls and never logs through the framework itself, and a record that arrives
// while it is busy goes straight to the fallback, so logging can never recurse.
#ifndef VESPERON_LOG_LOGGER_H
#define VESPERON_LOG_LOGGER_H

#include "log/LogFallback.h"
#include "log/LogFile.h"

#include <ctime>
#include <wx/log.h>
#include <wx/string.h>

class CLogger : public wxLog {
public:
    // `program` names an operator tool in its console lines (LOG_MODE_BESIDE_CONSOLE).
    CLogger(const wxString& directory, const wxString& name, LOG_MODE mode = LOG_MODE_FOREGROUND,
            const wxString& program = wxT("vesperond"));
    ~CLogger() override;

    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

    // Writes one line to the file of the timestamp's day; false when the file did not take it.
    bool writeLog(const wchar_t* text, time_t timestamp);

    wxString getFullPath() const { return m_file.getFullPath(); }
    bool isOpen() const { return m_file.isOpen(); }

private:
    // Declared before the file, which reports through it from its constructor on.
    CLogFallback m_fallback;
    CLogFile m_file;
    bool m_busy;
};

#endif
