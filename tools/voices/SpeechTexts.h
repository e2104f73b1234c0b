// SPDX-License-Identifier: GPL-2.0-or-later
// What the speech synthesiser says for each word key of a language: the synthesiser's voice
// for the language, a default text per key written so that it says what a listener expects
// ("It is", numbers as words, "AM" letter by letter), and the operator's own texts for single
// keys from a small file. The opening words of a sentence ("It is") are followed by a short
// pause; every other word, numbers included, runs on. A text may give the synthesiser's
// phonemes in [[...]] where its spelling rules fail. Pure but for reading the file.
#ifndef VESPERON_TOOLS_VOICES_SPEECHTEXTS_H
#define VESPERON_TOOLS_VOICES_SPEECHTEXTS_H

#include "util/Defines.h"

#include <map>
#include <wx/arrstr.h>
#include <wx/string.h>

// The pause after an opening word, in 20 ms frames of D-STAR silence.
const unsigned int OPENING_PAUSE_FRAMES = 12U;
// Synthesised speech at a clear, unhurried pace (words per minute; the synthesiser's own
// default is 175).
const int SPEECH_WORDS_PER_MINUTE = 145;

class CSpeechTexts {
public:
    explicit CSpeechTexts(LANGUAGE language);

    // The synthesiser's voice of the language ("en-gb", "de", ...).
    wxString voice() const;
    // The text for a key: the operator's, else the default; empty for a key the language
    // has no default for.
    wxString text(const wxString& key) const;
    bool isOverridden(const wxString& key) const { return m_overrides.count(key) != 0U; }

    // Reads "KEY = text" lines ('#' starts a comment) for the given keys. False, with the file,
    // line and reason in `error`, for a line without '=', a key not in `keys` (naming the key
    // it was probably meant to be), a key given twice or an empty text.
    bool readOverrides(const wxString& path, const wxArrayString& keys, wxString& error);
    bool parseOverrides(const wxString& content, const wxString& path, const wxArrayString& keys,
                        wxString& error);

    // Whether a key opens the sentence, so that a short pause follows it.
    static bool isOpening(const wxString& key);
    static wxString defaultText(LANGUAGE language, const wxString& key);
    static wxString voiceOf(LANGUAGE language);

private:
    LANGUAGE m_language;
    std::map<wxString, wxString> m_overrides;
};

#endif
