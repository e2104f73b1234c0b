// SPDX-License-Identifier: GPL-2.0-or-later
// Block product turbo code BPTC(196,96) of headers and terminators: 96 information bits in a
// 13 x 15 matrix of Hamming(15,11,3) rows and Hamming(13,9,3) columns, behind one reserved
// bit and with three reserved bits in the first row, sent interleaved (matrix bit i goes out
// as bit i * 181 mod 196). Both sides are packed bit buffers, first bit most significant.
#ifndef VESPERON_DMR_BPTC19696_H
#define VESPERON_DMR_BPTC19696_H

class CDMRBPTC19696 {
public:
    // 12 bytes in, 196 bits (25 bytes, the last four bits zero) out.
    static void encode(const unsigned char* data, unsigned char* coded);

    // Corrects what the rows and columns can, a single error in each, over a few passes;
    // false when a row or a column still fails its check (data is filled all the same).
    static bool decode(const unsigned char* coded, unsigned char* data, unsigned int* corrected = nullptr);
};

#endif
