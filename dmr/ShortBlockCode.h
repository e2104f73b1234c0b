// SPDX-License-Identifier: GPL-2.0-or-later
// A short systematic block code given by the parity part of its generator matrix: the data
// bits first (most significant), then the parity bits, in the low bits of an unsigned int.
// The slot type's Golay(20,8) and the EMB's QR(16,7) codes have so few codewords that a
// search of them all is the simplest decoder that is right for every word, and it rejects an
// ambiguous word where a syndrome table would need the same care.
#ifndef VESPERON_DMR_SHORTBLOCKCODE_H
#define VESPERON_DMR_SHORTBLOCKCODE_H

class CDMRShortBlockCode {
public:
    // `generatorParity` holds one row per data bit, from the first sent; it must outlive the
    // code. Constant, so that a code at namespace scope is ready before any other file's
    // static objects use it.
    constexpr CDMRShortBlockCode(unsigned int dataBits, unsigned int parityBits,
                                 const unsigned int* generatorParity, unsigned int correctable)
        : m_dataBits(dataBits), m_parityBits(parityBits), m_generatorParity(generatorParity),
          m_correctable(correctable) {}

    unsigned int encode(unsigned int data) const;
    // Finds the codeword nearest to word; true, with its data bits and the number of bits that
    // differed, when it lies within the errors the code corrects and no other is as near.
    bool decode(unsigned int word, unsigned int& data, unsigned int& corrected) const;

private:
    unsigned int m_dataBits;
    unsigned int m_parityBits;
    const unsigned int* m_generatorParity;
    unsigned int m_correctable;
};

#endif
