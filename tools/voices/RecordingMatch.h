// SPDX-License-Identifier: GPL-2.0-or-later
// Which recordings of a folder stand for which word keys: a file is the word its name without
// the extension is, exactly as the index keys it (as build takes DVTOOL recordings). A name
// that misses a key only by case or separators, or names no word of the pack, is reported
// with the key it was probably meant to be, and two recordings of one word are an error.
// Pure: the caller lists the folder.
#ifndef VESPERON_TOOLS_VOICES_RECORDINGMATCH_H
#define VESPERON_TOOLS_VOICES_RECORDINGMATCH_H

#include <map>
#include <wx/arrstr.h>
#include <wx/string.h>

struct CRecordingMatch {
    // Key to file name.
    std::map<wxString, wxString> recordings;
    // One line each for a file that is no word of the pack.
    wxArrayString notes;
    // Empty unless a word has two recordings.
    wxString error;

    static CRecordingMatch match(const wxArrayString& fileNames, const wxArrayString& keys,
                                 const wxString& stem);
};

#endif
