// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/ConsoleLine.h"

wxString CConsoleLine::format(const wxString& program, wxLogLevel level, const wxString& msg) {
    wxString line = program;
    line += wxT(": ");
    if (level <= wxLOG_Error)
        line += wxT("error: ");
    else if (level == wxLOG_Warning)
        line += wxT("warning: ");
    line += msg;
    line += wxT("\n");
    return line;
}

void CConsoleLine::write(FILE* console, const wxString& line) {
    // The buffer may point into the string, so the string must outlive it.
    const wxScopedCharBuffer utf8 = line.utf8_str();
    ::fwrite(utf8.data(), 1U, utf8.length(), console);
    ::fflush(console);
}
