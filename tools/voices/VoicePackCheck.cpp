// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/VoicePackCheck.h"

#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"

#include <cstdint>
#include <set>

namespace {
const wxChar* const PAUSE_WORD = wxT(" ");
} // namespace

CVoicePackCheck::CVoicePackCheck(const std::vector<LANGUAGE>& languages, const WordLengths& words)
    : m_languages(languages), m_missing(), m_unused(), m_longestFrames(0U),
      m_longestTime({LANGUAGE_EN_GB_1, 0U, 0U}) {
    // Missing words in vocabulary order, so that the report reads like the word lists.
    const wxArrayString vocabulary = CVoicePackCheck::vocabulary(languages);
    for (const wxString& word : vocabulary) {
        if (words.count(word) == 0U)
            m_missing.push_back({word, {}});
    }

    bool first = true;
    std::set<wxString> said(vocabulary.begin(), vocabulary.end());
    for (LANGUAGE language : languages) {
        for (unsigned int hour = 0U; hour < 24U; hour++) {
            for (unsigned int minute : ANNOUNCEMENT_MINUTES) {
                const wxArrayString sentence = CVesperonThread::buildWords(language, hour, minute);
                for (const wxString& word : sentence) {
                    if (words.count(word) == 0U)
                        missingEntry(word).spoils.push_back({language, hour, minute});
                    said.insert(word);
                }

                const unsigned int frames = transmissionFrames(sentence, words);
                if (first || frames > m_longestFrames) {
                    m_longestFrames = frames;
                    m_longestTime = {language, hour, minute};
                    first = false;
                }
            }
        }
    }

    for (const WordLengths::value_type& entry : words) {
        if (said.count(entry.first) == 0U)
            m_unused.Add(entry.first);
    }
}

CMissingWord& CVoicePackCheck::missingEntry(const wxString& word) {
    for (CMissingWord& missing : m_missing) {
        if (missing.word == word)
            return missing;
    }
    // A word the builders say but the vocabulary does not list: still missing.
    m_missing.push_back({word, {}});
    return m_missing.back();
}

bool CVoicePackCheck::fits() const {
    return m_longestFrames <= FRAME_LIST_LENGTH;
}

unsigned int CVoicePackCheck::transmissionFrames(const wxArrayString& words, const WordLengths& lengths) {
    unsigned long long frames =
        TRANSMISSION_LEAD_IN_FRAMES + TRANSMISSION_LEAD_OUT_FRAMES + TRANSMISSION_END_FRAMES;
    for (const wxString& word : words) {
        WordLengths::const_iterator it = lengths.find(word);
        if (it != lengths.end())
            frames += it->second;
    }
    return frames > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(frames);
}

std::vector<LANGUAGE> CVoicePackCheck::languagesOfPack(LANGUAGE language) {
    const wxString stem = CVesperonThread::voiceFileStem(language);
    std::vector<LANGUAGE> languages;
    for (unsigned int value = 0U; value < LANGUAGE_COUNT; value++) {
        const LANGUAGE other = toLanguage(value);
        if (CVesperonThread::voiceFileStem(other) == stem)
            languages.push_back(other);
    }
    return languages;
}

wxArrayString CVoicePackCheck::vocabulary(const std::vector<LANGUAGE>& languages) {
    wxArrayString words;
    for (LANGUAGE language : languages)
        words = CVocabulary::merge(words, CVocabulary::words(language));
    return words;
}

CVoicePackCheck::WordLengths CVoicePackCheck::wordLengths(const CIndexList_t& index) {
    WordLengths lengths;
    for (CIndexList_t::const_iterator it = index.begin(); it != index.end(); ++it) {
        if (it->first != PAUSE_WORD)
            lengths[it->first] = it->second->getLength();
    }
    return lengths;
}
