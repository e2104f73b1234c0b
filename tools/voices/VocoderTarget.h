// SPDX-License-Identifier: GPL-2.0-or-later
// The vocoder an operator names on the command line, and the link that reaches it.
#ifndef VESPERON_TOOLS_VOICES_VOCODERTARGET_H
#define VESPERON_TOOLS_VOICES_VOCODERTARGET_H

#include "tools/voices/VocoderLink.h"

#include <memory>
#include <wx/string.h>

// What a vocoder argument names: a serial device (a path) or a relay (HOST or HOST:PORT).
struct CVocoderTarget {
    bool serial = true;
    wxString device;
    wxString host;
    unsigned int port = VOCODER_DEFAULT_PORT;

    // False, with the reason, for an empty argument or a port that is not 1 to 65535 (pure).
    static bool parse(const wxString& text, CVocoderTarget& target, wxString& error);

    // Opens the link to the vocoder named; nullptr with the reason in `error`.
    std::unique_ptr<CVocoderLink> open(unsigned int baud, wxString& error) const;
};

#endif
