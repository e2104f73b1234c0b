// Fixed D-STAR byte patterns and G2 constants used across the records, the voice library
// and the transmission builder.
#ifndef VESPERON_DSTAR_DSTARDEFINES_H
#define VESPERON_DSTAR_DSTARDEFINES_H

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

#endif
