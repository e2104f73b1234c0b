// Voice-format transmissions: the words' frames between the pauses, the slow data they carry,
// the bound of the frame list and an empty word list.
#include "announcer/SendChecks.h"
#include "announcer/VesperonThread.h"
#include "announcer/VoicePack.h"
#include "dstar/SlowDataDecoder.h"
#include "dstar/SlowDataEncoder.h"
#include "support/G2Receiver.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace sendchecks;
using namespace std::chrono_literals;

namespace {

const unsigned int PAUSE_FRAMES = 40U;

// A voice pack in a temporary home, loaded by an announcer in voice format that sends to
// module B at its own loopback address.
class VoiceSendTest : public ::testing::Test {
protected:
    VoiceSendTest()
        : home(), scopedHome(home.path().c_str()), pack({{"w12", 12U},
                                                         {"w50", 50U},
                                                         {"two_words", 3U},
                                                         {"w10", 10U},
                                                         {"w5", 5U},
                                                         {"w2915", 2915U},
                                                         {"w2920", 2920U}}),
          log(), thread() {
        home.write("TIME_en_GB.ambe", pack.data());
        home.write("TIME_en_GB.indx", pack.index());
    }

    void start(const char* address, int language = LANGUAGE_EN_GB_1) {
        thread.setGateway(wxT("Q0TEST"), false, true, false, false, false, wxString::FromUTF8(address));
        thread.setAnnouncements(toLanguage(language), FORMAT_VOICE_1, INTERVAL_15_MINUTES);
        ASSERT_TRUE(thread.loadAMBE()) << log.dump();
    }

    static wxArrayString words(std::initializer_list<const char*> list) {
        wxArrayString out;
        for (const char* word : list)
            out.Add(wxString::FromUTF8(word));
        return out;
    }

    // Sends, waits for the stream and returns it.
    ReceivedStream sendAndReceive(G2Receiver& receiver, const wxArrayString& list, unsigned int hour,
                                  unsigned int minute) {
        receiver.clear();
        sendStart = TestClock::now();
        EXPECT_TRUE(thread.send(list, hour, minute));
        EXPECT_TRUE(receiver.waitForEnds(1U, 2000ms));
        receiver.waitForQuiet(100ms, 1000ms);
        const std::vector<ReceivedStream> streams = receiver.streams();
        EXPECT_EQ(1U, streams.size());
        return streams.empty() ? ReceivedStream() : streams[0];
    }

    // The AMBE bytes a transmission of these words must carry, pauses and end frame excluded.
    std::vector<std::vector<uint8_t>> expectedAmbe(const std::vector<VoiceWord>& spoken) const {
        std::vector<std::vector<uint8_t>> out(PAUSE_FRAMES, silenceBytes());
        for (const VoiceWord& word : spoken) {
            for (unsigned int f = 0U; f < word.frames; f++)
                out.push_back(pack.frameOf(word.name, f));
        }
        out.insert(out.end(), PAUSE_FRAMES, silenceBytes());
        return out;
    }

    static void expectFrames(const std::vector<std::vector<uint8_t>>& ambe, const ReceivedStream& stream) {
        ASSERT_EQ(ambe.size() + 1U, stream.frames.size());
        for (size_t k = 0U; k < ambe.size(); k++) {
            EXPECT_EQ(ambe[k], ambeOf(stream.frames[k])) << "frame " << k;
            EXPECT_EQ(k % 21U, stream.frames[k].seq) << "frame " << k;
        }
        // The end frame takes the sequence number after the last voice frame.
        const ReceivedFrame& last = stream.frames.back();
        EXPECT_EQ((ambe.size() % 21U) | RX_END_FLAG, last.seq);
        EXPECT_EQ(endPattern(), last.data);
    }

    TempDir home;
    ScopedHome scopedHome;
    VoicePack pack;
    LogCapture log;
    CVesperonThread thread;
    TestClock::time_point sendStart;
};

TEST_F(VoiceSendTest, WordsTravelInOrderBetweenTheSilences) {
    G2Receiver receiver("127.0.0.24");
    start("127.0.0.24");

    const ReceivedStream stream =
        sendAndReceive(receiver, words({"w12", "unknown", "two_words", "w50"}), 13U, 30U);

    EXPECT_TRUE(log.has(wxLOG_Message,
                        "Sending voice \"w12 unknown two words w50\", sending text \"It is 01:30 PM\""))
        << log.dump();
    EXPECT_EQ(0U, log.count("does not fit")) << log.dump();
    ASSERT_EQ(5U, stream.headers.size());
    EXPECT_EQ("Q0TEST B", field(stream.headers[0], RX_G2_RPT2_OFFSET, 8U));
    expectFrames(expectedAmbe({{"w12", 12U}, {"two_words", 3U}, {"w50", 50U}}), stream);
    expectPaced(stream, sendStart);
}

// Which slow data each frame must carry: the choice starts at text in every word (a pause is a
// word of 10 frames), flips at each frame numbered 0, and the encoder hands out its bytes in turn.
enum Kind { SYNC, HEADER, TEXT };

struct KindRange {
    unsigned int first;
    unsigned int last;
    Kind kind;
};

TEST_F(VoiceSendTest, SlowDataFollowsTheSuperframesOfEachWord) {
    G2Receiver receiver("127.0.0.25");
    start("127.0.0.25");

    // Frames: 40 of pause, w12 from sequence number 19, w50 from sequence number 10, 40 of
    // pause, the end frame.
    const ReceivedStream stream = sendAndReceive(receiver, words({"w12", "w50"}), 13U, 30U);
    ASSERT_EQ(143U, stream.frames.size());

    const KindRange kinds[] = {
        // The four opening pauses.
        {0U, 0U, SYNC},
        {1U, 9U, HEADER},
        {10U, 20U, TEXT},
        {21U, 21U, SYNC},
        {22U, 29U, HEADER},
        {30U, 39U, TEXT},
        // w12, sequence numbers 19, 20, 0 to 9.
        {40U, 41U, TEXT},
        {42U, 42U, SYNC},
        {43U, 51U, HEADER},
        // w50, sequence numbers 10 to 20, a whole superframe of header data, then text.
        {52U, 62U, TEXT},
        {63U, 63U, SYNC},
        {64U, 83U, HEADER},
        {84U, 84U, SYNC},
        {85U, 101U, TEXT},
        // The four closing pauses, from sequence numbers 18, 7, 17 and 6.
        {102U, 104U, TEXT},
        {105U, 105U, SYNC},
        {106U, 111U, HEADER},
        {112U, 121U, TEXT},
        {122U, 125U, TEXT},
        {126U, 126U, SYNC},
        {127U, 131U, HEADER},
        {132U, 141U, TEXT},
    };

    CHeaderData header;
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    header.setYourCall(wxT("CQCQCQ  "));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setRptCall2(wxT("Q0TEST  "));
    CSlowDataEncoder expected;
    expected.setHeaderData(header);
    expected.setTextData(wxT("It is 01:30 PM"));

    unsigned int k = 0U;
    for (const KindRange& range : kinds) {
        ASSERT_EQ(k, range.first);
        for (; k <= range.last; k++) {
            std::vector<uint8_t> bytes(3U);
            if (range.kind == SYNC) {
                bytes = syncBytes();
                expected.sync();
            } else if (range.kind == HEADER) {
                expected.getHeaderData(bytes.data());
            } else {
                expected.getTextData(bytes.data());
            }
            EXPECT_EQ(bytes, slowDataOf(stream.frames[k]))
                << "frame " << k << ", sequence number " << k % 21U;
        }
    }
    ASSERT_EQ(142U, k);

    // Decoded from the sync frame of w50's whole superframe of header data to the end of its
    // text: the header copy names the station itself as RPT2, whatever module the stream is for.
    CSlowDataDecoder decoder;
    for (unsigned int f = 63U; f <= 101U; f++)
        decoder.addData(stream.frames[f].data.data() + VOICE_FRAME_LENGTH_BYTES, stream.frames[f].seq);
    ASSERT_TRUE(decoder.hasHeader());
    EXPECT_TRUE(decoder.isHeaderValid());
    unsigned char radio[RADIO_HEADER_LENGTH_BYTES];
    ASSERT_EQ(RADIO_HEADER_LENGTH_BYTES, decoder.getHeader(radio, sizeof(radio)));
    EXPECT_EQ("Q0TEST  ", field(radio, RX_RADIO_RPT2_OFFSET, 8U));
    EXPECT_EQ("Q0TEST G", field(radio, RX_RADIO_RPT1_OFFSET, 8U));
    EXPECT_EQ("CQCQCQ  ", field(radio, RX_RADIO_YOUR_OFFSET, 8U));
    EXPECT_EQ("Q0TEST  ", field(radio, RX_RADIO_MY1_OFFSET, 8U));
    EXPECT_EQ("TIME", field(radio, RX_RADIO_MY2_OFFSET, 4U));
    ASSERT_TRUE(decoder.hasText());
    EXPECT_EQ(wxString(wxT("It is 01:30 PM      ")), decoder.getText());
}

TEST_F(VoiceSendTest, WordsThatDoNotFitAreLeftOutAndTheTransmissionStillCloses) {
    G2Receiver receiver("127.0.0.26");
    start("127.0.0.26");

    // w2915 alone would fit (40 + 2915 + 40 + 1 = 2996 frames) but not after w10; w5 still does.
    ReceivedStream stream = sendAndReceive(receiver, words({"w10", "w2915", "w5"}), 10U, 15U);
    EXPECT_TRUE(log.has(wxLOG_Warning, "The word *w2915* does not fit in the transmission, leaving it out"))
        << log.dump();
    EXPECT_EQ(1U, log.count("does not fit")) << log.dump();
    expectFrames(expectedAmbe({{"w10", 10U}, {"w5", 5U}}), stream);

    // One frame more than the list holds with the pauses and the end frame.
    log.clear();
    stream = sendAndReceive(receiver, words({"w2920"}), 10U, 15U);
    EXPECT_TRUE(log.has(wxLOG_Warning, "The word *w2920* does not fit in the transmission, leaving it out"))
        << log.dump();
    expectFrames(expectedAmbe({}), stream);
    EXPECT_EQ(81U, thread.getFrameCount());
}

TEST_F(VoiceSendTest, EmptyWordListSendsThePausesAndTheText) {
    G2Receiver receiver("127.0.0.27");
    start("127.0.0.27", 42);

    const ReceivedStream stream = sendAndReceive(receiver, wxArrayString(), 13U, 30U);

    EXPECT_TRUE(log.has(wxLOG_Message, "Sending voice \"\", sending text \"It is 13:30\"")) << log.dump();
    ASSERT_EQ(5U, stream.headers.size());
    EXPECT_EQ("TIME", field(stream.headers[0], RX_G2_MY2_OFFSET, 4U));
    expectFrames(expectedAmbe({}), stream);

    // The seventh pause has its sync at frame 63; the eighth then carries the text from
    // sequence number 7, aligned to whole blocks.
    CSlowDataDecoder decoder;
    for (unsigned int f = 63U; f < 80U; f++)
        decoder.addData(stream.frames[f].data.data() + VOICE_FRAME_LENGTH_BYTES, stream.frames[f].seq);
    ASSERT_TRUE(decoder.hasText());
    EXPECT_EQ(wxString(wxT("It is 13:30         ")), decoder.getText());
}

} // namespace
