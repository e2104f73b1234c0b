// SPDX-License-Identifier: GPL-2.0-or-later
// Where the commands of vesperon-voices write: results to one stream, errors (named after the
// program) to another. Tests hand in files in place of standard output and standard error.
#ifndef VESPERON_TOOLS_VOICES_TOOLCONSOLE_H
#define VESPERON_TOOLS_VOICES_TOOLCONSOLE_H

#include <cstdio>
#include <wx/string.h>

const wxChar* const VOICES_PROGRAM_NAME = wxT("vesperon-voices");

class CToolConsole {
public:
    CToolConsole(FILE* out, FILE* err);

    // One line of results, flushed at once so progress shows on a terminal.
    void print(const wxString& text) const;
    // One error line, "vesperon-voices: text".
    void error(const wxString& text) const;
    // One line on the error stream as it is (a log line already formatted).
    void note(const wxString& text) const;

    FILE* out() const { return m_out; }
    FILE* err() const { return m_err; }

private:
    FILE* m_out;
    FILE* m_err;
};

#endif
