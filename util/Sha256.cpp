// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/Sha256.h"

#include <cstring>

namespace {
// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
const uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
const uint32_t INITIAL_STATE[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

const unsigned char PADDING_START = 0x80U;
const size_t LENGTH_BYTES = 8U;

uint32_t rotateRight(uint32_t value, unsigned int count) {
    return (value >> count) | (value << (32U - count));
}

uint32_t readBigEndian(const unsigned char* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}
} // namespace

const size_t CSha256::BLOCK_BYTES;

CSha256::CSha256() : m_state(), m_block(), m_blockLength(0U), m_totalBytes(0U) {
    ::memcpy(m_state, INITIAL_STATE, sizeof(m_state));
}

void CSha256::compress(const unsigned char* block) {
    uint32_t schedule[64];
    for (unsigned int t = 0U; t < 16U; t++)
        schedule[t] = readBigEndian(block + 4U * t);
    for (unsigned int t = 16U; t < 64U; t++) {
        const uint32_t s0 = rotateRight(schedule[t - 15U], 7U) ^ rotateRight(schedule[t - 15U], 18U) ^
                            (schedule[t - 15U] >> 3);
        const uint32_t s1 = rotateRight(schedule[t - 2U], 17U) ^ rotateRight(schedule[t - 2U], 19U) ^
                            (schedule[t - 2U] >> 10);
        schedule[t] = schedule[t - 16U] + s0 + schedule[t - 7U] + s1;
    }

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (unsigned int t = 0U; t < 64U; t++) {
        const uint32_t sum1 = rotateRight(e, 6U) ^ rotateRight(e, 11U) ^ rotateRight(e, 25U);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + sum1 + choice + ROUND_CONSTANTS[t] + schedule[t];
        const uint32_t sum0 = rotateRight(a, 2U) ^ rotateRight(a, 13U) ^ rotateRight(a, 22U);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void CSha256::update(const unsigned char* data, size_t length) {
    m_totalBytes += length;
    while (length > 0U) {
        const size_t take = length < BLOCK_BYTES - m_blockLength ? length : BLOCK_BYTES - m_blockLength;
        ::memcpy(m_block + m_blockLength, data, take);
        m_blockLength += take;
        data += take;
        length -= take;
        if (m_blockLength == BLOCK_BYTES) {
            compress(m_block);
            m_blockLength = 0U;
        }
    }
}

void CSha256::finish(unsigned char digest[SHA256_DIGEST_BYTES]) {
    const uint64_t totalBits = m_totalBytes * 8U;
    // A one bit, zeros up to eight bytes short of a block boundary, then the length in bits.
    unsigned char padding[BLOCK_BYTES + LENGTH_BYTES] = {PADDING_START};
    const size_t used = (m_blockLength + 1U + LENGTH_BYTES) % BLOCK_BYTES;
    const size_t zeros = used == 0U ? 0U : BLOCK_BYTES - used;
    const size_t padLength = 1U + zeros;
    for (size_t i = 0U; i < LENGTH_BYTES; i++)
        padding[padLength + i] = static_cast<unsigned char>(totalBits >> (8U * (LENGTH_BYTES - 1U - i)));
    const uint64_t total = m_totalBytes;
    update(padding, padLength + LENGTH_BYTES);
    m_totalBytes = total;

    for (unsigned int i = 0U; i < 8U; i++) {
        digest[4U * i] = static_cast<unsigned char>(m_state[i] >> 24);
        digest[4U * i + 1U] = static_cast<unsigned char>(m_state[i] >> 16);
        digest[4U * i + 2U] = static_cast<unsigned char>(m_state[i] >> 8);
        digest[4U * i + 3U] = static_cast<unsigned char>(m_state[i]);
    }
}

void CSha256::digest(const unsigned char* data, size_t length, unsigned char digest[SHA256_DIGEST_BYTES]) {
    CSha256 hash;
    hash.update(data, length);
    hash.finish(digest);
}
