// SPDX-License-Identifier: GPL-2.0-or-later
// Word lookup: the frames that one word appends to the frame list, their sequence numbers and
// the bound of the list. (Slow-data content is checked on whole transmissions in the send tests,
// where the encoder holds a header and a text.)
#include "announcer/VesperonThread.h"
#include "announcer/VoicePack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// A G2 voice packet as these tests slice it: the 9 AMBE bytes fill 15 to 23, so the 3 slow-data
// bytes begin at 24.
const unsigned int G2_SEQ_OFFSET = 14U;
const unsigned int G2_AMBE_OFFSET = 15U;
const unsigned int G2_SLOW_DATA_OFFSET = 24U;

// Offers a 40-byte buffer, then shrinks it to the length getG2Data returns; the slicing helpers
// below need at least 27 bytes to be left.
std::vector<uint8_t> g2(const CAMBEData* frame) {
    std::vector<uint8_t> bytes(40U);
    bytes.resize(frame->getG2Data(bytes.data(), 40U));
    return bytes;
}

std::vector<uint8_t> ambe(const CAMBEData* frame) {
    const std::vector<uint8_t> bytes = g2(frame);
    return std::vector<uint8_t>(bytes.begin() + G2_AMBE_OFFSET, bytes.begin() + G2_SLOW_DATA_OFFSET);
}

std::vector<uint8_t> slowData(const CAMBEData* frame) {
    const std::vector<uint8_t> bytes = g2(frame);
    return std::vector<uint8_t>(bytes.begin() + G2_SLOW_DATA_OFFSET,
                                bytes.begin() + G2_SLOW_DATA_OFFSET + 3U);
}

unsigned int seq(const CAMBEData* frame) {
    return g2(frame)[G2_SEQ_OFFSET];
}

class VoiceLookupTest : public ::testing::Test {
protected:
    // Pack order fixes where each word starts, counted in frames: "one" at 0, "nothing" and "long"
    // both at 3, "w50" at 2993. Nothing is written to systemDir, so the entries under test come
    // from home.
    VoiceLookupTest()
        : home(), systemDir(), scopedHome(home.path().c_str()),
          pack({{"one", 3U}, {"nothing", 0U}, {"long", 2990U}, {"w50", 50U}}), log(), thread() {
        home.write("TIME_en_GB.ambe", pack.data());
        home.write("TIME_en_GB.indx", pack.index());
        thread.setSystemVoiceDirectory(wxString::FromUTF8(systemDir.path().c_str()));
        thread.setGateway(wxT("Q0TEST"), false, false, false, false, false, wxT("127.0.0.1"));
    }

    // Loading waits for SetUp because ASSERT_TRUE returns from its function, which a constructor
    // does not allow; a failure here also skips the test body.
    void SetUp() override { ASSERT_TRUE(thread.loadAMBE()) << log.dump(); }

    // Declaration order is construction order: scopedHome needs the path of home, and log exists
    // before thread and outlives it.
    TempDir home;
    TempDir systemDir;
    ScopedHome scopedHome;
    VoicePack pack;
    LogCapture log;
    CVesperonThread thread;
};

TEST_F(VoiceLookupTest, SingleSpaceIsTenSilenceFramesToTheGateway) {
    EXPECT_TRUE(thread.lookup(wxT(" ")));

    // Fatal, so that the loop does not go on to frames that are missing.
    ASSERT_EQ(10U, thread.getFrameCount());
    for (unsigned int i = 0U; i < 10U; i++) {
        SCOPED_TRACE(i);
        const CAMBEData* frame = thread.getFrame(i);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(silenceBytes(), ambe(frame));
        EXPECT_EQ(i, seq(frame));
        EXPECT_FALSE(frame->isEnd());
        EXPECT_EQ(::inet_addr("127.0.0.1"), frame->getYourAddress().s_addr);
        EXPECT_EQ(40000U, frame->getYourPort());
    }
    EXPECT_EQ(std::vector<uint8_t>({0x55U, 0x2DU, 0x16U}), slowData(thread.getFrame(0U)));
    EXPECT_EQ(nullptr, thread.getFrame(10U));
}

TEST_F(VoiceLookupTest, WordFramesComeFromItsPlaceInTheDataFile) {
    // The lookup order is the reverse of the pack order, so frames simply read from the start of
    // the file would not match. "w50" begins at byte 4 + 2993 * 9 = 26941, after the "AMBE"
    // header.
    EXPECT_TRUE(thread.lookup(wxT("w50")));
    EXPECT_TRUE(thread.lookup(wxT("one")));

    ASSERT_EQ(53U, thread.getFrameCount());
    // Each expected frame carries its word and frame number: frame 7 of "w50" is A5 03 00 07 11 22
    // 33 44 C3.
    for (unsigned int i = 0U; i < 50U; i++)
        EXPECT_EQ(pack.frameOf("w50", i), ambe(thread.getFrame(i))) << "frame " << i;
    for (unsigned int i = 0U; i < 3U; i++)
        EXPECT_EQ(pack.frameOf("one", i), ambe(thread.getFrame(50U + i))) << "frame " << i;
}

TEST_F(VoiceLookupTest, SequenceNumbersRunOnAcrossWordsAndWrapAfterTwenty) {
    // Three silences and "one" give 30 + 3 frames. The wrap falls inside the third silence: frame
    // 20 has number 20, frame 21 has 0, and "one" starts at 9.
    for (int i = 0; i < 3; i++)
        thread.lookup(wxT(" "));
    thread.lookup(wxT("one"));

    ASSERT_EQ(33U, thread.getFrameCount());
    for (unsigned int i = 0U; i < 33U; i++)
        EXPECT_EQ(i % 21U, seq(thread.getFrame(i))) << "frame " << i;
    // Every frame numbered 0 carries the sync bytes, whichever word it belongs to.
    EXPECT_EQ(std::vector<uint8_t>({0x55U, 0x2DU, 0x16U}), slowData(thread.getFrame(21U)));
    EXPECT_NE(std::vector<uint8_t>({0x55U, 0x2DU, 0x16U}), slowData(thread.getFrame(20U)));
}

TEST_F(VoiceLookupTest, UnknownWordAndEmptyEntryAppendNothing) {
    log.clear(); // what the load said
    EXPECT_FALSE(thread.lookup(wxT("unknown")));
    // Matching is case-sensitive; the pack has "one".
    EXPECT_FALSE(thread.lookup(wxT("One")));
    // A known word with zero frames still succeeds, so true does not imply that the list grew.
    EXPECT_TRUE(thread.lookup(wxT("nothing")));

    EXPECT_EQ(0U, thread.getFrameCount());
    EXPECT_EQ(nullptr, thread.getFrame(0U));
    EXPECT_TRUE(log.records().empty()) << log.dump(); // lookup says nothing
}

TEST_F(VoiceLookupTest, FrameListIsNeverWrittenPastItsEnd) {
    // 2990 + 10 frames fill the list exactly, which shows that the last slot is usable.
    ASSERT_TRUE(thread.lookup(wxT("long")));
    ASSERT_TRUE(thread.lookup(wxT(" ")));
    ASSERT_EQ(3000U, thread.getFrameCount());

    EXPECT_FALSE(thread.lookup(wxT(" ")));
    EXPECT_FALSE(thread.lookup(wxT("one")));
    // With no slot left, end() adds no frame and does not turn the last silence frame into an end
    // frame.
    thread.end();

    EXPECT_EQ(3000U, thread.getFrameCount());
    EXPECT_EQ(silenceBytes(), ambe(thread.getFrame(2999U)));
    EXPECT_FALSE(thread.getFrame(2999U)->isEnd());
    EXPECT_EQ(nullptr, thread.getFrame(3000U));
}

TEST_F(VoiceLookupTest, WordThatWouldOverflowTheListIsNotAppendedAtAll) {
    ASSERT_TRUE(thread.lookup(wxT("long")));
    ASSERT_TRUE(thread.lookup(wxT("one")));
    ASSERT_EQ(2993U, thread.getFrameCount());

    EXPECT_FALSE(thread.lookup(wxT(" "))); // 10 frames, 7 slots left
    // The count is unchanged, so the 7 free slots were not filled with part of the silence.
    EXPECT_EQ(2993U, thread.getFrameCount());

    // The refused word leaves room for the end frame, which takes index 2993.
    thread.end();
    ASSERT_EQ(2994U, thread.getFrameCount());
    EXPECT_TRUE(thread.getFrame(2993U)->isEnd());
}

TEST_F(VoiceLookupTest, EntriesLeftAfterAFailedReloadAreNeverUsed) {
    ::unlink(home.file("TIME_en_GB.ambe").c_str());
    ASSERT_FALSE(thread.loadAMBE());
    // Guards the test itself: with an empty index the lookups below would fail for a different
    // reason.
    ASSERT_FALSE(thread.getIndex().empty());

    EXPECT_FALSE(thread.lookup(wxT("w50")));
    // Even silence is refused, so a lookup depends on the last load having succeeded and not just
    // on finding an entry.
    EXPECT_FALSE(thread.lookup(wxT(" ")));
    EXPECT_EQ(0U, thread.getFrameCount());
}

} // namespace
