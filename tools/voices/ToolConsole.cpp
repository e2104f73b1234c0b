// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/ToolConsole.h"

CToolConsole::CToolConsole(FILE* out, FILE* err) : m_out(out), m_err(err) {}

void CToolConsole::print(const wxString& text) const {
    ::fputs(text.utf8_str(), m_out);
    ::fputc('\n', m_out);
    ::fflush(m_out);
}

void CToolConsole::error(const wxString& text) const {
    ::fprintf(m_err, "%s: %s\n", static_cast<const char*>(wxString(VOICES_PROGRAM_NAME).utf8_str()),
              static_cast<const char*>(text.utf8_str()));
}

void CToolConsole::note(const wxString& text) const {
    ::fprintf(m_err, "%s\n", static_cast<const char*>(text.utf8_str()));
}
