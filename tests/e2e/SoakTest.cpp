// SPDX-License-Identifier: GPL-2.0-or-later
// A soak of the real daemon: simulated hours under a sped-up faked clock, announcing in voice
// every quarter hour on two modules. Every announcement must arrive complete, the daily log
// files must switch at local midnight without losing or repeating a line, and the process
// must not grow in open descriptors or resident memory from the first to the last hour.
// VESPERON_SOAK_HOURS sets the simulated hours (3 by default; 24 for the full soak).
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

const char* const ADDRESS = "127.0.0.198";
const unsigned int SPEED_UP = 120U;
const unsigned int ANNOUNCEMENTS_PER_HOUR = 4U;
const unsigned int MODULES = 2U;
const size_t HEADER_REPEATS = 5U;
const unsigned int WORD_FRAMES = 10U;
const unsigned int SUPERFRAME = 21U;
const uint8_t SEQ_MASK = 0x1FU;
const uint8_t PACK_MARKER = 0xA5U;
const long RSS_TOLERANCE_KIB = 256;
// Two simulated minutes (one real second) before the first due minute, so that a daemon
// slow to start (under emulation, on a loaded machine) is running before 23:00 has passed;
// announcements run from 23:00 on.
const char* const START = "2026-06-20 22:58:00";
const unsigned int FIRST_HOUR = 23U;
const char* const FIRST_DATE = "2026-06-20";
const char* const SECOND_DATE = "2026-06-21";

const char* const HOURS[] = {"twelve", "one",   "two",   "three", "four", "five",
                             "six",    "seven", "eight", "nine",  "ten",  "eleven"};
const char* const QUARTERS[] = {nullptr, "fifteen", "thirty", "forty-five"};

unsigned int soakHours() {
    const char* text = ::getenv("VESPERON_SOAK_HOURS");
    const int hours = text != nullptr ? std::atoi(text) : 3;
    return hours > 0 && hours <= 24 ? static_cast<unsigned int>(hours) : 3U;
}

std::vector<VoiceWord> packWords() {
    std::vector<VoiceWord> words = {{"It_is", WORD_FRAMES}, {"AM", WORD_FRAMES}, {"PM", WORD_FRAMES}};
    for (const char* hour : HOURS)
        words.push_back({hour, WORD_FRAMES});
    for (const char* quarter : QUARTERS) {
        if (quarter != nullptr)
            words.push_back({quarter, WORD_FRAMES});
    }
    return words;
}

// What British English says at a quarter hour, as pack words.
std::vector<std::string> phrase(unsigned int hour, unsigned int quarter) {
    std::vector<std::string> words = {"It_is", HOURS[hour % 12U]};
    if (QUARTERS[quarter] != nullptr)
        words.push_back(QUARTERS[quarter]);
    words.push_back(hour < 12U ? "AM" : "PM");
    return words;
}

// Every frame of every word in order: the words heard, or a note of the first gap.
std::vector<std::string> heardWords(const ReceivedStream& stream, const std::vector<VoiceWord>& words,
                                    std::string& gap) {
    std::vector<std::string> heard;
    int word = -1;
    unsigned int next = 0U;
    for (size_t i = 0U; i < stream.frames.size(); i++) {
        const ReceivedFrame& frame = stream.frames[i];
        if ((frame.seq & SEQ_MASK) != i % SUPERFRAME && gap.empty())
            gap = "sequence " + std::to_string(frame.seq & SEQ_MASK) + " at frame " + std::to_string(i);
        if (frame.data.size() < 4U || frame.data[0] != PACK_MARKER)
            continue;
        const unsigned int number = frame.data[1];
        const unsigned int index = (static_cast<unsigned int>(frame.data[2]) << 8) | frame.data[3];
        if (static_cast<int>(number) != word) {
            if (word >= 0 && next != WORD_FRAMES && gap.empty())
                gap = words[static_cast<size_t>(word)].name + " ended after " + std::to_string(next) +
                      " frames";
            word = static_cast<int>(number);
            next = 0U;
            heard.push_back(number < words.size() ? words[number].name : "?");
        }
        if (index != next && gap.empty())
            gap = heard.back() + " frame " + std::to_string(index) + " where " + std::to_string(next) +
                  " was due";
        next = index + 1U;
    }
    return heard;
}

size_t openDescriptors(pid_t pid) {
    size_t count = 0U;
    if (DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.' ? 1U : 0U;
        ::closedir(dir);
    }
    return count;
}

long residentKiB(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0U;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos ? 1U : 0U;
    return count;
}

} // namespace

TEST(DaemonSoak, EveryQuarterHourCompleteWithNoGrowth) {
    const unsigned int hours = soakHours();
    const unsigned int announcements = hours * ANNOUNCEMENTS_PER_HOUR;

    StationSettings settings;
    settings.address = ADDRESS;
    settings.modules = "AB";
    settings.format = 0;
    Station station(settings);
    const std::vector<VoiceWord> words = packWords();
    const VoicePack pack(words);
    station.dir().write("home/TIME_en_GB.ambe", pack.data());
    station.dir().write("home/TIME_en_GB.indx", pack.index());
    G2Receiver receiver(ADDRESS);

    DaemonProcess::Options options = station.options(std::string(START) + " x" + std::to_string(SPEED_UP));
    // Under AddressSanitizer freed memory waits in a quarantine that would show as growth.
    const char* asan = ::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") +
                                  ":verify_asan_link_order=0:detect_leaks=0:quarantine_size_mb=0";
    DaemonProcess daemon(options);
    const auto simulatedHour = std::chrono::milliseconds(3600000 / SPEED_UP);

    // The first hour's announcements are through: the baseline.
    ASSERT_TRUE(receiver.waitForEnds(ANNOUNCEMENTS_PER_HOUR * MODULES, simulatedHour * 2))
        << readFile(station.stderrPath());
    const size_t firstFds = openDescriptors(daemon.pid());
    const long firstRss = residentKiB(daemon.pid());

    ASSERT_TRUE(receiver.waitForEnds(announcements * MODULES, simulatedHour * (hours + 1U)))
        << receiver.streams().size() << " streams\n"
        << readFile(station.stderrPath());
    const size_t lastFds = openDescriptors(daemon.pid());
    const long lastRss = residentKiB(daemon.pid());
    // Less than a quarter hour later: nothing more is due.
    std::this_thread::sleep_for(simulatedHour / 8);
    ASSERT_TRUE(daemon.isRunning());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);

    EXPECT_EQ(lastFds, firstFds);
    EXPECT_GT(firstRss, 0);
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer the resident size is the sanitizer's allocator and shadow memory,
    // which grow on their own; the plain build is where the daemon's memory is measured.
    EXPECT_LE(lastRss, firstRss + RSS_TOLERANCE_KIB) << "first " << firstRss << " KiB, last " << lastRss;
#else
    static_cast<void>(lastRss);
#endif

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), announcements * MODULES);
    for (unsigned int n = 0U; n < announcements; n++) {
        const unsigned int hour = (FIRST_HOUR + n / ANNOUNCEMENTS_PER_HOUR) % 24U;
        const std::vector<std::string> expected = phrase(hour, n % ANNOUNCEMENTS_PER_HOUR);
        for (unsigned int m = 0U; m < MODULES; m++) {
            const ReceivedStream& stream = streams[n * MODULES + m];
            SCOPED_TRACE("announcement " + std::to_string(n) + " module " + std::to_string(m));
            EXPECT_EQ(stream.headers.size(), HEADER_REPEATS);
            ASSERT_FALSE(stream.frames.empty());
            EXPECT_TRUE(stream.frames.back().isEnd());
            EXPECT_EQ(std::count_if(stream.frames.begin(), stream.frames.end(),
                                    [](const ReceivedFrame& f) { return f.isEnd(); }),
                      1);
            std::string gap;
            EXPECT_EQ(heardWords(stream, words, gap), expected);
            EXPECT_EQ(gap, "");
            EXPECT_EQ(stream.frames.size(), streams[n * MODULES].frames.size());
        }
    }

    // Each day's file holds that day's lines only, and no line is there twice.
    std::vector<std::string> all;
    size_t sending = 0U;
    const unsigned int days = (FIRST_HOUR + hours - 1U) / 24U + 1U;
    const char* const dates[] = {FIRST_DATE, SECOND_DATE};
    ASSERT_LE(days, 2U);
    for (unsigned int d = 0U; d < days; d++) {
        const std::vector<std::string> lines = linesOf(readFile(station.logFile(dates[d])));
        ASSERT_FALSE(lines.empty()) << dates[d];
        for (const std::string& line : lines)
            EXPECT_EQ(line.substr(3U, 10U), dates[d]) << line;
        sending += countContaining(lines, ": Sending voice \"");
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(sending, announcements);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(countContaining(all, "Starting the Vesperon thread"), 1U);
    EXPECT_EQ(countContaining(all, "Stopping the Vesperon thread"), 1U);
    if (days == 2U) {
        EXPECT_EQ(countContaining(linesOf(readFile(station.logFile(SECOND_DATE))), "It is 12:00 AM"), 1U);
    }
    EXPECT_EQ(readFile(station.stderrPath()), "");
}
