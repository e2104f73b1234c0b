// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a voice pack can say every announcement of its languages: which words the index
// lacks and at which times each is missed, which indexed words nothing says, and the longest
// transmission against the frame list of the announcer. Pure: it works on the word lengths
// of a loaded index.
#ifndef VESPERON_TOOLS_VOICES_VOICEPACKCHECK_H
#define VESPERON_TOOLS_VOICES_VOICEPACKCHECK_H

#include "announcer/IndexEntry.h"
#include "util/Defines.h"

#include <map>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

struct CAnnouncementTime {
    LANGUAGE language;
    unsigned int hour;
    unsigned int minute;
};

struct CMissingWord {
    wxString word;
    // Every announcement that leaves the word out, in language, hour and minute order.
    std::vector<CAnnouncementTime> spoils;
};

// A voice transmission: four pauses of 10 silence frames, the words, four pauses, the end frame.
const unsigned int TRANSMISSION_LEAD_IN_FRAMES = 40U;
const unsigned int TRANSMISSION_LEAD_OUT_FRAMES = 40U;
const unsigned int TRANSMISSION_END_FRAMES = 1U;

// Every minute at which some interval announces.
const unsigned int ANNOUNCEMENT_MINUTES[] = {0U, 15U, 30U, 45U};
const unsigned int ANNOUNCEMENTS_PER_LANGUAGE = 24U * 4U;

class CVoicePackCheck {
public:
    typedef std::map<wxString, unsigned int> WordLengths;

    CVoicePackCheck(const std::vector<LANGUAGE>& languages, const WordLengths& words);

    const std::vector<LANGUAGE>& getLanguages() const { return m_languages; }
    const std::vector<CMissingWord>& getMissing() const { return m_missing; }
    // Indexed words that no announcement of the languages says.
    const wxArrayString& getUnused() const { return m_unused; }
    unsigned int getLongestFrames() const { return m_longestFrames; }
    const CAnnouncementTime& getLongestTime() const { return m_longestTime; }
    unsigned int getAnnouncementCount() const {
        return static_cast<unsigned int>(m_languages.size()) * ANNOUNCEMENTS_PER_LANGUAGE;
    }

    bool fits() const;
    bool isComplete() const { return m_missing.empty() && fits(); }

    // Frames of one transmission of these words; missing words add none, as when sent.
    static unsigned int transmissionFrames(const wxArrayString& words, const WordLengths& lengths);
    // The languages announced from the same pair of files as `language`, in value order.
    static std::vector<LANGUAGE> languagesOfPack(LANGUAGE language);
    // The words of the languages, each once.
    static wxArrayString vocabulary(const std::vector<LANGUAGE>& languages);
    // The word lengths of a loaded index, without the pause that the loader adds itself.
    static WordLengths wordLengths(const CIndexList_t& index);

private:
    std::vector<LANGUAGE> m_languages;
    std::vector<CMissingWord> m_missing;
    wxArrayString m_unused;
    unsigned int m_longestFrames;
    CAnnouncementTime m_longestTime;

    CMissingWord& missingEntry(const wxString& word);
};

#endif
