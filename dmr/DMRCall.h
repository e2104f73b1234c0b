// SPDX-License-Identifier: GPL-2.0-or-later
// One DMR group voice call as the DMRD packets of the Homebrew protocol, in the order they are
// sent: three voice LC headers, whole superframes of voice bursts A to F, and two terminators
// with LC. The words' frames follow each other as they do in the D-STAR transmission, three
// to a burst wherever a word begins, with no silence between them that the words do not
// bring; only the end of the call is filled up with the silence frame, to the end of its last
// burst and then with silence bursts to the end of its superframe, so that a receiver always
// finds burst A's sync six bursts after the last and every superframe carries the whole
// embedded LC. Pure: the stream id and the first sequence number come from the caller, and
// each packet is built when it is asked for.
#ifndef VESPERON_DMR_DMRCALL_H
#define VESPERON_DMR_DMRCALL_H

#include "dmr/DMRDefines.h"
#include "dmr/FullLC.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Who calls which talkgroup where, and the packets' own numbers.
struct DMRCallSettings {
    uint32_t source;    // the radio id the call comes from, 24 bits
    uint32_t talkgroup; // 24 bits
    unsigned int slot;  // 1 or 2
    unsigned int colourCode;
    uint32_t peer;     // the repeater or peer id that sends the packets
    uint32_t streamId; // drawn by the caller, one per call
    unsigned int firstSequence;
};

class CDMRCall {
public:
    static constexpr unsigned int HEADERS = 3U;
    // A terminator lost on the way leaves the talkgroup held until the receiver's timeout; the
    // second costs one burst period, and to a receiver that has already ended the call on the
    // first there is nothing left for it to end.
    static constexpr unsigned int TERMINATORS = 2U;

    // An empty string when the settings make a call, else what is wrong with them.
    static std::string check(const DMRCallSettings& settings);

    // Settings that check() refuses still give well-formed packets, if not the call that was
    // meant: ids are cut to 24 bits, the colour code to 4, and any slot but 2 is slot 1.
    explicit CDMRCall(const DMRCallSettings& settings);

    // One word: `count` AMBE+2 frames of DMR_AMBE_FRAME_BYTES each, as a voice pack keeps
    // them one after the other, right after the frames of the word before. A word of no
    // frames adds nothing.
    void addWord(const unsigned char* frames, size_t count);

    // No voice, no call: a call of headers and terminators only would hold the talkgroup
    // to say nothing, so it has no packets at all.
    size_t packetCount() const;
    size_t voiceBursts() const;
    // The DMRD packet `index` of the call (0 is the first header); empty past the end.
    std::vector<unsigned char> packet(size_t index) const;

private:
    DMRCallSettings m_settings;
    CDMRFullLC m_lc;
    unsigned char m_embedded[DMR_EMBEDDED_LC_BYTES];
    std::vector<unsigned char> m_frames; // the words' frames, one after another
};

#endif
