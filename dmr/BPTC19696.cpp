// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/BPTC19696.h"

#include "dmr/Bits.h"
#include "dmr/DMRDefines.h"
#include "dmr/Hamming.h"

#include <cstring>

namespace {

const unsigned int CODED_BITS = DMR_BPTC_BITS;
const unsigned int INTERLEAVE_STEP = 181U;

const unsigned int ROWS = 13U;
const unsigned int COLUMNS = 15U;
const unsigned int DATA_ROWS = 9U;
const unsigned int DATA_COLUMNS = 11U;
// The matrix starts after the reserved bit R(3) at index 0.
const unsigned int MATRIX_START = 1U;
// R(2), R(1), R(0) take the first three columns of the first row.
const unsigned int RESERVED_IN_FIRST_ROW = 3U;
const unsigned int INFO_BITS = 96U;

const unsigned int MAX_PASSES = 5U;

unsigned int matrixIndex(unsigned int row, unsigned int column) {
    return MATRIX_START + row * COLUMNS + column;
}

unsigned int readRow(const bool* matrix, unsigned int row) {
    unsigned int word = 0U;
    for (unsigned int column = 0U; column < COLUMNS; column++)
        word = (word << 1) | (matrix[matrixIndex(row, column)] ? 1U : 0U);
    return word;
}

void writeRow(bool* matrix, unsigned int row, unsigned int word) {
    for (unsigned int column = 0U; column < COLUMNS; column++)
        matrix[matrixIndex(row, column)] = ((word >> (COLUMNS - 1U - column)) & 1U) != 0U;
}

unsigned int readColumn(const bool* matrix, unsigned int column) {
    unsigned int word = 0U;
    for (unsigned int row = 0U; row < ROWS; row++)
        word = (word << 1) | (matrix[matrixIndex(row, column)] ? 1U : 0U);
    return word;
}

void writeColumn(bool* matrix, unsigned int column, unsigned int word) {
    for (unsigned int row = 0U; row < ROWS; row++)
        matrix[matrixIndex(row, column)] = ((word >> (ROWS - 1U - row)) & 1U) != 0U;
}

// Positions of the information bits in the matrix, in the order the bytes carry them.
template <typename Visit> void forEachInfoBit(Visit visit) {
    unsigned int n = 0U;
    for (unsigned int row = 0U; row < DATA_ROWS; row++) {
        const unsigned int first = row == 0U ? RESERVED_IN_FIRST_ROW : 0U;
        for (unsigned int column = first; column < DATA_COLUMNS; column++)
            visit(n++, matrixIndex(row, column));
    }
}

} // namespace

void CDMRBPTC19696::encode(const unsigned char* data, unsigned char* coded) {
    bool matrix[CODED_BITS] = {};
    forEachInfoBit([&](unsigned int n, unsigned int index) { matrix[index] = CDMRBits::get(data, n); });

    for (unsigned int row = 0U; row < DATA_ROWS; row++)
        writeRow(matrix, row, CDMRHamming::encode15113(readRow(matrix, row) >> 4));
    // Column parity over all fifteen columns, so the parity rows are row codewords as well.
    for (unsigned int column = 0U; column < COLUMNS; column++)
        writeColumn(matrix, column, CDMRHamming::encode1393(readColumn(matrix, column) >> 4));

    std::memset(coded, 0, DMR_BPTC_BYTES);
    for (unsigned int i = 0U; i < CODED_BITS; i++)
        CDMRBits::set(coded, (i * INTERLEAVE_STEP) % CODED_BITS, matrix[i]);
}

bool CDMRBPTC19696::decode(const unsigned char* coded, unsigned char* data, unsigned int* corrected) {
    bool matrix[CODED_BITS];
    for (unsigned int i = 0U; i < CODED_BITS; i++)
        matrix[i] = CDMRBits::get(coded, (i * INTERLEAVE_STEP) % CODED_BITS);

    unsigned int fixes = 0U;
    bool clean = false;
    for (unsigned int pass = 0U; pass < MAX_PASSES && !clean; pass++) {
        clean = true;
        for (unsigned int column = 0U; column < COLUMNS; column++) {
            unsigned int word = readColumn(matrix, column);
            const CDMRHamming::Result result = CDMRHamming::decode1393(word);
            if (result == CDMRHamming::Result::Corrected) {
                writeColumn(matrix, column, word);
                fixes++;
            }
            if (result != CDMRHamming::Result::Clean)
                clean = false;
        }
        for (unsigned int row = 0U; row < ROWS; row++) {
            unsigned int word = readRow(matrix, row);
            const CDMRHamming::Result result = CDMRHamming::decode15113(word);
            if (result == CDMRHamming::Result::Corrected) {
                writeRow(matrix, row, word);
                fixes++;
            }
            if (result != CDMRHamming::Result::Clean)
                clean = false;
        }
    }

    // A last pass that changed something is not proof of a clean matrix: check once more.
    if (!clean) {
        clean = true;
        for (unsigned int column = 0U; column < COLUMNS && clean; column++) {
            unsigned int word = readColumn(matrix, column);
            clean = CDMRHamming::decode1393(word) == CDMRHamming::Result::Clean;
        }
        for (unsigned int row = 0U; row < ROWS && clean; row++) {
            unsigned int word = readRow(matrix, row);
            clean = CDMRHamming::decode15113(word) == CDMRHamming::Result::Clean;
        }
    }

    std::memset(data, 0, INFO_BITS / 8U);
    forEachInfoBit([&](unsigned int n, unsigned int index) { CDMRBits::set(data, n, matrix[index]); });
    if (corrected != nullptr)
        *corrected = fixes;
    return clean;
}
