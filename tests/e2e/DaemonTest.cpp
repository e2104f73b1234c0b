// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon binary: command line, daily log file, start and stop, detaching.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
// A directory that cannot be opened gives the same empty list as one with no entries, so an empty
// result does not prove that the directory exists. Names come in readdir order, unsorted; the
// tests here look only at how many there are.
std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}
} // namespace

TEST(DaemonCommandLine, ErrorsPrintUsageAndFail) {
    // An option that does not exist, one argument too many, two options without their value, and
    // the double-dash spelling of what DaemonDetach passes as -daemon.
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"one", "two"}, {"-logdir"}, {"-confdir"}, {"--daemon"}};
    for (const auto& args : cases) {
        Station station;
        DaemonProcess::Options options = station.options("");
        // Replaces the whole argument list rather than adding to it, so the daemon sees just the
        // faulty arguments.
        options.args = args;
        EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 1) << args[0];
        EXPECT_NE(readFile(station.stderrPath()).find("Usage:"), std::string::npos)
            << args[0] << ": " << readFile(station.stderrPath());
        // A rejected command line must fail before any log file is created.
        EXPECT_TRUE(listDir(station.logs()).empty());
    }
}

TEST(DaemonLog, StartLineInTheFileOfTheFakedLocalDay) {
    StationSettings settings;
    settings.format = 0; // voice, with no voice files: falls back to text with a warning
    Station station(settings);
    // Local time is UTC+3 here, so the faked 23:10 UTC is already the next local day.
    DaemonProcess daemon(station.options("2026-06-22 02:10:05", "XYZ-3"));

    // POSIX TZ offsets count westwards, so XYZ-3 lies three hours ahead of UTC. 02:10:05 on the
    // 22nd is 23:10:05 UTC on the 21st, and a file named after the UTC day would carry the wrong
    // date.
    const std::string log = station.logFile("2026-06-22");
    // The file is read once, right after this line appears, so the records checked below must have
    // been written no later than the start line.
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s)) << readFile(station.stderrPath());
    const std::string text = readFile(log);

    // Leaving off the last digit of the seconds accepts 02:10:00 to 02:10:09. With the clock
    // starting at 02:10:05, that leaves the daemon just under five seconds to get here.
    EXPECT_NE(text.find("W: 2026-06-22 02:10:0"), std::string::npos) << text;
    EXPECT_NE(text.find(": Cannot load the AMBE data, using text only time\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M: 2026-06-22 02:10:0"), std::string::npos) << text;
    EXPECT_NE(text.find("File " + station.home() + "/TIME_en_GB.ambe not readable"), std::string::npos)
        << text;
    // Start-up details are info-level: not written.
    EXPECT_EQ(text.find("Starting Vesperon daemon"), std::string::npos) << text;
    EXPECT_EQ(text.find("Callsign set to"), std::string::npos) << text;

    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(daemon.isRunning());
    // Still a single file after a second of running: nothing was written under the UTC date as
    // well.
    EXPECT_EQ(listDir(station.logs()).size(), 1U);
}

TEST(DaemonLog, RestartAppendsToTheFileOfTheDay) {
    Station station;
    const std::string log = station.logFile("2026-06-21");
    // Has to be in place before the daemon starts, so that opening the log meets an existing file.
    station.dir().write("log/vesperond-2026-06-21.log", "M: 2026-06-21 09:00:00: earlier line\n");

    DaemonProcess daemon(station.options("2026-06-21 14:20:00"));
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s));
    // rfind with position 0 can match only at the very start, which makes this a prefix test. It
    // fails if the old line was truncated away, and also if anything stands between it and the
    // first new record.
    EXPECT_EQ(readFile(log).rfind("M: 2026-06-21 09:00:00: earlier line\nM: 2026-06-21 14:20:0", 0), 0U)
        << readFile(log);
}

TEST(DaemonLog, NewLocalDaySwitchesTheFileAtItsFirstRecord) {
    StationSettings settings;
    settings.address = "127.0.0.31";
    Station station(settings);
    G2Receiver receiver("127.0.0.31");

    // Three seconds before midnight: enough for the start line to land in the old day's file, and
    // a short wait for the announcement that opens the new one.
    DaemonProcess daemon(station.options("2026-06-21 23:59:57"));
    ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), "Starting the Vesperon thread", 10s));
    // The midnight announcement is the first record of the new day.
    ASSERT_TRUE(waitForText(station.logFile("2026-06-22"), "Sending text \"It is 12:00 AM\"", 15s))
        << readFile(station.stderrPath());

    EXPECT_EQ(readFile(station.logFile("2026-06-21")).find("Sending text"), std::string::npos);
    // The new file must begin with a record of the new day, so no late record of the 21st was
    // carried over into it.
    EXPECT_EQ(readFile(station.logFile("2026-06-22")).rfind("M: 2026-06-22 00:00:0", 0), 0U);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
}

TEST(DaemonLog, MissingLogDirectoryIsReportedAndTheDaemonRuns) {
    Station station;
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    const std::string missing = station.logs() + "/missing";
    options.args = {"-confdir", station.conf(), "-logdir", missing};
    DaemonProcess daemon(options);

    // Stops before the system's reason for the failure; EmptyLogDirMeansTheDefault checks the full
    // message.
    const std::string expected = "Cannot open " + missing + "/vesperond-2026-06-21.log file for appending";
    EXPECT_TRUE(waitForText(station.stderrPath(), expected, 10s)) << readFile(station.stderrPath());
    // The records that have no file still reach standard error rather than being lost.
    EXPECT_TRUE(waitForText(station.stderrPath(), "M: 2026-06-21 14:20:0", 10s))
        << readFile(station.stderrPath());
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(daemon.isRunning());
    // The daemon must not create the directory by itself.
    EXPECT_FALSE(TempDir::exists(missing));
}

TEST(DaemonLog, NologCreatesNoFile) {
    Station station;
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    options.args = {"-nolog", "-confdir", station.conf(), "-logdir", station.logs()};
    DaemonProcess daemon(options);
    // With logging off there is no text to wait for, so a fixed pause gives the daemon time to
    // start and to write something it should not.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(daemon.isRunning());
    // Stopped before the checks below, so they cover the shutdown records too. The empty standard
    // error shows that -nolog drops records, unlike a log file that cannot be opened, whose
    // records go there.
    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
    EXPECT_TRUE(listDir(station.logs()).empty());
    EXPECT_EQ(readFile(station.stderrPath()), "");
}

TEST(DaemonLog, EmptyLogDirMeansTheDefault) {
    // The default is the packaged service's own directory, /var/log/tallix/vesperond.
    if (TempDir::exists("/var/log/tallix"))
        GTEST_SKIP() << "/var/log/tallix exists on this machine; the test must not write into it";
    Station station;
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    // An empty string still counts as the value of -logdir, unlike the bare -logdir in
    // ErrorsPrintUsageAndFail, which is a usage error.
    options.args = {"-logdir", "", "-confdir", station.conf()};
    DaemonProcess daemon(options);
    EXPECT_TRUE(
        waitForText(station.stderrPath(),
                    "Cannot open /var/log/tallix/vesperond/vesperond-2026-06-21.log file for appending: "
                    "No such file or directory (the log directory is chosen with -logdir)",
                    10s))
        << readFile(station.stderrPath());
}

// The decoy configuration is complete enough to transmit to the same address, so reading it by
// mistake would show up as the wrong callsign in the received header. The clock starts two seconds
// before the half-hour announcement.
TEST(DaemonInstance, NameSelectsConfigurationAndLogFile) {
    StationSettings settings;
    settings.instance = "2";
    settings.callsign = "q0inst";
    settings.address = "127.0.0.32";
    Station station(settings);
    // A configuration without the instance name must not be read.
    station.writeConfigText("callsign=WRONG\nsendA=1\naddress=127.0.0.32\nformat=2\n");
    G2Receiver receiver("127.0.0.32");

    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    ASSERT_TRUE(receiver.waitForEnds(1U, 15s)) << readFile(station.stderrPath());
    EXPECT_TRUE(waitForText(station.logFile("2026-06-21"), "Sending text \"It is 02:30 PM\"", 5s));

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    // An assertion, because the first header is indexed next. The eight bytes 42 to 49 hold the
    // six letters of the callsign padded with two spaces.
    ASSERT_FALSE(streams[0].headers.empty());
    // MY1 at offset 42: the upper-cased callsign from vesperon_2.
    EXPECT_EQ(std::string(streams[0].headers[0].begin() + 42, streams[0].headers[0].begin() + 50),
              "Q0INST  ");
}

TEST(DaemonSignals, TermDuringATransmissionFinishesItThenExits) {
    StationSettings settings;
    settings.address = "127.0.0.33";
    settings.modules = "B";
    Station station(settings);
    G2Receiver receiver("127.0.0.33");

    DaemonProcess daemon(station.options("2026-06-21 14:44:59"));
    // Waits for the first datagram only, not for the end, so that the signal arrives while the
    // transmission is still under way.
    ASSERT_TRUE(receiver.waitForCount(1U, 15s)) << readFile(station.stderrPath());
    ::kill(daemon.pid(), SIGTERM);

    EXPECT_EQ(daemon.wait(5s), 0);
    // The daemon may be gone before the receiving thread has read the last datagrams out of
    // its socket, so the end frame is waited for; one that never came fails here.
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    // The transmission was not cut off on the air.
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_EQ(streams[0].headers.size(), 5U);
    // Must stop the test on a mismatch, since back() on an empty list is undefined. A transmission
    // cut short by the signal would give fewer than 22 frames or lack the end frame.
    ASSERT_EQ(streams[0].frames.size(), 22U);
    EXPECT_TRUE(streams[0].frames.back().isEnd());

    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_NE(log.find("M: 2026-06-21 14:45:0"), std::string::npos) << log;
    EXPECT_NE(log.find(": Stopping the Vesperon thread\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("is exiting"), std::string::npos) << log; // info level
}

TEST(DaemonSignals, IntWhileWaitingForSomethingToDoExits) {
    StationSettings settings;
    settings.modules = "";
    settings.address = "256.256.256.256"; // never resolves, and never reaches a name server
    Station station(settings);
    DaemonProcess daemon(station.options("2026-06-21 14:20:00"));
    ASSERT_TRUE(
        waitForText(station.logFile("2026-06-21"), "Cannot find address for host 256.256.256.256", 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_EQ(daemon.stop(SIGINT, 5s), 0);
    // The start line never appeared, so the signal was obeyed while the daemon was still held up
    // before that stage.
    EXPECT_EQ(readFile(station.logFile("2026-06-21")).find("Starting the Vesperon thread"),
              std::string::npos);
}

TEST(DaemonDetach, ParentReturnsAtOnceAndTheChildGoesOn) {
    Station station;
    DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
    options.args.insert(options.args.begin(), "-daemon");
    // With an inherited mask of 0 a new log file would be 0666, so the 0644 checked below can come
    // only from a mask the daemon sets itself.
    options.umask = 0;
    // Detached, whatever the file cannot take would go to syslog: never the machine's.
    options.preload.push_back(preloadLibrary("vesperon_syslog_seam"));

    const auto started = std::chrono::steady_clock::now();
    // Follows the parent process only; its exit status 0 says nothing about whether the child is
    // still running.
    EXPECT_EQ(DaemonProcess::runToEnd(options, 10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s)) << readFile(station.stderrPath());

    // The detached child created the log file with a mask of 022: not world-writable.
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644U);

    // The child's process ID is not known here, so it is looked up by its configuration directory,
    // which belongs to this station. Exactly one match also shows that the parent is gone.
    const std::vector<pid_t> children = findDaemons(station.conf());
    ASSERT_EQ(children.size(), 1U);
    EXPECT_EQ(::kill(children[0], SIGTERM), 0);
    // The detached process is not a child of the test, so its exit status cannot be collected; the
    // log line stands in as proof that it obeyed the signal.
    EXPECT_TRUE(waitForText(log, "Stopping the Vesperon thread", 5s));
}
