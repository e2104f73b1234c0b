// SPDX-License-Identifier: GPL-2.0-or-later
// Decodes the slow data of a received transmission the way a receiving radio does: each
// superframe on its own, from its sync frame, blocks paired from frames 1+2, 3+4, … 19+20 and
// nothing carried across a sync. A text message or header copy counts only when a superframe
// brings it whole; one whose blocks straddle a pair or a word boundary does not decode, or
// decodes as something else, and the checks below then fail.
#ifndef VESPERON_TESTS_ANNOUNCER_RADIOSLOWDATA_H
#define VESPERON_TESTS_ANNOUNCER_RADIOSLOWDATA_H

#include "announcer/SendChecks.h"
#include "dstar/CCITTChecksum.h"
#include "dstar/SlowDataDecoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace radioslowdata {

const uint8_t SEQ_NUMBER_MASK = 0x1FU;

// What one superframe delivered to a radio.
struct SuperframeDecode {
    size_t firstFrame; // index of its sync frame in the stream
    bool hasText;
    std::string text; // 20 characters
    bool hasHeader;
    bool headerValid;
    std::string header; // 41 radio-header bytes
};

// One entry per superframe that starts with a sync frame; the end frame carries no slow data.
inline std::vector<SuperframeDecode> decodeSuperframes(const std::vector<ReceivedFrame>& frames) {
    std::vector<SuperframeDecode> out;
    CSlowDataDecoder decoder;
    bool open = false;
    size_t first = 0U;

    auto close = [&]() {
        if (!open)
            return;
        SuperframeDecode decoded = {
            first,        decoder.hasText(), std::string(), decoder.hasHeader(), decoder.isHeaderValid(),
            std::string()};
        if (decoded.hasText)
            decoded.text = std::string(decoder.getText().mb_str(wxConvISO8859_1));
        unsigned char header[RADIO_HEADER_LENGTH_BYTES];
        if (decoder.getHeader(header, sizeof(header)) == RADIO_HEADER_LENGTH_BYTES)
            decoded.header.assign(header, header + RADIO_HEADER_LENGTH_BYTES);
        out.push_back(decoded);
    };

    for (size_t k = 0U; k < frames.size(); k++) {
        if (frames[k].isEnd())
            break;
        const unsigned int seq = frames[k].seq & SEQ_NUMBER_MASK;
        if (seq == 0U) {
            close();
            decoder.reset();
            open = true;
            first = k;
        }
        if (open)
            decoder.addData(frames[k].data.data() + VOICE_FRAME_LENGTH_BYTES, seq);
    }
    close();
    return out;
}

// The 41-byte radio header that the slow data must carry: the announcement's own G2 header
// (as received for any module) with the station callsign as RPT2 and its check bytes redone.
inline std::string expectedSlowHeader(const std::vector<uint8_t>& g2Header, const std::string& station) {
    std::vector<uint8_t> radio(g2Header.begin() + sendchecks::RX_G2_RADIO_HEADER_OFFSET,
                               g2Header.begin() + sendchecks::RX_G2_RADIO_HEADER_OFFSET +
                                   RADIO_HEADER_LENGTH_BYTES);
    std::copy(station.begin(), station.end(), radio.begin() + sendchecks::RX_RADIO_RPT2_OFFSET);
    CCCITTChecksum checksum;
    checksum.update(radio.data(), RADIO_HEADER_CHECKED_LENGTH);
    checksum.result(radio.data() + RADIO_HEADER_CHECK_OFFSET);
    return std::string(radio.begin(), radio.end());
}

// Every text message decoded is the announcement's text and every header copy decoded is valid
// and the announcement's header; superframe 0 and every second one after it carry the header
// copy, the others the text, so each whole superframe decodes to its buffer. A superframe cut
// short by the end of the transmission counts when it got as far as its buffer needs (frame 18
// for the header copy, frame 8 for the text). Voice transmissions of at least 81 frames
// therefore carry at least two header copies and one text message.
inline void expectRadioDecodes(const ReceivedStream& stream, const std::string& text,
                               const std::string& station) {
    ASSERT_FALSE(stream.headers.empty());
    ASSERT_FALSE(stream.frames.empty());
    const std::string header = expectedSlowHeader(stream.headers[0], station);
    const std::string padded = text + std::string(SLOW_DATA_TEXT_LENGTH - text.size(), ' ');
    const size_t voiceFrames = stream.frames.size() - (stream.frames.back().isEnd() ? 1U : 0U);

    const std::vector<SuperframeDecode> decoded = decodeSuperframes(stream.frames);
    ASSERT_EQ((voiceFrames + FRAMES_PER_SUPERFRAME - 1U) / FRAMES_PER_SUPERFRAME, decoded.size());

    unsigned int texts = 0U;
    unsigned int headers = 0U;
    for (size_t s = 0U; s < decoded.size(); s++) {
        SCOPED_TRACE("superframe " + std::to_string(s) + " from frame " +
                     std::to_string(decoded[s].firstFrame));
        const size_t present = std::min<size_t>(FRAMES_PER_SUPERFRAME, voiceFrames - decoded[s].firstFrame);
        const bool headerTurn = s % 2U == 0U;
        EXPECT_EQ(headerTurn && present >= 19U, decoded[s].hasHeader);
        EXPECT_EQ(!headerTurn && present >= 9U, decoded[s].hasText);
        if (decoded[s].hasText) {
            texts++;
            EXPECT_EQ(padded, decoded[s].text);
        }
        if (decoded[s].hasHeader) {
            headers++;
            EXPECT_TRUE(decoded[s].headerValid);
            EXPECT_EQ(header, decoded[s].header);
        }
    }
    EXPECT_GE(texts, 1U);
    EXPECT_GE(headers, voiceFrames >= 80U ? 2U : 1U);
}

} // namespace radioslowdata

#endif
