// SPDX-License-Identifier: GPL-2.0-or-later
// Reed-Solomon (12,9) over GF(2^8) (field polynomial x^8 + x^4 + x^3 + x^2 + 1, generator
// (x + a)(x + a^2)(x + a^3)) that protects the full LC in headers and terminators. The
// codeword is the nine LC bytes (the first the highest power) and three parity bytes, each
// parity byte XOR-masked with a value that depends on the burst's data type.
#ifndef VESPERON_DMR_REEDSOLOMON129_H
#define VESPERON_DMR_REEDSOLOMON129_H

class CDMRReedSolomon129 {
public:
    enum class Result { Clean, Corrected, Uncorrectable };

    // Fills codeword[9..11] from codeword[0..8].
    static void encode(unsigned char* codeword, unsigned char mask);

    // Checks the twelve bytes and corrects one damaged byte in place; more damage is reported,
    // never "corrected" into another codeword that the three parity bytes cannot tell apart.
    static Result check(unsigned char* codeword, unsigned char mask);
};

#endif
