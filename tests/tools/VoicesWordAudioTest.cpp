// SPDX-License-Identifier: GPL-2.0-or-later
// A word's audio on its way to the vocoder: silence trimmed with a margin, every word as loud
// as the others without clipping, and whole 20 ms frames.
#include "tools/voices/RecordingMatch.h"
#include "tools/voices/WordAudio.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// Silence, then a tone of `seconds` at `amplitude`, then silence.
std::vector<float> word(double lead, double seconds, double trail, float amplitude, float noise = 0.0F) {
    std::vector<float> samples;
    const size_t a = static_cast<size_t>(lead * WORD_SAMPLE_RATE);
    const size_t b = a + static_cast<size_t>(seconds * WORD_SAMPLE_RATE);
    const size_t c = b + static_cast<size_t>(trail * WORD_SAMPLE_RATE);
    for (size_t n = 0U; n < c; n++) {
        const float hiss = noise * ((n * 7919U % 200U) / 100.0F - 1.0F);
        samples.push_back((n >= a && n < b ? amplitude * std::sin(n * 0.3F) : 0.0F) + hiss);
    }
    return samples;
}

// Noise of a given loudness (root mean square), as an "s" or a room makes it.
std::vector<float> noise(double seconds, float level, uint32_t seed) {
    std::vector<float> samples;
    for (size_t n = 0U; n < static_cast<size_t>(seconds * WORD_SAMPLE_RATE); n++) {
        seed = seed * 1664525U + 1013904223U;
        // Uniform in [-1, 1): root mean square 1/sqrt(3).
        samples.push_back(level * std::sqrt(3.0F) * (static_cast<float>(seed >> 8) / 8388608.0F - 1.0F));
    }
    return samples;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> samples;
    for (const std::vector<float>& part : parts)
        samples.insert(samples.end(), part.begin(), part.end());
    return samples;
}
} // namespace

TEST(VoicesWordAudio, TrimsSilenceAndLowNoiseFromBothEndsKeepingAShortMargin) {
    const struct {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        {"digital silence", word(0.5, 0.4, 0.7, 0.3F)},
        {"quiet hiss", word(0.5, 0.4, 0.7, 0.3F, 0.002F)},
        {"soft word", word(0.25, 0.4, 0.25, 0.02F)},
    };
    const size_t margin = WORD_KEEP_BLOCKS * WORD_TRIM_BLOCK;
    const size_t tone = static_cast<size_t>(0.4 * WORD_SAMPLE_RATE);
    for (const auto& c : cases) {
        const std::vector<float> trimmed = CWordAudio::trim(c.samples);
        EXPECT_GE(trimmed.size(), tone) << c.name;
        EXPECT_LE(trimmed.size(), tone + 2U * margin + 2U * WORD_TRIM_BLOCK) << c.name;
    }
    // Around a word in digital silence no margin is kept: the margin holds sound only.
    EXPECT_EQ(CWordAudio::trim(word(0.5, 0.4, 0.7, 0.3F)).size(), tone);
    // A soft onset quieter than the threshold is kept as the margin.
    std::vector<float> onset = word(0.0, 0.4, 0.3, 0.3F);
    onset.insert(onset.begin(), 2U * WORD_TRIM_BLOCK, 0.004F);
    onset.insert(onset.begin(), 8000U, 0.0F);
    EXPECT_EQ(CWordAudio::trim(onset).size(), tone + 2U * WORD_TRIM_BLOCK);
    EXPECT_TRUE(CWordAudio::trim(std::vector<float>(8000U, 0.0F)).empty());
    EXPECT_TRUE(CWordAudio::trim(std::vector<float>(8000U, 0.0005F)).empty()) << "below -60 dBFS";
    EXPECT_TRUE(CWordAudio::trim(std::vector<float>()).empty());
}

// "six": a vowel, then an "s" some 35 dB quieter, under the trimming threshold, then silence
// or the room's noise. The "s" stays whole (it is the sound that tells "six" from "sick"),
// and what follows it goes.
TEST(VoicesWordAudio, KeepsTheQuietUnvoicedEndOfAWordButNotTheSilenceAfterIt) {
    const size_t tone = static_cast<size_t>(0.4 * WORD_SAMPLE_RATE);
    const std::vector<float> vowel = word(0.0, 0.4, 0.0, 0.3F);
    const std::vector<float> hiss = noise(0.15, 0.004F, 1U);
    const size_t margin = WORD_KEEP_BLOCKS * WORD_TRIM_BLOCK;
    const struct {
        const char* name;
        std::vector<float> samples;
        size_t least; // samples kept at least, and at most
        size_t most;
    } cases[] = {
        {"then digital silence", joined({vowel, hiss, std::vector<float>(4000U, 0.0F)}), tone + hiss.size(),
         tone + hiss.size()},
        {"then the room's noise", joined({vowel, hiss, noise(0.5, 0.0008F, 2U)}), tone + hiss.size(),
         tone + hiss.size() + margin},
        {"in a louder room", joined({noise(0.3, 0.001F, 3U), vowel, hiss, noise(0.5, 0.001F, 4U)}),
         tone + hiss.size(), tone + hiss.size() + 2U * margin},
        // The "s" at the start of "six" is kept the same way.
        {"at the start", joined({std::vector<float>(4000U, 0.0F), hiss, vowel, noise(0.3, 0.0008F, 5U)}),
         tone + hiss.size(), tone + hiss.size() + margin},
        // A sound that goes on and on is no word's ending: 300 ms of it and the margin.
        {"a long tail", joined({vowel, noise(1.0, 0.004F, 6U), std::vector<float>(4000U, 0.0F)}),
         tone + WORD_HANG_BLOCKS * WORD_TRIM_BLOCK + margin,
         tone + WORD_HANG_BLOCKS * WORD_TRIM_BLOCK + margin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> trimmed = CWordAudio::trim(c.samples);
        EXPECT_GE(trimmed.size(), c.least);
        EXPECT_LE(trimmed.size(), c.most);
    }
    // Silence and the room's noise alone after the word are trimmed as before.
    EXPECT_EQ(CWordAudio::trim(joined({vowel, std::vector<float>(4000U, 0.0F)})).size(), tone);
    EXPECT_LE(CWordAudio::trim(joined({vowel, noise(0.5, 0.0008F, 7U)})).size(), tone + margin);
}

TEST(VoicesWordAudio, EveryWordGetsTheSameLoudnessWithoutClipping) {
    for (float amplitude : {0.01F, 0.1F, 0.9F}) {
        const std::vector<float> samples = word(0.0, 0.5, 0.0, amplitude);
        const float gain = CWordAudio::gain(samples);
        EXPECT_NEAR(CWordAudio::rms(samples) * gain, WORD_TARGET_RMS, 0.001F) << amplitude;
        EXPECT_LE(CWordAudio::peak(samples) * gain, WORD_MAX_PEAK + 1e-6F) << amplitude;
    }
    // A click in silence: the peak limit holds the gain down.
    std::vector<float> click(4000U, 0.0F);
    click[100] = 0.2F;
    EXPECT_NEAR(CWordAudio::peak(click) * CWordAudio::gain(click), WORD_MAX_PEAK, 1e-6F);
}

TEST(VoicesWordAudio, CutsIntoWholeFramesOf16BitSamples) {
    const std::vector<int16_t> frames = CWordAudio::toFrames({0.5F, -0.5F, 1.5F, -2.0F}, 1.0F);
    ASSERT_EQ(frames.size(), 160U);
    EXPECT_EQ(frames[0], 16384);
    EXPECT_EQ(frames[1], -16384);
    EXPECT_EQ(frames[2], 32767) << "clamped, not wrapped";
    EXPECT_EQ(frames[3], -32767);
    EXPECT_EQ(frames[159], 0);
    EXPECT_EQ(CWordAudio::toFrames(std::vector<float>(161U, 0.1F), 1.0F).size(), 320U);
    EXPECT_EQ(CWordAudio::mixDown({0.2F, 0.4F, -1.0F, 1.0F}, 2U), (std::vector<float>{0.3F, 0.0F}));
}

TEST(VoicesRecordingMatch, MatchesFilesToKeysAndNotesTheRest) {
    const wxArrayString keys = wxSplit(wxT("It_is twelve forty-five AM"), wxT(' '));
    const wxArrayString files =
        wxSplit(wxT("twelve.flac It_is.wav it_is_.ogg forty_five.wav hello.mp3"), wxT(' '));
    const CRecordingMatch match = CRecordingMatch::match(files, keys, wxT("TIME_en_GB"));
    EXPECT_TRUE(match.error.IsEmpty());
    ASSERT_EQ(match.recordings.size(), 2U);
    EXPECT_EQ(match.recordings.at(wxT("It_is")), wxString(wxT("It_is.wav")));
    EXPECT_EQ(match.recordings.at(wxT("twelve")), wxString(wxT("twelve.flac")));
    ASSERT_EQ(match.notes.size(), 3U);
    EXPECT_EQ(match.notes[0],
              wxString(wxT("Note: no announcement from TIME_en_GB says \"forty_five\"; did you mean "
                           "\"forty-five\"? Name the recording forty-five.wav")));
    EXPECT_EQ(match.notes[1],
              wxString(wxT("Note: no announcement from TIME_en_GB says \"hello\"; hello.mp3 is not "
                           "used")));
    EXPECT_NE(match.notes[2].Find(wxT("did you mean \"It_is\"")), wxNOT_FOUND);

    const CRecordingMatch twice =
        CRecordingMatch::match(wxSplit(wxT("AM.wav AM.flac"), wxT(' ')), keys, wxT("TIME_en_GB"));
    EXPECT_EQ(twice.error, wxString(wxT("two recordings of \"AM\": AM.flac and AM.wav; keep one")));
}
