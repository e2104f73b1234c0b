// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRCallReport.h"

#include "tools/monitor/TransmissionReport.h"

#include <algorithm>

namespace {
const unsigned int SEQUENCE_MODULUS = 256U;
// A step forward of more than half the sequence space is a packet that came late.
const unsigned int LATE_STEP = SEQUENCE_MODULUS / 2U;
const unsigned int BURST_A = 0U;
const unsigned int SLOT_1 = 1U;
const unsigned int SLOT_2 = 2U;

// The LCSS that each voice burst of a superframe carries in its EMB (A has the sync instead).
const unsigned int EXPECTED_LCSS[DMR_VOICE_BURSTS_PER_SUPERFRAME] = {
    DMR_LCSS_SINGLE,       DMR_LCSS_FIRST, DMR_LCSS_CONTINUATION,
    DMR_LCSS_CONTINUATION, DMR_LCSS_LAST,  DMR_LCSS_SINGLE};

bool checkFailed(CDMRBurst::LCStatus status) {
    return status == CDMRBurst::LCStatus::BPTCFailed || status == CDMRBurst::LCStatus::RSFailed;
}

// The burst's place in the superframe that the DMRD flags give: A has the voice sync type.
unsigned int flaggedBurst(const HomebrewData& data) {
    return data.frameType == HOMEBREW_FRAME_VOICE_SYNC ? BURST_A : data.typeOrBurst;
}

unsigned int modulo(long value, unsigned int modulus) {
    const long m = static_cast<long>(modulus);
    return static_cast<unsigned int>(((value % m) + m) % m);
}
} // namespace

CDMRCallReport::CDMRCallReport(uint32_t streamId, const wxString& source)
    : m_streamId(streamId), m_source(source), m_hasArrival(false), m_firstArrival(0.0), m_lastArrival(0.0),
      m_lastTerminatorArrival(0.0), m_fields(), m_fieldChanges(0U), m_headers(0U), m_headerChecksFailed(0U),
      m_headerLC(), m_headerFields(), m_terminators(0U), m_terminatorChecksFailed(0U), m_terminatorLC(),
      m_terminatorFields(), m_hasColourCode(false), m_colourCode(0U), m_colourCodeMismatches(0U),
      m_slotTypeErrors(0U), m_syncErrors(0U), m_embErrors(0U), m_voiceBursts(0U), m_superframes(0U),
      m_burstOrderErrors(0U), m_hasVoice(false), m_lastBurst(0U), m_lastBurstNumber(0L), m_collector(),
      m_embeddedLCs(0U), m_embeddedLCDamaged(0U), m_embedded(), m_packets(0U), m_hasSeq(false), m_lastSeq(0U),
      m_packetNumber(0L), m_sequenceGaps(0U), m_missingPackets(0U), m_outOfOrder(0U), m_duplicates(0U),
      m_hasReference(false), m_referenceArrival(0.0), m_referenceNumber(0L), m_packetTimes(), m_voice() {}

CDMRLCFields CDMRCallReport::lcFields(const CDMRFullLC& lc, CDMRBurst::LCStatus check) {
    CDMRLCFields fields;
    fields.valid = true;
    fields.flco = lc.flco();
    fields.group = lc.isGroupCall();
    fields.source = lc.source();
    fields.destination = lc.destination();
    fields.check = check;
    return fields;
}

double CDMRCallReport::endsAt(double silenceMs, double graceMs) const {
    const double silent = m_lastArrival + silenceMs;
    return isTerminated() ? std::min(silent, m_lastTerminatorArrival + graceMs) : silent;
}

void CDMRCallReport::arrived(double arrivalMs) {
    if (!m_hasArrival) {
        m_firstArrival = arrivalMs;
        m_hasArrival = true;
    }
    m_lastArrival = arrivalMs;
}

void CDMRCallReport::checkFields(const HomebrewData& data) {
    const unsigned int slot = data.slot2 ? SLOT_2 : SLOT_1;
    if (!m_fields.valid) {
        m_fields.valid = true;
        m_fields.peer = data.peer;
        m_fields.slot = slot;
        m_fields.privateCall = data.privateCall;
        m_fields.source = data.source;
        m_fields.destination = data.destination;
        m_fields.firstSequence = data.sequence;
        return;
    }
    if (data.peer != m_fields.peer || slot != m_fields.slot || data.privateCall != m_fields.privateCall ||
        data.source != m_fields.source || data.destination != m_fields.destination)
        m_fieldChanges++;
}

long CDMRCallReport::placeInSequence(unsigned int seq) {
    if (!m_hasSeq) {
        m_hasSeq = true;
        m_lastSeq = seq;
        m_packetNumber = 0L;
        return m_packetNumber;
    }
    const unsigned int step = (seq + SEQUENCE_MODULUS - m_lastSeq) % SEQUENCE_MODULUS;
    if (step == 0U) {
        m_duplicates++;
        return m_packetNumber;
    }
    if (step >= LATE_STEP) {
        // A packet taken for lost when a later one came: it is late, not missing.
        m_outOfOrder++;
        if (m_missingPackets > 0U)
            m_missingPackets--;
        return m_packetNumber - static_cast<long>(SEQUENCE_MODULUS - step);
    }
    if (step > 1U) {
        m_sequenceGaps++;
        m_missingPackets += step - 1U;
    }
    m_packetNumber += static_cast<long>(step);
    m_lastSeq = seq;
    return m_packetNumber;
}

void CDMRCallReport::colour(unsigned int colourCode) {
    if (!m_hasColourCode) {
        m_hasColourCode = true;
        m_colourCode = colourCode;
    } else if (colourCode != m_colourCode) {
        m_colourCodeMismatches++;
    }
}

void CDMRCallReport::add(const HomebrewData& data, double arrivalMs) {
    arrived(arrivalMs);
    m_packets++;
    checkFields(data);
    const long number = placeInSequence(data.sequence);

    const bool header =
        data.frameType == HOMEBREW_FRAME_DATA_SYNC && data.typeOrBurst == DMR_DT_VOICE_LC_HEADER;
    if (header && !m_hasReference) {
        m_hasReference = true;
        m_referenceArrival = arrivalMs;
        m_referenceNumber = number;
    } else if (!m_hasReference && m_packetTimes.empty()) {
        m_referenceArrival = arrivalMs;
        m_referenceNumber = number;
    }
    const bool kept = m_packetTimes.size() < DMR_KEPT_PACKETS;
    if (kept)
        m_packetTimes.emplace_back(number, arrivalMs);

    if (data.frameType == HOMEBREW_FRAME_DATA_SYNC) {
        addDataBurst(data);
        if (data.typeOrBurst == DMR_DT_TERMINATOR_WITH_LC)
            m_lastTerminatorArrival = arrivalMs;
        return;
    }
    addVoiceBurst(data, number);
    if (!kept)
        return;
    unsigned char frames[DMR_VOICE_BYTES];
    CDMRBurst::extractFrames(data.burst, frames);
    for (unsigned int i = 0U; i < DMR_AMBE_FRAMES_PER_BURST; i++) {
        AMBEFrame frame;
        std::copy(frames + i * DMR_AMBE_FRAME_BYTES, frames + (i + 1U) * DMR_AMBE_FRAME_BYTES, frame.begin());
        m_voice.push_back(frame);
    }
}

void CDMRCallReport::addDataBurst(const HomebrewData& data) {
    const unsigned int dataType = data.typeOrBurst;
    if (CDMRBurst::syncOf(data.burst) != CDMRBurst::Sync::BaseStationData)
        m_syncErrors++;

    unsigned int colourCode = 0U;
    unsigned int slotDataType = 0U;
    if (!CDMRBurst::readSlotType(data.burst, colourCode, slotDataType)) {
        m_slotTypeErrors++;
    } else {
        colour(colourCode);
        if (slotDataType != dataType)
            m_slotTypeErrors++;
    }

    // The check uses the mask of the type the flags claim: a header sent with a terminator's
    // mask fails it.
    CDMRFullLC lc;
    const CDMRBurst::LCStatus status = CDMRBurst::readLC(data.burst, dataType, lc);
    const bool failed = checkFailed(status);
    const bool isHeader = dataType == DMR_DT_VOICE_LC_HEADER;
    unsigned int& count = isHeader ? m_headers : m_terminators;
    unsigned int& failures = isHeader ? m_headerChecksFailed : m_terminatorChecksFailed;
    CDMRFullLC& kept = isHeader ? m_headerLC : m_terminatorLC;
    CDMRLCFields& fields = isHeader ? m_headerFields : m_terminatorFields;
    count++;
    if (failed)
        failures++;
    // The first that passed its checks, else the first.
    if (!fields.valid || (checkFailed(fields.check) && !failed)) {
        kept = lc;
        fields = lcFields(lc, status);
    }
}

void CDMRCallReport::checkBurstOrder(unsigned int burst, long number) {
    // The first voice burst of a call is A; each later one follows the one before it by as
    // many places as the sequence numbers moved on, so that a lost packet is no order error.
    const unsigned int expected = m_hasVoice
                                      ? modulo(static_cast<long>(m_lastBurst) + (number - m_lastBurstNumber),
                                               DMR_VOICE_BURSTS_PER_SUPERFRAME)
                                      : BURST_A;
    if (burst != expected)
        m_burstOrderErrors++;
    m_hasVoice = true;
    m_lastBurst = burst;
    m_lastBurstNumber = number;
}

void CDMRCallReport::addVoiceBurst(const HomebrewData& data, long number) {
    m_voiceBursts++;
    const unsigned int burst = flaggedBurst(data);
    checkBurstOrder(burst, number);

    const CDMRBurst::Sync sync = CDMRBurst::syncOf(data.burst);
    if (burst == BURST_A) {
        m_superframes++;
        if (sync != CDMRBurst::Sync::BaseStationVoice)
            m_syncErrors++;
        return;
    }
    if (sync != CDMRBurst::Sync::None)
        m_syncErrors++;

    CDMRBurst::EMB emb;
    if (!CDMRBurst::readEMB(data.burst, emb)) {
        m_embErrors++;
        m_collector.reset();
        return;
    }
    colour(emb.colourCode);
    if (emb.lcss != EXPECTED_LCSS[burst % DMR_VOICE_BURSTS_PER_SUPERFRAME])
        m_embErrors++;

    unsigned char bits[DMR_EMBEDDED_FRAGMENT_BYTES];
    CDMRBurst::extractEmbedded(data.burst, bits);
    if (!m_collector.add(emb.lcss, bits))
        return;
    m_embeddedLCs++;
    unsigned char lc[DMR_LC_BYTES];
    if (CDMREmbeddedLC::decode(m_collector.collected(), lc) == CDMREmbeddedLC::Result::Damaged) {
        m_embeddedLCDamaged++;
        return;
    }
    if (m_embedded.size() < DMR_KEPT_EMBEDDED_LCS)
        m_embedded.push_back(CDMRFullLC::decode(lc));
}

CDMRCallSummary CDMRCallReport::summarise(const CWordRecogniser* recogniser) const {
    CDMRCallSummary summary;
    summary.streamId = m_streamId;
    summary.source = m_source;
    summary.packet = m_fields;
    summary.fieldChanges = m_fieldChanges;

    summary.headers = m_headers;
    summary.headerChecksFailed = m_headerChecksFailed;
    summary.headerLC = m_headerFields;
    summary.terminators = m_terminators;
    summary.terminatorChecksFailed = m_terminatorChecksFailed;
    summary.terminatorLC = m_terminatorFields;
    const bool headerGood = m_headerFields.valid && !checkFailed(m_headerFields.check);
    summary.terminatorMatchesHeader = headerGood && m_terminatorFields.valid &&
                                      !checkFailed(m_terminatorFields.check) && m_terminatorLC == m_headerLC;
    summary.packetMatchesLC = headerGood && m_fields.valid && m_fields.source == m_headerLC.source() &&
                              m_fields.destination == m_headerLC.destination() &&
                              m_fields.privateCall == !m_headerLC.isGroupCall();

    summary.hasColourCode = m_hasColourCode;
    summary.colourCode = m_colourCode;
    summary.colourCodeMismatches = m_colourCodeMismatches;
    summary.slotTypeErrors = m_slotTypeErrors;
    summary.syncErrors = m_syncErrors;
    summary.embErrors = m_embErrors;

    summary.voiceBursts = m_voiceBursts;
    summary.superframes = m_superframes;
    summary.burstOrderErrors = m_burstOrderErrors;
    summary.embeddedLCs = m_embeddedLCs;
    summary.embeddedLCDamaged = m_embeddedLCDamaged;
    if (!m_embedded.empty())
        summary.embeddedLC = lcFields(m_embedded.front(), CDMRBurst::LCStatus::Clean);
    // Without a header whose checks passed there is nothing to hold the embedded LC against.
    if (headerGood)
        summary.embeddedLCMismatches = static_cast<unsigned int>(std::count_if(
            m_embedded.begin(), m_embedded.end(), [this](const CDMRFullLC& lc) { return lc != m_headerLC; }));

    summary.packets = m_packets;
    summary.packetsKept = static_cast<unsigned int>(m_packetTimes.size());
    summary.sequenceGaps = m_sequenceGaps;
    summary.missingPackets = m_missingPackets;
    summary.outOfOrder = m_outOfOrder;
    summary.duplicates = m_duplicates;
    summary.terminatorSeen = m_terminators > 0U;
    summary.durationMs = m_lastArrival - m_firstArrival;

    // Packet k of the call is due 60 ms after packet k - 1, from the first header (or, without
    // one, the first packet), which is the grid's start and not measured itself.
    std::vector<double> lateness;
    bool referenceSkipped = false;
    for (const auto& time : m_packetTimes) {
        if (!referenceSkipped && time.first == m_referenceNumber && time.second == m_referenceArrival) {
            referenceSkipped = true;
            continue;
        }
        lateness.push_back(
            time.second -
            (m_referenceArrival + DMR_BURST_PERIOD_MS * static_cast<double>(time.first - m_referenceNumber)));
    }
    summary.lateness = CTransmissionReport::computeLateness(lateness);

    if (recogniser != nullptr) {
        summary.hasWords = true;
        summary.words = recogniser->recognise(m_voice, summary.unknownFrames);
    }
    return summary;
}
