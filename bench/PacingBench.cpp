// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing benchmark: runs complete announcements through the announcer's own send() to a
// loopback receiver and reports how close the frames come to the 20 ms grid, under the
// due-time policy and the old fixed 10 ms sleep side by side, beside the machine's own timer
// wake-up lateness (the floor any sleeping sender shares), with the CPU time per
// announcement, the idle loop's wake-ups and the peak memory with the largest voice pack.
//
// Arrival times are kernel receive stamps (SO_TIMESTAMPNS), so the receiving thread's own
// wake-up latency is not counted. A frame's lateness is measured from the arrival of the last
// header: frame k is due 20 * (k + 1) ms after it.
//
// Usage: vesperon-bench [announcements per policy, default 150]
#include "announcer/FramePacer.h"
#include "announcer/VesperonThread.h"
#include "bench/BenchFiles.h"
#include "tools/voices/VoicePackBuilder.h"
#include "tools/voices/VoicePackCheck.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

namespace {

const char* const PACING_ADDRESS = "127.0.0.200";
const char* const IDLE_ADDRESS = "127.0.0.201";
const uint16_t GATEWAY_PORT = 40000U;
const size_t HEADER_LENGTH = 56U;
const size_t FRAME_LENGTH = 27U;
const unsigned int MODULES = 5U;
const unsigned int HEADER_COPIES = 5U;
const int64_t FRAME_PERIOD_NS = 20000000;
const unsigned int LARGEST_PACK_FRAMES = 2990U;
const unsigned int IDLE_SECONDS = 15U;
const unsigned int TEXT_FRAMES = 22U;
const int64_t MAX_CLOCK_ADJUSTMENT_NS = 20000;
const unsigned int STAMP_PROBES = 200U;
const unsigned int STAMP_PROBE_WAIT_MS = 5U;

const int64_t NS_PER_S = 1000000000;

int64_t nanoseconds(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * NS_PER_S + ts.tv_nsec;
}

int64_t clockNs(clockid_t clock) {
    timespec now;
    ::clock_gettime(clock, &now);
    return nanoseconds(now);
}

struct Arrival {
    size_t length;
    int64_t ns;
};

// Collects the length and kernel receive stamp of every datagram on one loopback address.
class StampedReceiver {
public:
    explicit StampedReceiver(const char* address)
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_run(true) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        const int buffer = 4 * 1024 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        timeval timeout = {0, 100000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(GATEWAY_PORT);
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            ::fprintf(stderr, "vesperon-bench: cannot bind %s:%u: %s\n", address, GATEWAY_PORT,
                      ::strerror(errno));
            ::exit(1);
        }
        waitForKernelStamps(addr);
        m_thread = std::thread([this] { loop(); });
    }
    ~StampedReceiver() {
        m_run = false;
        m_thread.join();
        ::close(m_fd);
    }
    std::vector<Arrival> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Arrival> out;
        out.swap(m_arrivals);
        return out;
    }

private:
    int m_fd;
    std::atomic<bool> m_run;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;

    // One datagram and its stamp; false on timeout.
    bool receive(Arrival& arrival) {
        unsigned char data[128];
        char control[256];
        iovec iov = {data, sizeof(data)};
        msghdr msg = {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        const ssize_t n = ::recvmsg(m_fd, &msg, 0);
        if (n < 0)
            return false;
        arrival = {static_cast<size_t>(n), -1};
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts;
                ::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                arrival.ns = nanoseconds(ts);
            }
        }
        return true;
    }

    // The kernel turns receive stamps on for the whole system in deferred work once the first
    // socket asks for them; until that has run, a datagram is stamped when it is read, not
    // when it arrives, which made late-read headers look late and the frames after them early.
    // Datagrams to ourselves, read a while after they were sent, show when stamps are taken
    // on arrival.
    void waitForKernelStamps(const sockaddr_in& self) {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        for (unsigned int attempt = 0U; attempt < STAMP_PROBES; attempt++) {
            const unsigned char byte = 0U;
            ::sendto(probe, &byte, sizeof(byte), 0, reinterpret_cast<const sockaddr*>(&self), sizeof(self));
            const int64_t sent = clockNs(CLOCK_REALTIME);
            std::this_thread::sleep_for(std::chrono::milliseconds(STAMP_PROBE_WAIT_MS));
            Arrival arrival = {0U, -1};
            if (receive(arrival) && arrival.ns >= 0 && arrival.ns <= sent)
                break;
        }
        ::close(probe);
    }

    void loop() {
        while (m_run) {
            Arrival arrival = {0U, -1};
            if (!receive(arrival))
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrivals.push_back(arrival);
        }
    }
};

struct Figures {
    std::vector<double> latenessMs;
    std::vector<double> driftMs;
    std::vector<double> spreadMs;
    unsigned int early = 0U;
    unsigned int broken = 0U;
    unsigned int clockSteps = 0U;
    double cpuMsPerAnnouncement = 0.0;
    unsigned int announcements = 0U;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(values.size() - 1U) + 0.5);
    return values[std::min(i, values.size() - 1U)];
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

double threadCpuMs() {
    rusage usage;
    ::getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Headers first (five copies for each of five modules), then each frame once per module in
// immediate succession: loopback keeps one socket's order, so position tells which is which.
bool analyse(const std::vector<Arrival>& arrivals, Figures& figures) {
    const size_t headers = MODULES * HEADER_COPIES;
    if (arrivals.size() <= headers || (arrivals.size() - headers) % MODULES != 0U)
        return false;
    for (size_t i = 0U; i < arrivals.size(); i++) {
        if (arrivals[i].ns < 0 || arrivals[i].length != (i < headers ? HEADER_LENGTH : FRAME_LENGTH))
            return false;
    }
    const int64_t reference = arrivals[headers - 1U].ns;
    const size_t frames = (arrivals.size() - headers) / MODULES;
    double lateness = 0.0;
    for (size_t k = 0U; k < frames; k++) {
        const Arrival* copies = &arrivals[headers + k * MODULES];
        const int64_t due = reference + FRAME_PERIOD_NS * static_cast<int64_t>(k + 1U);
        lateness = static_cast<double>(copies[0].ns - due) / 1e6;
        if (copies[0].ns < due)
            figures.early++;
        figures.latenessMs.push_back(lateness);
        figures.spreadMs.push_back(static_cast<double>(copies[MODULES - 1U].ns - copies[0].ns) / 1e6);
    }
    figures.driftMs.push_back(lateness);
    return true;
}

// The receive stamps are on the real-time clock and the pacer runs on the monotonic one: an
// announcement during which the real-time clock was adjusted cannot be measured.
int64_t realtimeMinusMonotonicNs() {
    return clockNs(CLOCK_REALTIME) - clockNs(CLOCK_MONOTONIC);
}

Figures measure(PACING_POLICY policy, unsigned int announcements, StampedReceiver& receiver,
                LANGUAGE language, FORMAT format, const wxArrayString& voiceDirs) {
    CFramePacer::setPolicy(policy);
    CVesperonThread thread;
    thread.setGateway(wxT("Q0BENCH"), true, true, true, true, true, wxString::FromUTF8(PACING_ADDRESS));
    thread.setAnnouncements(language, format, INTERVAL_15_MINUTES);
    if (!voiceDirs.IsEmpty())
        thread.setVoiceDirectories(voiceDirs);
    thread.prepare();

    Figures figures;
    double cpu = 0.0;
    for (unsigned int n = 0U; n < announcements; n++) {
        receiver.take();
        const int64_t offset = realtimeMinusMonotonicNs();
        const double before = threadCpuMs();
        thread.sendTime(12U + n % 12U, (n % 4U) * 15U);
        cpu += threadCpuMs() - before;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::vector<Arrival> arrivals = receiver.take();
        if (std::llabs(realtimeMinusMonotonicNs() - offset) > MAX_CLOCK_ADJUSTMENT_NS)
            figures.clockSteps++;
        else if (!analyse(arrivals, figures))
            figures.broken++;
    }
    figures.announcements = announcements;
    figures.cpuMsPerAnnouncement = cpu / announcements;
    CFramePacer::setPolicy(PACING_DUE_TIME);
    return figures;
}

// The machine's own floor: a bare absolute clock_nanosleep to each 20 ms due time, with the
// timer slack the due-time pacer uses, and how late each wake-up came. No sender can do better
// by sleeping, so this tells the announcer's share of the lateness from the machine's.
std::vector<double> timerWakeLatenessMs(unsigned int periods) {
    ::prctl(PR_SET_TIMERSLACK, CFramePacer::DUE_TIME_TIMER_SLACK_NS, 0UL, 0UL, 0UL);
    std::vector<double> lateness;
    const int64_t startNs = clockNs(CLOCK_MONOTONIC);
    for (unsigned int k = 0U; k < periods; k++) {
        const int64_t due = startNs + FRAME_PERIOD_NS * static_cast<int64_t>(k + 1U);
        const timespec deadline = {static_cast<time_t>(due / NS_PER_S), static_cast<long>(due % NS_PER_S)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        lateness.push_back(static_cast<double>(clockNs(CLOCK_MONOTONIC) - due) / 1e6);
    }
    ::prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    return lateness;
}

void merge(Figures& to, const Figures& from) {
    to.latenessMs.insert(to.latenessMs.end(), from.latenessMs.begin(), from.latenessMs.end());
    to.driftMs.insert(to.driftMs.end(), from.driftMs.begin(), from.driftMs.end());
    to.spreadMs.insert(to.spreadMs.end(), from.spreadMs.begin(), from.spreadMs.end());
    to.early += from.early;
    to.broken += from.broken;
    to.clockSteps += from.clockSteps;
    to.cpuMsPerAnnouncement += from.cpuMsPerAnnouncement * from.announcements;
    to.announcements += from.announcements;
}

void print(const char* name, const Figures& f) {
    ::printf("%-22s %5u ann %6zu frames  late median %7.3f p99 %7.3f max %7.3f ms  early %u (min %.3f ms)  "
             "drift max %7.3f ms  spread p99 %6.3f max %6.3f ms  cpu %6.3f ms/ann  lost %u  "
             "clock adjusted %u\n",
             name, f.announcements, f.latenessMs.size(), percentile(f.latenessMs, 0.5),
             percentile(f.latenessMs, 0.99), maximum(f.latenessMs), f.early, percentile(f.latenessMs, 0.0),
             maximum(f.driftMs), percentile(f.spreadMs, 0.99), maximum(f.spreadMs), f.cpuMsPerAnnouncement,
             f.broken, f.clockSteps);
}

// The largest pack the frame list allows: every word of the British English packs, the
// frames shared out so that the data file holds about 2990 frames.
std::string writeLargestPack(const std::string& dir) {
    const wxArrayString words =
        CVoicePackCheck::vocabulary(CVoicePackCheck::languagesOfPack(LANGUAGE_EN_GB_1));
    const unsigned int perWord = LARGEST_PACK_FRAMES / static_cast<unsigned int>(words.GetCount() + 1U);
    CVoicePackBuilder builder;
    wxString error;
    for (size_t w = 0U; w < words.GetCount(); w++) {
        const AMBEFrames base = CVoicePackBuilder::demoFrames(words[w]);
        AMBEFrames frames;
        for (unsigned int f = 0U; f < perWord; f++)
            frames.push_back(base[f % base.size()]);
        if (!builder.add(words[w], frames, error))
            continue;
    }
    builder.write(wxString::FromUTF8(dir.c_str()), CVesperonThread::voiceFileStem(LANGUAGE_EN_GB_1), error);
    return std::to_string(builder.getFrameCount());
}

// A field of /proc/<process>/status in KiB ("self" or a process id).
long statusKb(const std::string& process, const char* field) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, ::strlen(field), field) == 0)
            return std::atol(line.c_str() + ::strlen(field) + 1);
    }
    return -1;
}

// In a child process, so that nothing of the benchmark itself counts: the daemon's library
// and wx initialised, the announcer with the pack loaded.
long peakWithPackKb(const std::string& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        wxLog::EnableLogging(false);
        CVesperonThread thread;
        thread.setGateway(wxT("Q0BENCH"), true, true, true, true, true, wxString::FromUTF8(IDLE_ADDRESS));
        thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
        wxArrayString dirs;
        dirs.Add(wxString::FromUTF8(dir.c_str()));
        thread.setVoiceDirectories(dirs);
        thread.prepare();
        const long kb = thread.getFormat() == FORMAT_TEXT ? -1 : statusKb("self", "VmHWM:");
        ::_exit(kb > 0 ? static_cast<int>(kb / 1024) : 255);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The vesperond binary itself, started on the largest pack (HOME is the pack's directory),
// measured once its thread has started, then stopped. -1 if it did not load the pack.
long daemonPeakWithPackKb(const std::string& dir) {
    const std::string logs = dir + "/logs";
    ::mkdir(logs.c_str(), 0755);
    {
        std::ofstream config(dir + "/vesperon");
        config << "callsign=Q0BENCH\nsendA=1\naddress=" << IDLE_ADDRESS
               << "\nlanguage=0\nformat=0\ninterval=2\n";
    }
    const std::string home = "HOME=" + dir;
    const char* const argv[] = {VESPERON_DAEMON_PATH, "-confdir", dir.c_str(), "-logdir",
                                logs.c_str(),         nullptr};
    const char* const envp[] = {home.c_str(), "TZ=UTC", nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        ::_exit(127);
    }
    long kb = -1;
    for (int tries = 0; pid > 0 && tries < 100; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string log = logText(logs);
        if (log.find("Starting the Vesperon thread") != std::string::npos) {
            if (log.find("using text only") == std::string::npos)
                kb = statusKb(std::to_string(pid), "VmHWM:");
            break;
        }
    }
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ::unlink((dir + "/vesperon").c_str());
    for (const std::string& name : filesIn(logs))
        ::unlink((logs + "/" + name).c_str());
    ::rmdir(logs.c_str());
    return kb;
}

// The announcer's own loop, idle (hourly, well away from the hour), for IDLE_SECONDS: its
// voluntary context switches are its wake-ups.
double idleWakeupsPerMinute() {
    CVesperonThread thread;
    thread.setGateway(wxT("Q0BENCH"), true, false, false, false, false, wxString::FromUTF8(IDLE_ADDRESS));
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_60_MINUTES);
    long switches = 0;
    std::thread loop([&] {
        rusage before;
        ::getrusage(RUSAGE_THREAD, &before);
        thread.run();
        rusage after;
        ::getrusage(RUSAGE_THREAD, &after);
        switches = after.ru_nvcsw - before.ru_nvcsw;
    });
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    thread.stop();
    loop.join();
    return static_cast<double>(switches) * 60.0 / IDLE_SECONDS;
}

} // namespace

int main(int argc, char** argv) {
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxLog::EnableLogging(false);

    const unsigned int announcements = argc > 1 ? static_cast<unsigned int>(std::atoi(argv[1])) : 150U;
    if (announcements == 0U) {
        ::fprintf(stderr, "usage: vesperon-bench [announcements per policy]\n");
        return 1;
    }

    char dirTemplate[] = "/tmp/vesperon-bench-XXXXXX";
    const std::string packDir = ::mkdtemp(dirTemplate);
    const std::string packFrames = writeLargestPack(packDir);
    wxArrayString voiceDirs;
    voiceDirs.Add(wxString::FromUTF8(packDir.c_str()));

    double load[3] = {0.0, 0.0, 0.0};
    ::getloadavg(load, 3);
    ::printf("vesperon-bench: %u text announcements (22 frames) per policy, 5 modules, to %s:%u; "
             "load average %.2f %.2f %.2f\n",
             announcements, PACING_ADDRESS, GATEWAY_PORT, load[0], load[1], load[2]);
    ::printf("lateness of frame k: kernel arrival stamp minus (last header's stamp + 20 ms * (k + 1)); "
             "drift: lateness of the last frame; spread: module A to E copies of a frame\n");

    StampedReceiver receiver(PACING_ADDRESS);
    // Interleaved in blocks so that a change of machine load falls on both policies alike.
    Figures due, fixed;
    std::vector<double> floor;
    const unsigned int block = 10U;
    for (unsigned int done = 0U; done < announcements; done += block) {
        const unsigned int n = std::min(block, announcements - done);
        Figures d = measure(PACING_DUE_TIME, n, receiver, LANGUAGE_EN_GB_1, FORMAT_TEXT, wxArrayString());
        Figures f = measure(PACING_FIXED_SLEEP, n, receiver, LANGUAGE_EN_GB_1, FORMAT_TEXT, wxArrayString());
        const std::vector<double> wakes = timerWakeLatenessMs(n * TEXT_FRAMES);
        merge(due, d);
        merge(fixed, f);
        floor.insert(floor.end(), wakes.begin(), wakes.end());
    }
    due.cpuMsPerAnnouncement /= due.announcements;
    fixed.cpuMsPerAnnouncement /= fixed.announcements;
    print("due-time (default)", due);
    print("fixed 10 ms sleep", fixed);
    ::printf("%-22s %5s     %6zu wakes   late median %7.3f p99 %7.3f max %7.3f ms  (bare clock_nanosleep, "
             "this machine's floor)\n",
             "timer wake-up", "", floor.size(), percentile(floor, 0.5), percentile(floor, 0.99),
             maximum(floor));
    const double dueP99 = percentile(due.latenessMs, 0.99);
    ::printf("ratio of 99th-percentile lateness, fixed 10 ms / due-time: %.1f\n",
             dueP99 > 0.0 ? percentile(fixed.latenessMs, 0.99) / dueP99 : 0.0);

    // Long voice transmissions from the largest pack, for the drift at the end.
    Figures voice = measure(PACING_DUE_TIME, 3U, receiver, LANGUAGE_EN_GB_1, FORMAT_VOICE_1, voiceDirs);
    ::printf("voice, largest pack: %zu frames in 3 transmissions, late p99 %.3f max %.3f ms, early %u, "
             "drift max %.3f ms, clock adjusted %u\n",
             voice.latenessMs.size(), percentile(voice.latenessMs, 0.99), maximum(voice.latenessMs),
             voice.early, maximum(voice.driftMs), voice.clockSteps);

    ::printf("idle loop: %.0f wake-ups per minute (voluntary context switches of run() over %u s)\n",
             idleWakeupsPerMinute(), IDLE_SECONDS);
    ::printf("peak resident memory with the largest voice pack (%s frames): %ld MiB (VmHWM)\n",
             packFrames.c_str(), peakWithPackKb(packDir));
    const long daemonKb = daemonPeakWithPackKb(packDir);
    if (daemonKb > 0)
        ::printf("vesperond with that pack loaded: peak resident memory %.1f MiB (VmHWM)\n",
                 daemonKb / 1024.0);
    else
        ::printf(
            "vesperond with that pack loaded: not measured (it did not start or did not load the pack)\n");

    const std::string stem = wxString(CVesperonThread::voiceFileStem(LANGUAGE_EN_GB_1)).ToStdString();
    ::unlink((packDir + "/" + stem + ".ambe").c_str());
    ::unlink((packDir + "/" + stem + ".indx").c_str());
    ::rmdir(packDir.c_str());
    return 0;
}
