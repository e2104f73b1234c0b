// SPDX-License-Identifier: GPL-2.0-or-later
// The log target of the daemon: every record becomes one line in the file of its local
// day, handed to the system at once so that nothing is lost when the process is killed.
// A record the file cannot take goes to the fallback (standard error, syslog when detached,
// or nowhere more for a tool that shows it on its console), once, and the reason is said once.
// The target writes with plain system calls and never logs through the framework itself, and
// a record that arrives while it is busy goes straight to the fallback, so logging can never
// recurse.
#ifndef VESPERON_DAEMON_LOGGER_H
#define VESPERON_DAEMON_LOGGER_H

#include "daemon/LogFallback.h"

#include <ctime>
#include <sys/types.h>
#include <wx/filename.h>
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

    // The line written for one record (pure, local time).
    static wxString formatLine(wxLogLevel level, const wxString& msg, time_t timestamp);
    static wxString levelLetter(wxLogLevel level);
    // The file name part of a day's log file, without directory and extension.
    static wxString fileStem(const wxString& name, const struct tm& tm);
    // Whether a program running as `user` may create its log file in a directory owned by
    // `owner` (pure): root must not, or the owner's program could not append to it later.
    static bool mayWriteIn(uid_t user, uid_t owner);

    wxString getFullPath() const { return m_fileName.GetFullPath(); }
    bool isOpen() const { return m_fd >= 0; }

private:
    wxString m_name;
    wxFileName m_fileName;
    int m_fd;
    int m_day;
    // The error of the write failure in progress (0: the last write worked), so that its
    // reason is given once, not for every record.
    int m_writeError;
    bool m_busy;
    CLogFallback m_fallback;

    void openFile(const struct tm& tm);
    bool tryOpen(bool report);
    bool directoryAllowed(bool report);
    void closeFile();
    void problem(const wxString& text);
};

#endif
