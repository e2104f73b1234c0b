// SPDX-License-Identifier: GPL-2.0-or-later
// The record of the last handled due minute: written whole, read back, and never trusted
// when it is not this daemon's own record.
#include "announcer/HandledRecord.h"
#include "support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// 2026-06-21 09:15:00 UTC
const int64_t MINUTE = 1782033300 / 60;
const int64_t NOW = 1782033312;
} // namespace

TEST(HandledRecord, WhatIsSavedIsReadBackAndTheTemporaryFileIsGone) {
    TempDir dir;
    const CHandledRecord record(dir.file("etc-vesperon.last"));
    for (const bool stopped : {false, true}) {
        std::string problem;
        ASSERT_TRUE(record.save(MINUTE, stopped, NOW, problem)) << problem;
        const PreviousRun run = record.load(problem);
        EXPECT_TRUE(problem.empty()) << problem;
        EXPECT_TRUE(run.known);
        EXPECT_EQ(run.lastHandled, MINUTE);
        EXPECT_EQ(run.stopped, stopped);
        EXPECT_EQ(TempDir::names(dir.path()), std::set<std::string>{"etc-vesperon.last"});
        struct stat st;
        ASSERT_EQ(::stat(record.getPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600U);
    }
    EXPECT_NE(TempDir::read(record.getPath()).find("handled=1782033300\n"), std::string::npos);
}

TEST(HandledRecord, TextThatIsNoRecordIsRefused) {
    const struct {
        const char* text;
        bool accepted;
        int64_t minute; // when accepted
    } cases[] = {
        {"handled=1782033300\n", true, MINUTE},
        {"# a comment\nhandled=1782033300\n\nstopped=1782033312\n", true, MINUTE},
        {"handled=1782033300", true, MINUTE},
        {"handled=0\n", true, 0},
        {"handled=01782033300\n", true, MINUTE},
        {"", false, 0},
        {"stopped=1782033312\n", false, 0},
        {"handled=\n", false, 0},
        {"handled=1782033300\nstopped=\n", false, 0},
        {"handled=1782033301\n", false, 0},             // not the start of a minute
        {"handled=-1782033300\n", false, 0},            // a sign
        {"handled=+1782033300\n", false, 0},            // a sign
        {"handled=1782033300\nstopped=-1\n", false, 0}, // a sign
        {"handled= 1782033300\n", false, 0},            // a space
        {"handled=17820333000000000000\n", false, 0},   // too many digits
        {"handled=00000000001782033300\n", false, 0},   // too many digits, though a small number
        // 19 digits, at and past the largest number of 64 bits (9223372036854775807).
        {"handled=9223372036854775800\n", true, 153722867280912930},
        {"handled=9223372036854775807\n", false, 0}, // not the start of a minute
        {"handled=1782033300\nstopped=9223372036854775807\n", true, MINUTE},
        {"handled=1782033300\nstopped=9223372036854775808\n", false, 0},
        {"handled=1782033300\nstopped=9999999999999999999\n", false, 0},
        // Wrapped round, it would be the start of a minute before the epoch.
        {"handled=9223372036854775816\n", false, 0},
        {"handled=9999999999999999960\n", false, 0},
        {"handled=1782033300\nhandled=1782034200\n", false, 0},
        {"handled=1782033300\nstopped=yes\n", false, 0},
        {"handled=1782033300\nminute=3\n", false, 0},
        {"\x7f"
         "ELF\x02\x01",
         false, 0},
    };
    for (const auto& c : cases) {
        PreviousRun run = CDueMinutes::noPreviousRun();
        EXPECT_EQ(CHandledRecord::parse(c.text, run), c.accepted) << c.text;
        EXPECT_EQ(run.known, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(run.lastHandled, c.minute) << c.text;
        }
    }
}

TEST(HandledRecord, AFileThatCannotBeTrustedIsIgnoredWithTheReason) {
    TempDir dir;
    std::string problem;
    EXPECT_FALSE(CHandledRecord(dir.file("missing.last")).load(problem).known);
    EXPECT_TRUE(problem.empty()) << "a missing record is no problem: " << problem;

    dir.write("garbage.last", "It is nine fifteen\n");
    EXPECT_FALSE(CHandledRecord(dir.file("garbage.last")).load(problem).known);
    EXPECT_NE(problem.find("not a record"), std::string::npos) << problem;

    dir.write("large.last", "handled=1782033300\n" + std::string(2000U, '#') + "\n");
    EXPECT_FALSE(CHandledRecord(dir.file("large.last")).load(problem).known);
    EXPECT_NE(problem.find("larger"), std::string::npos) << problem;

    const std::string real = dir.write("real.last", "handled=1782033300\n");
    ASSERT_EQ(::symlink(real.c_str(), dir.file("link.last").c_str()), 0);
    EXPECT_FALSE(CHandledRecord(dir.file("link.last")).load(problem).known);
    EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;

    // Never waited on: a FIFO has no writer and would block a plain open.
    ASSERT_EQ(::mkfifo(dir.file("fifo.last").c_str(), 0600), 0);
    EXPECT_FALSE(CHandledRecord(dir.file("fifo.last")).load(problem).known);
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;

    if (::geteuid() == 0) {
        const std::string foreign = dir.write("foreign.last", "handled=1782033300\n");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(CHandledRecord(foreign).load(problem).known);
        EXPECT_NE(problem.find("belongs to user 65534"), std::string::npos) << problem;
    }
}

TEST(HandledRecord, AFailedWriteLeavesTheOldRecordAndSaysWhy) {
    TempDir dir;
    const CHandledRecord record(dir.file("etc-vesperon.last"));
    std::string problem;
    ASSERT_TRUE(record.save(MINUTE, false, NOW, problem)) << problem;
    // A directory where the temporary file goes: the write cannot even begin.
    ASSERT_EQ(::mkdir((record.getPath() + ".new").c_str(), 0700), 0);
    EXPECT_FALSE(record.save(MINUTE + 15, false, NOW + 900, problem));
    EXPECT_NE(problem.find("cannot create"), std::string::npos) << problem;
    EXPECT_EQ(record.load(problem).lastHandled, MINUTE);
}

TEST(HandledRecord, LivesBesideTheLock) {
    EXPECT_EQ(CHandledRecord::pathBeside("/run/vesperond/etc-vesperon.lock"),
              "/run/vesperond/etc-vesperon.last");
    EXPECT_EQ(CHandledRecord::pathBeside("/run/vesperond/vesperond-0123456789abcdef.lock"),
              "/run/vesperond/vesperond-0123456789abcdef.last");
}
