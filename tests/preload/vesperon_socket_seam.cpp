// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the real programs by end-to-end tests:
//   VESPERON_SEAM_NO_INET_SOCKET  set: every IPv4 socket fails to open (EACCES), as under a
//                                 sandbox that forbids it
//   VESPERON_SEAM_SOCKET_HOLD     a Unix socket is opened only once this file is gone, so
//                                 that a test can hold a program at that point of its start-up
//   VESPERON_SEAM_LOCK_HOLD       the same for a file lock (flock), which the daemon takes
//                                 first of all, before the controller exists
// Other sockets are left alone.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void waitWhileExists(const char* path) {
    const timespec step = {0, 10 * 1000 * 1000};
    while (::access(path, F_OK) == 0)
        ::nanosleep(&step, nullptr);
}
} // namespace

extern "C" int flock(int fd, int operation) {
    const char* hold = ::getenv("VESPERON_SEAM_LOCK_HOLD");
    if (hold != nullptr)
        waitWhileExists(hold);

    using Real = int (*)(int, int);
    Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, operation);
}

extern "C" int socket(int domain, int type, int protocol) {
    if (domain == AF_INET && ::getenv("VESPERON_SEAM_NO_INET_SOCKET") != nullptr) {
        errno = EACCES;
        return -1;
    }
    const char* hold = ::getenv("VESPERON_SEAM_SOCKET_HOLD");
    if (domain == AF_UNIX && hold != nullptr)
        waitWhileExists(hold);

    using Real = int (*)(int, int, int);
    Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "socket"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(domain, type, protocol);
}
