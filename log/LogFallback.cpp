// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/LogFallback.h"

#include "log/ConsoleLine.h"
#include "log/LogRecord.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {
void writeStderr(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    ::fwrite(utf8.data(), 1U, utf8.length(), stderr);
    ::fflush(stderr);
}
} // namespace

// The journal check runs only in foreground mode, and its result is kept for the object's
// lifetime.
CLogFallback::CLogFallback(LOG_MODE mode, const wxString& program)
    : m_mode(mode), m_journal(mode == LOG_MODE_FOREGROUND && stderrIsJournal()), m_program(program),
      m_syslogOpen(false) {}

CLogFallback::~CLogFallback() {
    // The syslog connection belongs to the whole process, so it is closed only if toSyslog()
    // opened it.
    if (m_syslogOpen)
        ::closelog();
}

bool CLogFallback::stderrIsJournal() {
    struct stat st;
    if (::fstat(STDERR_FILENO, &st) != 0)
        return false;
    // The variable is inherited even when standard error is redirected, so the descriptor's own
    // device and inode are passed along for comparison.
    return CLogRoute::isJournal(::getenv("JOURNAL_STREAM"), st.st_dev, st.st_ino);
}

// Each bit of `outputs` is tested on its own: one record can go to several places, and 0 writes
// nothing.
void CLogFallback::deliver(unsigned int outputs, wxLogLevel level, const wxString& msg, time_t timestamp) {
    if ((outputs & LOG_TO_STDERR) != 0U)
        writeStderr(CLogRecord::formatLine(level, msg, timestamp));
    if ((outputs & LOG_TO_JOURNAL) != 0U)
        writeStderr(CLogRoute::journalLine(level, msg));
    if ((outputs & LOG_TO_CONSOLE) != 0U)
        CConsoleLine::write(stderr, CConsoleLine::format(m_program, level, msg));
    if ((outputs & LOG_TO_SYSLOG) != 0U)
        toSyslog(level, msg);
}

void CLogFallback::toSyslog(wxLogLevel level, const wxString& msg) {
    // Opened on the first record sent here, then reused.
    if (!m_syslogOpen) {
        ::openlog(SYSLOG_IDENT, LOG_PID, LOG_DAEMON);
        m_syslogOpen = true;
    }
    // The fixed "%s" keeps percent signs in a message from being read as conversions.
    const wxScopedCharBuffer utf8 = msg.utf8_str();
    ::syslog(LOG_DAEMON | CLogRoute::priority(level), "%s", utf8.data());
}
