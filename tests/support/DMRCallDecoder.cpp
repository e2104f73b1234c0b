// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/DMRCallDecoder.h"

#include "dmr/Burst.h"
#include "dmr/EmbeddedLC.h"
#include "dmr/FullLC.h"
#include "support/DMRCounterpart.h"

#include <sstream>

namespace {
// DMRD packet layout.
const size_t DMRD_LENGTH = 55U;
const size_t SEQUENCE_OFFSET = 4U;
const size_t SOURCE_OFFSET = 5U;
const size_t DESTINATION_OFFSET = 8U;
const size_t PEER_OFFSET = 11U;
const size_t FLAGS_OFFSET = 15U;
const size_t STREAM_ID_OFFSET = 16U;
const size_t BURST_OFFSET = 20U;
const size_t FRAME_BYTES = 9U;
const size_t FRAMES_PER_BURST = 3U;
const size_t FRAGMENT_BYTES = 4U;

const uint8_t FLAG_SLOT_2 = 0x80U;
const uint8_t FLAG_PRIVATE = 0x40U;
const uint8_t FLAGS_TYPE_MASK = 0x3FU;
const uint8_t FLAGS_DATA_SYNC = 0x20U;
const uint8_t FLAGS_VOICE_SYNC = 0x10U;
const unsigned int DATA_TYPE_HEADER = 1U;
const unsigned int DATA_TYPE_TERMINATOR = 2U;

// The LCSS of bursts B to F.
const unsigned int LCSS_OF_BURST[] = {0U, 1U, 3U, 3U, 2U, 0U};

uint32_t bigEndian24(const std::vector<uint8_t>& bytes, size_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 16) | (static_cast<uint32_t>(bytes[offset + 1U]) << 8) |
           bytes[offset + 2U];
}

std::string hex(unsigned int value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string lcText(const CDMRFullLC& lc) {
    return "FLCO " + std::to_string(lc.flco()) + " feature " + std::to_string(lc.featureId()) + " options " +
           std::to_string(lc.serviceOptions()) + " from " + std::to_string(lc.source()) + " to " +
           std::to_string(lc.destination()) + (lc.protect() ? " protected" : "");
}

void problem(DecodedDMRCall& call, size_t index, const std::string& text) {
    call.problems.push_back("packet " + std::to_string(index) + ": " + text);
}

// A group voice call from the expected source to the expected talkgroup.
void checkLC(const CDMRFullLC& lc, size_t index, const char* what, const DMRCallExpectation& expected,
             DecodedDMRCall& call) {
    if (lc.flco() != 0U || lc.featureId() != 0U || lc.protect() || lc.source() != expected.source ||
        lc.destination() != expected.talkgroup)
        problem(call, index,
                std::string(what) + " LC is " + lcText(lc) + ", not a group call from " +
                    std::to_string(expected.source) + " to " + std::to_string(expected.talkgroup));
    if (call.headerLC.empty())
        call.headerLC = lcText(lc);
    else if (lcText(lc) != call.headerLC)
        problem(call, index, std::string(what) + " LC is " + lcText(lc) + ", the header's " + call.headerLC);
}
} // namespace

DMRCallDecoder::Kind DMRCallDecoder::kindAt(size_t index, size_t count) {
    if (index < HEADERS)
        return Kind::Header;
    if (index + TERMINATORS >= count)
        return Kind::Terminator;
    return Kind::Voice;
}

DecodedDMRCall DMRCallDecoder::decode(const std::vector<ReceivedDatagram>& packets,
                                      const DMRCallExpectation& expected) {
    DecodedDMRCall call;
    if (packets.size() < HEADERS + SUPERFRAME_BURSTS + TERMINATORS) {
        call.problems.push_back("only " + std::to_string(packets.size()) + " packets");
        return call;
    }
    const size_t voice = packets.size() - HEADERS - TERMINATORS;
    if (voice % SUPERFRAME_BURSTS != 0U)
        call.problems.push_back(std::to_string(voice) + " voice bursts, not whole superframes");

    bool streamIdSet = false;
    CDMREmbeddedLC embedded;
    for (size_t index = 0U; index < packets.size(); index++) {
        const std::vector<uint8_t>& bytes = packets[index].bytes;
        call.arrivals.push_back(packets[index].when);
        if (bytes.size() != DMRD_LENGTH || homebrewTag(bytes) != "DMRD") {
            problem(call, index, "not a DMRD packet of " + std::to_string(DMRD_LENGTH) + " bytes");
            continue;
        }
        if (!streamIdSet) {
            call.streamId = bigEndian32(bytes, STREAM_ID_OFFSET);
            streamIdSet = true;
        }

        const Kind kind = kindAt(index, packets.size());
        const unsigned int voiceBurst = static_cast<unsigned int>((index - HEADERS) % SUPERFRAME_BURSTS);
        checkFields(bytes, index, kind, voiceBurst, expected, call);
        const uint8_t* burst = bytes.data() + BURST_OFFSET;

        if (kind != Kind::Voice) {
            checkDataBurst(burst, index, kind, expected, call);
            (kind == Kind::Header ? call.headers : call.terminators)++;
            continue;
        }

        call.voiceBursts++;
        unsigned char frames[FRAME_BYTES * FRAMES_PER_BURST];
        CDMRBurst::extractFrames(burst, frames);
        for (size_t f = 0U; f < FRAMES_PER_BURST; f++) {
            DMRFrame frame;
            std::copy(frames + f * FRAME_BYTES, frames + (f + 1U) * FRAME_BYTES, frame.begin());
            call.frames.push_back(frame);
        }

        const CDMRBurst::Sync sync = CDMRBurst::syncOf(burst);
        if (voiceBurst == 0U) {
            if (sync != CDMRBurst::Sync::BaseStationVoice)
                problem(call, index, "burst A without the base-station voice sync");
            continue;
        }
        if (sync != CDMRBurst::Sync::None)
            problem(call, index, "a sync in burst " + std::string(1, static_cast<char>('A' + voiceBurst)));
        CDMRBurst::EMB emb = {};
        if (!CDMRBurst::readEMB(burst, emb)) {
            problem(call, index, "EMB fails its check");
            continue;
        }
        if (emb.colourCode != expected.colourCode || emb.pi || emb.lcss != LCSS_OF_BURST[voiceBurst])
            problem(call, index,
                    "EMB colour code " + std::to_string(emb.colourCode) + " PI " + std::to_string(emb.pi) +
                        " LCSS " + std::to_string(emb.lcss) + ", expected colour code " +
                        std::to_string(expected.colourCode) + " PI 0 LCSS " +
                        std::to_string(LCSS_OF_BURST[voiceBurst]));
        unsigned char bits[FRAGMENT_BYTES];
        CDMRBurst::extractEmbedded(burst, bits);
        if (voiceBurst == SUPERFRAME_BURSTS - 1U) {
            if (bits[0] != 0U || bits[1] != 0U || bits[2] != 0U || bits[3] != 0U)
                problem(call, index, "burst F's embedded signalling is not null");
            continue;
        }
        if (!embedded.add(emb.lcss, bits))
            continue;
        unsigned char lc[9];
        if (CDMREmbeddedLC::decode(embedded.collected(), lc) != CDMREmbeddedLC::Result::Clean)
            problem(call, index, "the embedded LC of the superframe fails its checks");
        else
            checkLC(CDMRFullLC::decode(lc), index, "embedded", expected, call);
    }
    return call;
}

void DMRCallDecoder::checkFields(const std::vector<uint8_t>& bytes, size_t index, Kind kind,
                                 unsigned int voiceBurst, const DMRCallExpectation& expected,
                                 DecodedDMRCall& call) {
    if (bytes[SEQUENCE_OFFSET] != index % 256U)
        problem(call, index, "sequence number " + std::to_string(bytes[SEQUENCE_OFFSET]));
    if (bigEndian24(bytes, SOURCE_OFFSET) != expected.source)
        problem(call, index, "source " + std::to_string(bigEndian24(bytes, SOURCE_OFFSET)));
    if (bigEndian24(bytes, DESTINATION_OFFSET) != expected.talkgroup)
        problem(call, index, "destination " + std::to_string(bigEndian24(bytes, DESTINATION_OFFSET)));
    if (bigEndian32(bytes, PEER_OFFSET) != expected.peer)
        problem(call, index, "peer id " + std::to_string(bigEndian32(bytes, PEER_OFFSET)));
    if (bigEndian32(bytes, STREAM_ID_OFFSET) != call.streamId)
        problem(call, index,
                "stream id " + hex(bigEndian32(bytes, STREAM_ID_OFFSET)) + " after " + hex(call.streamId));

    const uint8_t flags = bytes[FLAGS_OFFSET];
    if (((flags & FLAG_SLOT_2) != 0U) != (expected.slot == 2U))
        problem(call, index, "flags " + hex(flags) + " on the wrong slot");
    if ((flags & FLAG_PRIVATE) != 0U)
        problem(call, index, "flags " + hex(flags) + " of a private call");
    const uint8_t type = kind == Kind::Header       ? FLAGS_DATA_SYNC | DATA_TYPE_HEADER
                         : kind == Kind::Terminator ? FLAGS_DATA_SYNC | DATA_TYPE_TERMINATOR
                         : voiceBurst == 0U         ? FLAGS_VOICE_SYNC
                                                    : static_cast<uint8_t>(voiceBurst);
    if ((flags & FLAGS_TYPE_MASK) != type)
        problem(call, index, "flags " + hex(flags) + ", frame type expected " + hex(type));
}

void DMRCallDecoder::checkDataBurst(const uint8_t* burst, size_t index, Kind kind,
                                    const DMRCallExpectation& expected, DecodedDMRCall& call) {
    const unsigned int wanted = kind == Kind::Header ? DATA_TYPE_HEADER : DATA_TYPE_TERMINATOR;
    const char* what = kind == Kind::Header ? "header" : "terminator";
    if (CDMRBurst::syncOf(burst) != CDMRBurst::Sync::BaseStationData)
        problem(call, index, std::string(what) + " without the base-station data sync");
    unsigned int colourCode = 0U;
    unsigned int dataType = 0U;
    if (!CDMRBurst::readSlotType(burst, colourCode, dataType))
        problem(call, index, std::string(what) + "'s slot type fails its check");
    else if (colourCode != expected.colourCode || dataType != wanted)
        problem(call, index,
                std::string(what) + "'s slot type has colour code " + std::to_string(colourCode) +
                    " data type " + std::to_string(dataType));
    CDMRFullLC lc;
    if (CDMRBurst::readLC(burst, wanted, lc) != CDMRBurst::LCStatus::Clean)
        problem(call, index, std::string(what) + "'s LC fails its checks");
    else
        checkLC(lc, index, what, expected, call);
}
