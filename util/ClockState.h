// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the kernel holds the system clock synchronised, as chrony, systemd-timesyncd and
// ntpd maintain it (ntp_adjtime: not TIME_ERROR, STA_UNSYNC clear). Only read, never set.
#ifndef VESPERON_UTIL_CLOCKSTATE_H
#define VESPERON_UTIL_CLOCKSTATE_H

#include <wx/string.h>

enum CLOCK_STATE { CLOCK_SYNCHRONISED, CLOCK_UNSYNCHRONISED, CLOCK_UNKNOWN };

// What to look at when the kernel says the clock is not synchronised. chrony, unlike
// systemd-timesyncd and ntpd, clears the kernel's flag only with its rtcsync directive.
const wxChar* const CLOCK_UNSYNCHRONISED_ADVICE =
    wxT("check that the time service runs and has synchronised (timedatectl status); with chrony, "
        "chrony.conf needs the rtcsync directive");

class CClockState {
public:
    // Reads the state now. CLOCK_UNKNOWN when the kernel would not tell (a sandbox that
    // denies the call, say); `error` then holds the errno.
    static CLOCK_STATE read(int& error);

    // The state for ntp_adjtime's result and status word (pure).
    static CLOCK_STATE classify(int result, int status);

    // "synchronised", "not synchronised", "unknown (ntp_adjtime: <reason>)".
    static wxString describe(CLOCK_STATE state, int error);
};

#endif
