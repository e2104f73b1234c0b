// SPDX-License-Identifier: GPL-2.0-or-later
// Looking for lines in what a program wrote (its log, its standard error), for the end-to-end
// tests that count how often a line came.
#ifndef VESPERON_TESTS_SUPPORT_TEXTSEARCH_H
#define VESPERON_TESTS_SUPPORT_TEXTSEARCH_H

#include <chrono>
#include <cstddef>
#include <string>

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How often `part` stands in `text`, each occurrence after the end of the one before.
inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0U;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

template <typename Duration> long long millisecondsOf(Duration duration) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

#endif
