// SPDX-License-Identifier: GPL-2.0-or-later
// The daily file in the faults an operator's system brings: the file or its directory
// deleted under it, a full disk that is freed again, a clock stepped by a whole year.
#include "log/LogFile.h"
#include "log/LogRecord.h"

#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string fileOfDay(const std::string& directory, const std::string& stem, time_t timestamp) {
    struct tm tm;
    ::localtime_r(&timestamp, &tm);
    return directory + "/" + std::string(CLogFile::fileStem(stem, tm).utf8_str()) + ".log";
}

wxString line(const char* text, time_t timestamp) {
    return CLogRecord::formatLine(wxLOG_Message, wxString::FromUTF8(text), timestamp);
}

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0U;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1U))
        count++;
    return count;
}

time_t localNoon(int year, int month, int day) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return ::mktime(&tm);
}

// A tmpfs of four pages mounted on a new directory for one test, unmounted afterwards.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : m_path(path), m_mounted(false) {
        ::mkdir(path.c_str(), 0755);
        m_mounted = ::mount("vesperon-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            "size=16k,mode=0755") == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }

    // Writes a filler file until the disk is full.
    void fill() const {
        const int fd = ::open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const std::string block(512U, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    void free() const { ::unlink((m_path + "/filler").c_str()); }

private:
    std::string m_path;
    bool m_mounted;
};
} // namespace

TEST(LogFile, ADeletedFileIsMadeAgainWithOneWarning) {
    TempDir dir;
    CLogFallback fallback(LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    CLogFile file(dir.path(), "vesperond", fallback);
    const time_t now = ::time(nullptr);
    const std::string path = fileOfDay(dir.path(), "vesperond", now);
    ASSERT_TRUE(file.write(line("before", now), now));

    // An operator frees space: the file goes while the target holds it open.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(file.write(line("after the deletion", now), now));
    EXPECT_TRUE(file.write(line("and on", now), now));

    const std::string text = TempDir::read(path);
    EXPECT_EQ(text.find("before"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "was deleted or moved away"), 1U) << text;
    EXPECT_EQ(text.rfind("W: ", 0U), 0U) << text;
    EXPECT_NE(text.find("\n" + utf8(line("after the deletion", now)) + utf8(line("and on", now))),
              std::string::npos)
        << text;

    // Moved away (as a rotation would): the path names another file now.
    ASSERT_EQ(::rename(path.c_str(), dir.file("old.log").c_str()), 0);
    EXPECT_TRUE(file.write(line("after the move", now), now));
    EXPECT_NE(TempDir::read(path).find("after the move"), std::string::npos);
    EXPECT_EQ(TempDir::read(dir.file("old.log")).find("after the move"), std::string::npos);
}

TEST(LogFile, RecordsReachANewFileOnceADeletedDirectoryIsBack) {
    TempDir dir;
    const std::string logs = dir.file("logs");
    ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
    CLogFallback fallback(LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    CLogFile file(logs, "vesperond", fallback);
    const time_t now = ::time(nullptr);
    const std::string path = fileOfDay(logs, "vesperond", now);
    ASSERT_TRUE(file.write(line("before", now), now));

    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rmdir(logs.c_str()), 0);
    EXPECT_FALSE(file.write(line("while the directory is gone", now), now));
    EXPECT_FALSE(file.isOpen());

    ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
    EXPECT_TRUE(file.write(line("the directory is back", now), now));
    EXPECT_EQ(TempDir::read(path), utf8(line("the directory is back", now)));
}

TEST(LogFile, ARecordAfterAFullDiskStartsOnALineOfItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TempDir dir;
    const std::string logs = dir.file("logs");
    SmallDisk disk(logs);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << ::strerror(errno);

    CLogFallback fallback(LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    CLogFile file(logs, "vesperond", fallback);
    const time_t now = ::time(nullptr);
    const std::string path = fileOfDay(logs, "vesperond", now);
    ASSERT_TRUE(file.write(line("first", now), now));

    // The record does not fit the rest of the disk: part of it reaches the file.
    disk.fill();
    const std::string longText(6000U, 'n');
    EXPECT_FALSE(file.write(line(longText.c_str(), now), now));
    const std::string cut = TempDir::read(path);
    ASSERT_GT(cut.size(), utf8(line("first", now)).size()) << "no partial line was written";
    ASSERT_NE(cut.back(), '\n');

    disk.free();
    EXPECT_TRUE(file.write(line("space again", now), now));
    EXPECT_TRUE(file.write(line("and on", now), now));
    const std::string text = TempDir::read(path);
    EXPECT_EQ(text, cut + "\n" + utf8(line("space again", now)) + utf8(line("and on", now)));
}

TEST(LogFile, AnotherWritersUnfinishedLineIsNotContinued) {
    TempDir dir;
    const time_t now = ::time(nullptr);
    const std::string path = fileOfDay(dir.path(), "vesperond", now);
    dir.write(path.substr(dir.path().size() + 1U), "E: 2026-06-21 14:30:00: cut sho");
    CLogFallback fallback(LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    CLogFile file(dir.path(), "vesperond", fallback);
    EXPECT_TRUE(file.write(line("next", now), now));
    EXPECT_EQ(TempDir::read(path), "E: 2026-06-21 14:30:00: cut sho\n" + utf8(line("next", now)));
}

TEST(LogFile, AStepOfAWholeYearChangesTheFile) {
    TempDir dir;
    CLogFallback fallback(LOG_MODE_BESIDE_CONSOLE, wxT("test"));
    CLogFile file(dir.path(), "vesperond", fallback);
    const struct {
        time_t timestamp;
        const char* text;
    } records[] = {{localNoon(2026, 12, 15), "in 2026"},
                   {localNoon(2027, 12, 15), "in 2027"},
                   {localNoon(2028, 12, 14), "in 2028"}}; // a leap year: the same day of the year
    for (const auto& r : records)
        ASSERT_TRUE(file.write(line(r.text, r.timestamp), r.timestamp)) << r.text;
    for (const auto& r : records)
        EXPECT_EQ(TempDir::read(fileOfDay(dir.path(), "vesperond", r.timestamp)),
                  utf8(line(r.text, r.timestamp)))
            << r.text;
}
