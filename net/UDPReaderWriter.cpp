// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/UDPReaderWriter.h"

#include "net/NameResolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <wx/log.h>

namespace {

const uint16_t PORT_MASK = 0xFFFFU;

// The calls whose failures are told apart, and how often each may reach the log.
enum ReceiveErrorKind : unsigned int { ERROR_POLL, ERROR_RECVFROM, RECEIVE_ERROR_KINDS };
const int64_t RECEIVE_ERROR_PERIOD_S = 60;

// A clock that a clock set cannot move, for the rate limit.
int64_t monotonicSeconds() {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint16_t toPort(unsigned int port) {
    return static_cast<uint16_t>(port & PORT_MASK);
}

sockaddr_in makeSocketAddress(in_addr address, uint16_t port) {
    sockaddr_in socketAddress;
    std::memset(&socketAddress, 0, sizeof(socketAddress));
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr = address;
    return socketAddress;
}

// inet_addr's answer for a string it rejects, and lookup's answer for a name it cannot resolve.
in_addr noAddress() {
    in_addr address;
    address.s_addr = INADDR_NONE;
    return address;
}

// Host names and addresses reach the C library in its own encoding; a text that has no form in
// it becomes empty.
std::string toNarrow(const wxString& text) {
    const wxCharBuffer narrow = text.mb_str(wxConvLibc);
    return narrow.data() != nullptr ? std::string(narrow.data()) : std::string();
}

} // namespace

CUDPReaderWriter::CUDPReaderWriter(const wxString& address, unsigned int port)
    : m_address(address), m_port(toPort(port)), m_fd(-1), m_errorReported(false),
      m_receiveErrors(RECEIVE_ERROR_KINDS, RECEIVE_ERROR_PERIOD_S) {}

CUDPReaderWriter::CUDPReaderWriter(unsigned int port) : CUDPReaderWriter(wxEmptyString, port) {}

CUDPReaderWriter::CUDPReaderWriter() : CUDPReaderWriter(wxEmptyString, 0U) {}

// The descriptor belongs to whoever opened it until close(): a destroyed object does not close it.
CUDPReaderWriter::~CUDPReaderWriter() {}

in_addr CUDPReaderWriter::lookup(const wxString& hostname) {
    in_addr address;
    if (resolve(hostname, address))
        return address;

    wxLogError(wxT("Cannot find address for host %s"), hostname);
    return noAddress();
}

bool CUDPReaderWriter::resolve(const wxString& hostname, in_addr& address) {
    const std::string name = toNarrow(hostname);

    // A dotted address, and text that cannot be a name, never reach the name service.
    bool resolves = false;
    if (!CNameResolver::fixedAnswer(name, resolves, address) && CNameResolver::systemLookup(name, address))
        return true;
    if (resolves)
        return true;

    address = noAddress();
    return false;
}

bool CUDPReaderWriter::open() {
    // A second open would otherwise leak the first socket.
    close();

    // Close-on-exec: no program ever started from this process may hold the station's ports.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        const int error = errno;
        wxLogError(wxT("Cannot create the UDP socket, err: %d"), error);
        return false;
    }

    // Without a local port the system picks the source address and port on the first send.
    if (m_port == 0U)
        return true;

    return bindLocal();
}

bool CUDPReaderWriter::bindLocal() {
    in_addr localAddress;
    localAddress.s_addr = htonl(INADDR_ANY);

    // Only a dotted address is accepted here: the local address is never resolved as a name.
    if (!m_address.empty()) {
        localAddress.s_addr = ::inet_addr(toNarrow(m_address).c_str());
        if (localAddress.s_addr == INADDR_NONE) {
            wxLogError(wxT("The address is invalid - %s"), m_address);
            return false;
        }
    }

    const int reuse = 1;
    if (!m_exclusive && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0) {
        const int error = errno;
        wxLogError(wxT("Cannot set the UDP socket option (port: %u), err: %d"),
                   static_cast<unsigned int>(m_port), error);
        return false;
    }

    const sockaddr_in local = makeSocketAddress(localAddress, m_port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0) {
        const int error = errno;
        wxLogError(wxT("Cannot bind the UDP address (port: %u), err: %d"), static_cast<unsigned int>(m_port),
                   error);
        return false;
    }

    return true;
}

bool CUDPReaderWriter::write(const unsigned char* buffer, unsigned int length, const in_addr& address,
                             unsigned int port) {
    if (address.s_addr == INADDR_NONE) {
        reportSendError(address, port, EDESTADDRREQ);
        return false;
    }

    const sockaddr_in destination = makeSocketAddress(address, toPort(port));

    const ssize_t sent = ::sendto(m_fd, buffer, length, 0, reinterpret_cast<const sockaddr*>(&destination),
                                  sizeof(destination));
    if (sent < 0) {
        reportSendError(address, port, errno);
        return false;
    }

    // A short send is not retried: the datagram is simply lost.
    return static_cast<size_t>(sent) == length;
}

unsigned int CUDPReaderWriter::writeBatch(const Datagram* datagrams, unsigned int count) {
    // Enough for every module's copies of a header at once; a longer batch takes more calls.
    static const unsigned int MAX_BATCH = 32U;
    sockaddr_in destinations[MAX_BATCH];
    iovec vectors[MAX_BATCH];
    mmsghdr messages[MAX_BATCH];

    unsigned int sent = 0U;
    while (sent < count) {
        unsigned int batch = 0U;
        while (batch < MAX_BATCH && sent + batch < count) {
            const Datagram& datagram = datagrams[sent + batch];
            // Never handed to the kernel: the failure is the same as write() gives.
            if (datagram.address.s_addr == INADDR_NONE)
                break;
            destinations[batch] = makeSocketAddress(datagram.address, toPort(datagram.port));
            vectors[batch].iov_base = const_cast<unsigned char*>(datagram.buffer);
            vectors[batch].iov_len = datagram.length;
            std::memset(&messages[batch], 0, sizeof(messages[batch]));
            messages[batch].msg_hdr.msg_name = &destinations[batch];
            messages[batch].msg_hdr.msg_namelen = sizeof(destinations[batch]);
            messages[batch].msg_hdr.msg_iov = &vectors[batch];
            messages[batch].msg_hdr.msg_iovlen = 1U;
            batch++;
        }
        if (batch == 0U) {
            const Datagram& datagram = datagrams[sent];
            reportSendError(datagram.address, datagram.port, EDESTADDRREQ);
            return sent;
        }

        // The kernel stops at the first message it cannot send and reports how many went
        // before it; the error itself comes from the call that starts with that message.
        const int result = ::sendmmsg(m_fd, messages, batch, 0);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            const Datagram& datagram = datagrams[sent];
            reportSendError(datagram.address, datagram.port, errno);
            return sent;
        }
        if (result == 0)
            return sent;
        for (int i = 0; i < result; i++) {
            // A short send is not retried: the datagram is simply lost.
            if (messages[i].msg_len != datagrams[sent].length)
                return sent;
            sent++;
        }
    }
    return sent;
}

void CUDPReaderWriter::reportSendError(const in_addr& address, unsigned int port, int error) {
    if (m_errorReported)
        return;
    m_errorReported = true;

    char dotted[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
    wxLogError(wxT("Cannot send to %s port %u: %s"), wxString::FromAscii(dotted),
               static_cast<unsigned int>(toPort(port)), wxString::FromUTF8(::strerror(error)));
}

// poll rather than select: select cannot take a descriptor outside 0..FD_SETSIZE-1 without
// writing past its fd_set. Returns 1 when something is waiting, 0 when not, -1 with errno set.
int CUDPReaderWriter::pollReadable() const {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }

    pollfd entry;
    entry.fd = m_fd;
    entry.events = POLLIN;
    entry.revents = 0;

    const int ready = ::poll(&entry, 1U, 0);
    if (ready <= 0)
        return ready;

    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return -1;
    }

    return 1;
}

UDPReceive CUDPReaderWriter::receive(unsigned char* buffer, unsigned int capacity, unsigned int& length,
                                     in_addr& address, unsigned int& port) {
    const int ready = pollReadable();
    if (ready < 0 && errno == EINTR)
        return UDPReceive::NOTHING;
    if (ready < 0) {
        reportReceiveError(ERROR_POLL, wxT("UDP select"), errno);
        return UDPReceive::FAILED;
    }
    if (ready == 0)
        return UDPReceive::NOTHING;

    sockaddr_in sender;
    std::memset(&sender, 0, sizeof(sender));
    socklen_t senderLength = sizeof(sender);

    // MSG_DONTWAIT because a datagram that poll announced can still be dropped (bad checksum)
    // before it is received, and a receive must never block.
    const ssize_t received =
        ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return UDPReceive::NOTHING;
    if (received < 0) {
        reportReceiveError(ERROR_RECVFROM, wxT("recvfrom"), errno);
        return UDPReceive::FAILED;
    }

    // A datagram of no bytes is a datagram all the same: whoever sent it is told to the caller.
    length = static_cast<unsigned int>(received);
    address = sender.sin_addr;
    port = ntohs(sender.sin_port);
    return UDPReceive::DATAGRAM;
}

void CUDPReaderWriter::reportReceiveError(unsigned int kind, const wxChar* call, int error) {
    std::string heldBack;
    if (!m_receiveErrors.allow(kind, monotonicSeconds(), heldBack))
        return;
    wxLogError(wxT("Error returned from %s (port: %u), err: %d%s"), call, static_cast<unsigned int>(m_port),
               error, wxString::FromUTF8(heldBack.c_str()));
}

// The descriptor is forgotten once closed, so that a later open, write or read cannot reach
// an unrelated file that has since been given the same number.
void CUDPReaderWriter::close() {
    if (m_fd < 0)
        return;

    ::close(m_fd);
    m_fd = -1;
}

unsigned int CUDPReaderWriter::getPort() const {
    return m_port;
}
