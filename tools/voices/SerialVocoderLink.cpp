// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/SerialVocoderLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
struct BaudSpeed {
    unsigned int baud;
    speed_t speed;
};
const BaudSpeed BAUD_SPEEDS[] = {
    {9600U, B9600},     {19200U, B19200},   {38400U, B38400},   {57600U, B57600},   {115200U, B115200},
    {230400U, B230400}, {460800U, B460800}, {500000U, B500000}, {921600U, B921600}, {1000000U, B1000000}};

wxString systemError() {
    return wxString(std::strerror(errno), wxConvLibc);
}

// How long one write may wait for the port to take bytes.
const int WRITE_TIMEOUT_MS = 1000;
} // namespace

CSerialVocoderLink::CSerialVocoderLink(const wxString& device) : m_device(device), m_fd(-1) {}

CSerialVocoderLink::~CSerialVocoderLink() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSerialVocoderLink::speedOf(unsigned int baud, speed_t& speed) {
    for (const BaudSpeed& entry : BAUD_SPEEDS) {
        if (entry.baud == baud) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool CSerialVocoderLink::open(unsigned int baud, wxString& error) {
    speed_t speed = B0;
    if (!speedOf(baud, speed)) {
        error.Printf(wxT("%u baud is not a rate of the serial port (230400 and 460800 are the usual ones)"),
                     baud);
        return false;
    }
    m_fd = ::open(m_device.fn_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        error.Printf(wxT("cannot open the serial device %s: %s%s"), m_device, systemError(),
                     errno == EACCES ? wxT(" (is this user in the group dialout?)") : wxT(""));
        return false;
    }
    struct termios tio;
    if (::tcgetattr(m_fd, &tio) != 0) {
        error.Printf(wxT("%s is not a serial port: %s"), m_device, systemError());
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        error.Printf(wxT("cannot set %s to %u baud, 8N1, raw: %s"), m_device, baud, systemError());
        return false;
    }
    // Whatever an earlier program left in the buffers is no reply to this one.
    ::tcflush(m_fd, TCIOFLUSH);
    return true;
}

bool CSerialVocoderLink::send(const std::vector<unsigned char>& bytes, wxString& error) {
    size_t done = 0U;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd pfd = {m_fd, POLLOUT, 0};
            if (::poll(&pfd, 1, WRITE_TIMEOUT_MS) > 0 && (pfd.revents & POLLOUT) != 0)
                continue;
            error.Printf(wxT("%s takes no more bytes (flow control, or a device that hangs)"), describe());
            return false;
        }
        error.Printf(wxT("cannot write to %s: %s (unplugged?)"), describe(), systemError());
        return false;
    }
    return true;
}

int CSerialVocoderLink::receive(unsigned char* buffer, size_t length, int timeoutMs, wxString& error) {
    const int ready = waitForBytes(m_fd, timeoutMs, error);
    if (ready <= 0)
        return ready;
    const ssize_t n = ::read(m_fd, buffer, length);
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    error.Printf(wxT("%s is gone: %s"), describe(), n == 0 ? wxString(wxT("end of file")) : systemError());
    return -1;
}

wxString CSerialVocoderLink::describe() const {
    return wxT("the serial device ") + m_device;
}

wxString CSerialVocoderLink::advice() const {
    return wxT("check that the vocoder is plugged in, that this is its device, and the baud rate "
               "(-baud: 460800 for USB sticks, 230400 for boards on a Raspberry Pi's serial port)");
}
