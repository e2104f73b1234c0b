// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/WordAudio.h"

#include "tools/voices/VocoderPacket.h"

#include <algorithm>
#include <cmath>

namespace {
const float FULL_SCALE = 32767.0F;

float blockLevel(const std::vector<float>& samples, size_t block) {
    const size_t first = block * WORD_TRIM_BLOCK;
    const size_t last = std::min(samples.size(), first + WORD_TRIM_BLOCK);
    double sum = 0.0;
    for (size_t n = first; n < last; n++)
        sum += static_cast<double>(samples[n]) * samples[n];
    return last > first ? static_cast<float>(std::sqrt(sum / static_cast<double>(last - first))) : 0.0F;
}

// The level blocks must keep above to go on from the word into [begin, end): louder than the
// noise there by WORD_HANG_FACTOR, never below the margin's floor nor above the threshold.
float hangLevel(const std::vector<float>& levels, size_t begin, size_t end, float threshold) {
    if (begin >= end)
        return threshold;
    std::vector<float> beyond(levels.begin() + static_cast<std::ptrdiff_t>(begin),
                              levels.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t quiet = beyond.size() * WORD_NOISE_PERCENTILE / 100U;
    std::nth_element(beyond.begin(), beyond.begin() + static_cast<std::ptrdiff_t>(quiet), beyond.end());
    const float noise = beyond[quiet];
    return std::min(threshold, std::max(WORD_MARGIN_FLOOR, noise * WORD_HANG_FACTOR));
}
} // namespace

float CWordAudio::peak(const std::vector<float>& samples) {
    float value = 0.0F;
    for (float sample : samples)
        value = std::max(value, std::fabs(sample));
    return value;
}

float CWordAudio::rms(const std::vector<float>& samples) {
    if (samples.empty())
        return 0.0F;
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

std::vector<float> CWordAudio::trim(const std::vector<float>& samples) {
    if (peak(samples) < WORD_SILENT_PEAK)
        return std::vector<float>();
    const size_t blocks = (samples.size() + WORD_TRIM_BLOCK - 1U) / WORD_TRIM_BLOCK;
    std::vector<float> levels(blocks);
    float loudest = 0.0F;
    for (size_t block = 0U; block < blocks; block++) {
        levels[block] = blockLevel(samples, block);
        loudest = std::max(loudest, levels[block]);
    }
    const float threshold = std::max(loudest * WORD_TRIM_FRACTION, WORD_SILENT_PEAK);
    size_t first = 0U;
    while (first < blocks && levels[first] < threshold)
        first++;
    size_t last = blocks;
    while (last > first && levels[last - 1U] < threshold)
        last--;
    if (first == last)
        return std::vector<float>();
    const float before = hangLevel(levels, 0U, first, threshold);
    for (unsigned int n = 0U; n < WORD_HANG_BLOCKS && first > 0U && levels[first - 1U] >= before; n++)
        first--;
    const float after = hangLevel(levels, last, blocks, threshold);
    for (unsigned int n = 0U; n < WORD_HANG_BLOCKS && last < blocks && levels[last] >= after; n++)
        last++;
    // The margin holds sound, never digital silence or the faint ringing of a resampler.
    for (unsigned int n = 0U; n < WORD_KEEP_BLOCKS && first > 0U && levels[first - 1U] >= WORD_MARGIN_FLOOR;
         n++)
        first--;
    for (unsigned int n = 0U; n < WORD_KEEP_BLOCKS && last < blocks && levels[last] >= WORD_MARGIN_FLOOR; n++)
        last++;
    const size_t begin = first * WORD_TRIM_BLOCK;
    const size_t end = std::min(samples.size(), last * WORD_TRIM_BLOCK);
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                              samples.begin() + static_cast<std::ptrdiff_t>(end));
}

float CWordAudio::gain(const std::vector<float>& samples) {
    const float level = rms(samples);
    const float top = peak(samples);
    if (level <= 0.0F || top <= 0.0F)
        return 1.0F;
    return std::min(WORD_TARGET_RMS / level, WORD_MAX_PEAK / top);
}

std::vector<int16_t> CWordAudio::toFrames(const std::vector<float>& samples, float gain) {
    const size_t frames = (samples.size() + VOCODER_SAMPLES_PER_FRAME - 1U) / VOCODER_SAMPLES_PER_FRAME;
    std::vector<int16_t> result(frames * VOCODER_SAMPLES_PER_FRAME, 0);
    for (size_t n = 0U; n < samples.size(); n++) {
        const float value = std::max(-1.0F, std::min(1.0F, samples[n] * gain));
        result[n] = static_cast<int16_t>(std::lround(value * FULL_SCALE));
    }
    return result;
}

std::vector<float> CWordAudio::mixDown(const std::vector<float>& interleaved, unsigned int channels) {
    if (channels <= 1U)
        return interleaved;
    std::vector<float> mono(interleaved.size() / channels);
    for (size_t n = 0U; n < mono.size(); n++) {
        float sum = 0.0F;
        for (unsigned int c = 0U; c < channels; c++)
            sum += interleaved[n * channels + c];
        mono[n] = sum / static_cast<float>(channels);
    }
    return mono;
}
