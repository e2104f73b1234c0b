// SPDX-License-Identifier: GPL-2.0-or-later
// Maps the AMBE frames of a received transmission back to the words of a voice pack: a word
// is recognised where its frames arrive one after another in order, silence frames between
// words are pauses, and anything else is reported as unknown. Where words overlap, the
// reading that leaves the fewest frames unexplained wins, then the one with fewer (so longer)
// words, so that a word that begins like a shorter one is still found whole.
#ifndef VESPERON_TOOLS_MONITOR_WORDRECOGNISER_H
#define VESPERON_TOOLS_MONITOR_WORDRECOGNISER_H

#include "tools/monitor/VoicePackReader.h"

#include <map>
#include <vector>
#include <wx/arrstr.h>

class CWordRecogniser {
public:
    // Words without frames can never be heard and are left out.
    explicit CWordRecogniser(const std::vector<CPackWord>& words);

    // The words in the order spoken; each run of frames that are neither part of a word nor
    // silence appears once as UNKNOWN_WORD, and all such frames are counted in unknownFrames.
    wxArrayString recognise(const std::vector<AMBEFrame>& frames, unsigned int& unknownFrames) const;

    static bool isSilence(const AMBEFrame& frame);

    static const wxChar* const UNKNOWN_WORD;

private:
    std::vector<CPackWord> m_words;
    // Candidate words (indices into m_words) by their first frame.
    std::map<AMBEFrame, std::vector<size_t>> m_byFirstFrame;

    bool matchesAt(const CPackWord& word, const std::vector<AMBEFrame>& frames, size_t position) const;
};

#endif
