// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/LogFile.h"

#include "log/LogRecord.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const wxChar* const LOG_EXTENSION = wxT("log");
const mode_t LOG_FILE_MODE = 0644;
const int LOG_OPEN_FLAGS = O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
const char LINE_END = '\n';

struct tm localTime(time_t timestamp) {
    struct tm tm;
    ::localtime_r(&timestamp, &tm);
    return tm;
}

wxString errorText(int error) {
    return wxString::FromUTF8(::strerror(error));
}

wxString userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    if (entry != nullptr && entry->pw_name != nullptr)
        return wxString::FromUTF8(entry->pw_name);
    return wxString::Format(wxT("%u"), static_cast<unsigned int>(uid));
}

// Every byte, across interrupted and partial writes; false with errno set when it fails.
// `done` counts the bytes that did reach the file.
bool writeAll(int fd, const char* data, size_t length, size_t& done) {
    done = 0U;
    while (done < length) {
        const ssize_t written = ::write(fd, data + done, length - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}
} // namespace

CLogFile::CLogFile(const wxString& directory, const wxString& name, CLogFallback& fallback)
    : m_name(name), m_fileName(), m_fallback(fallback), m_fd(-1), m_readable(false), m_year(0), m_yday(0),
      m_partialLine(false), m_writeError(0) {
    m_fileName.SetPath(directory);
    m_fileName.SetExt(LOG_EXTENSION);

    openFile(localTime(::time(nullptr)));
}

CLogFile::~CLogFile() {
    closeFile();
}

wxString CLogFile::instanceStem(const wxString& name) {
    wxString stem = LOG_BASE_NAME;
    if (!name.IsEmpty())
        stem += wxT("_") + name;
    return stem;
}

wxString CLogFile::fileStem(const wxString& name, const struct tm& tm) {
    return wxString::Format(wxT("%s-%04d-%02d-%02d"), name.c_str(), tm.tm_year + 1900, tm.tm_mon + 1,
                            tm.tm_mday);
}

bool CLogFile::mayWriteIn(uid_t user, uid_t owner) {
    return user != 0 || owner == 0;
}

void CLogFile::openFile(const struct tm& tm) {
    m_fileName.SetName(fileStem(m_name, tm));
    m_year = tm.tm_year;
    m_yday = tm.tm_yday;

    closeFile();
    tryOpen(true);
}

void CLogFile::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CLogFile::directoryAllowed(bool report) {
    struct stat st;
    const wxString directory = m_fileName.GetPath();
    if (::stat(directory.utf8_str(), &st) != 0 || mayWriteIn(::geteuid(), st.st_uid))
        return true;

    if (report) {
        const wxString owner = userName(st.st_uid);
        problem(wxLOG_Error,
                wxString::Format(wxT("Not writing %s: this program runs as root and the directory belongs to "
                                     "%s, who could not append to a file made by root; run it as %s "
                                     "(sudo -u %s) or choose another directory with -logdir"),
                                 m_fileName.GetFullPath(), owner, owner, owner));
    }
    return false;
}

bool CLogFile::tryOpen(bool report) {
    if (!directoryAllowed(report))
        return false;

    const wxString path = m_fileName.GetFullPath();
    // Not following a link: whoever can write to the directory must not be able to point the
    // daemon's appends at another file. Non-blocking, so that a FIFO put in its place fails
    // here instead of hanging the daemon; a regular file ignores the flag.
    // For reading too where allowed, so that a line left unfinished (by a full disk, by
    // another writer) can be seen and the next record put on a line of its own.
    bool readable = true;
    int fd = ::open(path.utf8_str(), O_RDWR | LOG_OPEN_FLAGS, LOG_FILE_MODE);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(path.utf8_str(), O_WRONLY | LOG_OPEN_FLAGS, LOG_FILE_MODE);
    }
    if (fd < 0) {
        const int error = errno;
        if (report)
            problem(
                wxLOG_Error,
                wxString::Format(
                    wxT("Cannot open %s file for appending: %s (the log directory is chosen with -logdir)"),
                    path, errorText(error)));
        return false;
    }

    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (report)
            problem(
                wxLOG_Error,
                wxString::Format(
                    wxT("Cannot open %s file for appending: not a regular file (the log directory is chosen "
                        "with -logdir)"),
                    path));
        return false;
    }

    m_fd = fd;
    m_readable = readable;
    m_partialLine = false;
    m_writeError = 0;
    return true;
}

bool CLogFile::isGone() const {
    struct stat open;
    if (::fstat(m_fd, &open) != 0)
        return false;
    if (open.st_nlink == 0U)
        return true;

    struct stat named;
    if (::lstat(m_fileName.GetFullPath().utf8_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return named.st_dev != open.st_dev || named.st_ino != open.st_ino;
}

void CLogFile::reopenGone() {
    closeFile();
    const wxString path = m_fileName.GetFullPath();
    if (!tryOpen(true)) {
        problem(wxLOG_Warning,
                wxString::Format(wxT("The log file %s was deleted or moved away; records go to "
                                     "the file again once it can be made"),
                                 path));
        return;
    }

    // Written first into the new file, so that whoever reads it knows why the earlier
    // records are not there.
    const wxString warning = CLogRecord::formatLine(
        wxLOG_Warning,
        wxString::Format(wxT("The log file %s was deleted or moved away; continuing in a new file"), path),
        ::time(nullptr));
    const wxScopedCharBuffer utf8 = warning.utf8_str();
    size_t done = 0U;
    if (!writeAll(m_fd, utf8.data(), utf8.length(), done))
        m_partialLine = done > 0U;
}

bool CLogFile::atLineStart() const {
    if (!m_readable)
        return !m_partialLine;

    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return !m_partialLine;
    if (st.st_size <= 0)
        return true;

    char last = LINE_END;
    if (::pread(m_fd, &last, 1U, st.st_size - 1) != 1)
        return !m_partialLine;
    return last == LINE_END;
}

void CLogFile::problem(wxLogLevel level, const wxString& text) {
    m_fallback.deliver(m_fallback.problemRoute(), level, text, ::time(nullptr));
}

bool CLogFile::write(const wxString& line, time_t timestamp) {
    const struct tm tm = localTime(timestamp);

    if (tm.tm_year != m_year || tm.tm_yday != m_yday) {
        openFile(tm);
    } else if (m_fd < 0) {
        // The directory may have come back (or been created by the operator) since the
        // last attempt: try again quietly rather than lose the rest of the day.
        tryOpen(false);
    } else if (isGone()) {
        reopenGone();
    }

    if (m_fd < 0)
        return false;

    // After a write cut short (a full disk) the file ends within a line: the next record
    // starts on a line of its own instead of running into the rest.
    std::string data;
    if (!atLineStart())
        data += LINE_END;
    const wxScopedCharBuffer utf8 = line.utf8_str();
    data.append(utf8.data(), utf8.length());

    size_t done = 0U;
    if (writeAll(m_fd, data.data(), data.size(), done)) {
        m_partialLine = !data.empty() && data.back() != LINE_END;
        m_writeError = 0;
        return true;
    }
    if (done > 0U)
        m_partialLine = data[done - 1U] != LINE_END;

    const int error = errno;
    if (error != m_writeError) {
        m_writeError = error;
        problem(wxLOG_Error,
                wxString::Format(wxT("Cannot write to %s: %s; records that it cannot take are kept %s"),
                                 m_fileName.GetFullPath(), errorText(error),
                                 m_fallback.getMode() == LOG_MODE_DETACHED ? wxT("in syslog")
                                 : m_fallback.getMode() == LOG_MODE_BESIDE_CONSOLE
                                     ? wxT("on the console only")
                                     : wxT("on standard error")));
    }
    return false;
}
