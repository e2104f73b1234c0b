// SPDX-License-Identifier: GPL-2.0-or-later
// Bit access in packed buffers, first bit the most significant bit of byte 0: the order in
// which DMR fields are sent, so that field positions read as the burst layout gives them.
#ifndef VESPERON_DMR_BITS_H
#define VESPERON_DMR_BITS_H

class CDMRBits {
public:
    static bool get(const unsigned char* data, unsigned int position);
    static void set(unsigned char* data, unsigned int position, bool value);

    // Up to 32 bits from position onwards as a number, the first bit most significant.
    static unsigned int read(const unsigned char* data, unsigned int position, unsigned int count);
    static void write(unsigned char* data, unsigned int position, unsigned int count, unsigned int value);

    static void copy(const unsigned char* source, unsigned int from, unsigned char* target, unsigned int to,
                     unsigned int count);

    // The number of set bits of a value: a codeword's weight, two words' distance.
    static unsigned int weight(unsigned int value);
};

#endif
