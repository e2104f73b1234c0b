// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's receiving loop, one for every kind of traffic: it takes each datagram from the
// socket to the mode, gives the mode's timer its turn, lets the mode finish and print what is
// over, and between datagrams waits for the socket until the first of those is due. It runs
// until the count or the time limit is reached, a stop is requested or receiving keeps
// failing, then has the mode finish everything.
//
// A passing receive error (an ICMP report, memory) is told once; only reads that keep failing,
// one after another for a second, end the loop. The stop signals are taken only while the loop
// waits for the socket, so that one that comes just before the wait still ends it at once.
#ifndef VESPERON_TOOLS_MONITOR_MONITORLOOP_H
#define VESPERON_TOOLS_MONITOR_MONITORLOOP_H

#include "tools/monitor/MonitorMode.h"
#include "tools/monitor/MonitorReporter.h"
#include "tools/monitor/MonitorSocket.h"

#include <csignal>
#include <wx/string.h>

class CMonitorLoop {
public:
    // `socketName` names the socket in messages ("127.0.0.1:40000"), `unit` what the reporter
    // counts ("transmissions"); `seconds` is the time limit, 0 for none.
    CMonitorLoop(CMonitorSocket& socket, const wxString& socketName, CMonitorReporter& reporter,
                 unsigned int seconds, const wxString& unit);

    CMonitorLoop(const CMonitorLoop&) = delete;
    CMonitorLoop& operator=(const CMonitorLoop&) = delete;

    // Receives for `mode` until done, has it finish, and returns the exit status: 1 when
    // receiving failed for a second or the time ran out before the count was reached, 0
    // otherwise.
    int run(CMonitorMode& mode);

    // Safe in a signal handler.
    static void requestStop();
    static bool isStopRequested();
    // Installs requestStop for SIGINT and SIGTERM.
    static void installStopSignals();

    // How long an idle monitor waits for the socket at `nowMs`: until the next open stream
    // expires or the time limit (negative: none) is up, whichever is first, rounded up to
    // whole milliseconds; -1 for no limit (pure).
    static int waitTimeoutMs(double nextExpiryMs, double limitMs, double nowMs);

private:
    enum class End { DONE, FAILED, TIME_UP };

    CMonitorSocket& m_socket;
    wxString m_socketName;
    CMonitorReporter& m_reporter;
    unsigned int m_seconds;
    wxString m_unit;

    // The loop itself, with the stop signals blocked but while waiting, as in `waitMask`.
    End receive(CMonitorMode& mode, const sigset_t* waitMask);
};

#endif
