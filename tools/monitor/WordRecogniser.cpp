// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/WordRecogniser.h"

#include <algorithm>
#include <cstring>
#include <utility>

const wxChar* const CWordRecogniser::UNKNOWN_WORD = wxT("?");

namespace {
// The cost of reading the frames from some position to the end: unexplained frames first,
// then the number of words.
using Cost = std::pair<unsigned int, unsigned int>;

const long SKIP = -1;
} // namespace

CWordRecogniser::CWordRecogniser(const std::vector<CPackWord>& words, const unsigned char* silence)
    : m_words(), m_silence(), m_byFirstFrame() {
    std::copy(silence, silence + VOICE_FRAME_LENGTH_BYTES, m_silence.begin());
    for (const CPackWord& word : words) {
        if (word.frames.empty())
            continue;
        m_byFirstFrame[word.frames.front()].push_back(m_words.size());
        m_words.push_back(word);
    }
}

bool CWordRecogniser::isSilence(const AMBEFrame& frame) {
    return std::memcmp(frame.data(), NULL_AMBE_DATA_BYTES, VOICE_FRAME_LENGTH_BYTES) == 0;
}

bool CWordRecogniser::isPause(const AMBEFrame& frame) const {
    return frame == m_silence;
}

bool CWordRecogniser::matchesAt(const CPackWord& word, const std::vector<AMBEFrame>& frames,
                                size_t position) const {
    if (word.frames.size() > frames.size() - position)
        return false;
    return std::equal(word.frames.begin(), word.frames.end(), frames.begin() + static_cast<long>(position));
}

wxArrayString CWordRecogniser::recognise(const std::vector<AMBEFrame>& frames,
                                         unsigned int& unknownFrames) const {
    // Best reading of frames[i..] for every i, built from the end: either frame i is skipped
    // (a pause, or an unknown frame) or a word starts there.
    const size_t n = frames.size();
    std::vector<Cost> best(n + 1U, Cost(0U, 0U));
    std::vector<long> choice(n, SKIP);
    for (size_t i = n; i-- > 0U;) {
        Cost cost = best[i + 1U];
        if (!isPause(frames[i]))
            cost.first++;
        long chosen = SKIP;

        const auto candidates = m_byFirstFrame.find(frames[i]);
        if (candidates != m_byFirstFrame.end()) {
            for (size_t index : candidates->second) {
                const CPackWord& word = m_words[index];
                if (!matchesAt(word, frames, i))
                    continue;
                Cost withWord = best[i + word.frames.size()];
                withWord.second++;
                if (withWord < cost || (withWord == cost && chosen == SKIP)) {
                    cost = withWord;
                    chosen = static_cast<long>(index);
                }
            }
        }
        best[i] = cost;
        choice[i] = chosen;
    }

    wxArrayString words;
    unknownFrames = 0U;
    bool inUnknownRun = false;
    for (size_t i = 0U; i < n;) {
        if (choice[i] != SKIP) {
            const CPackWord& word = m_words[static_cast<size_t>(choice[i])];
            words.Add(word.word);
            i += word.frames.size();
            inUnknownRun = false;
        } else if (isPause(frames[i])) {
            i++;
            inUnknownRun = false;
        } else {
            if (!inUnknownRun)
                words.Add(UNKNOWN_WORD);
            inUnknownRun = true;
            unknownFrames++;
            i++;
        }
    }
    return words;
}
