// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real vesperond binary as a child process for end-to-end tests, optionally
// under libfaketime so that a test can start the clock a few seconds before a due minute.
#ifndef VESPERON_TESTS_SUPPORT_DAEMONPROCESS_H
#define VESPERON_TESTS_SUPPORT_DAEMONPROCESS_H

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class DaemonProcess {
public:
    // `fakeTime` is a libfaketime start time such as "2026-06-21 14:29:58" (local time of
    // `timeZone`); empty runs on the real clock. `stderrPath` receives standard error and
    // standard output.
    struct Options {
        std::string program = VESPERON_DAEMON_PATH;
        std::vector<std::string> args;
        std::string fakeTime;
        std::string timeZone = "UTC";
        std::string home;
        std::string stderrPath;
        // Stands in for the system voice directory /etc/tallix/relaydeck (through a preloaded
        // seam library); empty means a directory that cannot exist, so that voice files
        // installed on the machine are never seen.
        std::string systemVoiceDir;
        std::map<std::string, std::string> env;
        // File-creation mask of the child; -1 keeps the test's own.
        int umask = -1;
        // Seam libraries preloaded after libfaketime (paths, see preloadLibrary()).
        std::vector<std::string> preload;
    };

    explicit DaemonProcess(const Options& options);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool isRunning();
    // Sends a signal and waits for the exit; returns the exit status, or -1 on timeout.
    int stop(int signal, std::chrono::milliseconds timeout);
    // Waits for the exit; returns the exit status (128 + signal for a signal), -1 on timeout.
    int wait(std::chrono::milliseconds timeout);

    // Runs a program to its end and returns its exit status (-1 on timeout).
    static int runToEnd(const Options& options, std::chrono::milliseconds timeout);

private:
    pid_t m_pid;
    int m_status;
    bool m_exited;
};

// The path of a seam library built from tests/preload/NAME.cpp.
std::string preloadLibrary(const std::string& name);

// The vesperond processes whose command line mentions `text` (a detached child has no PID
// file: a test finds it by its own temporary directories).
std::vector<pid_t> findDaemons(const std::string& text);

// Reads a whole file; empty when it does not exist.
std::string readFile(const std::string& path);
// Polls until the file contains `text`; false on timeout.
bool waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout);

#endif
