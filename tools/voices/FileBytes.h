// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file reads and writes for the voice tools, with the path and the reason in every
// failure message. Reads take regular files only and stop at a size limit, so a device,
// a directory or a huge file is refused instead of read.
#ifndef VESPERON_TOOLS_VOICES_FILEBYTES_H
#define VESPERON_TOOLS_VOICES_FILEBYTES_H

#include <vector>
#include <wx/string.h>

class CFileBytes {
public:
    // Opens a regular file for reading, never waiting on a FIFO or a device: the descriptor,
    // or -1 with the path and the reason in `error`. The caller closes it.
    static int openRegular(const wxString& path, wxString& error);
    static bool read(const wxString& path, unsigned long maxLength, std::vector<unsigned char>& bytes,
                     wxString& error);
    // Replaces the file whole, or leaves it as it was (see CReplacementFile).
    static bool write(const wxString& path, const std::vector<unsigned char>& bytes, wxString& error);
    static bool write(const wxString& path, const wxString& text, wxString& error);
};

#endif
