// SPDX-License-Identifier: GPL-2.0-or-later
// Sample records and record descriptions shared by the link format tests. The samples give
// every field a distinct value, so that a field landing in the wrong place shows up.
#ifndef VESPERON_TESTS_DSTAR_LINKFORMATSSAMPLES_H
#define VESPERON_TESTS_DSTAR_LINKFORMATSSAMPLES_H

#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"

#include "ByteHex.h"

#include <arpa/inet.h>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace linkformats {

// The callsigns of the sample header as they stand on the wire, in radio header order.
const char SAMPLE_CALLSIGNS_HEX[] = "51 30 54 45 53 54 20 42 " // RPT2 "Q0TEST B"
                                    "51 30 54 45 53 54 20 47 " // RPT1 "Q0TEST G"
                                    "43 51 43 51 43 51 20 20 " // YOUR "CQCQCQ  "
                                    "51 30 54 45 53 54 20 20 " // MY1  "Q0TEST  "
                                    "54 49 4D 45";             // MY2  "TIME"
// The check bytes of the sample radio header with all three flags 0x00.
const char SAMPLE_CHECK_HEX[] = "E8 6B";

inline in_addr address(const char* text) {
    in_addr value;
    value.s_addr = ::inet_addr(text);
    return value;
}

// Flags 0x00, so that the check bytes are those above.
inline CHeaderData sampleHeader() {
    CHeaderData header;
    header.setRptCall2(wxT("Q0TEST B"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setYourCall(wxT("CQCQCQ  "));
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    header.setId(0x1234U);
    header.setBand1(0x11U);
    header.setBand2(0x22U);
    header.setBand3(0x33U);
    header.setLinkSeq(0xBEEFU);
    return header;
}

// Frame data 00 01 ... 0B, sequence number 5, no end flag.
inline CAMBEData sampleFrame() {
    CAMBEData frame;
    unsigned char data[DV_FRAME_LENGTH_BYTES];
    for (unsigned int i = 0U; i < DV_FRAME_LENGTH_BYTES; i++)
        data[i] = static_cast<unsigned char>(i);
    frame.setData(data, DV_FRAME_LENGTH_BYTES);
    frame.setSeq(5U);
    frame.setId(0x1234U);
    frame.setBand1(0x11U);
    frame.setBand2(0x22U);
    frame.setBand3(0x33U);
    frame.setLinkSeq(0x123456U);
    frame.getHeader() = sampleHeader();
    frame.getHeader().setFlags(0xF1U, 0xF2U, 0xF3U);
    return frame;
}

inline std::string text(const wxString& value) {
    return std::string(value.utf8_str());
}

inline std::string frameData(const CAMBEData& frame) {
    unsigned char data[DV_FRAME_LENGTH_BYTES];
    frame.getData(data, DV_FRAME_LENGTH_BYTES);
    return toHex(data, DV_FRAME_LENGTH_BYTES);
}

// Routing: where a record goes and the port it came in on.
inline std::string routingText(const in_addr& yourAddress, unsigned int yourPort, unsigned int myPort) {
    return "addr=" + std::to_string(yourAddress.s_addr) + " yourPort=" + std::to_string(yourPort) +
           " myPort=" + std::to_string(myPort);
}

inline std::string routing(const CHeaderData& header) {
    return routingText(header.getYourAddress(), header.getYourPort(), header.getMyPort());
}

// Everything but the routing, in one line.
inline std::string fields(const CHeaderData& header) {
    std::ostringstream out;
    out << std::hex << "id=" << header.getId() << " link=" << header.getLinkSeq()
        << " bands=" << unsigned(header.getBand1()) << "," << unsigned(header.getBand2()) << ","
        << unsigned(header.getBand3()) << " flags=" << unsigned(header.getFlag1()) << ","
        << unsigned(header.getFlag2()) << "," << unsigned(header.getFlag3())
        << " rpt2=" << text(header.getRptCall2()) << " rpt1=" << text(header.getRptCall1())
        << " your=" << text(header.getYourCall()) << " my1=" << text(header.getMyCall1())
        << " my2=" << text(header.getMyCall2());
    return out.str();
}

inline std::string routing(const CAMBEData& frame) {
    return routingText(frame.getYourAddress(), frame.getYourPort(), frame.getMyPort()) + " header={" +
           routing(frame.getHeader()) + "}";
}

inline std::string fields(const CAMBEData& frame) {
    // The G2 form holds the whole sequence byte, end flag included.
    unsigned char g2[G2_VOICE_LENGTH_BYTES];
    frame.getG2Data(g2, G2_VOICE_LENGTH_BYTES);
    std::ostringstream out;
    out << std::hex << "id=" << frame.getId() << " link=" << frame.getLinkSeq()
        << " g2=" << toHex(g2, sizeof(g2)) << " errors=" << frame.getErrorCount() << " header={"
        << fields(frame.getHeader()) << "}";
    return out.str();
}

// Every field of a record in one line, so that "unchanged" can be asserted as a whole.
inline std::string describe(const CHeaderData& header) {
    return fields(header) + " " + routing(header);
}

inline std::string describe(const CAMBEData& frame) {
    return fields(frame) + " " + routing(frame);
}

// A record whose every field differs from the samples, to receive datagrams into.
inline CHeaderData otherHeader() {
    CHeaderData header(wxT("OLDMY1"), wxT("OLD2"), wxT("OLDYOUR"), wxT("OLDRPT1"), wxT("OLDRPT2"), 0x0AU,
                       0x0BU, 0x0CU);
    header.setId(0x9999U);
    header.setBand1(0xA1U);
    header.setBand2(0xA2U);
    header.setBand3(0xA3U);
    header.setLinkSeq(0x7777U);
    header.setDestination(address("10.9.9.9"), 999U);
    return header;
}

inline CAMBEData otherFrame() {
    CAMBEData frame;
    const unsigned char data[DV_FRAME_LENGTH_BYTES] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                                       0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    frame.setData(data, DV_FRAME_LENGTH_BYTES);
    frame.setSeq(0x13U);
    frame.setId(0x9999U);
    frame.setBand1(0xA1U);
    frame.setBand2(0xA2U);
    frame.setBand3(0xA3U);
    frame.setLinkSeq(0x777777U);
    frame.setDestination(address("10.9.9.9"), 999U);
    frame.getHeader() = otherHeader();
    return frame;
}

// The address and ports every reader in the tables is given.
const char READ_ADDRESS[] = "10.1.2.3";
const unsigned int READ_YOUR_PORT = 20001U;
const unsigned int READ_MY_PORT = 20002U;

// How a format carries a field from the writer to the reader.
enum class IdRule { KEPT, SWAPPED, ZERO, NOT_CARRIED };
enum class FlagRule { KEPT, ZEROED, NOT_CARRIED };
enum class PortRule { NONE, ONE, TWO };
enum class EndRule { REPLACED, COPIED };

using HeaderWriter = std::function<unsigned int(const CHeaderData&, unsigned char*, unsigned int, bool)>;
using HeaderReader = std::function<bool(CHeaderData&, const unsigned char*, unsigned int, bool)>;

struct HeaderFormatCase {
    const char* name;
    unsigned int size;          // with check bytes
    unsigned int uncheckedSize; // with check false
    HeaderWriter write;
    HeaderReader read;
    const char* shortTitle;   // logged for a datagram shorter than the format; nullptr: silent
    const char* failureTitle; // logged for wrong check bytes; nullptr: silent or no check bytes
    bool checkBytes;
    IdRule id;
    FlagRule flags;
    bool bands;
    bool linkSeq;
    PortRule ports;
};

// GoogleTest prints a parameter by its format's name; its default dumps the object's bytes,
// pointers included, which differ from build to build.
inline void PrintTo(const HeaderFormatCase& format, std::ostream* os) {
    *os << format.name;
}

// The DCS and CCS header parts have no result of their own: report what they need.
inline unsigned int embeddedResult(unsigned int length) {
    return length >= 100U ? 100U : 0U;
}

inline std::vector<HeaderFormatCase> headerFormats() {
    const in_addr from = address(READ_ADDRESS);
    return {
        {"G2", 56U, 56U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getG2Data(d, n, c); },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setG2Data(d, n, c, from, READ_YOUR_PORT);
         },
         "Invalid header length from G2", "Header checksum failure from G2", true, IdRule::KEPT,
         FlagRule::KEPT, true, false, PortRule::ONE},
        {"DExtra", 56U, 56U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getDExtraData(d, n, c);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setDExtraData(d, n, c, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid header length from DExtra", "Header checksum failure from DExtra", true, IdRule::SWAPPED,
         FlagRule::ZEROED, true, false, PortRule::TWO},
        {"DPlus", 58U, 58U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getDPlusData(d, n, c);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setDPlusData(d, n, c, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid header length from D-Plus", "Header checksum failure from D-Plus", true, IdRule::SWAPPED,
         FlagRule::ZEROED, true, false, PortRule::TWO},
        {"DSTR", 58U, 58U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getDSTRData(d, n, c);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setDSTRData(d, n, c, from, READ_YOUR_PORT);
         },
         "Invalid header length from the repeater", "Header checksum failure from the repeater", true,
         IdRule::KEPT, FlagRule::KEPT, true, true, PortRule::ONE},
        {"DSRP", 49U, 49U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getDSRPData(d, n, c);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setDSRPData(d, n, c, from, READ_YOUR_PORT);
         },
         "Invalid header length from the repeater", "Header checksum failure from the repeater", true,
         IdRule::KEPT, FlagRule::KEPT, false, false, PortRule::ONE},
        {"DVTOOL", 41U, 39U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getRadioHeader(d, n, c);
         },
         [](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setDVTOOLData(d, n, c);
         },
         "Invalid header length from DVTOOL", "Header checksum failure from DVTOOL", true,
         IdRule::NOT_CARRIED, FlagRule::KEPT, false, false, PortRule::NONE},
        {"RadioHeader", 41U, 39U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) {
             return h.getRadioHeader(d, n, c);
         },
         [](CHeaderData& h, const unsigned char* d, unsigned int n, bool c) {
             return h.setRadioHeader(d, n, c);
         },
         nullptr, nullptr, true, IdRule::NOT_CARRIED, FlagRule::KEPT, false, false, PortRule::NONE},
        // The header part of a DCS or CCS voice datagram: the stream id belongs to the frame,
        // so the header part alone reads back whatever the frame left there (zeros here).
        {"DCSHeaderPart", 100U, 100U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool) {
             h.getDCSData(d, n);
             return embeddedResult(n);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool) {
             h.setDCSData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
             return n >= 100U;
         },
         nullptr, nullptr, false, IdRule::ZERO, FlagRule::KEPT, false, false, PortRule::TWO},
        {"CCSHeaderPart", 100U, 100U,
         [](const CHeaderData& h, unsigned char* d, unsigned int n, bool) {
             h.getCCSData(d, n);
             return embeddedResult(n);
         },
         [from](CHeaderData& h, const unsigned char* d, unsigned int n, bool) {
             h.setCCSData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
             return n >= 100U;
         },
         nullptr, nullptr, false, IdRule::ZERO, FlagRule::NOT_CARRIED, false, false, PortRule::TWO},
    };
}

using VoiceWriter = std::function<unsigned int(const CAMBEData&, unsigned char*, unsigned int)>;
using VoiceReader = std::function<bool(CAMBEData&, const unsigned char*, unsigned int)>;

struct VoiceFormatCase {
    const char* name;
    unsigned int size;    // what the reader needs and the writer writes for a frame without end flag
    unsigned int endSize; // what the writer writes for an end frame
    VoiceWriter write;
    VoiceReader read;
    const char* shortTitle;
    IdRule id;
    bool bands;
    unsigned int linkSeqMask; // the link sequence bits carried, 0 for none
    PortRule ports;
    bool errorCount;
    bool embeddedHeader;
    FlagRule headerFlags;
    EndRule end;
};

inline void PrintTo(const VoiceFormatCase& format, std::ostream* os) {
    *os << format.name;
}

inline std::vector<VoiceFormatCase> voiceFormats() {
    const in_addr from = address(READ_ADDRESS);
    return {
        {"G2", 27U, 27U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getG2Data(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setG2Data(d, n, from, READ_YOUR_PORT);
         },
         "Invalid AMBE length from G2", IdRule::KEPT, true, 0U, PortRule::ONE, false, false,
         FlagRule::NOT_CARRIED, EndRule::COPIED},
        {"DExtra", 27U, 27U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDExtraData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setDExtraData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid AMBE length from DExtra", IdRule::SWAPPED, true, 0U, PortRule::TWO, false, false,
         FlagRule::NOT_CARRIED, EndRule::COPIED},
        {"DPlus", 29U, 32U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDPlusData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setDPlusData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid AMBE length from D-Plus", IdRule::SWAPPED, true, 0U, PortRule::TWO, false, false,
         FlagRule::NOT_CARRIED, EndRule::REPLACED},
        {"DSTR", 29U, 29U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDSTRData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setDSTRData(d, n, from, READ_YOUR_PORT);
         },
         "Invalid AMBE length from the repeater", IdRule::KEPT, true, 0xFFFFU, PortRule::ONE, false, false,
         FlagRule::NOT_CARRIED, EndRule::REPLACED},
        {"DSRP", 21U, 21U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDSRPData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setDSRPData(d, n, from, READ_YOUR_PORT);
         },
         "Invalid AMBE length from the repeater", IdRule::KEPT, false, 0U, PortRule::ONE, true, false,
         FlagRule::NOT_CARRIED, EndRule::REPLACED},
        {"DCS", 100U, 100U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getDCSData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setDCSData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid AMBE length from DCS", IdRule::KEPT, false, 0xFFFFFFU, PortRule::TWO, false, true,
         FlagRule::KEPT, EndRule::COPIED},
        {"CCS", 100U, 100U,
         [](const CAMBEData& f, unsigned char* d, unsigned int n) { return f.getCCSData(d, n); },
         [from](CAMBEData& f, const unsigned char* d, unsigned int n) {
             return f.setCCSData(d, n, from, READ_YOUR_PORT, READ_MY_PORT);
         },
         "Invalid AMBE length from CCS", IdRule::KEPT, false, 0xFFFFFFU, PortRule::TWO, false, true,
         FlagRule::NOT_CARRIED, EndRule::COPIED},
    };
}

} // namespace linkformats

#endif
