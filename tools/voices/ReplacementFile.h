// SPDX-License-Identifier: GPL-2.0-or-later
// A file replaced whole or not at all. The new content goes to a temporary file beside the
// target (same directory, so same file system), is flushed to the disk, and only then is
// renamed over the target; until the rename the old file stays as it was, and a replacement
// that is dropped removes its temporary file. A full disk or an I/O error therefore never
// leaves a truncated or half-written voice file where the daemon would load it.
//
// A file that replaces another takes its owner, group and mode, so that a pack rebuilt by
// another user or under another creation mask stays readable by whoever read the old one; a
// new file gets the mode the creation mask allows.
//
// Several files that belong together (the two files of a voice pack) are each prepared
// first and committed only when all are complete. As one rename cannot replace two files,
// the first may keep the file it replaces aside (a second name for it beside it), to be put
// back when a later one cannot follow it.
#ifndef VESPERON_TOOLS_VOICES_REPLACEMENTFILE_H
#define VESPERON_TOOLS_VOICES_REPLACEMENTFILE_H

#include <vector>
#include <wx/string.h>

class CReplacementFile {
public:
    explicit CReplacementFile(const wxString& path);
    // Removes the temporary file unless it has been committed.
    ~CReplacementFile();

    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Writes the content into a new temporary file and flushes it to the disk. False, with
    // the target's path and the reason in `error`, and no temporary file left, on failure.
    bool prepare(const std::vector<unsigned char>& bytes, wxString& error);
    // Renames the prepared file over the target.
    bool commit(wxString& error);

    // Before the commit: gives the target a second name beside it, so that the old file
    // outlives the commit; nothing to do when there is no target. False, with the reason,
    // when the file system refuses. The second name goes when this object does.
    bool keepOld(wxString& error);
    // After the commit: puts the old file back (or, where there was none, removes the new
    // one). False, with the reason in `error`, when that fails; the kept file then stays on
    // disk under getKeptPath() for the operator.
    bool restoreOld(wxString& error);

    const wxString& getPath() const { return m_path; }
    // The old file's second name; empty when none was kept.
    const wxString& getKeptPath() const { return m_kept; }
    // Empty until prepared, and again once committed or removed.
    const wxString& getTemporaryPath() const { return m_temporary; }

    // The temporary name for a target and an attempt number: hidden, beside the target, and
    // recognisable as this program's (pure).
    static wxString temporaryPath(const wxString& path, unsigned long process, unsigned int attempt);

private:
    wxString m_path;
    wxString m_temporary;
    wxString m_kept;
    // Whether keepOld() found no target: restoring then means removing the new one.
    bool m_keptNothing;
    // Whether the kept file stays on disk, the only copy of the old one after a failed restore.
    bool m_keptStays;

    int createTemporary(wxString& error);
    // Gives the temporary file the owner, group and mode of an existing target.
    bool keepOwnerAndMode(int fd, wxString& error) const;
    void removeTemporary();
};

#endif
