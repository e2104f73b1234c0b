// SPDX-License-Identifier: GPL-2.0-or-later
// Where a log record goes besides the daily file, decided from how the program runs and
// whether the file took the record. Kept free of I/O so that every combination can be
// checked in a table; CLogFallback carries the decision out.
#ifndef VESPERON_LOG_LOGROUTE_H
#define VESPERON_LOG_LOGROUTE_H

#include <sys/types.h>
#include <wx/log.h>
#include <wx/string.h>

// How the program that owns the log target runs.
enum LOG_MODE {
    // In the foreground: standard error is the operator's terminal or the service manager.
    LOG_MODE_FOREGROUND,
    // Detached: standard error is /dev/null, so syslog is the only other place left.
    LOG_MODE_DETACHED,
    // An operator tool that already shows every record on its console.
    LOG_MODE_BESIDE_CONSOLE
};

// The outputs of a route, as bits.
const unsigned int LOG_TO_STDERR = 1U;  // the file's line on standard error
const unsigned int LOG_TO_JOURNAL = 2U; // the message with the journal's priority prefix
const unsigned int LOG_TO_SYSLOG = 4U;  // syslog, facility daemon
const unsigned int LOG_TO_CONSOLE = 8U; // the tool's console line

class CLogRoute {
public:
    // A record: `written` tells whether the daily file took it. When standard error is the
    // journal every record goes there too, so that the journal has the whole log.
    static unsigned int forRecord(LOG_MODE mode, bool journal, bool written);
    // A problem of the log file itself (cannot open, cannot write): always shown somewhere
    // other than the file.
    static unsigned int forProblem(LOG_MODE mode, bool journal);

    // The syslog priority of a level; the journal prefix uses the same numbers.
    static int priority(wxLogLevel level);
    // "<N>message\n" as the journal reads it from standard error.
    static wxString journalLine(wxLogLevel level, const wxString& msg);
    // Whether JOURNAL_STREAM (its value, "DEVICE:INODE", may be null) names the file that
    // standard error is, given that file's device and inode.
    static bool isJournal(const char* journalStream, dev_t device, ino_t inode);
};

#endif
