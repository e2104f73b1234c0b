// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing the key=value configuration file.
#include "config/VesperonConfig.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything a CVesperonConfig hands out, in one comparable value.
struct Settings {
    std::string callsign;
    bool sendA = false;
    bool sendB = false;
    bool sendC = false;
    bool sendD = false;
    bool sendE = false;
    std::string address = "127.0.0.1";
    int language = 0;
    int format = 0;
    int interval = 0;
    int x = -1;
    int y = -1;

    bool operator==(const Settings& other) const {
        return callsign == other.callsign && sendA == other.sendA && sendB == other.sendB &&
               sendC == other.sendC && sendD == other.sendD && sendE == other.sendE &&
               address == other.address && language == other.language && format == other.format &&
               interval == other.interval && x == other.x && y == other.y;
    }
};

void PrintTo(const Settings& s, std::ostream* os) {
    const std::string callsign = s.callsign.size() > 40U ? s.callsign.substr(0U, 40U) + "..." : s.callsign;
    *os << "{callsign='" << callsign << "' send=" << s.sendA << s.sendB << s.sendC << s.sendD << s.sendE
        << " address='" << s.address << "' language=" << s.language << " format=" << s.format
        << " interval=" << s.interval << " x=" << s.x << " y=" << s.y << "}";
}

std::string toUtf8(const wxString& text) {
    return std::string(text.utf8_str());
}

Settings settingsOf(const CVesperonConfig& config) {
    Settings s;
    wxString callsign;
    wxString address;
    config.getGateway(callsign, s.sendA, s.sendB, s.sendC, s.sendD, s.sendE, address);
    s.callsign = toUtf8(callsign);
    s.address = toUtf8(address);

    LANGUAGE language;
    FORMAT format;
    INTERVAL interval;
    config.getAnnouncements(language, format, interval);
    s.language = static_cast<int>(language);
    s.format = static_cast<int>(format);
    s.interval = static_cast<int>(interval);

    config.getPosition(s.x, s.y);
    return s;
}

wxString fromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

const char* const DEFAULT_FILE_TEXT = "callsign=\n"
                                      "sendA=0\n"
                                      "sendB=0\n"
                                      "sendC=0\n"
                                      "sendD=0\n"
                                      "sendE=0\n"
                                      "address=127.0.0.1\n"
                                      "language=0\n"
                                      "format=0\n"
                                      "interval=0\n"
                                      "windowX=-1\n"
                                      "windowY=-1\n";

class ConfigFileTest : public ::testing::Test {
protected:
    TempDir m_dir;
    LogCapture m_log;

    std::string path(const std::string& name = "vesperon") const { return m_dir.file(name); }

    Settings load(const std::string& content) {
        m_dir.write("vesperon", content);
        CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);
        return settingsOf(config);
    }

    std::string openError(const std::string& filePath) const {
        return "Cannot open the config file - " + filePath;
    }
};

TEST_F(ConfigFileTest, MissingFileGivesDefaultsSilently) {
    CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);

    EXPECT_EQ(Settings(), settingsOf(config));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

// One file content and the settings it must give, starting from the defaults.
struct ReadCase {
    const char* name;
    std::string content;
    std::function<void(Settings&)> expect;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// A literal with its embedded NUL bytes.
template <size_t N> std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1U);
}

std::string utf16le(const std::string& ascii) {
    std::string out("\xFF\xFE", 2U);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string utf16be(const std::string& ascii) {
    std::string out("\xFE\xFF", 2U);
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

const ReadCase READ_CASES[] = {
    {"EverySetting",
     "callsign=Q0KLX\nsendA=1\nsendB=0\nsendC=1\nsendD=0\nsendE=1\naddress=10.0.0.2\n"
     "language=5\nformat=2\ninterval=1\nwindowX=100\nwindowY=-5\n",
     [](Settings& s) {
         s.callsign = "Q0KLX";
         s.sendA = true;
         s.sendC = true;
         s.sendE = true;
         s.address = "10.0.0.2";
         s.language = 5;
         s.format = 2;
         s.interval = 1;
         s.x = 100;
         s.y = -5;
     }},
    {"EachModuleKeyHasItsOwnFlag", "sendB=1\nsendD=1\n",
     [](Settings& s) {
         s.sendB = true;
         s.sendD = true;
     }},
    {"SpacesAroundEqualsMakeAnotherKey", "callsign = Q0KLX\n", [](Settings&) {}},
    {"KeysAreCaseSensitive", "Callsign=Q0KLX\nSENDA=1\n", [](Settings&) {}},
    {"ValuesAreNotTrimmedOrUpperCased", "callsign= q0klx \n", [](Settings& s) { s.callsign = " q0klx "; }},
    {"FlagOne", "sendA=1\n", [](Settings& s) { s.sendA = true; }},
    {"FlagLeadingZero", "sendA=01\n", [](Settings& s) { s.sendA = true; }},
    {"FlagLeadingSpace", "sendA= 1\n", [](Settings& s) { s.sendA = true; }},
    {"FlagTrailingSpace", "sendA=1 \n", [](Settings& s) { s.sendA = true; }},
    {"FlagTrailingJunk", "sendA=1x\n", [](Settings& s) { s.sendA = true; }},
    {"FlagPlusSign", "sendA=+1\n", [](Settings& s) { s.sendA = true; }},
    // Each of these follows an enabling line, so a value that is wrongly ignored shows.
    {"FlagTwoDisables", "sendA=1\nsendA=2\n", [](Settings&) {}},
    {"FlagTrueDisables", "sendA=1\nsendA=true\n", [](Settings&) {}},
    {"FlagYesDisables", "sendA=1\nsendA=yes\n", [](Settings&) {}},
    {"FlagEmptyDisables", "sendA=1\nsendA=\n", [](Settings&) {}},
    {"FlagMinusOneDisables", "sendA=1\nsendA=-1\n", [](Settings&) {}},
    {"NonNumericIsZero", "language=5\nlanguage=five\nwindowX=7\nwindowX=\n",
     [](Settings& s) {
         s.language = 0;
         s.x = 0;
     }},
    {"ValueKeepsLaterEquals", "address=10.0.0.1=x\n", [](Settings& s) { s.address = "10.0.0.1=x"; }},
    {"CommentInFirstColumn", "#sendA=1\n", [](Settings&) {}},
    {"HashAfterSpaceIsAnUnknownKey", " #sendA=1\n", [](Settings&) {}},
    {"CommentDoesNotHideLaterLines", "#callsign=Q0KLX\ncallsign=Q0ABC\n",
     [](Settings& s) { s.callsign = "Q0ABC"; }},
    {"OutOfRangeEnumerationsStoredUnchanged", "language=42\nformat=-1\ninterval=7\n",
     [](Settings& s) {
         s.language = 42;
         s.format = -1;
         s.interval = 7;
     }},
    // Numbers are read in 64 bits on every machine, so a 32-bit board gives the same settings.
    {"NumbersBeyondThirtyTwoBitsAreReadAlikeEverywhere",
     "language=4294967339\nwindowX=-4294967296\nsendA=4294967297\n",
     [](Settings& s) {
         s.language = 43;
         s.x = 0;
     }},
    {"LastDuplicateWins", "callsign=Q0KLX\nsendB=1\ncallsign=Q0ABC\n",
     [](Settings& s) {
         s.callsign = "Q0ABC";
         s.sendB = true;
     }},
    {"UnknownKeysAndOddLinesIgnored", "\n\nnonsense\n=1\nsendZ=1\ncallsign=Q0KLX\n",
     [](Settings& s) { s.callsign = "Q0KLX"; }},
    {"CrLfLineEnds", "callsign=Q0KLX\r\nsendA=1\r\naddress=10.0.0.2\r\n",
     [](Settings& s) {
         s.callsign = "Q0KLX";
         s.sendA = true;
         s.address = "10.0.0.2";
     }},
    {"CrLineEnds", "callsign=Q0KLX\rsendA=1\raddress=10.0.0.2\r",
     [](Settings& s) {
         s.callsign = "Q0KLX";
         s.sendA = true;
         s.address = "10.0.0.2";
     }},
    {"NoTrailingNewline", "sendB=1\naddress=10.0.0.3",
     [](Settings& s) {
         s.sendB = true;
         s.address = "10.0.0.3";
     }},
    {"Utf8",
     "callsign=\xC3\x9C"
     "1\n",
     [](Settings& s) {
         s.callsign = "\xC3\x9C"
                      "1";
     }},
    {"Utf8ByteOrderMarkIsNotPartOfTheFirstKey",
     "\xEF\xBB\xBF"
     "callsign=Q0KLX\n",
     [](Settings& s) { s.callsign = "Q0KLX"; }},
    {"Latin1FallbackKeepsEveryLine", "callsign=G\xE9X\nsendA=1\naddress=\xFF\n",
     [](Settings& s) {
         s.callsign = "G\xC3\xA9X";
         s.sendA = true;
         s.address = "\xC3\xBF";
     }},
    {"Utf16LittleEndianWithBom", utf16le("callsign=Q0KLX\r\nsendC=1\r\n"),
     [](Settings& s) {
         s.callsign = "Q0KLX";
         s.sendC = true;
     }},
    {"Utf16BigEndianWithBom", utf16be("callsign=Q0KLX\nsendC=1\n"),
     [](Settings& s) {
         s.callsign = "Q0KLX";
         s.sendC = true;
     }},
    {"BinaryGarbageLinesAreIgnored", bytes("\x00\x01\x02\xFF\xFE=\x80\n\x9F\x00#=\nsendB=1\n"),
     [](Settings& s) { s.sendB = true; }},
};

class ConfigReadTest : public ConfigFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadTest, GivesTheExpectedSettingsWithoutMessages) {
    const ReadCase& c = GetParam();
    Settings expected;
    c.expect(expected);

    EXPECT_EQ(expected, load(c.content));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigReadTest, ::testing::ValuesIn(READ_CASES),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConfigFileTest, MegabyteLineIsReadWhole) {
    const std::string callsign(1024U * 1024U, 'x');

    Settings expected;
    expected.callsign = callsign;
    expected.sendA = true;
    EXPECT_EQ(expected, load("callsign=" + callsign + "\nsendA=1\n"));
}

TEST_F(ConfigFileTest, DirectoryAtThePathIsReportedAsUnreadable) {
    ASSERT_EQ(0, ::mkdir(path().c_str(), 0755));

    CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);

    EXPECT_EQ(Settings(), settingsOf(config));
    EXPECT_TRUE(m_log.has(wxLOG_Error, openError(path()))) << m_log.dump();
    // wxTextFile's own complaint stays out of the daemon's log.
    EXPECT_EQ(1U, m_log.records().size()) << m_log.dump();
}

TEST_F(ConfigFileTest, FifoAtThePathIsReportedWithoutBlocking) {
    ASSERT_EQ(0, ::mkfifo(path().c_str(), 0644));

    CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);

    EXPECT_EQ(Settings(), settingsOf(config));
    EXPECT_TRUE(m_log.has(wxLOG_Error, openError(path()))) << m_log.dump();
}

TEST_F(ConfigFileTest, SymbolicLinksAreFollowed) {
    m_dir.write("real", "callsign=LINKED\n");
    ASSERT_EQ(0, ::symlink(m_dir.file("real").c_str(), path().c_str()));

    Settings linked;
    linked.callsign = "LINKED";
    EXPECT_EQ(linked, settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxEmptyString)));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(ConfigFileTest, DanglingLinkIsReportedNotTakenAsMissing) {
    // Something is configured at the path, it just cannot be read: worth a message.
    ASSERT_EQ(0, ::symlink(m_dir.file("absent").c_str(), path().c_str()));

    EXPECT_EQ(Settings(), settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxEmptyString)));
    EXPECT_TRUE(m_log.has(wxLOG_Error, openError(path()))) << m_log.dump();
}

TEST_F(ConfigFileTest, UndecodableFileIsReportedAsUnreadable) {
    // A UTF-16 byte-order mark followed by an odd number of bytes.
    const std::string truncated = utf16le("sendA=1\n").substr(0U, 15U);

    EXPECT_EQ(Settings(), load(truncated));
    EXPECT_TRUE(m_log.has(wxLOG_Error, openError(path()))) << m_log.dump();
}

TEST_F(ConfigFileTest, EmptyFileAndBareByteOrderMarkAreSilent) {
    EXPECT_EQ(Settings(), load(""));
    EXPECT_EQ(Settings(), load("\xEF\xBB\xBF"));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(ConfigFileTest, InstanceNameSelectsItsOwnFile) {
    m_dir.write("vesperon", "callsign=PLAIN\n");
    m_dir.write("vesperon_2", "callsign=SECOND\n");

    Settings plain;
    plain.callsign = "PLAIN";
    Settings second;
    second.callsign = "SECOND";
    EXPECT_EQ(plain, settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxEmptyString)));
    EXPECT_EQ(second, settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxT("2"))));
    EXPECT_EQ(Settings(), settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxT("3"))));
}

TEST(ConfigFileNameTest, DirectoryAndInstanceNameMakeThePath) {
    const struct {
        const char* directory;
        const char* name;
        const char* path;
    } cases[] = {
        {"", "", "vesperon"},
        {"", "2", "vesperon_2"},
        {"/etc", "", "/etc/vesperon"},
        {"/etc", "2", "/etc/vesperon_2"},
        {"/etc/", "2", "/etc/vesperon_2"},
        {"conf/dir", "north.a", "conf/dir/vesperon_north.a"},
        {"/etc", "a/b", "/etc/vesperon_a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path, toUtf8(CVesperonConfig::makeFileName(c.directory, c.name).GetFullPath()))
            << "directory '" << c.directory << "', name '" << c.name << "'";
    }
}

// Changes the working directory for one test and goes back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& directory) : m_previous() {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof(buffer)) != nullptr)
            m_previous = buffer;
        m_changed = ::chdir(directory.c_str()) == 0;
    }
    ~WorkingDirectory() {
        if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) {
            ADD_FAILURE() << "cannot return to " << m_previous;
        }
    }
    bool changed() const { return m_changed && !m_previous.empty(); }

private:
    std::string m_previous;
    bool m_changed = false;
};

TEST_F(ConfigFileTest, EmptyDirectoryReadsFromTheWorkingDirectory) {
    m_dir.write("vesperon", "callsign=HERE\n");
    WorkingDirectory cwd(m_dir.path());
    ASSERT_TRUE(cwd.changed());

    Settings expected;
    expected.callsign = "HERE";
    EXPECT_EQ(expected, settingsOf(CVesperonConfig(wxEmptyString, wxEmptyString)));
}

TEST_F(ConfigFileTest, WriteOfDefaultsGivesTheFixedText) {
    CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);

    EXPECT_TRUE(config.write());
    EXPECT_EQ(DEFAULT_FILE_TEXT, TempDir::read(path()));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(ConfigFileTest, WriteReplacesTheFileAndReadsBackTheSame) {
    m_dir.write("vesperon_w", "# station settings\r\nfavourite=1\r\ncallsign=OLD\r\nsendA=1\r\n");
    CVesperonConfig config(fromUtf8(m_dir.path()), wxT("w"));
    config.setGateway(wxString::FromUTF8("q0klx \xC3\x9C"), false, true, false, true, true,
                      wxT("gw.example=1"));
    config.setAnnouncements(toLanguage(42), FORMAT_TEXT, INTERVAL_60_MINUTES);
    config.setPosition(-20, 300);

    ASSERT_TRUE(config.write()) << m_log.dump();

    EXPECT_EQ("callsign=q0klx \xC3\x9C\n"
              "sendA=0\n"
              "sendB=1\n"
              "sendC=0\n"
              "sendD=1\n"
              "sendE=1\n"
              "address=gw.example=1\n"
              "language=42\n"
              "format=2\n"
              "interval=2\n"
              "windowX=-20\n"
              "windowY=300\n",
              TempDir::read(path("vesperon_w")));
    EXPECT_EQ(settingsOf(config), settingsOf(CVesperonConfig(fromUtf8(m_dir.path()), wxT("w"))));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(ConfigFileTest, WriteToADirectoryReportsOpenFailure) {
    ASSERT_EQ(0, ::mkdir(path().c_str(), 0755));
    CVesperonConfig config(fromUtf8(m_dir.path()), wxEmptyString);
    m_log.clear();

    EXPECT_FALSE(config.write());
    EXPECT_TRUE(m_log.has(wxLOG_Error, openError(path()))) << m_log.dump();
    EXPECT_EQ(1U, m_log.records().size()) << m_log.dump();
}

TEST_F(ConfigFileTest, WriteIntoAMissingDirectoryReportsCreateFailure) {
    const std::string directory = m_dir.file("absent");
    CVesperonConfig config(fromUtf8(directory), wxEmptyString);

    EXPECT_FALSE(config.write());
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Cannot create the config file - " + directory + "/vesperon"))
        << m_log.dump();
    EXPECT_EQ(1U, m_log.records().size()) << m_log.dump();
}

TEST_F(ConfigFileTest, WriteFailureIsReported) {
    // The file itself can be created, but the temporary file that wxTextFile writes beside
    // it has a longer name than the file system allows; that fails even for root.
    const long nameMax = ::pathconf(m_dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20L);
    const std::string name(static_cast<size_t>(nameMax) - std::string("vesperon_").size(), 'n');
    CVesperonConfig config(fromUtf8(m_dir.path()), fromUtf8(name));

    EXPECT_FALSE(config.write());
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Cannot write the config file - " + path("vesperon_" + name)))
        << m_log.dump();
    EXPECT_EQ(1U, m_log.records().size()) << m_log.dump();
}

} // namespace
