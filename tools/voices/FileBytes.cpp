// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/FileBytes.h"

#include "tools/voices/ReplacementFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
wxString systemError() {
    return wxString(std::strerror(errno), wxConvLibc);
}

// Closes a descriptor on every path out of read().
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() { ::close(m_fd); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

private:
    int m_fd;
};
} // namespace

int CFileBytes::openRegular(const wxString& path, wxString& error) {
    // Without O_NONBLOCK a FIFO would hold the open until some writer came along.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error.Printf(wxT("%s: cannot open: %s"), path, systemError());
        return -1;
    }
    // The open file is asked, not the path, so that what is read is what was checked.
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error.Printf(wxT("%s: not a regular file"), path);
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; blocking mode is what readers expect.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool CFileBytes::read(const wxString& path, unsigned long maxLength, std::vector<unsigned char>& bytes,
                      wxString& error) {
    const int fd = openRegular(path, error);
    if (fd < 0)
        return false;
    CDescriptor guard(fd);

    struct stat status;
    if (::fstat(fd, &status) != 0) {
        error.Printf(wxT("%s: cannot read: %s"), path, systemError());
        return false;
    }
    if (static_cast<unsigned long long>(status.st_size) > maxLength) {
        error.Printf(wxT("%s: too large, %llu bytes (at most %lu)"), path,
                     static_cast<unsigned long long>(status.st_size), maxLength);
        return false;
    }

    std::vector<unsigned char> content(static_cast<size_t>(status.st_size));
    size_t done = 0U;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error.Printf(wxT("%s: cannot read: %s"), path, systemError());
            return false;
        }
        if (n == 0) {
            error.Printf(wxT("%s: shrank while it was read"), path);
            return false;
        }
        done += static_cast<size_t>(n);
    }

    bytes.swap(content);
    return true;
}

bool CFileBytes::write(const wxString& path, const std::vector<unsigned char>& bytes, wxString& error) {
    CReplacementFile file(path);
    return file.prepare(bytes, error) && file.commit(error);
}

bool CFileBytes::write(const wxString& path, const wxString& text, wxString& error) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    return write(path, std::vector<unsigned char>(begin, begin + utf8.length()), error);
}
