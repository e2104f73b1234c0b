// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for the voice library: a synthetic voice pack whose frames say which word and
// which frame of it they are, and a scoped HOME so the announcer finds the pack in a
// temporary directory.
#ifndef VESPERON_TESTS_ANNOUNCER_VOICEPACK_H
#define VESPERON_TESTS_ANNOUNCER_VOICEPACK_H

#include "dstar/DStarDefines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Sets HOME (or unsets it for a null value) and restores the old value afterwards.
class ScopedHome {
public:
    explicit ScopedHome(const char* home) : m_had(false), m_old() {
        const char* old = ::getenv("HOME");
        if (old != nullptr) {
            m_had = true;
            m_old = old;
        }
        if (home != nullptr)
            ::setenv("HOME", home, 1);
        else
            ::unsetenv("HOME");
    }
    ~ScopedHome() {
        if (m_had)
            ::setenv("HOME", m_old.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    bool m_had;
    std::string m_old;
};

struct VoiceWord {
    std::string name;
    unsigned int frames;
};

// The data file of a pack: its 4-byte header, then every word's frames one after another as
// `frameBytes(word, frame)` gives them.
template <typename FrameBytes>
std::string voicePackData(const std::string& magic, const std::vector<VoiceWord>& words,
                          FrameBytes frameBytes) {
    std::string data = magic;
    for (unsigned int w = 0U; w < words.size(); w++) {
        for (unsigned int f = 0U; f < words[w].frames; f++) {
            const auto bytes = frameBytes(w, f);
            data.append(bytes.begin(), bytes.end());
        }
    }
    return data;
}

// The index of those words, each at its own frames.
inline std::string voicePackIndex(const std::vector<VoiceWord>& words, const std::string& title) {
    std::string index = "# " + title + "\n";
    unsigned int start = 0U;
    for (const VoiceWord& word : words) {
        index += word.name + " " + std::to_string(start) + " " + std::to_string(word.frames) + "\n";
        start += word.frames;
    }
    return index;
}

// Words laid out one after another in the data file, each indexed at its own frames.
class VoicePack {
public:
    explicit VoicePack(const std::vector<VoiceWord>& words) : m_words(words) {}

    // AMBE bytes of frame `frame` of word number `word` (0-based, in pack order).
    static std::vector<uint8_t> frameBytes(unsigned int word, unsigned int frame) {
        return {0xA5U,
                static_cast<uint8_t>(word),
                static_cast<uint8_t>(frame >> 8),
                static_cast<uint8_t>(frame & 0xFFU),
                0x11U,
                0x22U,
                0x33U,
                0x44U,
                static_cast<uint8_t>(0xC0U | word)};
    }

    std::vector<uint8_t> frameOf(const std::string& name, unsigned int frame) const {
        return frameBytes(numberOf(name), frame);
    }

    std::string data() const { return voicePackData("AMBE", m_words, frameBytes); }

    std::string index() const { return voicePackIndex(m_words, "synthetic voice pack"); }

private:
    std::vector<VoiceWord> m_words;

    unsigned int numberOf(const std::string& name) const {
        for (unsigned int w = 0U; w < m_words.size(); w++) {
            if (m_words[w].name == name)
                return w;
        }
        return 0xFFU;
    }
};

inline std::vector<uint8_t> silenceBytes() {
    return std::vector<uint8_t>(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + VOICE_FRAME_LENGTH_BYTES);
}

#endif
