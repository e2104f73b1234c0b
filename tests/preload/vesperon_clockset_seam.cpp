// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded after libfaketime by tests that move the faked clock: stands in for the
// kernel's cancelling of real-time timers when the clock is set. libfaketime turns a faked
// absolute instant into a real one when a timer is armed, so a test that moves the faked
// clock leaves the daemon's timer on the old instant; a real clock set would wake it at once.
// This library watches libfaketime's timestamp file (FAKETIME_TIMESTAMP_FILE) and, whenever
// the test replaces it, makes every timer armed with TFD_TIMER_CANCEL_ON_SET expire at once,
// which the daemon treats like a cancellation: it looks at the clock again.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
typedef int (*SetTimeFunction)(int, int, const struct itimerspec*, struct itimerspec*);

std::mutex g_mutex;
std::set<int>* g_timers = nullptr;
bool g_watching = false;

SetTimeFunction realSetTime() {
    static SetTimeFunction function =
        reinterpret_cast<SetTimeFunction>(::dlsym(RTLD_NEXT, "timerfd_settime"));
    return function;
}

void expireTimersNow() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_timers == nullptr)
        return;
    struct itimerspec soon = {};
    soon.it_value.tv_nsec = 1;
    for (const int fd : *g_timers)
        realSetTime()(fd, 0, &soon, nullptr);
}

void* watch(void*) {
    const char* path = ::getenv("FAKETIME_TIMESTAMP_FILE");
    if (path == nullptr)
        return nullptr;
    const std::string file(path);
    const size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : file.substr(0U, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1U);

    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, directory.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return nullptr;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof(buffer));
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            return nullptr;
        }
        bool moved = false;
        for (ssize_t at = 0; at < length;) {
            const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->len > 0U && name == event->name)
                moved = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        if (!moved)
            continue;
        expireTimersNow();
        // Once more a little later, in case the daemon armed its timer again between
        // reading the old time and this wake-up.
        ::usleep(100000);
        expireTimersNow();
    }
}

void startWatching() {
    if (g_watching)
        return;
    g_watching = true;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, watch, nullptr) == 0)
        ::pthread_detach(thread);
}
} // namespace

extern "C" int timerfd_settime(int fd, int flags, const struct itimerspec* value, struct itimerspec* old) {
    if ((flags & TFD_TIMER_CANCEL_ON_SET) != 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_timers == nullptr)
            g_timers = new std::set<int>;
        g_timers->insert(fd);
        startWatching();
    }
    return realSetTime()(fd, flags, value, old);
}
