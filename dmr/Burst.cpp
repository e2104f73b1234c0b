// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Burst.h"

#include "dmr/BPTC19696.h"
#include "dmr/Bits.h"
#include "dmr/DMRDefines.h"
#include "dmr/EmbeddedLC.h"
#include "dmr/Golay2087.h"
#include "dmr/QR1676.h"
#include "dmr/ReedSolomon129.h"

#include <cstring>

namespace {

const unsigned int NIBBLE_BITS = 4U;
const unsigned int NIBBLE_MASK = 0x0FU;
const unsigned int EMB_PI_SHIFT = 2U;
const unsigned int EMB_LCSS_MASK = 0x03U;
const unsigned int EMB_COLOUR_SHIFT = 3U;

const unsigned int BURST_A = 0U;
const unsigned int BURST_F = 5U;

// The LCSS of each voice burst; bursts B to E carry fragments 0 to 3 of the embedded LC.
const unsigned int VOICE_LCSS[DMR_VOICE_BURSTS_PER_SUPERFRAME] = {
    DMR_LCSS_SINGLE,       // A: sync instead
    DMR_LCSS_FIRST,        // B
    DMR_LCSS_CONTINUATION, // C
    DMR_LCSS_CONTINUATION, // D
    DMR_LCSS_LAST,         // E
    DMR_LCSS_SINGLE,       // F: null signalling
};

struct SyncPattern {
    const unsigned char* bytes;
    CDMRBurst::Sync kind;
};

const SyncPattern SYNC_PATTERNS[] = {
    {DMR_BS_VOICE_SYNC, CDMRBurst::Sync::BaseStationVoice},
    {DMR_BS_DATA_SYNC, CDMRBurst::Sync::BaseStationData},
    {DMR_MS_VOICE_SYNC, CDMRBurst::Sync::MobileVoice},
    {DMR_MS_DATA_SYNC, CDMRBurst::Sync::MobileData},
};

void writeField(unsigned char* burst, const DMRBurstField& field, const unsigned char* source,
                unsigned int sourceFirst) {
    CDMRBits::copy(source, sourceFirst, burst, field.first, field.count);
}

void readField(const unsigned char* burst, const DMRBurstField& field, unsigned char* target,
               unsigned int targetFirst) {
    CDMRBits::copy(burst, field.first, target, targetFirst, field.count);
}

void writeSync(unsigned char* burst, const unsigned char* sync) {
    writeField(burst, DMR_SYNC, sync, 0U);
}

void writeEMB(unsigned char* burst, unsigned int colourCode, unsigned int lcss) {
    const unsigned int data = ((colourCode & NIBBLE_MASK) << EMB_COLOUR_SHIFT) | (lcss & EMB_LCSS_MASK);
    const unsigned int word = CDMRQR1676::encode(data);
    CDMRBits::write(burst, DMR_EMB_FIRST.first, DMR_EMB_FIRST.count, word >> DMR_EMB_SECOND.count);
    CDMRBits::write(burst, DMR_EMB_SECOND.first, DMR_EMB_SECOND.count,
                    word & ((1U << DMR_EMB_SECOND.count) - 1U));
}

} // namespace

void CDMRBurst::buildData(const CDMRFullLC& lc, unsigned int colourCode, unsigned int dataType,
                          unsigned char mask, unsigned char* burst) {
    std::memset(burst, 0, DMR_BURST_BYTES);

    unsigned char codeword[DMR_LC_CODEWORD_BYTES];
    lc.encode(codeword);
    CDMRReedSolomon129::encode(codeword, mask);
    unsigned char coded[DMR_BPTC_BYTES];
    CDMRBPTC19696::encode(codeword, coded);
    writeField(burst, DMR_DATA_INFO_FIRST, coded, 0U);
    writeField(burst, DMR_DATA_INFO_SECOND, coded, DMR_DATA_INFO_FIRST.count);

    const unsigned int slotType =
        CDMRGolay2087::encode(((colourCode & NIBBLE_MASK) << NIBBLE_BITS) | (dataType & NIBBLE_MASK));
    CDMRBits::write(burst, DMR_SLOT_TYPE_FIRST.first, DMR_SLOT_TYPE_FIRST.count,
                    slotType >> DMR_SLOT_TYPE_SECOND.count);
    CDMRBits::write(burst, DMR_SLOT_TYPE_SECOND.first, DMR_SLOT_TYPE_SECOND.count,
                    slotType & ((1U << DMR_SLOT_TYPE_SECOND.count) - 1U));

    writeSync(burst, DMR_BS_DATA_SYNC);
}

void CDMRBurst::buildVoiceLCHeader(const CDMRFullLC& lc, unsigned int colourCode, unsigned char* burst) {
    buildData(lc, colourCode, DMR_DT_VOICE_LC_HEADER, DMR_RS_MASK_VOICE_LC_HEADER, burst);
}

void CDMRBurst::buildTerminatorWithLC(const CDMRFullLC& lc, unsigned int colourCode, unsigned char* burst) {
    buildData(lc, colourCode, DMR_DT_TERMINATOR_WITH_LC, DMR_RS_MASK_TERMINATOR_WITH_LC, burst);
}

void CDMRBurst::buildVoice(unsigned int n, const unsigned char* frames, const unsigned char* embedded,
                           unsigned int colourCode, unsigned char* burst) {
    std::memset(burst, 0, DMR_BURST_BYTES);
    writeField(burst, DMR_VOICE_FRAME_1, frames, 0U);
    writeField(burst, DMR_VOICE_FRAME_2_FIRST, frames, DMR_AMBE_FRAME_BITS);
    writeField(burst, DMR_VOICE_FRAME_2_SECOND, frames, DMR_AMBE_FRAME_BITS + DMR_VOICE_FRAME_2_FIRST.count);
    writeField(burst, DMR_VOICE_FRAME_3, frames, 2U * DMR_AMBE_FRAME_BITS);

    // n counts bursts from A; a caller counting on through the call gets the same letters.
    const unsigned int index = n % DMR_VOICE_BURSTS_PER_SUPERFRAME;
    if (index == BURST_A) {
        writeSync(burst, DMR_BS_VOICE_SYNC);
        return;
    }
    writeEMB(burst, colourCode, VOICE_LCSS[index]);
    // Burst F's signalling stays all zero (null).
    if (index != BURST_F)
        writeField(burst, DMR_EMBEDDED_SIGNALLING, embedded, (index - 1U) * DMR_EMBEDDED_SIGNALLING.count);
}

CDMRBurst::Sync CDMRBurst::syncOf(const unsigned char* burst) {
    unsigned char sync[DMR_SYNC_BYTES];
    readField(burst, DMR_SYNC, sync, 0U);
    for (const SyncPattern& pattern : SYNC_PATTERNS) {
        if (std::memcmp(sync, pattern.bytes, DMR_SYNC_BYTES) == 0)
            return pattern.kind;
    }
    return Sync::None;
}

void CDMRBurst::extractFrames(const unsigned char* burst, unsigned char* frames) {
    std::memset(frames, 0, DMR_VOICE_BYTES);
    readField(burst, DMR_VOICE_FRAME_1, frames, 0U);
    readField(burst, DMR_VOICE_FRAME_2_FIRST, frames, DMR_AMBE_FRAME_BITS);
    readField(burst, DMR_VOICE_FRAME_2_SECOND, frames, DMR_AMBE_FRAME_BITS + DMR_VOICE_FRAME_2_FIRST.count);
    readField(burst, DMR_VOICE_FRAME_3, frames, 2U * DMR_AMBE_FRAME_BITS);
}

bool CDMRBurst::readEMB(const unsigned char* burst, EMB& emb) {
    const unsigned int word =
        (CDMRBits::read(burst, DMR_EMB_FIRST.first, DMR_EMB_FIRST.count) << DMR_EMB_SECOND.count) |
        CDMRBits::read(burst, DMR_EMB_SECOND.first, DMR_EMB_SECOND.count);
    unsigned int data = 0U;
    unsigned int corrected = 0U;
    if (!CDMRQR1676::decode(word, data, corrected))
        return false;
    emb.colourCode = data >> EMB_COLOUR_SHIFT;
    emb.pi = ((data >> EMB_PI_SHIFT) & 1U) != 0U;
    emb.lcss = data & EMB_LCSS_MASK;
    return true;
}

void CDMRBurst::extractEmbedded(const unsigned char* burst, unsigned char* bits) {
    std::memset(bits, 0, DMR_EMBEDDED_FRAGMENT_BYTES);
    readField(burst, DMR_EMBEDDED_SIGNALLING, bits, 0U);
}

bool CDMRBurst::readSlotType(const unsigned char* burst, unsigned int& colourCode, unsigned int& dataType) {
    const unsigned int word = (CDMRBits::read(burst, DMR_SLOT_TYPE_FIRST.first, DMR_SLOT_TYPE_FIRST.count)
                               << DMR_SLOT_TYPE_SECOND.count) |
                              CDMRBits::read(burst, DMR_SLOT_TYPE_SECOND.first, DMR_SLOT_TYPE_SECOND.count);
    unsigned int data = 0U;
    unsigned int corrected = 0U;
    if (!CDMRGolay2087::decode(word, data, corrected))
        return false;
    colourCode = data >> NIBBLE_BITS;
    dataType = data & NIBBLE_MASK;
    return true;
}

CDMRBurst::LCStatus CDMRBurst::readLC(const unsigned char* burst, unsigned int dataType, CDMRFullLC& lc) {
    unsigned char coded[DMR_BPTC_BYTES] = {};
    readField(burst, DMR_DATA_INFO_FIRST, coded, 0U);
    readField(burst, DMR_DATA_INFO_SECOND, coded, DMR_DATA_INFO_FIRST.count);

    unsigned char codeword[DMR_LC_CODEWORD_BYTES];
    unsigned int bptcCorrected = 0U;
    const bool bptcClean = CDMRBPTC19696::decode(coded, codeword, &bptcCorrected);

    const unsigned char mask =
        dataType == DMR_DT_TERMINATOR_WITH_LC ? DMR_RS_MASK_TERMINATOR_WITH_LC : DMR_RS_MASK_VOICE_LC_HEADER;
    const CDMRReedSolomon129::Result rs = CDMRReedSolomon129::check(codeword, mask);
    lc = CDMRFullLC::decode(codeword);

    if (!bptcClean)
        return LCStatus::BPTCFailed;
    if (rs == CDMRReedSolomon129::Result::Uncorrectable)
        return LCStatus::RSFailed;
    if (bptcCorrected > 0U || rs == CDMRReedSolomon129::Result::Corrected)
        return LCStatus::Corrected;
    return LCStatus::Clean;
}
