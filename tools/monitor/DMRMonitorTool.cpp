// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRMonitorTool.h"

#include "announcer/VesperonThread.h"
#include "announcer/VoiceMode.h"
#include "net/DMRSessionLink.h"
#include "tools/monitor/DMRMonitor.h"
#include "tools/monitor/DMRMonitorSession.h"
#include "tools/monitor/DMRReportFormatter.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/ReportFormatter.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <random>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
// Larger than any UDP datagram, so that every datagram is seen at its true length.
const unsigned int RECEIVE_BUFFER_LENGTH = 65536U;
const unsigned long ERROR_PAUSE_MS = 1UL;
const double MS_PER_SECOND = 1000.0;
const double PERSISTENT_ERROR_MS = 1000.0;
// The sessions' timers (pings, retries) want a tick about once a second.
const double TICK_PERIOD_MS = 1000.0;
const uint32_t LOOPBACK_NET = 0x7F000000U;
const uint32_t LOOPBACK_MASK = 0xFF000000U;
const uint32_t LOOPBACK_ADDRESS = 0x7F000001U;

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int64_t wallSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

void write(FILE* out, const std::string& text) {
    ::fwrite(text.data(), 1U, text.size(), out);
    ::fflush(out);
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
    : m_options(options), m_out(out), m_reported(0U), m_socket() {}

bool CDMRMonitorTool::countReached() const {
    return m_options.count != 0U && m_reported >= m_options.count;
}

bool CDMRMonitorTool::report(const std::vector<CDMRCallSummary>& finished) {
    for (const CDMRCallSummary& summary : finished) {
        if (countReached())
            return false;
        m_reported++;
        if (m_options.json)
            write(m_out, CDMRReportFormatter::json(summary) + "\n");
        else
            write(m_out, CDMRReportFormatter::text(summary, m_reported));
    }
    return !countReached();
}

void CDMRMonitorTool::reportMalformed(unsigned int length, const wxString& source, const wxString& reason) {
    const std::string line = CReportFormatter::malformedLine(length, source, reason);
    if (m_options.json)
        wxLogMessage(wxT("%s"), wxString::FromUTF8(line.c_str()));
    else
        write(m_out, line + "\n");
}

void CDMRMonitorTool::deliver(const SessionOutput& output) {
    for (const SessionDatagram& datagram : output.datagrams) {
        wxString error;
        if (!m_socket.send(datagram.bytes.data(), static_cast<unsigned int>(datagram.bytes.size()),
                           toSocket(datagram.to.ip), datagram.to.port, error))
            wxLogWarning(wxT("Cannot send to %s: %s"), wxString::FromUTF8(datagram.to.text().c_str()), error);
    }
    for (const SessionLogLine& line : output.lines) {
        const wxString text = wxString::FromUTF8(line.text.c_str());
        if (line.level == SESSION_LOG_WARNING)
            wxLogWarning(wxT("%s"), text);
        else
            wxLogMessage(wxT("%s"), text);
    }
}

int CDMRMonitorTool::run() {
    std::unique_ptr<CWordRecogniser> recogniser;
    if (!m_options.voices.IsEmpty()) {
        CVoicePackReader pack;
        if (!pack.load(m_options.voices, m_options.language, VOICE_MODE_DMR))
            return 1;
        const std::vector<CPackWord> words = pack.getWords();
        recogniser.reset(new CWordRecogniser(words, voiceModeTraits(VOICE_MODE_DMR).silence));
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

    std::random_device seed;
    std::mt19937 random(seed());
    CDMRMonitorSession session(m_options.dmr, m_options.dmrId, utf8(m_options.dmrPassword), address,
                               [&random]() { return static_cast<uint32_t>(random()); });
    if (master)
        wxLogMessage(wxT("Receiving DMR as a master on %s, %s"), wxString::FromUTF8(address.text().c_str()),
                     m_options.dmrId == 0U ? wxString(wxT("any peer id"))
                                           : wxString::Format(wxT("peer id %u only"), m_options.dmrId));
    else
        wxLogMessage(wxT("Receiving DMR as gateway %u of the master %s"), m_options.dmrId,
                     wxString::FromUTF8(address.text().c_str()));

    CDMRMonitor monitor(recogniser.get());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[RECEIVE_BUFFER_LENGTH]);
    const Clock::time_point start = Clock::now();
    const double limitMs = m_options.seconds * MS_PER_SECOND;
    bool failed = false;
    bool timeUp = false;
    bool inErrors = false;
    double errorsSince = 0.0;
    double nextTickMs = TICK_PERIOD_MS;
    deliver(session.start(wallSeconds()));

    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    while (!CMonitorTool::isStopRequested() && !countReached()) {
        in_addr from;
        unsigned int port = 0U;
        unsigned int length = 0U;
        const MonitorReceive received =
            m_socket.receive(buffer.get(), RECEIVE_BUFFER_LENGTH, length, from, port, error);
        const double now = elapsedMs(start);
        if (received == MonitorReceive::FAILED && !inErrors) {
            wxLogError(wxT("Cannot receive on the DMR socket: %s"), error);
            inErrors = true;
            errorsSince = now;
        } else if (received == MonitorReceive::FAILED && now - errorsSince >= PERSISTENT_ERROR_MS) {
            failed = true;
            break;
        } else if (received != MonitorReceive::FAILED) {
            inErrors = false;
        }

        if (received == MonitorReceive::DATAGRAM) {
            const SessionAddress sender{ntohl(from.s_addr), port};
            CHomebrewPacket packet;
            wxString reason;
            DMRDatagramKind kind = CDMRMonitor::classify(buffer.get(), length, packet, reason);
            if (kind == DMRDatagramKind::BURST) {
                // A foreign burst is told once, here, and not again by the session.
                const std::string foreign = session.whyForeign(packet.data, sender);
                if (foreign.empty()) {
                    deliver(session.receiveBurst(buffer.get(), length, sender, wallSeconds()));
                    monitor.addBurst(packet.data, from, port, now);
                } else {
                    kind = DMRDatagramKind::MALFORMED;
                    reason = wxT("a DMRD packet ") + wxString::FromUTF8(foreign.c_str());
                }
            } else if (kind == DMRDatagramKind::SESSION) {
                deliver(session.receive(buffer.get(), length, sender, wallSeconds()));
            }
            if (kind == DMRDatagramKind::MALFORMED) {
                monitor.countMalformed();
                reportMalformed(length, CG2Monitor::formatSource(from, port), reason);
            }
        }

        if (now >= nextTickMs) {
            deliver(session.tick(wallSeconds()));
            nextTickMs = now + TICK_PERIOD_MS;
        }
        monitor.expire(now);
        report(monitor.takeFinished());

        if (m_options.seconds != 0U && now >= limitMs) {
            timeUp = true;
            break;
        }
        if (countReached())
            break;
        if (received == MonitorReceive::FAILED)
            ::wxMilliSleep(ERROR_PAUSE_MS);
        else if (received == MonitorReceive::NOTHING)
            m_socket.wait(CMonitorTool::waitTimeoutMs(std::min(monitor.nextExpiry(), nextTickMs),
                                                      m_options.seconds != 0U ? limitMs : -1.0, now),
                          &waitMask);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    monitor.finishAll();
    report(monitor.takeFinished());
    deliver(session.stop(wallSeconds()));
    m_socket.close();

    if (failed)
        return 1;
    if (timeUp && m_options.count != 0U && !countReached()) {
        wxLogError(wxT("Only %u of %u calls arrived within %u seconds"), m_reported, m_options.count,
                   m_options.seconds);
        return 1;
    }
    return 0;
}
