// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's receiving socket. Unlike the daemon's socket (CUDPReaderWriter), it binds
// without SO_REUSEADDR: a port that a gateway or another monitor holds must make the monitor
// fail with "address in use", never let it share or take that program's datagrams. It also
// tells an empty datagram, which is something that arrived, from nothing waiting.
#ifndef VESPERON_TOOLS_MONITOR_MONITORSOCKET_H
#define VESPERON_TOOLS_MONITOR_MONITORSOCKET_H

#include <csignal>
#include <netinet/in.h>
#include <wx/string.h>

enum class MonitorReceive { NOTHING, DATAGRAM, FAILED };

class CMonitorSocket {
public:
    CMonitorSocket();
    ~CMonitorSocket();

    CMonitorSocket(const CMonitorSocket&) = delete;
    CMonitorSocket& operator=(const CMonitorSocket&) = delete;

    // Binds a UDP socket to the address and port. False, with the reason in `error` (for an
    // address in use, who holds it when that can be found).
    bool open(const in_addr& address, unsigned int port, wxString& error);

    // Takes one waiting datagram, never blocking: DATAGRAM with its length (0 for an empty
    // one) and sender, NOTHING, or FAILED with the reason in `error`.
    MonitorReceive receive(unsigned char* buffer, unsigned int capacity, unsigned int& length,
                           in_addr& address, unsigned int& port, wxString& error);

    // Sends one datagram from the bound address; false, with the reason, when it cannot go.
    bool send(const unsigned char* data, unsigned int length, const in_addr& address, unsigned int port,
              wxString& error);

    // Blocks until a datagram (or an error) is waiting, `timeoutMs` has passed (negative: no
    // limit) or a signal arrives; `signalMask` is the signal mask while it waits, so that a
    // signal blocked until the call is taken only inside it. False on a timeout or a signal.
    bool wait(int timeoutMs, const sigset_t* signalMask);

    void close();

    // The message for a port in use, with the holder when known (pure).
    static wxString inUseMessage(const wxString& holder, long pid);

private:
    int m_fd;
};

#endif
