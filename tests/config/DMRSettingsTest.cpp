// SPDX-License-Identifier: GPL-2.0-or-later
// The DMR keys of the configuration file: what each value gives, the defaults drawn from other
// keys, the warnings for slips and the settings that leave DMR off.
#include "config/DMRSettings.h"
#include "config/VesperonConfig.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// What the rest of the daemon takes from CDMRSettings, in one comparable value.
struct DMR {
    int mode = 0;
    std::string host;
    unsigned int port = 62131U;
    std::string password;
    uint32_t id = 0U;
    uint32_t source = 0U;
    uint32_t talkgroup = 9U;
    unsigned int slot = 2U;
    unsigned int colourCode = 1U;
    std::string callsign;
    std::string offReason;
    bool on = false;

    bool operator==(const DMR& o) const {
        return mode == o.mode && host == o.host && port == o.port && password == o.password && id == o.id &&
               source == o.source && talkgroup == o.talkgroup && slot == o.slot &&
               colourCode == o.colourCode && callsign == o.callsign && offReason == o.offReason && on == o.on;
    }
};

void PrintTo(const DMR& d, std::ostream* os) {
    *os << "{mode=" << d.mode << " host='" << d.host << "' port=" << d.port << " password='" << d.password
        << "' id=" << d.id << " source=" << d.source << " talkgroup=" << d.talkgroup << " slot=" << d.slot
        << " cc=" << d.colourCode << " callsign='" << d.callsign << "' off='" << d.offReason
        << "' on=" << d.on << "}";
}

DMR dmrOf(const CDMRSettings& s) {
    DMR d;
    d.mode = static_cast<int>(s.getMode());
    d.host = utf8(s.getHost());
    d.port = s.getPort();
    d.password = utf8(s.getPassword());
    d.id = s.getId();
    d.source = s.getSource();
    d.talkgroup = s.getTalkgroup();
    d.slot = s.getSlot();
    d.colourCode = s.getColourCode();
    d.callsign = utf8(s.getCallsign());
    d.offReason = utf8(s.offReason());
    d.on = s.isOn();
    return d;
}

// A master on loopback with the id that every case below starts from when it needs DMR on.
DMR master(uint32_t id) {
    DMR d;
    d.mode = 1;
    d.host = "127.0.0.1";
    d.id = id;
    d.source = id;
    d.on = true;
    return d;
}

struct DMRCase {
    const char* name;
    std::string content;
    std::function<void(DMR&)> expect; // from the defaults of a file without DMR keys
    std::vector<std::string> warnings;
};

void PrintTo(const DMRCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string MASTER = "dmr=1\ndmrId=12345678\n"; // lines 1 and 2

std::string badValue(const std::string& value, const std::string& key, unsigned int line,
                     const std::string& problem, const std::string& used) {
    return "The value \"" + value + "\" of " + key + " on line " + std::to_string(line) + " " + problem +
           "; " + used + " will be used";
}

const DMRCase DMR_CASES[] = {
    // Without the keys DMR is off and nothing is said about it.
    {"NoKeysIsOff", "callsign=Q0ABC\nsendA=1\n", [](DMR& d) { d.callsign = "Q0ABC"; }, {}},
    {"OffWhateverElseIsSet",
     "dmr=0\ndmrAddress=10.0.0.1\ndmrId=12345678\n",
     [](DMR& d) {
         d.host = "10.0.0.1";
         d.id = 12345678U;
         d.source = 12345678U;
     },
     {}},
    {"MasterDefaults", MASTER, [](DMR& d) { d = master(12345678U); }, {}},
    {"PeerEverySetting",
     "callsign=Q0ABC\ndmr=2\ndmrAddress=master.example\ndmrPort=55555\ndmrPassword= pass word \n"
     "dmrId=1234567801\ndmrSource=12345678\ndmrTalkgroup=91\ndmrSlot=1\ndmrColourCode=7\ndmrCallsign=q0xyz\n",
     [](DMR& d) {
         d.mode = 2;
         d.host = "master.example";
         d.port = 55555U;
         d.password = " pass word ";
         d.id = 1234567801U;
         d.source = 12345678U;
         d.talkgroup = 91U;
         d.slot = 1U;
         d.colourCode = 7U;
         d.callsign = "Q0XYZ";
         d.on = true;
     },
     {}},
    {"MasterListensWhereTold",
     MASTER + "dmrAddress=0.0.0.0\n",
     [](DMR& d) {
         d = master(12345678U);
         d.host = "0.0.0.0";
     },
     {}},
    {"CallsignDefaultsToTheStationsUpperCased",
     "callsign=q0abc\n" + MASTER,
     [](DMR& d) {
         d = master(12345678U);
         d.callsign = "Q0ABC";
     },
     {}},
    {"CallsignOfNineIsCutWithAWarning",
     MASTER + "dmrCallsign=q0abcdefg\n",
     [](DMR& d) {
         d = master(12345678U);
         d.callsign = "Q0ABCDEF";
     },
     {badValue("q0abcdefg", "dmrCallsign", 3U,
               "is longer than the 8 characters of the DMR configuration packet", "\"Q0ABCDEF\"")}},
    {"CallsignOfEightFitsWithoutAWarning",
     MASTER + "dmrCallsign=q0abcdef\n",
     [](DMR& d) {
         d = master(12345678U);
         d.callsign = "Q0ABCDEF";
     },
     {}},
    {"NumbersAtTheirLimits",
     "dmr=1\ndmrId=4294967295\ndmrSource=16777215\ndmrTalkgroup=16777215\ndmrColourCode=15\ndmrPort=65535\n",
     [](DMR& d) {
         d = master(4294967295U);
         d.source = 16777215U;
         d.talkgroup = 16777215U;
         d.colourCode = 15U;
         d.port = 65535U;
     },
     {}},
    {"NumbersAtTheirLowLimitsWithBlanks",
     "dmr= 1\ndmrId=1 \ndmrSource= 1\ndmrTalkgroup=1\ndmrColourCode=0\n"
     "dmrPort=1\ndmrSlot=1\n",
     [](DMR& d) {
         d = master(1U);
         d.talkgroup = 1U;
         d.colourCode = 0U;
         d.port = 1U;
         d.slot = 1U;
     },
     {}},
    // Each bad value follows a good one, so that a value wrongly kept shows.
    {"BadValuesGiveTheDefaults",
     MASTER + "dmrPort=100\ndmrPort=0\n"
              "dmrTalkgroup=91\ndmrTalkgroup=16777216\n"
              "dmrSlot=1\ndmrSlot=3\n"
              "dmrColourCode=3\ndmrColourCode=16\n"
              "dmrSource=777\ndmrSource=-1\n",
     [](DMR& d) { d = master(12345678U); },
     {badValue("0", "dmrPort", 4U, "is not a port from 1 to 65535", "the default 62131"),
      badValue("16777216", "dmrTalkgroup", 6U, "is not a talkgroup from 1 to 16777215", "the default 9"),
      badValue("3", "dmrSlot", 8U, "is not 1 or 2", "the default 2"),
      badValue("16", "dmrColourCode", 10U, "is not a number from 0 to 15", "the default 1"),
      badValue("-1", "dmrSource", 12U, "is not a radio id from 1 to 16777215", "the default, dmrId,")}},
    {"WordsAndJunkAreNoNumbers",
     MASTER + "dmrSlot=two\ndmrPort=62031x\ndmrTalkgroup=0x10\ndmrColourCode=\n",
     [](DMR& d) { d = master(12345678U); },
     {badValue("two", "dmrSlot", 3U, "is not 1 or 2", "the default 2"),
      badValue("62031x", "dmrPort", 4U, "is not a port from 1 to 65535", "the default 62131"),
      badValue("0x10", "dmrTalkgroup", 5U, "is not a talkgroup from 1 to 16777215", "the default 9"),
      badValue("", "dmrColourCode", 6U, "is not a number from 0 to 15", "the default 1")}},
    {"ModeOutOfRangeIsOff",
     "dmr=3\ndmrId=12345678\n",
     [](DMR& d) {
         d.id = 12345678U;
         d.source = 12345678U;
     },
     {badValue("3", "dmr", 1U, "is not 0 (off), 1 (master) or 2 (peer)", "the default 0 (off)")}},
    {"ModeAsAWordIsOff",
     "dmr=yes\ndmrId=12345678\n",
     [](DMR& d) {
         d.id = 12345678U;
         d.source = 12345678U;
     },
     {badValue("yes", "dmr", 1U, "is not 0 (off), 1 (master) or 2 (peer)", "the default 0 (off)")}},
    // Ids beyond 32 bits are refused alike on every machine, not wrapped.
    {"IdBeyondThirtyTwoBitsLeavesNoId",
     "dmr=1\ndmrId=12345678\ndmrId=4294967296\n",
     [](DMR& d) {
         d.mode = 1;
         d.host = "127.0.0.1";
         d.offReason = "no dmrId";
     },
     {badValue("4294967296", "dmrId", 3U, "is not an id from 1 to 4294967295", "the default, none,")}},
    {"IdZeroLeavesNoId",
     "dmr=2\ndmrAddress=master.example\ndmrId=0\n",
     [](DMR& d) {
         d.mode = 2;
         d.host = "master.example";
         d.offReason = "no dmrId";
     },
     {badValue("0", "dmrId", 3U, "is not an id from 1 to 4294967295", "the default, none,")}},
    // The settings without which DMR cannot run: off with a reason, never a failed start.
    {"MasterWithoutId",
     "dmr=1\n",
     [](DMR& d) {
         d.mode = 1;
         d.host = "127.0.0.1";
         d.offReason = "no dmrId";
     },
     {}},
    {"PeerWithoutAddress",
     "dmr=2\ndmrId=12345678\n",
     [](DMR& d) {
         d.mode = 2;
         d.id = 12345678U;
         d.source = 12345678U;
         d.offReason = "no dmrAddress of the master";
     },
     {}},
    {"PeerWithAnEmptyAddress",
     "dmr=2\ndmrId=12345678\ndmrAddress=\n",
     [](DMR& d) {
         d.mode = 2;
         d.id = 12345678U;
         d.source = 12345678U;
         d.offReason = "no dmrAddress of the master";
     },
     {}},
    {"IdBeyondARadioIdNeedsASource",
     "dmr=1\ndmrId=1234567801\n",
     [](DMR& d) {
         d.mode = 1;
         d.host = "127.0.0.1";
         d.id = 1234567801U;
         d.offReason = "dmrId 1234567801 is no radio id and no dmrSource is set";
     },
     {}},
    {"IdOfTwentyFourBitsIsItsOwnSource",
     "dmr=1\ndmrId=16777215\n",
     [](DMR& d) { d = master(16777215U); },
     {}},
    {"IdBeyondARadioIdWithASource",
     "dmr=1\ndmrId=16777216\ndmrSource=12345678\n",
     [](DMR& d) {
         d = master(16777216U);
         d.source = 12345678U;
     },
     {}},
    {"KeyInOtherCaseIsNamed",
     "dmr=1\ndmrid=12345678\nDMRSLOT=1\n",
     [](DMR& d) {
         d.mode = 1;
         d.host = "127.0.0.1";
         d.offReason = "no dmrId";
     },
     {"Unknown key \"dmrid\" on line 2, ignored; did you mean `dmrId`?",
      "Unknown key \"DMRSLOT\" on line 3, ignored; did you mean `dmrSlot`?"}},
};

class DMRSettingsReadTest : public ::testing::TestWithParam<DMRCase> {
protected:
    TempDir m_dir;
    LogCapture m_log;
};

TEST_P(DMRSettingsReadTest, GivesTheSettingsAndTheWarnings) {
    const DMRCase& c = GetParam();
    m_dir.write("vesperon", c.content);
    const CVesperonConfig config(wxString::FromUTF8(m_dir.path().c_str()), wxEmptyString);

    DMR expected;
    c.expect(expected);
    EXPECT_EQ(dmrOf(config.getDMR()), expected);

    std::vector<std::string> warnings;
    for (const wxString& text : config.getWarnings())
        warnings.push_back(utf8(text));
    EXPECT_EQ(warnings, c.warnings);
    // Slips are collected for the summary, never logged while reading.
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, DMRSettingsReadTest, ::testing::ValuesIn(DMR_CASES),
                         [](const ::testing::TestParamInfo<DMRCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DMRSettingsWarning, SaysWhatToSetForEachMissingSetting) {
    const struct {
        DMR_MODE mode;
        uint32_t id;
        const char* address;
        uint32_t source;
        const char* warning; // empty: none
    } cases[] = {
        {DMR_OFF, 0U, "", 0U, ""},
        {DMR_MASTER, 12345678U, "", 0U, ""},
        {DMR_MASTER, 0U, "", 0U,
         "DMR stays off: dmr=1 (master) needs dmrId, the repeater or peer id of the login and of every "
         "packet; "
         "D-STAR goes on"},
        {DMR_PEER, 0U, "master.example", 0U,
         "DMR stays off: dmr=2 (peer) needs dmrId, the repeater or peer id of the login and of every packet; "
         "D-STAR goes on"},
        {DMR_PEER, 12345678U, "", 0U,
         "DMR stays off: dmr=2 (peer) needs dmrAddress, the host name or address of the master; D-STAR goes "
         "on"},
        {DMR_PEER, 1234567801U, "master.example", 0U,
         "DMR stays off: dmrId 1234567801 does not fit the 24 bits of a radio id, so the call needs "
         "dmrSource, "
         "the radio id it comes from; D-STAR goes on"},
        {DMR_PEER, 1234567801U, "master.example", 12345678U, ""},
    };
    for (const auto& c : cases) {
        CDMRSettings settings;
        settings.setMode(c.mode);
        settings.setId(c.id);
        settings.setAddress(c.address);
        settings.setSource(c.source);
        EXPECT_EQ(utf8(settings.offWarning()), c.warning) << c.mode << " " << c.id << " " << c.address;
        // A warning exactly when DMR is asked for and cannot run.
        EXPECT_EQ(settings.offWarning().empty(), settings.offReason().empty()) << c.mode << " " << c.id;
    }
}

TEST(DMRSettingsFile, WrittenBackAsReadAndOnlyWhereSet) {
    TempDir dir;
    dir.write("vesperon",
              "callsign=Q0ABC\ndmr=2\ndmrAddress=master.example\ndmrPort=55555\ndmrPassword=passphrase\n"
              "dmrId=1234567801\ndmrSource=12345678\ndmrTalkgroup=91\ndmrSlot=1\ndmrColourCode=0\n"
              "dmrCallsign=q0xyz\n");
    const wxString path = wxString::FromUTF8(dir.path().c_str());
    {
        CVesperonConfig config(path, wxEmptyString);
        ASSERT_TRUE(config.write());
    }
    const std::string text = TempDir::read(dir.file("vesperon"));
    EXPECT_NE(
        text.find("windowY=-1\ndmr=2\ndmrAddress=master.example\ndmrPort=55555\ndmrPassword=passphrase\n"
                  "dmrId=1234567801\ndmrSource=12345678\ndmrTalkgroup=91\ndmrSlot=1\ndmrColourCode=0\n"
                  "dmrCallsign=q0xyz\n"),
        std::string::npos)
        << text;
    const CVesperonConfig again(path, wxEmptyString);
    DMR expected;
    expected.mode = 2;
    expected.host = "master.example";
    expected.port = 55555U;
    expected.password = "passphrase";
    expected.id = 1234567801U;
    expected.source = 12345678U;
    expected.talkgroup = 91U;
    expected.slot = 1U;
    expected.colourCode = 0U;
    expected.callsign = "Q0XYZ";
    expected.on = true;
    EXPECT_EQ(dmrOf(again.getDMR()), expected);
    EXPECT_TRUE(again.getWarnings().IsEmpty());

    // Settings equal to the defaults add no line: the file stays as an older one was.
    dir.write("vesperon", "dmr=0\ndmrPort=62131\ndmrTalkgroup=9\ndmrSlot=2\ndmrColourCode=1\ndmrAddress=\n");
    {
        CVesperonConfig config(path, wxEmptyString);
        ASSERT_TRUE(config.write());
    }
    EXPECT_EQ(TempDir::read(dir.file("vesperon")).find("dmr"), std::string::npos);
}

TEST(DMRSettingsNames, ModesSayWhatTheyDo) {
    EXPECT_EQ(utf8(CDMRSettings::modeName(DMR_OFF)), "0 (off)");
    EXPECT_EQ(utf8(CDMRSettings::modeName(DMR_MASTER)), "1 (master)");
    EXPECT_EQ(utf8(CDMRSettings::modeName(DMR_PEER)), "2 (peer)");
    EXPECT_EQ(utf8(CDMRSettings::packetCallsign(wxT("q0abc-dmr9"))), "Q0ABC-DM");
    EXPECT_EQ(utf8(CDMRSettings::packetCallsign(wxEmptyString)), "");
}

} // namespace
