// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/audio/SpeechSynth.h"

#include "tools/voices/audio/AudioFile.h"

#include <cstring>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace {
const float FULL_SCALE = 32768.0F;

// The samples of the text being spoken; the library's callback has no other way back.
std::vector<float>* g_samples = nullptr;

int collect(short* wave, int count, espeak_EVENT*) {
    if (wave != nullptr && g_samples != nullptr) {
        for (int n = 0; n < count; n++)
            g_samples->push_back(static_cast<float>(wave[n]) / FULL_SCALE);
    }
    return 0;
}

wxString statusText(espeak_ng_STATUS status) {
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof(text));
    return wxString::FromUTF8(text);
}
} // namespace

// The library is started once per process and never stopped: started again after
// espeak_ng_Terminate() it hangs.
static bool g_started = false;

CSpeechSynth::CSpeechSynth() : m_open(false), m_rate(0) {}

CSpeechSynth::~CSpeechSynth() {}

bool CSpeechSynth::open(const wxString& voice, int wordsPerMinute, wxString& error) {
    if (!g_started) {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        if (status != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            error = wxT("cannot start the speech synthesiser (is espeak-ng-data installed?): ") +
                    statusText(status);
            return false;
        }
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status != ENS_OK) {
            espeak_ng_Terminate();
            error = wxT("cannot start the speech synthesiser: ") + statusText(status);
            return false;
        }
        espeak_SetSynthCallback(collect);
        g_started = true;
    }
    m_open = true;
    // By language: the voices' file names differ between releases of the data, their
    // languages do not.
    const wxScopedCharBuffer language = voice.utf8_str();
    espeak_VOICE properties;
    std::memset(&properties, 0, sizeof(properties));
    properties.languages = language.data();
    const espeak_ng_STATUS status = espeak_ng_SetVoiceByProperties(&properties);
    if (status != ENS_OK) {
        error.Printf(wxT("the speech synthesiser has no voice \"%s\": %s"), voice, statusText(status));
        return false;
    }
    m_rate = wordsPerMinute;
    espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
    return true;
}

// Texts may hold phonemes in [[...]], for a word the synthesiser's spelling rules get wrong.
bool CSpeechSynth::say(const wxString& text, std::vector<float>& samples, wxString& error) {
    std::vector<float> raw;
    g_samples = &raw;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    espeak_ng_STATUS status = espeak_ng_Synthesize(utf8.data(), utf8.length() + 1U, 0, POS_CHARACTER, 0,
                                                   espeakCHARS_UTF8 | espeakPHONEMES, nullptr, nullptr);
    if (status == ENS_OK)
        status = espeak_ng_Synchronize();
    g_samples = nullptr;
    if (status != ENS_OK) {
        error.Printf(wxT("cannot synthesise \"%s\": %s"), text, statusText(status));
        return false;
    }
    if (!CAudioFile::resample(raw, espeak_ng_GetSampleRate(), samples, error)) {
        error = wxString::Format(wxT("synthesised \"%s\": "), text) + error;
        return false;
    }
    return true;
}
