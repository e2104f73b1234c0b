// SPDX-License-Identifier: GPL-2.0-or-later
// A daemon stopped for 1.5 s in the middle of a voice transmission goes on at the frame rate
// from where the transmission stands: no frame is lost, and the frames after the stall never
// arrive as a burst the receiver cannot absorb. Bursts are judged on the sender's schedule,
// which only ever moves later: once the daemon runs again, frame k of the rest cannot be due
// before k - 1 periods have passed (the frame on its way when the daemon stopped may follow
// the next one at once), so no frame may arrive earlier than that. Arrival times are the
// kernel's (or later), and holding up the daemon only delays frames, so no load on the
// machine can make this fail; the catch-up of up to three overdue frames after a short delay
// is checked exactly in FramePacerStallTest.
#include "announcer/Vocabulary.h"
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <algorithm>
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
    // Taken before the daemon can run again, so that it is never later than the restart.
    const TestClock::time_point resuming = TestClock::now();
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

    // The stall: the first frame that arrived after the daemon ran again.
    size_t resumed = 0U;
    while (resumed < frames.size() && frames[resumed].when < resuming)
        resumed++;
    ASSERT_LT(resumed, frames.size()) << "no frame after the stall";
    ASSERT_GE(resumed, FRAMES_BEFORE_STOP);
    ASSERT_GT(ms(frames[resumed].when - frames[resumed - 1U].when), ms(STALL) - 100.0) << "no stall seen";

    // No frame of the rest before its earliest due time: what was overdue when the daemon
    // stopped is not sent in a burst.
    const double tolerance = 1.0; // ms, the reading of two clocks for a kernel arrival time
    for (size_t k = resumed + 1U; k < frames.size(); k++) {
        const double earliest = 20.0 * static_cast<double>(k - resumed - 1U);
        EXPECT_GE(ms(frames[k].when - resuming), earliest - tolerance)
            << "frame " << k << ", " << k - resumed
            << " after the stall (kernel arrival times: " << receiver.kernelTimestamps() << ")";
    }

    // And the rest goes on at the frame rate, not much slower: only delays of the daemon of
    // more than three frames move the schedule later, each by the delay alone.
    const double rest = ms(frames.back().when - resuming);
    const double expected = 20.0 * static_cast<double>(frames.size() - resumed);
    EXPECT_LE(rest, expected + std::max(250.0, expected / 4.0)) << "expected " << expected << " ms";

    EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
}
