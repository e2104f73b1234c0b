// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorSocket.h"

#include "tools/monitor/PortOwner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Takes the error number as an argument, so the caller can save errno before other calls change
// it.
wxString systemError(int error) {
    return wxString(std::strerror(error), wxConvLibc);
}
} // namespace

// A descriptor of -1 means no socket is open; close relies on it.
CMonitorSocket::CMonitorSocket() : m_fd(-1) {}

CMonitorSocket::~CMonitorSocket() {
    close();
}

wxString CMonitorSocket::inUseMessage(const wxString& holder, long pid) {
    if (holder.IsEmpty())
        return wxT("the address is already in use by another program (is the gateway running?)");
    return wxString::Format(wxT("the address is already in use by %s (process %ld)"), holder, pid);
}

bool CMonitorSocket::open(const in_addr& address, unsigned int port, wxString& error) {
    // Opening again first gives up the earlier socket, so its descriptor does not leak.
    close();
    // SOCK_CLOEXEC keeps the socket, and with it the port, from passing to a program started by
    // exec.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = wxT("cannot create a UDP socket: ") + systemError(errno);
        return false;
    }

    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    // The port is converted to network byte order; in_addr already holds its address that way.
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr = address;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0)
        return true;

    // Saved first, because closing the socket may overwrite errno.
    const int bindError = errno;
    close();
    if (bindError != EADDRINUSE) {
        error = systemError(bindError);
        return false;
    }
    // A holder left empty selects the general message in inUseMessage.
    wxString holder;
    long pid = 0L;
    CPortOwner::find(address, port, holder, pid);
    error = inUseMessage(holder, pid);
    return false;
}

MonitorReceive CMonitorSocket::receive(unsigned char* buffer, unsigned int capacity, unsigned int& length,
                                       in_addr& address, unsigned int& port, wxString& error) {
    sockaddr_in sender;
    socklen_t senderLength = sizeof(sender);
    const ssize_t n =
        ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n < 0) {
        // An empty queue and an interrupted call are both passing states, so the caller simply
        // tries again later.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return MonitorReceive::NOTHING;
        error = systemError(errno);
        return MonitorReceive::FAILED;
    }
    // Zero is a real length here: on a UDP socket it means an empty datagram, not the end of a
    // connection.
    length = static_cast<unsigned int>(n);
    address = sender.sin_addr;
    port = ntohs(sender.sin_port);
    return MonitorReceive::DATAGRAM;
}

bool CMonitorSocket::send(const unsigned char* data, unsigned int length, const in_addr& address,
                          unsigned int port, wxString& error) {
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    const ssize_t n =
        ::sendto(m_fd, data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (n == static_cast<ssize_t>(length))
        return true;
    error = n < 0 ? systemError(errno) : wxString(wxT("the datagram went out cut short"));
    return false;
}

bool CMonitorSocket::wait(int timeoutMs, const sigset_t* signalMask) {
    pollfd entry;
    entry.fd = m_fd;
    entry.events = POLLIN;
    entry.revents = 0;
    timespec timeout;
    // 1500 ms becomes 1 s and 500000000 ns. A negative time never uses these fields, as ppoll then
    // gets a null timeout.
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    // ppoll changes the signal mask and starts waiting in one atomic step, so no signal can slip
    // in between. A timeout returns 0 and a signal -1, both false here.
    return ::ppoll(&entry, 1U, timeoutMs < 0 ? nullptr : &timeout, signalMask) > 0;
}

void CMonitorSocket::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    m_fd = -1;
}
