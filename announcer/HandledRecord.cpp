// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/HandledRecord.h"

#include "util/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const LOCK_EXTENSION = ".lock";
const char* const RECORD_EXTENSION = ".last";
const char* const NEW_SUFFIX = ".new";
const char* const HANDLED_KEY = "handled=";
const char* const STOPPED_KEY = "stopped=";
const char COMMENT = '#';
const int64_t SECONDS_PER_MINUTE = 60;
// Only the daemon's user reads or writes it.
const mode_t RECORD_MODE = 0600;
// Seconds since the epoch fit in 19 digits; more is no record of this daemon's.
const size_t MAX_DIGITS = 19U;

std::string systemError(const char* what) {
    return std::string(what) + ": " + ::strerror(errno);
}

std::string utcText(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm tm;
    char text[32];
    if (::gmtime_r(&when, &tm) == nullptr ||
        ::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &tm) == 0U)
        return "?";
    return text;
}

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0U, ::strlen(prefix), prefix) == 0;
}

// A whole number of seconds since the epoch, digits only, that 64 bits hold: a larger one
// (19 digits go up to 9999999999999999999) is no record, never a number wrapped round.
bool parseSeconds(const std::string& digits, int64_t& value) {
    if (digits.empty() || digits.size() > MAX_DIGITS)
        return false;
    const int64_t largest = std::numeric_limits<int64_t>::max();
    int64_t result = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const int64_t digit = c - '0';
        if (result > (largest - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

} // namespace

const size_t CHandledRecord::MAX_BYTES;

CHandledRecord::CHandledRecord(const std::string& path) : m_path(path) {}

std::string CHandledRecord::pathBeside(const std::string& lockPath) {
    const size_t length = ::strlen(LOCK_EXTENSION);
    if (lockPath.size() > length && lockPath.compare(lockPath.size() - length, length, LOCK_EXTENSION) == 0)
        return lockPath.substr(0U, lockPath.size() - length) + RECORD_EXTENSION;
    return lockPath + RECORD_EXTENSION;
}

std::string CHandledRecord::format(int64_t lastHandled, bool stopped, int64_t now) {
    const int64_t handledAt = lastHandled * SECONDS_PER_MINUTE;
    std::string text = "# The last due minute vesperond handled: " + utcText(handledAt) + "\n";
    text += HANDLED_KEY + std::to_string(handledAt) + "\n";
    if (stopped) {
        text += "# It stopped on request at " + utcText(now) + "\n";
        text += STOPPED_KEY + std::to_string(now) + "\n";
    }
    return text;
}

bool CHandledRecord::parse(const std::string& text, PreviousRun& run) {
    bool handled = false;
    bool stopped = false;
    int64_t handledAt = 0;
    size_t start = 0U;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1U;
        int64_t value = 0;
        if (line.empty() || line[0] == COMMENT)
            continue;
        if (startsWith(line, HANDLED_KEY) && !handled &&
            parseSeconds(line.substr(::strlen(HANDLED_KEY)), value) && value % SECONDS_PER_MINUTE == 0) {
            handled = true;
            handledAt = value;
        } else if (startsWith(line, STOPPED_KEY) && !stopped &&
                   parseSeconds(line.substr(::strlen(STOPPED_KEY)), value)) {
            stopped = true;
        } else {
            return false;
        }
    }
    if (!handled)
        return false;
    run = PreviousRun{true, handledAt / SECONDS_PER_MINUTE, stopped};
    return true;
}

PreviousRun CHandledRecord::load(std::string& problem) const {
    problem.clear();
    const PreviousRun none = CDueMinutes::noPreviousRun();
    if (!isEnabled())
        return none;

    // Never followed through a link, never waited on (a FIFO put in its place).
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            problem = errno == ELOOP ? std::string("it is a symbolic link") : systemError("cannot open it");
        return none;
    }
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) != 0) {
        problem = systemError("cannot examine it");
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        problem = "it belongs to user " + std::to_string(static_cast<unsigned long>(st.st_uid)) +
                  ", not to the daemon's user";
    } else {
        char buffer[MAX_BYTES + 1U];
        size_t length = 0U;
        for (;;) {
            const ssize_t got = ::read(fd, buffer + length, sizeof(buffer) - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                problem = systemError("cannot read it");
                break;
            }
            if (got == 0 || (length += static_cast<size_t>(got)) == sizeof(buffer))
                break;
        }
        if (problem.empty() && length > MAX_BYTES)
            problem = "it is larger than a record";
        else if (problem.empty())
            text.assign(buffer, length);
    }
    ::close(fd);
    if (!problem.empty())
        return none;

    PreviousRun run = none;
    if (!parse(text, run)) {
        problem = "it is not a record of the last announcement";
        return none;
    }
    return run;
}

bool CHandledRecord::save(int64_t lastHandled, bool stopped, int64_t now, std::string& problem) const {
    problem.clear();
    if (!isEnabled())
        return true;

    const std::string temporary = m_path + NEW_SUFFIX;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          RECORD_MODE);
    if (fd < 0) {
        problem = systemError(("cannot create " + temporary).c_str());
        return false;
    }
    // Not synced: it is written just before a transmission, which must not wait for a disk.
    // It normally lies in memory (/run), which a power cut clears anyway; elsewhere a record
    // cut short by one is no record and is ignored with a warning.
    const std::string text = format(lastHandled, stopped, now);
    const bool written = CFileWrite::all(fd, text.data(), text.size());
    if (!written)
        problem = systemError(("cannot write " + temporary).c_str());
    if (::close(fd) != 0 && written)
        problem = systemError(("cannot write " + temporary).c_str());
    if (problem.empty() && ::rename(temporary.c_str(), m_path.c_str()) != 0)
        problem = systemError(("cannot rename " + temporary + " to " + m_path).c_str());
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
