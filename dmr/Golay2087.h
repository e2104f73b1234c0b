// SPDX-License-Identifier: GPL-2.0-or-later
// Golay(20,8,8) code of the slot type (colour code in the high nibble, data type in the low):
// the extended Golay(24,12) code shortened by four data bits. A codeword is held in the low
// 20 bits of an unsigned int, the data byte first (most significant), then 12 parity bits.
#ifndef VESPERON_DMR_GOLAY2087_H
#define VESPERON_DMR_GOLAY2087_H

class CDMRGolay2087 {
public:
    static unsigned int encode(unsigned int data);

    // Finds the codeword nearest to word; true, with its data byte and the number of bits that
    // differed, when it lies within the three errors the code corrects and no other is as near.
    static bool decode(unsigned int word, unsigned int& data, unsigned int& corrected);
};

#endif
