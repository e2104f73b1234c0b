// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/RecordingMatch.h"

#include "tools/voices/WordKeys.h"

#include <wx/filename.h>

CRecordingMatch CRecordingMatch::match(const wxArrayString& fileNames, const wxArrayString& keys,
                                       const wxString& stem) {
    CRecordingMatch result;
    wxArrayString sorted = fileNames;
    sorted.Sort();
    for (const wxString& name : sorted) {
        const wxFileName file(name);
        const wxString key = file.GetName();
        if (keys.Index(key) == wxNOT_FOUND) {
            const wxString meant = CWordKeys::suggest(key, keys);
            if (meant.IsEmpty())
                result.notes.Add(wxString::Format(
                    wxT("Note: no announcement from %s says \"%s\"; %s is not used"), stem, key, name));
            else
                result.notes.Add(
                    wxString::Format(wxT("Note: no announcement from %s says \"%s\"; did you mean "
                                         "\"%s\"? Name the recording %s.%s"),
                                     stem, key, meant, meant, file.GetExt()));
            continue;
        }
        if (result.recordings.count(key) != 0U) {
            result.error.Printf(wxT("two recordings of \"%s\": %s and %s; keep one"), key,
                                result.recordings[key], name);
            return result;
        }
        result.recordings[key] = name;
    }
    return result;
}
