// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/TestSocket.h"

#include "tools/monitor/PortOwner.h"
#include "util/ProcessName.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Enough of a command line to tell which test's program it is (its -confdir names the test's
// directory), not a whole environment's worth.
const size_t MAX_COMMAND_LINE = 300U;

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return names;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    ::closedir(stream);
    return names;
}

bool isNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The arguments of a process as one line, cut where it grows long.
std::string commandLine(const std::string& procDir) {
    std::string line = CProcessName::readProcFile(procDir + "/cmdline", 4096);
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.size() > MAX_COMMAND_LINE)
        line = line.substr(0U, MAX_COMMAND_LINE) + "...";
    return line.empty() ? "(no command line)" : line;
}
} // namespace

int TestSocket::openUdp(const std::string& address, uint16_t port) {
    std::string error;
    const int fd = openUdp(address, port, error);
    if (fd < 0)
        throw std::runtime_error(error);
    return fd;
}

int TestSocket::openUdp(const std::string& address, uint16_t port, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = ::inet_addr(address.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int bindError = errno;
        ::close(fd);
        error = bindFailure(address, port, bindError);
        return -1;
    }
    return fd;
}

std::string TestSocket::bindFailure(const std::string& address, uint16_t port, int error) {
    std::string text = "cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(error);
    if (error != EADDRINUSE)
        return text;
    const std::vector<std::string> found = holders(address, port);
    if (found.empty())
        return text + " (no process found that holds it)";
    text += " (held by ";
    for (size_t i = 0U; i < found.size(); i++)
        text += (i == 0U ? "" : ", ") + found[i];
    return text + ")";
}

std::vector<std::string> TestSocket::holders(const std::string& address, uint16_t port) {
    in_addr wanted = {};
    wanted.s_addr = ::inet_addr(address.c_str());
    const std::vector<unsigned long> inodes = CPortOwner::boundInodes(wanted, port);
    std::vector<std::string> found;
    if (inodes.empty())
        return found;
    for (const std::string& process : entries("/proc")) {
        if (!isNumber(process))
            continue;
        const std::string dir = "/proc/" + process;
        const std::vector<unsigned long> open = socketInodes(dir);
        const bool holds = std::any_of(inodes.begin(), inodes.end(), [&open](unsigned long inode) {
            return std::find(open.begin(), open.end(), inode) != open.end();
        });
        if (holds)
            found.push_back("pid " + process + ": " + commandLine(dir));
    }
    return found;
}

std::vector<unsigned long> TestSocket::socketInodes(const std::string& procDir) {
    static const std::string PREFIX = "socket:[";
    std::vector<unsigned long> inodes;
    const std::string fdDir = procDir + "/fd";
    for (const std::string& fd : entries(fdDir)) {
        char target[64];
        const ssize_t n = ::readlink((fdDir + "/" + fd).c_str(), target, sizeof(target) - 1U);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strncmp(target, PREFIX.c_str(), PREFIX.size()) == 0)
            inodes.push_back(std::strtoul(target + PREFIX.size(), nullptr, 10));
    }
    return inodes;
}
