// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon announcing in every language: at a faked local time just before a due
// minute it loads a voice pack whose frames name their word from a temporary home, and the
// words it speaks, the slow-data text and header, and its log line are checked against the
// phrases each language must say.
#include "announcer/RadioSlowData.h"
#include "announcer/SendChecks.h"
#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sendchecks;
using namespace std::chrono_literals;

namespace {

const unsigned int PAUSE_FRAMES = 40U;
const unsigned int HEADER_REPEATS = 5U;
const unsigned int SUPERFRAME = 21U;
const unsigned int MIN_WORD_FRAMES = 2U;
const uint8_t SEQ_MASK = 0x1FU;
const uint8_t PACK_MARKER = 0xA5U; // first AMBE byte of every frame of the synthetic pack
const char* const CALLSIGN = "Q0TEST  ";
// Every announcement is made on this local date; midnight cases start on the day before.
const char* const ANNOUNCE_DATE = "2026-06-21";
const char* const EVE_DATE = "2026-06-20";

// What a language is called in test names, where its voice files are, and its MY2.
struct LanguageFacts {
    const char* name;
    const char* stem;
    const char* myCall2;
};

const LanguageFacts LANGUAGES[] = {
    {"EN_GB_1", "TIME_en_GB", "TIME"}, {"EN_GB_2", "TIME_en_GB", "TIME"}, {"EN_US_1", "TIME_en_US", "TIME"},
    {"EN_US_2", "TIME_en_US", "TIME"}, {"DE_DE_1", "TIME_de_DE", "ZEIT"}, {"DE_DE_2", "TIME_de_DE", "ZEIT"},
    {"FR_FR", "TIME_fr_FR", "TIME"},   {"NL_NL", "TIME_nl_NL", "TIJD"},   {"SE_SE", "TIME_se_SE", "TID "},
    {"ES_ES", "TIME_es_ES", "HORA"},   {"NO_NO", "TIME_no_NO", "TID "},   {"PT_PT", "TIME_pt_PT", "HORA"},
};
const int LANGUAGE_COUNT = static_cast<int>(sizeof(LANGUAGES) / sizeof(LANGUAGES[0]));

// One announcement: the words that must be spoken and the slow-data text before padding.
struct PhraseCase {
    int language;
    unsigned int hour;
    unsigned int minute;
    std::vector<std::string> words;
    std::string text;
};

const std::vector<PhraseCase>& phraseCases() {
    static const std::vector<PhraseCase> cases = {
        {0, 0U, 0U, {"It_is", "twelve", "AM"}, "It is 12:00 AM"},
        {0, 12U, 0U, {"It_is", "twelve", "PM"}, "It is 12:00 PM"},
        {0, 11U, 45U, {"It_is", "eleven", "forty-five", "AM"}, "It is 11:45 AM"},
        {0, 23U, 45U, {"It_is", "eleven", "forty-five", "PM"}, "It is 11:45 PM"},
        {0, 1U, 30U, {"It_is", "one", "thirty", "AM"}, "It is 01:30 AM"},

        {1, 0U, 0U, {"It_is", "midnight"}, "It is 00:00"},
        {1, 12U, 0U, {"It_is", "twelve", "noon"}, "It is 12:00"},
        {1, 11U, 45U, {"It_is", "a_quarter_to", "twelve"}, "It is 11:45"},
        {1, 23U, 45U, {"It_is", "a_quarter_to", "twelve"}, "It is 23:45"},
        {1, 1U, 30U, {"It_is", "half_past", "one"}, "It is 01:30"},

        {2, 0U, 0U, {"It_is", "twelve", "AM"}, "It is 12:00 AM"},
        {2, 12U, 0U, {"It_is", "twelve", "PM"}, "It is 12:00 PM"},
        {2, 11U, 45U, {"It_is", "eleven", "forty-five", "AM"}, "It is 11:45 AM"},
        {2, 23U, 45U, {"It_is", "eleven", "forty-five", "PM"}, "It is 11:45 PM"},
        {2, 1U, 30U, {"It_is", "one", "thirty", "AM"}, "It is 01:30 AM"},

        {3, 0U, 0U, {"It_is", "midnight"}, "It is 00:00"},
        {3, 12U, 0U, {"It_is", "twelve", "noon"}, "It is 12:00"},
        {3, 11U, 45U, {"It_is", "a_quarter_to", "twelve"}, "It is 11:45"},
        {3, 23U, 45U, {"It_is", "a_quarter_to", "twelve"}, "It is 23:45"},
        {3, 1U, 30U, {"It_is", "half_past", "one"}, "It is 01:30"},

        {4, 0U, 0U, {"Es_ist", "null", "Uhr"}, "Es ist 00:00 Uhr"},
        {4, 12U, 0U, {"Es_ist", "zwoelf", "Uhr"}, "Es ist 12:00 Uhr"},
        {4, 11U, 45U, {"Es_ist", "elf", "Uhr", "fuenfundvierzig"}, "Es ist 11:45 Uhr"},
        {4, 23U, 45U, {"Es_ist", "dreiundzwanzig", "Uhr", "fuenfundvierzig"}, "Es ist 23:45 Uhr"},
        {4, 1U, 30U, {"Es_ist", "ein", "Uhr", "dreissig"}, "Es ist 01:30 Uhr"},

        {5, 0U, 0U, {"Es_ist", "null", "Uhr"}, "Es ist 00:00 Uhr"},
        {5, 12U, 0U, {"Es_ist", "zwoelf", "Uhr"}, "Es ist 12:00 Uhr"},
        {5, 11U, 45U, {"Es_ist", "viertel_vor", "zwoelf"}, "Es ist 11:45 Uhr"},
        {5, 23U, 45U, {"Es_ist", "viertel_vor", "null"}, "Es ist 23:45 Uhr"},
        {5, 1U, 30U, {"Es_ist", "halb", "zwei"}, "Es ist 01:30 Uhr"},

        {6, 0U, 0U, {"il_est", "minuit"}, "Il est 00:00"},
        {6, 12U, 0U, {"il_est", "midi"}, "Il est 12:00"},
        {6, 11U, 45U, {"il_est", "midi", "moins_le_quart"}, "Il est 11:45"},
        {6, 23U, 45U, {"il_est", "minuit", "moins_le_quart"}, "Il est 23:45"},
        {6, 1U, 30U, {"il_est", "une", "heure", "et_demie"}, "Il est 01:30"},

        {7, 0U, 0U, {"Het_is", "twaalf", "uur"}, "Het is 00:00"},
        {7, 12U, 0U, {"Het_is", "twaalf", "uur"}, "Het is 12:00"},
        {7, 11U, 45U, {"Het_is", "kwart_voor", "twaalf"}, "Het is 11:45"},
        {7, 23U, 45U, {"Het_is", "kwart_voor", "twaalf"}, "Het is 23:45"},
        {7, 1U, 30U, {"Het_is", "half", "twee"}, "Het is 01:30"},

        {8, 0U, 0U, {"Klockan_ar", "tolv"}, "Klockan ar 00:00"},
        {8, 12U, 0U, {"Klockan_ar", "tolv"}, "Klockan ar 12:00"},
        {8, 11U, 45U, {"Klockan_ar", "kvart_i", "tolv"}, "Klockan ar 11:45"},
        {8, 23U, 45U, {"Klockan_ar", "kvart_i", "tolv"}, "Klockan ar 23:45"},
        {8, 1U, 30U, {"Klockan_ar", "halv", "tva"}, "Klockan ar 01:30"},

        {9, 0U, 0U, {"Es", "medianoche"}, "Son las 00:00"},
        {9, 12U, 0U, {"Es", "mediodia"}, "Son las 12:00"},
        {9, 11U, 45U, {"Es", "mediodia", "menos_cuarto"}, "Son las 11:45"},
        {9, 23U, 45U, {"Es", "medianoche", "menos_cuarto"}, "Son las 23:45"},
        {9, 1U, 30U, {"Es_la", "una", "y_media", "de_la_manana"}, "Es la 01:30"},

        {10, 0U, 0U, {"Klokken_er", "tolv"}, "Klokken er 00:00"},
        {10, 12U, 0U, {"Klokken_er", "tolv"}, "Klokken er 12:00"},
        {10, 11U, 45U, {"Klokken_er", "kvart_pa", "tolv"}, "Klokken er 11:45"},
        {10, 23U, 45U, {"Klokken_er", "kvart_pa", "tolv"}, "Klokken er 23:45"},
        {10, 1U, 30U, {"Klokken_er", "halv", "to"}, "Klokken er 01:30"},

        {11, 0U, 0U, {"E", "meia-noite", "hora"}, "Sao 00:00"},
        {11, 12U, 0U, {"E", "meio-dia", "hora"}, "Sao 12:00"},
        {11, 11U, 45U, {"E", "quinze_para", "meio-dia"}, "Sao 11:45"},
        {11, 23U, 45U, {"E", "quinze_para", "meia-noite"}, "Sao 23:45"},
        {11, 1U, 30U, {"E", "uma", "e_meia"}, "E 01:30"},
    };
    return cases;
}

std::string twoDigits(unsigned int value) {
    const std::string digits = std::to_string(value);
    return digits.size() < 2U ? "0" + digits : digits;
}

// Two seconds before the due minute, so the daemon sees the minute change; for minute 0 that
// is the minute 59 before it, which the daemon's initial last-seen minute of 0 cannot hide.
std::string startTime(unsigned int hour, unsigned int minute) {
    const unsigned int startHour = minute == 0U ? (hour + 23U) % 24U : hour;
    const unsigned int startMinute = minute == 0U ? 59U : minute - 1U;
    const std::string date = (minute == 0U && hour == 0U) ? EVE_DATE : ANNOUNCE_DATE;
    return date + " " + twoDigits(startHour) + ":" + twoDigits(startMinute) + ":58";
}

// The spoken form the daemon logs: words separated by spaces, underscores as spaces.
std::string voiceString(const std::vector<std::string>& words) {
    std::string voice;
    for (const std::string& word : words)
        voice += (voice.empty() ? "" : " ") + word;
    for (char& c : voice)
        c = c == '_' ? ' ' : c;
    return voice;
}

std::vector<std::string> toStrings(const wxArrayString& list) {
    std::vector<std::string> out;
    for (const wxString& word : list)
        out.push_back(word.ToStdString());
    return out;
}

// Every word of every language that shares this language's voice files. The lengths differ so
// that a word cut short or run on shows, and run from a few frames to more than a superframe so
// that word boundaries fall at many places of the superframes.
std::vector<VoiceWord> packWords(int language) {
    wxArrayString vocabulary;
    for (int other = 0; other < LANGUAGE_COUNT; other++) {
        if (std::string(LANGUAGES[other].stem) == LANGUAGES[language].stem)
            vocabulary = CVocabulary::merge(vocabulary, CVocabulary::words(toLanguage(other)));
    }
    std::vector<VoiceWord> words;
    for (const wxString& word : vocabulary)
        words.push_back(
            {word.ToStdString(), MIN_WORD_FRAMES + static_cast<unsigned int>(words.size() * 7U % 29U)});
    return words;
}

// Turns the voice frames between the pauses back into words by the pack's frame marks: each
// word must arrive whole, its frames in order. A frame that breaks the pattern becomes a
// "<bad frame k>" entry so that the comparison with the expected words fails and shows where.
std::vector<std::string> decodeWords(const std::vector<VoiceWord>& pack,
                                     const std::vector<ReceivedFrame>& frames, size_t first, size_t last) {
    std::vector<std::string> words;
    unsigned int word = 0U;
    unsigned int next = 0U; // frame of the current word expected next; 0 between words
    for (size_t k = first; k < last; k++) {
        const std::vector<uint8_t> ambe = ambeOf(frames[k]);
        const unsigned int number = ambe[1];
        const unsigned int frame = (static_cast<unsigned int>(ambe[2]) << 8) | ambe[3];
        const bool known = ambe[0] == PACK_MARKER && number < pack.size() && frame < pack[number].frames &&
                           ambe == VoicePack::frameBytes(number, frame);
        if (!known || (next == 0U && frame != 0U) || (next != 0U && (number != word || frame != next))) {
            words.push_back("<bad frame " + std::to_string(k) + ">");
            next = 0U;
            continue;
        }
        if (frame == 0U) {
            word = number;
            words.push_back(pack[number].name);
        }
        next = frame + 1U == pack[number].frames ? 0U : frame + 1U;
    }
    if (next != 0U)
        words.push_back("<word cut short>");
    return words;
}

class PhrasesEndToEnd : public ::testing::TestWithParam<size_t> {};

TEST_P(PhrasesEndToEnd, DaemonSpeaksThePhraseAndSendsItsText) {
    const size_t number = GetParam();
    const PhraseCase& c = phraseCases()[number];
    const LanguageFacts& facts = LANGUAGES[c.language];
    const std::string address = "127.0.0." + std::to_string(100U + number);

    // The literal phrase and the builder must agree before the daemon is asked to say it.
    ASSERT_EQ(toStrings(CVesperonThread::buildWords(toLanguage(c.language), c.hour, c.minute)), c.words);

    StationSettings settings;
    settings.address = address;
    settings.language = c.language;
    settings.format = 0;
    settings.interval = 0;
    Station station(settings);
    const std::vector<VoiceWord> words = packWords(c.language);
    const VoicePack pack(words);
    station.dir().write(std::string("home/") + facts.stem + ".ambe", pack.data());
    station.dir().write(std::string("home/") + facts.stem + ".indx", pack.index());
    G2Receiver receiver(address);

    DaemonProcess daemon(station.options(startTime(c.hour, c.minute), "UTC"));
    ASSERT_TRUE(receiver.waitForEnds(1U, 20s)) << readFile(station.stderrPath());
    receiver.waitForQuiet(200ms, 2s);

    const std::string log = station.logFile(ANNOUNCE_DATE);
    const std::string logLine =
        "Sending voice \"" + voiceString(c.words) + "\", sending text \"" + c.text + "\"\n";
    EXPECT_TRUE(waitForText(log, logLine, 2s)) << readFile(log);
    EXPECT_EQ(readFile(log).find("Cannot load the AMBE data"), std::string::npos) << readFile(log);

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 1U);
    const ReceivedStream& stream = streams[0];
    ASSERT_EQ(stream.headers.size(), HEADER_REPEATS);
    for (const std::vector<uint8_t>& header : stream.headers) {
        EXPECT_EQ(field(header, RX_G2_MY2_OFFSET, SHORT_CALLSIGN_LENGTH), facts.myCall2);
        EXPECT_TRUE(headerCheckValid(header));
    }

    const std::vector<ReceivedFrame>& frames = stream.frames;
    ASSERT_GE(frames.size(), 2U * PAUSE_FRAMES + 1U);
    const size_t voiceEnd = frames.size() - 1U - PAUSE_FRAMES;
    EXPECT_TRUE(frames.back().isEnd());
    EXPECT_EQ(frames.back().data, endPattern());
    EXPECT_EQ(frames.back().seq & SEQ_MASK, (frames.size() - 1U) % SUPERFRAME);
    for (size_t k = 0U; k + 1U < frames.size(); k++) {
        EXPECT_EQ(static_cast<unsigned int>(frames[k].seq), k % SUPERFRAME) << "frame " << k;
        if (k < PAUSE_FRAMES || k >= voiceEnd) {
            EXPECT_EQ(ambeOf(frames[k]), silenceBytes()) << "frame " << k;
        }
    }

    const std::vector<std::string> spoken = decodeWords(words, frames, PAUSE_FRAMES, voiceEnd);
    EXPECT_EQ(spoken, c.words);

    // A radio decodes the text and the header copy from every superframe that carries them
    // whole, whatever the words' lengths put at the superframe boundaries.
    radioslowdata::expectRadioDecodes(stream, c.text, CALLSIGN);
}

std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
    const PhraseCase& c = phraseCases()[info.param];
    return std::string(LANGUAGES[c.language].name) + "_" + twoDigits(c.hour) + twoDigits(c.minute);
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, PhrasesEndToEnd, ::testing::Range<size_t>(0U, phraseCases().size()),
                         caseName);

} // namespace
