// SPDX-License-Identifier: GPL-2.0-or-later
// One kind of traffic the monitor takes apart (G2 streams, DMR calls), as the receiving loop
// that all kinds share (CMonitorLoop) sees it: it reads each datagram, runs a timer of its own
// when it has one, finishes and prints what is over, and finishes everything when the loop
// ends. Times are in milliseconds since the loop started.
#ifndef VESPERON_TOOLS_MONITOR_MONITORMODE_H
#define VESPERON_TOOLS_MONITOR_MONITORMODE_H

#include <limits>
#include <netinet/in.h>

class CMonitorMode {
public:
    virtual ~CMonitorMode() = default;

    // One datagram as it arrived from `address` and `port`; an empty one is one too.
    virtual void receive(const unsigned char* data, unsigned int length, const in_addr& address,
                         unsigned int port, double nowMs) = 0;

    // When the mode's own timer is next due; infinity for a mode without one.
    virtual double nextTick() const { return std::numeric_limits<double>::infinity(); }
    // The mode's own timer, once it is due.
    virtual void tick(double /*nowMs*/) {}

    // Finishes what is over at this time and prints what has finished.
    virtual void expire(double nowMs) = 0;
    // When the first open report will be over; infinity when none is open.
    virtual double nextExpiry() const = 0;

    // The loop has ended: finishes and prints everything still open, and ends what the mode
    // keeps up on the network.
    virtual void finish() = 0;
};

#endif
