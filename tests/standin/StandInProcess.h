// SPDX-License-Identifier: GPL-2.0-or-later
// Starts the vocoder stand-in program for a test and tells where it listens: the
// pseudo-terminal's device, or the UDP address given. Stops it when the test ends.
#ifndef VESPERON_TESTS_STANDIN_STANDINPROCESS_H
#define VESPERON_TESTS_STANDIN_STANDINPROCESS_H

#include "support/DaemonProcess.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

class StandInProcess {
public:
    // `args`: the stand-in's command line, "-pty" or "-udp ADDRESS:PORT" among them.
    explicit StandInProcess(const std::vector<std::string>& args);
    ~StandInProcess();

    // The vocoder argument for the tool: the pseudo-terminal's path or ADDRESS:PORT; empty
    // when the stand-in did not start.
    const std::string& target() const { return m_target; }
    bool isRunning() { return m_process->isRunning(); }

private:
    TempDir m_dir;
    std::unique_ptr<DaemonProcess> m_process;
    std::string m_target;
};

#endif
