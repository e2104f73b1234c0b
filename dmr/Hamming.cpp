// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Hamming.h"

#include "dmr/Bits.h"

namespace {

const unsigned int PARITY_BITS = 4U;
const unsigned int PARITY_MASK = 0x0FU;

// Parity part of the (15,11,3) generator matrix: the entry for data bit d(i) (d0 sent first)
// is its contribution to the parity bits p0 p1 p2 p3, i.e. x^(14-i) mod (x^4 + x + 1).
const unsigned int PARITY_15_11[11] = {
    0b1001, // d0
    0b1101, // d1
    0b1111, // d2
    0b1110, // d3
    0b0111, // d4
    0b1010, // d5
    0b0101, // d6
    0b1011, // d7
    0b1100, // d8
    0b0110, // d9
    0b0011, // d10
};

const unsigned int DATA_15_11 = 11U;
const unsigned int DATA_13_9 = 9U;
// The (13,9) code is the (15,11) one without its first two data bits.
const unsigned int SHORTENED_13_9 = DATA_15_11 - DATA_13_9;

unsigned int parityOf(unsigned int data, unsigned int dataBits, unsigned int shortened) {
    unsigned int parity = 0U;
    for (unsigned int i = 0U; i < dataBits; i++) {
        if (((data >> (dataBits - 1U - i)) & 1U) != 0U)
            parity ^= PARITY_15_11[i + shortened];
    }
    return parity;
}

// Fixes the single error that gives this syndrome in a word of dataBits data bits and four
// parity bits; false when no single error does (only possible in the shortened code).
bool correct(unsigned int& word, unsigned int dataBits, unsigned int shortened, unsigned int syndrome) {
    for (unsigned int bit = 0U; bit < PARITY_BITS; bit++) {
        if (syndrome == (1U << bit)) {
            word ^= 1U << bit;
            return true;
        }
    }
    for (unsigned int i = 0U; i < dataBits; i++) {
        if (syndrome == PARITY_15_11[i + shortened]) {
            word ^= 1U << (PARITY_BITS + dataBits - 1U - i);
            return true;
        }
    }
    return false;
}

CDMRHamming::Result decode(unsigned int& word, unsigned int dataBits, unsigned int shortened) {
    const unsigned int syndrome = parityOf(word >> PARITY_BITS, dataBits, shortened) ^ (word & PARITY_MASK);
    if (syndrome == 0U)
        return CDMRHamming::Result::Clean;
    return correct(word, dataBits, shortened, syndrome) ? CDMRHamming::Result::Corrected
                                                        : CDMRHamming::Result::Uncorrectable;
}

} // namespace

unsigned int CDMRHamming::encode15113(unsigned int data) {
    return (data << PARITY_BITS) | parityOf(data, DATA_15_11, 0U);
}

CDMRHamming::Result CDMRHamming::decode15113(unsigned int& word) {
    return decode(word, DATA_15_11, 0U);
}

unsigned int CDMRHamming::encode1393(unsigned int data) {
    return (data << PARITY_BITS) | parityOf(data, DATA_13_9, SHORTENED_13_9);
}

CDMRHamming::Result CDMRHamming::decode1393(unsigned int& word) {
    return decode(word, DATA_13_9, SHORTENED_13_9);
}

unsigned int CDMRHamming::encode16114(unsigned int data) {
    const unsigned int word = encode15113(data);
    return (word << 1) | (CDMRBits::weight(word) & 1U);
}

CDMRHamming::Result CDMRHamming::decode16114(unsigned int& word) {
    const bool oddWeight = (CDMRBits::weight(word) & 1U) != 0U;
    unsigned int inner = word >> 1;
    const unsigned int syndrome = parityOf(inner >> PARITY_BITS, DATA_15_11, 0U) ^ (inner & PARITY_MASK);
    if (syndrome == 0U && !oddWeight)
        return Result::Clean;
    // An even number of errors leaves the overall parity right but the syndrome not: two errors.
    if (!oddWeight)
        return Result::Uncorrectable;
    if (syndrome == 0U) {
        word ^= 1U;
        return Result::Corrected;
    }
    correct(inner, DATA_15_11, 0U, syndrome);
    word = (inner << 1) | (word & 1U);
    return Result::Corrected;
}
