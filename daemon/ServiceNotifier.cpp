// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/ServiceNotifier.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const char ABSTRACT_PREFIX = '@';
} // namespace

bool CServiceNotifier::socketAddress(const std::string& value, std::string& address) {
    if (value.size() < 2U || value.size() > sizeof(sockaddr_un::sun_path))
        return false;
    if (value[0] == ABSTRACT_PREFIX) {
        // The abstract namespace: a NUL in place of the '@'.
        address = std::string(1U, '\0') + value.substr(1U);
        return true;
    }
    if (value[0] != '/')
        return false;
    address = value;
    return true;
}

bool CServiceNotifier::notify(const std::string& state, int& error) {
    error = 0;
    const char* value = ::getenv("NOTIFY_SOCKET");
    if (value == nullptr)
        return false;

    std::string path;
    if (!socketAddress(value, path)) {
        error = EINVAL;
        return false;
    }

    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    if (sent < 0)
        error = errno;
    ::close(fd);
    return sent == static_cast<ssize_t>(state.size());
}
