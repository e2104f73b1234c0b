// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/PortOwner.h"

#include "util/ProcessName.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <unistd.h>

namespace {
const char UDP_TABLE[] = "/proc/net/udp";
const char PROC[] = "/proc";
// Far longer than the table of any host the monitor runs on; a bound on what is read.
const std::streamsize MAX_TABLE_LENGTH = 4L * 1024L * 1024L;
// Reads of the table before a holder counts as not found.
const unsigned int TABLE_READS = 3U;

bool isNumber(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Each directory entry of a directory, in no order.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return names;
    while (const dirent* entry = ::readdir(stream))
        names.push_back(entry->d_name);
    ::closedir(stream);
    return names;
}

// The program's file name as it was started, seen through qemu-user.
wxString processName(const std::string& dir) {
    const std::string name = CProcessName::read(dir);
    return name.empty() ? wxString(wxT("a program")) : wxString::FromUTF8(name.c_str());
}
} // namespace

std::vector<unsigned long> CPortOwner::socketInodes(const std::string& table, const in_addr& address,
                                                    unsigned int port) {
    std::vector<unsigned long> inodes;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // the column titles
    while (std::getline(lines, line)) {
        // "sl: local rem st tx:rx tr:when retrnsmt uid timeout inode ..."; the local address
        // is the raw 32-bit value of the network-order address in hexadecimal, the port in
        // host order.
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0UL;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        const std::string::size_type colon = local.find(':');
        if (colon != 8U || local.size() != 13U)
            continue;
        // Named copies: `end` points into them after the conversions.
        const std::string addressText = local.substr(0U, colon);
        const std::string portText = local.substr(colon + 1U);
        char* end = nullptr;
        const unsigned long bound = std::strtoul(addressText.c_str(), &end, 16);
        if (*end != '\0')
            continue;
        const unsigned long boundPort = std::strtoul(portText.c_str(), &end, 16);
        if (*end != '\0' || boundPort != port)
            continue;
        const unsigned long wanted = address.s_addr;
        if (bound == wanted || bound == INADDR_ANY || wanted == INADDR_ANY)
            inodes.push_back(inode);
    }
    return inodes;
}

bool CPortOwner::findProcess(const std::vector<unsigned long>& inodes, wxString& name, long& pid) {
    std::vector<std::string> links;
    for (unsigned long inode : inodes)
        links.push_back("socket:[" + std::to_string(inode) + "]");

    for (const std::string& process : entries(PROC)) {
        if (!isNumber(process.c_str()))
            continue;
        const std::string fdDir = std::string(PROC) + "/" + process + "/fd";
        for (const std::string& fd : entries(fdDir)) {
            char target[64];
            const ssize_t n = ::readlink((fdDir + "/" + fd).c_str(), target, sizeof(target) - 1U);
            if (n <= 0)
                continue;
            target[n] = '\0';
            for (const std::string& link : links) {
                if (link != target)
                    continue;
                name = processName(std::string(PROC) + "/" + process);
                pid = std::strtol(process.c_str(), nullptr, 10);
                return true;
            }
        }
    }
    return false;
}

std::vector<unsigned long> CPortOwner::boundInodes(const in_addr& address, unsigned int port) {
    std::vector<unsigned long> inodes;
    for (unsigned int read = 0U; read < TABLE_READS && inodes.empty(); read++)
        inodes = socketInodes(CProcessName::readProcFile(UDP_TABLE, MAX_TABLE_LENGTH), address, port);
    return inodes;
}

bool CPortOwner::find(const in_addr& address, unsigned int port, wxString& name, long& pid) {
    const std::vector<unsigned long> inodes = boundInodes(address, port);
    return !inodes.empty() && findProcess(inodes, name, pid);
}
