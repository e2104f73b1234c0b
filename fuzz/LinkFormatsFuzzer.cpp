// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the datagram readers of every link format (G2, DExtra, D-Plus, DSTR, DSRP,
// DCS, CCS and the bare radio header): the input is one received datagram, handed to every
// header and voice reader, with and without the header check.
//
// Whatever a reader accepts is written back with the same format and read again: the second
// reading must succeed (the check bytes included) and give the same record, apart from what
// the format is known not to carry back (flags sent as zero, stream ids written in the other
// byte order, the data of an end frame).
#include "FuzzSupport.h"

#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "dstar/LinkFormats.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>

namespace {

const unsigned int YOUR_PORT = 20001U;
const unsigned int MY_PORT = 20002U;
// Room for the longest datagram of any format.
const unsigned int BUFFER_LENGTH = 128U;
const size_t MAX_INPUT_LENGTH = 128U;

in_addr peer() {
    in_addr address;
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool symmetric(const NumberField& field) {
    return field.offset != ABSENT && field.written == field.read;
}

struct HeaderLink {
    const HeaderFormat* format; // null for the bare radio header
    bool (*read)(CHeaderData&, const uint8_t*, unsigned int, bool);
    unsigned int (*write)(const CHeaderData&, unsigned char*, unsigned int, bool);
};

const HeaderLink HEADER_LINKS[] = {
    {&G2_HEADER,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) {
         return h.setG2Data(d, n, c, peer(), YOUR_PORT);
     },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getG2Data(d, n, c); }},
    {&DEXTRA_HEADER,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) {
         return h.setDExtraData(d, n, c, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDExtraData(d, n, c); }},
    {&DPLUS_HEADER,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) {
         return h.setDPlusData(d, n, c, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDPlusData(d, n, c); }},
    {&DSTR_HEADER,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) {
         return h.setDSTRData(d, n, c, peer(), YOUR_PORT);
     },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSTRData(d, n, c); }},
    {&DSRP_HEADER,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) {
         return h.setDSRPData(d, n, c, peer(), YOUR_PORT);
     },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSRPData(d, n, c); }},
    {nullptr,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) { return h.setDVTOOLData(d, n, c); },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
         return h.getRadioHeader(d, n, c);
     }},
    {nullptr,
     [](CHeaderData& h, const uint8_t* d, unsigned int n, bool c) { return h.setRadioHeader(d, n, c); },
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
         return h.getRadioHeader(d, n, c);
     }},
};

struct VoiceLink {
    const VoiceFormat* format;
    bool (*read)(CAMBEData&, const uint8_t*, unsigned int);
    unsigned int (*write)(const CAMBEData&, unsigned char*, unsigned int);
};

const VoiceLink VOICE_LINKS[] = {
    {&G2_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) { return a.setG2Data(d, n, peer(), YOUR_PORT); },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getG2Data(d, n); }},
    {&DEXTRA_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) {
         return a.setDExtraData(d, n, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getDExtraData(d, n); }},
    {&DPLUS_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) {
         return a.setDPlusData(d, n, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getDPlusData(d, n); }},
    {&DSTR_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) { return a.setDSTRData(d, n, peer(), YOUR_PORT); },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getDSTRData(d, n); }},
    {&DSRP_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) { return a.setDSRPData(d, n, peer(), YOUR_PORT); },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getDSRPData(d, n); }},
    {&DCS_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) {
         return a.setDCSData(d, n, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getDCSData(d, n); }},
    {&CCS_VOICE,
     [](CAMBEData& a, const uint8_t* d, unsigned int n) {
         return a.setCCSData(d, n, peer(), YOUR_PORT, MY_PORT);
     },
     [](const CAMBEData& a, unsigned char* d, unsigned int n) { return a.getCCSData(d, n); }},
};

bool sameCallsigns(const CHeaderData& a, const CHeaderData& b) {
    return a.getMyCall1() == b.getMyCall1() && a.getMyCall2() == b.getMyCall2() &&
           a.getYourCall() == b.getYourCall() && a.getRptCall1() == b.getRptCall1() &&
           a.getRptCall2() == b.getRptCall2();
}

bool sameFlags(const CHeaderData& a, const CHeaderData& b) {
    return a.getFlag1() == b.getFlag1() && a.getFlag2() == b.getFlag2() && a.getFlag3() == b.getFlag3();
}

template <typename Record> bool sameBands(const Record& a, const Record& b) {
    return a.getBand1() == b.getBand1() && a.getBand2() == b.getBand2() && a.getBand3() == b.getBand3();
}

bool sameHeaders(const CHeaderData& a, const CHeaderData& b, const HeaderFormat* format) {
    if (!sameCallsigns(a, b))
        return false;
    if (format == nullptr)
        return sameFlags(a, b);
    if (!format->flagsWrittenAsZero && !sameFlags(a, b))
        return false;
    if (format->bands != ABSENT && !sameBands(a, b))
        return false;
    if (symmetric(format->id) && a.getId() != b.getId())
        return false;
    if (symmetric(format->linkSeq) && a.getLinkSeq() != b.getLinkSeq())
        return false;
    return true;
}

bool sameFrames(const CAMBEData& a, const CAMBEData& b, const VoiceFormat& format) {
    if (a.getSeq() != b.getSeq() || a.isEnd() != b.isEnd())
        return false;
    if (format.bands != ABSENT && !sameBands(a, b))
        return false;
    if (symmetric(format.id) && a.getId() != b.getId())
        return false;
    if (symmetric(format.linkSeq) && a.getLinkSeq() != b.getLinkSeq())
        return false;
    if (format.header.offset != ABSENT) {
        if (!sameCallsigns(a.getHeader(), b.getHeader()))
            return false;
        if (format.header.flags && !sameFlags(a.getHeader(), b.getHeader()))
            return false;
    }
    if (!a.isEnd()) {
        unsigned char first[DV_FRAME_LENGTH_BYTES];
        unsigned char second[DV_FRAME_LENGTH_BYTES];
        a.getData(first, sizeof(first));
        b.getData(second, sizeof(second));
        for (unsigned int i = 0U; i < DV_FRAME_LENGTH_BYTES; i++)
            if (first[i] != second[i])
                return false;
    }
    return true;
}

bool sameBytes(const uint8_t* a, const unsigned char* b, unsigned int offset, unsigned int length) {
    return std::memcmp(a + offset, b + offset, length) == 0;
}

// The fields that are copied as they are must stand in the written datagram exactly where
// they stood in the received one.
bool sameRadioHeaderBytes(const uint8_t* received, const unsigned char* written, unsigned int offset,
                          bool flags) {
    if (flags && !sameBytes(received, written, offset, RADIO_HEADER_RPT2_OFFSET))
        return false;
    return sameBytes(received, written, offset + RADIO_HEADER_RPT2_OFFSET,
                     RADIO_HEADER_CHECKED_LENGTH - RADIO_HEADER_RPT2_OFFSET);
}

void roundTripHeader(const HeaderLink& link, const uint8_t* data, unsigned int length, bool check) {
    CHeaderData first;
    // A failed check still keeps what was received; only a short datagram changes nothing.
    const bool accepted = link.read(first, data, length, check);
    if (!accepted && !link.read(first, data, length, false))
        return;

    unsigned char buffer[BUFFER_LENGTH];
    const unsigned int written = link.write(first, buffer, sizeof(buffer), check);
    if (written == 0U || written > sizeof(buffer))
        fuzz::fail("a header that was read cannot be written");
    const unsigned int radioHeader = link.format != nullptr ? link.format->radioHeader : 0U;
    const bool flags = link.format == nullptr || !link.format->flagsWrittenAsZero;
    if (!sameRadioHeaderBytes(data, buffer, radioHeader, flags))
        fuzz::fail("a header was written with other callsigns or flags than it was read with");

    CHeaderData second;
    if (!link.read(second, buffer, written, check))
        fuzz::fail("a header written by this system is refused when read back");
    if (!sameHeaders(first, second, link.format))
        fuzz::fail("a header changed when written and read back");
}

void roundTripVoice(const VoiceLink& link, const uint8_t* data, unsigned int length) {
    CAMBEData first;
    if (!link.read(first, data, length))
        return;

    unsigned char buffer[BUFFER_LENGTH];
    const unsigned int written = link.write(first, buffer, sizeof(buffer));
    if (written == 0U || written > sizeof(buffer))
        fuzz::fail("a frame that was read cannot be written");
    const VoiceFormat& format = *link.format;
    if (!sameBytes(data, buffer, format.seq, 1U) ||
        (!first.isEnd() && !sameBytes(data, buffer, format.data, DV_FRAME_LENGTH_BYTES)) ||
        (format.header.offset != ABSENT &&
         !sameRadioHeaderBytes(data, buffer, format.header.offset, format.header.flags)))
        fuzz::fail("a frame was written with other data than it was read with");

    CAMBEData second;
    if (!link.read(second, buffer, written))
        fuzz::fail("a frame written by this system is refused when read back");
    if (!sameFrames(first, second, *link.format))
        fuzz::fail("a frame changed when written and read back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The longest datagram is 100 bytes: a longer input only makes the dumps of refused
    // datagrams longer, which is slow and is the dump target's business.
    if (size > MAX_INPUT_LENGTH)
        return 0;
    const unsigned int length = static_cast<unsigned int>(size);

    for (const HeaderLink& link : HEADER_LINKS) {
        roundTripHeader(link, data, length, true);
        roundTripHeader(link, data, length, false);
    }
    for (const VoiceLink& link : VOICE_LINKS)
        roundTripVoice(link, data, length);

    // The header part of DCS and CCS datagrams has readers of its own.
    CHeaderData header;
    header.setDCSData(data, length, peer(), YOUR_PORT, MY_PORT);
    header.setCCSData(data, length, peer(), YOUR_PORT, MY_PORT);
    return 0;
}
