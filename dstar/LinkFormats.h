// SPDX-License-Identifier: GPL-2.0-or-later
// Where every field of the header and voice datagrams of the D-STAR links sits: G2,
// DExtra, D-Plus, DSTR, DSRP, DCS and CCS (the bare radio header is laid out in
// DStarDefines.h). Each format has one table, read by both the reader and the writer of the
// records, so the two cannot drift apart. The quirks of some peers (stream ids sent low byte
// first but read high byte first, flags sent as zero) are written into the tables on
// purpose: those peers speak exactly that.
#ifndef VESPERON_DSTAR_LINKFORMATS_H
#define VESPERON_DSTAR_LINKFORMATS_H

#include "dstar/DStarDefines.h"

#include <cstring>

enum class ByteOrder { HIGH_FIRST, LOW_FIRST };

// A field offset for a field that a format does not carry.
const unsigned int ABSENT = 0xFFFFFFFFU;

// A run of constant bytes at a fixed place in a datagram. An unused run has length 0.
struct ByteRun {
    unsigned int offset;
    unsigned int length;
    const unsigned char* bytes;
};

const unsigned int MAX_BYTE_RUNS = 4U;

// A number on the wire: its place, its size in bytes, and the byte order in which it is
// written and read (some peers use different orders for the two).
struct NumberField {
    unsigned int offset;
    unsigned int length;
    ByteOrder written;
    ByteOrder read;
};

// A radio header (without check bytes) carried inside a voice datagram: where its flag 1
// would stand, and whether the flags are carried at all.
struct EmbeddedHeader {
    unsigned int offset;
    bool flags;
};

struct HeaderFormat {
    unsigned int length;
    ByteRun fixed[MAX_BYTE_RUNS];
    NumberField linkSeq;
    unsigned int bands; // band 1, 2 and 3 in a row
    NumberField id;
    unsigned int radioHeader; // flag 1; the 41 radio header bytes follow in their standard order
    bool flagsWrittenAsZero;
};

struct VoiceFormat {
    unsigned int length;
    ByteRun fixed[MAX_BYTE_RUNS];
    NumberField linkSeq;
    EmbeddedHeader header;
    unsigned int bands;
    NumberField id;
    unsigned int seq;
    unsigned int errorCount; // written as 0x00
    unsigned int data;       // the 12 frame data bytes
    ByteRun endFrame;        // written over the frame data when the end flag is set
    bool endReadAsPattern;   // a received end frame's data is replaced by the end pattern
};

constexpr ByteRun NO_RUN = {0U, 0U, nullptr};
constexpr NumberField NO_NUMBER = {ABSENT, 0U, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST};
constexpr EmbeddedHeader NO_HEADER = {ABSENT, false};

const unsigned int ID_LENGTH = 2U;

const unsigned char HEADER_MARKER_BYTES[] = {G2_HEADER_MARKER};
const unsigned char G2_HEADER_TYPE_BYTES[] = {G2_HEADER_TYPE};
const unsigned char G2_VOICE_TYPE_BYTES[] = {G2_VOICE_TYPE};

// G2: the gateway protocol of the announcer itself.
constexpr HeaderFormat G2_HEADER = {
    G2_HEADER_LENGTH_BYTES,
    {{G2_SIGNATURE_OFFSET, G2_SIGNATURE_LENGTH, G2_SIGNATURE},
     {G2_TYPE_OFFSET, 1U, G2_HEADER_TYPE_BYTES},
     {G2_FIXED_OFFSET, G2_FIXED_LENGTH, G2_FIXED_BYTES},
     {G2_HEADER_MARKER_OFFSET, 1U, HEADER_MARKER_BYTES}},
    NO_NUMBER,                                                                    // link sequence
    G2_BAND1_OFFSET,                                                              // band bytes
    {G2_ID_HIGH_OFFSET, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    G2_HEADER_RADIO_HEADER_OFFSET,                                                // radio header
    false,                                                                        // flags as they are
};

constexpr VoiceFormat G2_VOICE = {
    G2_VOICE_LENGTH_BYTES,
    {{G2_SIGNATURE_OFFSET, G2_SIGNATURE_LENGTH, G2_SIGNATURE},
     {G2_TYPE_OFFSET, 1U, G2_VOICE_TYPE_BYTES},
     {G2_FIXED_OFFSET, G2_FIXED_LENGTH, G2_FIXED_BYTES},
     NO_RUN},
    NO_NUMBER,                                                                    // link sequence
    NO_HEADER,                                                                    // embedded radio header
    G2_BAND1_OFFSET,                                                              // band bytes
    {G2_ID_HIGH_OFFSET, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    G2_VOICE_SEQ_OFFSET,                                                          // sequence byte
    ABSENT,                                                                       // error count
    G2_VOICE_DATA_OFFSET,                                                         // frame data
    NO_RUN,                                                                       // end frame
    false, // end frame data as received
};

// DExtra: the G2 lead-in with zeros where G2 has 15 09.
const unsigned char DEXTRA_HEADER_LEAD_IN[] = {'D', 'S', 'V', 'T', 0x10, 0x00, 0x00, 0x00, 0x20};
const unsigned char DEXTRA_VOICE_LEAD_IN[] = {'D', 'S', 'V', 'T', 0x20, 0x00, 0x00, 0x00, 0x20};

constexpr HeaderFormat DEXTRA_HEADER = {
    56U,
    {{0U, sizeof(DEXTRA_HEADER_LEAD_IN), DEXTRA_HEADER_LEAD_IN},
     {14U, 1U, HEADER_MARKER_BYTES},
     NO_RUN,
     NO_RUN},
    NO_NUMBER,                                                     // link sequence
    9U,                                                            // band bytes
    {12U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    15U,                                                           // radio header
    true,                                                          // flags sent as zero
};

constexpr VoiceFormat DEXTRA_VOICE = {
    27U,
    {{0U, sizeof(DEXTRA_VOICE_LEAD_IN), DEXTRA_VOICE_LEAD_IN}, NO_RUN, NO_RUN, NO_RUN},
    NO_NUMBER,                                                     // link sequence
    NO_HEADER,                                                     // embedded radio header
    9U,                                                            // band bytes
    {12U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    14U,                                                           // sequence byte
    ABSENT,                                                        // error count
    15U,                                                           // frame data
    NO_RUN,                                                        // end frame
    false,                                                         // end frame data as received
};

// D-Plus: the DExtra datagram behind two bytes that give its length and kind.
const unsigned int DPLUS_PREFIX_LENGTH = 2U;
const unsigned char DPLUS_PREFIX_MARK = 0x80U;
const unsigned char DPLUS_HEADER_PREFIX[DPLUS_PREFIX_LENGTH] = {0x3A, DPLUS_PREFIX_MARK};
const unsigned char DPLUS_VOICE_PREFIX[DPLUS_PREFIX_LENGTH] = {0x1D, DPLUS_PREFIX_MARK};
const unsigned char DPLUS_END_PREFIX[DPLUS_PREFIX_LENGTH] = {0x20, DPLUS_PREFIX_MARK};
// What an end frame carries after its sequence byte instead of the frame data.
const unsigned char DPLUS_END_DATA[] = {0x9E, 0x8D, 0x32, 0x88, 0x26, 0x1A, 0x3F, 0x61,
                                        0xE8, 0x55, 0x55, 0x55, 0x55, 0xC8, 0x7A};

constexpr HeaderFormat DPLUS_HEADER = {
    58U,
    {{0U, DPLUS_PREFIX_LENGTH, DPLUS_HEADER_PREFIX},
     {2U, sizeof(DEXTRA_HEADER_LEAD_IN), DEXTRA_HEADER_LEAD_IN},
     {16U, 1U, HEADER_MARKER_BYTES},
     NO_RUN},
    NO_NUMBER,                                                     // link sequence
    11U,                                                           // band bytes
    {14U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    17U,                                                           // radio header
    true,                                                          // flags sent as zero
};

constexpr VoiceFormat DPLUS_VOICE = {
    29U,
    {{0U, DPLUS_PREFIX_LENGTH, DPLUS_VOICE_PREFIX},
     {2U, sizeof(DEXTRA_VOICE_LEAD_IN), DEXTRA_VOICE_LEAD_IN},
     NO_RUN,
     NO_RUN},
    NO_NUMBER,                                                     // link sequence
    NO_HEADER,                                                     // embedded radio header
    11U,                                                           // band bytes
    {14U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    16U,                                                           // sequence byte
    ABSENT,                                                        // error count
    17U,                                                           // frame data
    NO_RUN,                                                        // end frame: sent as DPLUS_END_VOICE
    true,                                                          // end frame data replaced
};

// The longer datagram a D-Plus end frame is sent as.
constexpr VoiceFormat DPLUS_END_VOICE = {
    32U,
    {{0U, DPLUS_PREFIX_LENGTH, DPLUS_END_PREFIX},
     {2U, sizeof(DEXTRA_VOICE_LEAD_IN), DEXTRA_VOICE_LEAD_IN},
     NO_RUN,
     NO_RUN},
    NO_NUMBER,                                                     // link sequence
    NO_HEADER,                                                     // embedded radio header
    11U,                                                           // band bytes
    {14U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    16U,                                                           // sequence byte
    ABSENT,                                                        // error count
    17U,                                                           // frame data
    {17U, sizeof(DPLUS_END_DATA), DPLUS_END_DATA},                 // end frame
    true,                                                          // end frame data replaced
};

// DSTR: the repeater protocol with a 16-bit link sequence counter.
const unsigned char DSTR_SIGNATURE[] = {'D', 'S', 'T', 'R'};
const unsigned char DSTR_HEADER_TYPE[] = {0x73, 0x12, 0x00, 0x30, 0x20};
const unsigned char DSTR_VOICE_TYPE[] = {0x73, 0x12, 0x00, 0x13, 0x20};
const unsigned int DSTR_LINK_SEQ_LENGTH = 2U;

constexpr HeaderFormat DSTR_HEADER = {
    58U,
    {{0U, sizeof(DSTR_SIGNATURE), DSTR_SIGNATURE},
     {6U, sizeof(DSTR_HEADER_TYPE), DSTR_HEADER_TYPE},
     {16U, 1U, HEADER_MARKER_BYTES},
     NO_RUN},
    {4U, DSTR_LINK_SEQ_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // link sequence
    11U,                                                                      // band bytes
    {14U, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST},           // stream id
    17U,                                                                      // radio header
    false,                                                                    // flags as they are
};

constexpr VoiceFormat DSTR_VOICE = {
    29U,
    {{0U, sizeof(DSTR_SIGNATURE), DSTR_SIGNATURE},
     {6U, sizeof(DSTR_VOICE_TYPE), DSTR_VOICE_TYPE},
     NO_RUN,
     NO_RUN},
    {4U, DSTR_LINK_SEQ_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // link sequence
    NO_HEADER,                                                                // embedded radio header
    11U,                                                                      // band bytes
    {14U, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST},           // stream id
    16U,                                                                      // sequence byte
    ABSENT,                                                                   // error count
    17U,                                                                      // frame data
    NO_RUN,                                                                   // end frame
    true,                                                                     // end frame data replaced
};

// DSRP: the compact repeater protocol, without band bytes.
const unsigned char DSRP_HEADER_LEAD_IN[] = {'D', 'S', 'R', 'P', 0x20};
const unsigned char DSRP_VOICE_LEAD_IN[] = {'D', 'S', 'R', 'P', 0x21};
const unsigned char DSRP_HEADER_SPARE[] = {0x00};

constexpr HeaderFormat DSRP_HEADER = {
    49U,
    {{0U, sizeof(DSRP_HEADER_LEAD_IN), DSRP_HEADER_LEAD_IN},
     {7U, sizeof(DSRP_HEADER_SPARE), DSRP_HEADER_SPARE},
     NO_RUN,
     NO_RUN},
    NO_NUMBER,                                                     // link sequence
    ABSENT,                                                        // band bytes
    {5U, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    8U,                                                            // radio header
    false,                                                         // flags as they are
};

constexpr VoiceFormat DSRP_VOICE = {
    21U,
    {{0U, sizeof(DSRP_VOICE_LEAD_IN), DSRP_VOICE_LEAD_IN}, NO_RUN, NO_RUN, NO_RUN},
    NO_NUMBER,                                                     // link sequence
    NO_HEADER,                                                     // embedded radio header
    ABSENT,                                                        // band bytes
    {5U, ID_LENGTH, ByteOrder::HIGH_FIRST, ByteOrder::HIGH_FIRST}, // stream id
    7U,                                                            // sequence byte
    8U,                                                            // error count
    9U,                                                            // frame data
    NO_RUN,                                                        // end frame
    true,                                                          // end frame data replaced
};

// DCS and CCS: every voice datagram carries the radio header (without check bytes) and a
// 24-bit link sequence; CCS leaves the flags out and marks byte 93.
const unsigned char DCS_SIGNATURE[] = {'0', '0', '0', '1'};
const unsigned char DCS_TRAILER[] = {0x01, 0x00, 0x21};
const unsigned char CCS_MARK[] = {0x36};
const unsigned char DCS_END_MARK[] = {0x55, 0x55, 0x55};
const unsigned int DCS_LINK_SEQ_LENGTH = 3U;

constexpr VoiceFormat DCS_VOICE = {
    100U,
    {{0U, sizeof(DCS_SIGNATURE), DCS_SIGNATURE}, {61U, sizeof(DCS_TRAILER), DCS_TRAILER}, NO_RUN, NO_RUN},
    {58U, DCS_LINK_SEQ_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::LOW_FIRST}, // link sequence
    {4U, true},                                                   // embedded radio header with flags
    ABSENT,                                                       // band bytes
    {43U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::LOW_FIRST}, // stream id
    45U,                                                          // sequence byte
    ABSENT,                                                       // error count
    46U,                                                          // frame data
    {55U, sizeof(DCS_END_MARK), DCS_END_MARK},                    // end frame
    false,                                                        // end frame data as received
};

constexpr VoiceFormat CCS_VOICE = {
    100U,
    {{0U, sizeof(DCS_SIGNATURE), DCS_SIGNATURE},
     {61U, sizeof(DCS_TRAILER), DCS_TRAILER},
     {93U, sizeof(CCS_MARK), CCS_MARK},
     NO_RUN},
    {58U, DCS_LINK_SEQ_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::LOW_FIRST}, // link sequence
    {4U, false},                                                            // embedded radio header, no flags
    ABSENT,                                                                 // band bytes
    {43U, ID_LENGTH, ByteOrder::LOW_FIRST, ByteOrder::LOW_FIRST},           // stream id
    45U,                                                                    // sequence byte
    ABSENT,                                                                 // error count
    46U,                                                                    // frame data
    {55U, sizeof(DCS_END_MARK), DCS_END_MARK},                              // end frame
    false,                                                                  // end frame data as received
};

// A table must place its radio header or frame data inside its own length.
constexpr bool fitsHeader(const HeaderFormat& format) {
    return format.radioHeader + RADIO_HEADER_LENGTH_BYTES == format.length;
}
constexpr bool fitsVoice(const VoiceFormat& format) {
    return format.data + DV_FRAME_LENGTH_BYTES <= format.length &&
           format.id.offset + ID_LENGTH <= format.length &&
           format.endFrame.offset + format.endFrame.length <= format.length;
}
static_assert(fitsHeader(G2_HEADER) && fitsHeader(DEXTRA_HEADER) && fitsHeader(DPLUS_HEADER) &&
                  fitsHeader(DSTR_HEADER) && fitsHeader(DSRP_HEADER),
              "header formats end with the radio header");
static_assert(fitsVoice(G2_VOICE) && fitsVoice(DEXTRA_VOICE) && fitsVoice(DPLUS_VOICE) &&
                  fitsVoice(DPLUS_END_VOICE) && fitsVoice(DSTR_VOICE) && fitsVoice(DSRP_VOICE) &&
                  fitsVoice(DCS_VOICE) && fitsVoice(CCS_VOICE),
              "voice formats hold their frame data");

// Numbers on the wire: length bytes of value, most significant first or last.
inline void writeNumber(unsigned char* data, unsigned int length, ByteOrder order, unsigned int value) {
    for (unsigned int i = 0U; i < length; i++) {
        const unsigned int byte = order == ByteOrder::HIGH_FIRST ? length - 1U - i : i;
        data[i] = static_cast<unsigned char>((value >> (8U * byte)) & 0xFFU);
    }
}

inline unsigned int readNumber(const unsigned char* data, unsigned int length, ByteOrder order) {
    unsigned int value = 0U;
    for (unsigned int i = 0U; i < length; i++) {
        const unsigned int byte = order == ByteOrder::HIGH_FIRST ? length - 1U - i : i;
        value |= static_cast<unsigned int>(data[i]) << (8U * byte);
    }
    return value;
}

inline void writeByteRun(unsigned char* data, const ByteRun& run) {
    if (run.length > 0U)
        std::memcpy(data + run.offset, run.bytes, run.length);
}

// Numbers of a table field; a field that is absent writes and reads nothing.
inline void writeField(unsigned char* data, const NumberField& field, unsigned int value) {
    if (field.offset != ABSENT)
        writeNumber(data + field.offset, field.length, field.written, value);
}

inline void readField(const unsigned char* data, const NumberField& field, unsigned int& value) {
    if (field.offset != ABSENT)
        value = readNumber(data + field.offset, field.length, field.read);
}

inline void writeByteRuns(unsigned char* data, const ByteRun (&runs)[MAX_BYTE_RUNS]) {
    for (const ByteRun& run : runs)
        writeByteRun(data, run);
}

#endif
