// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/TransmissionTiming.h"

#include <cstring>

namespace {
const double NS_PER_MS = 1e6;
const char DMRD_TAG[] = "DMRD";
const size_t DMRD_TAG_LENGTH = 4U;
const unsigned int SEQUENCE_MODULUS = 256U;

bool isDMRD(const StampedDatagram& datagram) {
    return datagram.bytes.size() == CTransmissionTiming::DMRD_LENGTH &&
           std::memcmp(datagram.bytes.data(), DMRD_TAG, DMRD_TAG_LENGTH) == 0;
}
} // namespace

std::string CTransmissionTiming::dstar(const std::vector<StampedDatagram>& datagrams, unsigned int modules,
                                       DStarTiming& timing) {
    const size_t headers = static_cast<size_t>(modules) * DSTAR_HEADER_COPIES;
    if (modules == 0U || datagrams.size() <= headers || (datagrams.size() - headers) % modules != 0U)
        return std::to_string(datagrams.size()) + " D-STAR datagrams, not headers and whole frame groups";
    for (size_t i = 0U; i < datagrams.size(); i++) {
        if (datagrams[i].ns < 0)
            return "a D-STAR datagram without a receive stamp";
        if (datagrams[i].bytes.size() != (i < headers ? DSTAR_HEADER_LENGTH : DSTAR_FRAME_LENGTH))
            return "D-STAR datagram " + std::to_string(i) + " of " +
                   std::to_string(datagrams[i].bytes.size()) + " bytes";
    }
    timing.referenceNs = datagrams[headers - 1U].ns;
    timing.frames = (datagrams.size() - headers) / modules;
    for (size_t k = 0U; k < timing.frames; k++) {
        const int64_t due = timing.referenceNs + DSTAR_FRAME_PERIOD_NS * static_cast<int64_t>(k + 1U);
        const double late = static_cast<double>(datagrams[headers + k * modules].ns - due) / NS_PER_MS;
        timing.lateness.add(late);
        timing.driftMs = late;
    }
    return std::string();
}

std::string CTransmissionTiming::dmr(const std::vector<StampedDatagram>& datagrams, int64_t referenceNs,
                                     size_t firstMeasured, DMRTiming& timing) {
    std::vector<const StampedDatagram*> bursts;
    for (const StampedDatagram& datagram : datagrams) {
        if (isDMRD(datagram))
            bursts.push_back(&datagram);
    }
    if (bursts.empty())
        return "no DMRD packet";
    const unsigned int first = bursts.front()->bytes[DMRD_SEQUENCE_OFFSET];
    for (size_t k = 0U; k < bursts.size(); k++) {
        if (bursts[k]->ns < 0)
            return "a DMRD packet without a receive stamp";
        const unsigned int expected = static_cast<unsigned int>((first + k) % SEQUENCE_MODULUS);
        if (bursts[k]->bytes[DMRD_SEQUENCE_OFFSET] != expected)
            return "DMRD packet " + std::to_string(k) + " has sequence number " +
                   std::to_string(bursts[k]->bytes[DMRD_SEQUENCE_OFFSET]) + ", not " +
                   std::to_string(expected);
    }
    timing.firstNs = bursts.front()->ns;
    timing.bursts = bursts.size();
    const int64_t reference = referenceNs < 0 ? timing.firstNs : referenceNs;
    for (size_t k = firstMeasured; k < bursts.size(); k++) {
        const int64_t due = reference + DMR_BURST_PERIOD_NS * static_cast<int64_t>(k);
        timing.lateness.add(static_cast<double>(bursts[k]->ns - due) / NS_PER_MS);
    }
    return std::string();
}
