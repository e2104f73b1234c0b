// SPDX-License-Identifier: GPL-2.0-or-later
// Schedule benchmark: how late the real daemon's first header leaves after the due instant
// (the minute plus the delay), beside a bare program that only sleeps until the same kind of
// instant and sends one datagram (the floor any sleeping sender shares), and how often the
// idle daemon wakes between announcements.
//
// The daemon runs under libfaketime with a whole-second offset chosen so that a due minute
// comes a few seconds after it starts: the due instant on the real clock is then known to
// the nanosecond, and arrivals are kernel receive stamps (SO_TIMESTAMPNS) on a loopback
// receiver. Wake-ups are the daemon's context switches (voluntary and not) in /proc.
//
// Usage: vesperon-bench-schedule [rounds, default 20] [idle seconds, default 60]
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
const char* const ADDRESS = "127.0.21.200";
const uint16_t GATEWAY_PORT = 40000U;
const int64_t NS_PER_S = 1000000000;
const int64_t NS_PER_MS = 1000000;
const int64_t QUARTER_S = 900;
// The daemon starts this long before the due instant: time enough to read its settings.
const int64_t LEAD_NS = 2500 * NS_PER_MS;
const unsigned int DELAY_S = 0U;

int64_t realtimeNs() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

// A loopback receiver that reports the kernel's arrival stamp of the next datagram.
class StampReceiver {
public:
    StampReceiver() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(GATEWAY_PORT);
        ::inet_pton(AF_INET, ADDRESS, &address.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::perror("bind");
            std::exit(1);
        }
    }
    ~StampReceiver() { ::close(m_fd); }

    // The arrival of the next datagram (ns since the epoch); -1 after `timeoutMs`.
    int64_t next(int timeoutMs) {
        pollfd fd = {m_fd, POLLIN, 0};
        if (::poll(&fd, 1U, timeoutMs) <= 0)
            return -1;
        char data[128];
        char control[256];
        iovec io = {data, sizeof(data)};
        msghdr message = {};
        message.msg_iov = &io;
        message.msg_iovlen = 1U;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        if (::recvmsg(m_fd, &message, 0) < 0)
            return -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
                return static_cast<int64_t>(stamp.tv_sec) * NS_PER_S + stamp.tv_nsec;
            }
        }
        return realtimeNs();
    }

    // Everything still queued, dropped.
    void drain() {
        char data[128];
        while (::recv(m_fd, data, sizeof(data), MSG_DONTWAIT) > 0) {
        }
    }

private:
    int m_fd;
};

std::string makeStation() {
    char pattern[] = "/tmp/vesperon-bench-schedule-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        ::perror("mkdtemp");
        std::exit(1);
    }
    const std::string path(dir);
    std::ofstream(path + "/vesperon")
        << "callsign=q0test\nsendA=1\naddress=" << ADDRESS << "\nformat=2\ndelay=" << DELAY_S << "\n";
    ::mkdir((path + "/log").c_str(), 0755);
    return path;
}

// Starts the daemon with its faked clock `offsetS` seconds ahead of the real one.
pid_t startDaemon(const std::string& station, int64_t offsetS) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const std::string faketime = (offsetS >= 0 ? "FAKETIME=+" : "FAKETIME=") + std::to_string(offsetS);
    const std::string preload = std::string("LD_PRELOAD=") + VESPERON_FAKETIME_LIBRARY;
    const std::string home = "HOME=" + station;
    char* env[] = {const_cast<char*>(faketime.c_str()),
                   const_cast<char*>(preload.c_str()),
                   const_cast<char*>("DONT_FAKE_MONOTONIC=1"),
                   const_cast<char*>("TZ=UTC"),
                   const_cast<char*>(home.c_str()),
                   nullptr};
    const std::string conf = station;
    const std::string log = station + "/log";
    char* argv[] = {const_cast<char*>(VESPERON_DAEMON_PATH), const_cast<char*>("-confdir"),
                    const_cast<char*>(conf.c_str()),         const_cast<char*>("-logdir"),
                    const_cast<char*>(log.c_str()),          nullptr};
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::execve(argv[0], argv, env);
    ::_exit(127);
}

void stopDaemon(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// One round of the daemon: ns from the due instant to the first header's arrival.
int64_t daemonRound(const std::string& station, StampReceiver& receiver) {
    receiver.drain();
    const int64_t now = realtimeNs();
    // An offset that puts a quarter hour LEAD_NS (and a little) from now on the faked clock.
    const int64_t quarter = ((now / NS_PER_S) / QUARTER_S + 4) * QUARTER_S;
    const int64_t offsetS = quarter - (now + LEAD_NS) / NS_PER_S;
    const int64_t dueRealNs = (quarter - offsetS + static_cast<int64_t>(DELAY_S)) * NS_PER_S;
    const pid_t pid = startDaemon(station, offsetS);
    const int64_t arrival = receiver.next(static_cast<int>((dueRealNs - now) / NS_PER_MS) + 5000);
    // The rest of the transmission, then a clean stop.
    ::usleep(600000);
    stopDaemon(pid);
    return arrival < 0 ? -1 : arrival - dueRealNs;
}

// One round of the floor: a bare sleep until an instant of the real-time clock, then one
// datagram.
int64_t bareRound(StampReceiver& receiver) {
    receiver.drain();
    const int64_t dueNs = (realtimeNs() / NS_PER_S + 2) * NS_PER_S;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(GATEWAY_PORT);
        ::inet_pton(AF_INET, ADDRESS, &address.sin_addr);
        timespec due = {static_cast<time_t>(dueNs / NS_PER_S), static_cast<long>(dueNs % NS_PER_S)};
        while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        const char header[56] = {};
        ::sendto(fd, header, sizeof(header), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::_exit(0);
    }
    const int64_t arrival = receiver.next(5000);
    ::waitpid(pid, nullptr, 0);
    return arrival < 0 ? -1 : arrival - dueNs;
}

// Context switches of every thread of a process so far.
long long wakeUps(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return -1;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0U, 24U, "voluntary_ctxt_switches:") == 0)
                total += std::atoll(line.c_str() + 24);
            else if (line.compare(0U, 27U, "nonvoluntary_ctxt_switches:") == 0)
                total += std::atoll(line.c_str() + 27);
        }
    }
    ::closedir(dir);
    return total;
}

// Wake-ups of the idle daemon in `seconds`, a minute into a quarter hour of its faked clock.
double idleWakeUpsPerMinute(const std::string& station, unsigned int seconds) {
    const int64_t now = realtimeNs() / NS_PER_S;
    const int64_t offsetS = ((now / QUARTER_S) + 4) * QUARTER_S + 60 - now;
    const pid_t pid = startDaemon(station, offsetS);
    ::sleep(2U);
    const long long before = wakeUps(pid);
    ::sleep(seconds);
    const long long after = wakeUps(pid);
    stopDaemon(pid);
    return static_cast<double>(after - before) * 60.0 / seconds;
}

double percentile(std::vector<int64_t> values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1U, static_cast<size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[at]) / NS_PER_MS;
}

void report(const char* what, const std::vector<int64_t>& lateness) {
    std::printf("| %s | %zu | %.3f ms | %.3f ms | %.3f ms | %.3f ms |\n", what, lateness.size(),
                percentile(lateness, 0.0), percentile(lateness, 0.5), percentile(lateness, 0.99),
                percentile(lateness, 1.0));
}
} // namespace

int main(int argc, char** argv) {
    const unsigned int rounds = argc > 1 ? static_cast<unsigned int>(std::atoi(argv[1])) : 20U;
    const unsigned int idleSeconds = argc > 2 ? static_cast<unsigned int>(std::atoi(argv[2])) : 60U;
    const std::string station = makeStation();
    StampReceiver receiver;

    std::vector<int64_t> daemon;
    std::vector<int64_t> bare;
    for (unsigned int round = 0U; round < rounds; round++) {
        const int64_t late = daemonRound(station, receiver);
        if (late < 0)
            std::fprintf(stderr, "round %u: no header from the daemon\n", round);
        else
            daemon.push_back(late);
        bare.push_back(bareRound(receiver));
    }

    std::printf("First header after the due instant (delay %u s), %u rounds:\n\n", DELAY_S, rounds);
    std::printf("| sender | rounds | min | median | p99 | max |\n| --- | --- | --- | --- | --- | --- |\n");
    report("vesperond", daemon);
    report("bare sleep (floor)", bare);

    if (idleSeconds > 0U) {
        const double idle = idleWakeUpsPerMinute(station, idleSeconds);
        std::printf("\nIdle daemon: %.1f wake-ups a minute over %u s (goal: at most 1; floor: the "
                    "once-a-minute look)\n",
                    idle, idleSeconds);
    }
    return 0;
}
