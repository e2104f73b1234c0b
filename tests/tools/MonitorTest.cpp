// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor's own pieces, in-process: the voice pack reader, the word recogniser, the
// JSON writer, the per-stream statistics, the datagram monitor and the printed forms.
#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "dstar/SlowDataEncoder.h"
#include "support/JsonReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/JsonWriter.h"
#include "tools/monitor/MonitorLog.h"
#include "tools/monitor/MonitorReporter.h"
#include "tools/monitor/MonitorSocket.h"
#include "tools/monitor/MonitorTool.h"
#include "tools/monitor/PortOwner.h"
#include "tools/monitor/ReportFormatter.h"
#include "tools/monitor/TransmissionReport.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <arpa/inet.h>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

AMBEFrame frameOf(unsigned char value) {
    AMBEFrame frame;
    frame.fill(value);
    return frame;
}

AMBEFrame silence() {
    AMBEFrame frame;
    std::copy(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + VOICE_FRAME_LENGTH_BYTES, frame.begin());
    return frame;
}

// A frame list from a compact form: 0 stands for silence, anything else for a frame filled
// with that value.
std::vector<AMBEFrame> frames(const std::vector<int>& values) {
    std::vector<AMBEFrame> result;
    for (int value : values)
        result.push_back(value == 0 ? silence() : frameOf(static_cast<unsigned char>(value)));
    return result;
}

CPackWord word(const char* name, const std::vector<int>& values) {
    return CPackWord{wxString::FromUTF8(name), frames(values)};
}

std::vector<std::string> toStrings(const wxArrayString& words) {
    std::vector<std::string> result;
    for (const wxString& w : words)
        result.push_back(w.ToStdString());
    return result;
}

std::string ambeFile(const std::vector<AMBEFrame>& list, const std::string& tail = std::string()) {
    std::string data = "AMBE";
    for (const AMBEFrame& frame : list)
        data.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    return data + tail;
}

in_addr address(const char* dotted) {
    in_addr result;
    result.s_addr = ::inet_addr(dotted);
    return result;
}

const in_addr SENDER = address("127.0.0.1");
const unsigned int SENDER_PORT = 5555U;

using Datagram = std::vector<unsigned char>;

// A transmission as the announcer sends it for one module: five headers with check bytes,
// then the voice frames with sync, header and text slow data in turn per superframe, then
// the end frame.
struct Transmission {
    std::vector<Datagram> headers;
    std::vector<Datagram> frames; // the end frame last
};

CHeaderData stationHeader(unsigned int id) {
    CHeaderData header;
    header.setMyCall1(wxT("Q0TEST"));
    header.setMyCall2(wxT("TIME"));
    header.setYourCall(wxT("CQCQCQ"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setRptCall2(wxT("Q0TEST A"));
    header.setId(id);
    return header;
}

Transmission buildTransmission(unsigned int id, const std::vector<AMBEFrame>& voice, const wxString& text) {
    Transmission transmission;
    const CHeaderData header = stationHeader(id);

    Datagram datagram(G2_HEADER_LENGTH_BYTES);
    header.getG2Data(datagram.data(), G2_HEADER_LENGTH_BYTES, true);
    transmission.headers.assign(5U, datagram);

    CSlowDataEncoder encoder;
    CHeaderData slowHeader = header;
    slowHeader.setRptCall2(wxT("Q0TEST"));
    encoder.setHeaderData(slowHeader);
    encoder.setTextData(text);

    bool headerData = false;
    unsigned int seq = 0U;
    for (const AMBEFrame& ambe : voice) {
        unsigned char data[DV_FRAME_LENGTH_BYTES];
        std::copy(ambe.begin(), ambe.end(), data);
        if (seq == 0U) {
            std::copy(DATA_SYNC_BYTES, DATA_SYNC_BYTES + DATA_FRAME_LENGTH_BYTES,
                      data + VOICE_FRAME_LENGTH_BYTES);
            encoder.sync();
            headerData = !headerData;
        } else if (headerData) {
            encoder.getHeaderData(data + VOICE_FRAME_LENGTH_BYTES);
        } else {
            encoder.getTextData(data + VOICE_FRAME_LENGTH_BYTES);
        }
        CAMBEData frame;
        frame.setId(id);
        frame.setSeq(seq);
        frame.setData(data, DV_FRAME_LENGTH_BYTES);
        Datagram voiceDatagram(G2_VOICE_LENGTH_BYTES);
        frame.getG2Data(voiceDatagram.data(), G2_VOICE_LENGTH_BYTES);
        transmission.frames.push_back(voiceDatagram);
        seq = (seq + 1U) % FRAMES_PER_SUPERFRAME;
    }

    CAMBEData end;
    end.setId(id);
    end.setSeq(seq);
    end.setEnd(true);
    end.setData(END_PATTERN_BYTES, DV_FRAME_LENGTH_BYTES);
    Datagram endDatagram(G2_VOICE_LENGTH_BYTES);
    end.getG2Data(endDatagram.data(), G2_VOICE_LENGTH_BYTES);
    transmission.frames.push_back(endDatagram);
    return transmission;
}

// 40 frames of silence, the words, 40 frames of silence, as a voice announcement has them.
std::vector<AMBEFrame> announcement(const std::vector<CPackWord>& words) {
    std::vector<AMBEFrame> voice(40U, silence());
    for (const CPackWord& w : words)
        voice.insert(voice.end(), w.frames.begin(), w.frames.end());
    voice.insert(voice.end(), 40U, silence());
    return voice;
}

G2DatagramKind feed(CG2Monitor& monitor, const Datagram& datagram, double when, const in_addr& from = SENDER,
                    unsigned int port = SENDER_PORT) {
    wxString reason;
    return monitor.receive(datagram.data(), static_cast<unsigned int>(datagram.size()), from, port, when,
                           reason);
}

// Headers at `start`, frame k at start + 20 (k + 1) + late(k).
template <typename Late>
void feedPaced(CG2Monitor& monitor, const Transmission& transmission, double start, Late late) {
    for (const Datagram& header : transmission.headers)
        feed(monitor, header, start);
    for (size_t k = 0U; k < transmission.frames.size(); k++)
        feed(monitor, transmission.frames[k], start + 20.0 * static_cast<double>(k + 1U) + late(k));
}

// A small pack for whole announcements (a function: built after static initialisation).
std::vector<CPackWord> testPack() {
    return {word("it_is", {11, 12}), word("two", {21}), word("thirty", {31, 32, 33}), word("p_m", {41})};
}

} // namespace

// --- Voice pack reader ---

TEST(MonitorVoicePack, EveryWordWithItsFramesFromTheNamedDirectory) {
    TempDir dir;
    dir.write("TIME_de_DE.ambe", ambeFile(frames({1, 2, 3, 4, 5, 6}), "tail!"));
    dir.write("TIME_de_DE.indx", "# comment 0 1\n"
                                 "zwei 1 2\n"
                                 "eins 0 1\n"
                                 "eins 3 1\n"
                                 "weit 4 9\n"
                                 "leer 2 0\n");
    LogCapture log;
    CVoicePackReader reader;
    ASSERT_TRUE(reader.load(wxString::FromUTF8(dir.path().c_str()), LANGUAGE_DE_DE_2)) << log.dump();

    // The announcer's rules: a later line replaces, a line outside the data is refused.
    EXPECT_TRUE(log.has(wxLOG_Error, "The start or end for *weit* is out of range, start: 4, end: 13"))
        << log.dump();
    const std::vector<CPackWord>& words = reader.getWords();
    ASSERT_EQ(words.size(), 3U);
    EXPECT_EQ(words[0].word, "eins");
    EXPECT_EQ(words[0].frames, frames({4}));
    EXPECT_EQ(words[1].word, "leer");
    EXPECT_TRUE(words[1].frames.empty());
    EXPECT_EQ(words[2].word, "zwei");
    EXPECT_EQ(words[2].frames, frames({2, 3}));
}

TEST(MonitorVoicePack, APackLargerThanOneTransmissionIsReadWhole) {
    // Four words of 1000 frames overflow the announcer's frame list; a word of 3001 frames
    // can never be sent.
    std::vector<AMBEFrame> data;
    std::string index;
    for (unsigned char w = 1U; w <= 4U; w++) {
        index += "w" + std::to_string(w) + " " + std::to_string(data.size()) + " 1000\n";
        for (unsigned int i = 0U; i < 1000U; i++) {
            AMBEFrame frame = frameOf(w);
            frame[1] = static_cast<unsigned char>(i & 0xFFU);
            data.push_back(frame);
        }
    }
    index += "huge 0 3001\n";
    TempDir dir;
    dir.write("TIME_fr_FR.ambe", ambeFile(data, std::string(9U, 'x')));
    dir.write("TIME_fr_FR.indx", index);

    LogCapture log;
    CVoicePackReader reader;
    ASSERT_TRUE(reader.load(wxString::FromUTF8(dir.path().c_str()), LANGUAGE_FR_FR)) << log.dump();
    EXPECT_TRUE(
        log.has(wxLOG_Warning, "The word *huge* is longer than one transmission and cannot be recognised"))
        << log.dump();
    const std::vector<CPackWord>& words = reader.getWords();
    ASSERT_EQ(words.size(), 4U);
    for (unsigned int w = 0U; w < 4U; w++) {
        EXPECT_EQ(words[w].word, "w" + std::to_string(w + 1U));
        EXPECT_TRUE(std::equal(words[w].frames.begin(), words[w].frames.end(), data.begin() + 1000 * w,
                               data.begin() + 1000 * (w + 1U)))
            << w;
    }
}

TEST(MonitorVoicePack, MissingOrBadFilesFail) {
    const struct {
        const char* what;
        VOICE_MODE mode;
        const char* ambe; // nullptr: no file
        const char* indx;
        const char* reason; // %s is the directory
    } cases[] = {
        {"no data file", VOICE_MODE_DSTAR, nullptr, "a 0 1\n", "File %s/TIME_en_GB.ambe not readable"},
        {"wrong header", VOICE_MODE_DSTAR, "ABME123456789", "a 0 1\n",
         "Invalid header from %s/TIME_en_GB.ambe"},
        {"no index", VOICE_MODE_DSTAR, "AMBE123456789", nullptr, "File %s/TIME_en_GB.indx not readable"},
        {"a DMR header in a D-STAR pack", VOICE_MODE_DSTAR, "AMB2123456789", "a 0 1\n",
         "Invalid header from %s/TIME_en_GB.ambe"},
        {"a D-STAR header in a DMR pack", VOICE_MODE_DMR, "AMBE123456789", "a 0 1\n",
         "Invalid header from %s/DMR_en_GB.ambe"},
        {"no DMR index", VOICE_MODE_DMR, "AMB2123456789", nullptr, "File %s/DMR_en_GB.indx not readable"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string stem = c.mode == VOICE_MODE_DMR ? "DMR_en_GB" : "TIME_en_GB";
        if (c.ambe != nullptr)
            dir.write(stem + ".ambe", c.ambe);
        if (c.indx != nullptr)
            dir.write(stem + ".indx", c.indx);
        const wxString path = wxString::FromUTF8(dir.path().c_str());
        LogCapture log;
        CVoicePackReader reader;
        EXPECT_FALSE(reader.load(path, LANGUAGE_EN_GB_2, c.mode)) << c.what;
        EXPECT_TRUE(log.has(wxLOG_Message, wxString::Format(c.reason, path).ToStdString()))
            << c.what << log.dump();
        EXPECT_TRUE(
            log.has(wxLOG_Error, "Cannot load the voice pack " + stem + " from " + path.ToStdString()))
            << c.what << log.dump();
        EXPECT_TRUE(reader.getWords().empty()) << c.what;
    }
}

// --- Word recogniser ---

TEST(MonitorWords, FramesMapBackToWords) {
    const std::vector<CPackWord> pack = {
        word("one", {1}),    word("two", {2, 3}),  word("twenty", {2, 3, 4}), word("ab", {7, 8}),
        word("bc", {8, 9}),  word("a", {7}),       word("softly", {0, 60}),   word("hush", {0, 0}),
        word("first", {70}), word("second", {70}), word("nothing", {}),
    };
    const CWordRecogniser recogniser(pack);
    const struct {
        const char* what;
        std::vector<int> frames;
        std::vector<std::string> words;
        unsigned int unknown;
    } cases[] = {
        {"pauses around and between words", {0, 0, 1, 0, 2, 3, 0}, {"one", "two"}, 0U},
        {"words back to back", {1, 2, 3, 1}, {"one", "two", "one"}, 0U},
        {"the longer word that begins like a shorter one", {2, 3, 4}, {"twenty"}, 0U},
        {"the shorter word when the longer one breaks off", {2, 3, 5}, {"two", "?"}, 1U},
        {"overlapping words: the reading that explains every frame", {7, 8, 9}, {"a", "bc"}, 0U},
        {"a run of unknown frames shows once", {0, 50, 51, 0, 1, 52}, {"?", "one", "?"}, 3U},
        {"a word cut short is unknown", {2}, {"?"}, 1U},
        {"a word that starts with silence", {0, 0, 60}, {"softly"}, 0U},
        {"silence alone is a pause, never a word", {0, 0, 0, 0}, {}, 0U},
        {"frames shared by two words: the first in the pack", {70}, {"first"}, 0U},
        {"nothing received", {}, {}, 0U},
    };
    for (const auto& c : cases) {
        unsigned int unknown = 99U;
        EXPECT_EQ(toStrings(recogniser.recognise(frames(c.frames), unknown)), c.words) << c.what;
        EXPECT_EQ(unknown, c.unknown) << c.what;
    }
}

TEST(MonitorWords, ALongAnnouncementIsReadWordForWord) {
    const std::vector<CPackWord> pack = testPack();
    const CWordRecogniser recogniser(pack);
    std::vector<CPackWord> spoken = {pack[0], pack[1], pack[2], pack[3], pack[1], pack[1]};
    unsigned int unknown = 99U;
    EXPECT_EQ(toStrings(recogniser.recognise(announcement(spoken), unknown)),
              (std::vector<std::string>{"it_is", "two", "thirty", "p_m", "two", "two"}));
    EXPECT_EQ(unknown, 0U);
}

// --- JSON ---

TEST(MonitorJson, StringsAreEscapedToAscii) {
    const struct {
        wxString text;
        const char* quoted;
    } cases[] = {
        {wxT(""), "\"\""},
        {wxT("It is 02:30 PM      "), "\"It is 02:30 PM      \""},
        {wxT("say \"hi\" \\ bye"), "\"say \\\"hi\\\" \\\\ bye\""},
        {wxT("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\""},
        {wxString(wxT("a\x01")) + wxUniChar(0x1F) + wxUniChar(0x7F), "\"a\\u0001\\u001f\\u007f\""},
        {wxString(wxUniChar(0U)) + wxT("x"), "\"\\u0000x\""},
        {wxString::FromUTF8("Q0\xC3\xA9T"), "\"Q0\\u00e9T\""},
        {wxString::FromUTF8("\xE2\x82\xAC"), "\"\\u20ac\""},
        {wxString::FromUTF8("\xF0\x9F\x98\x80"), "\"\\ud83d\\ude00\""},
    };
    for (const auto& c : cases) {
        const std::string quoted = CJsonWriter::quote(c.text);
        EXPECT_EQ(quoted, c.quoted);
        // And a reader gets the very text back.
        JsonValue value;
        std::string error;
        ASSERT_TRUE(parseJson(quoted, value, error)) << quoted << ": " << error;
        const wxScopedCharBuffer utf8 = c.text.utf8_str();
        EXPECT_EQ(value.text, std::string(utf8.data(), utf8.length())) << quoted;
    }
}

TEST(MonitorJson, CommasAndNesting) {
    CJsonWriter json;
    json.beginObject();
    json.addNumber("n", 42U);
    json.beginArray("list");
    json.addNumber(nullptr, 1U);
    json.addString(nullptr, wxT("x"));
    json.addNull(nullptr);
    json.beginObject(nullptr);
    json.endObject();
    json.endArray();
    json.beginObject("inner");
    json.addBool("yes", true);
    json.addBool("no", false);
    json.endObject();
    json.beginArray("empty");
    json.endArray();
    json.addDecimal("d", 12.34);
    json.addDecimal("negative", -0.04);
    json.addDecimal("infinite", HUGE_VAL);
    json.endObject();
    EXPECT_EQ(json.str(), "{\"n\":42,\"list\":[1,\"x\",null,{}],\"inner\":{\"yes\":true,\"no\":false},"
                          "\"empty\":[],\"d\":12.3,\"negative\":-0.0,\"infinite\":null}");
}

// --- Pacing statistics ---

TEST(MonitorLateness, MedianPercentileMaximumAndEarlyFrames) {
    EXPECT_FALSE(CTransmissionReport::computeLateness({}).valid);

    const CLatenessStatistics one = CTransmissionReport::computeLateness({3.5});
    EXPECT_TRUE(one.valid);
    EXPECT_DOUBLE_EQ(one.median, 3.5);
    EXPECT_DOUBLE_EQ(one.p99, 3.5);
    EXPECT_DOUBLE_EQ(one.max, 3.5);

    const CLatenessStatistics even = CTransmissionReport::computeLateness({4.0, 1.0, 3.0, 2.0});
    EXPECT_DOUBLE_EQ(even.median, 2.5);
    EXPECT_DOUBLE_EQ(even.p99, 4.0);

    // Nearest rank: of 200 values the 198th, of 100 the 99th.
    std::vector<double> values;
    for (int i = 199; i >= 0; i--)
        values.push_back(i);
    const CLatenessStatistics many = CTransmissionReport::computeLateness(values);
    EXPECT_DOUBLE_EQ(many.median, 99.5);
    EXPECT_DOUBLE_EQ(many.p99, 197.0);
    EXPECT_DOUBLE_EQ(many.max, 199.0);
    values.resize(100U);
    EXPECT_DOUBLE_EQ(CTransmissionReport::computeLateness(values).p99, 198.0);

    // Early only beyond the jitter of taking arrival times.
    EXPECT_EQ(CTransmissionReport::computeLateness({-20.0, -5.1, -5.0, -1.0, 0.0, 7.0}).early, 2U);
}

// --- Datagram monitor ---

TEST(MonitorStreams, AVoiceAnnouncementIsReportedInFullAtItsEndFrame) {
    const std::vector<CPackWord> pack = testPack();
    const CWordRecogniser recogniser(pack);
    CG2Monitor monitor(&recogniser);
    const std::vector<CPackWord> spoken = {pack[0], pack[1], pack[2], pack[3]};
    const Transmission sent = buildTransmission(0xBEEFU, announcement(spoken), wxT("It is 02:30 PM"));
    ASSERT_EQ(sent.frames.size(), 88U);

    // Every frame 1.5 ms late, but frame 10 by 9 ms, frame 20 by 4 ms and the last by 0.25 ms.
    feedPaced(monitor, sent, 1000.0, [&](size_t k) {
        return k == 10U ? 9.0 : k == 20U ? 4.0 : k + 1U == sent.frames.size() ? 0.25 : 1.5;
    });
    EXPECT_EQ(monitor.getOpenCount(), 0U);

    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    const CTransmissionSummary& s = finished[0];
    EXPECT_EQ(s.streamId, 0xBEEFU);
    EXPECT_EQ(s.source, "127.0.0.1:5555");
    ASSERT_TRUE(s.hasHeader);
    EXPECT_EQ(s.header.myCall1, "Q0TEST  ");
    EXPECT_EQ(s.header.myCall2, "TIME");
    EXPECT_EQ(s.header.yourCall, "CQCQCQ  ");
    EXPECT_EQ(s.header.rptCall1, "Q0TEST G");
    EXPECT_EQ(s.header.rptCall2, "Q0TEST A");
    EXPECT_EQ(s.header.flag1, 0U);
    EXPECT_TRUE(s.headerCheckValid);
    EXPECT_EQ(s.headerRepeats, 5U);
    EXPECT_EQ(s.frames, 88U);
    EXPECT_EQ(s.sequenceGaps, 0U);
    EXPECT_EQ(s.missingFrames, 0U);
    EXPECT_TRUE(s.endSeen);
    ASSERT_TRUE(s.hasText);
    EXPECT_EQ(s.text, "It is 02:30 PM      ");
    ASSERT_TRUE(s.hasSlowHeader);
    EXPECT_TRUE(s.slowHeaderCheckValid);
    EXPECT_EQ(s.slowHeader.myCall1, "Q0TEST  ");
    EXPECT_EQ(s.slowHeader.rptCall2, "Q0TEST  ");
    EXPECT_DOUBLE_EQ(s.durationMs, 88 * 20.0 + 0.25);
    ASSERT_TRUE(s.lateness.valid);
    EXPECT_DOUBLE_EQ(s.lateness.median, 1.5);
    // Of 88 frames the 99th percentile is the latest.
    EXPECT_DOUBLE_EQ(s.lateness.p99, 9.0);
    EXPECT_DOUBLE_EQ(s.lateness.max, 9.0);
    EXPECT_EQ(s.lateness.early, 0U);
    ASSERT_TRUE(s.hasWords);
    EXPECT_EQ(toStrings(s.words), (std::vector<std::string>{"it_is", "two", "thirty", "p_m"}));
    EXPECT_EQ(s.unknownFrames, 0U);
    EXPECT_EQ(s.malformed, 0U);

    EXPECT_TRUE(monitor.takeFinished().empty());
}

TEST(MonitorStreams, LostRepeatedAndEarlyFrames) {
    CG2Monitor monitor;
    Transmission sent = buildTransmission(7U, std::vector<AMBEFrame>(50U, silence()), wxT("x"));
    // Frames 5 and 6 lost, frame 30 lost, frame 40 arrives twice; the rest on time but for
    // frame 45, which comes 12 ms before its time.
    std::vector<Datagram> received;
    std::vector<double> when;
    for (size_t k = 0U; k < sent.frames.size(); k++) {
        if (k == 5U || k == 6U || k == 30U)
            continue;
        received.push_back(sent.frames[k]);
        when.push_back(20.0 * static_cast<double>(k + 1U) + (k == 45U ? -12.0 : 0.5));
        if (k == 40U) {
            received.push_back(sent.frames[k]);
            when.push_back(when.back() + 1.0);
        }
    }
    for (const Datagram& header : sent.headers)
        feed(monitor, header, 0.0);
    for (size_t i = 0U; i < received.size(); i++)
        feed(monitor, received[i], when[i]);

    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    const CTransmissionSummary& s = finished[0];
    EXPECT_EQ(s.frames, 49U);
    EXPECT_EQ(s.sequenceGaps, 3U);
    EXPECT_EQ(s.missingFrames, 3U);
    EXPECT_TRUE(s.endSeen);
    // Frames after a loss keep their place on the grid: only the repeat and the early frame
    // stand out.
    EXPECT_DOUBLE_EQ(s.lateness.median, 0.5);
    EXPECT_DOUBLE_EQ(s.lateness.max, 1.5);
    EXPECT_EQ(s.lateness.early, 1U);
    EXPECT_FALSE(s.hasWords);
}

TEST(MonitorStreams, ABadCheckInAnyHeaderRepeatMakesTheHeaderInvalid) {
    CG2Monitor monitor;
    Transmission sent = buildTransmission(9U, std::vector<AMBEFrame>(3U, silence()), wxT("x"));
    sent.headers[3][G2_HEADER_LENGTH_BYTES - 1U] ^= 0x01U;
    feedPaced(monitor, sent, 0.0, [](size_t) { return 0.0; });
    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_FALSE(finished[0].headerCheckValid);
    EXPECT_EQ(finished[0].headerRepeats, 5U);
    EXPECT_EQ(finished[0].header.myCall1, "Q0TEST  ");
    // Three frames carry no whole text or header copy.
    EXPECT_FALSE(finished[0].hasText);
    EXPECT_FALSE(finished[0].hasSlowHeader);
}

TEST(MonitorStreams, AStreamWithoutEndFrameEndsAfterTwoSecondsOfSilence) {
    EXPECT_EQ(SILENCE_TIMEOUT_MS, 2000.0);
    CG2Monitor monitor;
    Transmission sent = buildTransmission(11U, std::vector<AMBEFrame>(5U, silence()), wxT("x"));
    sent.frames.pop_back();
    feedPaced(monitor, sent, 0.0, [](size_t) { return 0.0; });
    const double last = 20.0 * 5.0;

    monitor.expire(last + SILENCE_TIMEOUT_MS - 1.0);
    EXPECT_TRUE(monitor.takeFinished().empty());
    EXPECT_EQ(monitor.getOpenCount(), 1U);

    monitor.expire(last + SILENCE_TIMEOUT_MS);
    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_FALSE(finished[0].endSeen);
    EXPECT_EQ(finished[0].frames, 5U);
    EXPECT_EQ(monitor.getOpenCount(), 0U);
}

// A stream that never ends keeps the timing and voice of its first frames only, however many
// more arrive; every frame is still counted and sequence-checked.
TEST(MonitorStreams, AStreamKeepsItsFirstFramesAndCountsTheRest) {
    const std::vector<CPackWord> pack = testPack();
    const CWordRecogniser recogniser(pack);
    CG2Monitor monitor(&recogniser);
    std::vector<AMBEFrame> voice = announcement(pack);
    const size_t announced = voice.size();
    voice.resize(REPORT_KEPT_FRAMES * 4U, frameOf(0x77U));
    Transmission sent = buildTransmission(9U, voice, wxT("endless"));
    sent.frames.pop_back();
    // Frames past the kept ones come 50 ms late: they must not move the lateness.
    feedPaced(monitor, sent, 0.0, [](size_t k) { return k < REPORT_KEPT_FRAMES ? 0.0 : 50.0; });

    monitor.finishAll();
    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    const CTransmissionSummary& s = finished[0];
    EXPECT_EQ(s.frames, REPORT_KEPT_FRAMES * 4U);
    EXPECT_EQ(s.framesKept, REPORT_KEPT_FRAMES);
    EXPECT_EQ(s.sequenceGaps, 0U);
    EXPECT_FALSE(s.endSeen);
    ASSERT_TRUE(s.lateness.valid);
    EXPECT_LT(s.lateness.max, 1.0);
    EXPECT_NEAR(s.durationMs, 20.0 * REPORT_KEPT_FRAMES * 4U + 50.0, 0.001);
    // The words of the announcement and then the unknown frames up to the kept 3000.
    EXPECT_EQ(toStrings(s.words), (std::vector<std::string>{"it_is", "two", "thirty", "p_m", "?"}));
    EXPECT_EQ(s.unknownFrames, REPORT_KEPT_FRAMES - announced);
}

// Streams that are opened and never ended are capped: one more finishes the oldest.
TEST(MonitorStreams, OpenStreamsAreCappedOldestFinishedFirst) {
    CG2Monitor monitor;
    for (unsigned int n = 0U; n < MAX_OPEN_STREAMS + 2U; n++) {
        Transmission sent = buildTransmission(1000U + n, frames({1, 2}), wxT("x"));
        sent.frames.pop_back();
        feedPaced(monitor, sent, 10.0 * n, [](size_t) { return 0.0; });
        EXPECT_LE(monitor.getOpenCount(), MAX_OPEN_STREAMS);
    }
    EXPECT_EQ(monitor.getOpenCount(), MAX_OPEN_STREAMS);
    const std::vector<CTransmissionSummary> closed = monitor.takeFinished();
    ASSERT_EQ(closed.size(), 2U);
    EXPECT_EQ(closed[0].streamId, 1000U);
    EXPECT_EQ(closed[1].streamId, 1001U);
    EXPECT_EQ(closed[0].frames, 2U);
    EXPECT_FALSE(closed[0].endSeen);

    // A stream that goes on is not new: it stays open.
    feed(monitor, buildTransmission(1000U + MAX_OPEN_STREAMS + 1U, frames({3}), wxT("x")).frames[0], 2000.0);
    EXPECT_TRUE(monitor.takeFinished().empty());
    EXPECT_EQ(monitor.getOpenCount(), MAX_OPEN_STREAMS);
}

// An empty datagram is malformed: counted, reported with the next transmission, no stream.
TEST(MonitorStreams, AnEmptyDatagramIsMalformed) {
    CG2Monitor monitor;
    const unsigned char none[1] = {0U};
    for (unsigned int n = 0U; n < 1000U; n++) {
        wxString reason;
        EXPECT_EQ(monitor.receive(none, 0U, SENDER, SENDER_PORT, 1.0, reason), G2DatagramKind::MALFORMED);
        EXPECT_EQ(reason, "neither a header (56 bytes) nor a voice frame (27 bytes)");
    }
    EXPECT_EQ(monitor.getMalformedCount(), 1000U);
    EXPECT_EQ(monitor.getOpenCount(), 0U);
    feedPaced(monitor, buildTransmission(5U, frames({1}), wxT("x")), 10.0, [](size_t) { return 0.0; });
    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].malformed, 1000U);
}

TEST(MonitorStreams, StreamsAreToldApartBySenderAndStreamId) {
    CG2Monitor monitor;
    const Transmission a = buildTransmission(100U, std::vector<AMBEFrame>(4U, silence()), wxT("a"));
    const Transmission c = buildTransmission(300U, std::vector<AMBEFrame>(2U, silence()), wxT("c"));
    const in_addr other = address("127.0.0.2");

    // Module A and C interleaved as the announcer sends them, and a stream with A's id from
    // another sender, which never ends.
    for (const Datagram& header : a.headers)
        feed(monitor, header, 0.0);
    for (const Datagram& header : c.headers)
        feed(monitor, header, 0.0);
    feed(monitor, a.headers[0], 1.0, other);
    for (size_t k = 0U; k < a.frames.size(); k++) {
        feed(monitor, a.frames[k], 20.0 * (k + 1U));
        if (k < c.frames.size())
            feed(monitor, c.frames[k], 20.0 * (k + 1U));
        feed(monitor, a.frames[0], 20.0 * (k + 1U), other);
    }

    std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 2U);
    EXPECT_EQ(finished[0].streamId, 300U);
    EXPECT_EQ(finished[0].frames, 3U);
    EXPECT_EQ(finished[1].streamId, 100U);
    EXPECT_EQ(finished[1].frames, 5U);
    EXPECT_EQ(finished[1].headerRepeats, 5U);

    monitor.finishAll();
    finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].source, "127.0.0.2:5555");
    EXPECT_EQ(finished[0].headerRepeats, 1U);
    EXPECT_EQ(finished[0].frames, 5U);
    // The same frame again and again: a repeat each time, never a new place on the grid.
    EXPECT_EQ(finished[0].sequenceGaps, 4U);
    EXPECT_EQ(finished[0].missingFrames, 0U);
    EXPECT_FALSE(finished[0].endSeen);
}

TEST(MonitorStreams, FramesWithoutHeaderStillMakeATransmission) {
    CG2Monitor monitor;
    const Transmission sent = buildTransmission(12U, std::vector<AMBEFrame>(25U, silence()), wxT("x"));
    // The first three frames and every header were missed.
    for (size_t k = 3U; k < sent.frames.size(); k++)
        feed(monitor, sent.frames[k], 500.0 + 20.0 * k + (k == 10U ? 6.0 : 0.0));
    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    const CTransmissionSummary& s = finished[0];
    EXPECT_FALSE(s.hasHeader);
    EXPECT_EQ(s.headerRepeats, 0U);
    EXPECT_EQ(s.frames, 23U);
    EXPECT_EQ(s.sequenceGaps, 1U);
    EXPECT_EQ(s.missingFrames, 3U);
    // Paced against the first frame received.
    EXPECT_DOUBLE_EQ(s.lateness.median, 0.0);
    EXPECT_DOUBLE_EQ(s.lateness.max, 6.0);
}

TEST(MonitorStreams, MalformedDatagramsAreClassifiedAndNeverOpenAStream) {
    const Transmission sent = buildTransmission(1U, frames({1}), wxT("x"));
    const Datagram header = sent.headers[0];
    const Datagram voice = sent.frames[0];
    auto changed = [](Datagram datagram, size_t offset, unsigned char value) {
        datagram[offset] = value;
        return datagram;
    };
    const std::string wrongLength = "neither a header (56 bytes) nor a voice frame (27 bytes)";
    const struct {
        const char* what;
        Datagram datagram;
        G2DatagramKind kind;
        std::string reason;
    } cases[] = {
        {"header", header, G2DatagramKind::HEADER, ""},
        {"voice frame", voice, G2DatagramKind::VOICE, ""},
        {"end frame with frame number 20", changed(voice, 14U, 0x54U), G2DatagramKind::VOICE, ""},
        {"empty", Datagram(), G2DatagramKind::MALFORMED, wrongLength},
        {"13 bytes", Datagram(13U, 0x44U), G2DatagramKind::MALFORMED, wrongLength},
        {"header one short", Datagram(header.begin(), header.end() - 1), G2DatagramKind::MALFORMED,
         wrongLength},
        {"voice one long",
         [&] {
             Datagram d = voice;
             d.push_back(0U);
             return d;
         }(),
         G2DatagramKind::MALFORMED, wrongLength},
        {"signature", changed(header, 3U, 'X'), G2DatagramKind::MALFORMED, "no DSVT signature"},
        {"voice type in 56 bytes", changed(header, 4U, 0x20U), G2DatagramKind::MALFORMED,
         "type byte 0x20 does not fit a datagram of 56 bytes"},
        {"header type in 27 bytes", changed(voice, 4U, 0x10U), G2DatagramKind::MALFORMED,
         "type byte 0x10 does not fit a datagram of 27 bytes"},
        {"fixed byte", changed(voice, 6U, 0x16U), G2DatagramKind::MALFORMED,
         "unexpected byte 0x16 at offset 6"},
        {"header marker", changed(header, 14U, 0x00U), G2DatagramKind::MALFORMED,
         "unexpected byte 0x00 at offset 14"},
        {"frame number 21", changed(voice, 14U, 21U), G2DatagramKind::MALFORMED,
         "sequence number 21 out of range"},
        {"frame number 31 with end flag", changed(voice, 14U, 0x5FU), G2DatagramKind::MALFORMED,
         "sequence number 31 out of range"},
        {"unknown bit", changed(voice, 14U, 0x80U), G2DatagramKind::MALFORMED,
         "sequence number 128 out of range"},
    };
    for (const auto& c : cases) {
        wxString reason = wxT("stale");
        EXPECT_EQ(CG2Monitor::classify(c.datagram.empty() ? nullptr : c.datagram.data(),
                                       static_cast<unsigned int>(c.datagram.size()), reason),
                  c.kind)
            << c.what;
        EXPECT_EQ(reason.ToStdString(), c.reason) << c.what;

        CG2Monitor monitor;
        feed(monitor, c.datagram, 0.0);
        const size_t streams = monitor.getOpenCount() + monitor.takeFinished().size();
        EXPECT_EQ(streams, c.kind == G2DatagramKind::MALFORMED ? 0U : 1U) << c.what;
        EXPECT_EQ(monitor.getMalformedCount(), c.kind == G2DatagramKind::MALFORMED ? 1U : 0U) << c.what;
    }
}

TEST(MonitorStreams, MalformedDatagramsAreCountedInTheNextReportOnly) {
    CG2Monitor monitor;
    const Transmission first = buildTransmission(1U, frames({1}), wxT("x"));
    const Transmission second = buildTransmission(2U, frames({1}), wxT("x"));
    const Datagram junk(13U, 0xFFU);

    feed(monitor, junk, 0.0);
    feed(monitor, junk, 0.0);
    feedPaced(monitor, first, 0.0, [](size_t) { return 0.0; });
    feedPaced(monitor, second, 100.0, [](size_t) { return 0.0; });
    feed(monitor, junk, 200.0);

    const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
    ASSERT_EQ(finished.size(), 2U);
    EXPECT_EQ(finished[0].malformed, 2U);
    EXPECT_EQ(finished[1].malformed, 0U);
    EXPECT_EQ(monitor.getMalformedCount(), 3U);
}

TEST(MonitorStreams, HeaderCheckOfTheDatagram) {
    Datagram datagram(G2_HEADER_LENGTH_BYTES);
    stationHeader(1U).getG2Data(datagram.data(), G2_HEADER_LENGTH_BYTES, true);
    EXPECT_TRUE(CG2Monitor::isHeaderCheckValid(datagram.data()));
    for (size_t offset : {15U, 40U, 54U, 55U}) {
        Datagram broken = datagram;
        broken[offset] ^= 0x80U;
        EXPECT_FALSE(CG2Monitor::isHeaderCheckValid(broken.data())) << offset;
    }
    // Without check bytes the record writes FF FF, which is no valid check.
    stationHeader(1U).getG2Data(datagram.data(), G2_HEADER_LENGTH_BYTES, false);
    EXPECT_FALSE(CG2Monitor::isHeaderCheckValid(datagram.data()));
}

TEST(MonitorStreams, CallsignBytesOutsideAsciiAreKept) {
    unsigned char radioHeader[RADIO_HEADER_LENGTH_BYTES];
    std::fill(radioHeader, radioHeader + RADIO_HEADER_LENGTH_BYTES, 'A');
    radioHeader[RADIO_HEADER_FLAG1_OFFSET] = 0x40U;
    radioHeader[RADIO_HEADER_MY1_OFFSET] = 0xE9U;
    radioHeader[RADIO_HEADER_MY1_OFFSET + 1U] = 0x00U;
    radioHeader[RADIO_HEADER_MY2_OFFSET + 3U] = 0x07U;
    const CRadioHeaderFields fields = CTransmissionReport::readRadioHeader(radioHeader);
    EXPECT_EQ(fields.flag1, 0x40U);
    EXPECT_EQ(fields.myCall1.length(), 8U);
    EXPECT_EQ(CJsonWriter::quote(fields.myCall1), "\"\\u00e9\\u0000AAAAAA\"");
    EXPECT_EQ(CJsonWriter::quote(fields.myCall2), "\"AAA\\u0007\"");
}

// --- Printed forms ---

namespace {
CTransmissionSummary fullSummary() {
    CTransmissionSummary s;
    s.streamId = 0xB0F3U;
    s.source = wxT("127.0.0.1:37524");
    s.hasHeader = true;
    s.header.myCall1 = wxT("Q0TEST  ");
    s.header.myCall2 = wxT("TIME");
    s.header.yourCall = wxT("CQCQCQ  ");
    s.header.rptCall1 = wxT("Q0TEST G");
    s.header.rptCall2 = wxT("Q0TEST A");
    s.header.flag3 = 0x01U;
    s.headerCheckValid = true;
    s.headerRepeats = 5U;
    s.frames = 88U;
    s.framesKept = 88U;
    s.sequenceGaps = 1U;
    s.missingFrames = 2U;
    s.endSeen = true;
    s.hasText = true;
    s.text = wxT("It is \"02:30\" PM    ");
    s.hasSlowHeader = true;
    s.slowHeader = s.header;
    s.slowHeader.rptCall2 = wxT("Q0TEST  ");
    s.slowHeaderCheckValid = false;
    s.durationMs = 1760.26;
    s.lateness.valid = true;
    s.lateness.median = 3.94;
    s.lateness.p99 = 10.0;
    s.lateness.max = 10.05;
    s.lateness.early = 1U;
    s.hasWords = true;
    s.words.Add(wxT("it_is"));
    s.words.Add(wxT("?"));
    s.words.Add(wxT("p_m"));
    s.unknownFrames = 3U;
    s.malformed = 2U;
    return s;
}
} // namespace

TEST(MonitorOutput, JsonLineOfAFullTransmission) {
    const std::string line = CReportFormatter::json(fullSummary());
    EXPECT_EQ(
        line,
        "{\"stream_id\":45299,\"source\":\"127.0.0.1:37524\",\"my1\":\"Q0TEST  \",\"my2\":\"TIME\","
        "\"your\":\"CQCQCQ  \",\"rpt1\":\"Q0TEST G\",\"rpt2\":\"Q0TEST A\",\"flags\":[0,0,1],"
        "\"header_check_valid\":true,\"header_repeats\":5,\"frames\":88,\"frames_kept\":88,\"sequence_gaps\":"
        "1,"
        "\"missing_frames\":2,\"end_seen\":true,\"text\":\"It is \\\"02:30\\\" PM    \","
        "\"slow_header\":{\"my1\":\"Q0TEST  \",\"my2\":\"TIME\",\"your\":\"CQCQCQ  \",\"rpt1\":\"Q0TEST G\","
        "\"rpt2\":\"Q0TEST  \",\"flags\":[0,0,1],\"check_valid\":false},\"duration_ms\":1760.3,"
        "\"lateness_ms\":{\"median\":3.9,\"p99\":10.0,\"max\":10.1,\"early\":1},"
        "\"words\":[\"it_is\",\"?\",\"p_m\"],\"unknown_frames\":3,\"malformed\":2}");
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(line, value, error)) << error;
}

TEST(MonitorOutput, JsonLineWithNothingButFrames) {
    CTransmissionSummary s;
    s.streamId = 1U;
    s.source = wxT("127.0.0.1:1");
    s.frames = 3U;
    const std::string line = CReportFormatter::json(s);
    JsonValue value;
    std::string error;
    ASSERT_TRUE(parseJson(line, value, error)) << error << ": " << line;
    for (const char* key : {"my1", "my2", "your", "rpt1", "rpt2", "flags", "header_check_valid", "text",
                            "slow_header", "lateness_ms", "words", "unknown_frames"}) {
        ASSERT_TRUE(value.has(key)) << key;
        EXPECT_TRUE(value[key].isNull()) << key;
    }
    EXPECT_EQ(value["frames"].number, 3.0);
    EXPECT_EQ(value["header_repeats"].number, 0.0);
    EXPECT_FALSE(value["end_seen"].boolean);
}

TEST(MonitorOutput, TextBlockOfATransmission) {
    EXPECT_EQ(CReportFormatter::text(fullSummary(), 3U),
              "transmission 3: stream id 45299 (0xB0F3) from 127.0.0.1:37524\n"
              "  header:         MY1 \"Q0TEST  \"  MY2 \"TIME\"  YOUR \"CQCQCQ  \"  RPT1 \"Q0TEST G\"  RPT2 "
              "\"Q0TEST A\"\n"
              "  flags:          00 00 01\n"
              "  header check:   valid\n"
              "  header repeats: 5\n"
              "  frames:         88 (sequence gaps 1, 2 frames missing, end frame seen)\n"
              "  text:           \"It is \\\"02:30\\\" PM    \"\n"
              "  slow header:    MY1 \"Q0TEST  \"  MY2 \"TIME\"  YOUR \"CQCQCQ  \"  RPT1 \"Q0TEST G\"  RPT2 "
              "\"Q0TEST  \""
              "  flags 00 00 01  check INVALID\n"
              "  duration:       1760.3 ms\n"
              "  lateness:       median 3.9 ms, p99 10.0 ms, max 10.1 ms, early frames 1\n"
              "  words:          it_is ? p_m (3 frames not recognised)\n"
              "  malformed:      2\n"
              "\n");

    CTransmissionSummary bare;
    bare.streamId = 1U;
    bare.source = wxT("127.0.0.1:1");
    EXPECT_EQ(CReportFormatter::text(bare, 1U), "transmission 1: stream id 1 (0x0001) from 127.0.0.1:1\n"
                                                "  header:         none received\n"
                                                "  header repeats: 0\n"
                                                "  frames:         0 (sequence gaps 0, no end frame)\n"
                                                "  text:           none\n"
                                                "  slow header:    none\n"
                                                "  duration:       0.0 ms\n"
                                                "  lateness:       no frames\n"
                                                "  malformed:      0\n"
                                                "\n");

    // A stream longer than what a report keeps says what its timing and words cover.
    CTransmissionSummary endless = bare;
    endless.frames = 250000U;
    endless.framesKept = 3000U;
    const std::string text = CReportFormatter::text(endless, 2U);
    EXPECT_NE(text.find("\n  frames:         250000 (sequence gaps 0, no end frame); timing and words of the "
                        "first 3000\n"),
              std::string::npos)
        << text;
}

TEST(MonitorOutput, MalformedLineAndConsoleLines) {
    EXPECT_EQ(CReportFormatter::malformedLine(13U, wxT("127.0.0.1:5555"), wxT("why")),
              "malformed datagram of 13 bytes from 127.0.0.1:5555: why");
    EXPECT_EQ(CMonitorLog::consoleLine(wxLOG_Message, wxT("Receiving on 127.0.0.1:40000")),
              "vesperon-monitor: Receiving on 127.0.0.1:40000\n");
    EXPECT_EQ(CMonitorLog::consoleLine(wxLOG_Warning, wxT("w")), "vesperon-monitor: warning: w\n");
    EXPECT_EQ(CMonitorLog::consoleLine(wxLOG_Error, wxT("e")), "vesperon-monitor: error: e\n");
}

// A flood of malformed datagrams shows a burst of lines, then one a second, each after a
// held-back stretch saying how many it stands for; reports are never held back.
TEST(MonitorOutput, MalformedLinesAreShownAtABoundedRate) {
    char* text = nullptr;
    size_t size = 0U;
    FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        CMonitorReporter reporter(out, false, 0U);
        // 5000 in half a second, then one more a second and a half later.
        for (int i = 0; i < 5000; i++)
            reporter.reportMalformed(0U, wxT("127.0.35.60:5555"), wxT("empty"), i * 0.1);
        reporter.reportMalformed(13U, wxT("127.0.35.60:5555"), wxT("short"), 2000.0);
    }
    ::fclose(out);
    const std::string lines(text, size);
    ::free(text);

    const std::string empty = "malformed datagram of 0 bytes from 127.0.35.60:5555: empty\n";
    std::string expected;
    for (int i = 0; i < 10; i++)
        expected += empty;
    expected += "malformed datagram of 13 bytes from 127.0.35.60:5555: short (4990 more malformed datagrams "
                "before it not shown)\n";
    EXPECT_EQ(lines, expected);
}

// --- Receiving socket ---

// /proc/net/udp lists the local address as the raw network-order value in hexadecimal (so
// 127.0.0.1 reads 0100007F on a little-endian host) and the port in host order.
TEST(MonitorPortOwner, SocketsThatABindWouldCollideWith) {
    auto hex = [](const char* dotted) {
        char text[9];
        std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned int>(::inet_addr(dotted)));
        return std::string(text);
    };
    const std::string table =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
        "inode ref pointer drops\n"
        "  101: " +
        hex("127.0.0.71") +
        ":9C40 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
        "       0 1111 2 0000000000000000 0\n"
        "  102: " +
        hex("0.0.0.0") +
        ":9C41 00000000:0000 07 00000000:00000000 00:00000000 00000000   104 "
        "       0 2222 2 0000000000000000 0\n"
        "  103: " +
        hex("127.0.0.72") +
        ":9C40 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
        "       0 3333 2 0000000000000000 0\n"
        "  104: garbage line\n"
        "  105: " +
        hex("127.0.0.71") +
        ":9C4G 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
        "       0 4444 2 0000000000000000 0\n";
    const struct {
        const char* address;
        unsigned int port;
        std::vector<unsigned long> inodes;
    } cases[] = {
        {"127.0.0.71", 40000U, {1111UL}},      {"127.0.0.72", 40000U, {3333UL}},
        {"0.0.0.0", 40000U, {1111UL, 3333UL}}, {"127.0.0.73", 40000U, {}},
        {"127.0.0.73", 40001U, {2222UL}},      {"127.0.0.71", 40002U, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPortOwner::socketInodes(table, address(c.address), c.port), c.inodes)
            << c.address << ":" << c.port;
    EXPECT_TRUE(CPortOwner::socketInodes("", address("127.0.0.1"), 40000U).empty());
}

TEST(MonitorPortOwner, InUseMessageNamesTheHolderOrAsksAboutTheGateway) {
    EXPECT_EQ(CMonitorSocket::inUseMessage(wxT("gatewayd"), 812L),
              "the address is already in use by gatewayd (process 812)");
    EXPECT_EQ(CMonitorSocket::inUseMessage(wxEmptyString, 0L),
              "the address is already in use by another program (is the gateway running?)");
}

// --- Command line ---

TEST(MonitorAddress, AddressAndPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        unsigned int port;
    } cases[] = {
        {"127.0.0.1:40000", true, "127.0.0.1", 40000U},
        {"127.0.0.75:1", true, "127.0.0.75", 1U},
        {"0.0.0.0:65535", true, "0.0.0.0", 65535U},
        {"localhost:40001", true, "localhost", 40001U},
        {"127.0.0.76", true, "127.0.0.76", 40000U},
        {"127.0.0.1:0", false, "", 0U},
        {"127.0.0.1:65536", false, "", 0U},
        {"127.0.0.1:040000", false, "", 0U},
        {"127.0.0.1:", false, "", 0U},
        {":40000", false, "", 0U},
        {"", false, "", 0U},
        {"127.0.0.1:4x", false, "", 0U},
        {"127.0.0.1:-1", false, "", 0U},
        {"127.0.0.1: 40", false, "", 0U},
        {"::1:40000", false, "", 0U},
    };
    for (const auto& c : cases) {
        wxString host = wxT("unchanged");
        unsigned int port = 7U;
        EXPECT_EQ(CMonitorTool::parseAddress(c.text, host, port), c.ok) << c.text;
        EXPECT_EQ(host, c.ok ? c.host : "unchanged") << c.text;
        EXPECT_EQ(port, c.ok ? c.port : 7U) << c.text;
    }
}
