// SPDX-License-Identifier: GPL-2.0-or-later
// A daemon stopped for 1.5 s in the middle of a voice transmission goes on at the frame rate
// from where the transmission stands: no frame is lost, and the frames after the stall never
// arrive as a burst the receiver cannot absorb.
#include "announcer/Vocabulary.h"
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
const char* const ADDRESS = "127.0.24.20";
const unsigned int WORD_FRAMES = 30U;
const size_t HEADER_REPEATS = 5U;
const size_t FRAMES_BEFORE_STOP = 45U; // 0.9 s of the transmission
const auto STALL = 1500ms;
const unsigned int SUPERFRAME = 21U;
const uint8_t SEQ_MASK = 0x1FU;

double ms(TestClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace

TEST(TransmissionStall, GoesOnAtTheFrameRateAfterAStall) {
    StationSettings settings;
    settings.address = ADDRESS;
    settings.format = 0;
    Station station(settings);
    std::vector<VoiceWord> words;
    for (const wxString& word : CVocabulary::words(LANGUAGE_EN_GB_1))
        words.push_back({word.ToStdString(), WORD_FRAMES});
    const VoicePack pack(words);
    station.dir().write("home/TIME_en_GB.ambe", pack.data());
    station.dir().write("home/TIME_en_GB.indx", pack.index());
    G2Receiver receiver(ADDRESS);

    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    ASSERT_TRUE(receiver.waitForCount(HEADER_REPEATS + FRAMES_BEFORE_STOP, 20s))
        << readFile(station.stderrPath());
    ::kill(daemon.pid(), SIGSTOP);
    std::this_thread::sleep_for(STALL);
    ::kill(daemon.pid(), SIGCONT);
    ASSERT_TRUE(receiver.waitForEnds(1U, 20s)) << readFile(station.stderrPath());

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(1U, streams.size());
    const std::vector<ReceivedFrame>& frames = streams[0].frames;
    ASSERT_GT(frames.size(), FRAMES_BEFORE_STOP + 40U);

    // Every frame arrived, in order, and the last is the end frame.
    for (size_t k = 0U; k + 1U < frames.size(); k++)
        ASSERT_EQ(k % SUPERFRAME, static_cast<size_t>(frames[k].seq & SEQ_MASK)) << "frame " << k;
    EXPECT_TRUE(frames.back().isEnd());

    // The stall: the one gap longer than a second.
    size_t resumed = 0U;
    for (size_t k = 1U; k < frames.size(); k++) {
        if (frames[k].when - frames[k - 1U].when > 1000ms) {
            EXPECT_EQ(0U, resumed) << "a second stall at frame " << k;
            resumed = k;
        }
    }
    ASSERT_NE(0U, resumed) << "no stall seen";
    EXPECT_GE(resumed, FRAMES_BEFORE_STOP);

    // After it, any four frames in a row span at least two frame periods: at most a few are
    // ever sent faster than 20 ms apart.
    for (size_t k = resumed + 3U; k < frames.size(); k++)
        EXPECT_GE(ms(frames[k].when - frames[k - 3U].when), 40.0) << "frames " << k - 3U << " to " << k;

    // And the rest goes on at the frame rate, neither faster nor much slower.
    const double rest = ms(frames.back().when - frames[resumed].when);
    const double expected = 20.0 * static_cast<double>(frames.size() - 1U - resumed);
    EXPECT_GE(rest, expected - 60.0);
    EXPECT_LE(rest, expected + 200.0);

    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}
