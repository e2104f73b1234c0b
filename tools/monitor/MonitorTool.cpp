// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorTool.h"

#include "announcer/VesperonThread.h"
#include "net/UDPReaderWriter.h"
#include "tools/monitor/MonitorSocket.h"
#include "tools/monitor/ReportFormatter.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    CMonitorTool::requestStop();
}

// Larger than any UDP datagram, so that every datagram is seen at its true length.
const unsigned int RECEIVE_BUFFER_LENGTH = 65536U;
// After a failed read, before the next: an error that persists is not read in a busy loop.
const unsigned long ERROR_PAUSE_MS = 1UL;
const double MS_PER_SECOND = 1000.0;
const unsigned int MAX_PORT = 65535U;
// Receiving that has failed for this long, with no datagram in between, is given up.
const double PERSISTENT_ERROR_MS = 1000.0;

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write(FILE* out, const std::string& text) {
    ::fwrite(text.data(), 1U, text.size(), out);
    ::fflush(out);
}
} // namespace

CMonitorTool::CMonitorTool(const CMonitorOptions& options, FILE* out)
    : m_options(options), m_out(out), m_reported(0U) {}

void CMonitorTool::requestStop() {
    stopRequested = 1;
}

void CMonitorTool::installStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool CMonitorTool::isStopRequested() {
    return stopRequested != 0;
}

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

int CMonitorTool::waitTimeoutMs(double nextExpiryMs, double limitMs, double nowMs) {
    double wake = nextExpiryMs;
    if (limitMs >= 0.0 && limitMs < wake)
        wake = limitMs;
    if (std::isinf(wake))
        return -1;
    if (wake <= nowMs)
        return 0;
    // Rounded up: waking a fraction of a millisecond early would only wait again.
    const double ms = std::ceil(wake - nowMs);
    return ms > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

bool CMonitorTool::countReached() const {
    return m_options.count != 0U && m_reported >= m_options.count;
}

bool CMonitorTool::report(const std::vector<CTransmissionSummary>& finished) {
    for (const CTransmissionSummary& summary : finished) {
        if (countReached())
            return false;
        m_reported++;
        if (m_options.json)
            write(m_out, CReportFormatter::json(summary) + "\n");
        else
            write(m_out, CReportFormatter::text(summary, m_reported));
    }
    return !countReached();
}

// With -json the reports stay pure JSON lines, and malformed datagrams are told on the
// console instead; the next report counts them either way.
void CMonitorTool::reportMalformed(unsigned int length, const wxString& source, const wxString& reason) {
    const std::string line = CReportFormatter::malformedLine(length, source, reason);
    if (m_options.json)
        wxLogMessage(wxT("%s"), wxString::FromUTF8(line.c_str()));
    else
        write(m_out, line + "\n");
}

int CMonitorTool::run() {
    std::unique_ptr<CWordRecogniser> recogniser;
    if (!m_options.voices.IsEmpty()) {
        CVoicePackReader pack;
        if (!pack.load(m_options.voices, m_options.language))
            return 1;
        const std::vector<CPackWord> words = pack.getWords();
        recogniser.reset(new CWordRecogniser(words));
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

    CG2Monitor monitor(recogniser.get());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[RECEIVE_BUFFER_LENGTH]);
    const Clock::time_point start = Clock::now();
    const double limitMs = m_options.seconds * MS_PER_SECOND;
    bool failed = false;
    bool timeUp = false;
    bool inErrors = false;
    double errorsSince = 0.0;

    // The stop signals are taken only while the monitor waits for the socket, so that one that
    // comes just before the wait still ends it at once.
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    while (stopRequested == 0 && !countReached()) {
        in_addr address;
        unsigned int port = 0U;
        unsigned int length = 0U;
        const MonitorReceive received =
            socket.receive(buffer.get(), RECEIVE_BUFFER_LENGTH, length, address, port, error);
        const double now = elapsedMs(start);
        // A passing error (an ICMP report, memory) is told once; only reads that keep failing,
        // one after another for a while, end the monitor.
        if (received == MonitorReceive::FAILED && !inErrors) {
            wxLogError(wxT("Cannot receive on %s:%u: %s"), m_options.host, m_options.port, error);
            inErrors = true;
            errorsSince = now;
        } else if (received == MonitorReceive::FAILED && now - errorsSince >= PERSISTENT_ERROR_MS) {
            failed = true;
            break;
        } else if (received != MonitorReceive::FAILED) {
            inErrors = false;
        }
        // An empty datagram is one too: malformed, counted and shown.
        if (received == MonitorReceive::DATAGRAM) {
            wxString reason;
            if (monitor.receive(buffer.get(), length, address, port, now, reason) ==
                G2DatagramKind::MALFORMED)
                reportMalformed(length, CG2Monitor::formatSource(address, port), reason);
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
            socket.wait(waitTimeoutMs(monitor.nextExpiry(), m_options.seconds != 0U ? limitMs : -1.0, now),
                        &waitMask);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    monitor.finishAll();
    report(monitor.takeFinished());
    socket.close();

    if (failed)
        return 1;
    if (timeUp && m_options.count != 0U && !countReached()) {
        wxLogError(wxT("Only %u of %u transmissions arrived within %u seconds"), m_reported, m_options.count,
                   m_options.seconds);
        return 1;
    }
    return 0;
}
