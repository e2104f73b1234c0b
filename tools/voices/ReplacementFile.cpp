// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <wx/filename.h>

namespace {
// Another process (or a stale file of a killed run) may hold a name; after this many taken
// names something else is wrong.
const unsigned int MAX_ATTEMPTS = 100U;
// The mode the old "wb" writes had: the file-creation mask decides the rest.
const mode_t NEW_FILE_MODE = 0666;
const wxChar* const TEMPORARY_TAG = wxT(".vesperon-tmp");

wxString systemError(int error) {
    return wxString(std::strerror(error), wxConvLibc);
}

// Closes on every path out of prepare().
class CDescriptorGuard {
public:
    explicit CDescriptorGuard(int fd) : m_fd(fd) {}
    ~CDescriptorGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CDescriptorGuard(const CDescriptorGuard&) = delete;
    CDescriptorGuard& operator=(const CDescriptorGuard&) = delete;

    // Closes now; close reports the errors of delayed writes on some file systems.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd;
};

bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0U;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

CReplacementFile::CReplacementFile(const wxString& path) : m_path(path), m_temporary() {}

CReplacementFile::~CReplacementFile() {
    removeTemporary();
}

wxString CReplacementFile::temporaryPath(const wxString& path, unsigned long process, unsigned int attempt) {
    const wxFileName target(path);
    return wxFileName(target.GetPath(), wxString::Format(wxT(".%s%s.%lu.%u"), target.GetFullName(),
                                                         TEMPORARY_TAG, process, attempt))
        .GetFullPath();
}

int CReplacementFile::createTemporary(wxString& error) {
    const unsigned long process = static_cast<unsigned long>(::getpid());
    for (unsigned int attempt = 0U; attempt < MAX_ATTEMPTS; attempt++) {
        const wxString temporary = temporaryPath(m_path, process, attempt);
        const int fd =
            ::open(temporary.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0) {
            m_temporary = temporary;
            return fd;
        }
        if (errno != EEXIST) {
            error.Printf(wxT("%s: cannot create: %s"), m_path, systemError(errno));
            return -1;
        }
    }
    error.Printf(wxT("%s: cannot create: every temporary name beside it is taken"), m_path);
    return -1;
}

void CReplacementFile::removeTemporary() {
    if (m_temporary.IsEmpty())
        return;
    ::unlink(m_temporary.fn_str());
    m_temporary.Clear();
}

bool CReplacementFile::prepare(const std::vector<unsigned char>& bytes, wxString& error) {
    removeTemporary();
    const int fd = createTemporary(error);
    if (fd < 0)
        return false;

    CDescriptorGuard guard(fd);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || guard.close() != 0) {
        error.Printf(wxT("%s: cannot write: %s"), m_path, systemError(errno));
        removeTemporary();
        return false;
    }
    return true;
}

bool CReplacementFile::commit(wxString& error) {
    if (m_temporary.IsEmpty()) {
        error.Printf(wxT("%s: nothing was prepared to replace it"), m_path);
        return false;
    }
    if (::rename(m_temporary.fn_str(), m_path.fn_str()) != 0) {
        error.Printf(wxT("%s: cannot replace: %s"), m_path, systemError(errno));
        removeTemporary();
        return false;
    }
    m_temporary.Clear();
    return true;
}
