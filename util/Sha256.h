// SPDX-License-Identifier: GPL-2.0-or-later
// SHA-256 (FIPS 180-4): the DMR network login proves the password by the digest of a salt
// and the password, and the daemon must not need a crypto library for one hash per login.
#ifndef VESPERON_UTIL_SHA256_H
#define VESPERON_UTIL_SHA256_H

#include <cstddef>
#include <cstdint>

const size_t SHA256_DIGEST_BYTES = 32U;

class CSha256 {
public:
    CSha256();

    void update(const unsigned char* data, size_t length);
    // Writes the digest; the object must not be updated afterwards.
    void finish(unsigned char digest[SHA256_DIGEST_BYTES]);

    static void digest(const unsigned char* data, size_t length, unsigned char digest[SHA256_DIGEST_BYTES]);

private:
    static const size_t BLOCK_BYTES = 64U;

    uint32_t m_state[8];
    unsigned char m_block[BLOCK_BYTES];
    size_t m_blockLength;
    uint64_t m_totalBytes;

    void compress(const unsigned char* block);
};

#endif
