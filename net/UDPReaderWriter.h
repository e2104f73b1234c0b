// SPDX-License-Identifier: GPL-2.0-or-later
// One IPv4 UDP socket: resolves addresses, sends datagrams and polls for received ones
// without ever blocking. Addresses are in network byte order, ports in host byte order.
// The owner closes the socket; destruction alone leaves an opened descriptor open.
#ifndef VESPERON_NET_UDPREADERWRITER_H
#define VESPERON_NET_UDPREADERWRITER_H

#include "dmr/LogRateLimit.h"

#include <cstdint>
#include <netinet/in.h>
#include <wx/string.h>

// What a receive found: a datagram (an empty one too), nothing waiting, or a socket error.
enum class UDPReceive { NOTHING, DATAGRAM, FAILED };

class CUDPReaderWriter {
public:
    // address: local dotted IPv4 address to bind to, empty for any; port: local port, 0 for an
    // unbound socket. Only the low 16 bits of the port are kept.
    CUDPReaderWriter(const wxString& address, unsigned int port);
    explicit CUDPReaderWriter(unsigned int port);
    CUDPReaderWriter();
    ~CUDPReaderWriter();

    // A dotted IPv4 address or a host name; 255.255.255.255 when it cannot be resolved. A name
    // waits for the name service: for tools at their start, never on the announcer's loop,
    // which has CNameResolver look names up in the background.
    static in_addr lookup(const wxString& hostname);
    // The same without a message: false when the name does not resolve.
    static bool resolve(const wxString& hostname, in_addr& address);

    bool open();

    // Never sends to 255.255.255.255, the value that stands for no address. A failure is
    // logged with the destination and the reason, once until resetErrorReport(): a whole
    // transmission to an unreachable gateway gives one line, not one per datagram.
    bool write(const unsigned char* buffer, unsigned int length, const in_addr& address, unsigned int port);
    void resetErrorReport() { m_errorReported = false; }

    // One datagram of a batch.
    struct Datagram {
        const unsigned char* buffer;
        unsigned int length;
        in_addr address;
        unsigned int port;
    };
    // Sends the datagrams in their order with as few system calls as the kernel allows (one
    // when all go out). Stops at the first that is not sent whole and returns how many were
    // sent before it: `count` when all were. A failure is reported as by write(); the caller
    // may go on after the failed datagram.
    unsigned int writeBatch(const Datagram* datagrams, unsigned int count);
    // Takes one waiting datagram, never blocking: DATAGRAM with its length and sender (an empty
    // datagram is one of length 0, for the caller to judge like any other), NOTHING when none
    // is waiting, FAILED on a socket error. Errors go to the log at most once a minute for
    // each call that fails, the next line saying how many were held back: whatever arrives,
    // the log grows by a bounded amount.
    UDPReceive receive(unsigned char* buffer, unsigned int capacity, unsigned int& length, in_addr& address,
                       unsigned int& port);

    void close();

    unsigned int getPort() const;
    // Binds without SO_REUSEADDR, so that a second program on the same address and port is
    // refused instead of silently taking part of the traffic (a listening DMR master). Set
    // before open().
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    // The socket, for a wait that wakes on input; -1 while closed.
    int getDescriptor() const { return m_fd; }

private:
    wxString m_address;
    uint16_t m_port;
    int m_fd;
    bool m_errorReported;
    bool m_exclusive = false;
    // Receive errors by the call that failed (poll, recvfrom).
    CLogRateLimit m_receiveErrors;

    bool bindLocal();
    void reportReceiveError(unsigned int kind, const wxChar* call, int error);
    void reportSendError(const in_addr& address, unsigned int port, int error);
    int pollReadable() const;
};

#endif
