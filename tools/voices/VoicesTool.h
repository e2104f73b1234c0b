// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-voices: the operator's view of voice packs. It checks a pack against every
// announcement of its languages, lists its words, builds a pack from DVTOOL recordings of
// single words, writes one word back out as a DVTOOL recording, and writes a demo pack.
// Packs are read by the announcer's own loader, from the daemon's places or from a given
// directory, so that what the tool reports is what the daemon would get.
#ifndef VESPERON_TOOLS_VOICES_VOICESTOOL_H
#define VESPERON_TOOLS_VOICES_VOICESTOOL_H

#include "tools/voices/ToolConsole.h"

#include "tools/voices/VoicePackCheck.h"
#include "util/Defines.h"

#include <cstdio>
#include <wx/arrstr.h>
#include <wx/string.h>

class CVesperonThread;
class CVoicePackBuilder;

const wxChar* const ALL_LANGUAGES = wxT("all");
// What a failed pack write says when the old pack (or none) is there as before.
const wxChar* const PACK_KEPT = wxT("nothing was written; any pack there is as it was");

class CVoicesTool {
public:
    // Reports go to `out`, failures to `err`. An empty directory means the daemon's places.
    CVoicesTool(FILE* out, FILE* err, const wxString& directory);

    // Where packs are read from instead of the daemon's places or the directory, in order.
    void setSearchPath(const wxArrayString& directories) { m_searchPath = directories; }

    CVoicesTool(const CVoicesTool&) = delete;
    CVoicesTool& operator=(const CVoicesTool&) = delete;

    // Each is true on success; check only when every pack checked is complete.
    bool check(LANGUAGE language);
    bool checkAll();
    bool list(LANGUAGE language);
    bool build(LANGUAGE language, bool trim, const wxArrayString& recordings);
    bool extract(LANGUAGE language, const wxString& word, const wxString& recording);
    bool demoPack(LANGUAGE language);
    bool words(LANGUAGE language);

    // The places the daemon searches for the voice files of a user whose home directory is
    // `home`: that directory, then the system one (pure).
    static wxArrayString userSearchPath(const wxString& home);
    // The home directory of a user from the user database; false when there is no such user.
    static bool userHome(const wxString& user, wxString& home);

    // A language value, 0 to 11 in decimal (pure).
    static bool parseLanguage(const wxString& text, LANGUAGE& language);
    // The report of a check: the spoiled times of a missing word, and the longest
    // transmission (pure).
    static wxString describeSpoils(const CMissingWord& missing, const CVoicePackCheck& check);
    static wxString describeTime(const CAnnouncementTime& time, bool withLanguage);

private:
    CToolConsole m_console;
    wxString m_directory;
    wxArrayString m_searchPath;

    // Loads with the daemon's loader; its messages go to whatever log target is active.
    bool load(CVesperonThread& thread, LANGUAGE language) const;
    bool checkPack(const wxString& title, const std::vector<LANGUAGE>& languages);
    // Writes the pack, or says why not and what is on disk.
    bool writePack(const CVoicePackBuilder& builder, const wxString& directory, const wxString& stem) const;
    void print(const wxString& text) const;
    void fail(const wxString& text) const;
};

#endif
