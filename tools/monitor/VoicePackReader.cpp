#include "tools/monitor/VoicePackReader.h"

#include "announcer/VesperonThread.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

namespace {
const char AMBE_MAGIC[] = {'A', 'M', 'B', 'E'};
const unsigned int AMBE_MAGIC_LENGTH = sizeof(AMBE_MAGIC);

// Real packs are well below a megabyte; this only keeps a wrong file from exhausting memory.
const wxFileOffset MAX_AMBE_FILE_LENGTH = 64 * 1024 * 1024;

const wxChar INDEX_COMMENT = wxT('#');
const wxChar* const INDEX_SEPARATORS = wxT(" \t\r\n");

unsigned long toFrameNumber(const wxString& token) {
    return std::strtoul(token.utf8_str(), nullptr, 10);
}

unsigned long saturatingAdd(unsigned long a, unsigned long b) {
    return b > ULONG_MAX - a ? ULONG_MAX : a + b;
}
} // namespace

CVoicePackReader::CVoicePackReader() : m_frames(), m_entries() {}

bool CVoicePackReader::load(const wxString& directory, LANGUAGE language) {
    const wxString stem = CVesperonThread::voiceFileStem(language);
    return readAMBE(wxFileName(directory, stem + wxT(".ambe")).GetFullPath()) &&
           readIndex(wxFileName(directory, stem + wxT(".indx")).GetFullPath());
}

bool CVoicePackReader::readAMBE(const wxString& path) {
    m_frames.clear();
    m_entries.clear();

    wxFFile file;
    bool opened;
    {
        // The library's own messages would repeat ours.
        wxLogNull noLog;
        opened = wxFileName::FileExists(path) && file.Open(path, wxT("rb"));
    }
    if (!opened) {
        wxLogError(wxT("Cannot open %s for reading"), path);
        return false;
    }

    unsigned char magic[AMBE_MAGIC_LENGTH];
    wxFileOffset length;
    {
        wxLogNull noLog;
        if (file.Read(magic, AMBE_MAGIC_LENGTH) < AMBE_MAGIC_LENGTH) {
            wxLogError(wxT("Unable to read the header from %s"), path);
            return false;
        }
        length = file.Length();
    }
    if (std::memcmp(magic, AMBE_MAGIC, AMBE_MAGIC_LENGTH) != 0) {
        wxLogError(wxT("Invalid header from %s"), path);
        return false;
    }
    if (length == wxInvalidOffset || length > MAX_AMBE_FILE_LENGTH) {
        wxLogError(wxT("Unable to read the AMBE data from %s"), path);
        return false;
    }

    const size_t count = static_cast<size_t>(length - AMBE_MAGIC_LENGTH) / VOICE_FRAME_LENGTH_BYTES;
    std::vector<AMBEFrame> frames(count);
    for (AMBEFrame& frame : frames) {
        size_t n;
        {
            wxLogNull noLog;
            n = file.Read(frame.data(), frame.size());
        }
        if (n < frame.size()) {
            wxLogError(wxT("Unable to read the AMBE data from %s"), path);
            return false;
        }
    }

    m_frames = std::move(frames);
    return true;
}

bool CVoicePackReader::readIndex(const wxString& path) {
    m_entries.clear();

    wxTextFile file;
    bool opened;
    {
        wxLogNull noLog;
        opened = wxFileName::FileExists(path) && file.Open(path);
    }
    if (!opened) {
        wxLogError(wxT("Cannot open %s for reading"), path);
        return false;
    }

    for (size_t i = 0U; i < file.GetLineCount(); i++) {
        wxString word;
        unsigned long start, length;
        if (!parseIndexLine(file.GetLine(i), word, start, length))
            continue;

        const unsigned long end = saturatingAdd(start, length);
        if (start >= m_frames.size() || end > m_frames.size()) {
            wxLogWarning(wxT("The start or end for *%s* is out of range, start: %lu, end: %lu"), word, start,
                         end);
            continue;
        }
        storeEntry(word, start, length);
    }

    return true;
}

unsigned int CVoicePackReader::getFrameCount() const {
    return static_cast<unsigned int>(m_frames.size());
}

std::vector<VoiceWord> CVoicePackReader::getWords() const {
    std::vector<VoiceWord> words;
    for (const Entry& entry : m_entries) {
        VoiceWord word;
        word.word = entry.word;
        word.frames.assign(m_frames.begin() + static_cast<long>(entry.start),
                           m_frames.begin() + static_cast<long>(entry.start + entry.length));
        words.push_back(word);
    }
    return words;
}

bool CVoicePackReader::parseIndexLine(const wxString& line, wxString& word, unsigned long& start,
                                      unsigned long& length) {
    if (line.IsEmpty() || line[0] == INDEX_COMMENT)
        return false;

    wxStringTokenizer tokens(line, INDEX_SEPARATORS, wxTOKEN_STRTOK);
    if (tokens.CountTokens() < 3U)
        return false;

    word = tokens.GetNextToken();
    start = toFrameNumber(tokens.GetNextToken());
    length = toFrameNumber(tokens.GetNextToken());
    return true;
}

// A later line for the same word replaces the earlier one and takes its place in the order.
void CVoicePackReader::storeEntry(const wxString& word, unsigned long start, unsigned long length) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->word == word) {
            m_entries.erase(it);
            break;
        }
    }
    m_entries.push_back(Entry{word, start, length});
}
