// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRMonitorTool.h"

#include "announcer/VesperonThread.h"
#include "announcer/VoiceMode.h"
#include "net/DMRSessionLink.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/MonitorLoop.h"
#include "tools/monitor/VoicePackReader.h"
#include "util/Random.h"

#include <arpa/inet.h>
#include <ctime>
#include <wx/log.h>

namespace {
// The sessions' timers (pings, retries) want a tick about once a second.
const double TICK_PERIOD_MS = 1000.0;
const uint32_t LOOPBACK_NET = 0x7F000000U;
const uint32_t LOOPBACK_MASK = 0xFF000000U;
const uint32_t LOOPBACK_ADDRESS = 0x7F000001U;
// A call sent from a socket other than the login's is about 17 bursts a second: its first
// burst shows at once, then one line of each kind every so many seconds, with how many were
// held back, so that a daemon sending from the wrong socket is plain to see and the report is
// not flooded. Every one is counted in the next call's report.
const int64_t FOREIGN_REPORT_PERIOD_S = 10;
const double MS_PER_S = 1000.0;

int64_t wallSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

in_addr toSocket(uint32_t ip) {
    in_addr address;
    address.s_addr = htonl(ip);
    return address;
}

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}
} // namespace

CDMRMonitorTool::CDMRMonitorTool(const CMonitorOptions& options, FILE* out)
    : m_options(options), m_reporter(out, options.json, options.count), m_socket(),
      m_nextTickMs(TICK_PERIOD_MS),
      m_foreignLimit(static_cast<unsigned int>(DMRForeignBurst::KINDS), FOREIGN_REPORT_PERIOD_S) {}

void CDMRMonitorTool::deliver(const SessionOutput& output) {
    for (const SessionDatagram& datagram : output.datagrams) {
        wxString error;
        if (!m_socket.send(datagram.bytes.data(), static_cast<unsigned int>(datagram.bytes.size()),
                           toSocket(datagram.to.ip), datagram.to.port, error))
            wxLogWarning(wxT("Cannot send to %s: %s"), wxString::FromUTF8(datagram.to.text().c_str()), error);
    }
    CDMRSessionLink::log(output);
}

int CDMRMonitorTool::run() {
    if (!m_options.voices.IsEmpty()) {
        CVoicePackReader pack;
        if (!pack.load(m_options.voices, m_options.language, VOICE_MODE_DMR))
            return 1;
        const std::vector<CPackWord> words = pack.getWords();
        m_recogniser.reset(new CWordRecogniser(words, voiceModeTraits(VOICE_MODE_DMR).silence));
        wxLogMessage(wxT("Recognising the %u words of %s in %s"), static_cast<unsigned int>(words.size()),
                     CVesperonThread::voiceFileStem(m_options.language, VOICE_MODE_DMR), m_options.voices);
    }

    SessionAddress address;
    if (!CDMRSessionLink::resolve(m_options.host, m_options.port, address)) {
        wxLogError(wxT("The DMR address \"%s\" does not resolve"), m_options.host);
        return 1;
    }
    const bool master = m_options.dmr == MonitorDMRRole::MASTER;
    // A gateway sends from a port of its own; to a master on loopback, from loopback.
    const uint32_t localIp = master                                         ? address.ip
                             : (address.ip & LOOPBACK_MASK) == LOOPBACK_NET ? LOOPBACK_ADDRESS
                                                                            : INADDR_ANY;
    const unsigned int localPort = master ? m_options.port : 0U;
    wxString error;
    if (!m_socket.open(toSocket(localIp), localPort, error)) {
        wxLogError(wxT("Cannot open the DMR socket on %s: %s"),
                   wxString::FromUTF8(SessionAddress{localIp, localPort}.text().c_str()), error);
        return 1;
    }

    m_session.reset(new CDMRMonitorSession(m_options.dmr, m_options.dmrId, utf8(m_options.dmrPassword),
                                           address, CRandom::next32));
    if (master)
        wxLogMessage(wxT("Receiving DMR as a master on %s, %s"), wxString::FromUTF8(address.text().c_str()),
                     m_options.dmrId == 0U ? wxString(wxT("any peer id"))
                                           : wxString::Format(wxT("peer id %u only"), m_options.dmrId));
    else
        wxLogMessage(wxT("Receiving DMR as gateway %u of the master %s"), m_options.dmrId,
                     wxString::FromUTF8(address.text().c_str()));

    m_monitor.reset(new CDMRMonitor(m_recogniser.get()));
    deliver(m_session->start(wallSeconds()));
    CMonitorLoop loop(m_socket, wxT("the DMR socket"), m_reporter, m_options.seconds, wxT("calls"));
    const int status = loop.run(*this);
    m_socket.close();
    return status;
}

void CDMRMonitorTool::receive(const unsigned char* data, unsigned int length, const in_addr& address,
                              unsigned int port, double nowMs) {
    const SessionAddress sender{ntohl(address.s_addr), port};
    CHomebrewPacket packet;
    wxString reason;
    const DMRDatagramKind kind = CDMRMonitor::classify(data, length, packet, reason);
    if (kind == DMRDatagramKind::BURST) {
        // A foreign burst is told here, and not again by the session.
        const DMRForeignBurst foreign = m_session->foreignKind(packet.data, sender);
        if (foreign == DMRForeignBurst::NONE) {
            deliver(m_session->receiveBurst(data, length, sender, wallSeconds()));
            m_monitor->addBurst(packet.data, address, port, nowMs);
        } else {
            refuseForeign(foreign, m_session->whyForeign(packet.data, sender), length, address, port, nowMs);
        }
    } else if (kind == DMRDatagramKind::SESSION) {
        deliver(m_session->receive(data, length, sender, wallSeconds()));
    }
    if (kind == DMRDatagramKind::MALFORMED) {
        m_monitor->countMalformed();
        m_reporter.reportMalformed(length, CG2Monitor::formatSource(address, port), reason, nowMs);
    }
}

void CDMRMonitorTool::refuseForeign(DMRForeignBurst kind, const std::string& why, unsigned int length,
                                    const in_addr& address, unsigned int port, double nowMs) {
    m_monitor->countMalformed();
    std::string reason = "a DMRD packet " + why;
    if (m_foreignLimit.allow(static_cast<unsigned int>(kind), static_cast<int64_t>(nowMs / MS_PER_S), reason))
        m_reporter.reportMalformed(length, CG2Monitor::formatSource(address, port),
                                   wxString::FromUTF8(reason.c_str()), nowMs);
}

void CDMRMonitorTool::tick(double nowMs) {
    deliver(m_session->tick(wallSeconds()));
    m_nextTickMs = nowMs + TICK_PERIOD_MS;
}

void CDMRMonitorTool::expire(double nowMs) {
    m_monitor->expire(nowMs);
    m_reporter.report(m_monitor->takeFinished());
}

double CDMRMonitorTool::nextExpiry() const {
    return m_monitor->nextExpiry();
}

void CDMRMonitorTool::finish() {
    m_monitor->finishAll();
    m_reporter.report(m_monitor->takeFinished());
    deliver(m_session->stop(wallSeconds()));
}
