// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up summary and its warnings, from configuration files holding each slip an
// operator is known to make.
#include "daemon/StartupSummary.h"

#include "announcer/DueMinutes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
in_addr address(const char* dotted) {
    in_addr a;
    a.s_addr = ::inet_addr(dotted);
    return a;
}

in_addr unresolved() {
    in_addr a;
    a.s_addr = INADDR_NONE;
    return a;
}

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

std::vector<std::string> textsAt(const SummaryLines& lines, wxLogLevel level) {
    std::vector<std::string> texts;
    for (const SummaryLine& line : lines) {
        if (line.level == level)
            texts.push_back(utf8(line.text));
    }
    return texts;
}

const char* const GOOD = "callsign=q0abc\nsendA=1\nsendC=1\naddress=127.0.0.1\n";
const std::string NO_MODULE = "No module is enabled (sendA to sendE), nothing will be sent";
const std::string NO_CALLSIGN = "No callsign is set, the headers will carry blanks";
// Stands for a configuration that exists but cannot be read: a directory at its path.
const char* const UNREADABLE = "(a directory)";
} // namespace

TEST(StartupSummaryWarnings, EverySlipIsNamed) {
    const struct {
        const char* what;
        const char* content; // null: no file at all
        std::vector<std::string> warnings;
    } cases[] = {
        {"a working configuration", GOOD, {}},
        {"no file (a wrong -confdir or instance name)",
         nullptr,
         {"Configuration file @/vesperon not found, using the defaults", NO_MODULE, NO_CALLSIGN}},
        {"an unreadable file",
         UNREADABLE,
         {"Configuration file @/vesperon cannot be read, using the defaults", NO_MODULE, NO_CALLSIGN}},
        {"callsign written with spaces",
         "callsign = Q0OP\nsendA=1\n",
         {"Unknown key \"callsign \" on line 1, ignored; did you mean `callsign`?", NO_CALLSIGN}},
        {"module flag written with spaces",
         "callsign=Q0OP\nsendB = 1\n",
         {"Unknown key \"sendB \" on line 2, ignored; did you mean `sendB`?", NO_MODULE}},
        {"module flag in other case",
         "callsign=Q0OP\nSENDB=1\n",
         {"Unknown key \"SENDB\" on line 2, ignored; did you mean `sendB`?", NO_MODULE}},
        {"module flag as a word",
         "callsign=Q0OP\nsendB=yes\n",
         {"The value \"yes\" of sendB on line 2 is not 0 or 1; 0 (module B off) will be used", NO_MODULE}},
        {"module flag 2",
         "callsign=Q0OP\nsendA=1\nsendD=2\n",
         {"The value \"2\" of sendD on line 3 is not 0 or 1; 0 (module D off) will be used"}},
        {"module flag with junk that still enables",
         "callsign=Q0OP\nsendE=1x\n",
         {"The value \"1x\" of sendE on line 2 is not 0 or 1; 1 (module E on) will be used"}},
        // Read in 64 bits on every board: 2^32 + 1 is not 1.
        {"module flag past 32 bits",
         "callsign=Q0OP\nsendA=1\nsendE=4294967297\n",
         {"The value \"4294967297\" of sendE on line 3 is not 0 or 1; 0 (module E off) will be used"}},
        {"module flag past 64 bits",
         "callsign=Q0OP\nsendA=1\nsendE=18446744073709551617\n",
         {"The value \"18446744073709551617\" of sendE on line 3 is not 0 or 1; 0 (module E off) will be "
          "used"}},
        {"interval in minutes",
         "callsign=Q0OP\nsendA=1\ninterval=15\n",
         {"The value \"15\" of interval on line 3 is not a number from 0 to 2; 15 (never announces) will be "
          "used"}},
        {"interval as a word",
         "callsign=Q0OP\nsendA=1\ninterval=hourly\n",
         {"The value \"hourly\" of interval on line 3 is not a number from 0 to 2; 0 (every 15 minutes) will "
          "be "
          "used"}},
        {"language by code",
         "callsign=Q0OP\nsendA=1\nlanguage=de\n",
         {"The value \"de\" of language on line 3 is not a number from 0 to 11; 0 (English en_GB, numeric) "
          "will be used"}},
        {"language out of range",
         "callsign=Q0OP\nsendA=1\nlanguage=12\n",
         {"The value \"12\" of language on line 3 is not a number from 0 to 11; 12 (no words, only the text "
          "\"It is HH:MM\") will be used"}},
        {"format out of range",
         "callsign=Q0OP\nsendA=1\nformat=3\n",
         {"The value \"3\" of format on line 3 is not a number from 0 to 2; 3 (voice) will be used"}},
        {"format as a word",
         "callsign=Q0OP\nsendA=1\nformat=text\n",
         {"The value \"text\" of format on line 3 is not a number from 0 to 2; 0 (voice) will be used"}},
        {"no callsign", "sendA=1\n", {NO_CALLSIGN}},
        {"blank callsign", "callsign=   \nsendA=1\n", {NO_CALLSIGN}},
        {"a callsign longer than the header's 7 characters",
         "callsign=q0abcdefg\nsendA=1\n",
         {"The callsign \"q0abcdefg\" is longer than the 7 characters a D-STAR header has for it; the "
          "headers "
          "carry \"Q0ABCDE \""}},
        {"a callsign of 7 characters fits", "callsign=Q0ABCDE\nsendA=1\n", {}},
        {"blanks after a callsign that fits are no slip", "callsign=Q0ABCDE   \nsendA=1\n", {}},
        {"a long callsign of a DMR-only station is the DMR side's",
         "callsign=q0abcdefg\ndmr=1\ndmrId=10000100\ndmrPassword=pw\n",
         {"No module is enabled (sendA to sendE), nothing will be sent on D-STAR"}},
        {"hours past 23",
         "callsign=Q0OP\nsendA=1\nhours=7-25\n",
         {"The value \"7-25\" of hours on line 3 is not a list of hours 0 to 23 and ranges such as 7-22; the "
          "default, every hour, will be used"}},
        {"delay not a number",
         "callsign=Q0OP\nsendA=1\ndelay=x\n",
         {"The value \"x\" of delay on line 3 is not a number of seconds from 0 to 59; the default 0 will be "
          "used"}},
        {"clocksync as a word",
         "callsign=Q0OP\nsendA=1\nclocksync=yes\n",
         {"The value \"yes\" of clocksync on line 3 is not 0 or 1; the default 0 (announce whatever the "
          "clock) "
          "will be used"}},
        {"a line without =",
         "callsign=Q0OP\nsendA 1\n",
         {"Line 2 of the configuration has no \"=\", ignored: \"sendA 1\"", NO_MODULE}},
        {"an unknown key with no near miss",
         "callsign=Q0OP\nsendA=1\nvolume=3\n",
         {"Unknown key \"volume\" on line 3, ignored"}},
        {"comments and blank lines are no slips", "# a comment\n\n   \ncallsign=Q0OP\nsendA=1\n", {}},
        {"the newer keys written well", "callsign=Q0OP\nsendA=1\nhours=22-6\ndelay=20\nclocksync=1\n", {}},
        {"a DMR-only station",
         "callsign=Q0OP\ndmr=1\ndmrId=10000100\ndmrPassword=pw\n",
         {"No module is enabled (sendA to sendE), nothing will be sent on D-STAR"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.content == UNREADABLE)
            ASSERT_EQ(::mkdir(dir.file("vesperon").c_str(), 0755), 0);
        else if (c.content != nullptr)
            dir.write("vesperon", c.content);
        LogCapture reading; // the unreadable file logs its own error while it is read
        const CVesperonConfig config(wxString::FromUTF8(dir.path().c_str()), wxEmptyString);

        std::vector<std::string> expected;
        for (std::string text : c.warnings) {
            const size_t at = text.find('@');
            if (at != std::string::npos)
                text.replace(at, 1U, dir.path());
            expected.push_back(text);
        }
        const SummaryLines lines = CStartupSummary::configuration(config, address("127.0.0.1"));
        EXPECT_EQ(textsAt(lines, wxLOG_Warning), expected) << c.what;
        // One line names the file that was read, one gives the settings; nothing else is a message.
        EXPECT_EQ(textsAt(lines, wxLOG_Message).size(),
                  c.content != nullptr && c.content != UNREADABLE ? 2U : 1U)
            << c.what;
    }
}

TEST(StartupSummarySettings, OneLineWithEverySetting) {
    TempDir dir;
    dir.write("vesperon", "callsign=q0abcdefg\nsendA=1\nsendE=1\naddress=gw.invalid\nlanguage=5\nformat=2\n"
                          "interval=1\nhours=22-6,12\ndelay=20\nclocksync=1\n");
    const CVesperonConfig config(wxString::FromUTF8(dir.path().c_str()), wxEmptyString);

    const SummaryLines lines = CStartupSummary::configuration(config, address("192.0.2.7"));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(utf8(lines[0].text), "Configuration read from " + dir.path() + "/vesperon");
    EXPECT_EQ(utf8(lines[1].text),
              "Settings: callsign \"Q0ABCDE \", modules AE, gateway gw.invalid (resolves to 192.0.2.7), "
              "language 5 (German de_DE, quarters), format 2 (text only), interval 1 (every 30 minutes), "
              "hours 22-6,12, delay 20 s, clocksync 1 (only while the clock is synchronised)");
    // The callsign cut to the header's field is said so.
    EXPECT_EQ(lines[2].level, wxLOG_Warning);
    EXPECT_EQ(utf8(lines[2].text),
              "The callsign \"q0abcdefg\" is longer than the 7 characters a D-STAR header "
              "has for it; the headers carry \"Q0ABCDE \"");

    const SummaryLines typo = CStartupSummary::configuration(config, unresolved());
    EXPECT_NE(utf8(typo[1].text).find("gateway gw.invalid (does not resolve)"), std::string::npos)
        << utf8(typo[1].text);
}

TEST(StartupSummaryNext, LocalTimeOfTheNextAnnouncementOrWhyNone) {
    const char* previous = ::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TZ", "XYZ-2", 1);
    ::tzset();

    // 2026-06-21 12:29:50 UTC is 14:29:50 local.
    const time_t now = 1782044990;
    const struct {
        const char* what;
        CSchedule schedule;
        bool anyModule;
        bool includeThis;
        std::string line;
    } cases[] = {
        {"next quarter", CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 0U, false), true, true,
         "Next announcement at 2026-06-21 14:30:00 local time"},
        {"with a delay", CSchedule(INTERVAL_15_MINUTES, EVERY_HOUR_MASK, 20U, false), true, true,
         "Next announcement at 2026-06-21 14:30:20 local time"},
        {"quiet afternoon", CSchedule(INTERVAL_60_MINUTES, 0x00C0007FU, 0U, false), true, true,
         "Next announcement at 2026-06-21 22:00:00 local time"},
        {"clock gated", CSchedule(INTERVAL_30_MINUTES, EVERY_HOUR_MASK, 0U, true), true, true,
         "Next announcement at 2026-06-21 14:30:00 local time, if the clock is synchronised then"},
        {"no module", CSchedule(), false, true, "No announcement will be sent: no module is enabled"},
        {"never", CSchedule(toInterval(15), EVERY_HOUR_MASK, 0U, false), true, true,
         "No announcement will be made: interval 15 (never announces)"},
    };
    for (const auto& c : cases) {
        const int64_t lastHandled = CDueMinutes::minuteOf(now) - (c.includeThis ? 1 : 0);
        const SummaryLines lines = CStartupSummary::next(c.schedule, c.anyModule, now, lastHandled);
        ASSERT_EQ(lines.size(), 1U) << c.what;
        EXPECT_EQ(utf8(lines[0].text), c.line) << c.what;
    }

    // A due minute already past its delay and not yet handled is announced at once; once
    // handled, the next one follows.
    const time_t inMinute = now + 15; // 14:30:05
    const int64_t thisMinute = CDueMinutes::minuteOf(inMinute);
    EXPECT_EQ(CStartupSummary::nextTime(CSchedule(), inMinute, thisMinute - 1), inMinute);
    EXPECT_EQ(CStartupSummary::nextTime(CSchedule(), inMinute, thisMinute), inMinute - 5 + 15 * 60);

    if (previous != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(StartupSummaryCallsign, AsTheHeadersCarryIt) {
    EXPECT_EQ(CStartupSummary::sentCallsign("q0abc"), "Q0ABC   ");
    EXPECT_EQ(CStartupSummary::sentCallsign("Q0ABCDEFG"), "Q0ABCDE ");
    EXPECT_EQ(CStartupSummary::sentCallsign(""), "        ");
}

TEST(StartupSummaryCallsign, CharactersOutsideAsciiAreNamedWithWhatIsSent) {
    // The bytes sent for a character outside ASCII depend on the locale: in "C" it has none.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const struct {
        const char* callsign;
        const char* warning; // empty: none
    } cases[] = {
        {"q0abc", ""},
        {"Q0ABC-1", ""},
        {"", ""},
        {"q0\xC3\xA4"
         "bc",
         "The callsign \"q0\xC3\xA4"
         "bc\" has characters other than ASCII, which a D-STAR header cannot carry; the headers carry "
         "\"Q0?BC   \""},
        {"\xE2\x82\xAC"
         "Q0ABCDEFGH",
         "The callsign \"\xE2\x82\xAC"
         "Q0ABCDEFGH\" has characters other than ASCII, which a D-STAR header cannot carry; the headers "
         "carry \"?Q0ABCD \""},
        // Cut off after the seventh character, it is still named: the operator meant it.
        {"Q0ABCDEFG\xC3\xA9",
         "The callsign \"Q0ABCDEFG\xC3\xA9\" has characters other than ASCII, which a D-STAR header cannot "
         "carry; the headers carry \"Q0ABCDE \""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            std::string(CStartupSummary::nonAsciiCallsignWarning(wxString::FromUTF8(c.callsign)).utf8_str()),
            c.warning)
            << c.callsign;
    std::setlocale(LC_ALL, saved.c_str());

    // Among the warnings of the summary.
    TempDir dir;
    dir.write("vesperon", "callsign=Q0\xC3\x84"
                          "BC\nsendA=1\n");
    const CVesperonConfig config(wxString::FromUTF8(dir.path().c_str()), wxEmptyString);
    in_addr none;
    none.s_addr = INADDR_NONE;
    size_t found = 0U;
    for (const SummaryLine& line : CStartupSummary::configuration(config, none))
        if (line.level == wxLOG_Warning && line.text.Contains(wxT("has characters other than ASCII")))
            found++;
    EXPECT_EQ(found, 1U);
}

namespace {
std::string levelled(const SummaryLine& line) {
    return std::string(line.level == wxLOG_Warning ? "W: " : "M: ") + utf8(line.text);
}

std::vector<std::string> levelled(const SummaryLines& lines) {
    std::vector<std::string> texts;
    for (const SummaryLine& line : lines)
        texts.push_back(levelled(line));
    return texts;
}

CDMRSettings dmrMaster() {
    CDMRSettings settings;
    settings.setMode(DMR_MASTER);
    settings.setId(12345678U);
    settings.setPassword(wxT("passphrase"));
    settings.setStationCallsign(wxT("q0abc"));
    return settings;
}

const char* const MASTER_LINE =
    "DMR: master on 127.0.0.1:62131, id 12345678, callsign \"Q0ABC\", talkgroup 9 slot "
    "2, colour code 1, source 12345678, ";
} // namespace

TEST(StartupSummaryDMR, OneLineForMasterPeerAndWhyOff) {
    const wxString ambe = wxT("/v/DMR_en_GB.ambe");
    const wxString index = wxT("/w/DMR_en_GB.indx");
    const std::string voice = "voice from /v/DMR_en_GB.ambe and /w/DMR_en_GB.indx";
    const struct {
        const char* what;
        std::function<void(CDMRSettings&)> set; // from dmrMaster()
        LANGUAGE language;
        FORMAT format;
        wxString ambe;
        wxString index;
        std::vector<std::string> lines;
    } cases[] = {
        {"off",
         [](CDMRSettings& s) { s.setMode(DMR_OFF); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: DMR: off"}},
        {"master",
         [](CDMRSettings&) {},
         LANGUAGE_EN_GB_2,
         FORMAT_VOICE_2,
         ambe,
         index,
         {"M: " + std::string(MASTER_LINE) + voice}},
        {"peer with every setting",
         [](CDMRSettings& s) {
             s.setMode(DMR_PEER);
             s.setAddress(wxT("master.example"));
             s.setPort(55555U);
             s.setId(1234567801U);
             s.setSource(12345678U);
             s.setTalkgroup(91U);
             s.setSlot(1U);
             s.setColourCode(7U);
             s.setCallsign(wxT("q0xyz"));
         },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: DMR: peer of master.example:55555, id 1234567801, callsign \"Q0XYZ\", talkgroup 91 slot 1, "
          "colour "
          "code 7, source 12345678, " +
          voice}},
        {"no dmrId",
         [](CDMRSettings& s) { s.setId(0U); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"W: DMR: off (no dmrId)",
          "W: DMR stays off: dmr=1 (master) needs dmrId, the repeater or peer id of the "
          "login and of every packet; D-STAR goes on"}},
        {"peer without a master",
         [](CDMRSettings& s) { s.setMode(DMR_PEER); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"W: DMR: off (no dmrAddress of the master)", "W: DMR stays off: dmr=2 (peer) needs dmrAddress, the "
                                                       "host name or address of the master; D-STAR goes "
                                                       "on"}},
        {"no voice pack",
         [](CDMRSettings&) {},
         LANGUAGE_DE_DE_2,
         FORMAT_VOICE_1,
         wxEmptyString,
         wxEmptyString,
         {"W: " + std::string(MASTER_LINE) + "no DMR voice pack for de_DE: not announcing on DMR"}},
        {"data file without its index",
         [](CDMRSettings&) {},
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         wxEmptyString,
         {"W: " + std::string(MASTER_LINE) + "no DMR voice pack for en_GB: not announcing on DMR"}},
        {"text only",
         [](CDMRSettings&) {},
         LANGUAGE_EN_GB_1,
         FORMAT_TEXT,
         ambe,
         index,
         {"W: " + std::string(MASTER_LINE) + "format 2 (text only): not announcing on DMR"}},
        {"language without words",
         [](CDMRSettings&) {},
         toLanguage(12),
         FORMAT_VOICE_1,
         ambe,
         index,
         {"W: " + std::string(MASTER_LINE) + "no words for language 12: not announcing on DMR"}},
        {"no password",
         [](CDMRSettings& s) { s.setPassword(wxEmptyString); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: " + std::string(MASTER_LINE) + voice,
          "W: No dmrPassword is set: the DMR login uses an empty password"}},
        {"a station callsign longer than the packet's 8 characters",
         [](CDMRSettings& s) { s.setStationCallsign(wxT("q0abcdefgh")); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: DMR: master on 127.0.0.1:62131, id 12345678, callsign \"Q0ABCDEF\", talkgroup 9 slot 2, colour "
          "code 1, source 12345678, " +
              voice,
          "W: The callsign \"q0abcdefgh\" is longer than the 8 characters of the DMR configuration packet, "
          "which carries \"Q0ABCDEF\"; dmrCallsign sets another"}},
        {"a station callsign of 8 characters fits",
         [](CDMRSettings& s) { s.setStationCallsign(wxT("q0abcdef")); },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: DMR: master on 127.0.0.1:62131, id 12345678, callsign \"Q0ABCDEF\", talkgroup 9 slot 2, colour "
          "code 1, source 12345678, " +
          voice}},
        {"a dmrCallsign of its own beside a long station callsign",
         [](CDMRSettings& s) {
             s.setStationCallsign(wxT("q0abcdefgh"));
             s.setCallsign(wxT("q0abc"));
         },
         LANGUAGE_EN_GB_1,
         FORMAT_VOICE_1,
         ambe,
         index,
         {"M: " + std::string(MASTER_LINE) + voice}},
    };
    for (const auto& c : cases) {
        CDMRSettings settings = dmrMaster();
        c.set(settings);
        EXPECT_EQ(levelled(CStartupSummary::dmr(settings, c.language, c.format, c.ambe, c.index)), c.lines)
            << c.what;
    }
}

TEST(StartupSummaryDMR, AMasterThatIsNotListeningIsAWarningLine) {
    EXPECT_TRUE(CStartupSummary::dmrListening(wxEmptyString).empty());
    const std::vector<std::string> expected = {"W: DMR: the master is not listening on 127.0.0.1:62031 "
                                               "(Address already in use): no gateway can log in"};
    EXPECT_EQ(levelled(CStartupSummary::dmrListening(wxT("the master is not listening on 127.0.0.1:62031 "
                                                         "(Address already in use): no gateway can log in"))),
              expected);
}

TEST(StartupSummaryDMR, VoiceFilesAreLookedForWhereTheAnnouncerLooks) {
    TempDir first, second;
    // The index only in the second place, the data file in both: each is taken from the first
    // place that has it, as the D-STAR pack's files are.
    first.write("DMR_en_US.ambe", "AMB2");
    second.write("DMR_en_US.ambe", "AMB2");
    second.write("DMR_en_US.indx", "");
    // A D-STAR pack of the language is no DMR pack.
    first.write("TIME_de_DE.ambe", "AMBE");
    first.write("TIME_de_DE.indx", "");

    CVesperonThread thread;
    wxArrayString places;
    places.Add(wxString::FromUTF8(first.path().c_str()));
    places.Add(wxString::FromUTF8(second.path().c_str()));
    thread.setVoiceDirectories(places);

    const struct {
        const char* config;
        std::vector<std::string> lines;
    } cases[] = {
        {"callsign=q0abc\nlanguage=3\ndmr=1\ndmrId=12345678\ndmrPassword=pw\n",
         {"M: " + std::string(MASTER_LINE) + "voice from " + first.path() + "/DMR_en_US.ambe and " +
          second.path() + "/DMR_en_US.indx"}},
        {"callsign=q0abc\nlanguage=4\ndmr=1\ndmrId=12345678\ndmrPassword=pw\n",
         {"W: " + std::string(MASTER_LINE) + "no DMR voice pack for de_DE: not announcing on DMR"}},
        {"callsign=q0abc\nlanguage=3\n", {"M: DMR: off"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("vesperon", c.config);
        const CVesperonConfig config(wxString::FromUTF8(dir.path().c_str()), wxEmptyString);
        LogCapture log;
        EXPECT_EQ(levelled(CStartupSummary::dmr(config, thread)), c.lines) << c.config;
        // The one line says where the files are or that there are none.
        EXPECT_TRUE(log.records().empty()) << log.dump();
    }
}

TEST(StartupSummaryDMR, VoiceStemBesideTheDStarOne) {
    for (int language = 0; language <= static_cast<int>(LANGUAGE_COUNT); language++) {
        const std::string dstar = utf8(CVesperonThread::voiceFileStem(toLanguage(language)));
        const std::string dmr = utf8(CVesperonThread::voiceFileStem(toLanguage(language), VOICE_MODE_DMR));
        ASSERT_EQ(dstar.compare(0U, 5U, "TIME_"), 0) << dstar;
        EXPECT_EQ(dmr, "DMR_" + dstar.substr(5U)) << language;
    }
    EXPECT_EQ(utf8(CVesperonThread::voiceFileStem(LANGUAGE_SE_SE, VOICE_MODE_DMR)), "DMR_se_SE");
}
