// SPDX-License-Identifier: GPL-2.0-or-later
// The closed vocabulary of each announcement language: every word that the phrase builders of
// that language can say, spelled as the voice index must key it. A voice pack is complete for
// a language when its index holds all of these words.
//
// Some languages share one voice pack (both British English forms, both American English forms,
// both German forms); a check of such a pack needs the union of their vocabularies, for which
// `merge` is provided.
#ifndef VESPERON_ANNOUNCER_VOCABULARY_H
#define VESPERON_ANNOUNCER_VOCABULARY_H

#include "util/Defines.h"

#include <wx/arrstr.h>

class CVocabulary {
public:
    // Each word once, in no particular order; empty for a setting outside the known languages.
    static wxArrayString words(LANGUAGE language);

    // The words of both lists, each once.
    static wxArrayString merge(const wxArrayString& first, const wxArrayString& second);
};

#endif
