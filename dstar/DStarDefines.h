// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed D-STAR byte patterns, field layouts and G2 constants used across the records, the
// slow-data coders, the voice library and the transmission builder. Every wire offset of the
// radio header, the G2 datagrams and the slow-data blocks is named here and nowhere else.
#ifndef VESPERON_DSTAR_DSTARDEFINES_H
#define VESPERON_DSTAR_DSTARDEFINES_H

#include <cstring>

const unsigned int G2_DV_PORT = 40000U;

const unsigned int VOICE_FRAME_LENGTH_BYTES = 9U;
const unsigned int DATA_FRAME_LENGTH_BYTES = 3U;
const unsigned int DV_FRAME_LENGTH_BYTES = VOICE_FRAME_LENGTH_BYTES + DATA_FRAME_LENGTH_BYTES;

// Sequence numbers 0 to 20 make one superframe; frame 0 carries the sync bytes.
const unsigned int FRAMES_PER_SUPERFRAME = 21U;

const unsigned char NULL_AMBE_DATA_BYTES[VOICE_FRAME_LENGTH_BYTES] = {0x9E, 0x8D, 0x32, 0x88, 0x26,
                                                                      0x1A, 0x3F, 0x61, 0xE8};
const unsigned char DATA_SYNC_BYTES[DATA_FRAME_LENGTH_BYTES] = {0x55, 0x2D, 0x16};
const unsigned char END_PATTERN_BYTES[DV_FRAME_LENGTH_BYTES] = {0x55, 0x55, 0x55, 0x55, 0xC8, 0x7A,
                                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

const unsigned int LONG_CALLSIGN_LENGTH = 8U;
const unsigned int SHORT_CALLSIGN_LENGTH = 4U;
const unsigned int RADIO_HEADER_LENGTH_BYTES = 41U;

// The 41-byte radio header, offsets from its first byte. The checksum covers everything
// before the check bytes; the check bytes travel low byte first.
const unsigned int RADIO_HEADER_FLAG1_OFFSET = 0U;
const unsigned int RADIO_HEADER_FLAG2_OFFSET = 1U;
const unsigned int RADIO_HEADER_FLAG3_OFFSET = 2U;
const unsigned int RADIO_HEADER_RPT2_OFFSET = 3U;
const unsigned int RADIO_HEADER_RPT1_OFFSET = RADIO_HEADER_RPT2_OFFSET + LONG_CALLSIGN_LENGTH;
const unsigned int RADIO_HEADER_YOUR_OFFSET = RADIO_HEADER_RPT1_OFFSET + LONG_CALLSIGN_LENGTH;
const unsigned int RADIO_HEADER_MY1_OFFSET = RADIO_HEADER_YOUR_OFFSET + LONG_CALLSIGN_LENGTH;
const unsigned int RADIO_HEADER_MY2_OFFSET = RADIO_HEADER_MY1_OFFSET + LONG_CALLSIGN_LENGTH;
const unsigned int RADIO_HEADER_CHECK_OFFSET = RADIO_HEADER_MY2_OFFSET + SHORT_CALLSIGN_LENGTH;
const unsigned int RADIO_HEADER_CHECKED_LENGTH = RADIO_HEADER_CHECK_OFFSET;
const unsigned int RADIO_HEADER_CHECK_LENGTH = 2U;
static_assert(RADIO_HEADER_CHECK_OFFSET + RADIO_HEADER_CHECK_LENGTH == RADIO_HEADER_LENGTH_BYTES,
              "radio header layout must add up to 41 bytes");

const unsigned char SPACE_BYTE = 0x20U;

// G2 datagrams. The header and the voice datagram share their first 14 bytes and differ in
// the type byte; what follows differs per kind.
const unsigned int G2_SIGNATURE_LENGTH = 4U;
const unsigned char G2_SIGNATURE[G2_SIGNATURE_LENGTH] = {'D', 'S', 'V', 'T'};
const unsigned char G2_HEADER_TYPE = 0x10U;
const unsigned char G2_VOICE_TYPE = 0x20U;
const unsigned int G2_FIXED_LENGTH = 4U;
const unsigned char G2_FIXED_BYTES[G2_FIXED_LENGTH] = {0x00, 0x15, 0x09, 0x20};

const unsigned int G2_SIGNATURE_OFFSET = 0U;
const unsigned int G2_TYPE_OFFSET = 4U;
const unsigned int G2_FIXED_OFFSET = 5U;
const unsigned int G2_BAND1_OFFSET = 9U;
const unsigned int G2_BAND2_OFFSET = 10U;
const unsigned int G2_BAND3_OFFSET = 11U;
const unsigned int G2_ID_HIGH_OFFSET = 12U;
const unsigned int G2_ID_LOW_OFFSET = 13U;

// Header datagram: a constant marker, then the whole radio header.
const unsigned int G2_HEADER_MARKER_OFFSET = 14U;
const unsigned char G2_HEADER_MARKER = 0x80U;
const unsigned int G2_HEADER_RADIO_HEADER_OFFSET = 15U;
const unsigned int G2_HEADER_LENGTH_BYTES = G2_HEADER_RADIO_HEADER_OFFSET + RADIO_HEADER_LENGTH_BYTES;

// Voice datagram: the sequence byte, then the 12 frame data bytes.
const unsigned int G2_VOICE_SEQ_OFFSET = 14U;
const unsigned int G2_VOICE_DATA_OFFSET = 15U;
const unsigned int G2_VOICE_LENGTH_BYTES = G2_VOICE_DATA_OFFSET + DV_FRAME_LENGTH_BYTES;

// Writes the 14 bytes that both G2 datagram kinds begin with; only the low 16 bits of the
// stream id go on the wire, high byte first.
inline void writeG2Prefix(unsigned char* data, unsigned char type, unsigned char band1, unsigned char band2,
                          unsigned char band3, unsigned int id) {
    std::memcpy(data + G2_SIGNATURE_OFFSET, G2_SIGNATURE, G2_SIGNATURE_LENGTH);
    data[G2_TYPE_OFFSET] = type;
    std::memcpy(data + G2_FIXED_OFFSET, G2_FIXED_BYTES, G2_FIXED_LENGTH);
    data[G2_BAND1_OFFSET] = band1;
    data[G2_BAND2_OFFSET] = band2;
    data[G2_BAND3_OFFSET] = band3;
    data[G2_ID_HIGH_OFFSET] = static_cast<unsigned char>((id >> 8) & 0xFFU);
    data[G2_ID_LOW_OFFSET] = static_cast<unsigned char>(id & 0xFFU);
}

const unsigned char G2_DEFAULT_BAND1 = 0x00U;
const unsigned char G2_DEFAULT_BAND2 = 0x02U;
const unsigned char G2_DEFAULT_BAND3 = 0x01U;

// The sequence byte keeps the frame number in its low bits and the end flag in bit 6.
const unsigned char SEQ_END_FLAG = 0x40U;

// Slow data: the 20 frames after a sync frame carry 60 bytes, sent as ten 6-byte blocks of a
// type byte and 5 data bytes, scrambled 3 bytes per frame.
const unsigned int SLOW_DATA_SUPERFRAME_LENGTH = 60U;
const unsigned int SLOW_DATA_BLOCK_LENGTH = 6U;
const unsigned int SLOW_DATA_BLOCK_DATA_LENGTH = SLOW_DATA_BLOCK_LENGTH - 1U;
const unsigned char SLOW_DATA_FILLER = 0x66U;
const unsigned char SLOW_DATA_SCRAMBLER[DATA_FRAME_LENGTH_BYTES] = {0x70, 0x4F, 0x93};

// The high nibble of a block's type byte is its kind; the low nibble is the block number for
// text and the count of data bytes for header blocks.
const unsigned char SLOW_DATA_TYPE_MASK = 0xF0U;
const unsigned char SLOW_DATA_DETAIL_MASK = 0x0FU;
const unsigned char SLOW_DATA_TYPE_TEXT = 0x40U;
const unsigned char SLOW_DATA_TYPE_HEADER = 0x50U;

const unsigned int SLOW_DATA_TEXT_LENGTH = 20U;
const unsigned int SLOW_DATA_TEXT_BLOCKS = SLOW_DATA_TEXT_LENGTH / SLOW_DATA_BLOCK_DATA_LENGTH;

#endif
