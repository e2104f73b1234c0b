// SPDX-License-Identifier: GPL-2.0-or-later
// The one-daemon-per-configuration lock: its name, its decision and the lock itself.
#include "daemon/InstanceLock.h"

#include "support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InstanceLock, FileNamesComeFromThePathAndAlwaysFitADirectory) {
    const std::string longest(200U, 'a'); // the longest name kept readable, and ".lock"
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/etc/vesperon", "etc-vesperon.lock"},
        {"/etc/vesperon_Q0ABC", "etc-vesperon_Q0ABC.lock"},
        {"/home/q0test/my conf/vesperon", "home-q0test-my\\x20conf-vesperon.lock"},
        {"/srv/a-b/.hidden/vesperon", "srv-a\\x2db-.hidden-vesperon.lock"},
        {"/caf\xC3\xA9/vesperon", "caf\\xc3\\xa9-vesperon.lock"},
        {std::string("/etc/a\0b", 8U), "etc-a\\x00b.lock"},
        {"/" + longest, longest + ".lock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::lockFileName(c.path), c.name) << c.path;

    // Too long for a file name: hashed; same path, same name; another path, another.
    const std::string a = "/" + std::string(300U, 'x') + "/vesperon";
    const std::string b = "/" + std::string(300U, 'x') + "/vesperon_2";
    EXPECT_EQ(CInstanceLock::lockFileName("/" + longest + "b").rfind("vesperond-", 0U), 0U);
    EXPECT_EQ(CInstanceLock::lockFileName(a), CInstanceLock::lockFileName(a));
    EXPECT_NE(CInstanceLock::lockFileName(a), CInstanceLock::lockFileName(b));
    EXPECT_EQ(CInstanceLock::lockFileName(a).size(), 10U + 16U + 5U);
    EXPECT_EQ(CInstanceLock::lockFileName(a).find_first_not_of("0123456789abcdef", 10U), 26U);
}

TEST(InstanceLock, FlockErrorsDecide) {
    const struct {
        int error;
        LOCK_RESULT result;
    } cases[] = {{0, LOCK_ACQUIRED},     {EWOULDBLOCK, LOCK_HELD}, {EBADF, LOCK_UNKNOWN},
                 {ENOLCK, LOCK_UNKNOWN}, {EINVAL, LOCK_UNKNOWN},   {EPERM, LOCK_UNKNOWN}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::decide(c.error), c.result) << c.error;
}

TEST(InstanceLock, TheDirectoryIsOneOnlyRootAndTheUserCanWrite) {
    const struct {
        const char* what;
        const char* runtime;
        bool serviceDirUsable;
        const char* xdg;
        const char* home;
        const char* directory;
    } cases[] = {
        {"under the service manager", "/run/vesperond", false, nullptr, "/var/lib/vesperon",
         "/run/vesperond"},
        {"several runtime directories", "/run/vesperond:/run/other", false, nullptr, nullptr,
         "/run/vesperond"},
        {"root by hand", nullptr, true, "/run/user/0", "/root", "/run/vesperond"},
        {"the service user by hand", nullptr, true, nullptr, "/var/lib/vesperon", "/run/vesperond"},
        {"another user logged in", nullptr, false, "/run/user/1000", "/home/q0abc",
         "/run/user/1000/vesperond"},
        {"another user without a session", nullptr, false, nullptr, "/home/q0abc",
         "/home/q0abc/.cache/vesperond"},
        {"relative values are ignored", "run", false, "xdg", "/home/q0abc", "/home/q0abc/.cache/vesperond"},
        {"empty values are ignored", "", false, "", "/home/q0abc", "/home/q0abc/.cache/vesperond"},
        {"nowhere at all", nullptr, false, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::lockDirectory(c.runtime, c.serviceDirUsable, c.xdg, c.home), c.directory)
            << c.what;
}

TEST(InstanceLock, TheHolderIsFoundInTheKernelsListOfLocks) {
    const std::string locks = "1: POSIX  ADVISORY  WRITE 111 08:01:5678 0 EOF\n"
                              "2: FLOCK  ADVISORY  WRITE 222 08:01:1234 0 EOF\n"
                              "2: -> FLOCK  ADVISORY  WRITE 333 08:01:5678 0 EOF\n"
                              "3: FLOCK  ADVISORY  WRITE 444 fd:1a:5678 0 EOF\n"
                              "4: OFDLCK ADVISORY  READ  -1 08:01:5678 0 EOF\n"
                              "garbage\n";
    const struct {
        unsigned int major;
        unsigned int minor;
        ino_t inode;
        pid_t pid;
    } cases[] = {{8U, 1U, 1234, 222}, {0xfdU, 0x1aU, 5678, 444}, {8U, 1U, 5678, 0}, {8U, 2U, 1234, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::lockHolder(locks, c.major, c.minor, c.inode), c.pid) << c.inode;
    EXPECT_EQ(CInstanceLock::lockHolder("", 8U, 1U, 1234), 0);
}

TEST(InstanceLock, TheRecordedHolderIsAPidOrNone) {
    const struct {
        const char* text;
        pid_t pid;
    } cases[] = {{"1234\n", 1234},
                 {"1", 1},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"4294967297\n", 0},
                 {"0", 0},
                 {"-5", 0},
                 {"", 0},
                 {"daemon", 0},
                 {" 77", 77},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceLock::recordedHolder(c.text), c.pid) << '"' << c.text << '"';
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

TEST(InstanceLock, OneHolderPerPathUntilItLetsGoAndTheHolderIsNamed) {
    TempDir dir;
    const std::string locks = dir.file("run");
    const std::string path = dir.file("vesperon");

    std::unique_ptr<CInstanceLock> first(new CInstanceLock);
    ASSERT_EQ(first->acquire(locks, path), LOCK_ACQUIRED) << first->getProblem();
    EXPECT_EQ(first->getPath(), locks + "/" + CInstanceLock::lockFileName(path));
    struct stat st;
    ASSERT_EQ(::stat(first->getPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U) << "whoever may open the file may lock it";
    EXPECT_EQ(TempDir::read(first->getPath()), std::to_string(::getpid()) + "\n");

    CInstanceLock second;
    EXPECT_EQ(second.acquire(locks, path), LOCK_HELD);
    EXPECT_EQ(second.getHolder(), CInstanceLock::describeProcess(::getpid()));
    EXPECT_EQ(second.getHolder().rfind("PID " + std::to_string(::getpid()) + " (user ", 0U), 0U)
        << second.getHolder();
    EXPECT_NE(second.getHolder().find(", program vesperon_tests)"), std::string::npos) << second.getHolder();

    // Another configuration file beside it.
    CInstanceLock other;
    EXPECT_EQ(other.acquire(locks, dir.file("vesperon_2")), LOCK_ACQUIRED);

    // The file stays; the lock goes with its holder.
    first.reset();
    EXPECT_TRUE(TempDir::exists(second.getPath()));
    EXPECT_EQ(second.acquire(locks, path), LOCK_ACQUIRED);
}

TEST(InstanceLock, AHolderThatIsNoDaemonIsNamedAsWhatItIs) {
    TempDir dir;
    const std::string locks = dir.file("run");
    const std::string path = dir.file("vesperon");
    std::string lockFile;
    {
        CInstanceLock earlier;
        ASSERT_EQ(earlier.acquire(locks, path), LOCK_ACQUIRED);
        lockFile = earlier.getPath();
    }
    // The file still names a daemon that has ended long ago.
    dir.write("run/" + CInstanceLock::lockFileName(path), "999999999\n");

    // Another program holds the lock: a process that takes it and becomes "sleep".
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1U) != 1)
            ::_exit(1);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1U) == 1;
    ::close(ready[0]);

    CInstanceLock second;
    const LOCK_RESULT result = locked ? second.acquire(locks, path) : LOCK_UNKNOWN;
    // Named once the command runs (exec is not instant).
    std::string holderName = second.getHolder();
    for (int i = 0; i < 100 && holderName.find("program sleep") == std::string::npos; i++) {
        ::usleep(10000);
        CInstanceLock again;
        again.acquire(locks, path);
        holderName = again.getHolder();
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    ASSERT_EQ(result, LOCK_HELD);
    EXPECT_EQ(holderName.rfind("PID " + std::to_string(holder) + " (user ", 0U), 0U) << holderName;
    EXPECT_NE(holderName.find(", program sleep)"), std::string::npos) << holderName;
}

TEST(InstanceLock, ALockFileOfAnotherUserIsNotHonoured) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const std::string locks = dir.file("run");
    ASSERT_EQ(::mkdir(locks.c_str(), 0755), 0);
    const std::string path = dir.file("vesperon");
    const std::string lockFile = dir.write("run/" + CInstanceLock::lockFileName(path), "");
    ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);

    CInstanceLock lock;
    EXPECT_EQ(lock.acquire(locks, path), LOCK_UNKNOWN);
    EXPECT_NE(lock.getProblem().find("belongs to nobody, who may not hold the lock"), std::string::npos)
        << lock.getProblem();

    // Root's lock file in the service user's directory is the service user's, so that the
    // service can open it too.
    const std::string service = dir.file("service");
    ASSERT_EQ(::mkdir(service.c_str(), 0755), 0);
    ASSERT_EQ(::chown(service.c_str(), 65534, 65534), 0);
    CInstanceLock root;
    ASSERT_EQ(root.acquire(service, path), LOCK_ACQUIRED) << root.getProblem();
    struct stat st;
    ASSERT_EQ(::stat(root.getPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534U);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
}
