// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/InstanceLock.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const char* const NAME_PREFIX = "vesperond:";
const char* const HASHED_PREFIX = "vesperond#";

// Room for the name after the leading NUL that marks the abstract namespace.
const size_t MAX_NAME_LENGTH = sizeof(sockaddr_un::sun_path) - 1U;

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
} // namespace

CInstanceLock::CInstanceLock() : m_fd(-1) {}

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string CInstanceLock::lockName(const std::string& configPath) {
    const std::string plain = NAME_PREFIX + configPath;
    if (plain.size() <= MAX_NAME_LENGTH && plain.find('\0') == std::string::npos)
        return plain;

    char hex[17];
    ::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(fnv1a64(configPath)));
    return HASHED_PREFIX + std::string(hex);
}

LOCK_RESULT CInstanceLock::decide(int bindError) {
    if (bindError == 0)
        return LOCK_ACQUIRED;
    if (bindError == EADDRINUSE)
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

LOCK_RESULT CInstanceLock::acquire(const std::string& configPath, int& error) {
    error = 0;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return LOCK_UNKNOWN;
    }

    const std::string name = lockName(configPath);
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1U + name.size());

    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
    error = bound == 0 ? 0 : errno;
    const LOCK_RESULT result = decide(error);
    if (result == LOCK_ACQUIRED) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    } else {
        ::close(fd);
    }
    return result;
}
