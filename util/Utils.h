// SPDX-License-Identifier: GPL-2.0-or-later
// Diagnostic helpers: hexadecimal dumps of byte buffers and of bit arrays into the log, and
// the packing of eight bits into a byte in either bit order. Used when a received datagram
// has to be shown to whoever reads the log.
#ifndef VESPERON_UTIL_UTILS_H
#define VESPERON_UTIL_UTILS_H

#include <wx/string.h>

class CUtils {
public:
    CUtils() = delete;

    // Logs the title, then one line per 16 bytes: offset, hex pairs, printable characters.
    static void dump(const wxString& title, const unsigned char* data, unsigned int length);
    // The same for a bit array, eight bits to a byte, the first bit most significant.
    // Bits beyond the length count as 0; nothing past the array is read.
    static void dump(const wxString& title, const bool* bits, unsigned int length);
    // As the bit-array dump, the first bit of each byte least significant.
    static void dumpRev(const wxString& title, const bool* bits, unsigned int length);

    // Eight bits into a byte: the first bit the most significant.
    static unsigned char bitsToByte(const bool* bits);
    // Eight bits into a byte: the first bit the least significant.
    static unsigned char bitsToByteRev(const bool* bits);

private:
    static void dumpBits(const wxString& title, const bool* bits, unsigned int length, bool reversed);
    static unsigned char packByte(const bool* bits, unsigned int available, bool reversed);
    static void dumpLine(unsigned int offset, const unsigned char* bytes, unsigned int count);
};

#endif
