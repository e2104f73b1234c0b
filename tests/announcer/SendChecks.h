// SPDX-License-Identifier: GPL-2.0-or-later
// Checks shared by the transmission tests: fields of a received G2 header, slow-data bytes of
// received frames and the pacing of a received stream.
#ifndef VESPERON_TESTS_ANNOUNCER_SENDCHECKS_H
#define VESPERON_TESTS_ANNOUNCER_SENDCHECKS_H

#include "dstar/CCITTChecksum.h"
#include "dstar/DStarDefines.h"
#include "support/G2Receiver.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sendchecks {

const size_t RX_G2_HEADER_LENGTH = 56U;
const size_t RX_G2_TYPE_OFFSET = 4U;
const size_t RX_G2_RADIO_HEADER_OFFSET = 15U;
const size_t RX_G2_RPT2_OFFSET = 18U;
const size_t RX_G2_RPT1_OFFSET = 26U;
const size_t RX_G2_YOUR_OFFSET = 34U;
const size_t RX_G2_MY1_OFFSET = 42U;
const size_t RX_G2_MY2_OFFSET = 50U;
const size_t RX_G2_CHECK_OFFSET = 54U;

const size_t RX_RADIO_RPT2_OFFSET = 3U;
const size_t RX_RADIO_RPT1_OFFSET = 11U;
const size_t RX_RADIO_YOUR_OFFSET = 19U;
const size_t RX_RADIO_MY1_OFFSET = 27U;
const size_t RX_RADIO_MY2_OFFSET = 35U;

const uint8_t RX_END_FLAG = 0x40U;

inline std::string field(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + length);
}

inline std::string field(const unsigned char* bytes, size_t offset, size_t length) {
    return std::string(bytes + offset, bytes + offset + length);
}

// The check bytes of a G2 header cover the 39 radio-header bytes before them.
inline bool headerCheckValid(const std::vector<uint8_t>& header) {
    CCCITTChecksum checksum;
    checksum.update(header.data() + RX_G2_RADIO_HEADER_OFFSET,
                    RX_G2_CHECK_OFFSET - RX_G2_RADIO_HEADER_OFFSET);
    return checksum.check(header.data() + RX_G2_CHECK_OFFSET);
}

inline std::vector<uint8_t> ambeOf(const ReceivedFrame& frame) {
    return std::vector<uint8_t>(frame.data.begin(), frame.data.begin() + VOICE_FRAME_LENGTH_BYTES);
}

inline std::vector<uint8_t> slowDataOf(const ReceivedFrame& frame) {
    return std::vector<uint8_t>(frame.data.begin() + VOICE_FRAME_LENGTH_BYTES, frame.data.end());
}

inline std::vector<uint8_t> syncBytes() {
    return std::vector<uint8_t>(DATA_SYNC_BYTES, DATA_SYNC_BYTES + DATA_FRAME_LENGTH_BYTES);
}

inline std::vector<uint8_t> endPattern() {
    return std::vector<uint8_t>(END_PATTERN_BYTES, END_PATTERN_BYTES + DV_FRAME_LENGTH_BYTES);
}

// Frame k may leave no earlier than 20 * (k + 1) ms after the headers. The reference is the
// moment send() was called, just before the headers went out: the receiver's own stamp of the
// first header can lag behind by the wake-up latency of its thread on a busy machine, which
// would make a correctly paced frame look early. 1 ms is allowed for the granularity of the
// clocks, and only in that direction.
inline void expectPaced(const ReceivedStream& stream, TestClock::time_point sendStart) {
    ASSERT_LE(sendStart, stream.firstHeader);
    for (size_t k = 0U; k < stream.frames.size(); k++) {
        const auto earliest = sendStart + std::chrono::milliseconds(20U * (k + 1U) - 1U);
        EXPECT_GE(stream.frames[k].when, earliest)
            << "frame " << k << " arrived "
            << std::chrono::duration_cast<std::chrono::microseconds>(stream.frames[k].when - sendStart)
                   .count()
            << " us after send() was called";
    }
}

} // namespace sendchecks

#endif
