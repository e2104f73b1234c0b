// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/ShortBlockCode.h"

#include "dmr/Bits.h"

unsigned int CDMRShortBlockCode::encode(unsigned int data) const {
    unsigned int parity = 0U;
    for (unsigned int i = 0U; i < m_dataBits; i++) {
        if (((data >> (m_dataBits - 1U - i)) & 1U) != 0U)
            parity ^= m_generatorParity[i];
    }
    return ((data & ((1U << m_dataBits) - 1U)) << m_parityBits) | parity;
}

bool CDMRShortBlockCode::decode(unsigned int word, unsigned int& data, unsigned int& corrected) const {
    word &= (1U << (m_dataBits + m_parityBits)) - 1U;
    unsigned int best = 0U;
    unsigned int bestDistance = m_dataBits + m_parityBits + 1U;
    bool tied = false;
    for (unsigned int candidate = 0U; candidate < (1U << m_dataBits); candidate++) {
        const unsigned int distance = CDMRBits::weight(encode(candidate) ^ word);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance) {
            tied = true;
        }
    }
    if (bestDistance > m_correctable || tied)
        return false;
    data = best;
    corrected = bestDistance;
    return true;
}
