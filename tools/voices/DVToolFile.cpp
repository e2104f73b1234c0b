// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/DVToolFile.h"

#include "tools/voices/FileBytes.h"

#include <cstring>

namespace {
// The datagrams are not received from anyone; the records need an address all the same.
in_addr noAddress() {
    in_addr address;
    address.s_addr = INADDR_ANY;
    return address;
}

unsigned long readCount(const unsigned char* data) {
    return (static_cast<unsigned long>(data[0]) << 24) | (static_cast<unsigned long>(data[1]) << 16) |
           (static_cast<unsigned long>(data[2]) << 8) | static_cast<unsigned long>(data[3]);
}

void writeCount(unsigned char* data, unsigned long count) {
    data[0] = static_cast<unsigned char>((count >> 24) & 0xFFU);
    data[1] = static_cast<unsigned char>((count >> 16) & 0xFFU);
    data[2] = static_cast<unsigned char>((count >> 8) & 0xFFU);
    data[3] = static_cast<unsigned char>(count & 0xFFU);
}

unsigned int readRecordLength(const unsigned char* data) {
    return static_cast<unsigned int>(data[0]) | (static_cast<unsigned int>(data[1]) << 8);
}

void appendRecord(std::vector<unsigned char>& bytes, const unsigned char* datagram, unsigned int length) {
    bytes.push_back(static_cast<unsigned char>(length & 0xFFU));
    bytes.push_back(static_cast<unsigned char>((length >> 8) & 0xFFU));
    bytes.insert(bytes.end(), datagram, datagram + length);
}

// What a record's type byte says it is, and so how long it must be.
unsigned int expectedLength(unsigned char type) {
    switch (type) {
    case G2_HEADER_TYPE:
        return G2_HEADER_LENGTH_BYTES;
    case G2_VOICE_TYPE:
        return G2_VOICE_LENGTH_BYTES;
    default:
        return 0U;
    }
}

// One record of a recording being parsed: where it is and what it is. Numbers count from 1.
struct Record {
    unsigned long number;
    unsigned long count;
    const unsigned char* datagram;
    unsigned int length;
};

wxString recordName(const Record& record) {
    return wxString::Format(wxT("record %lu of %lu"), record.number, record.count);
}

// The checks every record passes before a reader sees it.
bool checkDatagram(const Record& record, wxString& error) {
    if (record.length != G2_HEADER_LENGTH_BYTES && record.length != G2_VOICE_LENGTH_BYTES) {
        error.Printf(wxT("%s: length %u is neither a header (%u bytes) nor a voice frame (%u bytes)"),
                     recordName(record), record.length, G2_HEADER_LENGTH_BYTES, G2_VOICE_LENGTH_BYTES);
        return false;
    }
    if (std::memcmp(record.datagram + G2_SIGNATURE_OFFSET, G2_SIGNATURE, G2_SIGNATURE_LENGTH) != 0) {
        error.Printf(wxT("%s: not a DSVT datagram"), recordName(record));
        return false;
    }
    const unsigned char type = record.datagram[G2_TYPE_OFFSET];
    const unsigned int expected = expectedLength(type);
    if (expected == 0U) {
        error.Printf(wxT("%s: unknown datagram type 0x%02X"), recordName(record), type);
        return false;
    }
    if (expected != record.length) {
        error.Printf(wxT("%s: its length says %u bytes, but a %s datagram is %u bytes"), recordName(record),
                     record.length, type == G2_HEADER_TYPE ? wxT("header") : wxT("voice"), expected);
        return false;
    }
    return true;
}
} // namespace

CDVToolFile::CDVToolFile() : m_header(), m_frames() {}

AMBEFrames CDVToolFile::getVoice() const {
    AMBEFrames voice;
    for (const CAMBEData& frame : m_frames) {
        if (frame.isEnd())
            break;
        unsigned char data[DV_FRAME_LENGTH_BYTES];
        frame.getData(data, DV_FRAME_LENGTH_BYTES);
        AMBEFrame ambe;
        std::memcpy(ambe.data(), data, VOICE_FRAME_LENGTH_BYTES);
        voice.push_back(ambe);
    }
    return voice;
}

bool CDVToolFile::parse(const std::vector<unsigned char>& bytes, wxString& error) {
    const size_t size = bytes.size();
    if (size < DVTOOL_MAGIC_LENGTH || std::memcmp(bytes.data(), DVTOOL_MAGIC, DVTOOL_MAGIC_LENGTH) != 0) {
        error = wxT("not a DVTOOL file: it does not begin with \"DVTOOL\"");
        return false;
    }
    if (size < DVTOOL_RECORDS_OFFSET) {
        error = wxT("the file ends inside its record count");
        return false;
    }

    const unsigned long count = readCount(bytes.data() + DVTOOL_COUNT_OFFSET);
    if (count == 0UL) {
        error = wxT("the record count is 0: no header and no voice frames");
        return false;
    }

    CHeaderData header;
    std::vector<CAMBEData> frames;
    bool ended = false;
    size_t offset = DVTOOL_RECORDS_OFFSET;
    for (unsigned long number = 1UL; number <= count; number++) {
        Record record = {number, count, nullptr, 0U};
        if (size - offset < DVTOOL_RECORD_LENGTH_LENGTH) {
            error.Printf(wxT("%s: the file ends before the record (%lu bytes left)"), recordName(record),
                         static_cast<unsigned long>(size - offset));
            return false;
        }
        record.length = readRecordLength(bytes.data() + offset);
        offset += DVTOOL_RECORD_LENGTH_LENGTH;
        if (size - offset < record.length) {
            error.Printf(wxT("%s: its length says %u bytes, but only %lu are left in the file"),
                         recordName(record), record.length, static_cast<unsigned long>(size - offset));
            return false;
        }
        record.datagram = bytes.data() + offset;
        offset += record.length;

        if (!checkDatagram(record, error))
            return false;

        const bool isHeader = record.datagram[G2_TYPE_OFFSET] == G2_HEADER_TYPE;
        if (number == 1UL && !isHeader) {
            error.Printf(wxT("%s: a voice frame where the header belongs"), recordName(record));
            return false;
        }
        if (number > 1UL && isHeader) {
            error.Printf(wxT("%s: a second header"), recordName(record));
            return false;
        }
        if (ended) {
            error.Printf(wxT("%s: a voice frame after the end frame"), recordName(record));
            return false;
        }

        // The lengths are checked above, so the readers cannot refuse or read too far.
        if (isHeader) {
            header.setG2Data(record.datagram, record.length, false, noAddress(), G2_DV_PORT);
        } else {
            CAMBEData frame;
            frame.setG2Data(record.datagram, record.length, noAddress(), G2_DV_PORT);
            ended = frame.isEnd();
            frames.push_back(frame);
        }
    }

    if (offset != size) {
        error.Printf(wxT("%lu bytes follow the last of the %lu records"),
                     static_cast<unsigned long>(size - offset), count);
        return false;
    }

    m_header = header;
    m_frames.swap(frames);
    return true;
}

std::vector<unsigned char> CDVToolFile::serialise() const {
    std::vector<unsigned char> bytes(DVTOOL_MAGIC, DVTOOL_MAGIC + DVTOOL_MAGIC_LENGTH);
    bytes.resize(DVTOOL_RECORDS_OFFSET);
    writeCount(bytes.data() + DVTOOL_COUNT_OFFSET, 1UL + m_frames.size());

    unsigned char header[G2_HEADER_LENGTH_BYTES];
    appendRecord(bytes, header, m_header.getG2Data(header, G2_HEADER_LENGTH_BYTES, true));

    for (const CAMBEData& frame : m_frames) {
        unsigned char voice[G2_VOICE_LENGTH_BYTES];
        appendRecord(bytes, voice, frame.getG2Data(voice, G2_VOICE_LENGTH_BYTES));
    }
    return bytes;
}

bool CDVToolFile::read(const wxString& path, wxString& error) {
    std::vector<unsigned char> bytes;
    if (!CFileBytes::read(path, DVTOOL_MAX_FILE_LENGTH, bytes, error))
        return false;

    wxString fault;
    if (!parse(bytes, fault)) {
        error = path + wxT(": ") + fault;
        return false;
    }
    return true;
}

bool CDVToolFile::write(const wxString& path, wxString& error) const {
    return CFileBytes::write(path, serialise(), error);
}
