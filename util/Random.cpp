// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/Random.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {
bool fromKernel(uint32_t& value) {
    ssize_t n;
    do {
        n = ::getrandom(&value, sizeof(value), GRND_NONBLOCK);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof(value)))
        return true;

    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    do {
        n = ::read(fd, &value, sizeof(value));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof(value));
}
} // namespace

uint32_t CRandom::next32() {
    uint32_t value = 0U;
    if (fromKernel(value))
        return value;
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<uint32_t>(::rand()) << 16) ^ static_cast<uint32_t>(::rand()) ^
           static_cast<uint32_t>(now.tv_nsec);
}

uint32_t CRandom::nonZero32() {
    for (;;) {
        const uint32_t value = next32();
        if (value != 0U)
            return value;
    }
}
