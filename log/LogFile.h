// SPDX-License-Identifier: GPL-2.0-or-later
// The daily log file: one file per local day, named after the program's instance, opened
// for appending without following links, and every line handed to the system at once so
// that nothing is lost when the process is killed. Its own problems (cannot open, cannot
// write) are told through the fallback, each once.
#ifndef VESPERON_LOG_LOGFILE_H
#define VESPERON_LOG_LOGFILE_H

#include "log/LogFallback.h"

#include <ctime>
#include <sys/types.h>
#include <wx/filename.h>
#include <wx/string.h>

// The stem of every log file name, and the service's own subdirectory: the one place where
// the daemon, the tools and the packaged service all keep the daily files.
const wxChar* const LOG_BASE_NAME = wxT("vesperond");
const wxChar* const DEFAULT_LOG_DIR = wxT("/var/log/tallix/vesperond");

class CLogFile {
public:
    // `fallback` is told of the file's problems and must outlive the file.
    CLogFile(const wxString& directory, const wxString& name, CLogFallback& fallback);
    ~CLogFile();

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Writes one line to the file of the timestamp's day; false when the file did not take it.
    bool write(const wxString& line, time_t timestamp);

    // The stem of the log file names for an instance name (pure).
    static wxString instanceStem(const wxString& name);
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
    CLogFallback& m_fallback;
    int m_fd;
    // Whether the file was opened for reading too, so that its last byte can be looked at.
    bool m_readable;
    // The day of the open file: the year with the day of the year, so that a clock stepped
    // by a whole year still changes the file.
    int m_year;
    int m_yday;
    // Whether this target's last write ended within a line (a write cut short by a full
    // disk); used when the file cannot be read back.
    bool m_partialLine;
    // The error of the write failure in progress (0: the last write worked), so that its
    // reason is given once, not for every record.
    int m_writeError;

    void openFile(const struct tm& tm);
    bool tryOpen(bool report);
    bool directoryAllowed(bool report);
    void closeFile();
    // Whether the open file is no longer the one its path names (deleted, or its directory
    // removed, or moved away), so that records would reach nothing an operator can read.
    bool isGone() const;
    // Opens the file of the path again after it went, with one warning.
    void reopenGone();
    // Whether the next byte appended starts a line.
    bool atLineStart() const;
    void problem(wxLogLevel level, const wxString& text);
};

#endif
