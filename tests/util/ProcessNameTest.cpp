// SPDX-License-Identifier: GPL-2.0-or-later
// The program that holds a lock or a port, named as it was started, seen through qemu-user.
#include "util/ProcessName.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(ProcessName, FileNameAsStartedAndThroughTheEmulator) {
    const struct {
        const char* what;
        std::string cmdline;
        std::string shortName;
        std::string name;
    } cases[] = {
        {"a program", std::string("/usr/bin/vesperond\0-daemon\0", 27U), "vesperond\n", "vesperond"},
        {"longer than the short name", std::string("/opt/vesperon_e2e_tests\0", 24U), "vesperon_e2e_te\n",
         "vesperon_e2e_tests"},
        {"qemu-user directly", std::string("/usr/bin/qemu-aarch64-static\0/b/vesperond\0-nolog\0", 49U),
         "qemu-aarch64-st\n", "vesperond"},
        {"Debian's binfmt wrapper",
         std::string("/usr/libexec/qemu-binfmt/aarch64-binfmt-P\0/b/tests\0/b/tests\0", 60U),
         "aarch64-binfmt-\n", "tests"},
        {"an emulator option first", std::string("qemu-arm\0-L\0/usr/arm-linux-gnueabihf\0", 37U),
         "qemu-arm\n", "qemu-arm"},
        {"no command line (a kernel thread)", std::string(), "kworker/0:1\n", "kworker/0:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProcessName::fromCommandLine(c.cmdline, c.shortName), c.name) << c.what;
}

TEST(ProcessName, ThisProcessReadsAsItsOwnProgram) {
    EXPECT_EQ(CProcessName::read("/proc/" + std::to_string(::getpid())), "vesperon_tests");
}
