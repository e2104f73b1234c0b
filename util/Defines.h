// SPDX-License-Identifier: GPL-2.0-or-later
// Settings shared by the configuration and the announcer. They are plain integers:
// the configuration stores any value and each user decides what an unknown one means.
#ifndef VESPERON_UTIL_DEFINES_H
#define VESPERON_UTIL_DEFINES_H

enum LANGUAGE : int {
    LANGUAGE_EN_GB_1 = 0,
    LANGUAGE_EN_GB_2 = 1,
    LANGUAGE_EN_US_1 = 2,
    LANGUAGE_EN_US_2 = 3,
    LANGUAGE_DE_DE_1 = 4,
    LANGUAGE_DE_DE_2 = 5,
    LANGUAGE_FR_FR = 6,
    LANGUAGE_NL_NL = 7,
    LANGUAGE_SE_SE = 8,
    LANGUAGE_ES_ES = 9,
    LANGUAGE_NO_NO = 10,
    LANGUAGE_PT_PT = 11
};

const unsigned int LANGUAGE_COUNT = 12U;

enum FORMAT : int { FORMAT_VOICE_1 = 0, FORMAT_VOICE_2 = 1, FORMAT_TEXT = 2 };

enum INTERVAL : int { INTERVAL_15_MINUTES = 0, INTERVAL_30_MINUTES = 1, INTERVAL_60_MINUTES = 2 };

// The configuration file holds arbitrary integers; these keep the conversion in one place.
// The enumerations have int as their fixed underlying type, so every int value is a valid
// value of them.
inline LANGUAGE toLanguage(long long value) {
    return static_cast<LANGUAGE>(static_cast<int>(value));
}
inline FORMAT toFormat(long long value) {
    return static_cast<FORMAT>(static_cast<int>(value));
}
inline INTERVAL toInterval(long long value) {
    return static_cast<INTERVAL>(static_cast<int>(value));
}

#endif
