// SPDX-License-Identifier: GPL-2.0-or-later
// Test audio and the programs for the end-to-end tests of encode and decode: tones written
// as audio files of any format, rate and channel count, WAV files read back, and
// vesperon-voices run with its own home directory.
#ifndef VESPERON_TESTS_AUDIO_AUDIOFIXTURES_H
#define VESPERON_TESTS_AUDIO_AUDIOFIXTURES_H

#include "support/DaemonProcess.h"
#include "support/TempDir.h"

#include <cmath>
#include <sndfile.h>
#include <string>
#include <vector>

namespace audiotest {

using namespace std::chrono_literals;

const std::string VOICES = std::string(VESPERON_BINARY_DIR) + "/vesperon-voices";

struct ToolRun {
    int status;
    std::string output; // standard output and standard error
};

inline ToolRun voices(const std::vector<std::string>& args) {
    TempDir scratch;
    DaemonProcess::Options options;
    options.program = VOICES;
    options.args = args;
    options.home = scratch.path();
    options.stderrPath = scratch.file("output.txt");
    const int status = DaemonProcess::runToEnd(options, 60s);
    return {status, readFile(options.stderrPath)};
}

struct Tone {
    double hz;
    float amplitude;
    double lead;    // seconds of silence before
    double seconds; // of tone
    double trail;   // seconds of silence after
};

// Writes mono samples as they are, whatever they are; false when libsndfile refuses.
inline bool writeSamples(const std::string& path, int format, int rate, const std::vector<float>& samples) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), count) == count;
    sf_close(file);
    return written;
}

// Writes a tone in every channel; false when libsndfile refuses the format.
inline bool writeTone(const std::string& path, int format, int rate, int channels, const Tone& tone) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const size_t a = static_cast<size_t>(tone.lead * rate);
    const size_t b = a + static_cast<size_t>(tone.seconds * rate);
    const size_t c = b + static_cast<size_t>(tone.trail * rate);
    std::vector<float> samples;
    for (size_t n = 0U; n < c; n++) {
        const float value =
            n >= a && n < b ? tone.amplitude * static_cast<float>(std::sin(2.0 * M_PI * tone.hz * n / rate))
                            : 0.0F;
        for (int channel = 0; channel < channels; channel++)
            samples.push_back(value);
    }
    const bool written =
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(c)) == static_cast<sf_count_t>(c);
    sf_close(file);
    return written;
}

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<short> samples;
};

inline bool readWav(const std::string& path, Wav& wav) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.samples.assign(static_cast<size_t>(info.frames * info.channels), 0);
    const sf_count_t read = sf_readf_short(file, wav.samples.data(), info.frames);
    sf_close(file);
    return read == info.frames;
}

} // namespace audiotest

#endif
