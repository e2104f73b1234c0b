// SPDX-License-Identifier: GPL-2.0-or-later
#include "standin/StandInProcess.h"

#include <csignal>

using namespace std::chrono_literals;

StandInProcess::StandInProcess(const std::vector<std::string>& args) : m_dir(), m_process(), m_target() {
    DaemonProcess::Options options;
    options.program = VESPERON_STANDIN_PATH;
    options.args = args;
    options.home = m_dir.path();
    options.stderrPath = m_dir.file("standin.txt");
    m_process.reset(new DaemonProcess(options));
    const std::string output = options.stderrPath;
    if (!waitForText(output, "\n", 10s))
        return;
    const std::string text = readFile(output);
    for (const char* prefix : {"PTY ", "UDP "}) {
        const size_t at = text.find(prefix);
        if (at != std::string::npos) {
            const size_t end = text.find('\n', at);
            m_target = text.substr(at + 4U, end - at - 4U);
        }
    }
}

StandInProcess::~StandInProcess() {
    if (m_process->isRunning())
        m_process->stop(SIGTERM, 5s);
}
