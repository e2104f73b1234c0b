// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor on DMR: logs in to a DMR master as a hotspot's gateway would, or is the
// master the daemon logs in to, and prints what each call carried and how it was paced. This
// class owns the socket, the clocks and the printing; the login is CDMRMonitorSession's and
// the decoding CDMRMonitor's.
#ifndef VESPERON_TOOLS_MONITOR_DMRMONITORTOOL_H
#define VESPERON_TOOLS_MONITOR_DMRMONITORTOOL_H

#include "dmr/SessionOutput.h"
#include "tools/monitor/DMRCallSummary.h"
#include "tools/monitor/MonitorSocket.h"
#include "tools/monitor/MonitorTool.h"

#include <cstdio>
#include <vector>
#include <wx/string.h>

class CDMRMonitorTool {
public:
    // Reports go to `out`; diagnostics and the session's lines go through the log.
    CDMRMonitorTool(const CMonitorOptions& options, FILE* out);

    CDMRMonitorTool(const CDMRMonitorTool&) = delete;
    CDMRMonitorTool& operator=(const CDMRMonitorTool&) = delete;

    // As CMonitorTool::run, a call counting as one transmission.
    int run();

private:
    CMonitorOptions m_options;
    FILE* m_out;
    unsigned int m_reported;
    CMonitorSocket m_socket;

    bool report(const std::vector<CDMRCallSummary>& finished);
    void reportMalformed(unsigned int length, const wxString& source, const wxString& reason);
    bool countReached() const;
    // Sends the session's datagrams and logs its lines.
    void deliver(const SessionOutput& output);
};

#endif
