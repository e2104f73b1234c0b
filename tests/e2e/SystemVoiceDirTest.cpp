// SPDX-License-Identifier: GPL-2.0-or-later
// The programs under test look for system voice files in each test's own directory, never in
// the machine's /etc/tallix/relaydeck: the preloaded seam of DaemonProcess redirects the path
// while the program still names it as its own. Shown here with vesperon-announce, which loads
// the pack exactly as the daemon does; if the loader ever reached the file system by a call the
// seam does not cover, the pack below would not be found and these tests would fail.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const std::string ANNOUNCE = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";
const std::string SYSTEM_DIR = "/etc/tallix/relaydeck";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int announce(const Station& station) {
    DaemonProcess::Options options = station.options("2026-06-21 09:10:00");
    options.program = ANNOUNCE;
    options.args.insert(options.args.end(), {"-time", "00:15"});
    return DaemonProcess::runToEnd(options, 20s);
}
} // namespace

TEST(SystemVoiceDir, PackInTheTestsSystemDirectoryIsLoadedUnderTheSystemPath) {
    StationSettings settings;
    settings.format = 0;
    settings.address = "127.0.1.3";
    Station station(settings);
    G2Receiver receiver("127.0.1.3");
    // "It is twelve fifteen AM", one frame a word, each frame's bytes its word's number.
    station.dir().write("system/TIME_en_GB.ambe", "AMBE" + std::string(9U, '\x01') + std::string(9U, '\x02') +
                                                      std::string(9U, '\x03') + std::string(9U, '\x04'));
    station.dir().write("system/TIME_en_GB.indx", "It_is 0 1\ntwelve 1 1\nfifteen 2 1\nAM 3 1\n");

    ASSERT_EQ(announce(station), 0) << readFile(station.stderrPath());

    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "File " + station.home() + "/TIME_en_GB.ambe not readable\n")) << err;
    EXPECT_TRUE(contains(err, "Reading " + SYSTEM_DIR + "/TIME_en_GB.ambe\n")) << err;
    EXPECT_TRUE(contains(err, "Reading " + SYSTEM_DIR + "/TIME_en_GB.indx\n")) << err;
    EXPECT_TRUE(contains(err, "Sending voice \"It is twelve fifteen AM\", sending text \"It is 12:15 AM\"\n"))
        << err;

    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    ASSERT_EQ(streams[0].frames.size(), 85U);
    for (size_t i = 0U; i < 4U; i++)
        EXPECT_EQ(streams[0].frames[40U + i].data[0], static_cast<uint8_t>(i + 1U)) << i;
}

TEST(SystemVoiceDir, EmptyTestSystemDirectoryMeansNoPack) {
    StationSettings settings;
    settings.format = 0;
    settings.address = "127.0.1.4";
    Station station(settings);
    G2Receiver receiver("127.0.1.4");

    ASSERT_EQ(announce(station), 0) << readFile(station.stderrPath());

    const std::string err = readFile(station.stderrPath());
    EXPECT_TRUE(contains(err, "File " + SYSTEM_DIR + "/TIME_en_GB.ambe not readable\n")) << err;
    EXPECT_TRUE(contains(err, "Cannot load the AMBE data, using text only time")) << err;
    EXPECT_TRUE(contains(err, "Sending text \"It is 12:15 AM\"")) << err;
    ASSERT_TRUE(receiver.waitForEnds(1U, 5s));
}
