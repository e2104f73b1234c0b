// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a whole buffer to a descriptor: write(2) may take part of it, or be interrupted by a
// signal, and a disk that takes nothing reports no error of its own.
#ifndef VESPERON_UTIL_FILEWRITE_H
#define VESPERON_UTIL_FILEWRITE_H

#include <cstddef>

class CFileWrite {
public:
    CFileWrite() = delete;

    // True once every byte is written; false with errno set (ENOSPC when a write took none).
    static bool all(int fd, const void* data, size_t length);
};

#endif
