// SPDX-License-Identifier: GPL-2.0-or-later
// Hex text for byte buffers, so that wire-format tests compare against vectors written the
// way they are documented ("44 53 56 54") and failures show the bytes that differ.
#ifndef VESPERON_TESTS_DSTAR_BYTEHEX_H
#define VESPERON_TESTS_DSTAR_BYTEHEX_H

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

inline std::string toHex(const unsigned char* data, size_t length) {
    std::string text;
    char byte[4];
    for (size_t i = 0U; i < length; i++) {
        std::snprintf(byte, sizeof(byte), i == 0U ? "%02X" : " %02X", data[i]);
        text += byte;
    }
    return text;
}

inline std::string toHex(const std::vector<unsigned char>& data) {
    return toHex(data.data(), data.size());
}

inline std::vector<unsigned char> fromHex(const std::string& text) {
    std::vector<unsigned char> data;
    std::istringstream in(text);
    unsigned int byte = 0U;
    while (in >> std::hex >> byte)
        data.push_back(static_cast<unsigned char>(byte));
    return data;
}

// n copies of one byte in hex, for long runs of padding in golden vectors.
inline std::string hexRun(unsigned char byte, size_t n) {
    return toHex(std::vector<unsigned char>(n, byte));
}

#endif
