// SPDX-License-Identifier: GPL-2.0-or-later
// How long vesperon-voices encode takes to make a whole voice pack through a vocoder at the
// real chip's pace: the vocoder stand-in on a pseudo-terminal answers each 20 ms of speech
// after 20 ms, as the AMBE chip does, so the pack takes at least its own length of speech.
// Every word is synthesised (no recordings), so the synthesiser's time is included.
//
//   vesperon-vocoder-bench [LANGUAGE...]     (default: 0 4 9, the largest packs)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// The chip's time for one frame, which the stand-in waits before each reply.
const char* const CHIP_FRAME_MS = "20";

pid_t spawn(const std::vector<std::string>& args, int out) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The last line of the tool's output that starts with `prefix`.
std::string lineOf(const std::string& text, const std::string& prefix) {
    const size_t at = text.rfind("\n" + prefix);
    if (at == std::string::npos)
        return std::string();
    return text.substr(at + 1U, text.find('\n', at + 1U) - at - 1U);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> languages;
    for (int n = 1; n < argc; n++)
        languages.push_back(argv[n]);
    if (languages.empty())
        languages = {"0", "4", "9"};

    char dirTemplate[] = "/tmp/vesperon-vocoder-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string standInOut = dir + "/standin.txt";
    const int standInFd = ::open(standInOut.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const pid_t standIn = spawn({VESPERON_STANDIN_PATH, "-pty", "-delay-ms", CHIP_FRAME_MS}, standInFd);
    std::string device;
    for (int tries = 0; tries < 100 && device.empty(); tries++) {
        ::usleep(20000);
        const std::string line = lineOf("\n" + readAll(standInFd), "PTY ");
        device = line.empty() ? std::string() : line.substr(4U);
    }
    if (standIn < 0 || device.empty()) {
        ::fprintf(stderr, "vesperon-vocoder-bench: the vocoder stand-in did not start\n");
        return 1;
    }

    ::printf("vesperon-voices encode, every word synthesised, through the vocoder stand-in on %s answering "
             "each 20 ms frame after %s ms (the AMBE chip's pace)\n",
             device.c_str(), CHIP_FRAME_MS);
    ::printf("%-9s %8s %12s %10s %10s\n", "language", "frames", "speech (s)", "took (s)", "x speech");
    int status = 0;
    for (const std::string& language : languages) {
        const std::string out = dir + "/encode-" + language + ".txt";
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const auto start = std::chrono::steady_clock::now();
        const pid_t tool = spawn({VESPERON_VOICES_PATH, "encode", "-dir", dir, language, device}, fd);
        int toolStatus = -1;
        ::waitpid(tool, &toolStatus, 0);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string text = readAll(fd);
        ::close(fd);
        const std::string summary = lineOf(text, "Wrote ");
        unsigned int frames = 0U;
        double speech = 0.0;
        const size_t at = summary.find("synthesised), ");
        if (toolStatus != 0 || at == std::string::npos ||
            std::sscanf(summary.c_str() + at, "synthesised), %u frames, %lf seconds", &frames, &speech) !=
                2) {
            ::fprintf(stderr, "vesperon-vocoder-bench: encode of language %s failed:\n%s\n", language.c_str(),
                      text.c_str());
            status = 1;
            continue;
        }
        ::printf("%-9s %8u %12.2f %10.2f %10.2f\n", language.c_str(), frames, speech, took, took / speech);
        std::fflush(stdout);
    }
    ::kill(standIn, SIGTERM);
    ::waitpid(standIn, nullptr, 0);
    ::close(standInFd);
    const std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        status = 1;
    return status;
}
