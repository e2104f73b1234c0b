// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon's start-up summary: each slip an operator makes leaves a warning in the
// log, and the daemon keeps running.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(StartupSummaryEndToEnd, EachSlipIsWarnedAndTheDaemonRuns) {
    const struct {
        const char* what;
        std::string content; // "missing": no file; "directory": a directory at the path
        std::string warning;
    } cases[] = {
        {"no file", "missing", ": Configuration file @ not found, using the defaults\n"},
        {"unreadable", "directory", "Configuration file @ cannot be read, using the defaults\n"},
        {"spaced callsign", "callsign = Q0OP\nsendA=1\n", "did you mean `callsign`?\n"},
        {"spaced flag", "callsign=Q0OP\nsendB = 1\n",
         "Unknown key \"sendB \" on line 2, ignored; did you mean `sendB`?\n"},
        {"flag as a word", "callsign=Q0OP\nsendB=yes\n",
         "The value \"yes\" of sendB on line 2 is not 0 or 1"},
        {"interval in minutes", "callsign=Q0OP\nsendA=1\ninterval=15\n",
         "15 (never announces) will be used\n"},
        {"language code", "callsign=Q0OP\nsendA=1\nlanguage=de\n", "The value \"de\" of language on line 3"},
        {"no callsign", "sendA=1\n", "No callsign is set, the headers will carry blanks\n"},
        {"long callsign", "callsign=Q0ABCDEFG\nsendA=1\n",
         ": The callsign \"Q0ABCDEFG\" is longer than the 7 characters a D-STAR header has for it; the "
         "headers "
         "carry \"Q0ABCDE \"\n"},
        {"bad hours", "callsign=Q0OP\nsendA=1\nhours=7-25\n", "The value \"7-25\" of hours on line 3"},
        {"bad delay", "callsign=Q0OP\nsendA=1\ndelay=x\n", "The value \"x\" of delay on line 3"},
        {"bad clocksync", "callsign=Q0OP\nsendA=1\nclocksync=yes\n",
         "The value \"yes\" of clocksync on line 3"},
        {"bad dmrSlot", "callsign=Q0OP\nsendA=1\ndmr=1\ndmrSlot=3\n",
         ": The value \"3\" of dmrSlot on line 4 is not 1 or 2; the default 2 will be used\n"},
        {"dmr peer without a master", "callsign=Q0OP\nsendA=1\ndmr=2\ndmrId=12345678\n",
         ": DMR stays off: dmr=2 (peer) needs dmrAddress, the host name or address of the master; D-STAR "
         "goes "
         "on\n"},
    };

    // All at once, so that the table costs one start-up.
    std::vector<std::unique_ptr<Station>> stations;
    std::vector<std::unique_ptr<DaemonProcess>> daemons;
    for (const auto& c : cases) {
        stations.emplace_back(new Station());
        const Station& station = *stations.back();
        const std::string file = station.conf() + "/vesperon";
        if (c.content == "missing")
            ::unlink(file.c_str());
        else if (c.content == "directory") {
            ::unlink(file.c_str());
            ::mkdir(file.c_str(), 0755);
        } else
            station.writeConfigText(c.content + "address=127.0.4.11\nformat=2\n");
        daemons.emplace_back(new DaemonProcess(station.options("2026-06-21 14:20:00")));
    }

    for (size_t i = 0U; i < daemons.size(); i++) {
        const Station& station = *stations[i];
        std::string warning = cases[i].warning;
        const size_t at = warning.find('@');
        if (at != std::string::npos)
            warning.replace(at, 1U, station.conf() + "/vesperon");
        const std::string log = station.logFile("2026-06-21");
        EXPECT_TRUE(waitForText(log, warning, 15s)) << cases[i].what << ": " << readFile(log);
        EXPECT_TRUE(waitForText(log, "Starting the Vesperon thread", 5s))
            << cases[i].what << ": " << readFile(log);
    }
    std::this_thread::sleep_for(1s);
    for (size_t i = 0U; i < daemons.size(); i++)
        EXPECT_EQ(daemons[i]->stop(SIGTERM, 5s), 0) << cases[i].what;
}

TEST(StartupSummaryEndToEnd, SummaryNamesFileSettingsAndNextAnnouncement) {
    StationSettings settings;
    settings.address = "127.0.4.12";
    settings.modules = "AC";
    Station station(settings);
    DaemonProcess daemon(station.options("2026-06-21 14:20:00", "XYZ-2"));
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, "Starting the Vesperon thread", 10s)) << readFile(station.stderrPath());
    const std::string text = readFile(log);
    for (const std::string& line :
         {"M: 2026-06-21 14:20:00: Configuration read from " + station.conf() + "/vesperon\n",
          std::string(
              "M: 2026-06-21 14:20:00: Settings: callsign \"Q0TEST  \", modules AC, gateway 127.0.4.12 "
              "(resolves to 127.0.4.12), language 0 (English en_GB, numeric), format 2 (text only), "
              "interval 0 (every 15 minutes), hours every hour, delay 0 s, clocksync 0 (off)\n"),
          std::string("M: 2026-06-21 14:20:00: Text only: no voice files are used\n"),
          // Without DMR keys, as the line before and the one after it.
          std::string(
              "M: 2026-06-21 14:20:00: Text only: no voice files are used\nM: 2026-06-21 14:20:00: DMR: "
              "off\nM: 2026-06-21 14:20:00: Next announcement"),
          std::string("M: 2026-06-21 14:20:00: Next announcement at 2026-06-21 14:30:00 local time\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("W: "), std::string::npos) << text;
}

TEST(StartupSummaryEndToEnd, NoModuleSendsNothingAndLogsNoSending) {
    StationSettings settings;
    settings.address = "127.0.4.13";
    settings.modules = "";
    Station station(settings);
    G2Receiver receiver("127.0.4.13");
    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    const std::string log = station.logFile("2026-06-21");
    ASSERT_TRUE(waitForText(log, ": No module is enabled (sendA to sendE), nothing will be sent\n", 10s))
        << readFile(log);
    EXPECT_TRUE(waitForText(log, "No announcement will be sent: no module is enabled", 1s)) << readFile(log);
    // Past the due minute 14:30.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(readFile(log).find("Sending"), std::string::npos) << readFile(log);
    EXPECT_TRUE(receiver.datagrams().empty());
    EXPECT_TRUE(daemon.isRunning());
}
