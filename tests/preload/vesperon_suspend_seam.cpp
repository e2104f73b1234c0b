// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded before libfaketime by tests that stand in for a machine that is suspended and
// resumed: the boot-time clock, which counts suspended time, reads ahead by the seconds in
// the file named by VESPERON_SUSPENDED_FILE. A test that moves the faked real-time clock
// forward and adds the same seconds there looks to the daemon like a machine that slept
// while its monotonic clock stood still.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {
typedef int (*GetClockFunction)(clockid_t, struct timespec*);

GetClockFunction nextGetClock() {
    static GetClockFunction function =
        reinterpret_cast<GetClockFunction>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return function;
}

// The seconds the machine has been suspended, as the test last wrote them.
long suspendedSeconds() {
    const char* path = ::getenv("VESPERON_SUSPENDED_FILE");
    if (path == nullptr)
        return 0;
    FILE* file = ::fopen(path, "re");
    if (file == nullptr)
        return 0;
    long seconds = 0;
    if (::fscanf(file, "%ld", &seconds) != 1)
        seconds = 0;
    ::fclose(file);
    return seconds;
}
} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
    const int result = nextGetClock()(clock, now);
    if (result == 0 && clock == CLOCK_BOOTTIME)
        now->tv_sec += suspendedSeconds();
    return result;
}
