// SPDX-License-Identifier: GPL-2.0-or-later
// What the monitor found out about one received DMR call, ready to be printed: plain values
// only, so that the printing needs nothing but this.
#ifndef VESPERON_TOOLS_MONITOR_DMRCALLSUMMARY_H
#define VESPERON_TOOLS_MONITOR_DMRCALLSUMMARY_H

#include "dmr/Burst.h"
#include "tools/monitor/TransmissionSummary.h"

#include <cstdint>
#include <wx/arrstr.h>
#include <wx/string.h>

// A full LC as a header, terminator or the embedded signalling carried it.
struct CDMRLCFields {
    bool valid = false; // false when none was received
    unsigned int flco = 0U;
    bool group = false; // group voice, else unit to unit (or another opcode: see flco)
    unsigned int source = 0U;
    unsigned int destination = 0U;
    CDMRBurst::LCStatus check = CDMRBurst::LCStatus::Clean;
};

// The fields of the DMRD packets themselves (of the first packet of the call).
struct CDMRPacketFields {
    bool valid = false;
    uint32_t peer = 0U;
    unsigned int slot = 1U;
    bool privateCall = false;
    uint32_t source = 0U;
    uint32_t destination = 0U;
    unsigned int firstSequence = 0U;
};

struct CDMRCallSummary {
    uint32_t streamId = 0U;
    wxString source; // sender as address:port

    CDMRPacketFields packet;
    unsigned int fieldChanges = 0U; // packets whose peer, slot, call type, source or destination differ

    unsigned int headers = 0U;
    unsigned int headerChecksFailed = 0U;
    CDMRLCFields headerLC; // the first header that passed its checks, else the first one
    unsigned int terminators = 0U;
    unsigned int terminatorChecksFailed = 0U;
    CDMRLCFields terminatorLC;
    bool terminatorMatchesHeader = false; // both valid and the same LC
    bool packetMatchesLC = false;         // the DMRD source, destination and call type are the header's

    bool hasColourCode = false;
    unsigned int colourCode = 0U; // of the first burst that carried one
    unsigned int colourCodeMismatches = 0U;
    unsigned int slotTypeErrors = 0U; // unreadable, or a data type other than the DMRD flags'
    unsigned int syncErrors = 0U;     // a sync other than the one the burst's kind needs
    unsigned int embErrors = 0U;      // unreadable, or an LCSS out of place

    unsigned int voiceBursts = 0U;
    unsigned int superframes = 0U; // voice bursts A
    unsigned int burstOrderErrors = 0U;
    unsigned int embeddedLCs = 0U; // reassembled from bursts B to E
    unsigned int embeddedLCDamaged = 0U;
    unsigned int embeddedLCMismatches = 0U; // decoded, but not the header's LC
    CDMRLCFields embeddedLC;                // the first one decoded

    unsigned int packets = 0U;
    unsigned int packetsKept = 0U; // the first packets, whose timing and words are reported
    unsigned int sequenceGaps = 0U;
    unsigned int missingPackets = 0U;
    unsigned int outOfOrder = 0U; // packets that came after a later one
    unsigned int duplicates = 0U;
    bool terminatorSeen = false;

    double durationMs = 0.0; // first to last packet
    CLatenessStatistics lateness;

    bool hasWords = false; // a voice pack was given
    wxArrayString words;
    unsigned int unknownFrames = 0U;

    unsigned int malformed = 0U; // malformed or foreign datagrams since the call reported before
};

#endif
