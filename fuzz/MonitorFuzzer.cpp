// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the monitor's receiving side, which takes whatever arrives on its port. The
// input is a run of records: a control byte, a length byte and that many datagram bytes. The
// control byte's low two bits pick one of four senders and its upper six bits advance the
// clock by 0 to 63 ms; control 0xFF instead lets the silence timeout finish quiet streams.
// A small voice pack's words are recognised in every transmission. Every datagram goes to
// the DMR side of the monitor too, which takes the same port's worth of anything.
//
// Checked: a datagram is malformed exactly when it comes with a reason, the monitor's count
// agrees, receive() agrees with the pure classify(), and once everything is finished no
// stream is left open, no more streams are open at once than the cap, every report is
// consistent (and keeps no more frames than it may) and none is handed out twice; the same of
// the DMR side's calls.
#include "FuzzSupport.h"

#include "tools/monitor/DMRMonitor.h"
#include "tools/monitor/G2Monitor.h"
#include "tools/monitor/WordRecogniser.h"

#include <arpa/inet.h>
#include <cstdint>
#include <vector>

namespace {

const uint8_t CONTROL_EXPIRE = 0xFFU;
const unsigned int SENDERS = 4U;
const unsigned int FIRST_PORT = 40000U;
const double SILENCE_MS = 200.0;

// Two words whose frames are bytes a fuzzer can find: a run of one byte value each.
CWordRecogniser makeRecogniser() {
    std::vector<CPackWord> words(2U);
    for (size_t w = 0U; w < words.size(); w++) {
        words[w].word = w == 0U ? wxT("one") : wxT("two");
        AMBEFrame frame;
        frame.fill(static_cast<unsigned char>(0x11U * (w + 1U)));
        words[w].frames.assign(2U + w, frame);
    }
    return CWordRecogniser(words);
}

void checkSummary(const CTransmissionSummary& summary) {
    if (summary.hasText && summary.text.length() != SLOW_DATA_TEXT_LENGTH)
        fuzz::fail("a report's text is not 20 characters long");
    if (summary.lateness.valid && summary.frames == 0U)
        fuzz::fail("a report has frame timing but no frames");
    if (summary.endSeen && summary.frames == 0U)
        fuzz::fail("a report saw an end frame but no frames");
    if (summary.durationMs < 0.0)
        fuzz::fail("a report lasted less than nothing");
    if (summary.hasHeader != (summary.headerRepeats > 0U))
        fuzz::fail("a report's header and header count disagree");
    if (summary.framesKept > summary.frames || summary.framesKept > REPORT_KEPT_FRAMES)
        fuzz::fail("a report kept more frames than it had or than it may");
}

void checkCall(const CDMRCallSummary& call) {
    if (call.packetsKept > call.packets || call.packetsKept > DMR_KEPT_PACKETS)
        fuzz::fail("a call kept more packets than it had or than it may");
    if (call.headers + call.terminators + call.voiceBursts > call.packets)
        fuzz::fail("a call counted more bursts than packets");
    if (call.superframes > call.voiceBursts || call.embeddedLCs > call.voiceBursts)
        fuzz::fail("a call counted more superframes or embedded LCs than voice bursts");
    if (call.headerChecksFailed > call.headers || call.terminatorChecksFailed > call.terminators)
        fuzz::fail("a call failed more checks than it had bursts");
    if (call.durationMs < 0.0)
        fuzz::fail("a call lasted less than nothing");
}

// The DMR side of one datagram: receive() agrees with classify(), and the cap holds.
unsigned int feedDMR(CDMRMonitor& monitor, const std::vector<unsigned char>& datagram, const in_addr& address,
                     unsigned int port, double nowMs, std::vector<CDMRCallSummary>& calls) {
    wxString reason;
    wxString classified;
    CHomebrewPacket packet;
    const unsigned int length = static_cast<unsigned int>(datagram.size());
    const DMRDatagramKind kind = monitor.receive(datagram.data(), length, address, port, nowMs, reason);
    if (kind != CDMRMonitor::classify(datagram.data(), length, packet, classified) || reason != classified)
        fuzz::fail("the DMR side's receive and classify disagree");
    if ((kind == DMRDatagramKind::MALFORMED) == reason.empty())
        fuzz::fail("a malformed DMR datagram without a reason, or a reason for a good one");
    if (monitor.getOpenCount() > DMR_MAX_OPEN_CALLS)
        fuzz::fail("more DMR calls open than the cap");
    const std::vector<CDMRCallSummary> finished = monitor.takeFinished();
    calls.insert(calls.end(), finished.begin(), finished.end());
    return kind == DMRDatagramKind::MALFORMED ? 1U : 0U;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CWordRecogniser recogniser = makeRecogniser();
    CG2Monitor monitor(&recogniser, SILENCE_MS);
    CDMRMonitor dmr(&recogniser, SILENCE_MS, SILENCE_MS / 4.0);
    double nowMs = 0.0;
    unsigned int malformed = 0U;
    unsigned int dmrMalformed = 0U;
    std::vector<CTransmissionSummary> summaries;
    std::vector<CDMRCallSummary> calls;

    size_t at = 0U;
    while (at < size) {
        const uint8_t control = data[at++];
        if (control == CONTROL_EXPIRE) {
            monitor.expire(nowMs);
            dmr.expire(nowMs);
            continue;
        }
        const size_t wanted = at < size ? data[at++] : 0U;
        const unsigned int length = static_cast<unsigned int>(std::min(wanted, size - at));
        // A copy of just the datagram, so that a read past its end is the sanitizer's to see.
        const std::vector<unsigned char> datagram(data + at, data + at + length);
        at += length;

        nowMs += static_cast<double>(control >> 2);
        in_addr address;
        address.s_addr = htonl(0x7F000001U + (control & (SENDERS - 1U)));
        const unsigned int port = FIRST_PORT + (control & (SENDERS - 1U));

        wxString reason;
        wxString classified;
        const G2DatagramKind kind = monitor.receive(datagram.data(), length, address, port, nowMs, reason);
        if (kind != CG2Monitor::classify(datagram.data(), length, classified) || reason != classified)
            fuzz::fail("receive and classify disagree");
        if ((kind == G2DatagramKind::MALFORMED) == reason.empty())
            fuzz::fail("a malformed datagram without a reason, or a reason for a good one");
        malformed += kind == G2DatagramKind::MALFORMED ? 1U : 0U;

        if (monitor.getOpenCount() > MAX_OPEN_STREAMS)
            fuzz::fail("more streams open than the cap");

        const std::vector<CTransmissionSummary> finished = monitor.takeFinished();
        summaries.insert(summaries.end(), finished.begin(), finished.end());

        dmrMalformed += feedDMR(dmr, datagram, address, port, nowMs, calls);
    }

    if (dmr.getMalformedCount() != dmrMalformed)
        fuzz::fail("the DMR side's malformed count is off");
    dmr.finishAll();
    if (dmr.getOpenCount() != 0U)
        fuzz::fail("a DMR call is still open after finishAll");
    const std::vector<CDMRCallSummary> lastCalls = dmr.takeFinished();
    calls.insert(calls.end(), lastCalls.begin(), lastCalls.end());
    if (!dmr.takeFinished().empty())
        fuzz::fail("a finished DMR call was handed out twice");
    for (const CDMRCallSummary& call : calls)
        checkCall(call);

    if (monitor.getMalformedCount() != malformed)
        fuzz::fail("the malformed count is off");
    monitor.finishAll();
    if (monitor.getOpenCount() != 0U)
        fuzz::fail("a stream is still open after finishAll");
    const std::vector<CTransmissionSummary> rest = monitor.takeFinished();
    summaries.insert(summaries.end(), rest.begin(), rest.end());
    if (!monitor.takeFinished().empty())
        fuzz::fail("a finished transmission was handed out twice");
    for (const CTransmissionSummary& summary : summaries)
        checkSummary(summary);
    return 0;
}
