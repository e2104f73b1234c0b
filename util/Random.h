// SPDX-License-Identifier: GPL-2.0-or-later
// Random numbers that another host must not guess: the salt of a network login and the id
// of a call's stream. From the kernel's generator; only where the kernel gives none (a
// sandbox that denies the call and /dev/urandom) from the C library's, mixed with the clock.
#ifndef VESPERON_UTIL_RANDOM_H
#define VESPERON_UTIL_RANDOM_H

#include <cstdint>

class CRandom {
public:
    static uint32_t next32();
    // Never 0, which some receivers take for "no stream".
    static uint32_t nonZero32();
};

#endif
