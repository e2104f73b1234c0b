// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorTool.h"

#include "announcer/VesperonThread.h"
#include "net/UDPReaderWriter.h"
#include "tools/monitor/MonitorLoop.h"
#include "tools/monitor/MonitorSocket.h"
#include "tools/monitor/VoicePackReader.h"

#include <arpa/inet.h>
#include <wx/log.h>

namespace {
const unsigned int MAX_PORT = 65535U;
} // namespace

CMonitorTool::CMonitorTool(const CMonitorOptions& options, FILE* out)
    : m_options(options), m_reporter(out, options.json, options.count) {}

bool CMonitorTool::parseAddress(const wxString& text, wxString& host, unsigned int& port,
                                unsigned int defaultPort) {
    const int colon = text.Find(wxT(':'), true);
    const wxString hostPart = colon == wxNOT_FOUND ? text : text.Left(static_cast<size_t>(colon));
    if (hostPart.IsEmpty() || hostPart.Find(wxT(':')) != wxNOT_FOUND)
        return false;

    unsigned int portValue = defaultPort;
    if (colon != wxNOT_FOUND) {
        const wxString portPart = text.Mid(static_cast<size_t>(colon) + 1U);
        if (portPart.IsEmpty() || portPart.length() > 5U)
            return false;
        portValue = 0U;
        for (wxString::const_iterator it = portPart.begin(); it != portPart.end(); ++it) {
            const wxUniChar ch = *it;
            if (ch < wxT('0') || ch > wxT('9'))
                return false;
            portValue = portValue * 10U + static_cast<unsigned int>(ch.GetValue() - wxT('0'));
        }
        if (portValue == 0U || portValue > MAX_PORT)
            return false;
    }

    host = hostPart;
    port = portValue;
    return true;
}

int CMonitorTool::run() {
    if (!m_options.voices.IsEmpty()) {
        CVoicePackReader pack;
        if (!pack.load(m_options.voices, m_options.language))
            return 1;
        const std::vector<CPackWord> words = pack.getWords();
        m_recogniser.reset(new CWordRecogniser(words));
        wxLogMessage(wxT("Recognising the %u words of %s in %s"), static_cast<unsigned int>(words.size()),
                     CVesperonThread::voiceFileStem(m_options.language), m_options.voices);
    }

    const in_addr local = CUDPReaderWriter::lookup(m_options.host);
    if (local.s_addr == INADDR_NONE) {
        wxLogError(wxT("Cannot receive on %s:%u"), m_options.host, m_options.port);
        return 1;
    }
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &local, dotted, sizeof(dotted));
    CMonitorSocket socket;
    wxString error;
    if (!socket.open(local, m_options.port, error)) {
        wxLogError(wxT("Cannot receive on %s:%u: %s"), m_options.host, m_options.port, error);
        return 1;
    }
    wxLogMessage(wxT("Receiving on %s:%u"), dotted, m_options.port);

    m_monitor.reset(new CG2Monitor(m_recogniser.get()));
    CMonitorLoop loop(socket, wxString::Format(wxT("%s:%u"), m_options.host, m_options.port), m_reporter,
                      m_options.seconds, wxT("transmissions"));
    const int status = loop.run(*this);
    socket.close();
    return status;
}

// An empty datagram is one too: malformed, counted and shown.
void CMonitorTool::receive(const unsigned char* data, unsigned int length, const in_addr& address,
                           unsigned int port, double nowMs) {
    wxString reason;
    if (m_monitor->receive(data, length, address, port, nowMs, reason) == G2DatagramKind::MALFORMED)
        m_reporter.reportMalformed(length, CG2Monitor::formatSource(address, port), reason, nowMs);
}

void CMonitorTool::expire(double nowMs) {
    m_monitor->expire(nowMs);
    m_reporter.report(m_monitor->takeFinished());
}

double CMonitorTool::nextExpiry() const {
    return m_monitor->nextExpiry();
}

void CMonitorTool::finish() {
    m_monitor->finishAll();
    m_reporter.report(m_monitor->takeFinished());
}
