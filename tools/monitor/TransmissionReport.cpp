// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/TransmissionReport.h"

#include "announcer/VesperonThread.h"

#include <algorithm>
#include <cmath>

static_assert(REPORT_KEPT_FRAMES == FRAME_LIST_LENGTH, "a report keeps a whole announcement");

namespace {
const double PERCENTILE_99 = 0.99;

// One character per byte, so that bytes outside ASCII stay visible whatever the locale.
wxString bytesToText(const unsigned char* bytes, unsigned int length) {
    wxString text;
    for (unsigned int i = 0U; i < length; i++)
        text += wxUniChar(static_cast<unsigned int>(bytes[i]));
    return text;
}

// Steps from one sequence number to the next, modulo the superframe.
unsigned int sequenceStep(unsigned int from, unsigned int to) {
    return (to + FRAMES_PER_SUPERFRAME - from) % FRAMES_PER_SUPERFRAME;
}
} // namespace

CTransmissionReport::CTransmissionReport(unsigned int streamId, const wxString& source)
    : m_streamId(streamId), m_source(source), m_hasArrival(false), m_firstArrival(0.0), m_lastArrival(0.0),
      m_hasHeader(false), m_firstHeaderArrival(0.0), m_header(), m_headerCheckValid(false),
      m_headerRepeats(0U), m_frames(0U), m_hasSeq(false), m_lastSeq(0U), m_frameNumber(0UL),
      m_sequenceGaps(0U), m_missingFrames(0U), m_endSeen(false), m_firstFrameArrival(0.0),
      m_firstFrameNumber(0UL), m_frameTimes(), m_slowData(), m_voice() {}

void CTransmissionReport::arrived(double arrivalMs) {
    if (!m_hasArrival) {
        m_firstArrival = arrivalMs;
        m_hasArrival = true;
    }
    m_lastArrival = arrivalMs;
}

void CTransmissionReport::addHeader(const CHeaderData& header, bool checkValid, double arrivalMs) {
    arrived(arrivalMs);
    m_headerRepeats++;

    if (m_hasHeader) {
        m_headerCheckValid = m_headerCheckValid && checkValid;
        return;
    }

    // The record hands its fields back as the bytes it read; only the check bytes are its own.
    unsigned char radioHeader[RADIO_HEADER_LENGTH_BYTES] = {};
    header.getRadioHeader(radioHeader, RADIO_HEADER_LENGTH_BYTES, false);
    m_header = readRadioHeader(radioHeader);
    m_hasHeader = true;
    m_firstHeaderArrival = arrivalMs;
    m_headerCheckValid = checkValid;
}

// A stream should begin at sequence number 0; a later start means frames were lost.
void CTransmissionReport::advanceSequence(unsigned int seq) {
    if (!m_hasSeq) {
        m_hasSeq = true;
        m_frameNumber = seq;
        m_firstFrameNumber = seq;
        if (seq != 0U) {
            m_sequenceGaps++;
            m_missingFrames += seq;
        }
    } else {
        // A step of 0 is a repeated frame: out of order, but it takes no new place in time.
        const unsigned int step = sequenceStep(m_lastSeq, seq);
        if (step != 1U) {
            m_sequenceGaps++;
            if (step > 1U)
                m_missingFrames += step - 1U;
        }
        m_frameNumber += step;
    }
    m_lastSeq = seq;
}

void CTransmissionReport::addFrame(const CAMBEData& frame, double arrivalMs) {
    arrived(arrivalMs);
    if (m_frames == 0U)
        m_firstFrameArrival = arrivalMs;
    m_frames++;

    const unsigned int seq = frame.getSeq();
    advanceSequence(seq);
    if (frame.isEnd())
        m_endSeen = true;
    if (m_frameTimes.size() >= REPORT_KEPT_FRAMES)
        return;
    m_frameTimes.emplace_back(m_frameNumber, arrivalMs);
    if (frame.isEnd())
        return;

    unsigned char data[DV_FRAME_LENGTH_BYTES];
    frame.getData(data, DV_FRAME_LENGTH_BYTES);
    AMBEFrame voice;
    std::copy(data, data + VOICE_FRAME_LENGTH_BYTES, voice.begin());
    m_voice.push_back(voice);
    m_slowData.addData(data + VOICE_FRAME_LENGTH_BYTES, seq);
}

CTransmissionSummary CTransmissionReport::summarise(const CWordRecogniser* recogniser) const {
    CTransmissionSummary summary;
    summary.streamId = m_streamId;
    summary.source = m_source;

    summary.hasHeader = m_hasHeader;
    summary.header = m_header;
    summary.headerCheckValid = m_headerCheckValid;
    summary.headerRepeats = m_headerRepeats;

    summary.frames = m_frames;
    summary.framesKept = getKeptFrameCount();
    summary.sequenceGaps = m_sequenceGaps;
    summary.missingFrames = m_missingFrames;
    summary.endSeen = m_endSeen;

    summary.hasText = m_slowData.hasText();
    summary.text = m_slowData.getText();

    unsigned char slowHeader[RADIO_HEADER_LENGTH_BYTES] = {};
    summary.hasSlowHeader = m_slowData.getHeader(slowHeader, RADIO_HEADER_LENGTH_BYTES) != 0U;
    if (summary.hasSlowHeader) {
        summary.slowHeader = readRadioHeader(slowHeader);
        summary.slowHeaderCheckValid = m_slowData.isHeaderValid();
    }

    summary.durationMs = m_lastArrival - m_firstArrival;

    // Frame k of the stream is due 20 (k + 1) ms after the header, when the sender started
    // its clock; without a header the first frame is taken to have been on time.
    const double reference = m_hasHeader ? m_firstHeaderArrival
                                         : m_firstFrameArrival - FRAME_PERIOD_MS * (m_firstFrameNumber + 1UL);
    std::vector<double> lateness;
    for (const auto& frameTime : m_frameTimes)
        lateness.push_back(frameTime.second - (reference + FRAME_PERIOD_MS * (frameTime.first + 1UL)));
    summary.lateness = computeLateness(lateness);

    if (recogniser != nullptr) {
        summary.hasWords = true;
        summary.words = recogniser->recognise(m_voice, summary.unknownFrames);
    }
    return summary;
}

CLatenessStatistics CTransmissionReport::computeLateness(std::vector<double> lateness) {
    CLatenessStatistics statistics;
    if (lateness.empty())
        return statistics;

    std::sort(lateness.begin(), lateness.end());
    const size_t n = lateness.size();
    statistics.valid = true;
    statistics.median = (n % 2U) == 1U ? lateness[n / 2U] : (lateness[n / 2U - 1U] + lateness[n / 2U]) / 2.0;
    const size_t rank = static_cast<size_t>(std::ceil(PERCENTILE_99 * static_cast<double>(n)));
    statistics.p99 = lateness[std::max<size_t>(rank, 1U) - 1U];
    statistics.max = lateness.back();
    statistics.early = static_cast<unsigned int>(std::count_if(
        lateness.begin(), lateness.end(), [](double value) { return value < -EARLY_TOLERANCE_MS; }));
    return statistics;
}

CRadioHeaderFields CTransmissionReport::readRadioHeader(const unsigned char* radioHeader) {
    CRadioHeaderFields fields;
    fields.flag1 = radioHeader[RADIO_HEADER_FLAG1_OFFSET];
    fields.flag2 = radioHeader[RADIO_HEADER_FLAG2_OFFSET];
    fields.flag3 = radioHeader[RADIO_HEADER_FLAG3_OFFSET];
    fields.rptCall2 = bytesToText(radioHeader + RADIO_HEADER_RPT2_OFFSET, LONG_CALLSIGN_LENGTH);
    fields.rptCall1 = bytesToText(radioHeader + RADIO_HEADER_RPT1_OFFSET, LONG_CALLSIGN_LENGTH);
    fields.yourCall = bytesToText(radioHeader + RADIO_HEADER_YOUR_OFFSET, LONG_CALLSIGN_LENGTH);
    fields.myCall1 = bytesToText(radioHeader + RADIO_HEADER_MY1_OFFSET, LONG_CALLSIGN_LENGTH);
    fields.myCall2 = bytesToText(radioHeader + RADIO_HEADER_MY2_OFFSET, SHORT_CALLSIGN_LENGTH);
    return fields;
}
