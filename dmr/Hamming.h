// SPDX-License-Identifier: GPL-2.0-or-later
// The Hamming codes of DMR's block product codes: (15,11,3) rows and (13,9,3) columns of
// BPTC(196,96), and (16,11,4) rows of the embedded LC. All three come from the cyclic code
// with generator x^4 + x + 1 (the (13,9) one shortened, the (16,11) one with an overall
// parity bit). A word is held right-aligned in an unsigned int, its first bit sent the most
// significant, data bits first and parity bits last.
#ifndef VESPERON_DMR_HAMMING_H
#define VESPERON_DMR_HAMMING_H

class CDMRHamming {
public:
    enum class Result { Clean, Corrected, Uncorrectable };

    static unsigned int encode15113(unsigned int data);
    static Result decode15113(unsigned int& word);

    static unsigned int encode1393(unsigned int data);
    static Result decode1393(unsigned int& word);

    static unsigned int encode16114(unsigned int data);
    // Corrects one error and detects two.
    static Result decode16114(unsigned int& word);
};

#endif
