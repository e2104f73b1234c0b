// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/ReplacementFile.h"

#include "util/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

CReplacementFile::CReplacementFile(const wxString& path)
    : m_path(path), m_temporary(), m_kept(), m_keptNothing(false), m_keptStays(false) {}

CReplacementFile::~CReplacementFile() {
    removeTemporary();
    if (!m_kept.IsEmpty() && !m_keptStays)
        ::unlink(m_kept.fn_str());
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

bool CReplacementFile::keepOwnerAndMode(int fd, wxString& error) const {
    struct stat old;
    if (::stat(m_path.fn_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return true; // a new file: the creation mask decides, as for any new file

    // Owner first: changing it clears the set-user-ID and set-group-ID bits, which the mode
    // then sets back. Each call is made only when it changes something, so that a user who
    // owns the pack can rebuild it without being allowed to give files away.
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        error.Printf(wxT("%s: cannot read the new file's owner: %s"), m_path, systemError(errno));
        return false;
    }
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        error.Printf(
            wxT("%s: cannot give the new file the owner and group of the file it replaces (%lu:%lu): "
                "%s; run this as that user or as root"),
            m_path, static_cast<unsigned long>(old.st_uid), static_cast<unsigned long>(old.st_gid),
            systemError(errno));
        return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        error.Printf(wxT("%s: cannot give the new file the mode of the file it replaces: %s"), m_path,
                     systemError(errno));
        return false;
    }
    return true;
}

bool CReplacementFile::prepare(const std::vector<unsigned char>& bytes, wxString& error) {
    removeTemporary();
    const int fd = createTemporary(error);
    if (fd < 0)
        return false;

    CDescriptorGuard guard(fd);
    // The daemon reads the pack as its own user: a pack rebuilt by root under a strict
    // creation mask must stay readable by the service as the old one was.
    if (!keepOwnerAndMode(fd, error)) {
        guard.close();
        removeTemporary();
        return false;
    }
    if (!CFileWrite::all(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0 || guard.close() != 0) {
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

bool CReplacementFile::keepOld(wxString& error) {
    struct stat old;
    if (::lstat(m_path.fn_str(), &old) != 0) {
        if (errno != ENOENT) {
            error.Printf(wxT("%s: cannot look at the file to replace: %s"), m_path, systemError(errno));
            return false;
        }
        m_keptNothing = true;
        return true;
    }
    // No rename replaces a directory: the commit fails and there is nothing to put back.
    if (S_ISDIR(old.st_mode))
        return true;
    // A hard link: the very file, owner, mode and times, with no copy to go wrong.
    const unsigned long process = static_cast<unsigned long>(::getpid());
    for (unsigned int attempt = 0U; attempt < MAX_ATTEMPTS; attempt++) {
        const wxString kept = temporaryPath(m_path, process, attempt);
        if (::link(m_path.fn_str(), kept.fn_str()) == 0) {
            m_kept = kept;
            return true;
        }
        if (errno != EEXIST) {
            error.Printf(wxT("%s: cannot keep the old file aside until its partner is in place: %s"), m_path,
                         systemError(errno));
            return false;
        }
    }
    error.Printf(wxT("%s: cannot keep the old file aside: every temporary name beside it is taken"), m_path);
    return false;
}

bool CReplacementFile::restoreOld(wxString& error) {
    if (m_keptNothing) {
        if (::unlink(m_path.fn_str()) != 0 && errno != ENOENT) {
            error.Printf(wxT("%s: cannot remove the new file: %s"), m_path, systemError(errno));
            return false;
        }
        m_keptNothing = false;
        return true;
    }
    if (m_kept.IsEmpty()) {
        error.Printf(wxT("%s: no old file was kept to put back"), m_path);
        return false;
    }
    if (::rename(m_kept.fn_str(), m_path.fn_str()) != 0) {
        error.Printf(wxT("%s: cannot put the old file back from %s: %s"), m_path, m_kept, systemError(errno));
        m_keptStays = true;
        return false;
    }
    m_kept.Clear();
    return true;
}
