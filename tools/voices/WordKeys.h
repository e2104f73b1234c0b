// SPDX-License-Identifier: GPL-2.0-or-later
// The word keys of a language and the times that say each, for an operator who records a
// voice pack, and the key a file name was probably meant to be: recordings are named by
// hand, and "it_is.dvtool" or "forty_five.dvtool" would otherwise make words the announcer
// never asks for. Pure: it works on the announcer's phrase builders and vocabulary.
#ifndef VESPERON_TOOLS_VOICES_WORDKEYS_H
#define VESPERON_TOOLS_VOICES_WORDKEYS_H

#include "tools/voices/VoicePackCheck.h"
#include "util/Defines.h"

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

struct CWordUse {
    wxString word;
    // Every announcement of the language that says the word, in hour and minute order.
    std::vector<CAnnouncementTime> times;
};

class CWordKeys {
public:
    // Every word the language's announcements need, in the order of its vocabulary.
    static std::vector<CWordUse> uses(LANGUAGE language);
    // "every announcement (96)" or the times, "00:00 00:15 ...".
    static wxString describeTimes(const CWordUse& use);

    // The key of `keys` that `name` matches except for case and separators ('_', '-', blanks
    // and '.'), when `name` is not itself one of them; empty otherwise.
    static wxString suggest(const wxString& name, const wxArrayString& keys);
    // The name without separators, in lower case.
    static wxString fold(const wxString& name);
};

#endif
