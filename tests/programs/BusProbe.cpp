// SPDX-License-Identifier: GPL-2.0-or-later
// Shows what becomes of a SIGBUS in a process that reads a voice pack through CVoiceData: a
// fresh process, so that the SIGBUS action in place before the pack's guard is the one asked
// for, not whatever a test runner or a sanitizer installed.
//
//   vesperon-bus-probe default|ignore|handler|plain raise|kill|sigqueue|other-file DIR
//
// The action set before the guard: default (SIG_DFL), ignore (SIG_IGN), handler (a handler
// with SA_SIGINFO), plain (one without). The probe maps a pack in DIR, cuts the file short
// and checks that a copy from the lost pages fails ("pack fault handled"); then it raises a
// SIGBUS that has nothing to do with the pack: sent to itself by raise(), kill() or
// sigqueue(), or a read of a cut-short mapping of another file. What survives that says
// "after the signal", checks the pack's guard once more ("pack fault handled again") and
// exits 0.
#include "announcer/VoiceData.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {
const int EXIT_USAGE = 2;
const int EXIT_SETUP = 3;
const int EXIT_GUARD_FAILED = 4;
// From the handler installed before the guard, on the kernel's report of a failed read (the
// signal handed on as it came), or on any other fault.
const int EXIT_PREVIOUS_SAW_FAULT = 40;
const int EXIT_PREVIOUS_SAW_OTHER = 41;

// Several pages, so that the file cut short to its header loses whole pages of the mapping
// (the rest of a page past the end of a file reads as zeros).
const unsigned int PACK_FRAMES = 2000U;
const size_t PACK_HEADER = 4U;

void say(const char* text) {
    const ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;
}

void previousWithInfo(int, siginfo_t* info, void*) {
    if (info->si_code > 0)
        ::_exit(info->si_code == BUS_ADRERR ? EXIT_PREVIOUS_SAW_FAULT : EXIT_PREVIOUS_SAW_OTHER);
    say("previous handler: sent\n");
}

void previousPlain(int) {
    say("previous plain handler\n");
}

bool setBefore(const std::string& before) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (before == "default") {
        action.sa_handler = SIG_DFL;
    } else if (before == "ignore") {
        action.sa_handler = SIG_IGN;
    } else if (before == "handler") {
        action.sa_sigaction = previousWithInfo;
        action.sa_flags = SA_SIGINFO;
    } else if (before == "plain") {
        action.sa_handler = previousPlain;
    } else {
        return false;
    }
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
}

bool writeFile(const std::string& path, size_t length) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::string content(length, '\0');
    for (size_t i = 0U; i < length; i++)
        content[i] = static_cast<char>(i * 7U);
    const bool ok = ::write(fd, content.data(), length) == static_cast<ssize_t>(length);
    ::close(fd);
    return ok;
}

// A read of the lost pages of another file's mapping.
bool readCutShortFile(const std::string& path) {
    const size_t length = 2U * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (!writeFile(path, length))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED || ::truncate(path.c_str(), 0) != 0)
        return false;
    const volatile unsigned char* byte = static_cast<const unsigned char*>(mapped) + length / 2U;
    const unsigned char value = *byte;
    (void)value;
    return true;
}

bool raiseForeign(const std::string& how, const std::string& dir) {
    if (how == "raise")
        return ::raise(SIGBUS) == 0;
    if (how == "kill")
        return ::kill(::getpid(), SIGBUS) == 0;
    if (how == "sigqueue") {
        union sigval value;
        value.sival_int = 1;
        return ::sigqueue(::getpid(), SIGBUS, value) == 0;
    }
    if (how == "other-file")
        return readCutShortFile(dir + "/other");
    return false;
}

bool packFails(const CVoiceData& pack) {
    std::vector<unsigned char> out(PACK_FRAMES * 9U);
    return !pack.copyFrames(CVoiceData::SILENCE_FRAME_COUNT, PACK_FRAMES, out.data(), 9U);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vesperon-bus-probe default|ignore|handler|plain "
                             "raise|kill|sigqueue|other-file DIR\n");
        return EXIT_USAGE;
    }
    const std::string before = argv[1];
    const std::string how = argv[2];
    const std::string dir = argv[3];
    if (!setBefore(before)) {
        std::fprintf(stderr, "vesperon-bus-probe: no such action before the guard: %s\n", before.c_str());
        return EXIT_USAGE;
    }

    const std::string packPath = dir + "/pack.ambe";
    const size_t packLength = PACK_HEADER + PACK_FRAMES * 9U;
    if (!writeFile(packPath, packLength))
        return EXIT_SETUP;
    const int fd = ::open(packPath.c_str(), O_RDONLY);
    CVoiceData pack;
    if (fd < 0 || !pack.map(fd, packLength))
        return EXIT_SETUP;
    ::close(fd);
    if (packFails(pack) || ::truncate(packPath.c_str(), static_cast<off_t>(PACK_HEADER)) != 0)
        return EXIT_SETUP;
    if (!packFails(pack))
        return EXIT_GUARD_FAILED;
    say("pack fault handled\n");

    if (!raiseForeign(how, dir)) {
        std::fprintf(stderr, "vesperon-bus-probe: cannot raise a SIGBUS by %s\n", how.c_str());
        return EXIT_USAGE;
    }
    say("after the signal\n");
    if (!packFails(pack))
        return EXIT_GUARD_FAILED;
    say("pack fault handled again\n");
    return 0;
}
