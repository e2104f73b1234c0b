// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor on DMR: logs in to a DMR master as a hotspot's gateway would, or is the
// master the daemon logs in to, and prints what each call carried and how it was paced. This
// class opens the socket, keeps the session's timer and sends what the session answers; the
// receiving is CMonitorLoop's, the login CDMRMonitorSession's, the decoding CDMRMonitor's and
// the printing CMonitorReporter's.
#ifndef VESPERON_TOOLS_MONITOR_DMRMONITORTOOL_H
#define VESPERON_TOOLS_MONITOR_DMRMONITORTOOL_H

#include "dmr/LogRateLimit.h"
#include "dmr/SessionOutput.h"
#include "tools/monitor/DMRMonitor.h"
#include "tools/monitor/DMRMonitorSession.h"
#include "tools/monitor/MonitorMode.h"
#include "tools/monitor/MonitorReporter.h"
#include "tools/monitor/MonitorSocket.h"
#include "tools/monitor/MonitorTool.h"
#include "tools/monitor/WordRecogniser.h"

#include <cstdio>
#include <memory>

class CDMRMonitorTool : private CMonitorMode {
public:
    // Reports go to `out`; diagnostics and the session's lines go through the log.
    CDMRMonitorTool(const CMonitorOptions& options, FILE* out);

    CDMRMonitorTool(const CDMRMonitorTool&) = delete;
    CDMRMonitorTool& operator=(const CDMRMonitorTool&) = delete;

    // As CMonitorTool::run, a call counting as one transmission.
    int run();

private:
    CMonitorOptions m_options;
    CMonitorReporter m_reporter;
    CMonitorSocket m_socket;
    std::unique_ptr<CWordRecogniser> m_recogniser;
    std::unique_ptr<CDMRMonitorSession> m_session;
    std::unique_ptr<CDMRMonitor> m_monitor;
    double m_nextTickMs;
    // Bursts of another side than the login's are each counted, but shown only now and then.
    CLogRateLimit m_foreignLimit;

    void receive(const unsigned char* data, unsigned int length, const in_addr& address, unsigned int port,
                 double nowMs) override;
    double nextTick() const override { return m_nextTickMs; }
    void tick(double nowMs) override;
    void expire(double nowMs) override;
    double nextExpiry() const override;
    void finish() override;
    // Sends the session's datagrams and logs its lines.
    void deliver(const SessionOutput& output);
    // Counts a burst of another side than the login's and reports it, but for repeats of its
    // kind within FOREIGN_REPORT_PERIOD_S.
    void refuseForeign(DMRForeignBurst kind, const std::string& why, unsigned int length,
                       const in_addr& address, unsigned int port, double nowMs);
};

#endif
