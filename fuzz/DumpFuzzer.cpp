// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the hexadecimal dumps of byte buffers and bit arrays. The first input byte
// picks the dump (byte buffer, bit array, bit array with the first bit least significant);
// the rest is the buffer, or one bit per byte (its lowest bit) for the bit arrays.
//
// The dump's log lines are read back: they must show exactly the bytes that were dumped
// (bits packed eight to a byte, the last byte completed with zero bits), at the right
// offsets, with the printable characters beside them.
#include "FuzzSupport.h"

#include "util/Utils.h"

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/log.h>

namespace {

const unsigned int BYTES_PER_LINE = 16U;
const wxString TITLE = wxT("Fuzzed dump");

enum Mode { BYTES, BITS, BITS_REVERSED, MODE_COUNT };

// Keeps the text of every record while installed.
class CapturingLog : public wxLog {
public:
    CapturingLog() : m_lines(), m_previous(wxLog::SetActiveTarget(this)) {}
    ~CapturingLog() override { wxLog::SetActiveTarget(m_previous); }
    CapturingLog(const CapturingLog&) = delete;
    CapturingLog& operator=(const CapturingLog&) = delete;

    const std::vector<wxString>& lines() const { return m_lines; }

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
        m_lines.push_back(msg);
    }

private:
    std::vector<wxString> m_lines;
    wxLog* m_previous;
};

unsigned char packed(const std::vector<bool>& bits, size_t first, bool reversed) {
    unsigned char byte = 0U;
    for (unsigned int i = 0U; i < 8U; i++) {
        const bool bit = first + i < bits.size() && bits[first + i];
        if (bit)
            byte = static_cast<unsigned char>(byte | (reversed ? 1U << i : 0x80U >> i));
    }
    return byte;
}

int hexValue(wxUniChar ch) {
    const wxUniChar::value_type c = ch.GetValue();
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// One dump line: "OFFS:  " (at least 4 hex digits), 16 cells of "XX " or "   ", "   *",
// the printable form of each byte, "*".
void checkLine(const wxString& line, size_t offset, const unsigned char* bytes, size_t count) {
    const wxString expectedOffset = wxString::Format(wxT("%04zX:  "), offset);
    if (!line.StartsWith(expectedOffset))
        fuzz::fail("a dump line does not start with its offset");

    size_t at = expectedOffset.length();
    if (line.length() != at + 3U * BYTES_PER_LINE + 4U + count + 1U)
        fuzz::fail("a dump line has the wrong length");
    for (size_t i = 0U; i < BYTES_PER_LINE; i++, at += 3U) {
        if (i < count) {
            const int high = hexValue(line[at]);
            const int low = hexValue(line[at + 1U]);
            if (high < 0 || low < 0 || static_cast<unsigned int>(high * 16 + low) != bytes[i] ||
                line[at + 2U] != ' ')
                fuzz::fail("a dump line shows a byte that was not dumped");
        } else if (line.Mid(at, 3U) != wxT("   ")) {
            fuzz::fail("a short dump line is not padded");
        }
    }
    if (line.Mid(at, 4U) != wxT("   *") || line.Last() != wxT('*'))
        fuzz::fail("a dump line lacks its character column");
    at += 4U;
    for (size_t i = 0U; i < count; i++) {
        const bool printable = bytes[i] >= 0x20U && bytes[i] <= 0x7EU;
        if (line[at + i] != (printable ? wxUniChar(bytes[i]) : wxUniChar('.')))
            fuzz::fail("a dump line shows the wrong character");
    }
}

void checkDump(const std::vector<wxString>& lines, const std::vector<unsigned char>& bytes) {
    const size_t expectedLines = 1U + (bytes.size() + BYTES_PER_LINE - 1U) / BYTES_PER_LINE;
    if (lines.size() != expectedLines || lines[0] != TITLE)
        fuzz::fail("the dump has the wrong number of lines");
    for (size_t line = 1U; line < lines.size(); line++) {
        const size_t offset = (line - 1U) * BYTES_PER_LINE;
        const size_t count = bytes.size() - offset < BYTES_PER_LINE ? bytes.size() - offset : BYTES_PER_LINE;
        checkLine(lines[line], offset, bytes.data() + offset, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0U || size - 1U > 0xFFFFU)
        return 0;
    const Mode mode = static_cast<Mode>(data[0] % MODE_COUNT);
    const uint8_t* payload = data + 1U;
    const unsigned int length = static_cast<unsigned int>(size - 1U);

    std::vector<unsigned char> expected;
    CapturingLog log;
    if (mode == BYTES) {
        expected.assign(payload, payload + length);
        CUtils::dump(TITLE, payload, length);
    } else {
        // An array of exactly this many bits, so that a read past it is caught.
        std::unique_ptr<bool[]> bits(new bool[length > 0U ? length : 1U]);
        std::vector<bool> copy(length);
        for (unsigned int i = 0U; i < length; i++)
            copy[i] = bits[i] = (payload[i] & 0x01U) != 0U;
        const bool reversed = mode == BITS_REVERSED;
        for (size_t first = 0U; first < length; first += 8U)
            expected.push_back(packed(copy, first, reversed));

        if (reversed)
            CUtils::dumpRev(TITLE, bits.get(), length);
        else
            CUtils::dump(TITLE, bits.get(), length);

        if (length >= 8U && (CUtils::bitsToByte(bits.get()) != packed(copy, 0U, false) ||
                             CUtils::bitsToByteRev(bits.get()) != packed(copy, 0U, true)))
            fuzz::fail("eight bits were packed into the wrong byte");
    }
    checkDump(log.lines(), expected);
    return 0;
}
