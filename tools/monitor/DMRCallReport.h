// SPDX-License-Identifier: GPL-2.0-or-later
// Collects the DMRD packets of one DMR call (one stream id), each with its arrival time, and
// works out the summary of the call: the LC of headers and terminators with their checks,
// slot types, syncs, colour codes, the EMB and embedded LC of the voice bursts, the order of
// bursts and sequence numbers, the pacing against the 60 ms burst grid and the spoken words.
// No I/O: times are given by the caller, in milliseconds on any steady clock.
//
// Arrival times and voice are kept for the first DMR_KEPT_PACKETS packets only; later packets
// are checked and counted but not kept, so a call that never ends holds bounded memory.
#ifndef VESPERON_TOOLS_MONITOR_DMRCALLREPORT_H
#define VESPERON_TOOLS_MONITOR_DMRCALLREPORT_H

#include "dmr/EmbeddedLC.h"
#include "dmr/FullLC.h"
#include "dmr/HomebrewPacket.h"
#include "tools/monitor/DMRCallSummary.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <cstdint>
#include <utility>
#include <vector>
#include <wx/string.h>

// A DMR network sends one burst of a slot every 60 ms.
const double DMR_BURST_PERIOD_MS = 60.0;
// Three minutes of bursts: longer than any announcement.
const unsigned int DMR_KEPT_PACKETS = 3000U;
// Embedded LCs kept to compare with the header's: one per superframe of the kept packets.
const unsigned int DMR_KEPT_EMBEDDED_LCS = DMR_KEPT_PACKETS / DMR_VOICE_BURSTS_PER_SUPERFRAME;

class CDMRCallReport {
public:
    CDMRCallReport(uint32_t streamId, const wxString& source);

    // One DMRD packet of this call, its frame type and number already found sound.
    void add(const HomebrewData& data, double arrivalMs);

    bool isTerminated() const { return m_terminators > 0U; }
    double getLastArrival() const { return m_lastArrival; }
    // When the call is over: `graceMs` after its last terminator, so that the repeats of the
    // terminator still join it, or `silenceMs` after its last packet without one.
    double endsAt(double silenceMs, double graceMs) const;

    // Without a recogniser the words are not looked for.
    CDMRCallSummary summarise(const CWordRecogniser* recogniser) const;

    // The fields of a decoded full LC with its check (pure).
    static CDMRLCFields lcFields(const CDMRFullLC& lc, CDMRBurst::LCStatus check);

private:
    uint32_t m_streamId;
    wxString m_source;
    bool m_hasArrival;
    double m_firstArrival;
    double m_lastArrival;
    double m_lastTerminatorArrival;

    CDMRPacketFields m_fields;
    unsigned int m_fieldChanges;

    unsigned int m_headers;
    unsigned int m_headerChecksFailed;
    CDMRFullLC m_headerLC;
    CDMRLCFields m_headerFields;
    unsigned int m_terminators;
    unsigned int m_terminatorChecksFailed;
    CDMRFullLC m_terminatorLC;
    CDMRLCFields m_terminatorFields;

    bool m_hasColourCode;
    unsigned int m_colourCode;
    unsigned int m_colourCodeMismatches;
    unsigned int m_slotTypeErrors;
    unsigned int m_syncErrors;
    unsigned int m_embErrors;

    unsigned int m_voiceBursts;
    unsigned int m_superframes;
    unsigned int m_burstOrderErrors;
    bool m_hasVoice;
    unsigned int m_lastBurst;
    long m_lastBurstNumber;
    CDMREmbeddedLC m_collector;
    unsigned int m_embeddedLCs;
    unsigned int m_embeddedLCDamaged;
    std::vector<CDMRFullLC> m_embedded;

    unsigned int m_packets;
    bool m_hasSeq;
    unsigned int m_lastSeq;
    long m_packetNumber; // since the first packet, unwrapped
    unsigned int m_sequenceGaps;
    unsigned int m_missingPackets;
    unsigned int m_outOfOrder;
    unsigned int m_duplicates;

    bool m_hasReference; // the first header, else the first packet: burst 0 of the grid
    double m_referenceArrival;
    long m_referenceNumber;
    std::vector<std::pair<long, double>> m_packetTimes; // packet number, arrival
    std::vector<AMBEFrame> m_voice;

    void arrived(double arrivalMs);
    void checkFields(const HomebrewData& data);
    // The packet number of `seq` in the call.
    long placeInSequence(unsigned int seq);
    void colour(unsigned int colourCode);
    void addDataBurst(const HomebrewData& data);
    void addVoiceBurst(const HomebrewData& data, long number);
    void checkBurstOrder(unsigned int burst, long number);
};

#endif
