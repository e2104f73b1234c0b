// SPDX-License-Identifier: GPL-2.0-or-later
// The announcer's settings, schedule and loop control.
#include "announcer/VesperonThread.h"
#include "announcer/VoicePack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ZoneGuard.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(VesperonThreadGateway, CallsignsArePaddedOrCutToSevenCharacters) {
    const struct {
        const char* callsign;
        const char* station;
        const char* gateway;
        const char* moduleA;
    } cases[] = {
        {"Q0ABC", "Q0ABC   ", "Q0ABC  G", "Q0ABC  A"},
        {"Q0ABCDE", "Q0ABCDE ", "Q0ABCDEG", "Q0ABCDEA"},
        {"Q0ABCDEF", "Q0ABCDE ", "Q0ABCDEG", "Q0ABCDEA"},
        {"Q0ABCDEFGHIJ", "Q0ABCDE ", "Q0ABCDEG", "Q0ABCDEA"},
        {"", "        ", "       G", "       A"},
        {"q0abc", "q0abc   ", "q0abc  G", "q0abc  A"}, // no case conversion here
    };
    for (const auto& c : cases) {
        CVesperonThread thread;
        thread.setGateway(c.callsign, true, false, false, false, false, "127.0.0.1");
        EXPECT_EQ(thread.getCallsign(), c.station) << c.callsign;
        EXPECT_EQ(thread.getGatewayCallsign(), c.gateway) << c.callsign;
        EXPECT_EQ(thread.getModuleCallsign(0U), c.moduleA) << c.callsign;
    }
}

TEST(VesperonThreadGateway, OnlyEnabledModulesGetACallsign) {
    CVesperonThread thread;
    EXPECT_TRUE(thread.setGateway("Q0ABC", false, true, false, true, false, "127.0.0.1"));
    const char* expected[MODULE_COUNT] = {"", "Q0ABC  B", "", "Q0ABC  D", ""};
    for (unsigned int module = 0U; module < MODULE_COUNT; module++)
        EXPECT_EQ(thread.getModuleCallsign(module), expected[module]) << module;
    EXPECT_EQ(thread.getModuleCallsign(MODULE_COUNT), "");
}

TEST(VesperonThreadGateway, AddressIsResolvedOrLeftAtNoAddress) {
    CVesperonThread thread;
    EXPECT_EQ(thread.getGatewayAddress().s_addr, INADDR_NONE);

    thread.setGateway("Q0ABC", true, false, false, false, false, "127.0.0.9");
    EXPECT_EQ(thread.getGatewayAddress().s_addr, htonl(0x7F000009U));

    LogCapture log;
    CVesperonThread unresolved;
    unresolved.setGateway("Q0ABC", true, false, false, false, false, "256.256.256.256");
    EXPECT_EQ(unresolved.getGatewayAddress().s_addr, INADDR_NONE);
    EXPECT_TRUE(log.has(wxLOG_Error, "Cannot find address for host 256.256.256.256")) << log.dump();
}

TEST(VesperonThreadSchedule, DueMinutesByInterval) {
    const struct {
        int interval;
        std::vector<unsigned int> due;
    } cases[] = {
        {INTERVAL_15_MINUTES, {0U, 15U, 30U, 45U}},
        {INTERVAL_30_MINUTES, {0U, 30U}},
        {INTERVAL_60_MINUTES, {0U}},
        {3, {}},
        {42, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        for (unsigned int minute = 0U; minute < 60U; minute++) {
            const bool expected = std::find(c.due.begin(), c.due.end(), minute) != c.due.end();
            EXPECT_EQ(CVesperonThread::isDue(toInterval(c.interval), minute), expected)
                << "interval " << c.interval << " minute " << minute;
        }
    }
}

TEST(VesperonThreadRun, ReturnsAtOnceWhenStoppedBeforehand) {
    LogCapture log;
    CVesperonThread thread;
    thread.setGateway("Q0ABC", true, false, false, false, false, "127.0.0.1");
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_15_MINUTES);
    thread.stop();
    thread.run();
    EXPECT_EQ(log.count("Vesperon thread"), 0U) << log.dump();
}

TEST(VesperonThreadRun, WaitsSilentlyWithNeitherAddressNorModule) {
    CVesperonThread thread;
    {
        LogCapture lookupLog; // the lookup failure itself is logged by the socket
        thread.setGateway("Q0ABC", false, false, false, false, false, "256.256.256.256");
    }
    // Format voice: if the wait did not hold, the voice files would be looked for and logged.
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_VOICE_1, INTERVAL_15_MINUTES);

    LogCapture log;
    std::thread runner([&] {
        // Records of other threads are queued for the main thread unless the thread has a target.
        wxLog::SetThreadActiveTarget(&log);
        thread.run();
        wxLog::SetThreadActiveTarget(nullptr);
    });
    std::this_thread::sleep_for(1200ms);
    const auto stopped = std::chrono::steady_clock::now();
    thread.stop();
    runner.join();

    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 700ms);
    // Waiting: no voice files were looked for and the loop never started.
    EXPECT_TRUE(log.records().empty()) << log.dump();
}

TEST(VesperonThreadRun, StartsAndStopsWithItsMessages) {
    CVesperonThread thread;
    thread.setGateway("Q0ABC", false, false, false, false, false, "127.0.0.1");
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_TEXT, INTERVAL_15_MINUTES);

    LogCapture log;
    std::thread runner([&] {
        // Records of other threads are queued for the main thread unless the thread has a target.
        wxLog::SetThreadActiveTarget(&log);
        thread.run();
        wxLog::SetThreadActiveTarget(nullptr);
    });
    std::this_thread::sleep_for(300ms);
    thread.stop();
    runner.join();

    ASSERT_GE(log.records().size(), 2U) << log.dump();
    EXPECT_TRUE(log.has(wxLOG_Message, "Starting the Vesperon thread")) << log.dump();
    EXPECT_EQ(log.records().back().text, "Stopping the Vesperon thread");
    // Text format opens no voice file.
    EXPECT_EQ(log.count("TIME_"), 0U) << log.dump();
}

namespace {
bool hasWord(const CVesperonThread& thread, const char* word) {
    return thread.getIndex().find(word) != thread.getIndex().end();
}
} // namespace

TEST(VesperonThreadPrepare, NewSettingsLoadTheirOwnVoiceFilesAndDropTheOldWords) {
    TempDir dir;
    const VoicePack english({{"It_is", 2U}, {"two", 2U}});
    const VoicePack german({{"Es_ist", 2U}});
    dir.write("TIME_en_GB.ambe", english.data());
    dir.write("TIME_en_GB.indx", english.index());
    dir.write("TIME_de_DE.ambe", german.data());
    dir.write("TIME_de_DE.indx", german.index());
    wxArrayString directories;
    directories.Add(wxString::FromUTF8(dir.path().c_str()));

    LogCapture log;
    CVesperonThread thread;
    thread.setVoiceDirectories(directories);
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
    thread.prepare();
    ASSERT_EQ(thread.getFormat(), FORMAT_VOICE_1) << log.dump();
    EXPECT_TRUE(hasWord(thread, "It_is"));

    // As a reload does: the new language's pack, and none of the old words.
    thread.setAnnouncements(LANGUAGE_DE_DE_1, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
    thread.prepare();
    ASSERT_EQ(thread.getFormat(), FORMAT_VOICE_1) << log.dump();
    EXPECT_TRUE(hasWord(thread, "Es_ist"));
    EXPECT_FALSE(hasWord(thread, "It_is"));
    EXPECT_EQ(thread.getAMBEFrameCount(), 2U);

    // A pack that fails leaves text only and no words at all; voice comes back with the next
    // settings whose pack loads.
    thread.setAnnouncements(LANGUAGE_FR_FR, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
    thread.prepare();
    EXPECT_EQ(thread.getFormat(), FORMAT_TEXT);
    EXPECT_FALSE(hasWord(thread, "Es_ist"));
    EXPECT_EQ(thread.getAMBEFrameCount(), 0U);
    thread.setAnnouncements(LANGUAGE_EN_GB_1, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
    thread.prepare();
    EXPECT_EQ(thread.getFormat(), FORMAT_VOICE_1);
    EXPECT_TRUE(hasWord(thread, "two"));
}

TEST(VesperonThreadSchedule, AMissIsPutDownToWhatReallyHappened) {
    const char* zone = ::getenv("TZ");
    const std::string savedZone = zone == nullptr ? "" : zone;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2026-06-21 14:31:03 UTC.
    const int64_t now = 1782052263;
    const int64_t started = now - 600;
    const int64_t missedStart = now - 63; // 14:30:00
    const int64_t second = 1000000000;
    const struct {
        const char* what;
        int64_t stepNs;
        int64_t suspendedNs;
        int64_t startedAt;
        const char* reason;
    } cases[] = {
        {"held up", 0, 0, started, "the daemon could not act on it before 14:31:03"},
        {"within the tolerance of both clocks", 2 * second, 2 * second, started,
         "the daemon could not act on it before 14:31:03"},
        {"clock set forward", 75 * second, 0, started, "the clock was set forward from 14:29:48 to 14:31:03"},
        {"machine suspended", 0, 81 * second, started,
         "the machine was suspended for 81 s, until about 14:31:03"},
        {"not running yet", 0, 0, now - 10, "the daemon was not running then, it started at 14:30:53"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVesperonThread::missedReason(now, c.stepNs, c.suspendedNs, c.startedAt, missedStart),
                  wxString(c.reason))
            << c.what;
    if (zone == nullptr)
        ::unsetenv("TZ");
    else
        ::setenv("TZ", savedZone.c_str(), 1);
    ::tzset();
}

TEST(VesperonThreadSchedule, MinutesThatCountAsAnnouncedAreNamed) {
    ZoneGuard zone("UTC");
    // 2026-06-21 14:14:52 UTC and the minutes of 14:15, 14:30 and 14:45.
    const int64_t now = 1782051292;
    const int64_t m1415 = 1782051300 / 60;
    const int64_t m1430 = m1415 + 15;
    const int64_t m1445 = m1415 + 30;
    const struct {
        std::vector<int64_t> minutes;
        int64_t stepS;
        const char* line;
    } cases[] = {
        {{m1415, m1430},
         0,
         "Started at 14:14:52 on the record of the last announcement: 14:15 and 14:30 count as announced "
         "already"},
        {{m1415}, 12, "The clock was set back by 12 s to 14:14:52: 14:15 counts as announced already"},
        {{m1415, m1430, m1445},
         2000,
         "The clock was set back by 2000 s to 14:14:52: 14:15, 14:30 and 14:45 count as announced already"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVesperonThread::handledAheadText(c.minutes, now, c.stepS), wxString(c.line));
}
