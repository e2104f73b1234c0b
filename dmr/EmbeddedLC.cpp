// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/EmbeddedLC.h"

#include "dmr/Bits.h"
#include "dmr/Hamming.h"

#include <cstring>

namespace {

const unsigned int ROWS = 8U;
const unsigned int DATA_ROWS = 7U;
const unsigned int COLUMNS = 16U;
const unsigned int DATA_COLUMNS = 11U;
// Rows 0 and 1 hold eleven LC bits; rows 2 to 6 ten LC bits and one checksum bit (CS4 first)
// in the last data column.
const unsigned int FULL_LC_ROWS = 2U;
const unsigned int CHECKSUM_BITS = 5U;
const unsigned int CHECKSUM_MODULUS = 31U;
const unsigned int FRAGMENT_BITS = 32U;

bool matrixBit(const unsigned char* embedded, unsigned int row, unsigned int column) {
    return CDMRBits::get(embedded, column * ROWS + row);
}

void setMatrixBit(unsigned char* embedded, unsigned int row, unsigned int column, bool value) {
    CDMRBits::set(embedded, column * ROWS + row, value);
}

unsigned int readRow(const unsigned char* embedded, unsigned int row) {
    unsigned int word = 0U;
    for (unsigned int column = 0U; column < COLUMNS; column++)
        word = (word << 1) | (matrixBit(embedded, row, column) ? 1U : 0U);
    return word;
}

} // namespace

unsigned int CDMREmbeddedLC::checksum(const unsigned char* lc) {
    unsigned int sum = 0U;
    for (unsigned int i = 0U; i < DMR_LC_BYTES; i++)
        sum += lc[i];
    return sum % CHECKSUM_MODULUS;
}

void CDMREmbeddedLC::encode(const unsigned char* lc, unsigned char* embedded) {
    std::memset(embedded, 0, DMR_EMBEDDED_LC_BYTES);
    const unsigned int sum = checksum(lc);
    unsigned int taken = 0U;
    for (unsigned int row = 0U; row < DATA_ROWS; row++) {
        unsigned int data = 0U;
        if (row < FULL_LC_ROWS) {
            data = CDMRBits::read(lc, taken, DATA_COLUMNS);
            taken += DATA_COLUMNS;
        } else {
            const unsigned int checksumBit = (sum >> (CHECKSUM_BITS - 1U - (row - FULL_LC_ROWS))) & 1U;
            data = (CDMRBits::read(lc, taken, DATA_COLUMNS - 1U) << 1) | checksumBit;
            taken += DATA_COLUMNS - 1U;
        }
        const unsigned int word = CDMRHamming::encode16114(data);
        for (unsigned int column = 0U; column < COLUMNS; column++)
            setMatrixBit(embedded, row, column, ((word >> (COLUMNS - 1U - column)) & 1U) != 0U);
    }
    for (unsigned int column = 0U; column < COLUMNS; column++) {
        bool parity = false;
        for (unsigned int row = 0U; row < DATA_ROWS; row++)
            parity = parity != matrixBit(embedded, row, column);
        setMatrixBit(embedded, DATA_ROWS, column, parity);
    }
}

void CDMREmbeddedLC::fragment(const unsigned char* embedded, unsigned int index, unsigned char* bits) {
    std::memset(bits, 0, DMR_EMBEDDED_FRAGMENT_BYTES);
    CDMRBits::copy(embedded, index * FRAGMENT_BITS, bits, 0U, FRAGMENT_BITS);
}

CDMREmbeddedLC::Result CDMREmbeddedLC::decode(const unsigned char* embedded, unsigned char* lc) {
    unsigned char matrix[DMR_EMBEDDED_LC_BYTES];
    std::memcpy(matrix, embedded, DMR_EMBEDDED_LC_BYTES);

    bool corrected = false;
    bool damaged = false;
    for (unsigned int row = 0U; row < DATA_ROWS; row++) {
        unsigned int word = readRow(matrix, row);
        const CDMRHamming::Result result = CDMRHamming::decode16114(word);
        if (result == CDMRHamming::Result::Uncorrectable)
            damaged = true;
        if (result == CDMRHamming::Result::Corrected) {
            corrected = true;
            for (unsigned int column = 0U; column < COLUMNS; column++)
                setMatrixBit(matrix, row, column, ((word >> (COLUMNS - 1U - column)) & 1U) != 0U);
        }
    }
    for (unsigned int column = 0U; column < COLUMNS; column++) {
        bool parity = false;
        for (unsigned int row = 0U; row < ROWS; row++)
            parity = parity != matrixBit(matrix, row, column);
        if (parity)
            damaged = true;
    }

    std::memset(lc, 0, DMR_LC_BYTES);
    unsigned int taken = 0U;
    unsigned int sum = 0U;
    for (unsigned int row = 0U; row < DATA_ROWS; row++) {
        const unsigned int data = readRow(matrix, row) >> (COLUMNS - DATA_COLUMNS);
        if (row < FULL_LC_ROWS) {
            CDMRBits::write(lc, taken, DATA_COLUMNS, data);
            taken += DATA_COLUMNS;
        } else {
            CDMRBits::write(lc, taken, DATA_COLUMNS - 1U, data >> 1);
            taken += DATA_COLUMNS - 1U;
            sum = (sum << 1) | (data & 1U);
        }
    }
    if (sum != checksum(lc))
        damaged = true;

    if (damaged)
        return Result::Damaged;
    return corrected ? Result::Corrected : Result::Clean;
}

CDMREmbeddedLC::CDMREmbeddedLC() : m_pending(), m_bits(), m_fragments(0U) {}

void CDMREmbeddedLC::reset() {
    m_fragments = 0U;
}

bool CDMREmbeddedLC::add(unsigned int lcss, const unsigned char* bits) {
    bool expected = false;
    switch (lcss) {
    case DMR_LCSS_FIRST:
        m_fragments = 0U;
        expected = true;
        break;
    case DMR_LCSS_CONTINUATION:
        expected = m_fragments == 1U || m_fragments == 2U;
        break;
    case DMR_LCSS_LAST:
        expected = m_fragments == DMR_EMBEDDED_FRAGMENTS - 1U;
        break;
    default:
        break;
    }
    if (!expected) {
        m_fragments = 0U;
        return false;
    }
    CDMRBits::copy(bits, 0U, m_pending, m_fragments * FRAGMENT_BITS, FRAGMENT_BITS);
    m_fragments++;
    if (m_fragments < DMR_EMBEDDED_FRAGMENTS)
        return false;
    std::memcpy(m_bits, m_pending, DMR_EMBEDDED_LC_BYTES);
    m_fragments = 0U;
    return true;
}
