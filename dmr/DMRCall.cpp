// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/DMRCall.h"

#include "dmr/Burst.h"
#include "dmr/EmbeddedLC.h"
#include "dmr/HomebrewPacket.h"

#include <cstring>

namespace {

const uint32_t RADIO_ID_MASK = 0xFFFFFFU; // radio ids and talkgroups are 24 bits
const unsigned int SEQUENCE_MODULUS = 256U;
const unsigned int SLOT_1 = 1U;
const unsigned int SLOT_2 = 2U;

// The low nibble of a voice burst's flags: A carries the voice sync and no number, B to F
// are numbered 1 to 5, which is the burst's place in the superframe.
HOMEBREW_FRAME_TYPE voiceFrameType(unsigned int burst) {
    return burst == 0U ? HOMEBREW_FRAME_VOICE_SYNC : HOMEBREW_FRAME_VOICE;
}

size_t wholeBursts(size_t frames) {
    return (frames + DMR_AMBE_FRAMES_PER_BURST - 1U) / DMR_AMBE_FRAMES_PER_BURST;
}

} // namespace

std::string CDMRCall::check(const DMRCallSettings& settings) {
    if (settings.slot != SLOT_1 && settings.slot != SLOT_2)
        return "slot " + std::to_string(settings.slot) + " is neither 1 nor 2";
    if (settings.colourCode >= DMR_COLOUR_CODES)
        return "colour code " + std::to_string(settings.colourCode) + " is not between 0 and 15";
    if (settings.source == 0U || settings.source > RADIO_ID_MASK)
        return "source radio id " + std::to_string(settings.source) + " is not between 1 and 16777215";
    if (settings.talkgroup == 0U || settings.talkgroup > RADIO_ID_MASK)
        return "talkgroup " + std::to_string(settings.talkgroup) + " is not between 1 and 16777215";
    if (settings.firstSequence >= SEQUENCE_MODULUS)
        return "sequence number " + std::to_string(settings.firstSequence) + " is not between 0 and 255";
    return std::string();
}

CDMRCall::CDMRCall(const DMRCallSettings& settings)
    : m_settings(settings),
      m_lc(CDMRFullLC::groupCall(settings.source & RADIO_ID_MASK, settings.talkgroup & RADIO_ID_MASK)),
      m_embedded(), m_frames() {
    m_settings.colourCode %= DMR_COLOUR_CODES;
    unsigned char lc[DMR_LC_BYTES];
    m_lc.encode(lc);
    CDMREmbeddedLC::encode(lc, m_embedded);
}

void CDMRCall::addWord(const unsigned char* frames, size_t count) {
    if (count == 0U)
        return;
    m_frames.insert(m_frames.end(), frames, frames + count * DMR_AMBE_FRAME_BYTES);
}

size_t CDMRCall::voiceBursts() const {
    const size_t bursts = wholeBursts(m_frames.size() / DMR_AMBE_FRAME_BYTES);
    const size_t superframes =
        (bursts + DMR_VOICE_BURSTS_PER_SUPERFRAME - 1U) / DMR_VOICE_BURSTS_PER_SUPERFRAME;
    return superframes * DMR_VOICE_BURSTS_PER_SUPERFRAME;
}

size_t CDMRCall::packetCount() const {
    const size_t bursts = voiceBursts();
    return bursts == 0U ? 0U : HEADERS + bursts + TERMINATORS;
}

std::vector<unsigned char> CDMRCall::packet(size_t index) const {
    if (index >= packetCount())
        return std::vector<unsigned char>();

    HomebrewData data = {};
    data.sequence = static_cast<unsigned int>((m_settings.firstSequence + index) % SEQUENCE_MODULUS);
    data.source = m_settings.source & RADIO_ID_MASK;
    data.destination = m_settings.talkgroup & RADIO_ID_MASK;
    data.peer = m_settings.peer;
    data.slot2 = m_settings.slot == SLOT_2;
    data.privateCall = false;
    data.streamId = m_settings.streamId;

    const size_t bursts = voiceBursts();
    if (index < HEADERS) {
        data.frameType = HOMEBREW_FRAME_DATA_SYNC;
        data.typeOrBurst = DMR_DT_VOICE_LC_HEADER;
        CDMRBurst::buildVoiceLCHeader(m_lc, m_settings.colourCode, data.burst);
    } else if (index < HEADERS + bursts) {
        const size_t voice = index - HEADERS;
        const unsigned int n = static_cast<unsigned int>(voice % DMR_VOICE_BURSTS_PER_SUPERFRAME);
        // Past the last word's last frame: silence to the end of the burst and of the
        // superframe.
        unsigned char frames[DMR_VOICE_BYTES];
        for (unsigned int i = 0U; i < DMR_AMBE_FRAMES_PER_BURST; i++) {
            const size_t offset = (voice * DMR_AMBE_FRAMES_PER_BURST + i) * DMR_AMBE_FRAME_BYTES;
            const unsigned char* frame =
                offset < m_frames.size() ? m_frames.data() + offset : DMR_SILENCE_FRAME;
            ::memcpy(frames + i * DMR_AMBE_FRAME_BYTES, frame, DMR_AMBE_FRAME_BYTES);
        }
        data.frameType = voiceFrameType(n);
        data.typeOrBurst = n;
        CDMRBurst::buildVoice(n, frames, m_embedded, m_settings.colourCode, data.burst);
    } else {
        data.frameType = HOMEBREW_FRAME_DATA_SYNC;
        data.typeOrBurst = DMR_DT_TERMINATOR_WITH_LC;
        CDMRBurst::buildTerminatorWithLC(m_lc, m_settings.colourCode, data.burst);
    }
    return CHomebrewPacket::dmrd(data);
}
