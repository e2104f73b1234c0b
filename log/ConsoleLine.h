// SPDX-License-Identifier: GPL-2.0-or-later
// The one form in which the operator tools report on standard error:
// "program: [error: |warning: ]message", written as UTF-8 and flushed at once.
#ifndef VESPERON_LOG_CONSOLELINE_H
#define VESPERON_LOG_CONSOLELINE_H

#include <cstdio>
#include <wx/log.h>
#include <wx/string.h>

class CConsoleLine {
public:
    static wxString format(const wxString& program, wxLogLevel level, const wxString& msg);
    static void write(FILE* console, const wxString& line);
};

#endif
