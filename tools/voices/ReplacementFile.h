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
// first and committed only when all are complete.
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

    const wxString& getPath() const { return m_path; }
    // Empty until prepared, and again once committed or removed.
    const wxString& getTemporaryPath() const { return m_temporary; }

    // The temporary name for a target and an attempt number: hidden, beside the target, and
    // recognisable as this program's (pure).
    static wxString temporaryPath(const wxString& path, unsigned long process, unsigned int attempt);

private:
    wxString m_path;
    wxString m_temporary;

    int createTemporary(wxString& error);
    // Gives the temporary file the owner, group and mode of an existing target.
    bool keepOwnerAndMode(int fd, wxString& error) const;
    void removeTemporary();
};

#endif
