// SPDX-License-Identifier: GPL-2.0-or-later
// The real daemon against hostile station files and a hostile environment: each row sets up
// one fault, starts the daemon a few seconds before a due minute, and checks what it logs and
// that it still announces (or, where nothing can be announced, still runs) without a restart.
#include "announcer/VoicePack.h"
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const unsigned int WORD_FRAMES = 25U;
const size_t HEADER_REPEATS = 5U;
const uint8_t PACK_MARKER = 0xA5U;
const size_t MEBIBYTE = 1024U * 1024U;

// The words of "It is 02:30 PM" in British English, the phrase every voice row announces.
const std::vector<VoiceWord> PACK_WORDS = {
    {"It_is", WORD_FRAMES}, {"two", WORD_FRAMES}, {"thirty", WORD_FRAMES}, {"PM", WORD_FRAMES}};

enum class Announces {
    Text,   // one text transmission reaches the receiver
    Voice,  // one voice transmission reaches the receiver
    Nothing // the daemon runs but nothing reaches the receiver
};

struct FaultCase {
    const char* name;
    const char* address; // the row's own loopback address
    StationSettings settings;
    // Writes the faulty files into the station, after its ordinary configuration.
    std::function<void(const Station&)> setup;
    const char* fakeTime;
    const char* logDate;
    // Expected texts; "{home}", "{conf}" and "{logs}" stand for the station's directories.
    std::vector<std::string> logLines;
    std::vector<std::string> stderrLines;
    Announces announces;
    std::vector<std::string> spoken = {}; // voice rows: the pack words heard, in order
    // Runs once the start line is logged (faults that strike a running daemon).
    std::function<void(const Station&)> whileRunning = nullptr;
    // Runs once the announcement has arrived (a fault mended while the daemon runs).
    std::function<void(const Station&)> afterAnnouncement = nullptr;
    bool logDirectoryGiven = true;
    // Texts that must not be in the log by the end of the row.
    std::vector<std::string> absentLines = {};
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

std::string expand(std::string text, const Station& station) {
    const std::pair<const char*, std::string> names[] = {
        {"{home}", station.home()}, {"{conf}", station.conf()}, {"{logs}", station.logs()}};
    for (const auto& name : names) {
        for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
            text.replace(at, ::strlen(name.first), name.second);
    }
    return text;
}

StationSettings settingsFor(const char* address, int format = 2) {
    StationSettings settings;
    settings.address = address;
    settings.format = format;
    return settings;
}

StationSettings withLanguage(StationSettings settings, int language) {
    settings.language = language;
    return settings;
}

StationSettings withInterval(StationSettings settings, int interval) {
    settings.interval = interval;
    return settings;
}

StationSettings withModules(StationSettings settings, const std::string& modules) {
    settings.modules = modules;
    return settings;
}

std::string configText(const std::string& address) {
    return "callsign=q0test\nsendA=1\naddress=" + address + "\nlanguage=0\nformat=2\ninterval=0\n";
}

void writePack(const Station& station, const std::string& data, const std::string& index) {
    station.dir().write("home/TIME_en_GB.ambe", data);
    station.dir().write("home/TIME_en_GB.indx", index);
}

std::function<void(const Station&)> goodPack() {
    return [](const Station& station) {
        const VoicePack pack(PACK_WORDS);
        writePack(station, pack.data(), pack.index());
    };
}

// The good pack with extra index lines after its own.
std::function<void(const Station&)> packWithIndex(const std::string& extra) {
    return [extra](const Station& station) {
        const VoicePack pack(PACK_WORDS);
        writePack(station, pack.data(), pack.index() + extra);
    };
}

std::function<void(const Station&)> packWithData(const std::string& data) {
    return [data](const Station& station) { writePack(station, data, VoicePack(PACK_WORDS).index()); };
}

std::function<void(const Station&)> configWith(const std::string& text) {
    return [text](const Station& station) { station.writeConfigText(text); };
}

std::string utf16WithBom(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string binaryGarbage() {
    std::string garbage;
    for (unsigned int i = 0U; i < 4096U; i++)
        garbage += static_cast<char>((i * 151U + 7U) & 0xFFU);
    return garbage;
}

const char* const START_LINE = "Starting the Vesperon thread";
const char* const TEXT_1430 = "Sending text \"It is 02:30 PM\"";
const char* const VOICE_1430 = "Sending voice \"It is two thirty PM\", sending text \"It is 02:30 PM\"";
const char* const READING_AMBE = "Reading {home}/TIME_en_GB.ambe";
const char* const TEXT_ONLY = "Cannot load the AMBE data, using text only time";
const unsigned int PACK_FRAMES = 4U * WORD_FRAMES;

const std::vector<FaultCase>& faultCases() {
    static const std::vector<FaultCase> cases = {
        {"LogDirectoryMissing",
         "127.0.0.170",
         settingsFor("127.0.0.170"),
         nullptr,
         "2026-06-21 14:29:57",
         "2026-06-21",
         {},
         {"Cannot open {logs}/missing/vesperond-2026-06-21.log file for appending", START_LINE, TEXT_1430},
         Announces::Text,
         {},
         nullptr,
         nullptr,
         false},
        {"LogDirectoryRemovedBetweenTwoDays",
         "127.0.0.171",
         settingsFor("127.0.0.171"),
         nullptr,
         "2026-06-21 23:59:57",
         "2026-06-22",
         {},
         {"Cannot open {logs}/vesperond-2026-06-22.log file for appending",
          "Sending text \"It is 12:00 AM\""},
         Announces::Text,
         {},
         [](const Station& station) {
             ::unlink(station.logFile("2026-06-21").c_str());
             ::rmdir(station.logs().c_str());
         },
         // The operator puts the directory back: the next record finds it again.
         [](const Station& station) { ::mkdir(station.logs().c_str(), 0755); }},
        {"ConfigurationPathIsADirectory",
         "127.0.0.172",
         settingsFor("127.0.0.172"),
         [](const Station& station) {
             ::unlink((station.conf() + "/vesperon").c_str());
             ::mkdir((station.conf() + "/vesperon").c_str(), 0755);
         },
         "2026-06-21 14:29:57",
         "2026-06-21",
         // The defaults enable no module: nothing is built, so no "Sending" line.
         {"E: ", "Cannot open the config file - {conf}/vesperon",
          "W: ", "Configuration file {conf}/vesperon cannot be read, using the defaults",
          "No module is enabled (sendA to sendE), nothing will be sent", TEXT_ONLY, START_LINE},
         {},
         Announces::Nothing},
        {"ConfigurationWithBinaryGarbage",
         "127.0.0.173",
         settingsFor("127.0.0.173"),
         configWith(binaryGarbage() + "\n" + configText("127.0.0.173") + binaryGarbage()),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {START_LINE, TEXT_1430},
         {},
         Announces::Text},
        {"ConfigurationWithA1MiBLine",
         "127.0.0.174",
         settingsFor("127.0.0.174"),
         configWith("callsign=" + std::string(MEBIBYTE, 'Q') + "\n" + configText("127.0.0.174") +
                    std::string(MEBIBYTE, 'x') + "\n"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {START_LINE, TEXT_1430},
         {},
         Announces::Text},
        {"ConfigurationWithoutTheLastNewline",
         "127.0.0.175",
         settingsFor("127.0.0.175"),
         configWith("callsign=q0test\nsendA=1\nformat=2\naddress=127.0.0.175"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {START_LINE, TEXT_1430},
         {},
         Announces::Text},
        {"ConfigurationInUtf16WithByteOrderMark",
         "127.0.0.176",
         settingsFor("127.0.0.176"),
         configWith(utf16WithBom(configText("127.0.0.176"))),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {START_LINE, TEXT_1430},
         {},
         Announces::Text},
        {"VoiceDataTruncatedMidFrame",
         "127.0.0.177",
         settingsFor("127.0.0.177", 0),
         packWithData(VoicePack(PACK_WORDS).data() + "\xA5\x01\x02\x03"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {READING_AMBE, VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"VoiceDataWithABadHeader",
         "127.0.0.178",
         settingsFor("127.0.0.178", 0),
         packWithData("AMBX" + VoicePack(PACK_WORDS).data().substr(4U)),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"Invalid header from {home}/TIME_en_GB.ambe", TEXT_ONLY, TEXT_1430},
         {},
         Announces::Text},
        {"VoiceDataWithAShortHeader",
         "127.0.0.179",
         settingsFor("127.0.0.179", 0),
         packWithData("AMB"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"Unable to read the header from {home}/TIME_en_GB.ambe", TEXT_ONLY, TEXT_1430},
         {},
         Announces::Text},
        {"VoiceDataEmpty",
         "127.0.0.180",
         settingsFor("127.0.0.180", 0),
         packWithData(""),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"Unable to read the header from {home}/TIME_en_GB.ambe", TEXT_ONLY, TEXT_1430},
         {},
         Announces::Text},
        {"VoiceDataIsADirectory",
         "127.0.0.193",
         settingsFor("127.0.0.193", 0),
         [](const Station& station) { ::mkdir((station.home() + "/TIME_en_GB.ambe").c_str(), 0755); },
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"File {home}/TIME_en_GB.ambe not readable", TEXT_ONLY, TEXT_1430},
         {},
         Announces::Text},
        {"IndexWithHugeNumbers",
         "127.0.0.181",
         settingsFor("127.0.0.181", 0),
         packWithIndex("two 99999999999999999999999 99999999999999999999999\n"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"The start or end for *two* is out of range, start: 18446744073709551615, end: "
          "18446744073709551615",
          VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"IndexWithNegativeNumbers",
         "127.0.0.182",
         settingsFor("127.0.0.182", 0),
         packWithIndex("thirty -5 -1\n"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"The start or end for *thirty* is out of range, start: 18446744073709551611, end: "
          "18446744073709551615",
          VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"IndexWithWordsOutOfRange",
         "127.0.0.183",
         settingsFor("127.0.0.183", 0),
         packWithIndex("PM " + std::to_string(PACK_FRAMES - 1U) + " 2\nIt_is " + std::to_string(PACK_FRAMES) +
                       " 1\n"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"The start or end for *PM* is out of range, start: 99, end: 101",
          "The start or end for *It_is* is out of range, start: 100, end: 101", VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"IndexWordEndingOnTheLastFrame",
         "127.0.0.184",
         settingsFor("127.0.0.184", 0),
         packWithIndex("PM " + std::to_string(PACK_FRAMES - 1U) + " 1\n"),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"IndexWordsOverflowingTheFrameList",
         "127.0.0.185",
         settingsFor("127.0.0.185", 0),
         [](const Station& station) {
             // A word as long as the whole frame list is left out; the shorter ones after it still go.
             const std::vector<VoiceWord> words = {
                 {"It_is", 2990U}, {"two", WORD_FRAMES}, {"thirty", WORD_FRAMES}, {"PM", WORD_FRAMES}};
             const VoicePack pack(words);
             writePack(station, pack.data(), pack.index());
         },
         "2026-06-21 14:29:57",
         "2026-06-21",
         // The log line names only the words sent, and the one left out.
         {"W: ", "The word *It_is* does not fit in the transmission, leaving it out",
          "Sending voice \"two thirty PM\", sending text \"It is 02:30 PM\", words left out: It_is\n"},
         {},
         Announces::Voice,
         {"two", "thirty", "PM"}},
        {"GatewayHostThatDoesNotResolve",
         "127.0.0.186",
         settingsFor("256.256.256.256"),
         nullptr,
         "2026-06-21 14:29:57",
         "2026-06-21",
         // The announcement is skipped with one warning: nothing goes to the all-ones address.
         {"Cannot find address for host 256.256.256.256", START_LINE, "W: 2026-06-21 14:30:0",
          ": The gateway address \"256.256.256.256\" does not resolve, not announcing 14:30\n"},
         {},
         Announces::Nothing,
         {},
         nullptr,
         nullptr,
         true,
         {TEXT_1430, "Cannot send", "255.255.255.255", "sendto"}},
        {"NoModuleEnabled",
         "127.0.0.187",
         withModules(settingsFor("127.0.0.187"), ""),
         nullptr,
         "2026-06-21 14:29:57",
         "2026-06-21",
         // Nothing is built for no one: the warning says why, and no "Sending" line.
         {"No module is enabled (sendA to sendE), nothing will be sent",
          "No announcement will be sent: no module is enabled", START_LINE},
         {},
         Announces::Nothing},
        {"LanguageOutOfRange",
         "127.0.0.188",
         withLanguage(settingsFor("127.0.0.188", 0), 12),
         goodPack(),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"Sending voice \"\", sending text \"It is 14:30\""},
         {},
         Announces::Voice,
         {}},
        {"NegativeLanguage",
         "127.0.0.189",
         withLanguage(settingsFor("127.0.0.189", 0), -1),
         goodPack(),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {"Sending voice \"\", sending text \"It is 14:30\""},
         {},
         Announces::Voice,
         {}},
        {"FormatOutOfRangeCountsAsVoice",
         "127.0.0.190",
         settingsFor("127.0.0.190", 7),
         goodPack(),
         "2026-06-21 14:29:57",
         "2026-06-21",
         {READING_AMBE, VOICE_1430},
         {},
         Announces::Voice,
         {"It_is", "two", "thirty", "PM"}},
        {"IntervalOutOfRangeNeverAnnounces",
         "127.0.0.191",
         withInterval(settingsFor("127.0.0.191"), 3),
         nullptr,
         "2026-06-21 14:29:57",
         "2026-06-21",
         {START_LINE},
         {},
         Announces::Nothing},
        {"NegativeInterval",
         "127.0.0.192",
         withInterval(settingsFor("127.0.0.192"), -1),
         nullptr,
         "2026-06-21 14:59:57",
         "2026-06-21",
         {START_LINE},
         {},
         Announces::Nothing},
    };
    return cases;
}

// The pack words heard in a stream, in order, each once however many frames it has.
std::vector<std::string> spokenWords(const ReceivedStream& stream, const std::vector<VoiceWord>& words) {
    std::vector<std::string> spoken;
    int last = -1;
    for (const ReceivedFrame& frame : stream.frames) {
        if (frame.data.size() < 2U || frame.data[0] != PACK_MARKER) {
            last = -1;
            continue;
        }
        const int word = frame.data[1];
        if (word != last && static_cast<size_t>(word) < words.size())
            spoken.push_back(words[static_cast<size_t>(word)].name);
        last = word;
    }
    return spoken;
}

class DaemonFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DaemonFault, IsLoggedAndTheDaemonGoesOn) {
    const FaultCase& c = GetParam();
    Station station(c.settings);
    if (c.setup)
        c.setup(station);
    G2Receiver receiver(c.address);

    DaemonProcess::Options options = station.options(c.fakeTime);
    if (!c.logDirectoryGiven)
        options.args = {"-confdir", station.conf(), "-logdir", station.logs() + "/missing"};
    DaemonProcess daemon(options);

    if (c.whileRunning) {
        ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), START_LINE, 10s))
            << readFile(station.stderrPath());
        c.whileRunning(station);
    }

    const std::string log = station.logFile(c.logDate);
    for (const std::string& line : c.logLines)
        EXPECT_TRUE(waitForText(log, expand(line, station), 15s)) << expand(line, station) << "\n--- log:\n"
                                                                  << readFile(log) << "--- stderr:\n"
                                                                  << readFile(station.stderrPath());
    for (const std::string& line : c.stderrLines)
        EXPECT_TRUE(waitForText(station.stderrPath(), expand(line, station), 15s))
            << expand(line, station) << "\n--- stderr:\n"
            << readFile(station.stderrPath());

    if (c.announces == Announces::Nothing) {
        // Past the due minute (or its missed announcement) and then some.
        std::this_thread::sleep_for(6s);
        EXPECT_TRUE(receiver.datagrams().empty()) << receiver.datagrams().size() << " datagrams";
    } else {
        ASSERT_TRUE(receiver.waitForEnds(1U, 20s)) << readFile(log) << readFile(station.stderrPath());
        const std::vector<ReceivedStream> streams = receiver.streams();
        ASSERT_EQ(streams.size(), 1U);
        EXPECT_EQ(streams[0].headers.size(), HEADER_REPEATS);
        ASSERT_FALSE(streams[0].frames.empty());
        EXPECT_TRUE(streams[0].frames.back().isEnd());
        if (c.announces == Announces::Voice) {
            EXPECT_EQ(spokenWords(streams[0], PACK_WORDS), c.spoken);
        }
    }
    if (c.afterAnnouncement)
        c.afterAnnouncement(station);

    EXPECT_TRUE(daemon.isRunning()) << readFile(station.stderrPath());
    EXPECT_EQ(daemon.stop(SIGTERM, 10s), 0);
    for (const std::string& line : c.absentLines)
        EXPECT_EQ(readFile(log).find(expand(line, station)), std::string::npos) << line << "\n"
                                                                                << readFile(log);
    // The last record goes where the log is now: the file whenever its directory exists.
    const std::string stopLine = ": Stopping the Vesperon thread\n";
    const std::string last = readFile(c.logDirectoryGiven ? log : station.stderrPath());
    EXPECT_NE(last.find(stopLine), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(Table, DaemonFault, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
