// SPDX-License-Identifier: GPL-2.0-or-later
// Speech synthesis through libespeak-ng: a text spoken in a language's voice, at a clear and
// unhurried pace, as 8 kHz mono samples. The library holds global state: it is started on
// the first open() and stays started until the program ends, and one synthesiser speaks at a
// time.
#ifndef VESPERON_TOOLS_VOICES_AUDIO_SPEECHSYNTH_H
#define VESPERON_TOOLS_VOICES_AUDIO_SPEECHSYNTH_H

#include <vector>
#include <wx/string.h>

class CSpeechSynth {
public:
    CSpeechSynth();
    ~CSpeechSynth();
    CSpeechSynth(const CSpeechSynth&) = delete;
    CSpeechSynth& operator=(const CSpeechSynth&) = delete;

    // Starts the synthesiser with a voice ("en-gb"). False, with the reason, when the library
    // or its data (espeak-ng-data) or the voice is missing.
    bool open(const wxString& voice, int wordsPerMinute, wxString& error);
    bool say(const wxString& text, std::vector<float>& samples, wxString& error);

private:
    bool m_open;
    int m_rate;
};

#endif
