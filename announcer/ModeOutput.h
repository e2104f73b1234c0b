// SPDX-License-Identifier: GPL-2.0-or-later
// Another mode's copy of the announcement, sent from the announcer's loop beside the D-STAR
// transmission: the loop decides the due minute once, and this side builds its own call from
// the same words and sends it from the same start instant on its own packet grid. Between
// announcements the loop watches its socket and gives it a turn about once a second, so that
// a network session (logins, pings) is kept without a thread of its own.
#ifndef VESPERON_ANNOUNCER_MODEOUTPUT_H
#define VESPERON_ANNOUNCER_MODEOUTPUT_H

#include <cstdint>
#include <wx/arrstr.h>

class CModeOutput {
public:
    // The longest the loop may sleep while an output is on: the sessions' timers run in
    // whole seconds.
    static const int SERVICE_INTERVAL_MS = 1000;

    virtual ~CModeOutput() = default;

    // The socket the loop wakes on between announcements; -1 for none.
    virtual int descriptor() const = 0;
    // Takes what came in and runs the timers; never blocks. `now` in seconds since the epoch.
    virtual void service(int64_t now) = 0;

    // Builds the call of a due minute from its words and logs what will be sent, or why
    // nothing will be; true when there is a call to send.
    virtual bool prepareCall(unsigned int hour, unsigned int minute, const wxArrayString& words,
                             int64_t now) = 0;
    // Starts the prepared call now: its first packet leaves at once. False when no call is
    // prepared.
    virtual bool startCall() = 0;
    // Sends every packet that is due; false once the call has been sent whole.
    virtual bool sendDue() = 0;
    // When the next packet is due, on the monotonic clock in nanoseconds.
    virtual int64_t nextDueNs() const = 0;

    // The daemon is stopping: a link is closed as the protocol asks.
    virtual void close(int64_t now) = 0;
};

#endif
