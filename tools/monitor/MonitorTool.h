// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor: receives G2 datagrams where a gateway would, and prints what each
// transmission carried and how it was paced, as text blocks or JSON lines. This class owns the
// socket, the clock and the printing; the decoding is CG2Monitor's.
#ifndef VESPERON_TOOLS_MONITOR_MONITORTOOL_H
#define VESPERON_TOOLS_MONITOR_MONITORTOOL_H

#include "dstar/DStarDefines.h"
#include "tools/monitor/DMRMonitorSession.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/TransmissionSummary.h"
#include "util/Defines.h"

#include <cstdint>
#include <cstdio>
#include <vector>
#include <wx/string.h>

const wxChar* const ADDRESS_OPTION = wxT("address");
const wxChar* const COUNT_OPTION = wxT("count");
const wxChar* const SECONDS_OPTION = wxT("seconds");
const wxChar* const JSON_SWITCH = wxT("json");
const wxChar* const VOICES_OPTION = wxT("voices");
const wxChar* const LANGUAGE_OPTION = wxT("language");
const wxChar* const MONITOR_HELP_SWITCH = wxT("h");
const wxChar* const DMR_OPTION = wxT("dmr");
const wxChar* const DMR_ID_OPTION = wxT("dmrId");
const wxChar* const DMR_PASSWORD_OPTION = wxT("dmrPassword");

const wxChar* const DEFAULT_MONITOR_HOST = wxT("127.0.0.1");
const unsigned int DEFAULT_MONITOR_DMR_PORT = 62031U;
// The gateway id of a monitor's login when none is given: a test id, for a master that lets
// any gateway in.
const uint32_t DEFAULT_MONITOR_GATEWAY_ID = 10000001U;

struct CMonitorOptions {
    wxString host = DEFAULT_MONITOR_HOST;
    unsigned int port = G2_DV_PORT;
    unsigned int count = 0U;   // transmissions to report before stopping; 0 for no limit
    unsigned int seconds = 0U; // run time; 0 for no limit
    bool json = false;
    wxString voices; // voice pack directory; empty when the words are not wanted
    LANGUAGE language = LANGUAGE_EN_GB_1;
    // DMR instead of D-STAR: the side of the Homebrew login the monitor takes.
    MonitorDMRRole dmr = MonitorDMRRole::OFF;
    uint32_t dmrId = 0U; // gateway: the id of the login; master: the only peer id let in, 0 for any
    wxString dmrPassword;
};

class CMonitorTool {
public:
    // Reports go to `out`; diagnostics go through the log.
    CMonitorTool(const CMonitorOptions& options, FILE* out);

    CMonitorTool(const CMonitorTool&) = delete;
    CMonitorTool& operator=(const CMonitorTool&) = delete;

    // Receives until the count or the time is reached or a stop is requested, reports every
    // transmission still open, and returns the exit status: 1 when the voice pack or the
    // address cannot be used, receiving fails for a second, or the time ran out before the
    // count was reached; 0 otherwise.
    int run();

    // Safe in a signal handler.
    static void requestStop();
    static bool isStopRequested();
    // Installs requestStop for SIGINT and SIGTERM.
    static void installStopSignals();

    // "ADDRESS:PORT" or "ADDRESS" (port `defaultPort`); the port 1 to 65535 (pure).
    static bool parseAddress(const wxString& text, wxString& host, unsigned int& port,
                             unsigned int defaultPort = G2_DV_PORT);

    // How long an idle monitor waits for the socket at `nowMs`: until the next open stream
    // expires or the time limit (negative: none) is up, whichever is first, rounded up to
    // whole milliseconds; -1 for no limit (pure).
    static int waitTimeoutMs(double nextExpiryMs, double limitMs, double nowMs);

private:
    CMonitorOptions m_options;
    FILE* m_out;
    unsigned int m_reported;

    // False when the count has been reached.
    bool report(const std::vector<CTransmissionSummary>& finished);
    void reportMalformed(unsigned int length, const wxString& source, const wxString& reason);
    bool countReached() const;
};

#endif
