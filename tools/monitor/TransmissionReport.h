// SPDX-License-Identifier: GPL-2.0-or-later
// Collects what arrives for one stream (its header datagrams and voice frames, each with its
// arrival time) and works out the summary of the transmission: header fields and checks,
// frame count and sequence gaps, the slow data, the spoken words and the pacing against the
// 20 ms frame grid. No I/O: times are given by the caller, in milliseconds on any steady clock.
//
// The arrival times and voice data are kept for the first REPORT_KEPT_FRAMES frames only;
// later frames are counted and sequence-checked but not kept, so a stream that never ends
// holds a bounded amount of memory.
#ifndef VESPERON_TOOLS_MONITOR_TRANSMISSIONREPORT_H
#define VESPERON_TOOLS_MONITOR_TRANSMISSIONREPORT_H

#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "dstar/SlowDataDecoder.h"
#include "tools/monitor/TransmissionSummary.h"
#include "tools/monitor/VoicePackReader.h"
#include "tools/monitor/WordRecogniser.h"

#include <vector>
#include <wx/string.h>

// D-STAR sends one voice frame every 20 ms.
const double FRAME_PERIOD_MS = 20.0;
// Lateness below minus this counts as early; less is the jitter of taking arrival times.
const double EARLY_TOLERANCE_MS = 5.0;
// Frames whose timing and voice a report keeps: the longest transmission the announcer sends
// (its frame list, FRAME_LIST_LENGTH), so every announcement is reported whole.
const unsigned int REPORT_KEPT_FRAMES = 3000U;

class CTransmissionReport {
public:
    CTransmissionReport(unsigned int streamId, const wxString& source);

    // A header datagram read with its check bytes judged by the caller.
    void addHeader(const CHeaderData& header, bool checkValid, double arrivalMs);
    void addFrame(const CAMBEData& frame, double arrivalMs);

    bool isEnded() const { return m_endSeen; }
    unsigned int getFrameCount() const { return m_frames; }
    // Frames whose arrival time and voice data are kept (at most REPORT_KEPT_FRAMES).
    unsigned int getKeptFrameCount() const { return static_cast<unsigned int>(m_frameTimes.size()); }
    double getFirstArrival() const { return m_firstArrival; }
    double getLastArrival() const { return m_lastArrival; }

    // Without a recogniser the words are not looked for.
    CTransmissionSummary summarise(const CWordRecogniser* recogniser) const;

    // Median, 99th percentile (nearest rank) and maximum, and the early count (pure).
    static CLatenessStatistics computeLateness(std::vector<double> lateness);
    // Flags and callsigns of a 41-byte radio header (pure).
    static CRadioHeaderFields readRadioHeader(const unsigned char* radioHeader);

private:
    unsigned int m_streamId;
    wxString m_source;
    bool m_hasArrival;
    double m_firstArrival;
    double m_lastArrival;

    bool m_hasHeader;
    double m_firstHeaderArrival;
    CRadioHeaderFields m_header;
    bool m_headerCheckValid;
    unsigned int m_headerRepeats;

    unsigned int m_frames;
    bool m_hasSeq;
    unsigned int m_lastSeq;
    unsigned long m_frameNumber; // since the start of the stream, across superframes
    unsigned int m_sequenceGaps;
    unsigned int m_missingFrames;
    bool m_endSeen;

    double m_firstFrameArrival;
    unsigned long m_firstFrameNumber;
    std::vector<std::pair<unsigned long, double>> m_frameTimes; // frame number, arrival

    CSlowDataDecoder m_slowData;
    std::vector<AMBEFrame> m_voice;

    void arrived(double arrivalMs);
    void advanceSequence(unsigned int seq);
};

#endif
