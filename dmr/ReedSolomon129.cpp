// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/ReedSolomon129.h"

#include "dmr/DMRDefines.h"

namespace {

const unsigned int FIELD_POLYNOMIAL = 0x11DU; // x^8 + x^4 + x^3 + x^2 + 1
const unsigned int FIELD_ORDER = 255U;
const unsigned int CODEWORD_BYTES = DMR_LC_CODEWORD_BYTES;
const unsigned int PARITY_BYTES = DMR_LC_PARITY_BYTES;

// g(x) = (x + a)(x + a^2)(x + a^3) = x^3 + 0x0E x^2 + 0x38 x + 0x40, below the leading term.
const unsigned char GENERATOR[PARITY_BYTES] = {0x0E, 0x38, 0x40};

// Powers of a and their logarithms, built once on first use.
struct Field {
    unsigned char exp[2U * FIELD_ORDER];
    unsigned char log[FIELD_ORDER + 1U];

    Field() : exp(), log() {
        unsigned int value = 1U;
        for (unsigned int i = 0U; i < FIELD_ORDER; i++) {
            exp[i] = static_cast<unsigned char>(value);
            exp[i + FIELD_ORDER] = static_cast<unsigned char>(value);
            log[value] = static_cast<unsigned char>(i);
            value <<= 1;
            if (value > 0xFFU)
                value ^= FIELD_POLYNOMIAL;
        }
    }

    unsigned char multiply(unsigned char a, unsigned char b) const {
        if (a == 0U || b == 0U)
            return 0U;
        return exp[log[a] + log[b]];
    }

    unsigned char divide(unsigned char a, unsigned char b) const {
        if (a == 0U)
            return 0U;
        return exp[(log[a] + FIELD_ORDER - log[b]) % FIELD_ORDER];
    }
};

const Field& field() {
    static const Field instance;
    return instance;
}

// The codeword's value at a^power, by Horner's rule from the highest power down.
unsigned char evaluate(const unsigned char* codeword, unsigned int power) {
    const Field& gf = field();
    const unsigned char point = gf.exp[power];
    unsigned char value = 0U;
    for (unsigned int i = 0U; i < CODEWORD_BYTES; i++)
        value = static_cast<unsigned char>(gf.multiply(value, point) ^ codeword[i]);
    return value;
}

} // namespace

void CDMRReedSolomon129::encode(unsigned char* codeword, unsigned char mask) {
    const Field& gf = field();
    // The remainder of the data times x^3 divided by g(x), by a shift register.
    unsigned char remainder[PARITY_BYTES] = {0U, 0U, 0U};
    for (unsigned int i = 0U; i < DMR_LC_BYTES; i++) {
        const unsigned char feedback = static_cast<unsigned char>(codeword[i] ^ remainder[0]);
        for (unsigned int j = 0U; j < PARITY_BYTES; j++) {
            const unsigned char next = j + 1U < PARITY_BYTES ? remainder[j + 1U] : 0U;
            remainder[j] = static_cast<unsigned char>(next ^ gf.multiply(feedback, GENERATOR[j]));
        }
    }
    for (unsigned int j = 0U; j < PARITY_BYTES; j++)
        codeword[DMR_LC_BYTES + j] = static_cast<unsigned char>(remainder[j] ^ mask);
}

CDMRReedSolomon129::Result CDMRReedSolomon129::check(unsigned char* codeword, unsigned char mask) {
    unsigned char word[CODEWORD_BYTES];
    for (unsigned int i = 0U; i < CODEWORD_BYTES; i++)
        word[i] = i < DMR_LC_BYTES ? codeword[i] : static_cast<unsigned char>(codeword[i] ^ mask);

    const unsigned char s1 = evaluate(word, 1U);
    const unsigned char s2 = evaluate(word, 2U);
    const unsigned char s3 = evaluate(word, 3U);
    if (s1 == 0U && s2 == 0U && s3 == 0U)
        return Result::Clean;
    // One error of value e at the byte whose power is j gives s(k) = e a^(jk): the locator
    // a^j is s2 / s1, and s3 must equal s2 times it.
    if (s1 == 0U || s2 == 0U)
        return Result::Uncorrectable;
    const Field& gf = field();
    const unsigned char locator = gf.divide(s2, s1);
    if (gf.multiply(s2, locator) != s3)
        return Result::Uncorrectable;
    const unsigned int power = gf.log[locator];
    if (power >= CODEWORD_BYTES)
        return Result::Uncorrectable;
    const unsigned char error = gf.divide(s1, locator);
    codeword[CODEWORD_BYTES - 1U - power] ^= error;
    return Result::Corrected;
}
