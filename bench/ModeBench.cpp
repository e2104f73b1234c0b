// SPDX-License-Identifier: GPL-2.0-or-later
// Mode benchmark: whether the D-STAR transmission and the DMR call of a due minute, sent from
// one loop from the same start instant, worsen each other's timing. Three cases, interleaved
// round by round so that a change of the machine's load falls on all of them alike:
//   D-STAR alone       the announcer's own send(), five modules, no DMR side;
//   DMR alone          the same words as one DMR call (CDMRCall) on the CDMRPacer's grid from
//                      a UDP socket of its own;
//   both               the announcer's combined send: the D-STAR transmission and the DMR call
//                      beside it (see measureBoth()).
// For D-STAR: the lateness of each frame (module A's copy) against its due time, 20 ms * (k + 1)
// after the last header's arrival. For DMR: the lateness of each burst against its 60 ms grid,
// burst k due 60 ms * k after the instant burst 0 was due: alone, burst 0's own arrival (so
// bursts from 1 on are measured); beside D-STAR, the last D-STAR header's arrival, the start
// instant the two share. Arrivals are kernel receive stamps on a loopback receiver.
//
// Usage: vesperon-mode-bench [rounds, default 6]
#include "announcer/FramePacer.h"
#include "announcer/VesperonThread.h"
#include "announcer/VoiceMode.h"
#include "bench/DMRCallSender.h"
#include "bench/InterleavedSend.h"
#include "bench/LatenessFigures.h"
#include "bench/StampedReceiver.h"
#include "bench/TransmissionTiming.h"
#include "dmr/DMRCall.h"
#include "tools/voices/VoicePackBuilder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

namespace {

const char* const RECEIVER_ADDRESS = "127.0.0.190";
const uint16_t DSTAR_PORT = 40000U;
// The gateway's own port: in master mode the daemon sends voice to the port a gateway logs in
// from.
const uint16_t DMR_PORT = 62032U;
const unsigned int MODULES = 5U;
const LANGUAGE BENCH_LANGUAGE = LANGUAGE_EN_GB_1;
// Every word as long as a spoken one, about 0.3 s, so that a transmission lasts as long as a
// real announcement (some 3 s).
const unsigned int FRAMES_PER_WORD = 15U;
const unsigned int PAUSES_PER_SIDE = 4U;
const unsigned int PAUSE_FRAMES = 10U;
const int64_t MAX_CLOCK_ADJUSTMENT_NS = 20000;
const unsigned int SETTLE_MS = 100U;

const uint32_t DMR_SOURCE = 10000001U;
const uint32_t DMR_PEER = 10000002U;
const uint32_t DMR_TALKGROUP = 9U;
const unsigned int DMR_SLOT = 2U;
const unsigned int DMR_COLOUR_CODE = 1U;

const int64_t NS_PER_S = 1000000000;

int64_t clockNs(clockid_t clock) {
    timespec now;
    ::clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

// The receive stamps are on the real-time clock and the pacers on the monotonic one: a
// transmission during which the real-time clock was adjusted cannot be measured.
int64_t realtimeMinusMonotonicNs() {
    return clockNs(CLOCK_REALTIME) - clockNs(CLOCK_MONOTONIC);
}

// The frames of every word of the language, one pack for each mode, kept in memory as well
// for the DMR call that is built here.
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
            if (dstar.add(word, frames, error) && dmr.add(word, frames, error))
                m_dmrWords[word] = frames;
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

    // The call the daemon makes of an announcement: its words with four pauses of silence on
    // either side, each word padded to whole bursts.
    CDMRCall call(unsigned int hour, unsigned int minute, uint32_t streamId) const {
        const DMRCallSettings settings = {DMR_SOURCE, DMR_TALKGROUP, DMR_SLOT, DMR_COLOUR_CODE,
                                          DMR_PEER,   streamId,      0U};
        CDMRCall call(settings);
        std::vector<unsigned char> pause;
        for (unsigned int f = 0U; f < PAUSE_FRAMES; f++)
            pause.insert(pause.end(), DMR_SILENCE_FRAME, DMR_SILENCE_FRAME + DMR_AMBE_FRAME_BYTES);
        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            call.addWord(pause.data(), PAUSE_FRAMES);
        for (const wxString& word : CVesperonThread::buildWords(BENCH_LANGUAGE, hour, minute)) {
            const std::map<wxString, AMBEFrames>::const_iterator it = m_dmrWords.find(word);
            if (it != m_dmrWords.end())
                call.addWord(it->second.front().data(), it->second.size());
        }
        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            call.addWord(pause.data(), PAUSE_FRAMES);
        return call;
    }

private:
    std::string m_dir;
    std::map<wxString, AMBEFrames> m_dmrWords;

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
    ModeBench(const std::string& dir, CStampedReceiver& receiver)
        : m_dir(dir), m_receiver(receiver), m_random(static_cast<unsigned int>(clockNs(CLOCK_MONOTONIC))) {
        m_dstar.setGateway(wxT("Q0BENCH"), true, true, true, true, true,
                           wxString::FromUTF8(RECEIVER_ADDRESS));
        m_dstar.setAnnouncements(BENCH_LANGUAGE, FORMAT_VOICE_1, INTERVAL_15_MINUTES);
        wxArrayString dirs;
        dirs.Add(wxString::FromUTF8(dir.c_str()));
        m_dstar.setVoiceDirectories(dirs);
        m_dstar.prepare();
        if (m_dstar.getFormat() == FORMAT_TEXT) {
            std::fprintf(stderr, "vesperon-mode-bench: the D-STAR pack did not load\n");
            std::exit(1);
        }
    }

    // D-STAR alone: the announcer's own send().
    void measureDStar(unsigned int n, CaseFigures& figures) {
        m_receiver.take(DSTAR_PORT);
        const int64_t offset = realtimeMinusMonotonicNs();
        m_dstar.sendTime(roundHour(n), roundMinute(n));
        const std::vector<StampedDatagram> arrivals = settleAndTake(DSTAR_PORT);
        figures.transmissions++;
        if (clockMoved(offset, figures))
            return;
        DStarTiming timing;
        const std::string why = CTransmissionTiming::dstar(arrivals, MODULES, timing);
        if (!why.empty())
            return figures.fault(why);
        addDStar(timing, figures);
    }

    // DMR alone: the call on its own grid from its own socket.
    void measureDMR(unsigned int n, CaseFigures& figures) {
        const CDMRCall call = m_packs.call(roundHour(n), roundMinute(n), m_random());
        m_receiver.take(DMR_PORT);
        const int64_t offset = realtimeMinusMonotonicNs();
        m_dmrSender.send(call, receiverAddress(), DMR_PORT);
        const std::vector<StampedDatagram> arrivals = settleAndTake(DMR_PORT);
        figures.transmissions++;
        if (clockMoved(offset, figures))
            return;
        DMRTiming timing;
        const std::string why = CTransmissionTiming::dmr(arrivals, -1, 1U, timing);
        if (!why.empty())
            return figures.fault(why);
        if (timing.bursts != call.packetCount())
            return figures.fault(std::to_string(timing.bursts) + " of " + std::to_string(call.packetCount()) +
                                 " DMR bursts arrived");
        figures.dmr.add(timing.lateness);
        figures.dmrBursts += timing.bursts;
    }

    // Both from the benchmark's own loop (CInterleavedSend), with the D-STAR frames that
    // measureDStar() built for the same round.
    void measureInterleaved(unsigned int n, CaseFigures& figures) {
        const CDMRCall call = m_packs.call(roundHour(n), roundMinute(n), m_random());
        m_receiver.take(DSTAR_PORT);
        m_receiver.take(DMR_PORT);
        const int64_t offset = realtimeMinusMonotonicNs();
        CInterleavedSend::send(m_dstar, call, m_dmrSocket, receiverAddress(), DMR_PORT);
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
        addBoth(m_receiver.take(DSTAR_PORT), m_receiver.take(DMR_PORT), call, offset, figures);
    }

    bool dmrOpen() const { return m_dmrSender.isOpen() && m_dmrSocketOpen; }

private:
    std::string m_dir;
    BenchPacks m_packs{m_dir};
    CStampedReceiver& m_receiver;
    CVesperonThread m_dstar;
    CDMRCallSender m_dmrSender;
    CUDPReaderWriter m_dmrSocket;
    bool m_dmrSocketOpen = m_dmrSocket.open();
    std::minstd_rand m_random;

    static in_addr receiverAddress() {
        in_addr to;
        ::inet_pton(AF_INET, RECEIVER_ADDRESS, &to);
        return to;
    }

    // One transmission of both modes: D-STAR as alone, DMR against the grid that starts at
    // the last D-STAR header, the start instant the two share.
    void addBoth(const std::vector<StampedDatagram>& dstarArrivals,
                 const std::vector<StampedDatagram>& dmrArrivals, const CDMRCall& call, int64_t offset,
                 CaseFigures& figures) {
        figures.transmissions++;
        if (clockMoved(offset, figures))
            return;
        DStarTiming dstar;
        std::string why = CTransmissionTiming::dstar(dstarArrivals, MODULES, dstar);
        if (!why.empty())
            return figures.fault(why);
        DMRTiming dmr;
        why = CTransmissionTiming::dmr(dmrArrivals, dstar.referenceNs, 1U, dmr);
        if (!why.empty())
            return figures.fault(why);
        if (dmr.bursts != call.packetCount())
            return figures.fault(std::to_string(dmr.bursts) + " of " + std::to_string(call.packetCount()) +
                                 " DMR bursts arrived");
        addDStar(dstar, figures);
        figures.dmr.add(dmr.lateness);
        figures.dmrBursts += dmr.bursts;
        figures.dmrStart.add(static_cast<double>(dmr.firstNs - dstar.referenceNs) / 1e6);
    }

    std::vector<StampedDatagram> settleAndTake(uint16_t port) {
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
        return m_receiver.take(port);
    }

    static bool clockMoved(int64_t offset, CaseFigures& figures) {
        if (std::llabs(realtimeMinusMonotonicNs() - offset) <= MAX_CLOCK_ADJUSTMENT_NS)
            return false;
        figures.clockAdjusted++;
        return true;
    }

    static void addDStar(const DStarTiming& timing, CaseFigures& figures) {
        figures.dstar.add(timing.lateness);
        figures.drift.add(timing.driftMs);
        figures.dstarFrames += timing.frames;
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
    if (rounds == 0U) {
        std::fprintf(stderr, "usage: vesperon-mode-bench [rounds]\n");
        return 1;
    }

    char dirTemplate[] = "/tmp/vesperon-mode-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);

    double load[3] = {0.0, 0.0, 0.0};
    ::getloadavg(load, 3);
    std::printf("vesperon-mode-bench: %u rounds; D-STAR to %s:%u (%u modules), DMR to %s:%u; "
                "load average %.2f %.2f %.2f; %ld CPUs online\n",
                rounds, RECEIVER_ADDRESS, DSTAR_PORT, MODULES, RECEIVER_ADDRESS, DMR_PORT, load[0], load[1],
                load[2], ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf(
        "D-STAR frame k due 20 ms * (k + 1) after the last header's arrival; DMR burst k due 60 ms * k "
        "after burst 0's due instant (alone: its arrival; beside D-STAR: the last D-STAR header's)\n");

    CaseFigures dstarAlone, dmrAlone, both, interleaved;
    CLatenessFigures floor;
    {
        CStampedReceiver receiver(RECEIVER_ADDRESS, {DSTAR_PORT, DMR_PORT});
        receiver.start();
        ModeBench bench(dir, receiver);
        if (!bench.dmrOpen()) {
            std::fprintf(stderr, "vesperon-mode-bench: cannot open a UDP socket for DMR\n");
            return 1;
        }
        for (unsigned int n = 0U; n < rounds; n++) {
            bench.measureDStar(n, dstarAlone);
            bench.measureDMR(n, dmrAlone);
            bench.measureInterleaved(n, interleaved);
            addTimerFloor(static_cast<unsigned int>(dstarAlone.dstarFrames / (n + 1U)), floor);
        }
    }
    ::rmdir(dir.c_str());

    printCase("D-STAR alone", dstarAlone);
    printCase("DMR alone", dmrAlone);
    printCase("both, own loop", interleaved);
    printCase("both", both);
    std::printf("%-22s %s  (bare clock_nanosleep on a 20 ms grid, this machine's floor)\n", "timer wake-up",
                floor.text().c_str());
    return 0;
}
