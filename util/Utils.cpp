// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/Utils.h"

#include <wx/log.h>

namespace {

const unsigned int BYTES_PER_LINE = 16U;
const unsigned int BITS_PER_BYTE = 8U;
const unsigned int BITS_PER_LINE = BYTES_PER_LINE * BITS_PER_BYTE;

// Printable in the C locale; anything else would garble the log line.
bool isPrintable(unsigned char byte) {
    return byte >= 0x20U && byte <= 0x7EU;
}

} // namespace

unsigned char CUtils::packByte(const bool* bits, unsigned int available, bool reversed) {
    // A last byte that runs past the array is completed with zero bits.
    bool group[BITS_PER_BYTE] = {};
    for (unsigned int i = 0U; i < BITS_PER_BYTE && i < available; i++)
        group[i] = bits[i];
    return reversed ? bitsToByteRev(group) : bitsToByte(group);
}

void CUtils::dump(const wxString& title, const unsigned char* data, unsigned int length) {
    wxLogMessage("%s", title);

    // Counting down what is left rather than adding to an offset keeps a huge length from
    // wrapping round into an endless loop.
    unsigned int offset = 0U;
    while (offset < length) {
        unsigned int count = length - offset;
        if (count > BYTES_PER_LINE)
            count = BYTES_PER_LINE;
        dumpLine(offset, data + offset, count);
        if (count < BYTES_PER_LINE)
            break;
        offset += count;
    }
}

void CUtils::dump(const wxString& title, const bool* bits, unsigned int length) {
    dumpBits(title, bits, length, false);
}

void CUtils::dumpRev(const wxString& title, const bool* bits, unsigned int length) {
    dumpBits(title, bits, length, true);
}

unsigned char CUtils::bitsToByte(const bool* bits) {
    unsigned char byte = 0x00U;
    for (unsigned int i = 0U; i < BITS_PER_BYTE; i++)
        byte = static_cast<unsigned char>((byte << 1) | (bits[i] ? 0x01U : 0x00U));
    return byte;
}

unsigned char CUtils::bitsToByteRev(const bool* bits) {
    unsigned char byte = 0x00U;
    for (unsigned int i = 0U; i < BITS_PER_BYTE; i++)
        byte = static_cast<unsigned char>(byte | (bits[i] ? (0x01U << i) : 0x00U));
    return byte;
}

void CUtils::dumpBits(const wxString& title, const bool* bits, unsigned int length, bool reversed) {
    wxLogMessage("%s", title);

    unsigned int lineStart = 0U;
    while (lineStart < length) {
        unsigned int lineBits = length - lineStart;
        if (lineBits > BITS_PER_LINE)
            lineBits = BITS_PER_LINE;

        unsigned char bytes[BYTES_PER_LINE];
        unsigned int count = 0U;
        for (unsigned int used = 0U; used < lineBits; used += BITS_PER_BYTE)
            bytes[count++] = packByte(bits + lineStart + used, lineBits - used, reversed);
        dumpLine(lineStart / BITS_PER_BYTE, bytes, count);

        if (lineBits < BITS_PER_LINE)
            break;
        lineStart += lineBits;
    }
}

void CUtils::dumpLine(unsigned int offset, const unsigned char* bytes, unsigned int count) {
    wxString text;
    for (unsigned int i = 0U; i < count; i++)
        text += wxString::Format("%02X ", bytes[i]);
    for (unsigned int i = count; i < BYTES_PER_LINE; i++)
        text += "   ";

    text += "   *";
    for (unsigned int i = 0U; i < count; i++)
        text += isPrintable(bytes[i]) ? wxUniChar(bytes[i]) : wxUniChar('.');
    text += "*";

    wxLogMessage("%04X:  %s", offset, text);
}
