// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/ProcessName.h"

#include <cstring>
#include <fstream>

namespace {
const std::streamsize MAX_COMMAND_LINE = 4096;
const std::streamsize MAX_SHORT_NAME = 64;
const char* const BINFMT_WRAPPER_SUFFIX = "-binfmt-P";

std::string baseName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1U);
}
} // namespace

bool CProcessName::isEmulator(const std::string& name) {
    const std::string binfmt = BINFMT_WRAPPER_SUFFIX;
    return name.rfind("qemu-", 0U) == 0U ||
           (name.size() > binfmt.size() &&
            name.compare(name.size() - binfmt.size(), binfmt.size(), binfmt) == 0);
}

std::string CProcessName::fromCommandLine(const std::string& cmdline, const std::string& shortName) {
    // qemu-user shows the emulator first and the program's path second.
    std::string name = baseName(cmdline.c_str());
    const std::string::size_type first = std::strlen(cmdline.c_str());
    if (isEmulator(name) && first + 1U < cmdline.size() && cmdline[first + 1U] != '-')
        name = baseName(cmdline.c_str() + first + 1U);
    if (name.empty()) {
        name = shortName;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
    }
    return name;
}

std::string CProcessName::read(const std::string& dir) {
    return fromCommandLine(readProcFile(dir + "/cmdline", MAX_COMMAND_LINE),
                           readProcFile(dir + "/comm", MAX_SHORT_NAME));
}

std::string CProcessName::readProcFile(const std::string& path, std::streamsize limit) {
    std::ifstream file(path);
    std::string text(static_cast<size_t>(limit), '\0');
    file.read(&text[0], limit);
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}
