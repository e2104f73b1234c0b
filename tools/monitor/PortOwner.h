// SPDX-License-Identifier: GPL-2.0-or-later
// Finds the program that holds a local UDP port, so that "address in use" can name it: the
// kernel's table of UDP sockets (/proc/net/udp) gives the socket's inode, and the process
// whose open descriptors include that socket holds the port. Only processes whose descriptors
// the caller may read are found (all of them for root, the caller's own otherwise).
#ifndef VESPERON_TOOLS_MONITOR_PORTOWNER_H
#define VESPERON_TOOLS_MONITOR_PORTOWNER_H

#include <netinet/in.h>
#include <string>
#include <vector>
#include <wx/string.h>

class CPortOwner {
public:
    // The name and process id of a holder of the port on the address (or on every address).
    // False when none can be found.
    static bool find(const in_addr& address, unsigned int port, wxString& name, long& pid);

    // The inodes of the sockets in a /proc/net/udp table that a bind to the address and port
    // would collide with: the same port, on the same address or where either is the wildcard
    // address (pure).
    static std::vector<unsigned long> socketInodes(const std::string& table, const in_addr& address,
                                                   unsigned int port);

    // The same, read from this machine's /proc/net/udp. The kernel writes that table a chunk
    // at a time while sockets come and go, so one read can miss a line: a read that finds
    // none is tried again a few times.
    static std::vector<unsigned long> boundInodes(const in_addr& address, unsigned int port);

private:
    static bool findProcess(const std::vector<unsigned long>& inodes, wxString& name, long& pid);
};

#endif
