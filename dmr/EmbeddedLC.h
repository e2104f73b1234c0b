// SPDX-License-Identifier: GPL-2.0-or-later
// The full LC as voice bursts B to E carry it: the 72 LC bits and a 5-bit checksum (the nine
// bytes summed, mod 31) in seven Hamming(16,11,4) rows under a column-parity row, sent column
// by column as 128 bits, 32 to each burst. Also reassembles the fragments a receiver sees.
#ifndef VESPERON_DMR_EMBEDDEDLC_H
#define VESPERON_DMR_EMBEDDEDLC_H

#include "dmr/DMRDefines.h"

class CDMREmbeddedLC {
public:
    enum class Result { Clean, Corrected, Damaged };

    // Nine LC bytes in, sixteen bytes (128 bits in sending order) out.
    static void encode(const unsigned char* lc, unsigned char* embedded);
    // Fragment 0 goes in burst B, 3 in burst E.
    static void fragment(const unsigned char* embedded, unsigned int index, unsigned char* bits);
    // Corrects one error per row; Damaged when a row, a column's parity or the checksum fails.
    static Result decode(const unsigned char* embedded, unsigned char* lc);
    static unsigned int checksum(const unsigned char* lc);

    CDMREmbeddedLC();

    // Feeds the 32 embedded bits of one voice burst with its EMB's LCSS. True when this
    // completes a first, two continuations and a last in a row; anything out of order starts
    // the collection again (a first fragment starting a new one).
    bool add(unsigned int lcss, const unsigned char* bits);
    // The 128 bits collected by the last add() that returned true.
    const unsigned char* collected() const { return m_bits; }
    void reset();

private:
    unsigned char m_pending[DMR_EMBEDDED_LC_BYTES];
    unsigned char m_bits[DMR_EMBEDDED_LC_BYTES];
    unsigned int m_fragments;
};

#endif
