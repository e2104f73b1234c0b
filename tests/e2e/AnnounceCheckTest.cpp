// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-announce -check: what the daemon would do with a station's files, sending nothing.
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/LoopbackSocket.h"
#include "support/Station.h"

#include <dirent.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const std::string ANNOUNCE = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t entries(const std::string& path) {
    size_t count = 0U;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir))
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1U : 0U;
        ::closedir(dir);
    }
    return count;
}

// Runs -check on the station with the clock-state library preloaded; `unsynchronised` makes
// the kernel report the clock unsynchronised.
int check(const Station& station, bool unsynchronised) {
    DaemonProcess::Options options = station.options("2026-06-21 14:29:50");
    options.program = ANNOUNCE;
    options.args.push_back("-check");
    options.preload.push_back(VESPERON_CLOCKSTATE_PRELOAD);
    if (unsynchronised)
        options.env["VESPERON_TEST_UNSYNC_FILE"] = station.dir().write("unsynchronised", "");
    return DaemonProcess::runToEnd(options, 20s);
}
} // namespace

TEST(AnnounceCheck, WorkingSetupWouldAnnounce) {
    Station station;
    station.writeConfigText("callsign=q0abc\nsendA=1\naddress=127.0.4.14\nformat=2\nlanguage=4\nhours=7-22\n"
                            "delay=20\nclocksync=1\n");
    G2Receiver receiver("127.0.4.14");

    ASSERT_EQ(check(station, false), 0) << readFile(station.stderrPath());
    const std::string out = readFile(station.stderrPath());
    for (const std::string& line : {
             "vesperon-announce: Configuration read from " + station.conf() + "/vesperon\n",
             std::string("hours 7-22, delay 20 s, clocksync 1 (only while the clock is synchronised)\n"),
             std::string("vesperon-announce: The clock is synchronised now\n"),
             std::string(
                 "vesperon-announce: Next announcement at 2026-06-21 14:30:20 local time, if the clock is "
                 "synchronised then\n"),
             std::string("vesperon-announce: It will send text \"Es ist 14:30 Uhr\"\n"),
             std::string("vesperon-announce: The daemon would announce\n"),
         })
        EXPECT_TRUE(contains(out, line)) << line << "\n" << out;
    EXPECT_FALSE(contains(out, "warning:")) << out;

    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
    EXPECT_EQ(entries(station.logs()), 0U);
}

TEST(AnnounceCheck, BrokenSetupSaysWhyAndFails) {
    Station station;
    station.writeConfigText(
        "callsign = Q0OP\nsendB = 1\naddress=127.0.4.15\nformat=2\nclocksync=1\ninterval=15\n");
    G2Receiver receiver("127.0.4.15");

    EXPECT_EQ(check(station, true), 1);
    const std::string out = readFile(station.stderrPath());
    for (const std::string& line : std::vector<std::string>{
             "vesperon-announce: warning: Unknown key \"callsign \" on line 1, ignored; did you mean "
             "`callsign`?\n",
             "vesperon-announce: warning: Unknown key \"sendB \" on line 2, ignored; did you mean `sendB`?\n",
             "vesperon-announce: warning: No module is enabled (sendA to sendE), nothing will be sent\n",
             "vesperon-announce: The clock is not synchronised now\n",
             "vesperon-announce: error: The daemon would not announce: no module is enabled; the interval "
             "has no "
             "due minutes; the clock is not synchronised (clocksync=1)\n",
         })
        EXPECT_TRUE(contains(out, line)) << line << "\n" << out;
    EXPECT_FALSE(contains(out, "Sending")) << out;
    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
    EXPECT_EQ(entries(station.logs()), 0U);
}

TEST(AnnounceCheck, ACallsignThatIdentifiesNoStationIsRefusedAndACutOneWarned) {
    const struct {
        const char* what;
        std::string config; // beside a module, the gateway and text only
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"no callsign",
         "",
         1,
         {"vesperon-announce: warning: No callsign is set, the headers will carry blanks\n",
          "vesperon-announce: error: The daemon would not announce: no callsign is set, so the headers would "
          "identify no station\n"}},
        {"a blank callsign",
         "callsign=   \n",
         1,
         {"vesperon-announce: error: The daemon would not announce: no callsign is set, so the headers would "
          "identify no station\n"}},
        {"a callsign cut to the header's 7 characters",
         "callsign=q0abcdefg\n",
         0,
         {"vesperon-announce: warning: The callsign \"q0abcdefg\" is longer than the 7 characters a D-STAR "
          "header has for it; the headers carry \"Q0ABCDE \"\n",
          "vesperon-announce: The daemon would announce\n"}},
        {"the same callsign cut for DMR too",
         "callsign=q0abcdefg\ndmr=1\ndmrId=12345678\ndmrPassword=pw\n",
         0,
         {"vesperon-announce: warning: The callsign \"q0abcdefg\" is longer than the 7 characters a D-STAR "
          "header has for it; the headers carry \"Q0ABCDE \"\n",
          "vesperon-announce: warning: The callsign \"q0abcdefg\" is longer than the 8 characters of the DMR "
          "configuration packet, which carries \"Q0ABCDEF\"; dmrCallsign sets another\n",
          "vesperon-announce: The daemon would announce\n"}},
    };
    G2Receiver receiver("127.0.38.1");
    for (const auto& c : cases) {
        Station station;
        station.writeConfigText(c.config + "sendA=1\naddress=127.0.38.1\nformat=2\n");
        EXPECT_EQ(check(station, false), c.status) << c.what << "\n" << readFile(station.stderrPath());
        const std::string out = readFile(station.stderrPath());
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(out, line)) << c.what << "\n" << line << "\n" << out;
        // Refused or not, -check sends nothing.
        EXPECT_FALSE(contains(out, "Sending")) << c.what << "\n" << out;
    }
    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceCheck, VoiceFilesLoadedAndTheWordsTheyLackAreNamed) {
    Station station;
    station.writeConfigText("callsign=q0abc\nsendA=1\naddress=127.0.4.16\nformat=0\nlanguage=0\n");
    // Only the four words of 14:30 in the 12-hour British form.
    const VoicePack pack({{"It_is", 3U}, {"two", 3U}, {"thirty", 3U}, {"PM", 3U}});
    station.dir().write("home/TIME_en_GB.ambe", pack.data());
    station.dir().write("home/TIME_en_GB.indx", pack.index());
    G2Receiver receiver("127.0.4.16");

    // An incomplete pack still announces: the missing words are left out.
    ASSERT_EQ(check(station, false), 0) << readFile(station.stderrPath());
    const std::string out = readFile(station.stderrPath());
    for (const std::string& line : std::vector<std::string>{
             "vesperon-announce: Reading " + station.home() + "/TIME_en_GB.ambe\n",
             "vesperon-announce: Voice files TIME_en_GB.ambe and TIME_en_GB.indx loaded, 4 words\n",
             "vesperon-announce: warning: The voice pack TIME_en_GB lacks 14 words that announcements need: "
             "AM "
             "eight eleven fifteen five forty-five four nine one seven six ten three twelve\n",
             "vesperon-announce: It will send voice \"It_is two thirty PM\", text \"It is 02:30 PM\"\n",
             "vesperon-announce: The daemon would announce\n",
         })
        EXPECT_TRUE(contains(out, line)) << line << "\n" << out;
    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceCheck, WithoutDMRKeysTheOutputGainsOnlyTheDMRLine) {
    Station station;
    station.writeConfigText("callsign=q0abc\nsendA=1\naddress=127.0.4.17\nformat=2\n");
    G2Receiver receiver("127.0.4.17");

    ASSERT_EQ(check(station, false), 0) << readFile(station.stderrPath());
    // The whole output, line by line: what it has always been, and "DMR: off" after the voice
    // files.
    EXPECT_EQ(
        readFile(station.stderrPath()),
        "vesperon-announce: Configuration read from " + station.conf() +
            "/vesperon\n"
            "vesperon-announce: Settings: callsign \"Q0ABC   \", modules A, gateway 127.0.4.17 (resolves to "
            "127.0.4.17), language 0 (English en_GB, numeric), format 2 (text only), interval 0 (every 15 "
            "minutes), hours every hour, delay 0 s, clocksync 0 (off)\n"
            "vesperon-announce: Text only: no voice files are used\n"
            "vesperon-announce: DMR: off\n"
            "vesperon-announce: The clock is synchronised now\n"
            "vesperon-announce: Next announcement at 2026-06-21 14:30:00 local time\n"
            "vesperon-announce: It will send text \"It is 02:30 PM\"\n"
            "vesperon-announce: The daemon would announce\n");
    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceCheck, DMRLineForMasterAndPeer) {
    const std::string dstar = "callsign=q0abc\nsendA=1\naddress=127.0.4.18\nformat=0\nlanguage=2\n";
    G2Receiver receiver("127.0.4.18");

    // A master with its DMR pack in the home directory.
    Station master;
    master.writeConfigText(dstar + "dmr=1\ndmrId=12345678\ndmrPassword=passphrase\ndmrTalkgroup=91\n");
    master.dir().write("home/DMR_en_US.ambe", "AMB2");
    master.dir().write("home/DMR_en_US.indx", "");
    EXPECT_EQ(check(master, false), 0) << readFile(master.stderrPath());
    const std::string masterOut = readFile(master.stderrPath());
    const std::string masterLine =
        "vesperon-announce: DMR: master on 127.0.0.1:62131, id 12345678, callsign "
        "\"Q0ABC\", talkgroup 91 slot 2, colour code 1, source 12345678, voice from " +
        master.home() + "/DMR_en_US.ambe and " + master.home() + "/DMR_en_US.indx\n";
    EXPECT_TRUE(contains(masterOut, masterLine)) << masterLine << masterOut;
    // The DMR files are not taken for the D-STAR pack, which is missing.
    EXPECT_TRUE(contains(masterOut, "File " + master.home() + "/TIME_en_US.ambe not readable\n"))
        << masterOut;

    // A peer with a pack only in the system directory, for another language.
    Station peer;
    peer.writeConfigText(dstar + "dmr=2\ndmrAddress=master.invalid\ndmrPort=55555\ndmrId=1234567801\n"
                                 "dmrSource=12345678\ndmrSlot=1\ndmrCallsign=q0xyz\ndmrPassword=pw\n");
    peer.dir().write("system/DMR_en_GB.ambe", "AMB2");
    peer.dir().write("system/DMR_en_GB.indx", "");
    EXPECT_EQ(check(peer, false), 0) << readFile(peer.stderrPath());
    const std::string peerLine =
        "vesperon-announce: warning: DMR: peer of master.invalid:55555, id 1234567801, "
        "callsign \"Q0XYZ\", talkgroup 9 slot 1, colour code 1, source 12345678, no DMR "
        "voice pack for en_US: not announcing on DMR\n";
    EXPECT_TRUE(contains(readFile(peer.stderrPath()), peerLine)) << peerLine << readFile(peer.stderrPath());

    // Asked for but impossible: off, with what to set; D-STAR still announces.
    Station broken;
    broken.writeConfigText(dstar + "dmr=1\n");
    EXPECT_EQ(check(broken, false), 0) << readFile(broken.stderrPath());
    const std::string brokenOut = readFile(broken.stderrPath());
    for (const std::string& line : {
             std::string("vesperon-announce: warning: DMR: off (no dmrId)\n"),
             std::string(
                 "vesperon-announce: warning: DMR stays off: dmr=1 (master) needs dmrId, the repeater or "
                 "peer id of the login and of every packet; D-STAR goes on\n"),
         })
        EXPECT_TRUE(contains(brokenOut, line)) << line << brokenOut;

    EXPECT_TRUE(receiver.waitForQuiet(500ms, 3s));
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST(AnnounceCheck, AMasterPortThatIsTakenIsAWarning) {
    const std::string config =
        "callsign=q0abc\nsendA=1\naddress=127.0.34.3\nformat=2\ndmr=1\ndmrId=12345678\n"
        "dmrPassword=passphrase\ndmrAddress=127.0.34.2\ndmrPort=62031\n";
    const std::string taken =
        "vesperon-announce: warning: DMR: the master cannot listen on 127.0.34.2:62031 now "
        "(Address already in use): unless it is the daemon running that holds it, no "
        "gateway can log in\n";
    Station station;
    station.writeConfigText(config);
    {
        LoopbackSocket holder("127.0.34.2", 62031U);
        EXPECT_EQ(check(station, false), 0) << readFile(station.stderrPath());
        EXPECT_TRUE(contains(readFile(station.stderrPath()), taken)) << readFile(station.stderrPath());
    }
    Station free;
    free.writeConfigText(config);
    EXPECT_EQ(check(free, false), 0) << readFile(free.stderrPath());
    const std::string out = readFile(free.stderrPath());
    EXPECT_TRUE(contains(out, "vesperon-announce: warning: DMR: master on 127.0.34.2:62031")) << out;
    EXPECT_FALSE(contains(out, "cannot listen")) << out;
}
