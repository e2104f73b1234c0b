// SPDX-License-Identifier: GPL-2.0-or-later
// A synthetic DMR voice pack (DMR_ll_CC.ambe with its "AMB2" header, and DMR_ll_CC.indx)
// whose frames say which word and which frame of it they are, and what a call that speaks
// some of its words must carry: as the D-STAR transmission, 4 pauses of 10 silence frames, the
// words' frames one right after another, 4 pauses again; then, as DMR alone has it, the DMR
// silence frame up to the end of the last superframe of 6 bursts of 3 frames, and nowhere else.
#ifndef VESPERON_TESTS_SUPPORT_DMRVOICEPACK_H
#define VESPERON_TESTS_SUPPORT_DMRVOICEPACK_H

#include "announcer/VoicePack.h"
#include "support/DMRCallDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

using DMRVoiceWord = VoiceWord;

class DMRVoicePack {
public:
    static constexpr unsigned int PAUSES_PER_SIDE = 4U;
    static constexpr unsigned int PAUSE_FRAMES = 10U;
    static constexpr unsigned int FRAMES_PER_BURST = 3U;
    static constexpr unsigned int FRAMES_PER_SUPERFRAME = 6U * FRAMES_PER_BURST;
    static constexpr DMRFrame SILENCE = {0xACU, 0xAAU, 0x40U, 0x20U, 0x00U, 0x44U, 0x40U, 0x80U, 0x80U};

    explicit DMRVoicePack(const std::vector<DMRVoiceWord>& words) : m_words(words) {}

    // Frame `frame` of word number `word` (0-based, in pack order): never the silence frame.
    static DMRFrame frameBytes(unsigned int word, unsigned int frame) {
        return {0x3CU,
                static_cast<uint8_t>(word),
                static_cast<uint8_t>(frame >> 8),
                static_cast<uint8_t>(frame & 0xFFU),
                0x5AU,
                0x69U,
                0x96U,
                0xA5U,
                static_cast<uint8_t>(0x80U | word)};
    }

    std::string data() const { return voicePackData("AMB2", m_words, frameBytes); }

    std::string index() const { return voicePackIndex(m_words, "synthetic DMR voice pack"); }

    // Every frame of a call that speaks `spoken`, in order.
    std::vector<DMRFrame> callFrames(const std::vector<std::string>& spoken) const {
        std::vector<DMRFrame> frames;
        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            addPause(frames);
        for (const std::string& name : spoken) {
            const unsigned int number = numberOf(name);
            for (unsigned int f = 0U; number < m_words.size() && f < m_words[number].frames; f++)
                frames.push_back(frameBytes(number, f));
        }
        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            addPause(frames);
        padTo(frames, FRAMES_PER_SUPERFRAME);
        return frames;
    }

    // The frames as a reader tells them apart: each whole word of the pack by its name, each
    // run of silence as "silence xN", anything else as "<frame k>".
    std::vector<std::string> describe(const std::vector<DMRFrame>& frames) const {
        std::vector<std::string> out;
        size_t k = 0U;
        while (k < frames.size()) {
            size_t run = 0U;
            while (k + run < frames.size() && frames[k + run] == SILENCE)
                run++;
            if (run > 0U) {
                out.push_back("silence x" + std::to_string(run));
                k += run;
                continue;
            }
            const unsigned int number = frames[k][1];
            size_t length = 0U;
            while (number < m_words.size() && length < m_words[number].frames && k + length < frames.size() &&
                   frames[k + length] == frameBytes(number, static_cast<unsigned int>(length)))
                length++;
            if (number < m_words.size() && length == m_words[number].frames) {
                out.push_back(m_words[number].name);
                k += length;
            } else {
                out.push_back("<frame " + std::to_string(k) + ">");
                k++;
            }
        }
        return out;
    }

private:
    std::vector<DMRVoiceWord> m_words;

    static void addPause(std::vector<DMRFrame>& frames) {
        frames.insert(frames.end(), PAUSE_FRAMES, SILENCE);
    }
    static void padTo(std::vector<DMRFrame>& frames, size_t multiple) {
        while (frames.size() % multiple != 0U)
            frames.push_back(SILENCE);
    }
    unsigned int numberOf(const std::string& name) const {
        for (unsigned int w = 0U; w < m_words.size(); w++) {
            if (m_words[w].name == name)
                return w;
        }
        return 0xFFU;
    }
};

#endif
