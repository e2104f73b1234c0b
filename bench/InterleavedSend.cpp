// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/InterleavedSend.h"

#include "announcer/DMRPacer.h"
#include "announcer/FramePacer.h"
#include "util/ClockWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {
const wxChar* const YOUR_CALL = wxT("CQCQCQ  ");

void sleepUntil(int64_t monotonicNs) {
    const timespec deadline = CClockWait::toTimespec(monotonicNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
} // namespace

void CInterleavedSend::send(CVesperonThread& dstar, const CDMRCall& call, CUDPReaderWriter& dmrSocket,
                            const in_addr& address, unsigned int port) {
    unsigned int ids[MODULE_COUNT];
    for (unsigned int module = 0U; module < MODULE_COUNT; module++)
        ids[module] = CHeaderData::createId();
    CHeaderData header;
    header.setMyCall1(dstar.getCallsign());
    header.setRptCall1(dstar.getGatewayCallsign());
    header.setRptCall2(dstar.getCallsign());
    header.setYourCall(YOUR_CALL);
    header.setDestination(dstar.getGatewayAddress(), G2_DV_PORT);
    header.setMyCall2(CVesperonThread::myCall2(dstar.getLanguage()));
    dstar.sendHeaders(header, ids);

    // One start instant for both grids: right after the headers.
    CFramePacer frames(PACING_DUE_TIME);
    CDMRPacer bursts;
    const unsigned int frameCount = dstar.getFrameCount();
    const size_t burstCount = call.packetCount();
    unsigned int frame = 0U;
    size_t burst = 0U;
    while (frame < frameCount || burst < burstCount) {
        const uint64_t framesDue = frame < frameCount ? frames.due(frame) : frame;
        const uint64_t burstsDue = burst < burstCount ? bursts.due(burst) : burst;
        bool sent = false;
        for (; frame < frameCount && frame < framesDue; frame++, sent = true)
            dstar.sendFrame(frame, ids);
        for (; burst < burstCount && burst < burstsDue; burst++, sent = true) {
            const std::vector<unsigned char> packet = call.packet(burst);
            dmrSocket.write(packet.data(), static_cast<unsigned int>(packet.size()), address, port);
        }
        if (sent)
            continue;
        int64_t next = INT64_MAX;
        if (frame < frameCount)
            next = std::min(next, frames.dueNs(frame));
        if (burst < burstCount)
            next = std::min(next, bursts.dueNs(burst));
        sleepUntil(next);
    }
}
