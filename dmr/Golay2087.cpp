// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Golay2087.h"

#include "dmr/ShortBlockCode.h"

namespace {

const unsigned int DATA_BITS = 8U;
const unsigned int PARITY_BITS = 12U;
const unsigned int CORRECTABLE = 3U;

// Parity part of the generator matrix, one row per data bit from the first sent: eleven bits
// of x^(19-i) mod (x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1), then the row's overall parity.
const unsigned int GENERATOR_PARITY[DATA_BITS] = {
    0b001111011010, // d0
    0b110110011001, // d1
    0b011011001101, // d2
    0b001101100111, // d3
    0b110111000110, // d4
    0b101010010111, // d5
    0b100100111110, // d6
    0b100011101011, // d7
};

constexpr CDMRShortBlockCode CODE(DATA_BITS, PARITY_BITS, GENERATOR_PARITY, CORRECTABLE);

} // namespace

unsigned int CDMRGolay2087::encode(unsigned int data) {
    return CODE.encode(data);
}

bool CDMRGolay2087::decode(unsigned int word, unsigned int& data, unsigned int& corrected) {
    return CODE.decode(word, data, corrected);
}
