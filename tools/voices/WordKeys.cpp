// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/WordKeys.h"

#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"

namespace {
const wxChar* const SEPARATORS = wxT("_- \t.");

std::vector<CWordUse>::iterator findUse(std::vector<CWordUse>& uses, const wxString& word) {
    for (std::vector<CWordUse>::iterator it = uses.begin(); it != uses.end(); ++it) {
        if (it->word == word)
            return it;
    }
    return uses.end();
}
} // namespace

std::vector<CWordUse> CWordKeys::uses(LANGUAGE language) {
    std::vector<CWordUse> result;
    for (const wxString& word : CVocabulary::words(language))
        result.push_back({word, {}});

    for (unsigned int hour = 0U; hour < 24U; hour++) {
        for (unsigned int minute : ANNOUNCEMENT_MINUTES) {
            const wxArrayString sentence = CVesperonThread::buildWords(language, hour, minute);
            for (const wxString& word : sentence) {
                std::vector<CWordUse>::iterator it = findUse(result, word);
                // A word the builders say that the vocabulary lacks is needed all the same.
                if (it == result.end())
                    it = result.insert(result.end(), CWordUse{word, {}});
                // A word said twice in one sentence is one use of that time.
                if (it->times.empty() || it->times.back().hour != hour || it->times.back().minute != minute)
                    it->times.push_back({language, hour, minute});
            }
        }
    }
    return result;
}

wxString CWordKeys::describeTimes(const CWordUse& use) {
    if (use.times.size() == ANNOUNCEMENTS_PER_LANGUAGE)
        return wxString::Format(wxT("every announcement (%u)"), ANNOUNCEMENTS_PER_LANGUAGE);
    if (use.times.empty())
        return wxT("no announcement");
    wxString text;
    for (const CAnnouncementTime& time : use.times)
        text +=
            wxString::Format(wxT("%s%02u:%02u"), text.IsEmpty() ? wxT("") : wxT(" "), time.hour, time.minute);
    return text;
}

wxString CWordKeys::fold(const wxString& name) {
    wxString folded;
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it) {
        if (wxString(SEPARATORS).Find(*it) == wxNOT_FOUND)
            folded += *it;
    }
    return folded.Lower();
}

wxString CWordKeys::suggest(const wxString& name, const wxArrayString& keys) {
    if (keys.Index(name) != wxNOT_FOUND)
        return wxEmptyString;
    const wxString folded = fold(name);
    if (folded.IsEmpty())
        return wxEmptyString;
    for (const wxString& key : keys) {
        if (fold(key) == folded)
            return key;
    }
    return wxEmptyString;
}
