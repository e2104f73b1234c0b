// SPDX-License-Identifier: GPL-2.0-or-later
// The voice pack's SIGBUS guard takes only the faults of its own copies from the pack: any
// other SIGBUS, sent or raised by a read elsewhere, goes where it went before the guard (the
// default action ends the process by that signal, an ignored sent one stays ignored, an
// earlier handler gets it), and the guard keeps working after a signal it handed on.
// Each case runs in a fresh process, the probe tests/programs/BusProbe.cpp.
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct ProbeRun {
    int status;
    std::string output;
};

// Runs the probe to its end (under an emulator a cold start takes seconds).
ProbeRun runProbe(const std::string& before, const std::string& how, const TempDir& dir) {
    const std::string outputPath = dir.file("output");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(127);
        // No core file (nor an emulator's) of the SIGBUS that the probe is meant to end by; and
        // the probe sets the SIGBUS action itself, so none is inherited as ignored.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGBUS, SIG_DFL);
        ::execl(VESPERON_BUS_PROBE_PATH, VESPERON_BUS_PROBE_PATH, before.c_str(), how.c_str(),
                dir.path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ProbeRun run = {-1, ""};
    if (pid < 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &run.status, 0);
            run.output = "(timed out) " + TempDir::read(outputPath);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.output = TempDir::read(outputPath);
    return run;
}

std::string describe(int status) {
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

const char* const SENT[] = {"raise", "kill", "sigqueue"};
const int EXIT_PREVIOUS_SAW_FAULT = 40;

} // namespace

TEST(VoiceDataBus, ASignalNotOnThePackTakesTheDefaultAction) {
    for (const char* how : {"raise", "kill", "sigqueue", "other-file"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        const ProbeRun run = runProbe("default", how, dir);
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGBUS) << describe(run.status) << "\n"
                                                                               << run.output;
        EXPECT_NE(std::string::npos, run.output.find("pack fault handled\n")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("after the signal")) << run.output;
    }
}

TEST(VoiceDataBus, ASignalNotOnThePackGoesToTheHandlerBefore) {
    for (const char* before : {"handler", "plain"}) {
        for (const char* how : SENT) {
            SCOPED_TRACE(std::string(before) + ", " + how);
            TempDir dir;
            const ProbeRun run = runProbe(before, how, dir);
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << describe(run.status) << "\n"
                                                                               << run.output;
            const std::string seen =
                std::string(before) == "handler" ? "previous handler: sent\n" : "previous plain handler\n";
            EXPECT_EQ("pack fault handled\n" + seen + "after the signal\npack fault handled again\n",
                      run.output);
        }
    }
    // A failed read elsewhere reaches the earlier handler as the kernel reported it.
    TempDir dir;
    const ProbeRun run = runProbe("handler", "other-file", dir);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == EXIT_PREVIOUS_SAW_FAULT)
        << describe(run.status) << "\n"
        << run.output;
}

TEST(VoiceDataBus, AnIgnoredSignalStaysIgnoredButAFaultElsewhereStillEndsTheProcess) {
    for (const char* how : SENT) {
        SCOPED_TRACE(how);
        TempDir dir;
        const ProbeRun run = runProbe("ignore", how, dir);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << describe(run.status) << "\n"
                                                                           << run.output;
        EXPECT_EQ("pack fault handled\nafter the signal\npack fault handled again\n", run.output);
    }
    TempDir dir;
    const ProbeRun run = runProbe("ignore", "other-file", dir);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGBUS) << describe(run.status) << "\n"
                                                                           << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("after the signal")) << run.output;
}
