// SPDX-License-Identifier: GPL-2.0-or-later
// Quadratic residue (16,7,6) code of the EMB (colour code 4 bits, PI 1, LCSS 2): the (17,9)
// cyclic code with generator x^8 + x^5 + x^4 + x^3 + 1, extended by an overall parity bit and
// shortened by two data bits. A codeword is held in the low 16 bits of an unsigned int, the
// seven data bits first (most significant), then nine parity bits.
#ifndef VESPERON_DMR_QR1676_H
#define VESPERON_DMR_QR1676_H

class CDMRQR1676 {
public:
    static unsigned int encode(unsigned int data);

    // Finds the codeword nearest to word; true, with its data bits and the number of bits that
    // differed, when it lies within the two errors the code corrects and no other is as near.
    static bool decode(unsigned int word, unsigned int& data, unsigned int& corrected);
};

#endif
