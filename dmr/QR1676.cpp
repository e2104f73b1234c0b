// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/QR1676.h"

#include "dmr/ShortBlockCode.h"

namespace {

const unsigned int DATA_BITS = 7U;
const unsigned int PARITY_BITS = 9U;
const unsigned int CORRECTABLE = 2U;

// Parity part of the generator matrix, one row per data bit from the first sent: eight bits
// of x^(15-i) mod (x^8 + x^5 + x^4 + x^3 + 1), then the row's overall parity.
const unsigned int GENERATOR_PARITY[DATA_BITS] = {
    0b001001111, // d0
    0b100011110, // d1
    0b110110111, // d2
    0b111100010, // d3
    0b111001001, // d4
    0b011100101, // d5
    0b001110011, // d6
};

constexpr CDMRShortBlockCode CODE(DATA_BITS, PARITY_BITS, GENERATOR_PARITY, CORRECTABLE);

} // namespace

unsigned int CDMRQR1676::encode(unsigned int data) {
    return CODE.encode(data);
}

bool CDMRQR1676::decode(unsigned int word, unsigned int& data, unsigned int& corrected) {
    return CODE.decode(word, data, corrected);
}
