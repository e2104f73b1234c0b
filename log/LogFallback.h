// SPDX-License-Identifier: GPL-2.0-or-later
// Carries out a CLogRoute decision: writes a record to standard error (as a log file line or
// with the journal's prefix), to syslog or to an operator tool's console. It never goes back
// into the logging framework, so nothing it does can produce another record.
#ifndef VESPERON_LOG_LOGFALLBACK_H
#define VESPERON_LOG_LOGFALLBACK_H

#include "log/LogRoute.h"

#include <ctime>
#include <wx/log.h>
#include <wx/string.h>

// The syslog identity of every program of the system.
const char* const SYSLOG_IDENT = "vesperond";

class CLogFallback {
public:
    // `program` names the tool in its console lines.
    CLogFallback(LOG_MODE mode, const wxString& program);
    ~CLogFallback();

    CLogFallback(const CLogFallback&) = delete;
    CLogFallback& operator=(const CLogFallback&) = delete;

    LOG_MODE getMode() const { return m_mode; }
    bool isJournal() const { return m_journal; }

    // The outputs for a record the file did or did not take, and for a file problem.
    unsigned int recordRoute(bool written) const { return CLogRoute::forRecord(m_mode, m_journal, written); }
    unsigned int problemRoute() const { return CLogRoute::forProblem(m_mode, m_journal); }

    void deliver(unsigned int outputs, wxLogLevel level, const wxString& msg, time_t timestamp);

private:
    LOG_MODE m_mode;
    bool m_journal;
    wxString m_program;
    bool m_syslogOpen;

    // Whether standard error is the journal, as the service manager announces it.
    static bool stderrIsJournal();
    void toSyslog(wxLogLevel level, const wxString& msg);
};

#endif
