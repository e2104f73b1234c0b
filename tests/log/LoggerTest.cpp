// SPDX-License-Identifier: GPL-2.0-or-later
// The daily log file target: line form, file choice, and the files it refuses to write.
#include "log/Logger.h"
#include "log/LogRecord.h"

#include "support/TempDir.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(LoggerTest, LevelLetters) {
    const struct {
        wxLogLevel level;
        const char* letter;
    } cases[] = {{wxLOG_FatalError, "F"},
                 {wxLOG_Error, "E"},
                 {wxLOG_Warning, "W"},
                 {wxLOG_Message, "M"},
                 {wxLOG_Status, "M"},
                 {wxLOG_Info, "I"},
                 {wxLOG_Debug, "D"},
                 {wxLOG_Trace, "T"},
                 {8, "U"},
                 {100, "U"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CLogRecord::levelLetter(c.level).utf8_str()), c.letter) << "level " << c.level;
}

namespace {
std::string todaysFile(const std::string& directory, const std::string& stem) {
    const time_t now = ::time(nullptr);
    struct tm tm;
    ::localtime_r(&now, &tm);
    return directory + "/" + std::string(CLogFile::fileStem(stem, tm).utf8_str()) + ".log";
}

wxLogRecordInfo recordAt(time_t timestamp) {
    wxLogRecordInfo info;
#if wxCHECK_VERSION(3, 1, 5)
    info.timestampMS = static_cast<wxLongLong_t>(timestamp) * 1000;
#else
    info.timestamp = timestamp;
#endif
    return info;
}
} // namespace

TEST(LoggerTest, RootKeepsOutOfDirectoriesOfOtherUsers) {
    const struct {
        uid_t user;
        uid_t owner;
        bool allowed;
    } cases[] = {{0, 0, true},     {0, 999, false}, {0, 65534, false},
                 {999, 999, true}, {999, 0, true},  {999, 1000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(CLogFile::mayWriteIn(c.user, c.owner), c.allowed) << c.user << " in " << c.owner;
}

TEST(LoggerTest, EveryRecordIsOneLineInTheFileOfItsDay) {
    TempDir dir;
    const time_t now = ::time(nullptr);
    {
        CLogger logger(dir.path(), "vesperond_t", LOG_MODE_BESIDE_CONSOLE, wxT("test"));
        ASSERT_TRUE(logger.isOpen());
        logger.LogRecord(wxLOG_Warning, wxT("first"), recordAt(now));
        logger.LogRecord(wxLOG_Message, wxString::FromUTF8("zweite Zeile \xC3\xA4"), recordAt(now));
    }
    const std::string text = TempDir::read(todaysFile(dir.path(), "vesperond_t"));
    const std::string expected =
        std::string(CLogRecord::formatLine(wxLOG_Warning, wxT("first"), now).utf8_str()) +
        std::string(CLogRecord::formatLine(wxLOG_Message, wxString::FromUTF8("zweite Zeile \xC3\xA4"), now)
                        .utf8_str());
    EXPECT_EQ(text, expected);
}

TEST(LoggerTest, ALinkOrAFifoInPlaceOfTheFileIsNeverFollowedOrWaitedFor) {
    TempDir dir;
    const std::string path = todaysFile(dir.path(), "vesperond");
    const std::string target = dir.file("elsewhere");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    {
        CLogger logger(dir.path(), "vesperond", LOG_MODE_BESIDE_CONSOLE, wxT("test"));
        EXPECT_FALSE(logger.isOpen());
        EXPECT_FALSE(logger.writeLog(L"line\n", ::time(nullptr)));
    }
    EXPECT_FALSE(TempDir::exists(target));

    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    // Opening a FIFO for writing with no reader would block for ever.
    CLogger logger(dir.path(), "vesperond", LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    EXPECT_FALSE(logger.isOpen());
}

TEST(LoggerTest, AMissingDirectoryIsTriedAgainAtTheNextRecord) {
    TempDir dir;
    const std::string logs = dir.file("logs");
    CLogger logger(logs, "vesperond", LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    EXPECT_FALSE(logger.isOpen());
    EXPECT_FALSE(logger.writeLog(L"lost\n", ::time(nullptr)));

    ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
    EXPECT_TRUE(logger.writeLog(L"kept\n", ::time(nullptr)));
    EXPECT_EQ(TempDir::read(todaysFile(logs, "vesperond")), "kept\n");
}

TEST(LoggerTest, RootWritesNoFileInAnotherUsersDirectory) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own a directory by another user";
    TempDir dir;
    const std::string logs = dir.file("logs");
    ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(logs.c_str(), 65534, 65534), 0);

    CLogger logger(logs, "vesperond", LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    EXPECT_FALSE(logger.isOpen());
    EXPECT_FALSE(logger.writeLog(L"line\n", ::time(nullptr)));
    EXPECT_FALSE(TempDir::exists(todaysFile(logs, "vesperond")));

    // Its owner's own directory is fine.
    ASSERT_EQ(::chown(logs.c_str(), 0, 0), 0);
    EXPECT_TRUE(logger.writeLog(L"line\n", ::time(nullptr)));
}
