// SPDX-License-Identifier: GPL-2.0-or-later
// The first thing an operator runs with a vocoder: what answers on a serial device or at a
// relay (product id, version, whether it takes the D-STAR rate), or why nothing does and what
// to check.
#ifndef VESPERON_TOOLS_VOICES_VOCODERPROBE_H
#define VESPERON_TOOLS_VOICES_VOCODERPROBE_H

#include "tools/voices/ToolConsole.h"

#include <cstdio>
#include <wx/string.h>

class CVocoderProbe {
public:
    CVocoderProbe(FILE* out, FILE* err);
    // True when an AMBE vocoder answers and takes the D-STAR rate.
    bool run(const wxString& vocoder, unsigned int baud);

private:
    CToolConsole m_console;

    void print(const wxString& text) const;
    bool fail(const wxString& text) const;
};

#endif
