// SPDX-License-Identifier: GPL-2.0-or-later
// Resource benchmark: the real vesperond process against floors measured in the same run.
//
//   idle wake-ups per minute      the daemon between announcements, against a process that
//                                 sleeps in one call (voluntary context switches of all its
//                                 threads; preemptions are shown apart)
//   wake-ups per announcement     the daemon across a voice announcement on five modules,
//                                 against a bare loop that sleeps once per frame
//   system calls per announcement the same announcement under strace -c, against a bare loop
//                                 that sends each tick's datagrams in one sendmmsg and sleeps
//                                 once per frame
//   memory with the largest pack  Rss and private memory (smaps_rollup) of the daemon after the
//                                 announcement, against a bare program that maps the data file,
//                                 parses the index in place and copies one announcement's frames
//   start-up with the largest pack from fork to the daemon's "loaded" line, against the bare
//                                 program from fork to its exit
//
// The largest pack: 2^20 frames of data (the loader's limit, 9 MiB) and an index just under
// 1 MiB (its limit): every British English word, long enough that the announcement of 14:30
// takes 2,981 frames, and filler words. The daemon runs under libfaketime from 14:29:20 so
// that 35 s of idle come before the due minute; it sends to a receiver on 127.0.24.200.
//
// Usage: vesperon-resource-bench            (needs strace and libfaketime)
//        vesperon-resource-bench --floor-pack DIR    (the memory floor, run by the benchmark)
//        vesperon-resource-bench --floor-send FRAMES (the send floor, run by the benchmark)
#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"
#include "bench/BenchFiles.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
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

const char* const RECEIVER_ADDRESS = "127.0.24.200";
const uint16_t GATEWAY_PORT = 40000U;
const unsigned int MODULES = 5U;
const unsigned int ANNOUNCEMENT_FRAMES = 2981U; // 40 + words + 40 pause frames and the end frame
const unsigned int PAUSE_FRAMES = 80U;
const size_t INDEX_TARGET_BYTES = 1048576U - 64U;
const int64_t FRAME_PERIOD_NS = 20000000;
const int64_t NS_PER_S = 1000000000;
const char* const FAKE_START = "@2026-06-21 14:29:20";
const int IDLE_FROM_S = 5;
const int IDLE_TO_S = 35;
const int DUE_AT_S = 40; // 14:30:00 on the faked clock
const char* const FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const char* const STRACE = "/usr/bin/strace";

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/PID/smaps_rollup or /proc/PID/status, in kB; -1 when absent.
long procKb(const std::string& file, const std::string& field) {
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size(), field) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return -1L;
}

struct Memory {
    long rssKb = -1L;
    long privateKb = -1L;
};

Memory memoryOf(const std::string& pid) {
    const std::string rollup = "/proc/" + pid + "/smaps_rollup";
    Memory memory;
    memory.rssKb = procKb(rollup, "Rss:");
    const long clean = procKb(rollup, "Private_Clean:");
    const long dirty = procKb(rollup, "Private_Dirty:");
    memory.privateKb = clean < 0L || dirty < 0L ? -1L : clean + dirty;
    return memory;
}

// Voluntary context switches of every thread of a process: its wake-ups from sleeping.
// Involuntary ones are preemptions, which the load of the machine decides; they are counted
// apart.
long contextSwitches(pid_t pid, const char* field = "voluntary_ctxt_switches:") {
    long total = 0L;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& task : filesIn(tasks))
        total += std::max(0L, procKb(tasks + "/" + task + "/status", field));
    return total;
}

long preemptions(pid_t pid) {
    return contextSwitches(pid, "nonvoluntary_ctxt_switches:");
}

// ---- The largest pack ----

unsigned int wordFrames() {
    const wxArrayString words = CVesperonThread::buildWords(LANGUAGE_EN_GB_1, 14U, 30U);
    return (ANNOUNCEMENT_FRAMES - PAUSE_FRAMES - 1U) / static_cast<unsigned int>(words.GetCount());
}

void writeLargestPack(const std::string& dir) {
    const uint64_t frames = VOICE_DATA_MAX_FRAMES;
    {
        std::ofstream data(dir + "/TIME_en_GB.ambe", std::ios::binary);
        data << "AMBE";
        std::vector<char> frame(VOICE_FRAME_LENGTH_BYTES);
        for (uint64_t k = 0U; k < frames; k++) {
            for (size_t i = 0U; i < frame.size(); i++)
                frame[i] = static_cast<char>((k * 7U + i * 13U) & 0xFFU);
            data.write(frame.data(), static_cast<std::streamsize>(frame.size()));
        }
    }
    std::string index = "# the largest pack the loader takes\n";
    const unsigned int length = wordFrames();
    uint64_t start = 0U;
    for (const wxString& word : CVocabulary::words(LANGUAGE_EN_GB_1)) {
        index +=
            std::string(word.utf8_str()) + " " + std::to_string(start) + " " + std::to_string(length) + "\n";
        start += length;
    }
    for (unsigned int n = 0U; index.size() < INDEX_TARGET_BYTES - 40U; n++) {
        char line[64];
        ::snprintf(line, sizeof(line), "filler%06u %llu %u\n", n,
                   static_cast<unsigned long long>((n * 2654435761ULL) % (frames - 100U)), 1U + n % 50U);
        index += line;
    }
    std::ofstream(dir + "/TIME_en_GB.indx") << index;
}

// ---- Floors, each a fresh process of this binary ----

// The memory floor: the data file mapped, the index parsed in place into a sorted table of
// fixed-size entries that point into the index text, one announcement's frames copied out.
int floorPack(const std::string& dir) {
    wxInitializer initializer;
    const int fd = ::open((dir + "/TIME_en_GB.ambe").c_str(), O_RDONLY);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return 1;
    const unsigned char* data = static_cast<const unsigned char*>(
        ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
    const std::string text = readFile(dir + "/TIME_en_GB.indx");

    struct Entry {
        uint32_t offset, length, start, frames;
    };
    std::vector<Entry> entries;
    size_t pos = 0U;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos && text[pos] != '#') {
            const size_t space = text.find(' ', pos);
            if (space < end) {
                char* next = nullptr;
                const unsigned long start = std::strtoul(text.c_str() + space + 1U, &next, 10);
                const unsigned long frames = std::strtoul(next, nullptr, 10);
                entries.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(space - pos),
                                   static_cast<uint32_t>(start), static_cast<uint32_t>(frames)});
            }
        }
        pos = end + 1U;
    }
    std::sort(entries.begin(), entries.end(), [&text](const Entry& a, const Entry& b) {
        return text.compare(a.offset, a.length, text, b.offset, b.length) < 0;
    });

    std::vector<unsigned char> announcement(FRAME_LIST_LENGTH * DV_FRAME_LENGTH_BYTES);
    size_t frame = 0U;
    for (const wxString& word : CVesperonThread::buildWords(LANGUAGE_EN_GB_1, 14U, 30U)) {
        const std::string key(word.utf8_str());
        const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                         [&text](const Entry& e, const std::string& k) {
                                             return text.compare(e.offset, e.length, k) < 0;
                                         });
        if (it == entries.end())
            continue;
        for (uint32_t i = 0U; i < it->frames && frame < FRAME_LIST_LENGTH; i++, frame++)
            std::memcpy(&announcement[frame * DV_FRAME_LENGTH_BYTES], data + 4U + (it->start + i) * 9U, 9U);
    }
    const Memory memory = memoryOf("self");
    ::printf("%ld %ld %zu\n", memory.rssKb, memory.privateKb, entries.size());
    return 0;
}

// The send floor: every tick, one sendmmsg with a datagram for each module, then one
// absolute sleep to the next frame.
int floorSend(unsigned int frames) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(GATEWAY_PORT);
    to.sin_addr.s_addr = ::inet_addr("127.0.24.201"); // nobody listens: the datagrams are dropped
    unsigned char datagram[MODULES][27] = {};
    iovec vectors[MODULES];
    mmsghdr messages[MODULES];
    for (unsigned int m = 0U; m < MODULES; m++) {
        vectors[m] = {datagram[m], sizeof(datagram[m])};
        std::memset(&messages[m], 0, sizeof(messages[m]));
        messages[m].msg_hdr.msg_name = &to;
        messages[m].msg_hdr.msg_namelen = sizeof(to);
        messages[m].msg_hdr.msg_iov = &vectors[m];
        messages[m].msg_hdr.msg_iovlen = 1U;
    }
    timespec next;
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (unsigned int k = 0U; k < frames; k++) {
        next.tv_nsec += FRAME_PERIOD_NS;
        if (next.tv_nsec >= NS_PER_S) {
            next.tv_nsec -= NS_PER_S;
            next.tv_sec++;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        ::sendmmsg(fd, messages, MODULES, 0);
    }
    ::close(fd);
    return 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// strace -c's total and the counts of some calls.
struct SystemCalls {
    long total = -1L;
    std::map<std::string, long> byName;
};

SystemCalls parseStrace(const std::string& path) {
    SystemCalls calls;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        std::string word;
        while (fields >> word)
            words.push_back(word);
        if (words.size() >= 5U && words.back() == "total")
            calls.total = std::atol(words[3].c_str());
        else if (words.size() >= 5U && std::isdigit(static_cast<unsigned char>(words[0][0])) != 0)
            calls.byName[words.back()] = std::atol(words[3].c_str());
    }
    return calls;
}

long callsOf(const SystemCalls& calls, const char* name) {
    const auto it = calls.byName.find(name);
    return it == calls.byName.end() ? 0L : it->second;
}

pid_t startStrace(pid_t pid, const std::string& out) {
    const pid_t tracer = spawn({STRACE, "-f", "-c", "-o", out, "-p", std::to_string(pid)}, {}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // attached
    return tracer;
}

void stopStrace(pid_t tracer) {
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
}

// ---- The receiver ----

class Receiver {
public:
    Receiver()
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_ends(0U), m_datagrams(0U), m_stop(false) {
        sockaddr_in local;
        std::memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_port = htons(GATEWAY_PORT);
        local.sin_addr.s_addr = ::inet_addr(RECEIVER_ADDRESS);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
        m_thread = std::thread([this] { receive(); });
    }
    ~Receiver() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    unsigned int ends() const { return m_ends; }
    unsigned int datagrams() const { return m_datagrams; }
    void reset() {
        m_ends = 0U;
        m_datagrams = 0U;
    }

private:
    int m_fd;
    bool m_bound;
    std::atomic<unsigned int> m_ends;
    std::atomic<unsigned int> m_datagrams;
    std::atomic<bool> m_stop;
    std::thread m_thread;

    void receive() {
        unsigned char buffer[2048];
        pollfd entry = {m_fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&entry, 1U, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n == 27 && (buffer[14] & 0x40U) != 0U)
                m_ends++;
            if (n > 0)
                m_datagrams++;
        }
    }
};

// ---- One daemon run ----

struct DaemonRun {
    double startupMs = -1.0;
    double idleWakeupsPerMinute = -1.0;
    long announcementWakeups = -1L;
    long announcementPreemptions = -1L;
    SystemCalls calls;
    Memory memory;
    unsigned int datagrams = 0U;
};

// Starts the daemon on the pack, measures its start-up and idle wake-ups, and then either its
// wake-ups or (under strace) its system calls across the announcement of 14:30.
DaemonRun runDaemon(const std::string& dir, Receiver& receiver, bool traced) {
    DaemonRun run;
    const std::string logs = dir + "/logs";
    ::mkdir(logs.c_str(), 0755);
    for (const std::string& name : filesIn(logs))
        ::unlink((logs + "/" + name).c_str());
    std::ofstream(dir + "/vesperon")
        << "callsign=Q0BENCH\nsendA=1\nsendB=1\nsendC=1\nsendD=1\nsendE=1\naddress=" << RECEIVER_ADDRESS
        << "\nlanguage=0\nformat=0\ninterval=0\n";
    receiver.reset();

    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn({VESPERON_DAEMON_PATH, "-confdir", dir, "-logdir", logs},
                            {"HOME=" + dir, "TZ=UTC", std::string("LD_PRELOAD=") + FAKETIME_LIBRARY,
                             std::string("FAKETIME=") + FAKE_START, "FAKETIME_DONT_RESET=1"},
                            dir + "/daemon.out");
    while (msSince(started) < 20000.0) {
        if (logText(logs).find(" loaded, ") != std::string::npos) {
            run.startupMs = msSince(started);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    // Idle: between IDLE_FROM_S and IDLE_TO_S on the faked clock, well before 14:30.
    std::this_thread::sleep_until(started + std::chrono::seconds(IDLE_FROM_S));
    const long idleBefore = contextSwitches(pid);
    std::this_thread::sleep_until(started + std::chrono::seconds(IDLE_TO_S));
    const long idleAfter = contextSwitches(pid);
    run.idleWakeupsPerMinute = static_cast<double>(idleAfter - idleBefore) * 60.0 / (IDLE_TO_S - IDLE_FROM_S);

    pid_t tracer = -1;
    const std::string straceOut = dir + "/strace.txt";
    if (traced)
        tracer = startStrace(pid, straceOut);
    const long before = contextSwitches(pid);
    const long preemptedBefore = preemptions(pid);
    const Clock::time_point deadline = started + std::chrono::seconds(IDLE_TO_S + 90);
    while (receiver.ends() < MODULES && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long after = contextSwitches(pid);
    run.announcementPreemptions = preemptions(pid) - preemptedBefore;
    if (traced) {
        stopStrace(tracer);
        run.calls = parseStrace(straceOut);
    } else {
        // Less what the idle loop takes in the seconds left before the due minute.
        const double idleShare = run.idleWakeupsPerMinute * (DUE_AT_S - IDLE_TO_S) / 60.0;
        run.announcementWakeups = after - before - static_cast<long>(idleShare + 0.5);
    }
    run.memory = memoryOf(std::to_string(pid));
    run.datagrams = receiver.datagrams();

    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return run;
}

// ---- Floors from the parent's side ----

struct Floor {
    Memory memory;
    double startupMs = -1.0;
    long wakeups = -1L;
    long preemptions = -1L;
    SystemCalls calls;
    double idleWakeupsPerMinute = -1.0;
};

Floor measureFloors(const std::string& self, const std::string& dir, unsigned int frames) {
    Floor floor;
    const std::string out = dir + "/floor.out";
    // Start-up and memory: the bare loader, from fork to exit.
    const Clock::time_point started = Clock::now();
    const pid_t pack = spawn({self, "--floor-pack", dir}, {"TZ=UTC"}, out);
    ::waitpid(pack, nullptr, 0);
    floor.startupMs = msSince(started);
    std::istringstream(readFile(out)) >> floor.memory.rssKb >> floor.memory.privateKb;

    // Wake-ups: the bare sender, as many frames as the announcement; wait4 gives its switches.
    const pid_t sender = spawn({self, "--floor-send", std::to_string(frames)}, {}, out);
    int status = 0;
    rusage usage;
    ::wait4(sender, &status, 0, &usage);
    floor.wakeups = usage.ru_nvcsw;
    floor.preemptions = usage.ru_nivcsw;

    // System calls: the same under strace, from its first instruction.
    const std::string straceOut = dir + "/floor-strace.txt";
    const pid_t traced =
        spawn({STRACE, "-f", "-c", "-o", straceOut, self, "--floor-send", std::to_string(frames)}, {}, out);
    ::waitpid(traced, nullptr, 0);
    floor.calls = parseStrace(straceOut);
    // Only the loop: the start of a process is no part of an announcement.
    floor.calls.total = callsOf(floor.calls, "sendmmsg") + callsOf(floor.calls, "clock_nanosleep");

    // Idle: a process asleep in one call, over the same window as the daemon's.
    const pid_t sleeper = spawn({"/bin/sleep", "60"}, {}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = contextSwitches(sleeper);
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_TO_S - IDLE_FROM_S));
    floor.idleWakeupsPerMinute =
        static_cast<double>(contextSwitches(sleeper) - before) * 60.0 / (IDLE_TO_S - IDLE_FROM_S);
    ::kill(sleeper, SIGTERM);
    ::waitpid(sleeper, nullptr, 0);
    return floor;
}

double ratio(double a, double b) {
    return b > 0.0 ? a / b : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor-pack") == 0)
        return floorPack(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--floor-send") == 0)
        return floorSend(static_cast<unsigned int>(std::atoi(argv[2])));
    if (argc != 1) {
        ::fprintf(stderr, "usage: vesperon-resource-bench\n");
        return 1;
    }
    if (::access(STRACE, X_OK) != 0 || ::access(FAKETIME_LIBRARY, R_OK) != 0) {
        ::fprintf(stderr, "vesperon-resource-bench needs %s and %s\n", STRACE, FAKETIME_LIBRARY);
        return 1;
    }
    wxInitializer initializer;
    wxLog::EnableLogging(false);

    char self[4096] = "";
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof(self) - 1U);
    if (selfLength <= 0)
        return 1;
    self[selfLength] = '\0';

    char dirTemplate[] = "/tmp/vesperon-resource-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    writeLargestPack(dir);
    struct stat index;
    ::stat((dir + "/TIME_en_GB.indx").c_str(), &index);
    ::printf("largest pack: %u frames of data (%u bytes), index %lld bytes; announcement of 14:30 in "
             "British English, %u frames, 5 modules\n",
             VOICE_DATA_MAX_FRAMES, 4U + VOICE_DATA_MAX_FRAMES * 9U, static_cast<long long>(index.st_size),
             ANNOUNCEMENT_FRAMES);

    Receiver receiver;
    if (!receiver.bound()) {
        ::fprintf(stderr, "cannot bind %s:%u\n", RECEIVER_ADDRESS, GATEWAY_PORT);
        return 1;
    }
    const DaemonRun plain = runDaemon(dir, receiver, false);
    const DaemonRun traced = runDaemon(dir, receiver, true);
    const unsigned int frames = ANNOUNCEMENT_FRAMES;
    const Floor floor = measureFloors(self, dir, frames);

    const unsigned int expected = MODULES * (5U + frames);
    ::printf("datagrams received: %u and %u of %u\n", plain.datagrams, traced.datagrams, expected);
    ::printf("%-34s %12s %12s %8s\n", "figure", "daemon", "floor", "ratio");
    ::printf("%-34s %12.1f %12.1f %8s\n", "idle wake-ups per minute", plain.idleWakeupsPerMinute,
             floor.idleWakeupsPerMinute, "-");
    ::printf("%-34s %12ld %12ld %8.3f\n", "wake-ups per announcement", plain.announcementWakeups,
             floor.wakeups,
             ratio(static_cast<double>(plain.announcementWakeups), static_cast<double>(floor.wakeups)));
    ::printf("%-34s %12.3f %12.3f %8s\n", "  per frame",
             static_cast<double>(plain.announcementWakeups) / frames,
             static_cast<double>(floor.wakeups) / frames, "");
    ::printf("%-34s %12ld %12ld %8s\n", "  (preemptions, not counted)", plain.announcementPreemptions,
             floor.preemptions, "");
    ::printf("%-34s %12ld %12ld %8.3f\n", "system calls per announcement", traced.calls.total,
             floor.calls.total,
             ratio(static_cast<double>(traced.calls.total), static_cast<double>(floor.calls.total)));
    ::printf("%-34s %12.3f %12.3f %8s\n", "  per tick", static_cast<double>(traced.calls.total) / frames,
             static_cast<double>(floor.calls.total) / frames, "");
    ::printf("%-34s %12ld %12ld %8s\n", "  sendmmsg", callsOf(traced.calls, "sendmmsg"),
             callsOf(floor.calls, "sendmmsg"), "");
    ::printf("%-34s %12ld %12ld %8s\n", "  sendto", callsOf(traced.calls, "sendto"),
             callsOf(floor.calls, "sendto"), "");
    ::printf("%-34s %12ld %12ld %8s\n", "  clock_nanosleep", callsOf(traced.calls, "clock_nanosleep"),
             callsOf(floor.calls, "clock_nanosleep"), "");
    ::printf("%-34s %12ld %12ld %8.3f\n", "resident kB, largest pack", plain.memory.rssKb, floor.memory.rssKb,
             ratio(static_cast<double>(plain.memory.rssKb), static_cast<double>(floor.memory.rssKb)));
    ::printf("%-34s %12ld %12ld %8.3f\n", "private kB, largest pack", plain.memory.privateKb,
             floor.memory.privateKb,
             ratio(static_cast<double>(plain.memory.privateKb), static_cast<double>(floor.memory.privateKb)));
    ::printf("%-34s %12.1f %12.1f %8.3f\n", "start-up ms, largest pack", plain.startupMs, floor.startupMs,
             ratio(plain.startupMs, floor.startupMs));
    ::printf("(the traced run: start-up %.1f ms, resident %ld kB, private %ld kB)\n", traced.startupMs,
             traced.memory.rssKb, traced.memory.privateKb);

    for (const std::string& name : filesIn(dir + "/logs"))
        ::unlink((dir + "/logs/" + name).c_str());
    ::rmdir((dir + "/logs").c_str());
    for (const std::string& name : filesIn(dir))
        ::unlink((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
    return 0;
}
