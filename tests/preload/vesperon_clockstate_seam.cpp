// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the daemon by the clock-state tests: ntp_adjtime, adjtimex and
// clock_adjtime answer for the test instead of the kernel, so that a test can flip the
// clock's synchronisation state during a run without touching the machine's clock.
//
//   VESPERON_TEST_UNSYNC_FILE  while this file exists: TIME_ERROR with STA_UNSYNC
//   VESPERON_TEST_EPERM_FILE   while this file exists: -1 with errno EPERM (a sandbox)
//   otherwise                  TIME_OK with the status word clear (synchronised)
//
// Only queries are answered; any attempt to change the clock fails with EPERM.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

namespace {
bool exists(const char* variable) {
    const char* path = std::getenv(variable);
    return path != nullptr && *path != '\0' && access(path, F_OK) == 0;
}

int answer(struct timex* tx) {
    if (tx == nullptr || tx->modes != 0 || exists("VESPERON_TEST_EPERM_FILE")) {
        errno = EPERM;
        return -1;
    }
    std::memset(tx, 0, sizeof(*tx));
    if (exists("VESPERON_TEST_UNSYNC_FILE")) {
        tx->status = STA_UNSYNC;
        return TIME_ERROR;
    }
    return TIME_OK;
}
} // namespace

extern "C" int ntp_adjtime(struct timex* tx) __THROW {
    return answer(tx);
}

extern "C" int adjtimex(struct timex* tx) __THROW {
    return answer(tx);
}

extern "C" int clock_adjtime(clockid_t, struct timex* tx) __THROW {
    return answer(tx);
}
