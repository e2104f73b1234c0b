// SPDX-License-Identifier: GPL-2.0-or-later
// Another mode's copy of the announcement, sent from the announcer's loop beside the D-STAR
// transmission: the loop decides the due minute once, and this side builds its own call from
// the same words and sends it from the same start instant on its own packet grid. Between
// announcements the loop watches its socket and gives it a turn about once a second, and
// during a call it gives it a turn in the slack after each send, so that a network session
// (logins, pings) is kept without a thread of its own however long the call lasts.
#ifndef VESPERON_ANNOUNCER_MODEOUTPUT_H
#define VESPERON_ANNOUNCER_MODEOUTPUT_H

#include <cstdint>
#include <wx/arrstr.h>

class CModeOutput {
public:
    // The longest the loop may sleep while an output is on: the sessions' timers run in
    // whole seconds.
    static const int SERVICE_INTERVAL_MS = 1000;
    // A turn during a call ends this long before the next due instant of either mode: room
    // for the datagram in hand when the deadline comes (tens of microseconds) and for the
    // session's timer, so that neither can make a packet late.
    static constexpr int64_t SERVICE_MARGIN_NS = 1000000;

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
    // A turn for the session while a call is sent, between two due instants: takes what came
    // in and runs the timers as service() does, but reads nothing more once the monotonic
    // clock reaches `untilNs`, and does nothing else that may take long. `now` in seconds
    // since the epoch.
    virtual void serviceUntil(int64_t now, int64_t untilNs) = 0;

    // The daemon is stopping: a link is closed as the protocol asks.
    virtual void close(int64_t now) = 0;
};

#endif
