// SPDX-License-Identifier: GPL-2.0-or-later
// What the synthesiser makes of every default text of every language: one word's worth of
// speech at a natural pace, with no pause inside it (a pause inside "forty five" or "de la
// mañana" would be heard as two words, and a text the synthesiser spells out letter by
// letter runs long). The library is started once for the whole test program.
#include "tools/voices/audio/SpeechSynth.h"
#include "tools/voices/SpeechTexts.h"
#include "tools/voices/VoicePackCheck.h"
#include "tools/voices/WordAudio.h"

#include <gtest/gtest.h>

namespace {
// The longest run of 10 ms blocks quieter than -40 dB below the word's loudest, in seconds.
double longestPause(const std::vector<float>& samples) {
    std::vector<float> levels;
    float loudest = 0.0F;
    for (size_t at = 0U; at + WORD_TRIM_BLOCK <= samples.size(); at += WORD_TRIM_BLOCK) {
        const std::vector<float> block(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                       samples.begin() + static_cast<std::ptrdiff_t>(at + WORD_TRIM_BLOCK));
        levels.push_back(CWordAudio::rms(block));
        loudest = std::max(loudest, levels.back());
    }
    size_t run = 0U, longest = 0U;
    for (float level : levels) {
        run = level < loudest * 0.01F ? run + 1U : 0U;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest * WORD_TRIM_BLOCK) / WORD_SAMPLE_RATE;
}
} // namespace

TEST(VoicesSpeechSynth, EveryDefaultTextIsOneWordsWorthOfSpeechWithoutAPause) {
    for (LANGUAGE language :
         {LANGUAGE_EN_GB_1, LANGUAGE_EN_US_1, LANGUAGE_DE_DE_1, LANGUAGE_FR_FR, LANGUAGE_NL_NL,
          LANGUAGE_SE_SE, LANGUAGE_ES_ES, LANGUAGE_NO_NO, LANGUAGE_PT_PT}) {
        CSpeechSynth synth;
        wxString error;
        ASSERT_TRUE(synth.open(CSpeechTexts::voiceOf(language), SPEECH_WORDS_PER_MINUTE, error)) << error;
        for (const wxString& key : CVoicePackCheck::vocabulary(CVoicePackCheck::languagesOfPack(language))) {
            const wxString text = CSpeechTexts::defaultText(language, key);
            std::vector<float> samples;
            ASSERT_TRUE(synth.say(text, samples, error)) << error;
            const std::vector<float> word = CWordAudio::trim(samples);
            const double seconds = static_cast<double>(word.size()) / WORD_SAMPLE_RATE;
            const std::string what = CSpeechTexts::voiceOf(language).ToStdString() + " " + key.ToStdString() +
                                     " (\"" + std::string(text.utf8_str()) + "\")";
            EXPECT_GE(seconds, 0.12) << what;
            EXPECT_LE(seconds, 1.6) << what;
            // The closure of a long stop ("åtta", "ett") is up to 0.15 s of near silence; a
            // pause between words or spelled letters is longer.
            EXPECT_LT(longestPause(word), 0.2) << what;
        }
    }
}

TEST(VoicesSpeechSynth, AVoiceTheSynthesiserLacksIsNamed) {
    CSpeechSynth synth;
    wxString error;
    EXPECT_FALSE(synth.open(wxT("xx-nowhere"), SPEECH_WORDS_PER_MINUTE, error));
    EXPECT_NE(error.Find(wxT("the speech synthesiser has no voice \"xx-nowhere\"")), wxNOT_FOUND) << error;
    ASSERT_TRUE(synth.open(wxT("en-gb"), SPEECH_WORDS_PER_MINUTE, error)) << error;
    std::vector<float> samples;
    ASSERT_TRUE(synth.say(wxT("twelve"), samples, error)) << error;
    EXPECT_GT(CWordAudio::peak(samples), 0.05F);
}
