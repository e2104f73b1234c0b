// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/InstanceLock.h"

#include "util/ProcessName.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
const char* const HASHED_PREFIX = "vesperond-";
const char* const LOCK_EXTENSION = ".lock";
const char* const USER_RUNTIME_SUBDIR = "/vesperond";
const char* const HOME_LOCK_SUBDIR = "/.cache/vesperond";
// Well below NAME_MAX, with room for the extension.
const size_t MAX_ESCAPED_LENGTH = 200U;
// Readable and writable by its owner only: whoever may open a lock file may also lock it.
const mode_t LOCK_FILE_MODE = 0600;
const mode_t SERVICE_DIR_MODE = 0755;
const mode_t PRIVATE_DIR_MODE = 0700;
const int OPEN_FLAGS = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

uint64_t fnv1a64(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

// realpath when the path exists, the path itself otherwise.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    const std::string result(real);
    ::free(real);
    return result;
}

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    if (entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return std::to_string(static_cast<unsigned long>(uid));
}

std::string readText(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool processExists(pid_t pid) {
    struct stat st;
    return pid > 0 && ::stat(("/proc/" + std::to_string(static_cast<long>(pid))).c_str(), &st) == 0;
}

// Creates the directory and its parent when missing; the parent is private to its user.
void makeDirectory(const std::string& directory) {
    const size_t slash = directory.rfind('/');
    if (slash != std::string::npos && slash > 0U)
        ::mkdir(directory.substr(0U, slash).c_str(), PRIVATE_DIR_MODE);
    ::mkdir(directory.c_str(), directory == SERVICE_LOCK_DIR ? SERVICE_DIR_MODE : PRIVATE_DIR_MODE);
}
} // namespace

CInstanceLock::CInstanceLock() : m_fd(-1), m_writable(false), m_path(), m_holder(), m_problem() {}

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string CInstanceLock::lockDirectory(const char* runtimeDirectory, bool serviceDirUsable,
                                         const char* xdgRuntimeDir, const char* home) {
    if (isAbsolute(runtimeDirectory)) {
        // systemd lists several directories separated by colons.
        const std::string list(runtimeDirectory);
        return list.substr(0U, list.find(':'));
    }
    if (serviceDirUsable)
        return SERVICE_LOCK_DIR;
    if (isAbsolute(xdgRuntimeDir))
        return std::string(xdgRuntimeDir) + USER_RUNTIME_SUBDIR;
    if (isAbsolute(home))
        return std::string(home) + HOME_LOCK_SUBDIR;
    return std::string();
}

std::string CInstanceLock::lockDirectory() {
    const bool serviceDirUsable = ::geteuid() == 0 || ::access(SERVICE_LOCK_DIR, W_OK | X_OK) == 0;
    const char* home = ::getenv("HOME");
    std::string passwdHome;
    if (!isAbsolute(home)) {
        const passwd* entry = ::getpwuid(::geteuid());
        if (entry != nullptr && entry->pw_dir != nullptr)
            passwdHome = entry->pw_dir;
        home = passwdHome.c_str();
    }
    return lockDirectory(::getenv("RUNTIME_DIRECTORY"), serviceDirUsable, ::getenv("XDG_RUNTIME_DIR"), home);
}

std::string CInstanceLock::lockFileName(const std::string& configPath) {
    std::string escaped;
    const size_t start = configPath.find_first_not_of('/');
    for (size_t i = start == std::string::npos ? configPath.size() : start; i < configPath.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(configPath[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || (c == '.' && !escaped.empty());
        if (c == '/') {
            escaped += '-';
        } else if (plain) {
            escaped += static_cast<char>(c);
        } else {
            char hex[5];
            ::snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned int>(c));
            escaped += hex;
        }
    }
    if (escaped.empty())
        escaped = "-";
    if (escaped.size() <= MAX_ESCAPED_LENGTH)
        return escaped + LOCK_EXTENSION;

    char hex[17];
    ::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(fnv1a64(configPath)));
    return HASHED_PREFIX + std::string(hex) + LOCK_EXTENSION;
}

LOCK_RESULT CInstanceLock::decide(int flockError) {
    if (flockError == 0)
        return LOCK_ACQUIRED;
    if (flockError == EWOULDBLOCK)
        return LOCK_HELD;
    return LOCK_UNKNOWN;
}

std::string CInstanceLock::canonicalPath(const std::string& directory, const std::string& fileName,
                                         const std::string& cwd) {
    std::string dir = directory.empty() ? std::string(".") : directory;
    if (dir[0] != '/')
        dir = cwd + "/" + dir;
    const std::string file = resolved(dir) + "/" + fileName;
    return resolved(file);
}

pid_t CInstanceLock::lockHolder(const std::string& procLocks, unsigned int major, unsigned int minor,
                                ino_t inode) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number and is skipped.
    std::istringstream lines(procLocks);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, type, mode, access, device;
        long pid = 0L;
        if (!(fields >> number >> type >> mode >> access >> pid >> device) || type != "FLOCK")
            continue;
        unsigned int lineMajor = 0U, lineMinor = 0U;
        unsigned long long lineInode = 0ULL;
        if (::sscanf(device.c_str(), "%x:%x:%llu", &lineMajor, &lineMinor, &lineInode) != 3)
            continue;
        if (lineMajor == major && lineMinor == minor && lineInode == static_cast<unsigned long long>(inode) &&
            pid > 0L)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

pid_t CInstanceLock::recordedHolder(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value <= 0LL || value > std::numeric_limits<pid_t>::max())
        return 0;
    return static_cast<pid_t>(value);
}

std::string CInstanceLock::describeProcess(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(static_cast<long>(pid));
    std::string text = "PID " + std::to_string(static_cast<long>(pid));
    struct stat st;
    if (::stat(proc.c_str(), &st) != 0)
        return text;
    // Named as it was started, and not as the emulator that runs it under qemu-user.
    const std::string program = CProcessName::read(proc);
    text += " (user " + userName(st.st_uid);
    if (!program.empty())
        text += ", program " + program;
    return text + ")";
}

std::string CInstanceLock::findHolder() const {
    // The kernel's list names the process that took the lock. For a detached daemon that is
    // the parent, ended since: the PID the daemon wrote into the file names it then.
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0) {
        const pid_t listed =
            lockHolder(readText("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino);
        if (processExists(listed))
            return describeProcess(listed);
    }
    const pid_t recorded = recordedHolder(readText(m_path));
    if (recorded > 0 && processExists(recorded))
        return describeProcess(recorded);
    return "a process that cannot be named";
}

int CInstanceLock::openLockFile(const std::string& directory) {
    makeDirectory(directory);
    struct stat dir;
    if (::lstat(directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
        m_problem = directory + " is not a directory";
        return -1;
    }

    m_writable = true;
    bool created = true;
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, LOCK_FILE_MODE);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(m_path.c_str(), O_RDWR | OPEN_FLAGS);
        if (fd < 0 && errno == EACCES) {
            m_writable = false;
            fd = ::open(m_path.c_str(), O_RDONLY | OPEN_FLAGS);
        }
    }
    if (fd < 0) {
        m_problem = m_path + ": " + std::strerror(errno);
        return -1;
    }

    // Root making the file in the service user's directory: the service must be able to
    // open it later.
    if (created && ::geteuid() == 0 && dir.st_uid != 0 && ::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
        // Root still locks it; a daemon of the service user would only warn and start.
    }

    struct stat file;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        m_problem = m_path + " is not a regular file";
        return -1;
    }
    // A file made by anyone else does not count: its maker could hold it for ever.
    if (file.st_uid != 0 && file.st_uid != ::geteuid() && file.st_uid != dir.st_uid) {
        ::close(fd);
        m_problem = m_path + " belongs to " + userName(file.st_uid) + ", who may not hold the lock";
        return -1;
    }
    return fd;
}

LOCK_RESULT CInstanceLock::acquire(const std::string& directory, const std::string& configPath) {
    m_holder.clear();
    m_problem.clear();
    if (directory.empty()) {
        m_path.clear();
        m_problem = "no directory for the lock file (neither HOME nor XDG_RUNTIME_DIR is set)";
        return LOCK_UNKNOWN;
    }
    m_path = directory + "/" + lockFileName(configPath);

    const int fd = openLockFile(directory);
    if (fd < 0)
        return LOCK_UNKNOWN;

    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const LOCK_RESULT decision = decide(result == 0 ? 0 : errno);
    switch (decision) {
    case LOCK_ACQUIRED:
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        recordHolder();
        break;
    case LOCK_HELD:
        m_holder = findHolder();
        ::close(fd);
        break;
    default:
        m_problem = m_path + ": " + std::strerror(errno);
        ::close(fd);
        break;
    }
    return decision;
}

void CInstanceLock::recordHolder() {
    if (m_fd < 0 || !m_writable)
        return;
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, text.data(), text.size(), 0) < 0) {
        // Only the name in a refusal is lost; the lock itself holds.
    }
}
