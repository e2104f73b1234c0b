// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/LogRoute.h"

#include <cerrno>
#include <cstdlib>
#include <syslog.h>

unsigned int CLogRoute::forRecord(LOG_MODE mode, bool journal, bool written) {
    switch (mode) {
    case LOG_MODE_FOREGROUND:
        if (journal)
            return LOG_TO_JOURNAL;
        return written ? 0U : LOG_TO_STDERR;
    case LOG_MODE_DETACHED:
        return written ? 0U : LOG_TO_SYSLOG;
    default:
        // The console has shown the record already.
        return 0U;
    }
}

unsigned int CLogRoute::forProblem(LOG_MODE mode, bool journal) {
    switch (mode) {
    case LOG_MODE_FOREGROUND:
        return journal ? LOG_TO_JOURNAL : LOG_TO_STDERR;
    case LOG_MODE_DETACHED:
        return LOG_TO_SYSLOG;
    default:
        return LOG_TO_CONSOLE;
    }
}

int CLogRoute::priority(wxLogLevel level) {
    switch (level) {
    case wxLOG_FatalError:
        return LOG_CRIT;
    case wxLOG_Error:
        return LOG_ERR;
    case wxLOG_Warning:
        return LOG_WARNING;
    case wxLOG_Message:
    case wxLOG_Status:
    case wxLOG_Info:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

wxString CLogRoute::journalLine(wxLogLevel level, const wxString& msg) {
    return wxString::Format(wxT("<%d>%s\n"), priority(level), msg);
}

bool CLogRoute::isJournal(const char* journalStream, dev_t device, ino_t inode) {
    if (journalStream == nullptr || *journalStream == '\0')
        return false;

    char* end = nullptr;
    errno = 0;
    const unsigned long long streamDevice = ::strtoull(journalStream, &end, 10);
    if (errno != 0 || end == journalStream || *end != ':' || journalStream[0] == '-')
        return false;

    const char* inodeText = end + 1;
    errno = 0;
    const unsigned long long streamInode = ::strtoull(inodeText, &end, 10);
    if (errno != 0 || end == inodeText || *end != '\0' || inodeText[0] == '-')
        return false;

    return streamDevice == static_cast<unsigned long long>(device) &&
           streamInode == static_cast<unsigned long long>(inode);
}
