// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/DMRSessionLink.h"

#include "util/ClockWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/log.h>

namespace {
SessionAddress fromSocket(const in_addr& address, unsigned int port) {
    return SessionAddress{ntohl(address.s_addr), port};
}

in_addr toSocket(const SessionAddress& address) {
    in_addr socketAddress;
    socketAddress.s_addr = htonl(address.ip);
    return socketAddress;
}
} // namespace

CDMRSessionLink::CDMRSessionLink(CDMRMasterSession& master, const wxString& address, unsigned int port)
    : m_master(&master), m_peer(nullptr), m_address(address), m_port(port), m_openError(0),
      m_socket(address, port) {
    // Two daemons listening as masters on one port would each get part of a gateway's login.
    m_socket.setExclusive(true);
}

CDMRSessionLink::CDMRSessionLink(CDMRPeerSession& peer)
    : m_master(nullptr), m_peer(&peer), m_address(), m_port(0U), m_openError(0), m_socket() {}

CDMRSessionLink::~CDMRSessionLink() {
    m_socket.close();
}

bool CDMRSessionLink::open() {
    if (m_master != nullptr) {
        m_openError = listenError(m_address, m_port);
        if (m_openError != 0)
            return false;
    }
    return m_socket.open();
}

int CDMRSessionLink::listenError(const wxString& address, unsigned int port) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Read as the socket itself reads its local address.
    if (!address.empty()) {
        local.sin_addr.s_addr = ::inet_addr(address.utf8_str());
        if (local.sin_addr.s_addr == INADDR_NONE)
            return EINVAL;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    // Without SO_REUSEADDR, as the master's own socket binds.
    const int error = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

void CDMRSessionLink::start(int64_t now) {
    if (m_peer != nullptr)
        deliver(m_peer->start(now));
}

void CDMRSessionLink::poll(int64_t now, int64_t untilNs) {
    unsigned char buffer[BUFFER_BYTES];
    for (unsigned int i = 0U; i < MAX_PER_POLL; i++) {
        if (untilNs != NO_DEADLINE && CClockWait::monotonicNs() >= untilNs)
            break;
        in_addr address;
        unsigned int port = 0U;
        unsigned int length = 0U;
        // An error is tried again at the next poll; an empty datagram goes to the session,
        // which judges it malformed like any other junk, under its own rate limit.
        if (m_socket.receive(buffer, BUFFER_BYTES, length, address, port) != UDPReceive::DATAGRAM)
            break;
        const SessionAddress from = fromSocket(address, port);
        deliver(m_master != nullptr ? m_master->receive(buffer, length, from, now)
                                    : m_peer->receive(buffer, length, from, now));
    }
    deliver(m_master != nullptr ? m_master->tick(now) : m_peer->tick(now));
}

void CDMRSessionLink::close(int64_t now) {
    if (m_peer != nullptr)
        deliver(m_peer->stop(now));
    if (m_master != nullptr && m_socket.getDescriptor() >= 0)
        deliver(m_master->stop(now));
    m_socket.close();
}

bool CDMRSessionLink::send(const unsigned char* bytes, unsigned int length, const SessionAddress& to) {
    return m_socket.write(bytes, length, toSocket(to), to.port);
}

bool CDMRSessionLink::resolve(const wxString& host, unsigned int port, SessionAddress& address) {
    in_addr resolved;
    if (!CUDPReaderWriter::resolve(host, resolved))
        return false;
    address = fromSocket(resolved, port);
    return true;
}

void CDMRSessionLink::deliver(const SessionOutput& output) {
    for (const SessionDatagram& datagram : output.datagrams)
        m_socket.write(datagram.bytes.data(), static_cast<unsigned int>(datagram.bytes.size()),
                       toSocket(datagram.to), datagram.to.port);
    log(output);
}

void CDMRSessionLink::log(const SessionOutput& output) {
    for (const SessionLogLine& line : output.lines) {
        const wxString text = wxString::FromUTF8(line.text.c_str());
        if (line.level == SESSION_LOG_WARNING)
            wxLogWarning(wxT("%s"), text);
        else if (line.level == SESSION_LOG_DEBUG)
            wxLogDebug(wxT("%s"), text);
        else
            wxLogMessage(wxT("%s"), text);
    }
}
