// SPDX-License-Identifier: GPL-2.0-or-later
// The real programs as a shell, a service manager or an operator meets them: detaching,
// where records go when the log file cannot take them, stop signals, one daemon per
// configuration, the gateway name, and the help and version switches.
#include "daemon/InstanceLock.h"
#include "support/G2Receiver.h"
#include "support/Station.h"
#include "util/BuildVersion.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const std::string ANNOUNCE = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";
const char* const START_LINE = "Starting the Vesperon thread";
const char* const TEXT_1430 = "Sending text \"It is 02:30 PM\"";
const char* const NO_LOG_DIR = " (the log directory is chosen with -logdir)";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0U;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1U))
        n++;
    return n;
}

// Every test that detaches preloads the syslog seam, so that nothing reaches the machine's
// syslog whatever goes wrong.
DaemonProcess::Options detachedOptions(const Station& station, const std::string& fakeTime) {
    DaemonProcess::Options options = station.options(fakeTime);
    options.preload.push_back(preloadLibrary("vesperon_syslog_seam"));
    options.env["VESPERON_SEAM_SYSLOG"] = station.dir().file("syslog.txt");
    options.env["VESPERON_TEST_STATION"] = station.dir().path();
    return options;
}

// The daemons started for a station, found by a variable in their environment (a detached
// daemon has no PID file and may have been given relative directories).
std::vector<pid_t> daemonsOf(const std::string& tag) {
    std::vector<pid_t> pids;
    const std::string daemon = std::string(VESPERON_DAEMON_PATH) + '\0';
    for (pid_t pid : findDaemons("")) {
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string environ = readFile(proc + "/environ");
        // The daemon's path is its first argument, or, under qemu-user in a cross build, the
        // one after the emulator's.
        const std::string cmdline = readFile(proc + "/cmdline");
        if ((cmdline.rfind(daemon, 0U) == 0U || cmdline.find('\0' + daemon) != std::string::npos) &&
            environ.find(std::string("VESPERON_TEST_STATION=") + tag + '\0') != std::string::npos)
            pids.push_back(pid);
    }
    return pids;
}

// Stops the detached daemons of a station when the test ends, passed or not.
class DetachedDaemons {
public:
    explicit DetachedDaemons(const Station& station) : m_tag(station.dir().path()) {}
    ~DetachedDaemons() {
        for (pid_t pid : pids())
            ::kill(pid, SIGKILL);
    }
    std::vector<pid_t> pids() const { return daemonsOf(m_tag); }

private:
    std::string m_tag;
};

// Runs the daemon the way `out=$(vesperond -daemon ...)` does and reports what the shell saw.
struct Capture {
    int shellStatus;
    std::chrono::steady_clock::duration took;
    std::string result; // "status\noutput"
};

Capture captureDaemon(const Station& station, const std::vector<std::string>& args, const std::string& cwd) {
    DaemonProcess::Options options = detachedOptions(station, "2026-06-21 14:29:58");
    options.program = "/bin/sh";
    options.env["RESULT"] = station.dir().file("capture.txt");
    options.env["START_DIR"] = cwd;
    options.args = {"-c",
                    "cd \"$START_DIR\" && out=$(\"$@\" 2>&1); status=$?; printf '%s\\n%s' \"$status\" "
                    "\"$out\" > \"$RESULT\"",
                    "sh", VESPERON_DAEMON_PATH};
    options.args.insert(options.args.end(), args.begin(), args.end());

    Capture capture;
    const auto started = std::chrono::steady_clock::now();
    capture.shellStatus = DaemonProcess::runToEnd(options, 10s);
    capture.took = std::chrono::steady_clock::now() - started;
    capture.result = readFile(station.dir().file("capture.txt"));
    return capture;
}

void expectDetachedAnnouncement(const Station& station, G2Receiver& receiver,
                                const DetachedDaemons& daemons) {
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(station.logFile("2026-06-21"));
    EXPECT_TRUE(waitForText(station.logFile("2026-06-21"), TEXT_1430, 5s));
    const std::vector<pid_t> pids = daemons.pids();
    ASSERT_EQ(pids.size(), 1U);
    // Its standard streams are /dev/null, not the caller's pipe.
    char target[256] = {0};
    const std::string fd2 = "/proc/" + std::to_string(pids[0]) + "/fd/2";
    ASSERT_GT(::readlink(fd2.c_str(), target, sizeof(target) - 1U), 0);
    EXPECT_STREQ(target, "/dev/null");
    EXPECT_EQ(::kill(pids[0], SIGTERM), 0);
    EXPECT_TRUE(waitForText(station.logFile("2026-06-21"), "Stopping the Vesperon thread", 5s));
    EXPECT_EQ(readFile(station.dir().file("syslog.txt")), "");
}

// A 16 KiB tmpfs filled to the last block, mounted for one test: the log disk is full.
class FullDisk {
public:
    explicit FullDisk(const std::string& path) : m_path(path), m_mounted(false) {
        ::mkdir(path.c_str(), 0755);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
        std::ofstream fill(path + "/fill", std::ios::binary);
        const std::string block(4096U, 'x');
        for (int i = 0; i < 16 && fill; i++)
            fill << block << std::flush;
    }
    ~FullDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    bool m_mounted;
    std::string m_error;
};

StationSettings at(const char* address) {
    StationSettings settings;
    settings.address = address;
    return settings;
}
} // namespace

TEST(DaemonDetach, ACaptureOfItsOutputReturnsAtOnceAndTheDaemonStillAnnounces) {
    Station station(at("127.0.3.2"));
    G2Receiver receiver("127.0.3.2");
    DetachedDaemons daemons(station);

    const Capture capture =
        captureDaemon(station, {"-daemon", "-confdir", station.conf(), "-logdir", station.logs()}, "/");
    // Before the streams were let go the capture waited for the daemon to end (the 10 s limit).
    EXPECT_EQ(capture.shellStatus, 0);
    EXPECT_LT(capture.took, 3s);
    EXPECT_EQ(capture.result, "0\n") << capture.result;

    expectDetachedAnnouncement(station, receiver, daemons);
}

TEST(DaemonDetach, RelativeDirectoriesMeanWhatTheyMeantWhereTheCommandWasTyped) {
    Station station(at("127.0.3.3"));
    G2Receiver receiver("127.0.3.3");
    DetachedDaemons daemons(station);

    const Capture capture =
        captureDaemon(station, {"-daemon", "-confdir", "conf", "-logdir", "log"}, station.dir().path());
    EXPECT_EQ(capture.shellStatus, 0);
    EXPECT_LT(capture.took, 3s);
    EXPECT_EQ(capture.result, "0\n") << capture.result;

    expectDetachedAnnouncement(station, receiver, daemons);
}

TEST(DaemonDetach, RecordsTheFileCannotTakeGoToSyslog) {
    Station station(at("127.0.3.4"));
    G2Receiver receiver("127.0.3.4");
    DetachedDaemons daemons(station);
    const std::string missing = station.logs() + "/missing";

    DaemonProcess::Options options = detachedOptions(station, "2026-06-21 14:29:58");
    options.args = {"-daemon", "-confdir", station.conf(), "-logdir", missing};
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 0);

    ASSERT_TRUE(receiver.waitForEnds(1U, 15s));
    const std::string syslog = station.dir().file("syslog.txt");
    // Facility daemon (3), ident vesperond, the priority of each level.
    EXPECT_TRUE(waitForText(syslog, "3 6 vesperond: " + std::string(TEXT_1430) + "\n", 5s))
        << readFile(syslog);
    const std::string text = readFile(syslog);
    EXPECT_TRUE(contains(text, "3 3 vesperond: Cannot open " + missing +
                                   "/vesperond-2026-06-21.log file for appending: No such file or directory" +
                                   NO_LOG_DIR + "\n"))
        << text;
    EXPECT_TRUE(contains(text, "3 6 vesperond: " + std::string(START_LINE) + "\n")) << text;
    EXPECT_EQ(occurrences(text, TEXT_1430), 1U) << text;
    EXPECT_TRUE(readFile(station.stderrPath()).empty()) << readFile(station.stderrPath());
}

TEST(DaemonLogFault, AFullLogDiskNeitherCrashesNorSilencesTheDaemon) {
    Station station(at("127.0.3.5"));
    const FullDisk disk(station.dir().file("full"));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";
    G2Receiver receiver("127.0.3.5");

    DaemonProcess::Options options = station.options("2026-06-21 14:29:57");
    options.args = {"-confdir", station.conf(), "-logdir", station.dir().file("full")};
    DaemonProcess daemon(options);

    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(station.stderrPath());
    ASSERT_TRUE(waitForText(station.stderrPath(), TEXT_1430, 5s)) << readFile(station.stderrPath());
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    const std::string err = readFile(station.stderrPath());
    // The reason once, every record once, in the file's own form.
    EXPECT_EQ(occurrences(err, "Cannot write to " + station.dir().file("full") +
                                   "/vesperond-2026-06-21.log: No space left on device"),
              1U)
        << err;
    EXPECT_EQ(occurrences(err, std::string(": ") + START_LINE + "\n"), 1U) << err;
    EXPECT_EQ(occurrences(err, TEXT_1430), 1U) << err;
    EXPECT_TRUE(contains(err, std::string("M: 2026-06-21 14:30:0"))) << err;
    EXPECT_TRUE(contains(err, ": Stopping the Vesperon thread\n")) << err;
}

TEST(AnnounceToolLogFault, AFullLogDiskIsReportedOnceAndTheAnnouncementGoesOut) {
    Station station(at("127.0.3.6"));
    const FullDisk disk(station.dir().file("full"));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";
    G2Receiver receiver("127.0.3.6");

    DaemonProcess::Options options = station.options("2026-06-21 09:10:00");
    options.program = ANNOUNCE;
    options.args = {"-confdir", station.conf(), "-logdir", station.dir().file("full"), "-time", "14:30"};
    EXPECT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());

    const std::string err = readFile(station.stderrPath());
    EXPECT_EQ(occurrences(err, "vesperon-announce: error: Cannot write to " + station.dir().file("full") +
                                   "/vesperond-2026-06-21.log: No space left on device"),
              1U)
        << err;
    EXPECT_EQ(occurrences(err, TEXT_1430), 1U) << err;
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
}

TEST(DaemonJournal, EveryRecordAlsoReachesTheJournalWithItsPriority) {
    StationSettings settings = at("256.256.256.256");
    settings.format = 0; // voice without voice files: a warning
    Station station(settings);
    // The journal's stream is the file the daemon's standard error is.
    station.dir().write("stderr.txt", "");
    struct stat st;
    ASSERT_EQ(::stat(station.stderrPath().c_str(), &st), 0);

    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    options.env["JOURNAL_STREAM"] = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    DaemonProcess daemon(options);

    ASSERT_TRUE(waitForText(station.stderrPath(), std::string("<6>") + START_LINE + "\n", 10s))
        << readFile(station.stderrPath());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);
    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "<3>Cannot find address for host 256.256.256.256\n")) << err;
    EXPECT_TRUE(contains(err, "<4>Cannot load the AMBE data, using text only time\n")) << err;
    EXPECT_TRUE(contains(err, "<6>Stopping the Vesperon thread\n")) << err;
    // The daily file still has every record.
    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_TRUE(contains(log, ": Cannot load the AMBE data, using text only time\n")) << log;
    EXPECT_TRUE(contains(log, ": Stopping the Vesperon thread\n")) << log;

    // Another file's identity is not the journal: nothing on standard error then.
    Station other(settings);
    DaemonProcess::Options elsewhere = other.options("2026-06-21 14:20:00");
    elsewhere.env["JOURNAL_STREAM"] = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    DaemonProcess second(elsewhere);
    ASSERT_TRUE(waitForText(other.logFile("2026-06-21"), START_LINE, 10s));
    EXPECT_EQ(second.stop(SIGTERM, 10s), 0);
    EXPECT_EQ(readFile(other.stderrPath()), "");
}

TEST(DaemonLog, RootWritesNoFileInTheDirectoryOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    Station station(at("127.0.3.8"));
    G2Receiver receiver("127.0.3.8");
    ASSERT_EQ(::chown(station.logs().c_str(), 65534, 65534), 0);
    const std::string refusal =
        "Not writing " + station.logFile("2026-06-21") + ": this program runs as root";

    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(station.stderrPath());
    EXPECT_TRUE(waitForText(station.stderrPath(), TEXT_1430, 5s)) << readFile(station.stderrPath());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);
    EXPECT_EQ(occurrences(readFile(station.stderrPath()), refusal), 1U) << readFile(station.stderrPath());
    EXPECT_FALSE(TempDir::exists(station.logFile("2026-06-21")));

    // The tool says so on its console and announces all the same.
    DaemonProcess::Options options = station.options("2026-06-21 09:10:00");
    options.program = ANNOUNCE;
    options.args.insert(options.args.end(), {"-time", "14:30"});
    EXPECT_EQ(DaemonProcess::runToEnd(options, 20s), 0);
    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "vesperon-announce: error: " + refusal)) << err;
    EXPECT_TRUE(contains(err, "directory belongs to nobody")) << err;
    EXPECT_FALSE(TempDir::exists(station.logFile("2026-06-21")));
}

TEST(DaemonInstance, ASecondDaemonOnTheSameConfigurationRefusesToStart) {
    Station station(at("127.0.3.9"));
    G2Receiver receiver("127.0.3.9");
    DaemonProcess first(station.options("2026-06-21 14:29:57"));
    ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), START_LINE, 10s))
        << readFile(station.stderrPath());

    // The same file, spelled through a link to its directory.
    ASSERT_EQ(::symlink(station.conf().c_str(), station.dir().file("link").c_str()), 0);
    DaemonProcess::Options options = station.options("2026-06-21 14:29:57");
    options.args = {"-confdir", station.dir().file("link"), "-logdir", station.logs()};
    options.stderrPath = station.dir().file("second.txt");
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 1);
    const std::string configuration = station.conf() + "/vesperon";
    const std::string lockFile = station.home() + "/run/" + CInstanceLock::lockFileName(configuration);
    const std::string refusal = "vesperond: the configuration file " + configuration +
                                " is in use: its lock " + lockFile + " is held by PID " +
                                std::to_string(first.pid()) + " (user ";
    EXPECT_TRUE(contains(readFile(options.stderrPath), refusal)) << readFile(options.stderrPath);
    EXPECT_TRUE(
        contains(readFile(options.stderrPath), ", program vesperond); not starting a second daemon on it\n"))
        << readFile(options.stderrPath);

    // Detaching changes nothing: the command itself fails.
    options.args.insert(options.args.begin(), "-daemon");
    options.preload.push_back(preloadLibrary("vesperon_syslog_seam"));
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 1);

    // The first one goes on announcing, alone.
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s));
    EXPECT_EQ(receiver.streams().size(), 1U);
    EXPECT_TRUE(first.isRunning());

    // Another configuration file (an instance name) runs beside it.
    StationSettings named = at("127.0.3.9");
    named.instance = "2";
    station.writeConfig(named);
    DaemonProcess::Options beside = station.options("2026-06-21 14:20:00");
    beside.args.push_back("2");
    beside.stderrPath = station.dir().file("third.txt");
    DaemonProcess third(beside);
    ASSERT_TRUE(waitForText(station.logs() + "/vesperond_2-2026-06-21.log", START_LINE, 10s))
        << readFile(beside.stderrPath);
    EXPECT_TRUE(third.isRunning());
    EXPECT_EQ(third.stop(SIGTERM, 10s), 0);
    EXPECT_EQ(first.stop(SIGTERM, 10s), 0);
}

TEST(DaemonInstance, AMissingConfigurationFileIsLockedAsWell) {
    Station station;
    ::unlink((station.conf() + "/vesperon").c_str());
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    DaemonProcess first(options);
    ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), START_LINE, 10s))
        << readFile(station.stderrPath());

    options.stderrPath = station.dir().file("second.txt");
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 1);
    EXPECT_TRUE(contains(readFile(options.stderrPath), "is in use")) << readFile(options.stderrPath);
    EXPECT_EQ(first.stop(SIGTERM, 10s), 0);

    // Once the first has gone, a new one starts.
    DaemonProcess again(options);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(again.isRunning()) << readFile(options.stderrPath);
}

TEST(DaemonInstance, ADetachedHolderIsNamedByItsOwnPid) {
    Station station;
    DaemonProcess::Options options = detachedOptions(station, "2026-06-21 14:20:00");
    options.args.insert(options.args.begin(), "-daemon");
    ASSERT_EQ(DaemonProcess::runToEnd(options, 10s), 0) << readFile(station.stderrPath());
    ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), START_LINE, 10s))
        << readFile(station.stderrPath());
    const std::vector<pid_t> detached = daemonsOf(station.dir().path());
    ASSERT_EQ(detached.size(), 1U);

    // The parent that took the lock has ended: the refusal names the daemon itself.
    DaemonProcess::Options second = station.options("2026-06-21 14:20:00");
    second.stderrPath = station.dir().file("second.txt");
    EXPECT_EQ(DaemonProcess::runToEnd(second, 10s), 1);
    EXPECT_TRUE(
        contains(readFile(second.stderrPath), " is held by PID " + std::to_string(detached[0]) + " (user "))
        << readFile(second.stderrPath);
    ::kill(detached[0], SIGTERM);
    for (int i = 0; i < 100 && ::kill(detached[0], 0) == 0; i++)
        std::this_thread::sleep_for(50ms);
}

// A local user who is neither root nor the service's user tries every way to keep the daemon
// from starting: binding the abstract socket name the lock once was, opening the lock file a
// daemon left (to lock it), making a file in the lock directory.
TEST(DaemonInstance, AnotherUserCannotKeepTheDaemonFromStarting) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Station station;
    // The service's runtime directory: the service's own, readable by all, on a path that
    // everyone may walk.
    ASSERT_EQ(::chmod(station.dir().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(station.home().c_str(), 0755), 0);
    const std::string run = station.home() + "/run";
    ASSERT_EQ(::mkdir(run.c_str(), 0755), 0);
    const std::string configuration = station.conf() + "/vesperon";
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    {
        DaemonProcess earlier(options);
        ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), START_LINE, 10s))
            << readFile(station.stderrPath());
        EXPECT_EQ(earlier.stop(SIGTERM, 10s), 0);
    }
    const std::string lockFile = run + "/" + CInstanceLock::lockFileName(configuration);
    ASSERT_TRUE(TempDir::exists(lockFile));

    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        ::close(report[0]);
        if (::setgroups(0U, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        // What it managed, one letter each: S bound the old socket name, O opened the lock
        // file, L locked it, C created a file beside it.
        std::string managed;
        const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string name = "vesperond:" + configuration;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        if (::bind(sock, reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1U + name.size())) == 0)
            managed += 'S';
        const int fd = ::open(lockFile.c_str(), O_RDONLY);
        if (fd >= 0) {
            managed += 'O';
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                managed += 'L';
        }
        if (::open((run + "/x.lock").c_str(), O_RDWR | O_CREAT, 0644) >= 0)
            managed += 'C';
        managed += '.';
        if (::write(report[1], managed.data(), managed.size()) < 0)
            ::_exit(3);
        // Holds whatever it got until the test ends it.
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    std::string managed;
    char c = 0;
    while (::read(report[0], &c, 1U) == 1 && c != '.')
        managed += c;
    ::close(report[0]);

    options.stderrPath = station.dir().file("after.txt");
    DaemonProcess daemon(options);
    bool started = false;
    for (int i = 0; i < 200 && !started; i++) {
        started = occurrences(readFile(station.logFile("2026-06-21")), START_LINE) == 2U;
        if (!started)
            std::this_thread::sleep_for(50ms);
    }
    const bool running = daemon.isRunning();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);

    EXPECT_EQ(managed, "S") << "the squatter could bind the old name, and nothing else";
    EXPECT_TRUE(started && running) << readFile(options.stderrPath);
    EXPECT_FALSE(contains(readFile(options.stderrPath), "in use")) << readFile(options.stderrPath);
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);
}

TEST(DaemonGateway, AnUnresolvedHostGetsNothingAndIsReachedOnceItResolves) {
    Station station(at("q0gateway.test"));
    G2Receiver receiver("127.0.3.11");
    const std::string resolves = station.dir().file("resolves");
    const std::string clock = station.dir().write("clock", "@2026-06-21 14:29:57\n");

    DaemonProcess::Options options = station.options("");
    options.preload = {VESPERON_FAKETIME_LIBRARY, preloadLibrary("vesperon_clockset_seam"),
                       preloadLibrary("vesperon_resolver_seam")};
    options.env["FAKETIME_TIMESTAMP_FILE"] = clock;
    options.env["FAKETIME_NO_CACHE"] = "1";
    options.env["FAKETIME_DONT_RESET"] = "1";
    options.env["VESPERON_SEAM_HOST"] = "q0gateway.test";
    options.env["VESPERON_SEAM_HOST_ADDRESS"] = "127.0.3.11";
    options.env["VESPERON_SEAM_HOST_FILE"] = resolves;
    DaemonProcess daemon(options);

    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(
        log, "The gateway address \"q0gateway.test\" does not resolve, not announcing 14:30", 15s))
        << readFile(log) << readFile(station.stderrPath());
    EXPECT_TRUE(contains(readFile(log), "Cannot find address for host q0gateway.test")) << readFile(log);

    // The name comes up, and the clock moves on to the next quarter.
    station.dir().write("resolves", "");
    // In one step: libfaketime reads the file at every clock reading.
    station.dir().write("clock.new", "@2026-06-21 14:44:58\n");
    ASSERT_EQ(::rename(station.dir().file("clock.new").c_str(), clock.c_str()), 0);
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(log);
    EXPECT_TRUE(waitForText(log, "Sending text \"It is 02:45 PM\"", 5s)) << readFile(log);
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    const std::string text = readFile(log);
    EXPECT_EQ(occurrences(text, "does not resolve, not announcing"), 1U) << text;
    EXPECT_FALSE(contains(text, "Sending text \"It is 02:30 PM\"")) << text;
    // Never the all-ones address, never an error per datagram.
    EXPECT_FALSE(contains(text, "Cannot send")) << text;
    EXPECT_FALSE(contains(text, "255.255.255.255")) << text;
    EXPECT_EQ(receiver.streams().size(), 1U);
}

TEST(DaemonGateway, SendErrorsNameTheDestinationOncePerAnnouncement) {
    // 127.255.255.255 is the loopback broadcast address: every datagram is refused.
    Station station(at("127.255.255.255"));
    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, TEXT_1430, 10s)) << readFile(log);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    const std::string text = readFile(log);
    EXPECT_EQ(occurrences(text, "E: 2026-06-21 14:30:0"), 1U) << text;
    EXPECT_EQ(occurrences(text, ": Cannot send to 127.255.255.255 port 40000: Permission denied\n"), 1U)
        << text;
}

TEST(DaemonSignals, ATermBeforeTheControllerExistsStillStopsTheDaemonCleanly) {
    Station station(at("127.0.3.12"));
    const std::string hold = station.dir().write("hold", "");
    DaemonProcess::Options options = station.options("2026-06-21 14:29:58");
    // Start-up is held at the one-daemon check, its lock taken before the controller and the
    // announcer exist.
    options.preload.push_back(preloadLibrary("vesperon_socket_seam"));
    options.env["VESPERON_SEAM_LOCK_HOLD"] = hold;
    DaemonProcess daemon(options);

    // Once the handler is in place (the signal is caught, not fatal), the signal goes in.
    const std::string status = "/proc/" + std::to_string(daemon.pid()) + "/status";
    bool caught = false;
    for (int i = 0; i < 500 && !caught; i++) {
        const std::string text = readFile(status);
        const size_t at = text.find("SigCgt:\t");
        caught = at != std::string::npos &&
                 (std::stoull(text.substr(at + 8U, 16U), nullptr, 16) & (1ULL << (SIGTERM - 1))) != 0U;
        if (!caught)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(caught);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::kill(daemon.pid(), SIGTERM), 0);
    ::unlink(hold.c_str());

    EXPECT_EQ(daemon.wait(5s), 0) << readFile(station.stderrPath());
    EXPECT_FALSE(contains(readFile(station.logFile("2026-06-21")), START_LINE));
}

TEST(DaemonSocket, ASocketThatCannotBeOpenedEndsTheDaemonWithStatus1) {
    Station station(at("127.0.3.13"));
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    options.preload.push_back(preloadLibrary("vesperon_socket_seam"));
    options.env["VESPERON_SEAM_NO_INET_SOCKET"] = "1";
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 1);
    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_TRUE(contains(log, "E: 2026-06-21 14:20:0")) << log;
    EXPECT_TRUE(contains(log, ": Cannot create the UDP socket, err: 13\n")) << log;
    EXPECT_TRUE(contains(log, ": Cannot open the socket towards the gateway, exiting\n")) << log;
    EXPECT_FALSE(contains(log, START_LINE)) << log;
}

TEST(ProgramCommandLine, HelpDescribesEveryOptionAndVersionNamesTheProgram) {
    const struct {
        std::string program;
        std::string name;
        std::vector<std::string> options;
    } programs[] = {
        {VESPERON_DAEMON_PATH, "vesperond", {"-nolog", "-daemon", "-logdir", "-confdir", "-version"}},
        {ANNOUNCE, "vesperon-announce", {"-nolog", "-logdir", "-confdir", "-time", "-version"}},
    };
    for (const auto& p : programs) {
        for (const char* help : {"-h", "--help"}) {
            Station station;
            DaemonProcess::Options options = station.options("");
            options.program = p.program;
            options.args = {help};
            EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 0) << p.name << " " << help;
            const std::string out = readFile(station.stderrPath());
            EXPECT_TRUE(contains(out, "Usage: " + p.name)) << out;
            for (const std::string& option : p.options) {
                // Each option on a line of its own with a description after it.
                const size_t at = out.find("  " + option);
                ASSERT_NE(at, std::string::npos) << p.name << " " << option << "\n" << out;
                const std::string line = out.substr(at, out.find('\n', at) - at);
                EXPECT_GT(line.size(), option.size() + 12U) << line;
            }
            // Nothing else happened: no log file was made (the directory is still empty).
            EXPECT_EQ(::rmdir(station.logs().c_str()), 0) << p.name;
            EXPECT_FALSE(contains(out, "Starting")) << out;
        }

        Station station;
        DaemonProcess::Options options = station.options("");
        options.program = p.program;
        options.args = {"-version"};
        EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 0) << p.name;
        // The program's version, then the package version CMake computed for this build.
        EXPECT_EQ(readFile(station.stderrPath()),
                  p.name + " 20190621 (build " + VESPERON_BUILD_VERSION + ")\n");
    }
}
