// SPDX-License-Identifier: GPL-2.0-or-later
// Text-format transmissions: the slow-data text and MY2 of each language, the header and frames
// that reach the gateway, their repetition per module and their pacing.
#include "announcer/SendChecks.h"
#include "announcer/VesperonThread.h"
#include "dstar/SlowDataDecoder.h"
#include "dstar/SlowDataEncoder.h"
#include "support/G2Receiver.h"
#include "support/LogCapture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

using namespace sendchecks;
using namespace std::chrono_literals;

namespace {

struct TextCase {
    // A plain int rather than LANGUAGE, so that rows can pass 42 and -1 through toLanguage().
    int language;
    unsigned int hour;
    unsigned int minute;
    const char* text;
    // Four characters, the width of the MY2 field in the header, so shorter words are padded: "TID
    // ".
    const char* myCall2;
};

// The _1 variants of English use a 12-hour clock, where hour 0 and hour 12 both read 12 and only
// AM or PM tells them apart; the other rows use 24 hours. Spanish and Portuguese take the singular
// at hour 1 only, so hour 0 is plural. An unknown language falls back to 24-hour English with
// TIME.
TEST(SlowDataTextTest, EveryLanguageHasItsTextAndSuffix) {
    const TextCase cases[] = {
        {LANGUAGE_EN_GB_1, 0U, 15U, "It is 12:15 AM", "TIME"},
        {LANGUAGE_EN_GB_1, 1U, 5U, "It is 01:05 AM", "TIME"},
        {LANGUAGE_EN_GB_1, 11U, 59U, "It is 11:59 AM", "TIME"},
        {LANGUAGE_EN_US_1, 0U, 15U, "It is 12:15 AM", "TIME"},
        {LANGUAGE_EN_US_1, 12U, 15U, "It is 12:15 PM", "TIME"},
        {LANGUAGE_EN_US_1, 13U, 15U, "It is 01:15 PM", "TIME"},
        {LANGUAGE_EN_US_1, 23U, 45U, "It is 11:45 PM", "TIME"},
        {LANGUAGE_EN_GB_2, 13U, 15U, "It is 13:15", "TIME"},
        {LANGUAGE_EN_US_2, 0U, 0U, "It is 00:00", "TIME"},
        {LANGUAGE_DE_DE_1, 13U, 30U, "Es ist 13:30 Uhr", "ZEIT"},
        {LANGUAGE_DE_DE_2, 9U, 5U, "Es ist 09:05 Uhr", "ZEIT"},
        {LANGUAGE_FR_FR, 13U, 30U, "Il est 13:30", "TIME"},
        {LANGUAGE_NL_NL, 7U, 45U, "Het is 07:45", "TIJD"},
        {LANGUAGE_SE_SE, 13U, 30U, "Klockan ar 13:30", "TID "},
        {LANGUAGE_ES_ES, 1U, 30U, "Es la 01:30", "HORA"},
        {LANGUAGE_ES_ES, 13U, 30U, "Son las 13:30", "HORA"},
        {LANGUAGE_ES_ES, 0U, 0U, "Son las 00:00", "HORA"},
        {LANGUAGE_NO_NO, 22U, 15U, "Klokken er 22:15", "TID "},
        {LANGUAGE_PT_PT, 1U, 0U, "E 01:00", "HORA"},
        {LANGUAGE_PT_PT, 13U, 0U, "Sao 13:00", "HORA"},
        {LANGUAGE_PT_PT, 0U, 45U, "Sao 00:45", "HORA"},
        {42, 13U, 30U, "It is 13:30", "TIME"},
        {-1, 1U, 5U, "It is 01:05", "TIME"},
    };

    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "language " << c.language << " at " << c.hour << ":" << c.minute);
        EXPECT_EQ(c.text, CVesperonThread::slowDataText(toLanguage(c.language), c.hour, c.minute));
        EXPECT_EQ(c.myCall2, CVesperonThread::myCall2(toLanguage(c.language)));
    }
}

// An announcer in text format towards a receiver on its own loopback address.
class TextSendTest : public ::testing::Test {
protected:
    // Only configures the thread, and has to come before send(). The flags a to e enable modules A
    // to E.
    void start(const char* address, bool a, bool b, bool c, bool d, bool e, LANGUAGE language) {
        thread.setGateway(wxT("Q0TEST"), a, b, c, d, e, wxString::FromUTF8(address));
        thread.setAnnouncements(language, FORMAT_TEXT, INTERVAL_15_MINUTES);
    }

    // Sends and returns how long send() took.
    std::chrono::milliseconds send(unsigned int hour, unsigned int minute) {
        // Taken before the call because expectPaced() needs a reference no later than the first
        // header.
        sendStart = TestClock::now();
        // True is also expected with no module enabled, since then no write has failed. A test
        // that expects a failure has to call thread.send() itself.
        EXPECT_TRUE(thread.send(wxArrayString(), hour, minute));
        // The cast cuts off fractions of a millisecond, so a reported 440 means at least 440 ms
        // really passed.
        return std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - sendStart);
    }

    // Declared before the thread, so it is constructed first and destroyed last, and can catch
    // what the thread logs throughout its life.
    LogCapture log;
    CVesperonThread thread;
    TestClock::time_point sendStart;
};

TEST_F(TextSendTest, OneModuleGetsFiveHeadersAndTwentyTwoPacedFrames) {
    // The receiver is created before anything is sent, because datagrams are not kept for a socket
    // that opens later.
    G2Receiver receiver("127.0.0.20");
    start("127.0.0.20", true, false, false, false, false, LANGUAGE_EN_US_1);

    const std::chrono::milliseconds took = send(13U, 15U);

    ASSERT_TRUE(receiver.waitForEnds(1U, 2000ms));
    // The end frame alone does not show that the stream is over. The extra wait gives surplus
    // datagrams time to arrive and upset the counts below.
    receiver.waitForQuiet(100ms, 1000ms);
    // 22 frames of 20 ms each: the last one, frame 21, may leave no earlier than 440 ms after the
    // start.
    EXPECT_GE(took.count(), 22 * 20);
    EXPECT_TRUE(log.has(wxLOG_Message, "Sending text \"It is 01:15 PM\"")) << log.dump();

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(1U, streams.size());
    const ReceivedStream& stream = streams[0];
    EXPECT_NE(0U, stream.id);

    ASSERT_EQ(5U, stream.headers.size());
    for (const std::vector<uint8_t>& header : stream.headers) {
        // Has to stop the test on a wrong length, because field() does not check its range and
        // would read past the end of a short header.
        ASSERT_EQ(RX_G2_HEADER_LENGTH, header.size());
        EXPECT_EQ(stream.headers[0], header);
        EXPECT_EQ("DSVT", field(header, 0U, 4U));
        EXPECT_EQ(0x10U, header[RX_G2_TYPE_OFFSET]);
        // The callsign is padded to seven characters and the module letter is the eighth; RPT1
        // carries G in that place.
        EXPECT_EQ("Q0TEST A", field(header, RX_G2_RPT2_OFFSET, 8U));
        EXPECT_EQ("Q0TEST G", field(header, RX_G2_RPT1_OFFSET, 8U));
        EXPECT_EQ("CQCQCQ  ", field(header, RX_G2_YOUR_OFFSET, 8U));
        EXPECT_EQ("Q0TEST  ", field(header, RX_G2_MY1_OFFSET, 8U));
        EXPECT_EQ("TIME", field(header, RX_G2_MY2_OFFSET, 4U));
        EXPECT_TRUE(headerCheckValid(header));
    }

    // The text travels in frames 1 to 20, three bytes each, as the encoder hands them out.
    CSlowDataEncoder expected;
    // The encoder keeps its position: each getTextData() call gives the next three bytes. It must
    // be called exactly once per text frame and in order, so frame 0, which carries the sync
    // bytes, must not call it.
    expected.setTextData(wxT("It is 01:15 PM"));

    // One sync frame, 20 text frames and the end frame. The loop covers frames 0 to 20, and the
    // end frame is checked on its own.
    ASSERT_EQ(22U, stream.frames.size());
    for (unsigned int k = 0U; k < 21U; k++) {
        SCOPED_TRACE(k);
        const ReceivedFrame& frame = stream.frames[k];
        EXPECT_EQ(k, frame.seq);
        EXPECT_EQ(std::vector<uint8_t>(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + 9U), ambeOf(frame));
        if (k == 0U) {
            EXPECT_EQ(syncBytes(), slowDataOf(frame));
        } else {
            std::vector<uint8_t> text(3U);
            expected.getTextData(text.data());
            EXPECT_EQ(text, slowDataOf(frame));
        }
    }
    // The sequence byte of the end frame is the flag alone, with no frame number in the low bits.
    EXPECT_EQ(RX_END_FLAG, stream.frames[21].seq);
    // The end pattern fills the whole frame, voice bytes included.
    EXPECT_EQ(endPattern(), stream.frames[21].data);

    expectPaced(stream, sendStart);

    // Every frame is released once it has been sent.
    EXPECT_EQ(22U, thread.getFrameCount());
    for (unsigned int k = 0U; k < 22U; k++)
        EXPECT_EQ(nullptr, thread.getFrame(k)) << k;
}

TEST_F(TextSendTest, DecodedSlowDataGivesTheLanguageText) {
    G2Receiver receiver("127.0.0.23");
    start("127.0.0.23", false, false, false, true, false, LANGUAGE_DE_DE_1);

    send(7U, 45U);
    ASSERT_TRUE(receiver.waitForEnds(1U, 2000ms));

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(1U, streams.size());
    // at(0) throws if no header arrived, where an index would read outside the vector.
    EXPECT_EQ("Q0TEST D", field(streams[0].headers.at(0), RX_G2_RPT2_OFFSET, 8U));
    EXPECT_EQ("ZEIT", field(streams[0].headers.at(0), RX_G2_MY2_OFFSET, 4U));

    CSlowDataDecoder decoder;
    for (const ReceivedFrame& frame : streams[0].frames) {
        // The end frame holds the end pattern instead of slow data and must not reach the decoder.
        if (!frame.isEnd())
            decoder.addData(frame.data.data() + VOICE_FRAME_LENGTH_BYTES, frame.seq);
    }
    ASSERT_TRUE(decoder.hasText());
    // The 16 characters of the text come back padded with four spaces to the full 20 of a
    // slow-data message.
    EXPECT_EQ(wxString(wxT("Es ist 07:45 Uhr    ")), decoder.getText());
    EXPECT_FALSE(decoder.hasHeader()); // text format carries no header copy
}

TEST_F(TextSendTest, EveryEnabledModuleGetsItsOwnStreamOfEveryFrame) {
    G2Receiver receiver("127.0.0.21");
    start("127.0.0.21", true, false, true, false, true, LANGUAGE_EN_GB_2);

    // The ids are drawn for A to E in order whether a module is enabled or not.
    const unsigned int seed = 4242U;
    ::srand(seed);
    // Works out the ids in advance: the same seed is set again before send(), which then draws the
    // same five numbers. This holds only while nothing else calls rand() between the second
    // srand() and those draws. The mask keeps the 16 bits that travel in a datagram.
    unsigned int ids[5];
    for (unsigned int& id : ids)
        id = CHeaderData::createId() & 0xFFFFU;
    ::srand(seed);

    send(9U, 0U);
    ASSERT_TRUE(receiver.waitForEnds(3U, 2000ms));
    receiver.waitForQuiet(100ms, 1000ms);

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(3U, streams.size());
    const char* const rpt2[] = {"Q0TEST A", "Q0TEST C", "Q0TEST E"};
    // If a disabled module did not draw, C would get ids[1] instead of ids[2] and the comparison
    // below would fail.
    const unsigned int expectedIds[] = {ids[0], ids[2], ids[4]};
    for (unsigned int m = 0U; m < 3U; m++) {
        SCOPED_TRACE(rpt2[m]);
        EXPECT_EQ(expectedIds[m], streams[m].id);
        ASSERT_EQ(5U, streams[m].headers.size());
        for (const std::vector<uint8_t>& header : streams[m].headers) {
            EXPECT_EQ(rpt2[m], field(header, RX_G2_RPT2_OFFSET, 8U));
            EXPECT_TRUE(headerCheckValid(header));
        }
        ASSERT_EQ(22U, streams[m].frames.size());
        for (unsigned int k = 0U; k < 22U; k++) {
            EXPECT_EQ(streams[0].frames[k].seq, streams[m].frames[k].seq) << k;
            EXPECT_EQ(streams[0].frames[k].data, streams[m].frames[k].data) << k;
        }
        expectPaced(streams[m], sendStart);
    }
    std::set<uint16_t> distinct = {streams[0].id, streams[1].id, streams[2].id};
    EXPECT_EQ(3U, distinct.size());

    // All headers first, module by module; then each frame to A, C and E in immediate succession.
    const std::vector<Datagram> datagrams = receiver.datagrams();
    ASSERT_EQ(15U + 3U * 22U, datagrams.size());
    for (unsigned int i = 0U; i < datagrams.size(); i++) {
        // Datagrams 0 to 14 are five headers per module, so 7 / 5 = 1 is C. After that the modules
        // take turns: datagram 19 gives (19 - 15) % 3 = 1, C again.
        const unsigned int module = i < 15U ? i / 5U : (i - 15U) % 3U;
        // The stream id is in bytes 12 and 13, high byte first.
        const uint16_t id = static_cast<uint16_t>((datagrams[i].bytes[12] << 8) | datagrams[i].bytes[13]);
        EXPECT_EQ(i < 15U ? 0x10U : 0x20U, datagrams[i].bytes[RX_G2_TYPE_OFFSET]) << i;
        EXPECT_EQ(expectedIds[module], id) << i;
    }
}

TEST_F(TextSendTest, WithNoModuleNothingIsSentButTheFramesStillTakeTheirTime) {
    G2Receiver receiver("127.0.0.22");
    start("127.0.0.22", false, false, false, false, false, LANGUAGE_EN_GB_1);

    const std::chrono::milliseconds took = send(12U, 0U);

    EXPECT_GE(took.count(), 22 * 20);
    // The 400 ms on top are slack for a busy machine.
    EXPECT_LT(took.count(), 22 * 20 + 400);
    EXPECT_EQ(22U, thread.getFrameCount());
    // Silence can only be shown by waiting for it: checked at once, the list could be empty just
    // because a datagram was still on its way.
    receiver.waitForQuiet(200ms, 1000ms);
    EXPECT_TRUE(receiver.datagrams().empty());
    EXPECT_TRUE(log.has(wxLOG_Message, "Sending text \"It is 12:00 PM\"")) << log.dump();
}

// A transmission counts as sent when any header and any frame reached the socket: one module
// out of several, or a few frames lost, still puts the announcement on the air.
TEST(SendFailureTest, OnlyAllHeadersOrAllFramesFailingMeansNothingReachedTheGateway) {
    // The header check comes first: with 0 of 2 headers written the headers are reported even
    // though all 44 frames got through, and also when both kinds failed. Nothing tried is not a
    // failure.
    const struct {
        unsigned int headersTried, headersWritten;
        // Wide enough for the last row: 6000000000 does not fit in 32 bits, so the count must be
        // neither stored nor printed as a narrower type.
        uint64_t framesTried, framesWritten;
        const char* failure;
    } cases[] = {
        {1U, 1U, 22U, 22U, ""},
        {3U, 1U, 66U, 1U, ""},
        {0U, 0U, 0U, 0U, ""}, // no module enabled: nothing to reach
        {2U, 0U, 44U, 44U, "the header could not be written for any of the 2 enabled modules"},
        {1U, 0U, 22U, 0U, "the header could not be written for any of the 1 enabled modules"},
        {5U, 5U, 405U, 0U, "none of the 405 frame writes succeeded"},
        {5U, 2U, 6000000000ULL, 0U, "none of the 6000000000 frame writes succeeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.headersTried << " " << c.headersWritten << " " << c.framesTried
                                          << " " << c.framesWritten);
        EXPECT_EQ(
            wxString::FromUTF8(c.failure),
            CVesperonThread::sendFailure(c.headersTried, c.headersWritten, c.framesTried, c.framesWritten));
    }
}

// Without SO_BROADCAST the kernel refuses every datagram to a broadcast address (EACCES).
TEST_F(TextSendTest, RefusedGatewayAddressIsReportedAsNotSent) {
    // The broadcast address of the loopback network. Two modules are enabled, which gives the 2 in
    // the message below.
    start("127.255.255.255", true, false, true, false, false, LANGUAGE_EN_GB_1);

    // Called on the thread directly, because the fixture's send() expects success.
    EXPECT_FALSE(thread.send(wxArrayString(), 12U, 0U));
    EXPECT_EQ(wxString(wxT("the header could not be written for any of the 2 enabled modules")),
              thread.getSendFailure());
    // The frames are built in full even though no header could be written.
    EXPECT_EQ(22U, thread.getFrameCount());
}

} // namespace
