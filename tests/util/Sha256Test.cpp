// SPDX-License-Identifier: GPL-2.0-or-later
// SHA-256 against the examples of FIPS 180-4 and its usual test vectors, whole and fed in pieces.
#include "util/Sha256.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
std::string hex(const unsigned char* bytes, size_t length) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0U; i < length; i++) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0FU];
    }
    return text;
}

std::string sha256(const std::string& message) {
    unsigned char digest[SHA256_DIGEST_BYTES];
    CSha256::digest(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
    return hex(digest, sizeof(digest));
}
} // namespace

TEST(Sha256, PublishedVectors) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000U, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha256(c.message), c.digest) << c.message.substr(0U, 20U);
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    // Lengths around the block size and the padding's boundary (55, 56, 63, 64 bytes).
    for (size_t length : {55U, 56U, 63U, 64U, 65U, 119U, 120U, 200U}) {
        std::string message;
        for (size_t i = 0U; i < length; i++)
            message += static_cast<char>('A' + i % 26U);
        const std::string whole = sha256(message);
        for (size_t split = 0U; split <= length; split += 7U) {
            CSha256 hash;
            hash.update(reinterpret_cast<const unsigned char*>(message.data()), split);
            hash.update(reinterpret_cast<const unsigned char*>(message.data()) + split, length - split);
            unsigned char digest[SHA256_DIGEST_BYTES];
            hash.finish(digest);
            EXPECT_EQ(hex(digest, sizeof(digest)), whole) << length << " split at " << split;
        }
    }
}
