// SPDX-License-Identifier: GPL-2.0-or-later
// Mode benchmark: whether the D-STAR transmission and the DMR call of a due minute, sent from
// the announcer's one loop from the same start instant, worsen each other's timing. The cases,
// interleaved round by round so that a change of the machine's load falls on all alike:
//   D-STAR alone      the announcer's send() with no other mode, five modules;
//   DMR alone         the same words as one DMR call through the daemon's DMR-only path
//                     (CDMRAnnouncer, sendOutputOnly()), and bare: CDMRCall on a CDMRPacer's
//                     grid from a socket of its own;
//   both              the announcer's combined send(): the call prepared first and started
//                     right after the D-STAR headers, D-STAR first where both fall due;
//   both, own loop    the same from the benchmark's loop (CInterleavedSend), as a reference
//                     for the combined send.
// The DMR side runs as master (dmr=1, the default) on its own loopback address, and the
// receiver logs in to it as the hotspot's gateway with the system's own peer session; or as
// peer (dmr=2) of a master that the receiver plays with the system's master session. Either
// way voice goes where it does in a station. As master the gateway also pings every 100 ms, so
// that the daemon must answer during every call and transmission (the session is served
// between the bursts and frames); the pongs' delays are shown with the cases that run the
// daemon's DMR side. The DMR call of
// the bare loop and the own loop is built by the daemon's CDMRAnnouncer::buildCall(). D-STAR: the lateness of
// each frame (module A's copy) against its due time, 20 ms * (k + 1) after the last header's arrival. DMR:
// the lateness of each burst from burst 1 on against its 60 ms grid, burst k due 60 ms * k after burst 0 was
// due: alone, burst 0's arrival; beside D-STAR, the last D-STAR header's, the start instant the two share.
// Arrivals are kernel receive stamps on a loopback receiver.
//
// Usage: vesperon-mode-bench [rounds, default 6] [master|peer, default master]
#include "announcer/DMRAnnouncer.h"
#include "announcer/FramePacer.h"
#include "announcer/VesperonThread.h"
#include "announcer/VoiceMode.h"
#include "bench/DMRCallSender.h"
#include "bench/DMRLoginPartner.h"
#include "bench/InterleavedSend.h"
#include "bench/LatenessFigures.h"
#include "bench/StampedReceiver.h"
#include "bench/TransmissionTiming.h"
#include "config/DMRSettings.h"
#include "dmr/DMRCall.h"
#include "dmr/DMRPeerSession.h"
#include "tools/voices/VoicePackBuilder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

namespace {

const char* const RECEIVER_ADDRESS = "127.0.30.190";
const uint16_t DSTAR_PORT = 40000U;
// The gateway's own port: a master sends voice to the port its gateway logs in from.
const uint16_t DMR_PORT = 62032U;
const char* const MASTER_ADDRESS = "127.0.30.191";
const unsigned int MASTER_PORT = 62031U;
const char* const DMR_PASSWORD = "benchpass";
const unsigned int MODULES = 5U;
const LANGUAGE BENCH_LANGUAGE = LANGUAGE_EN_GB_1;
// Every word about as long as a spoken one, 0.3 s, so that a transmission lasts as long as a
// real announcement (some 3 s).
const unsigned int FRAMES_PER_WORD = 15U;
const int64_t MAX_CLOCK_ADJUSTMENT_NS = 20000;
const unsigned int SETTLE_MS = 100U;
const int LOGIN_WAIT_S = 20;
// As master, the gateway pings this often beside its session's pings, so that every call has
// pings to answer while it is sent (a real gateway pings every 10 s).
const int GATEWAY_PING_MS = 100;

const uint32_t DMR_SOURCE = 10000001U;
const uint32_t DMR_PEER_ID = 10000002U;
const uint32_t DMR_GATEWAY_ID = 10000003U;
const uint32_t DMR_TALKGROUP = 9U;
const unsigned int DMR_SLOT = 2U;
const unsigned int DMR_COLOUR_CODE = 1U;

const int64_t NS_PER_S = 1000000000;

int64_t clockNs(clockid_t clock) {
    timespec now;
    ::clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

int64_t nowS() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The receive stamps are on the real-time clock and the pacers on the monotonic one: a
// transmission during which the real-time clock was adjusted cannot be measured.
int64_t realtimeMinusMonotonicNs() {
    return clockNs(CLOCK_REALTIME) - clockNs(CLOCK_MONOTONIC);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "vesperon-mode-bench: %s\n", why.c_str());
    std::exit(1);
}

in_addr receiverAddress() {
    in_addr to;
    ::inet_pton(AF_INET, RECEIVER_ADDRESS, &to);
    return to;
}

// The frames of every word of the language, one pack for each mode.
class BenchPacks {
public:
    explicit BenchPacks(const std::string& dir) : m_dir(dir) {
        const wxArrayString words = announcedWords();
        CVoicePackBuilder dstar(VOICE_MODE_DSTAR);
        CVoicePackBuilder dmr(VOICE_MODE_DMR);
        for (const wxString& word : words) {
            const AMBEFrames base = CVoicePackBuilder::demoFrames(word);
            AMBEFrames frames;
            for (unsigned int f = 0U; f < FRAMES_PER_WORD; f++)
                frames.push_back(base[f % base.size()]);
            wxString error;
            dstar.add(word, frames, error);
            dmr.add(word, frames, error);
        }
        wxString error;
        const wxString where = wxString::FromUTF8(dir.c_str());
        if (!dstar.write(where, CVesperonThread::voiceFileStem(BENCH_LANGUAGE, VOICE_MODE_DSTAR), error) ||
            !dmr.write(where, CVesperonThread::voiceFileStem(BENCH_LANGUAGE, VOICE_MODE_DMR), error)) {
            std::fprintf(stderr, "vesperon-mode-bench: cannot write the voice packs: %s\n",
                         static_cast<const char*>(error.utf8_str()));
            std::exit(1);
        }
    }
    ~BenchPacks() {
        for (VOICE_MODE mode : {VOICE_MODE_DSTAR, VOICE_MODE_DMR}) {
            const std::string stem = CVesperonThread::voiceFileStem(BENCH_LANGUAGE, mode).ToStdString();
            ::unlink((m_dir + "/" + stem + ".ambe").c_str());
            ::unlink((m_dir + "/" + stem + ".indx").c_str());
        }
    }

private:
    std::string m_dir;

    // Every word an announcement in the language says.
    static wxArrayString announcedWords() {
        std::map<wxString, bool> seen;
        wxArrayString words;
        for (unsigned int hour = 0U; hour < 24U; hour++) {
            for (unsigned int minute = 0U; minute < 60U; minute += 15U) {
                for (const wxString& word : CVesperonThread::buildWords(BENCH_LANGUAGE, hour, minute)) {
                    if (!seen[word]) {
                        seen[word] = true;
                        words.Add(word);
                    }
                }
            }
        }
        return words;
    }
};

struct CaseFigures {
    unsigned int transmissions = 0U;
    unsigned int broken = 0U;
    unsigned int clockAdjusted = 0U;
    std::string lastFault;
    CLatenessFigures dstar;
    CLatenessFigures drift;
    CLatenessFigures dmr;
    // Beside D-STAR: the first DMR burst's arrival after the last D-STAR header's.
    CLatenessFigures dmrStart;
    size_t dstarFrames = 0U;
    size_t dmrBursts = 0U;
    // The gateway's pings during the case: how long each pong took.
    CLatenessFigures pong;
    size_t pingsUnanswered = 0U;

    void fault(const std::string& why) {
        broken++;
        lastFault = why;
    }
};

// The announcement of round n: the hours and quarters in turn, so that lengths vary.
unsigned int roundHour(unsigned int n) {
    return 12U + n % 12U;
}
unsigned int roundMinute(unsigned int n) {
    return (n % 4U) * 15U;
}

class ModeBench {
public:
    // The receiver is started once the DMR master is open, so that the gateway's first login
    // finds it.
    ModeBench(const std::string& dir, CStampedReceiver& receiver, CDMRLoginPartner& partner, DMR_MODE mode)
        : m_dir(dir), m_receiver(receiver), m_partner(partner), m_dmr(dmrSettings(mode), "bench"),
          m_random(static_cast<unsigned int>(clockNs(CLOCK_MONOTONIC))) {
        wxArrayString dirs;
        dirs.Add(wxString::FromUTF8(dir.c_str()));
        m_dstar.setGateway(wxT("Q0BENCH"), true, true, true, true, true,
                           wxString::FromUTF8(RECEIVER_ADDRESS));
        m_dstar.setAnnouncements(BENCH_LANGUAGE, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
        m_dstar.setVoiceDirectories(dirs);
        m_dstar.setSystemVoiceDirectory(dirs[0]);
        m_dstar.prepare();
        if (m_dstar.getFormat() == FORMAT_TEXT)
            fail("the D-STAR pack did not load");
        m_dmr.setVoiceDirectories(dirs, dirs[0]);
        m_dmr.setVoice(BENCH_LANGUAGE, FORMAT_VOICE_1);
        if (!m_dmr.open(nowS()) || !m_dmrSender.isOpen() || !m_dmrSocketOpen)
            fail("cannot open the DMR sockets");
    }

    // The gateway's side of the login: the system's own peer session, from the receiver's port.
    static DMRPeerSettings gatewaySettings() {
        DMRPeerSettings settings = DMRPeerSettings();
        settings.id = DMR_GATEWAY_ID;
        settings.password = DMR_PASSWORD;
        settings.callsign = "Q0BENCH";
        settings.colourCode = DMR_COLOUR_CODE;
        settings.slots = DMR_SLOT;
        settings.packageId = "bench";
        return settings;
    }
    static SessionAddress masterAddress() {
        in_addr ip;
        ::inet_pton(AF_INET, MASTER_ADDRESS, &ip);
        return SessionAddress{ntohl(ip.s_addr), MASTER_PORT};
    }

    // Gives the DMR side its turns, as the daemon's loop does between announcements, until a
    // gateway is logged in and may take voice; empty then, else why not.
    std::string waitForGateway(int seconds) {
        const int64_t until = nowS() + seconds;
        SessionAddress to = {0U, 0U};
        wxString why;
        for (;;) {
            serviceFor(SERVICE_STEP_MS);
            why = m_dmr.whyNotSending(nowS(), to);
            if (why.IsEmpty() || nowS() >= until)
                break;
        }
        return std::string(why.utf8_str());
    }

    // D-STAR alone: the announcer's send() with no other mode beside it, as before DMR.
    void measureDStar(unsigned int n, CaseFigures& figures) {
        m_dstar.setModeOutput(nullptr);
        startCase();
        m_dstar.sendTime(roundHour(n), roundMinute(n));
        settle();
        figures.transmissions++;
        if (clockMoved(figures))
            return;
        DStarTiming timing;
        const std::string why = CTransmissionTiming::dstar(m_receiver.take(DSTAR_PORT), MODULES, timing);
        if (!why.empty())
            return figures.fault(why);
        addDStar(timing, figures);
    }

    // DMR alone: the daemon's path of a station with no D-STAR module (sendOutputOnly()). No
    // D-STAR pacer ever runs on such a thread: the path lowers the timer slack itself, and
    // this thread's is put back to the kernel's default first so that the case shows it.
    void measureDMR(unsigned int n, CaseFigures& figures) {
        if (!prepareCall(n, figures))
            return;
        ::prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
        startCase();
        m_dstar.sendOutputOnly();
        settle();
        addPongs(figures);
        m_dstar.setModeOutput(nullptr);
        addDMRAlone(m_receiver.take(DMR_PORT), expectedBursts(n), figures);
    }

    // DMR alone, bare: CDMRCall, CDMRPacer and a socket of its own, with the 1 ns timer slack.
    void measureBareDMR(unsigned int n, CaseFigures& figures) {
        const std::unique_ptr<CDMRCall> made = buildCall(n, m_random());
        const CDMRCall& call = *made;
        startCase();
        m_dmrSender.send(call, receiverAddress(), DMR_PORT);
        settle();
        addDMRAlone(m_receiver.take(DMR_PORT), call.packetCount(), figures);
    }

    // Both: the daemon's combined send(), the call prepared first and started right after the
    // D-STAR headers, as at a due minute.
    void measureBoth(unsigned int n, CaseFigures& figures) {
        if (!prepareCall(n, figures))
            return;
        startCase();
        m_dstar.send(CVesperonThread::buildWords(BENCH_LANGUAGE, roundHour(n), roundMinute(n)), roundHour(n),
                     roundMinute(n));
        settle();
        addPongs(figures);
        m_dstar.setModeOutput(nullptr);
        addBoth(expectedBursts(n), figures);
    }

    // Both from the benchmark's own loop (CInterleavedSend), with the D-STAR frames that the
    // last send() built (this round's or the one before).
    void measureInterleaved(unsigned int n, CaseFigures& figures) {
        const std::unique_ptr<CDMRCall> made = buildCall(n, m_random());
        const CDMRCall& call = *made;
        startCase();
        CInterleavedSend::send(m_dstar, call, m_dmrSocket, receiverAddress(), DMR_PORT);
        settle();
        addBoth(call.packetCount(), figures);
    }

    // The frames of the last D-STAR transmission, so that the timer's floor is taken over as
    // many periods.
    unsigned int frameCount() const { return m_dstar.getFrameCount(); }

private:
    static const int SERVICE_STEP_MS = 10;

    std::string m_dir;
    BenchPacks m_packs{m_dir};
    CStampedReceiver& m_receiver;
    CDMRLoginPartner& m_partner;
    CVesperonThread m_dstar;
    CDMRAnnouncer m_dmr;
    CDMRCallSender m_dmrSender;
    CUDPReaderWriter m_dmrSocket;
    bool m_dmrSocketOpen = m_dmrSocket.open();
    std::minstd_rand m_random;
    int64_t m_clockOffset = 0;

    // As master the daemon's DMR side listens on an address of its own; as peer it logs in to
    // the receiver's master.
    static CDMRSettings dmrSettings(DMR_MODE mode) {
        CDMRSettings settings;
        settings.setMode(mode);
        settings.setAddress(wxString::FromUTF8(mode == DMR_MASTER ? MASTER_ADDRESS : RECEIVER_ADDRESS));
        settings.setPort(mode == DMR_MASTER ? MASTER_PORT : DMR_PORT);
        settings.setPassword(wxString::FromUTF8(DMR_PASSWORD));
        settings.setId(DMR_PEER_ID);
        settings.setSource(DMR_SOURCE);
        settings.setTalkgroup(DMR_TALKGROUP);
        settings.setSlot(DMR_SLOT);
        settings.setColourCode(DMR_COLOUR_CODE);
        settings.setStationCallsign(wxT("Q0BENCH"));
        return settings;
    }

    // The call of round n on the daemon's DMR side, with the thread set to send it.
    bool prepareCall(unsigned int n, CaseFigures& figures) {
        serviceFor(0);
        const wxArrayString words = CVesperonThread::buildWords(BENCH_LANGUAGE, roundHour(n), roundMinute(n));
        if (!m_dmr.prepareCall(roundHour(n), roundMinute(n), words, nowS())) {
            figures.transmissions++;
            figures.fault("no DMR call: " + waitForGateway(0));
            return false;
        }
        m_dstar.setModeOutput(&m_dmr);
        return true;
    }

    // Round n's call as the daemon builds it (CDMRAnnouncer::buildCall(), which prepareCall()
    // sends), for the cases that send it from the benchmark's own loops.
    std::unique_ptr<CDMRCall> buildCall(unsigned int n, uint32_t streamId) const {
        wxArrayString spoken;
        wxArrayString leftOut;
        std::unique_ptr<CDMRCall> call =
            m_dmr.buildCall(CVesperonThread::buildWords(BENCH_LANGUAGE, roundHour(n), roundMinute(n)),
                            streamId, spoken, leftOut);
        if (!call)
            fail("the DMR pack has none of the words of the announcement");
        return call;
    }

    // The bursts of round n's call.
    size_t expectedBursts(unsigned int n) const { return buildCall(n, 1U)->packetCount(); }

    void serviceFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            m_dmr.service(nowS());
            if (ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
    }

    void startCase() {
        m_receiver.take(DSTAR_PORT);
        m_receiver.take(DMR_PORT);
        size_t unanswered = 0U;
        m_partner.takePongDelays(unanswered);
        m_clockOffset = realtimeMinusMonotonicNs();
    }

    // The last datagrams arrive, and the DMR side answers the gateway's pings meanwhile.
    void settle() { serviceFor(static_cast<int>(SETTLE_MS)); }

    // The pongs of the gateway's pings since the case started (the settling time included), for
    // the cases that run the daemon's DMR side; in the others nothing serves its session.
    void addPongs(CaseFigures& figures) {
        size_t unanswered = 0U;
        for (const double delay : m_partner.takePongDelays(unanswered))
            figures.pong.add(delay);
        figures.pingsUnanswered += unanswered;
    }

    bool clockMoved(CaseFigures& figures) const {
        if (std::llabs(realtimeMinusMonotonicNs() - m_clockOffset) <= MAX_CLOCK_ADJUSTMENT_NS)
            return false;
        figures.clockAdjusted++;
        return true;
    }

    static void addDStar(const DStarTiming& timing, CaseFigures& figures) {
        figures.dstar.add(timing.lateness);
        figures.drift.add(timing.driftMs);
        figures.dstarFrames += timing.frames;
    }

    static bool wholeCall(const DMRTiming& timing, size_t expected, CaseFigures& figures) {
        if (timing.bursts == expected)
            return true;
        figures.fault(std::to_string(timing.bursts) + " of " + std::to_string(expected) +
                      " DMR bursts arrived");
        return false;
    }

    void addDMRAlone(const std::vector<StampedDatagram>& arrivals, size_t expected,
                     CaseFigures& figures) const {
        figures.transmissions++;
        if (clockMoved(figures))
            return;
        DMRTiming timing;
        const std::string why = CTransmissionTiming::dmr(arrivals, -1, 1U, timing);
        if (!why.empty())
            return figures.fault(why);
        if (!wholeCall(timing, expected, figures))
            return;
        figures.dmr.add(timing.lateness);
        figures.dmrBursts += timing.bursts;
    }

    // One transmission of both modes: D-STAR as alone, DMR against the grid that starts at
    // the last D-STAR header, the start instant the two share.
    void addBoth(size_t expected, CaseFigures& figures) {
        const std::vector<StampedDatagram> dstarArrivals = m_receiver.take(DSTAR_PORT);
        const std::vector<StampedDatagram> dmrArrivals = m_receiver.take(DMR_PORT);
        figures.transmissions++;
        if (clockMoved(figures))
            return;
        DStarTiming dstar;
        std::string why = CTransmissionTiming::dstar(dstarArrivals, MODULES, dstar);
        if (!why.empty())
            return figures.fault(why);
        DMRTiming dmr;
        why = CTransmissionTiming::dmr(dmrArrivals, dstar.referenceNs, 1U, dmr);
        if (!why.empty())
            return figures.fault(why);
        if (!wholeCall(dmr, expected, figures))
            return;
        addDStar(dstar, figures);
        figures.dmr.add(dmr.lateness);
        figures.dmrBursts += dmr.bursts;
        figures.dmrStart.add(static_cast<double>(dmr.firstNs - dstar.referenceNs) / 1e6);
    }
};

// The machine's own floor: a bare absolute clock_nanosleep to each due time of a 20 ms grid,
// with the timer slack the pacers use. No sender that sleeps can do better.
void addTimerFloor(unsigned int periods, CLatenessFigures& floor) {
    ::prctl(PR_SET_TIMERSLACK, CFramePacer::DUE_TIME_TIMER_SLACK_NS, 0UL, 0UL, 0UL);
    const int64_t start = clockNs(CLOCK_MONOTONIC);
    for (unsigned int k = 0U; k < periods; k++) {
        const int64_t due = start + CTransmissionTiming::DSTAR_FRAME_PERIOD_NS * static_cast<int64_t>(k + 1U);
        const timespec deadline = {static_cast<time_t>(due / NS_PER_S), static_cast<long>(due % NS_PER_S)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        floor.add(static_cast<double>(clockNs(CLOCK_MONOTONIC) - due) / 1e6);
    }
}

void printCase(const char* name, const CaseFigures& f) {
    std::printf("%-22s %3u sent", name, f.transmissions);
    if (f.broken > 0U || f.clockAdjusted > 0U)
        std::printf(" (%u not measured: %s; clock adjusted %u)", f.broken, f.lastFault.c_str(),
                    f.clockAdjusted);
    std::printf("\n");
    if (f.dstar.count() > 0U)
        std::printf("  D-STAR frames  %s  drift max %.3f ms\n", f.dstar.text().c_str(), f.drift.maximum());
    if (f.dmr.count() > 0U)
        std::printf("  DMR bursts     %s\n", f.dmr.text().c_str());
    if (f.pong.count() > 0U || f.pingsUnanswered > 0U)
        std::printf("  gateway pongs  %s  unanswered %zu\n", f.pong.text().c_str(), f.pingsUnanswered);
    if (f.dmrStart.count() > 0U)
        std::printf("  DMR burst 0 after the last D-STAR header: mean %.3f max %.3f ms\n", f.dmrStart.mean(),
                    f.dmrStart.maximum());
}

} // namespace

int main(int argc, char** argv) {
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxLog::EnableLogging(false);

    const unsigned int rounds = argc > 1 ? static_cast<unsigned int>(std::atoi(argv[1])) : 6U;
    const std::string modeName = argc > 2 ? argv[2] : "master";
    if (rounds == 0U || (modeName != "master" && modeName != "peer")) {
        std::fprintf(stderr, "usage: vesperon-mode-bench [rounds] [master|peer]\n");
        return 1;
    }
    const DMR_MODE mode = modeName == "master" ? DMR_MASTER : DMR_PEER;

    char dirTemplate[] = "/tmp/vesperon-mode-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);

    double load[3] = {0.0, 0.0, 0.0};
    ::getloadavg(load, 3);
    std::printf("vesperon-mode-bench: %u rounds; D-STAR to %s:%u (%u modules); ", rounds, RECEIVER_ADDRESS,
                DSTAR_PORT, MODULES);
    if (mode == DMR_MASTER)
        std::printf("DMR master on %s:%u, its gateway on %s:%u", MASTER_ADDRESS, MASTER_PORT,
                    RECEIVER_ADDRESS, DMR_PORT);
    else
        std::printf("DMR peer of the master on %s:%u", RECEIVER_ADDRESS, DMR_PORT);
    std::printf("; load average %.2f %.2f %.2f; %ld CPUs online\n", load[0], load[1], load[2],
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf(
        "D-STAR frame k due 20 ms * (k + 1) after the last header's arrival; DMR burst k (from 1) due "
        "60 ms * k after burst 0's due instant (alone: its arrival; beside D-STAR: the last D-STAR "
        "header's)\n");

    CaseFigures dstarAlone, dmrAlone, bareDMR, both, interleaved;
    CLatenessFigures floor;
    {
        CStampedReceiver receiver(RECEIVER_ADDRESS, {DSTAR_PORT, DMR_PORT});
        std::unique_ptr<CDMRLoginPartner> partner(
            mode == DMR_MASTER ? new CDMRLoginPartner(receiver, DMR_PORT, ModeBench::gatewaySettings(),
                                                      ModeBench::masterAddress())
                               : new CDMRLoginPartner(receiver, DMR_PORT, DMR_PASSWORD));
        partner->attach();
        partner->pingEvery(GATEWAY_PING_MS);
        ModeBench bench(dir, receiver, *partner, mode);
        receiver.start();
        const std::string why = bench.waitForGateway(LOGIN_WAIT_S);
        if (!why.empty())
            fail("the DMR login did not complete: " + why);
        // Each round starts with another case, so that no case always follows the same one.
        const std::vector<std::function<void(unsigned int)>> cases = {
            [&](unsigned int n) { bench.measureDStar(n, dstarAlone); },
            [&](unsigned int n) { bench.measureBoth(n, both); },
            [&](unsigned int n) { bench.measureDMR(n, dmrAlone); },
            [&](unsigned int n) { bench.measureBareDMR(n, bareDMR); },
            [&](unsigned int n) { bench.measureInterleaved(n, interleaved); },
            [&](unsigned int) { addTimerFloor(bench.frameCount(), floor); },
        };
        for (unsigned int n = 0U; n < rounds; n++) {
            for (size_t c = 0U; c < cases.size(); c++)
                cases[(c + n) % cases.size()](n);
        }
        // Before the partner goes: the receiving thread runs its handler and tick.
        receiver.stop();
    }
    ::rmdir(dir.c_str());

    printCase("D-STAR alone", dstarAlone);
    printCase("DMR alone", dmrAlone);
    printCase("DMR alone, bare loop", bareDMR);
    printCase("both", both);
    printCase("both, own loop", interleaved);
    std::printf("%-22s %s  (bare clock_nanosleep on a 20 ms grid, this machine's floor)\n", "timer wake-up",
                floor.text().c_str());
    return 0;
}
