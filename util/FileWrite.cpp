// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/FileWrite.h"

#include <cerrno>
#include <unistd.h>

bool CFileWrite::all(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0U;
    while (done < length) {
        const ssize_t written = ::write(fd, bytes + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}
