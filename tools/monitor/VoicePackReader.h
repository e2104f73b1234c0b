// Reads the voice pack of one language (TIME_ll_CC.ambe and TIME_ll_CC.indx) from a given
// directory, without the announcer's search of the home and system directories, and hands out
// each word with its AMBE frames. For tools that look at a pack the operator names: the
// monitor maps received frames back to words with it. The file formats and the index rules
// are the announcer's; a word is kept only when all its frames lie inside the data file.
#ifndef VESPERON_TOOLS_MONITOR_VOICEPACKREADER_H
#define VESPERON_TOOLS_MONITOR_VOICEPACKREADER_H

#include "dstar/DStarDefines.h"
#include "util/Defines.h"

#include <array>
#include <vector>
#include <wx/string.h>

using AMBEFrame = std::array<unsigned char, VOICE_FRAME_LENGTH_BYTES>;

// One word of a pack, spelled as in the index, with its frames in speaking order.
struct VoiceWord {
    wxString word;
    std::vector<AMBEFrame> frames;
};

class CVoicePackReader {
public:
    CVoicePackReader();

    // Reads both files of the language's pack from the directory. False, with the reason
    // logged as an error, when either file cannot be read.
    bool load(const wxString& directory, LANGUAGE language);

    // The data file: "AMBE" and 9-byte frames; a trailing partial frame is ignored.
    bool readAMBE(const wxString& path);
    // The index file, checked against the frames of the data file read before it. Lines
    // outside the data are logged as warnings and skipped.
    bool readIndex(const wxString& path);

    unsigned int getFrameCount() const;
    // Every indexed word once, in the order of its (last) index line.
    std::vector<VoiceWord> getWords() const;

    // One index line: false for comments, empty lines and lines of fewer than three tokens.
    // Numbers are read like strtoul with base 10 (no digits count as 0).
    static bool parseIndexLine(const wxString& line, wxString& word, unsigned long& start,
                               unsigned long& length);

private:
    struct Entry {
        wxString word;
        unsigned long start;
        unsigned long length;
    };

    std::vector<AMBEFrame> m_frames;
    std::vector<Entry> m_entries;

    void storeEntry(const wxString& word, unsigned long start, unsigned long length);
};

#endif
