// SPDX-License-Identifier: GPL-2.0-or-later
// The one-daemon-per-configuration lock: its name, its decision and the lock itself.
#include "daemon/InstanceLock.h"

#include "support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

TEST(InstanceLock, NamesComeFromThePathAndAlwaysFitASocketAddress) {
    const std::string longest(107U - 10U, 'a'); // "vesperond:" and the path fill the 107 bytes
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/etc/vesperon", "vesperond:/etc/vesperon"},
        {"/etc/vesperon_2", "vesperond:/etc/vesperon_2"},
        {longest, "vesperond:" + longest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::lockName(c.path), c.name) << c.path;

    // One byte more than fits, or a NUL in the path: hashed.
    EXPECT_EQ(CInstanceLock::lockName(longest + "b").rfind("vesperond#", 0U), 0U);
    EXPECT_EQ(CInstanceLock::lockName(std::string("/etc/a\0b", 8U)).rfind("vesperond#", 0U), 0U);
    // A path too long for the address is hashed: same path, same name; another path, another.
    const std::string a = "/" + std::string(300U, 'x') + "/vesperon";
    const std::string b = "/" + std::string(300U, 'x') + "/vesperon_2";
    EXPECT_EQ(CInstanceLock::lockName(a), CInstanceLock::lockName(a));
    EXPECT_NE(CInstanceLock::lockName(a), CInstanceLock::lockName(b));
    EXPECT_EQ(CInstanceLock::lockName(a).size(), 26U);
    EXPECT_EQ(CInstanceLock::lockName(a).rfind("vesperond#", 0U), 0U);
    EXPECT_EQ(CInstanceLock::lockName(a).find_first_not_of("0123456789abcdef", 10U), std::string::npos);
}

TEST(InstanceLock, BindErrorsDecide) {
    const struct {
        int error;
        LOCK_RESULT result;
    } cases[] = {{0, LOCK_ACQUIRED},           {EADDRINUSE, LOCK_HELD}, {EACCES, LOCK_UNKNOWN},
                 {EAFNOSUPPORT, LOCK_UNKNOWN}, {EPERM, LOCK_UNKNOWN},   {ENOMEM, LOCK_UNKNOWN}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::decide(c.error), c.result) << c.error;
}

TEST(InstanceLock, EverySpellingOfAFileIsTheSamePath) {
    TempDir dir;
    ::mkdir(dir.file("conf").c_str(), 0755);
    ASSERT_EQ(::symlink(dir.file("conf").c_str(), dir.file("link").c_str()), 0);
    const std::string expected = dir.file("conf") + "/vesperon";

    // The configuration file does not exist yet: the directory decides.
    EXPECT_EQ(CInstanceLock::canonicalPath(dir.file("conf"), "vesperon", "/"), expected);
    EXPECT_EQ(CInstanceLock::canonicalPath("conf", "vesperon", dir.path()), expected);
    EXPECT_EQ(CInstanceLock::canonicalPath("./link/", "vesperon", dir.path()), expected);
    EXPECT_EQ(CInstanceLock::canonicalPath(dir.file("link/../conf"), "vesperon", "/"), expected);

    // A file that is a link to another configuration file is that file.
    dir.write("conf/vesperon", "callsign=q0test\n");
    ASSERT_EQ(::symlink((dir.file("conf") + "/vesperon").c_str(), dir.file("conf/vesperon_2").c_str()), 0);
    EXPECT_EQ(CInstanceLock::canonicalPath(dir.file("conf"), "vesperon_2", "/"), expected);
    // A missing directory stays as given, made absolute.
    EXPECT_EQ(CInstanceLock::canonicalPath("missing", "vesperon", dir.path()), dir.file("missing/vesperon"));
}

TEST(InstanceLock, OneHolderPerPathUntilItLetsGo) {
    TempDir dir;
    const std::string path = dir.file("vesperon");
    int error = -1;

    std::unique_ptr<CInstanceLock> first(new CInstanceLock);
    ASSERT_EQ(first->acquire(path, error), LOCK_ACQUIRED);
    EXPECT_EQ(error, 0);

    CInstanceLock second;
    EXPECT_EQ(second.acquire(path, error), LOCK_HELD);
    EXPECT_EQ(error, EADDRINUSE);

    CInstanceLock other;
    EXPECT_EQ(other.acquire(dir.file("vesperon_2"), error), LOCK_ACQUIRED);

    first.reset();
    EXPECT_EQ(second.acquire(path, error), LOCK_ACQUIRED);
}
