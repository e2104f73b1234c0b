// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/UDPVocoderLink.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
wxString systemError() {
    return wxString(std::strerror(errno), wxConvLibc);
}
} // namespace

CUDPVocoderLink::CUDPVocoderLink(const wxString& host, unsigned int port)
    : m_host(host), m_port(port), m_fd(-1) {}

CUDPVocoderLink::~CUDPVocoderLink() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CUDPVocoderLink::open(wxString& error) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* addresses = nullptr;
    const wxString port = wxString::Format(wxT("%u"), m_port);
    const int status = ::getaddrinfo(m_host.utf8_str(), port.utf8_str(), &hints, &addresses);
    if (status != 0) {
        error.Printf(wxT("cannot find the relay host \"%s\": %s"), m_host,
                     wxString(::gai_strerror(status), wxConvLibc));
        return false;
    }
    // A connected socket: only the relay's datagrams arrive, and an ICMP refusal is reported.
    for (struct addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        m_fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (m_fd < 0)
            continue;
        if (::connect(m_fd, address->ai_addr, address->ai_addrlen) == 0)
            break;
        ::close(m_fd);
        m_fd = -1;
    }
    ::freeaddrinfo(addresses);
    if (m_fd < 0) {
        error.Printf(wxT("cannot reach %s: %s"), describe(), systemError());
        return false;
    }
    return true;
}

bool CUDPVocoderLink::send(const std::vector<unsigned char>& bytes, wxString& error) {
    ssize_t n;
    do {
        n = ::send(m_fd, bytes.data(), bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    // A refusal from an earlier datagram shows up here; the reply timeout reports it better.
    if (n < 0 && errno == ECONNREFUSED)
        return true;
    if (n != static_cast<ssize_t>(bytes.size())) {
        error.Printf(wxT("cannot send to %s: %s"), describe(), systemError());
        return false;
    }
    return true;
}

int CUDPVocoderLink::receive(unsigned char* buffer, size_t length, int timeoutMs, wxString& error) {
    const int ready = waitForBytes(m_fd, timeoutMs, error);
    if (ready <= 0)
        return ready;
    const ssize_t n = ::recv(m_fd, buffer, length, MSG_DONTWAIT);
    // Nothing listens on the port (the relay is not running): no reply, as a timeout says.
    if (n < 0 && (errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR))
        return 0;
    if (n < 0) {
        error.Printf(wxT("cannot receive from %s: %s"), describe(), systemError());
        return -1;
    }
    return static_cast<int>(n);
}

wxString CUDPVocoderLink::describe() const {
    return wxString::Format(wxT("the relay at %s:%u"), m_host, m_port);
}

wxString CUDPVocoderLink::advice() const {
    return wxT("check that the relay program runs on that host and port, that its vocoder is plugged in, "
               "and that no firewall drops UDP between here and there");
}
