// SPDX-License-Identifier: GPL-2.0-or-later
// The real vesperon-announce program: command line, configuration failures, what it sends
// and where it reports it.
#include "announcer/VesperonThread.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <dirent.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const std::string ANNOUNCE = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";

// Offsets in the 56-byte G2 header datagram.
const size_t RPT2_OFFSET = 18U;
const size_t MY1_OFFSET = 42U;
const size_t CALLSIGN_LENGTH = 8U;
// A voice frame's AMBE bytes.
const size_t AMBE_LENGTH = 9U;

// The silence frames that make up the pause word of a voice pack.
const size_t PAUSE_FRAMES = 10U;
const size_t PAUSES_PER_SIDE = 4U;

bool isEmptyDir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return true;
    bool empty = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        empty = empty && (name == "." || name == "..");
    }
    ::closedir(dir);
    return empty;
}

std::string field(const std::vector<uint8_t>& header, size_t offset) {
    return std::string(header.begin() + static_cast<long>(offset),
                       header.begin() + static_cast<long>(offset + CALLSIGN_LENGTH));
}

// Runs the tool on a station with the station's own -confdir and -logdir and extra arguments.
int announce(const Station& station, const std::vector<std::string>& extra,
             const std::string& fakeTime = "2026-06-21 09:10:00") {
    DaemonProcess::Options options = station.options(fakeTime);
    options.program = ANNOUNCE;
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    return DaemonProcess::runToEnd(options, 20s);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(AnnounceToolCommandLine, ErrorsPrintUsageAndFailWithoutSending) {
    StationSettings settings;
    settings.address = "127.0.0.60";
    G2Receiver receiver("127.0.0.60");
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"one", "two"}, {"-time"}, {"-logdir"}, {"-confdir"}, {"-daemon"}, {"--nolog"}};
    for (const auto& args : cases) {
        Station station(settings);
        EXPECT_EQ(announce(station, args), 1) << args[0];
        EXPECT_TRUE(contains(readFile(station.stderrPath()), "Usage: vesperon-announce"))
            << args[0] << ": " << readFile(station.stderrPath());
        EXPECT_TRUE(isEmptyDir(station.logs())) << args[0];
    }
    EXPECT_TRUE(receiver.waitForQuiet(300ms, 2s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceToolCommandLine, BadTimesAreRefused) {
    StationSettings settings;
    settings.address = "127.0.0.61";
    G2Receiver receiver("127.0.0.61");
    const std::vector<std::string> times = {"24:00",  "12:60",  "99:99", "1230",  "12:3",  "12:345",
                                            "123:00", ":30",    "12:",   "ab:cd", "1a:30", "12:3b",
                                            " 12:30", "12:30 ", "+1:30", "12.30", "",      "12:30:00"};
    for (const std::string& time : times) {
        Station station(settings);
        EXPECT_EQ(announce(station, {"-time", time}), 1) << '"' << time << '"';
        const std::string err = readFile(station.stderrPath());
        EXPECT_TRUE(contains(err, "vesperon-announce: invalid time \"" + time + "\"")) << time << ": " << err;
        EXPECT_TRUE(contains(err, "Usage: vesperon-announce")) << time << ": " << err;
        EXPECT_TRUE(isEmptyDir(station.logs())) << time;
    }
    EXPECT_TRUE(receiver.waitForQuiet(300ms, 2s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceToolCommandLine, HelpShowsTheOptions) {
    Station station;
    EXPECT_EQ(announce(station, {"-h"}), 0);
    const std::string err = readFile(station.stderrPath());
    for (const char* option : {"-nolog", "-logdir", "-confdir", "-time", "[Name]"})
        EXPECT_TRUE(contains(err, option)) << option << ": " << err;
    EXPECT_TRUE(isEmptyDir(station.logs()));
}

TEST(AnnounceToolConfiguration, NothingToAnnounceOnFails) {
    const struct {
        const char* what;
        std::string modules;
        std::string address;
        std::vector<std::string> messages;
    } cases[] = {
        {"no module", "", "127.0.0.62", {"No module is enabled in ", ", nothing to announce"}},
        {"no module, no address", "", "256.256.256.256", {"No module is enabled in "}},
        {"unresolvable address",
         "AC",
         "256.256.256.256",
         {"error: Cannot find address for host 256.256.256.256",
          "error: The gateway address does not resolve, nothing to announce"}},
    };
    G2Receiver receiver("127.0.0.62");
    for (const auto& c : cases) {
        StationSettings settings;
        settings.modules = c.modules;
        settings.address = c.address;
        Station station(settings);
        EXPECT_EQ(announce(station, {"-time", "14:30"}), 1) << c.what;

        const std::string err = readFile(station.stderrPath());
        for (const std::string& message : c.messages)
            EXPECT_TRUE(contains(err, message)) << c.what << ": " << err;
        EXPECT_FALSE(contains(err, "Sending")) << c.what << ": " << err;
        // The same report lands in the daily log file, as errors.
        const std::string log = readFile(station.logFile("2026-06-21"));
        EXPECT_TRUE(contains(log, "E: 2026-06-21 09:10:0")) << c.what << ": " << log;
    }
    EXPECT_TRUE(receiver.waitForQuiet(300ms, 2s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceToolConfiguration, NoModuleNamesTheConfigurationFile) {
    StationSettings settings;
    settings.modules = "";
    settings.instance = "north";
    Station station(settings);
    EXPECT_EQ(announce(station, {"-time", "14:30", "-nolog"}), 1);
    EXPECT_TRUE(contains(readFile(station.stderrPath()),
                         "vesperon-announce: error: No module is enabled in " + station.conf() +
                             "/vesperon_north, nothing to announce\n"))
        << readFile(station.stderrPath());
}

TEST(AnnounceToolSend, TextAnnouncementOfTheGivenTime) {
    StationSettings settings;
    settings.callsign = "q0abc";
    settings.modules = "A";
    settings.address = "127.0.0.63";
    Station station(settings);
    G2Receiver receiver("127.0.0.63");

    ASSERT_EQ(announce(station, {"-time", "14:30"}), 0) << readFile(station.stderrPath());

    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "vesperon-announce: Sending text \"It is 02:30 PM\"\n")) << err;

    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    ASSERT_EQ(streams[0].headers.size(), 5U);
    EXPECT_EQ(field(streams[0].headers[0], MY1_OFFSET), "Q0ABC   ");
    EXPECT_EQ(field(streams[0].headers[0], RPT2_OFFSET), "Q0ABC  A");
    ASSERT_EQ(streams[0].frames.size(), 22U);
    EXPECT_TRUE(streams[0].frames.back().isEnd());

    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_TRUE(contains(log, "M: 2026-06-21 09:10:0")) << log;
    EXPECT_TRUE(contains(log, ": Sending text \"It is 02:30 PM\"\n")) << log;
}

// The kernel refuses every datagram to a broadcast address from a socket without
// SO_BROADCAST: nothing leaves, so the tool must not report success.
TEST(AnnounceToolSend, NothingReachingTheGatewayExitsOneWithTheReason) {
    StationSettings settings;
    settings.modules = "AC";
    settings.address = "127.255.255.255";
    Station station(settings);

    EXPECT_EQ(announce(station, {"-time", "14:30"}), 1) << readFile(station.stderrPath());

    const std::string err = readFile(station.stderrPath());
    const std::string reason = "The announcement did not reach the gateway: the header could not be "
                               "written for any of the 2 enabled modules\n";
    EXPECT_TRUE(contains(err, "vesperon-announce: Sending text \"It is 02:30 PM\"\n")) << err;
    EXPECT_TRUE(contains(err, "vesperon-announce: error: " + reason)) << err;
    const std::string log = readFile(station.logFile("2026-06-21"));
    EXPECT_TRUE(contains(log, ": " + reason)) << log;
    EXPECT_TRUE(contains(log, "E: 2026-06-21 09:10:0")) << log;
}

TEST(AnnounceToolSend, WithoutTimeTheCurrentLocalMinuteIsAnnounced) {
    StationSettings settings;
    settings.language = LANGUAGE_DE_DE_1;
    settings.modules = "BE";
    settings.address = "127.0.0.64";
    Station station(settings);
    G2Receiver receiver("127.0.0.64");

    // Not a due minute: the tool announces whatever minute it is.
    DaemonProcess::Options options = station.options("2026-06-21 23:07:40", "XYZ-2");
    options.program = ANNOUNCE;
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());

    EXPECT_TRUE(contains(readFile(station.stderrPath()), "Sending text \"Es ist 23:07 Uhr\""))
        << readFile(station.stderrPath());
    ASSERT_TRUE(receiver.waitForEnds(2U, 5s));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(field(streams[0].headers[0], RPT2_OFFSET), "Q0TEST B");
    EXPECT_EQ(field(streams[1].headers[0], RPT2_OFFSET), "Q0TEST E");
}

TEST(AnnounceToolSend, NologWritesNoFileButStillReports) {
    StationSettings settings;
    settings.address = "127.0.0.65";
    Station station(settings);
    G2Receiver receiver("127.0.0.65");

    EXPECT_EQ(announce(station, {"-nolog", "-time", "0:05"}), 0) << readFile(station.stderrPath());
    EXPECT_TRUE(contains(readFile(station.stderrPath()), "Sending text \"It is 12:05 AM\""))
        << readFile(station.stderrPath());
    EXPECT_TRUE(isEmptyDir(station.logs()));
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
}

TEST(AnnounceToolSend, InstanceNameSelectsConfigurationAndLogFile) {
    StationSettings settings;
    settings.instance = "2";
    settings.callsign = "q0inst";
    settings.address = "127.0.0.66";
    Station station(settings);
    // The configuration without the instance name must not be read.
    station.writeConfigText("callsign=WRONG\nsendA=1\naddress=127.0.0.66\nformat=2\n");
    G2Receiver receiver("127.0.0.66");

    ASSERT_EQ(announce(station, {"-time", "12:00"}), 0) << readFile(station.stderrPath());
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_EQ(field(receiver.streams()[0].headers[0], MY1_OFFSET), "Q0INST  ");
    EXPECT_TRUE(contains(readFile(station.logFile("2026-06-21")), "Sending text \"It is 12:00 PM\""));
}

TEST(AnnounceToolSend, MissingLogDirectoryIsReportedOnceAndTheAnnouncementGoesOut) {
    StationSettings settings;
    settings.address = "127.0.0.67";
    Station station(settings);
    G2Receiver receiver("127.0.0.67");
    const std::string missing = station.logs() + "/missing";

    EXPECT_EQ(announce(station, {"-logdir", missing, "-time", "14:30"}), 0);
    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(
        contains(err, "error: Cannot open " + missing + "/vesperond-2026-06-21.log file for appending"))
        << err;
    // Each record once, in the console form; not again as a log file line.
    EXPECT_EQ(err.find("Sending text"), err.rfind("Sending text")) << err;
    EXPECT_FALSE(contains(err, "M: 2026-06-21")) << err;
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
}

TEST(AnnounceToolSend, VoiceFromTheHomeDirectory) {
    StationSettings settings;
    settings.format = FORMAT_VOICE_1;
    settings.address = "127.0.0.68";
    Station station(settings);
    G2Receiver receiver("127.0.0.68");

    // A voice pack with one frame per word, each frame's AMBE bytes its word's number.
    const wxArrayString words = CVesperonThread::buildWords(LANGUAGE_EN_GB_1, 14U, 30U);
    std::string ambe = "AMBE";
    std::string index;
    std::string spoken;
    for (size_t i = 0U; i < words.GetCount(); i++) {
        ambe += std::string(AMBE_LENGTH, static_cast<char>(i + 1U));
        const std::string word = words[i].ToStdString();
        index += word + " " + std::to_string(i) + " 1\n";
        std::string shown = word;
        for (char& c : shown)
            c = c == '_' ? ' ' : c;
        spoken += (i > 0U ? " " : "") + shown;
    }
    station.dir().write("home/TIME_en_GB.ambe", ambe);
    station.dir().write("home/TIME_en_GB.indx", index);

    ASSERT_EQ(announce(station, {"-time", "14:30"}), 0) << readFile(station.stderrPath());
    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "Sending voice \"" + spoken + "\", sending text \"It is 02:30 PM\"")) << err;
    EXPECT_FALSE(contains(err, "Cannot load the AMBE data")) << err;

    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    const size_t pauses = PAUSES_PER_SIDE * PAUSE_FRAMES;
    ASSERT_EQ(streams[0].frames.size(), pauses + words.GetCount() + pauses + 1U);
    for (size_t i = 0U; i < words.GetCount(); i++)
        EXPECT_EQ(streams[0].frames[pauses + i].data[0], static_cast<uint8_t>(i + 1U)) << i;
    EXPECT_TRUE(streams[0].frames.back().isEnd());
}

TEST(AnnounceToolSend, VoiceFilesMissingFallsBackToText) {
    StationSettings settings;
    settings.format = FORMAT_VOICE_2;
    settings.address = "127.0.0.69";
    Station station(settings);
    G2Receiver receiver("127.0.0.69");

    ASSERT_EQ(announce(station, {"-time", "14:30"}), 0) << readFile(station.stderrPath());
    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(
        contains(err, "vesperon-announce: warning: Cannot load the AMBE data, using text only time\n"))
        << err;
    EXPECT_TRUE(contains(err, "Sending text \"It is 02:30 PM\"")) << err;
    EXPECT_TRUE(contains(readFile(station.logFile("2026-06-21")),
                         ": Cannot load the AMBE data, using text only time\n"));
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_EQ(receiver.streams()[0].frames.size(), 22U);
}
