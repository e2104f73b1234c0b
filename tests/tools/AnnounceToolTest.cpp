// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-announce's own pieces: the -time value and its console log target.
#include "tools/announce/AnnounceTool.h"
#include "log/Logger.h"
#include "support/TempDir.h"
#include "tools/announce/AnnounceLog.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>

TEST(AnnounceTime, ParsesHoursAndMinutesInRange) {
    const struct {
        const char* text;
        unsigned int hour;
        unsigned int minute;
    } cases[] = {
        {"00:00", 0U, 0U},   {"0:00", 0U, 0U},    {"9:05", 9U, 5U},   {"09:05", 9U, 5U},
        {"14:30", 14U, 30U}, {"23:59", 23U, 59U}, {"12:00", 12U, 0U},
    };
    for (const auto& c : cases) {
        unsigned int hour = 99U, minute = 99U;
        EXPECT_TRUE(CAnnounceTool::parseTime(c.text, hour, minute)) << c.text;
        EXPECT_EQ(hour, c.hour) << c.text;
        EXPECT_EQ(minute, c.minute) << c.text;
    }
}

TEST(AnnounceTime, RefusesAnythingElseAndLeavesTheOutputsAlone) {
    const char* cases[] = {"24:00", "23:60", "99:99", "1430",     "14:3",  "14:300",       "014:30", "",
                           ":",     ":30",   "14:",   "-1:30",    "+1:30", "1 :30",        " 1:30",  "1:30 ",
                           "1:3x",  "x1:30", "14.30", "14:30:00", "٣:٣٠",  "4294967310:00"};
    for (const char* text : cases) {
        unsigned int hour = 77U, minute = 88U;
        EXPECT_FALSE(CAnnounceTool::parseTime(wxString::FromUTF8(text), hour, minute)) << text;
        EXPECT_EQ(hour, 77U) << text;
        EXPECT_EQ(minute, 88U) << text;
    }
}

TEST(AnnounceTime, CurrentTimeIsTheLocalClock) {
    unsigned int hour = 99U, minute = 99U;
    const time_t before = ::time(nullptr);
    CAnnounceTool::currentTime(hour, minute);
    const time_t after = ::time(nullptr);

    struct tm a, b;
    ::localtime_r(&before, &a);
    ::localtime_r(&after, &b);
    const bool matchesBefore = hour == unsigned(a.tm_hour) && minute == unsigned(a.tm_min);
    const bool matchesAfter = hour == unsigned(b.tm_hour) && minute == unsigned(b.tm_min);
    EXPECT_TRUE(matchesBefore || matchesAfter) << hour << ":" << minute;
}

TEST(AnnounceLog, ConsoleLinesNameTheProgramAndMarkProblems) {
    const CAnnounceLog log(stderr, ANNOUNCE_PROGRAM_NAME);
    EXPECT_EQ(log.consoleLine(wxLOG_Message, "Sending text \"It is 02:30 PM\""),
              "vesperon-announce: Sending text \"It is 02:30 PM\"\n");
    EXPECT_EQ(log.consoleLine(wxLOG_Warning, "w"), "vesperon-announce: warning: w\n");
    EXPECT_EQ(log.consoleLine(wxLOG_Error, "e"), "vesperon-announce: error: e\n");
    EXPECT_EQ(log.consoleLine(wxLOG_FatalError, "f"), "vesperon-announce: error: f\n");
    EXPECT_EQ(log.consoleLine(wxLOG_Info, "i"), "vesperon-announce: i\n");
}

// Installs a log target for one test and puts the previous one back afterwards.
class ActiveTarget {
public:
    explicit ActiveTarget(wxLog* target) : m_target(target), m_previous(wxLog::SetActiveTarget(target)) {}
    ~ActiveTarget() {
        wxLog::SetActiveTarget(m_previous);
        delete m_target;
    }
    ActiveTarget(const ActiveTarget&) = delete;
    ActiveTarget& operator=(const ActiveTarget&) = delete;

private:
    wxLog* m_target;
    wxLog* m_previous;
};

TEST(AnnounceLog, EveryRecordReachesTheConsoleAndTheAttachedFile) {
    TempDir dir;
    const std::string consolePath = dir.file("console.txt");
    FILE* console = ::fopen(consolePath.c_str(), "w");
    ASSERT_NE(console, nullptr);
    {
        CAnnounceLog* log = new CAnnounceLog(console, ANNOUNCE_PROGRAM_NAME);
        ActiveTarget active(log);

        wxLogMessage("%s", wxString::FromUTF8("before the file, \xc3\xa9t\xc3\xa9"));
        CLogger* file = new CLogger(dir.path(), "vesperond_x");
        const std::string filePath = file->getFullPath().ToStdString();
        log->attachFile(std::unique_ptr<wxLog>(file));
        wxLogWarning("Cannot load the AMBE data, using text only time");
        wxLogError("No module is enabled in %s, nothing to announce", "/c/vesperon");

        const std::string fileText = TempDir::read(filePath);
        EXPECT_EQ(fileText.find("before the file"), std::string::npos) << fileText;
        EXPECT_NE(fileText.find(": Cannot load the AMBE data, using text only time\nE: "), std::string::npos)
            << fileText;
        EXPECT_EQ(fileText.rfind("W: ", 0), 0U) << fileText;
        EXPECT_NE(fileText.find(": No module is enabled in /c/vesperon, nothing to announce\n"),
                  std::string::npos)
            << fileText;
    }
    ::fclose(console);

    EXPECT_EQ(TempDir::read(consolePath),
              "vesperon-announce: before the file, \xc3\xa9t\xc3\xa9\n"
              "vesperon-announce: warning: Cannot load the AMBE data, using text only time\n"
              "vesperon-announce: error: No module is enabled in /c/vesperon, nothing to announce\n");
}
