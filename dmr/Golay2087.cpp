// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Golay2087.h"

namespace {

const unsigned int DATA_BITS = 8U;
const unsigned int PARITY_BITS = 12U;
const unsigned int CODEWORDS = 1U << DATA_BITS;
const unsigned int WORD_MASK = (1U << (DATA_BITS + PARITY_BITS)) - 1U;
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

unsigned int weightOf(unsigned int value) {
    unsigned int weight = 0U;
    for (; value != 0U; value &= value - 1U)
        weight++;
    return weight;
}

} // namespace

unsigned int CDMRGolay2087::encode(unsigned int data) {
    unsigned int parity = 0U;
    for (unsigned int i = 0U; i < DATA_BITS; i++) {
        if (((data >> (DATA_BITS - 1U - i)) & 1U) != 0U)
            parity ^= GENERATOR_PARITY[i];
    }
    return ((data & (CODEWORDS - 1U)) << PARITY_BITS) | parity;
}

// With 256 codewords a search of them all is cheap and corrects every pattern of up to three
// errors, where a syndrome table would need the same care to reject ambiguous words.
bool CDMRGolay2087::decode(unsigned int word, unsigned int& data, unsigned int& corrected) {
    word &= WORD_MASK;
    unsigned int best = 0U;
    unsigned int bestDistance = DATA_BITS + PARITY_BITS + 1U;
    bool tied = false;
    for (unsigned int candidate = 0U; candidate < CODEWORDS; candidate++) {
        const unsigned int distance = weightOf(encode(candidate) ^ word);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance) {
            tied = true;
        }
    }
    if (bestDistance > CORRECTABLE || tied)
        return false;
    data = best;
    corrected = bestDistance;
    return true;
}
