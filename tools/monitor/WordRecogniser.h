// SPDX-License-Identifier: GPL-2.0-or-later
// Maps the AMBE frames of a received transmission back to the words of a voice pack: a word
// is recognised where its frames arrive one after another in order, silence frames between
// words are pauses, and anything else is reported as unknown. Where words overlap, the
// reading that leaves the fewest frames unexplained wins, then the one with fewer (so longer)
// words, so that a word that begins like a shorter one is still found whole. D-STAR and DMR
// packs differ only in the frame that stands for silence.
#ifndef VESPERON_TOOLS_MONITOR_WORDRECOGNISER_H
#define VESPERON_TOOLS_MONITOR_WORDRECOGNISER_H

#include "tools/monitor/VoicePackReader.h"

#include <map>
#include <vector>
#include <wx/arrstr.h>

class CWordRecogniser {
public:
    // Words without frames can never be heard and are left out. `silence`: the pause frame of
    // the pack's kind (VOICE_FRAME_LENGTH_BYTES), the D-STAR one when not given.
    explicit CWordRecogniser(const std::vector<CPackWord>& words,
                             const unsigned char* silence = NULL_AMBE_DATA_BYTES);

    // The words in the order spoken; each run of frames that are neither part of a word nor
    // silence appears once as UNKNOWN_WORD, and all such frames are counted in unknownFrames.
    wxArrayString recognise(const std::vector<AMBEFrame>& frames, unsigned int& unknownFrames) const;

    // The D-STAR silence frame.
    static bool isSilence(const AMBEFrame& frame);
    // The silence frame of this recogniser's pack.
    bool isPause(const AMBEFrame& frame) const;

    static const wxChar* const UNKNOWN_WORD;

private:
    std::vector<CPackWord> m_words;
    AMBEFrame m_silence;
    // Candidate words (indices into m_words) by their first frame.
    std::map<AMBEFrame, std::vector<size_t>> m_byFirstFrame;

    bool matchesAt(const CPackWord& word, const std::vector<AMBEFrame>& frames, size_t position) const;
};

#endif
