// SPDX-License-Identifier: GPL-2.0-or-later
// Independent checks for the DMR code tests, written from the codes' generator polynomials
// rather than from the encoders' generator matrices or tables: a word is a codeword of a
// cyclic code exactly when its polynomial leaves no remainder by the generator.
#ifndef VESPERON_TESTS_DMR_CODECHECKS_H
#define VESPERON_TESTS_DMR_CODECHECKS_H

#include <vector>

// Generators, bit n standing for x^n.
const unsigned int HAMMING_GENERATOR = 0x13U; // x^4 + x + 1
const unsigned int GOLAY_GENERATOR = 0xC75U;  // x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1
const unsigned int QR_GENERATOR = 0x139U;     // x^8 + x^5 + x^4 + x^3 + 1

inline unsigned int degreeOf(unsigned int polynomial) {
    unsigned int degree = 0U;
    while ((polynomial >> (degree + 1U)) != 0U)
        degree++;
    return degree;
}

// Remainder of word(x) by generator(x), word's first bit (most significant) the highest power.
inline unsigned int remainderOf(unsigned int word, unsigned int bits, unsigned int generator) {
    const unsigned int degree = degreeOf(generator);
    for (unsigned int power = bits; power-- > degree;) {
        if (((word >> power) & 1U) != 0U)
            word ^= generator << (power - degree);
    }
    return word;
}

inline unsigned int weightOf(unsigned int value) {
    unsigned int weight = 0U;
    for (; value != 0U; value >>= 1)
        weight += value & 1U;
    return weight;
}

// A cyclic codeword of `bits` bits followed by an overall even-parity bit.
inline bool isExtendedCodeword(unsigned int word, unsigned int bits, unsigned int generator) {
    return remainderOf(word >> 1, bits - 1U, generator) == 0U && weightOf(word) % 2U == 0U;
}

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, multiplied bit by bit.
inline unsigned char gfMultiply(unsigned char a, unsigned char b) {
    unsigned int x = a;
    unsigned int product = 0U;
    for (; b != 0U; b = static_cast<unsigned char>(b >> 1)) {
        if ((b & 1U) != 0U)
            product ^= x;
        x <<= 1;
        if ((x & 0x100U) != 0U)
            x ^= 0x11DU;
    }
    return static_cast<unsigned char>(product);
}

inline bool bitOf(const unsigned char* data, unsigned int position) {
    return ((data[position / 8U] >> (7U - position % 8U)) & 1U) != 0U;
}

inline unsigned int bitsOf(const unsigned char* data, unsigned int position, unsigned int count) {
    unsigned int value = 0U;
    for (unsigned int i = 0U; i < count; i++)
        value = (value << 1) | (bitOf(data, position + i) ? 1U : 0U);
    return value;
}

inline void flipBit(unsigned char* data, unsigned int position) {
    data[position / 8U] = static_cast<unsigned char>(data[position / 8U] ^ (0x80U >> (position % 8U)));
}

inline void flipBit(std::vector<unsigned char>& data, unsigned int position) {
    flipBit(data.data(), position);
}

#endif
