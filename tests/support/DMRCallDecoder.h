// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the DMRD packets of one group voice call as a receiver would, independently of the
// code that built them: the packet fields by their byte offsets, the headers' and
// terminators' slot type and full LC, each burst's sync, the EMB and the embedded LC of every
// superframe, and the voice frames in order. Every way in which the call is not the one
// expected (three headers, whole superframes A to F, two terminators; one stream id;
// sequence numbers counting from 0; the expected ids, slot and colour code) becomes a line of
// `problems`, naming the packet, so that a test asserts one list and sees every fault. Pure.
#ifndef VESPERON_TESTS_SUPPORT_DMRCALLDECODER_H
#define VESPERON_TESTS_SUPPORT_DMRCALLDECODER_H

#include "support/LoopbackSocket.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DMRCallExpectation {
    uint32_t source;
    uint32_t talkgroup;
    uint32_t peer;
    unsigned int slot;
    unsigned int colourCode;
};

typedef std::array<uint8_t, 9> DMRFrame;

struct DecodedDMRCall {
    uint32_t streamId = 0U;
    size_t headers = 0U;
    size_t voiceBursts = 0U;
    size_t terminators = 0U;
    // The AMBE+2 frames of the voice bursts, three a burst, in the order sent.
    std::vector<DMRFrame> frames;
    std::vector<TestClock::time_point> arrivals;
    // The first header's LC as text; every other LC of the call must be the same.
    std::string headerLC;
    std::vector<std::string> problems;
};

class DMRCallDecoder {
public:
    static constexpr unsigned int HEADERS = 3U;
    static constexpr unsigned int TERMINATORS = 2U;
    static constexpr unsigned int SUPERFRAME_BURSTS = 6U;

    static DecodedDMRCall decode(const std::vector<ReceivedDatagram>& packets,
                                 const DMRCallExpectation& expected);

private:
    enum class Kind { Header, Voice, Terminator };

    // The packet's place in a call of `count` packets.
    static Kind kindAt(size_t index, size_t count);
    static void checkFields(const std::vector<uint8_t>& bytes, size_t index, Kind kind,
                            unsigned int voiceBurst, const DMRCallExpectation& expected,
                            DecodedDMRCall& call);
    static void checkDataBurst(const uint8_t* burst, size_t index, Kind kind,
                               const DMRCallExpectation& expected, DecodedDMRCall& call);
};

#endif
