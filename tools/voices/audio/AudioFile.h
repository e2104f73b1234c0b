// SPDX-License-Identifier: GPL-2.0-or-later
// Audio files for the voice tools, through libsndfile (WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF
// and the rest it reads) and libsoxr: a recording of any rate and channel count becomes 8 kHz
// mono, and decoded speech becomes an 8 kHz 16-bit mono WAV file.
#ifndef VESPERON_TOOLS_VOICES_AUDIO_AUDIOFILE_H
#define VESPERON_TOOLS_VOICES_AUDIO_AUDIOFILE_H

#include <cstdint>
#include <vector>
#include <wx/string.h>

// A recording is one word: anything longer is a mistake, not a word.
const double AUDIO_MAX_RECORDING_SECONDS = 30.0;

class CAudioFile {
public:
    // The recording as 8 kHz mono samples (full scale 1.0). False, with the path and reason in
    // `error`, for a file that cannot be read as audio, holds none, or is too long.
    static bool read(const wxString& path, std::vector<float>& samples, wxString& error);
    static bool resample(const std::vector<float>& input, double inputRate, std::vector<float>& output,
                         wxString& error);
    // Writes 8 kHz 16-bit mono WAV, replacing the file whole or leaving it as it was.
    static bool writeWav(const wxString& path, const std::vector<int16_t>& samples, wxString& error);
    // Whether a file name's extension is one of an audio format (pure).
    static bool isAudioName(const wxString& name);
};

#endif
