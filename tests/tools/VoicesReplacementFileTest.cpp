// SPDX-License-Identifier: GPL-2.0-or-later
// Replacing files whole or not at all: the target keeps its old content until the commit, a
// dropped or failed replacement leaves no temporary file, and the new file gets the mode the
// file-creation mask allows.
#include "support/TempDir.h"
#include "tools/voices/FileBytes.h"
#include "tools/voices/ReplacementFile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

TEST(VoicesReplacementFile, TheOldContentStaysUntilTheCommit) {
    TempDir dir;
    const std::string target = dir.write("TIME_en_GB.indx", "old\n");

    CReplacementFile file(wxString::FromUTF8(target.c_str()));
    wxString error;
    ASSERT_TRUE(file.prepare(bytesOf("new content\n"), error)) << error;
    const std::string temporary = file.getTemporaryPath().ToStdString();
    EXPECT_EQ(TempDir::read(target), "old\n");
    EXPECT_EQ(TempDir::read(temporary), "new content\n");
    EXPECT_EQ(TempDir::names(dir.path()).size(), 2U);

    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(TempDir::read(target), "new content\n");
    EXPECT_TRUE(file.getTemporaryPath().IsEmpty());
    EXPECT_EQ(TempDir::names(dir.path()), std::set<std::string>{"TIME_en_GB.indx"});
}

// The first file of a pair keeps the one it replaces at hand until its partner is in place:
// put back, it is the very same file; not needed, it goes with the replacement.
TEST(VoicesReplacementFile, AKeptOldFileComesBackWholeOrGoes) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "put back" : "not needed");
        TempDir dir;
        const std::string target = dir.write("TIME_en_GB.ambe", "old data");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        struct stat old;
        ASSERT_EQ(::stat(target.c_str(), &old), 0);
        {
            CReplacementFile file(wxString::FromUTF8(target.c_str()));
            wxString error;
            ASSERT_TRUE(file.prepare(bytesOf("new data"), error)) << error;
            ASSERT_TRUE(file.keepOld(error)) << error;
            ASSERT_TRUE(file.commit(error)) << error;
            EXPECT_EQ(TempDir::read(target), "new data");
            EXPECT_EQ(TempDir::read(file.getKeptPath().ToStdString()), "old data");
            if (restore) {
                ASSERT_TRUE(file.restoreOld(error)) << error;
            }
        }
        struct stat now;
        ASSERT_EQ(::stat(target.c_str(), &now), 0);
        EXPECT_EQ(TempDir::read(target), restore ? "old data" : "new data");
        EXPECT_EQ(now.st_ino == old.st_ino, restore);
        EXPECT_EQ(now.st_mode & 07777, 0640U);
        EXPECT_EQ(TempDir::names(dir.path()), std::set<std::string>{"TIME_en_GB.ambe"});
    }
}

TEST(VoicesReplacementFile, ADroppedReplacementLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.write("TIME_en_GB.ambe", "AMBEold");
    {
        CReplacementFile file(wxString::FromUTF8(target.c_str()));
        wxString error;
        ASSERT_TRUE(file.prepare(bytesOf("AMBEnew"), error)) << error;
    }
    EXPECT_EQ(TempDir::read(target), "AMBEold");
    EXPECT_EQ(TempDir::names(dir.path()), std::set<std::string>{"TIME_en_GB.ambe"});

    // Nothing prepared: nothing to commit.
    CReplacementFile unprepared(wxString::FromUTF8(target.c_str()));
    wxString error;
    EXPECT_FALSE(unprepared.commit(error));
    EXPECT_EQ(error, wxString::FromUTF8((target + ": nothing was prepared to replace it").c_str()));
    EXPECT_EQ(TempDir::read(target), "AMBEold");
}

TEST(VoicesReplacementFile, FailuresNameTheTargetAndLeaveNothing) {
    TempDir dir;
    ::mkdir(dir.file("pack").c_str(), 0700);
    dir.write("plain", "a file");
    const struct {
        const char* what;
        std::string target;
        bool prepares;
        std::string error;
    } cases[] = {
        {"no such directory", dir.file("missing/TIME_en_GB.ambe"), false,
         dir.file("missing/TIME_en_GB.ambe") + ": cannot create: No such file or directory"},
        {"a file for a directory", dir.file("plain/TIME_en_GB.ambe"), false,
         dir.file("plain/TIME_en_GB.ambe") + ": cannot create: Not a directory"},
        {"a directory in the way", dir.file("pack"), true,
         dir.file("pack") + ": cannot replace: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = TempDir::names(dir.path());
        CReplacementFile file(wxString::FromUTF8(c.target.c_str()));
        wxString error;
        const bool prepared = file.prepare(bytesOf("data"), error);
        EXPECT_EQ(prepared, c.prepares) << error;
        if (prepared) {
            EXPECT_FALSE(file.commit(error));
        }
        EXPECT_EQ(error.ToStdString(), c.error);
        EXPECT_TRUE(file.getTemporaryPath().IsEmpty());
        EXPECT_EQ(TempDir::names(dir.path()), before);
    }
}

TEST(VoicesReplacementFile, TemporaryNamesAreHiddenBesideTheTarget) {
    const struct {
        const char* path;
        unsigned long process;
        unsigned int attempt;
        const char* temporary;
    } cases[] = {
        {"/var/lib/vesperon/TIME_en_GB.ambe", 42UL, 0U,
         "/var/lib/vesperon/.TIME_en_GB.ambe.vesperon-tmp.42.0"},
        {"pack/It_is.dvtool", 7UL, 3U, "pack/.It_is.dvtool.vesperon-tmp.7.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReplacementFile::temporaryPath(c.path, c.process, c.attempt), wxString(c.temporary));
}

TEST(VoicesReplacementFile, NewFilesTakeTheModeOfTheCreationMask) {
    TempDir dir;
    const mode_t old = ::umask(027);
    wxString error;
    const bool written =
        CFileBytes::write(wxString::FromUTF8(dir.file("out.dvtool").c_str()), bytesOf("x"), error);
    ::umask(old);
    ASSERT_TRUE(written) << error;
    struct stat status;
    ASSERT_EQ(::stat(dir.file("out.dvtool").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640U);
}

TEST(VoicesReplacementFile, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another group";
    TempDir dir;
    // A pack the service reads through its group, rebuilt by root under a strict mask.
    const std::string target = dir.write("TIME_en_GB.ambe", "old");
    ASSERT_EQ(::chown(target.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string fresh = dir.file("TIME_de_DE.ambe");

    const mode_t old = ::umask(077);
    wxString error;
    const bool replaced = CFileBytes::write(wxString::FromUTF8(target.c_str()), bytesOf("new"), error);
    const bool created = CFileBytes::write(wxString::FromUTF8(fresh.c_str()), bytesOf("new"), error);
    ::umask(old);
    ASSERT_TRUE(replaced && created) << error;

    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(status.st_uid, 0U);
    EXPECT_EQ(status.st_gid, 65534U);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    // A new file: the mask decides, as before.
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    EXPECT_EQ(status.st_gid, 0U);

    // Owned by another user: that user's file stays theirs, and a user who may not give it
    // away is told so and the old file stays.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    ASSERT_TRUE(CFileBytes::write(wxString::FromUTF8(target.c_str()), bytesOf("again"), error)) << error;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534U);
    EXPECT_EQ(status.st_mode & 07777, 0604U);

    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user (daemon, uid 1) who may write the directory but not give files away.
        if (::setgroups(0U, nullptr) != 0 || ::setresgid(1, 1, 1) != 0 || ::setresuid(1, 1, 1) != 0)
            ::_exit(2);
        wxString refusal;
        const bool written =
            CFileBytes::write(wxString::FromUTF8(target.c_str()), bytesOf("theirs"), refusal);
        ::_exit(!written && refusal.Contains(wxT("cannot give the new file the owner and group")) ? 0 : 1);
    }
    int childStatus = 0;
    ASSERT_EQ(::waitpid(child, &childStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) << childStatus;
    EXPECT_EQ(TempDir::read(target), "again");
    EXPECT_EQ(TempDir::names(dir.path()), (std::set<std::string>{"TIME_de_DE.ambe", "TIME_en_GB.ambe"}));
}
