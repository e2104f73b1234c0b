// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/audio/AudioFile.h"

#include "tools/voices/FileBytes.h"
#include "tools/voices/ReplacementFile.h"
#include "tools/voices/WordAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>
#include <wx/filename.h>

namespace {
const char* const AUDIO_EXTENSIONS[] = {"wav", "flac", "ogg", "oga", "opus", "mp3", "aiff",
                                        "aif", "aifc", "au",  "snd", "caf",  "w64", "rf64"};
const sf_count_t READ_BLOCK = 4096;

class CSoundFile {
public:
    CSoundFile(const wxString& path, int mode, SF_INFO& info) : m_file(sf_open(path.fn_str(), mode, &info)) {}
    ~CSoundFile() {
        if (m_file != nullptr)
            sf_close(m_file);
    }
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;
    SNDFILE* get() const { return m_file; }

private:
    SNDFILE* m_file;
};

// A file in memory for libsndfile's virtual I/O: the WAV file is made whole before it is
// written, so that it replaces an older one whole or not at all.
struct CMemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;

    static CMemoryFile& of(void* data) { return *static_cast<CMemoryFile*>(data); }
    static sf_count_t length(void* data) { return static_cast<sf_count_t>(of(data).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* data) {
        CMemoryFile& file = of(data);
        const sf_count_t base = whence == SEEK_CUR   ? file.position
                                : whence == SEEK_END ? static_cast<sf_count_t>(file.bytes.size())
                                                     : 0;
        if (base + offset < 0)
            return -1;
        file.position = base + offset;
        return file.position;
    }
    static sf_count_t read(void* buffer, sf_count_t count, void* data) {
        CMemoryFile& file = of(data);
        const sf_count_t size = static_cast<sf_count_t>(file.bytes.size());
        const sf_count_t n = file.position >= size ? 0 : std::min(count, size - file.position);
        std::copy(file.bytes.begin() + file.position, file.bytes.begin() + file.position + n,
                  static_cast<unsigned char*>(buffer));
        file.position += n;
        return n;
    }
    static sf_count_t write(const void* buffer, sf_count_t count, void* data) {
        CMemoryFile& file = of(data);
        const size_t end = static_cast<size_t>(file.position + count);
        if (file.bytes.size() < end)
            file.bytes.resize(end, 0U);
        const unsigned char* from = static_cast<const unsigned char*>(buffer);
        std::copy(from, from + count, file.bytes.begin() + file.position);
        file.position += count;
        return count;
    }
    static sf_count_t tell(void* data) { return of(data).position; }
};
} // namespace

bool CAudioFile::isAudioName(const wxString& name) {
    const wxString extension = wxFileName(name).GetExt().Lower();
    for (const char* known : AUDIO_EXTENSIONS) {
        if (extension == wxString::FromAscii(known))
            return true;
    }
    return false;
}

bool CAudioFile::resample(const std::vector<float>& input, double inputRate, std::vector<float>& output,
                          wxString& error) {
    if (inputRate == WORD_SAMPLE_RATE) {
        output = input;
        return true;
    }
    output.assign(static_cast<size_t>(static_cast<double>(input.size()) * WORD_SAMPLE_RATE / inputRate + 1.0),
                  0.0F);
    size_t done = 0U;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t failure =
        soxr_oneshot(inputRate, WORD_SAMPLE_RATE, 1U, input.data(), input.size(), nullptr, output.data(),
                     output.size(), &done, &io, &quality, nullptr);
    if (failure != nullptr) {
        error.Printf(wxT("cannot resample from %.0f Hz: %s"), inputRate, wxString::FromAscii(failure));
        return false;
    }
    output.resize(done);
    return true;
}

bool CAudioFile::read(const wxString& path, std::vector<float>& samples, wxString& error) {
    // libsndfile would wait for ever in its open of a FIFO, so only a regular file gets that
    // far. It opens the path itself, as headerless formats are told by the name's extension.
    const int fd = CFileBytes::openRegular(path, error);
    if (fd < 0)
        return false;
    ::close(fd);

    SF_INFO info = {};
    CSoundFile file(path, SFM_READ, info);
    if (file.get() == nullptr) {
        error.Printf(wxT("%s: cannot read it as audio: %s"), path, wxString::FromUTF8(sf_strerror(nullptr)));
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1000) {
        error.Printf(wxT("%s: %d channels at %d Hz is no recording of speech"), path, info.channels,
                     info.samplerate);
        return false;
    }
    const sf_count_t limit = static_cast<sf_count_t>(AUDIO_MAX_RECORDING_SECONDS * info.samplerate);
    std::vector<float> interleaved;
    std::vector<float> block(static_cast<size_t>(READ_BLOCK * info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), block.data(), READ_BLOCK);
        if (frames <= 0)
            break;
        interleaved.insert(interleaved.end(), block.begin(), block.begin() + frames * info.channels);
        if (static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(info.channels)) > limit) {
            error.Printf(wxT("%s: longer than %.0f s; a recording holds one word"), path,
                         AUDIO_MAX_RECORDING_SECONDS);
            return false;
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error.Printf(wxT("%s: cannot read it to the end: %s"), path,
                     wxString::FromUTF8(sf_strerror(file.get())));
        return false;
    }
    if (interleaved.empty()) {
        error.Printf(wxT("%s: holds no audio"), path);
        return false;
    }
    // A float recording can hold values that are no sound level at all; the gain and the
    // clamp would turn one into full-scale noise.
    const std::vector<float>::const_iterator bad = std::find_if(
        interleaved.begin(), interleaved.end(), [](float value) { return !std::isfinite(value); });
    if (bad != interleaved.end()) {
        const size_t frame =
            static_cast<size_t>(bad - interleaved.begin()) / static_cast<size_t>(info.channels);
        error.Printf(wxT("%s: the sample at %.3f s is %s, no sound level: the recording is damaged"), path,
                     static_cast<double>(frame) / info.samplerate,
                     std::isnan(*bad) ? wxT("not a number (NaN)") : wxT("infinite"));
        return false;
    }
    const std::vector<float> mono =
        CWordAudio::mixDown(interleaved, static_cast<unsigned int>(info.channels));
    if (!resample(mono, info.samplerate, samples, error)) {
        error = path + wxT(": ") + error;
        return false;
    }
    return true;
}

bool CAudioFile::writeWav(const wxString& path, const std::vector<int16_t>& samples, wxString& error) {
    CMemoryFile memory;
    SF_VIRTUAL_IO io = {&CMemoryFile::length, &CMemoryFile::seek, &CMemoryFile::read, &CMemoryFile::write,
                        &CMemoryFile::tell};
    SF_INFO info = {};
    info.samplerate = static_cast<int>(WORD_SAMPLE_RATE);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    bool written =
        file != nullptr && sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                               static_cast<sf_count_t>(samples.size());
    if (file != nullptr)
        written = sf_close(file) == 0 && written;
    if (!written) {
        error.Printf(wxT("%s: cannot make the WAV file: %s"), path, wxString::FromUTF8(sf_strerror(nullptr)));
        return false;
    }
    CReplacementFile target(path);
    return target.prepare(memory.bytes, error) && target.commit(error);
}
