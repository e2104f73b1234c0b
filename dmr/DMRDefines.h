// SPDX-License-Identifier: GPL-2.0-or-later
// Sizes, field positions and fixed patterns of a DMR burst as this system builds and reads it.
// Bit positions count from the most significant bit of the first byte (bit 0).
#ifndef VESPERON_DMR_DMRDEFINES_H
#define VESPERON_DMR_DMRDEFINES_H

const unsigned int DMR_BURST_BITS = 264U;
const unsigned int DMR_BURST_BYTES = 33U;

const unsigned int DMR_LC_BYTES = 9U;
const unsigned int DMR_LC_PARITY_BYTES = 3U;
// The full LC with its Reed-Solomon parity: what BPTC(196,96) carries in a header or terminator.
const unsigned int DMR_LC_CODEWORD_BYTES = DMR_LC_BYTES + DMR_LC_PARITY_BYTES;

const unsigned int DMR_BPTC_BITS = 196U;
const unsigned int DMR_BPTC_BYTES = 25U; // 196 bits, the last four bits of the last byte unused

const unsigned int DMR_AMBE_FRAME_BYTES = 9U;
const unsigned int DMR_AMBE_FRAME_BITS = 72U;
const unsigned int DMR_AMBE_FRAMES_PER_BURST = 3U;
const unsigned int DMR_VOICE_BYTES = DMR_AMBE_FRAME_BYTES * DMR_AMBE_FRAMES_PER_BURST;

const unsigned int DMR_SYNC_BYTES = 6U;
const unsigned int DMR_EMBEDDED_LC_BYTES = 16U;      // 128 bits over bursts B to E
const unsigned int DMR_EMBEDDED_FRAGMENT_BYTES = 4U; // 32 bits in one voice burst
const unsigned int DMR_EMBEDDED_FRAGMENTS = 4U;

// A run of bits inside a burst.
struct DMRBurstField {
    unsigned int first;
    unsigned int count;
};

// Voice burst: three AMBE frames around a centre that holds the sync (burst A) or the EMB
// and 32 bits of embedded signalling (bursts B to F). The middle frame is split by the centre.
const DMRBurstField DMR_VOICE_FRAME_1 = {0U, 72U};
const DMRBurstField DMR_VOICE_FRAME_2_FIRST = {72U, 36U};
const DMRBurstField DMR_VOICE_FRAME_2_SECOND = {156U, 36U};
const DMRBurstField DMR_VOICE_FRAME_3 = {192U, 72U};
const DMRBurstField DMR_EMB_FIRST = {108U, 8U};
const DMRBurstField DMR_EMBEDDED_SIGNALLING = {116U, 32U};
const DMRBurstField DMR_EMB_SECOND = {148U, 8U};

// Data burst (voice LC header, terminator with LC): 196 BPTC bits around the slot type and
// the sync.
const DMRBurstField DMR_DATA_INFO_FIRST = {0U, 98U};
const DMRBurstField DMR_SLOT_TYPE_FIRST = {98U, 10U};
const DMRBurstField DMR_SLOT_TYPE_SECOND = {156U, 10U};
const DMRBurstField DMR_DATA_INFO_SECOND = {166U, 98U};

// Both kinds of burst carry a sync in the same place.
const DMRBurstField DMR_SYNC = {108U, 48U};

const unsigned char DMR_BS_VOICE_SYNC[DMR_SYNC_BYTES] = {0x75, 0x5F, 0xD7, 0xDF, 0x75, 0xF7};
const unsigned char DMR_BS_DATA_SYNC[DMR_SYNC_BYTES] = {0xDF, 0xF5, 0x7D, 0x75, 0xDF, 0x5D};
const unsigned char DMR_MS_VOICE_SYNC[DMR_SYNC_BYTES] = {0x7F, 0x7D, 0x5D, 0xD5, 0x7D, 0xFD};
const unsigned char DMR_MS_DATA_SYNC[DMR_SYNC_BYTES] = {0xD5, 0xD7, 0xF7, 0x7F, 0xD7, 0x57};

// The AMBE+2 frame that decoders play as silence, used to fill up the end of a call.
const unsigned char DMR_SILENCE_FRAME[DMR_AMBE_FRAME_BYTES] = {0xAC, 0xAA, 0x40, 0x20, 0x00,
                                                               0x44, 0x40, 0x80, 0x80};

// Data types carried in the slot type.
const unsigned int DMR_DT_VOICE_LC_HEADER = 1U;
const unsigned int DMR_DT_TERMINATOR_WITH_LC = 2U;

// Masks over the full LC's Reed-Solomon parity, one for each data type that carries it.
const unsigned char DMR_RS_MASK_VOICE_LC_HEADER = 0x96U;
const unsigned char DMR_RS_MASK_TERMINATOR_WITH_LC = 0x99U;

// Full LC opcodes.
const unsigned int DMR_FLCO_GROUP_VOICE = 0U;
const unsigned int DMR_FLCO_UNIT_TO_UNIT_VOICE = 3U;

// Link control start/stop in the EMB: where a fragment of the embedded LC belongs.
const unsigned int DMR_LCSS_SINGLE = 0U;
const unsigned int DMR_LCSS_FIRST = 1U;
const unsigned int DMR_LCSS_LAST = 2U;
const unsigned int DMR_LCSS_CONTINUATION = 3U;

const unsigned int DMR_COLOUR_CODES = 16U;
const unsigned int DMR_VOICE_BURSTS_PER_SUPERFRAME = 6U; // A to F

#endif
