// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/Bits.h"

namespace {

const unsigned int BITS_PER_BYTE = 8U;
const unsigned char FIRST_BIT = 0x80U;

} // namespace

bool CDMRBits::get(const unsigned char* data, unsigned int position) {
    return (data[position / BITS_PER_BYTE] & (FIRST_BIT >> (position % BITS_PER_BYTE))) != 0U;
}

void CDMRBits::set(unsigned char* data, unsigned int position, bool value) {
    const unsigned char mask = static_cast<unsigned char>(FIRST_BIT >> (position % BITS_PER_BYTE));
    if (value)
        data[position / BITS_PER_BYTE] |= mask;
    else
        data[position / BITS_PER_BYTE] &= static_cast<unsigned char>(~mask);
}

unsigned int CDMRBits::read(const unsigned char* data, unsigned int position, unsigned int count) {
    unsigned int value = 0U;
    for (unsigned int i = 0U; i < count; i++)
        value = (value << 1) | (get(data, position + i) ? 1U : 0U);
    return value;
}

void CDMRBits::write(unsigned char* data, unsigned int position, unsigned int count, unsigned int value) {
    for (unsigned int i = 0U; i < count; i++)
        set(data, position + i, ((value >> (count - 1U - i)) & 1U) != 0U);
}

void CDMRBits::copy(const unsigned char* source, unsigned int from, unsigned char* target, unsigned int to,
                    unsigned int count) {
    for (unsigned int i = 0U; i < count; i++)
        set(target, to + i, get(source, from + i));
}

unsigned int CDMRBits::weight(unsigned int value) {
    unsigned int count = 0U;
    for (; value != 0U; value &= value - 1U)
        count++;
    return count;
}
