// SPDX-License-Identifier: GPL-2.0-or-later
// How late the datagrams of one transmission arrived against their due times, from the
// receive stamps alone (pure). D-STAR: the headers (five copies to each module) and then each
// frame once per module; frame k is due 20 ms * (k + 1) after the last header, and module A's
// copy is the one measured. DMR: the DMRD packets of one call, burst k due 60 ms * k after a
// reference instant, each burst once, its sequence number one more than the last.
#ifndef VESPERON_BENCH_TRANSMISSIONTIMING_H
#define VESPERON_BENCH_TRANSMISSIONTIMING_H

#include "bench/LatenessFigures.h"
#include "bench/StampedReceiver.h"

#include <cstdint>
#include <string>
#include <vector>

struct DStarTiming {
    int64_t referenceNs = -1; // the last header's arrival
    size_t frames = 0U;
    CLatenessFigures lateness;
    double driftMs = 0.0; // the last frame's lateness
};

struct DMRTiming {
    int64_t firstNs = -1; // the first burst's arrival
    size_t bursts = 0U;
    CLatenessFigures lateness;
};

class CTransmissionTiming {
public:
    static constexpr int64_t DSTAR_FRAME_PERIOD_NS = 20000000;
    static constexpr int64_t DMR_BURST_PERIOD_NS = 60000000;
    static constexpr size_t DSTAR_HEADER_LENGTH = 56U;
    static constexpr size_t DSTAR_FRAME_LENGTH = 27U;
    static constexpr unsigned int DSTAR_HEADER_COPIES = 5U;
    static constexpr size_t DMRD_LENGTH = 55U;
    static constexpr size_t DMRD_SEQUENCE_OFFSET = 4U;

    // Empty when the datagrams are one whole transmission to `modules` modules, each stamped;
    // else what is wrong with them.
    static std::string dstar(const std::vector<StampedDatagram>& datagrams, unsigned int modules,
                             DStarTiming& timing);
    // The DMRD packets among `datagrams` (others, such as pings, are passed over) as one call:
    // burst k is due at `referenceNs` + 60 ms * k, and bursts from `firstMeasured` on are
    // measured (1 when the reference is burst 0's own arrival). A negative reference takes
    // burst 0's arrival. Empty when every burst came once, in order, stamped; else what is wrong.
    static std::string dmr(const std::vector<StampedDatagram>& datagrams, int64_t referenceNs,
                           size_t firstMeasured, DMRTiming& timing);
};

#endif
