// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/ClockState.h"

#include <cerrno>
#include <cstring>
#include <sys/timex.h>

CLOCK_STATE CClockState::read(int& error) {
    struct timex tx;
    std::memset(&tx, 0, sizeof(tx));
    // modes 0: a query that changes nothing, allowed without any privilege.
    const int result = ::ntp_adjtime(&tx);
    error = result < 0 ? errno : 0;
    return classify(result, tx.status);
}

CLOCK_STATE CClockState::classify(int result, int status) {
    if (result < 0)
        return CLOCK_UNKNOWN;
    if (result == TIME_ERROR || (status & STA_UNSYNC) != 0)
        return CLOCK_UNSYNCHRONISED;
    return CLOCK_SYNCHRONISED;
}

wxString CClockState::describe(CLOCK_STATE state, int error) {
    switch (state) {
    case CLOCK_SYNCHRONISED:
        return wxT("synchronised");
    case CLOCK_UNSYNCHRONISED:
        return wxT("not synchronised");
    default:
        return wxString::Format(wxT("unknown (ntp_adjtime: %s)"), wxString(std::strerror(error), wxConvLibc));
    }
}
