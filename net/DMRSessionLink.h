// SPDX-License-Identifier: GPL-2.0-or-later
// The UDP socket of a Homebrew session: it feeds each received datagram and a timer to the
// session, sends what the session answers and writes its lines to the log. As a master it
// listens on the configured address and port for the hotspot's gateway; as a peer it sends
// from any local port to the master's address. The session decides everything; this class
// only moves bytes, so the protocol stays testable without a network.
#ifndef VESPERON_NET_DMRSESSIONLINK_H
#define VESPERON_NET_DMRSESSIONLINK_H

#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "dmr/SessionOutput.h"
#include "net/UDPReaderWriter.h"

#include <cstdint>
#include <wx/string.h>

class CDMRSessionLink {
public:
    static const int64_t NO_DEADLINE = INT64_MAX;

    // A master on `address` (dotted, empty for any) and `port`.
    CDMRSessionLink(CDMRMasterSession& master, const wxString& address, unsigned int port);
    // A peer of the master the session was made for.
    explicit CDMRSessionLink(CDMRPeerSession& peer);
    ~CDMRSessionLink();

    CDMRSessionLink(const CDMRSessionLink&) = delete;
    CDMRSessionLink& operator=(const CDMRSessionLink&) = delete;

    // A master first tries its address and port alone, so that a port another program holds
    // costs no line here: the owner says so once, with openError(), and tries again.
    bool open();
    // Why the last open() of a master failed (an errno value); 0 when it did not.
    int openError() const { return m_openError; }
    // The socket, which the announcer's loop watches between announcements; -1 while closed.
    int descriptor() const { return m_socket.getDescriptor(); }
    // A peer sends its first login; a master waits to be logged in to.
    void start(int64_t now);
    // Hands every waiting datagram to the session, then its timer; never blocks. `now` in
    // seconds since the epoch. With `untilNs` no datagram is read once the monotonic clock
    // has reached it (the timer still runs), so that a call's next burst keeps its instant
    // however many datagrams wait.
    void poll(int64_t now, int64_t untilNs = NO_DEADLINE);
    // A peer sends RPTCL, a master MSTCL to its gateway; then the socket is closed.
    void close(int64_t now);

    // Sends a datagram the session does not make (a call's bursts) from the same socket, so
    // that it comes from the address the other side knows.
    bool send(const unsigned char* bytes, unsigned int length, const SessionAddress& to);

    // Whether a master could listen on `address` (dotted, empty for any) and `port` now, as
    // open() would bind it: 0, or the errno value of the refusal (EINVAL for an address that
    // is not dotted). The socket is closed again at once.
    static int listenError(const wxString& address, unsigned int port);
    // A host name or dotted address with a port, as a session takes it.
    static bool resolve(const wxString& host, unsigned int port, SessionAddress& address);
    // Writes a session's lines to the log, its warnings as warnings.
    static void log(const SessionOutput& output);

private:
    // Enough for the longest packet and then some: a longer datagram arrives cut to this
    // size and is still recognised as no packet of the protocol.
    static const unsigned int BUFFER_BYTES = 1024U;
    // Datagrams taken in one poll, so that a flood cannot keep the caller from its timers.
    static const unsigned int MAX_PER_POLL = 256U;

    CDMRMasterSession* m_master;
    CDMRPeerSession* m_peer;
    wxString m_address;
    unsigned int m_port;
    int m_openError;
    CUDPReaderWriter m_socket;

    void deliver(const SessionOutput& output);
};

#endif
