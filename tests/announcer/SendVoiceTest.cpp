// SPDX-License-Identifier: GPL-2.0-or-later
// Voice-format transmissions: the words' frames between the pauses, the slow data they carry
// (decoded as a radio does, with word boundaries at every phase of a superframe),
// the bound of the frame list and an empty word list.
#include "announcer/RadioSlowData.h"
#include "announcer/SendChecks.h"
#include "announcer/VesperonThread.h"
#include "announcer/VoicePack.h"
#include "dstar/SlowDataDecoder.h"
#include "dstar/SlowDataEncoder.h"
#include "support/G2Receiver.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <set>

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

    // The log line names only what is sent, and what was left out.
    EXPECT_TRUE(log.has(wxLOG_Message,
                        "Sending voice \"w12 two words w50\", sending text \"It is 01:30 PM\", "
                        "words left out: unknown"))
        << log.dump();
    EXPECT_EQ(0U, log.count("does not fit")) << log.dump();
    ASSERT_EQ(5U, stream.headers.size());
    EXPECT_EQ("Q0TEST B", field(stream.headers[0], RX_G2_RPT2_OFFSET, 8U));
    expectFrames(expectedAmbe({{"w12", 12U}, {"two_words", 3U}, {"w50", 50U}}), stream);
    expectPaced(stream, sendStart);
}

// Word lengths that between them start a word (or the closing pause) at every sequence number
// of a superframe: at odd and even numbers, at 20 and at 0, words of one frame, words as long
// as a superframe and longer, and words that add nothing (unknown, or indexed with no frames).
struct PhaseCase {
    const char* what;
    std::vector<VoiceWord> pack;
    std::vector<const char*> spoken; // what the announcement asks for, in order
};

std::vector<VoiceWord> wordsOf(unsigned int count, unsigned int frames) {
    std::vector<VoiceWord> out;
    for (unsigned int i = 0U; i < count; i++)
        out.push_back({"w" + std::to_string(i), frames});
    return out;
}

std::vector<const char*> namesOf(const std::vector<VoiceWord>& pack) {
    std::vector<const char*> out;
    for (const VoiceWord& word : pack)
        out.push_back(word.name.c_str());
    return out;
}

const std::vector<PhaseCase>& phaseCases() {
    static std::vector<PhaseCase> cases;
    if (cases.empty()) {
        cases.push_back({"one-frame words", wordsOf(21U, 1U), {}});
        cases.push_back({"two-frame words", wordsOf(11U, 2U), {}});
        cases.push_back({"three-frame words", wordsOf(7U, 3U), {}});
        cases.push_back(
            {"words longer than a superframe", {{"w50", 50U}, {"w1", 1U}, {"w64", 64U}, {"w22", 22U}}, {}});
        cases.push_back(
            {"words of a superframe and two", {{"a", 21U}, {"b", 21U}, {"c", 20U}, {"d", 42U}}, {}});
        cases.push_back({"words that add no frames", {{"w5", 5U}, {"empty", 0U}, {"w7", 7U}}, {}});
        for (PhaseCase& c : cases)
            c.spoken = namesOf(c.pack);
        cases.back().spoken = {"w5", "unknown", "empty", "w7", "unknown"};
    }
    return cases;
}

// Where each spoken word and the closing pause start, as sequence numbers.
std::set<unsigned int> boundaryPhases(const PhaseCase& c) {
    std::set<unsigned int> phases;
    unsigned int frame = PAUSE_FRAMES;
    for (const char* name : c.spoken) {
        for (const VoiceWord& word : c.pack) {
            if (word.name == name && word.frames > 0U) {
                phases.insert(frame % 21U);
                frame += word.frames;
            }
        }
    }
    phases.insert(frame % 21U);
    return phases;
}

TEST(VoicePhaseTableTest, WordsStartAtEverySequenceNumberOfASuperframe) {
    std::set<unsigned int> phases;
    for (const PhaseCase& c : phaseCases()) {
        const std::set<unsigned int> own = boundaryPhases(c);
        phases.insert(own.begin(), own.end());
    }
    EXPECT_EQ(21U, phases.size());
    EXPECT_EQ(0U, *phases.begin());
    EXPECT_EQ(20U, *phases.rbegin());
}

// Superframe 0 carries the header copy from its first byte, superframe 1 the text, superframe 2
// the header copy again and so on, whatever words the superframes span: the slow data of each
// frame follows from its place in the transmission alone, and a radio decodes every superframe.
TEST_F(VoiceSendTest, SlowDataFollowsTheSuperframesOfTheTransmission) {
    G2Receiver receiver("127.0.1.2");

    CHeaderData header;
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    header.setYourCall(wxT("CQCQCQ  "));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setRptCall2(wxT("Q0TEST  "));

    for (const PhaseCase& c : phaseCases()) {
        SCOPED_TRACE(c.what);
        const VoicePack rowPack(c.pack);
        home.write("TIME_en_GB.ambe", rowPack.data());
        home.write("TIME_en_GB.indx", rowPack.index());
        CVesperonThread announcer;
        announcer.setGateway(wxT("Q0TEST"), false, true, false, false, false, wxT("127.0.1.2"));
        ASSERT_TRUE(announcer.loadAMBE()) << log.dump();

        wxArrayString list;
        for (const char* word : c.spoken)
            list.Add(wxString::FromUTF8(word));
        receiver.clear();
        EXPECT_TRUE(announcer.send(list, 0U, 15U));
        ASSERT_TRUE(receiver.waitForEnds(1U, 5000ms));
        receiver.waitForQuiet(100ms, 1000ms);
        const std::vector<ReceivedStream> streams = receiver.streams();
        ASSERT_EQ(1U, streams.size());
        const ReceivedStream& stream = streams[0];

        // The voice stays as it was: the pauses, each known word whole, the end frame.
        std::vector<VoiceWord> sent;
        for (const char* name : c.spoken) {
            for (const VoiceWord& word : c.pack) {
                if (word.name == name)
                    sent.push_back(word);
            }
        }
        std::vector<std::vector<uint8_t>> ambe(PAUSE_FRAMES, silenceBytes());
        for (const VoiceWord& word : sent) {
            for (unsigned int f = 0U; f < word.frames; f++)
                ambe.push_back(rowPack.frameOf(word.name, f));
        }
        ambe.insert(ambe.end(), PAUSE_FRAMES, silenceBytes());
        expectFrames(ambe, stream);

        CSlowDataEncoder expected;
        expected.setHeaderData(header);
        expected.setTextData(wxT("It is 12:15 AM"));
        for (size_t k = 0U; k + 1U < stream.frames.size(); k++) {
            std::vector<uint8_t> bytes(3U);
            if (k % 21U == 0U) {
                bytes = syncBytes();
                expected.sync();
            } else if ((k / 21U) % 2U == 0U) {
                expected.getHeaderData(bytes.data());
            } else {
                expected.getTextData(bytes.data());
            }
            EXPECT_EQ(bytes, slowDataOf(stream.frames[k]))
                << "frame " << k << ", sequence number " << k % 21U;
        }

        radioslowdata::expectRadioDecodes(stream, "It is 12:15 AM", "Q0TEST  ");
    }
}

TEST_F(VoiceSendTest, WordsThatDoNotFitAreLeftOutAndTheTransmissionStillCloses) {
    G2Receiver receiver("127.0.0.26");
    start("127.0.0.26");

    // w2915 alone would fit (40 + 2915 + 40 + 1 = 2996 frames) but not after w10; w5 still does.
    ReceivedStream stream = sendAndReceive(receiver, words({"w10", "w2915", "w5"}), 10U, 15U);
    EXPECT_TRUE(log.has(wxLOG_Warning, "The word *w2915* does not fit in the transmission, leaving it out"))
        << log.dump();
    EXPECT_EQ(1U, log.count("does not fit")) << log.dump();
    EXPECT_TRUE(log.has(wxLOG_Message,
                        "Sending voice \"w10 w5\", sending text \"It is 10:15 AM\", words left out: w2915"))
        << log.dump();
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

    // The shortest voice transmission still brings a radio the header copy twice and the text.
    radioslowdata::expectRadioDecodes(stream, "It is 13:30", "Q0TEST  ");
}

} // namespace
