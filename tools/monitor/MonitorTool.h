// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-monitor: receives G2 datagrams where a gateway would, and prints what each
// transmission carried and how it was paced, as text blocks or JSON lines. This class opens the
// socket and reads the voice pack; the receiving is CMonitorLoop's, the decoding CG2Monitor's and
// the printing CMonitorReporter's.
#ifndef VESPERON_TOOLS_MONITOR_MONITORTOOL_H
#define VESPERON_TOOLS_MONITOR_MONITORTOOL_H

#include "config/DMRSettings.h"
#include "dstar/DStarDefines.h"
#include "tools/monitor/DMRMonitorSession.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/MonitorMode.h"
#include "tools/monitor/MonitorReporter.h"
#include "tools/monitor/WordRecogniser.h"
#include "util/Defines.h"

#include <cstdint>
#include <cstdio>
#include <memory>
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
// The daemon's default master port, so that a monitor in either role meets a daemon that
// was given no dmrPort.
const unsigned int DEFAULT_MONITOR_DMR_PORT = DMR_DEFAULT_PORT;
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

class CMonitorTool : private CMonitorMode {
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

    // "ADDRESS:PORT" or "ADDRESS" (port `defaultPort`); the port 1 to 65535 (pure).
    static bool parseAddress(const wxString& text, wxString& host, unsigned int& port,
                             unsigned int defaultPort = G2_DV_PORT);

private:
    CMonitorOptions m_options;
    CMonitorReporter m_reporter;
    std::unique_ptr<CWordRecogniser> m_recogniser;
    std::unique_ptr<CG2Monitor> m_monitor;

    void receive(const unsigned char* data, unsigned int length, const in_addr& address, unsigned int port,
                 double nowMs) override;
    void expire(double nowMs) override;
    double nextExpiry() const override;
    void finish() override;
};

#endif
