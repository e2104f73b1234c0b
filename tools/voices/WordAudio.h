// SPDX-License-Identifier: GPL-2.0-or-later
// The audio of one spoken word on its way to the vocoder, at 8 kHz mono: silence trimmed from
// both ends, loudness brought to the level every word gets, and cut into 20 ms frames of
// 16-bit samples. Pure: the audio files and the synthesiser deliver the samples.
#ifndef VESPERON_TOOLS_VOICES_WORDAUDIO_H
#define VESPERON_TOOLS_VOICES_WORDAUDIO_H

#include <cstdint>
#include <vector>

const unsigned int WORD_SAMPLE_RATE = 8000U;
// Loudness of every word (root mean square of the speech, full scale 1.0, about -20 dBFS),
// and the highest peak allowed (-6 dBFS): radios sound harsh on clipped audio.
const float WORD_TARGET_RMS = 0.1F;
const float WORD_MAX_PEAK = 0.5F;
// Below this peak (-60 dBFS) a recording holds no speech.
const float WORD_SILENT_PEAK = 0.001F;
// Blocks of 10 ms quieter than this fraction of the word's loudest block (-30 dB) are silence
// at the ends; a little of the quiet audio is kept on either side so that soft consonants
// ("f", "s", "h") are not cut off.
const float WORD_TRIM_FRACTION = 0.0316F;
const unsigned int WORD_TRIM_BLOCK = 80U;
const unsigned int WORD_KEEP_BLOCKS = 2U;
// Quieter blocks (-66 dBFS) are no part of the margin.
const float WORD_MARGIN_FLOOR = 0.0005F;
// Unvoiced sounds at a word's ends ("s" of "six", "f" of "five") lie well under the
// threshold, the more so once through a vocoder. Next to the word, blocks louder than the
// room's noise by this factor (+8 dB) are kept too, up to this many (300 ms); the noise is
// the level of the quietest fifth of the blocks beyond that end of the word.
const float WORD_HANG_FACTOR = 2.5F;
const unsigned int WORD_HANG_BLOCKS = 30U;
const unsigned int WORD_NOISE_PERCENTILE = 20U;

class CWordAudio {
public:
    // The samples between the first and last block that is not silence, with the quiet
    // sound that goes on from them and a short margin. Empty when everything is silence.
    static std::vector<float> trim(const std::vector<float>& samples);
    static float peak(const std::vector<float>& samples);
    static float rms(const std::vector<float>& samples);
    // The gain that brings the samples to WORD_TARGET_RMS without a peak above WORD_MAX_PEAK.
    static float gain(const std::vector<float>& samples);
    // Scaled, rounded to 16 bits and padded with zeros to whole 20 ms frames.
    static std::vector<int16_t> toFrames(const std::vector<float>& samples, float gain);
    // Interleaved channels mixed to one.
    static std::vector<float> mixDown(const std::vector<float>& interleaved, unsigned int channels);
};

#endif
