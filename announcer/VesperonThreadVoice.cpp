// SPDX-License-Identifier: GPL-2.0-or-later
// The voice library of the announcer: loads the AMBE data file and its word index, and
// turns one word into voice frames with slow data on the frame list.
#include "announcer/VesperonThread.h"

#include "announcer/Vocabulary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {
const char AMBE_MAGIC[] = {'A', 'M', 'B', 'E'};
const unsigned int AMBE_MAGIC_LENGTH = sizeof(AMBE_MAGIC);

// The voice data opens with this many silence frames; the index entry of a single space
// points at them, and every file frame number is shifted by it.
const unsigned int SILENCE_FRAME_COUNT = 10U;
const unsigned int SILENCE_LENGTH_BYTES = SILENCE_FRAME_COUNT * VOICE_FRAME_LENGTH_BYTES;

const wxChar* const PAUSE_WORD = wxT(" ");
const wxChar INDEX_COMMENT = wxT('#');
const wxChar* const INDEX_SEPARATORS = wxT(" \t\r\n");

wxString homeDirectory() {
    const char* home = ::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return wxString(home, wxConvLibc);

    const struct passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0')
        return wxString(entry->pw_dir, wxConvLibc);

    return wxT("/");
}

// Finds a voice file in the first of the directories that has it readable; with none
// given, in the home directory, else in the system directory.
bool locateVoiceFile(const wxString& name, const wxArrayString& directories, const wxString& systemDirectory,
                     wxString& path) {
    wxArrayString places = directories;
    if (places.IsEmpty()) {
        places.Add(homeDirectory());
        places.Add(systemDirectory);
    }
    for (const wxString& dir : places) {
        path = wxFileName(dir, name).GetFullPath();
        if (wxFileName::IsFileReadable(path))
            return true;
        wxLogMessage(wxT("File %s not readable"), path);
    }
    return false;
}

// Like strtoul with base 10, whose result already saturates instead of wrapping; held in 64
// bits on every machine, so that the numbers and the messages about them do not depend on the
// width of long.
uint64_t toFrameNumber(const wxString& token) {
    return std::strtoull(token.utf8_str(), nullptr, 10);
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

struct IndexLine {
    wxString word;
    uint64_t start;
    uint64_t length;
};

// False for comments, empty lines and lines of fewer than three tokens.
bool parseIndexLine(const wxString& line, IndexLine& parsed) {
    if (line.IsEmpty() || line[0] == INDEX_COMMENT)
        return false;

    wxStringTokenizer tokens(line, INDEX_SEPARATORS, wxTOKEN_STRTOK);
    if (tokens.CountTokens() < 3U)
        return false;

    parsed.word = tokens.GetNextToken();
    parsed.start = toFrameNumber(tokens.GetNextToken());
    parsed.length = toFrameNumber(tokens.GetNextToken());
    return true;
}

// Splits decoded text into lines as a text file is read: a line ends at a line feed, a
// carriage return, or the two together.
wxArrayString splitLines(const wxString& text) {
    wxArrayString lines;
    wxString line;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c == wxT('\n') || c == wxT('\r')) {
            lines.Add(line);
            line.clear();
            wxString::const_iterator next = it + 1;
            if (c == wxT('\r') && next != text.end() && *next == wxT('\n'))
                it = next;
        } else {
            line.Append(c);
        }
    }
    if (!line.IsEmpty())
        lines.Add(line);
    return lines;
}

// Reads the index through one descriptor: its size is checked on that descriptor before
// anything is read, so a huge or sparse file never reaches memory, and a file that grows
// meanwhile is still read no further than the limit. Opened without blocking, so that a FIFO
// in its place cannot hang the loader.
bool readIndexLines(const wxString& path, wxArrayString& lines) {
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }

    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > VOICE_INDEX_MAX_BYTES) {
        ::close(fd);
        wxLogError(wxT("The index %s is too large, %llu bytes, at most %u are read"), path,
                   static_cast<unsigned long long>(info.st_size), VOICE_INDEX_MAX_BYTES);
        return false;
    }

    std::vector<char> bytes(static_cast<size_t>(info.st_size) + 1U);
    size_t length = 0U;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            wxLogMessage(wxT("Cannot open %s for reading"), path);
            return false;
        }
        if (n == 0)
            break;
        length += static_cast<size_t>(n);
        if (length == bytes.size()) {
            if (bytes.size() > VOICE_INDEX_MAX_BYTES) {
                ::close(fd);
                wxLogError(wxT("The index %s is too large, more than %u bytes"), path, VOICE_INDEX_MAX_BYTES);
                return false;
            }
            bytes.resize(std::min<size_t>(bytes.size() * 2U, VOICE_INDEX_MAX_BYTES + 1U));
        }
    }
    ::close(fd);

    // Decoded as a text file is: a byte-order mark if there is one, else UTF-8, else Latin-1.
    wxConvAuto conversion;
    const wxString text(bytes.data(), conversion, length);
    if (text.IsEmpty() && length > 0U) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }
    lines = splitLines(text);
    return true;
}

// A later entry for the same word replaces (and frees) the earlier one.
void storeEntry(CIndexList_t& index, const wxString& word, uint32_t start, uint32_t length) {
    CIndexEntry* entry = new CIndexEntry(word, start, length);
    CIndexList_t::iterator it = index.find(word);
    if (it != index.end()) {
        delete it->second;
        it->second = entry;
    } else {
        index[word] = entry;
    }
}
} // namespace

wxString CVesperonThread::voiceFileStem(LANGUAGE language) {
    switch (language) {
    case LANGUAGE_EN_US_1:
    case LANGUAGE_EN_US_2:
        return wxT("TIME_en_US");
    case LANGUAGE_DE_DE_1:
    case LANGUAGE_DE_DE_2:
        return wxT("TIME_de_DE");
    case LANGUAGE_FR_FR:
        return wxT("TIME_fr_FR");
    case LANGUAGE_NL_NL:
        return wxT("TIME_nl_NL");
    case LANGUAGE_SE_SE:
        return wxT("TIME_se_SE");
    case LANGUAGE_ES_ES:
        return wxT("TIME_es_ES");
    case LANGUAGE_NO_NO:
        return wxT("TIME_no_NO");
    case LANGUAGE_PT_PT:
        return wxT("TIME_pt_PT");
    default:
        return wxT("TIME_en_GB");
    }
}

wxArrayString CVesperonThread::missingWords(LANGUAGE language, const CIndexList_t& index) {
    wxArrayString missing;
    for (const wxString& word : CVocabulary::words(language)) {
        if (index.find(word) == index.end())
            missing.Add(word);
    }
    missing.Sort();
    return missing;
}

bool CVesperonThread::loadAMBE() {
    const wxString stem = voiceFileStem(m_language);

    if (readAMBE(stem + wxT(".ambe")) && readIndex(stem + wxT(".indx"))) {
        // Operators may record only the words they use, so an incomplete pack still loads;
        // the announcements that need the missing words will name them as left out.
        const wxArrayString missing = missingWords(m_language, m_index);
        if (!missing.IsEmpty())
            wxLogWarning(wxT("The voice pack %s lacks %lu words that announcements need: %s"), stem,
                         static_cast<unsigned long>(missing.GetCount()),
                         wxJoin(missing, wxT(' '), wxT('\0')));
        return true;
    }

    m_ambe.reset();
    m_ambeLength = 0U;
    return false;
}

bool CVesperonThread::readAMBE(const wxString& name) {
    wxString path;
    if (!locateVoiceFile(name, m_voiceDirectories, m_systemVoiceDirectory, path))
        return false;

    // The library's own messages would duplicate ours, so they are silenced around each call.
    wxFFile file;
    bool opened;
    {
        wxLogNull noLog;
        opened = file.Open(path, wxT("rb"));
    }
    if (!opened) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }

    wxLogMessage(wxT("Reading %s"), path);

    unsigned char magic[AMBE_MAGIC_LENGTH];
    size_t n;
    {
        wxLogNull noLog;
        n = file.Read(magic, AMBE_MAGIC_LENGTH);
    }
    if (n < AMBE_MAGIC_LENGTH) {
        wxLogMessage(wxT("Unable to read the header from %s"), path);
        return false;
    }
    if (::memcmp(magic, AMBE_MAGIC, AMBE_MAGIC_LENGTH) != 0) {
        wxLogMessage(wxT("Invalid header from %s"), path);
        return false;
    }

    wxFileOffset fileLength;
    {
        wxLogNull noLog;
        fileLength = file.Length();
    }
    if (fileLength == wxInvalidOffset || fileLength < static_cast<wxFileOffset>(AMBE_MAGIC_LENGTH)) {
        wxLogMessage(wxT("Unable to read the AMBE data from %s"), path);
        return false;
    }

    const uint64_t dataLength = static_cast<uint64_t>(fileLength) - AMBE_MAGIC_LENGTH;
    const uint64_t frameCount = dataLength / VOICE_FRAME_LENGTH_BYTES;
    if (frameCount > VOICE_DATA_MAX_FRAMES || dataLength > SIZE_MAX - SILENCE_LENGTH_BYTES) {
        wxLogError(wxT("The AMBE data in %s is too large, %llu frames"), path,
                   static_cast<unsigned long long>(frameCount));
        return false;
    }

    const size_t arrayLength = static_cast<size_t>(dataLength) + SILENCE_LENGTH_BYTES;
    std::unique_ptr<unsigned char[]> ambe(new (std::nothrow) unsigned char[arrayLength]);
    if (ambe == nullptr) {
        wxLogError(wxT("Cannot allocate %llu bytes for the AMBE data from %s"),
                   static_cast<unsigned long long>(arrayLength), path);
        return false;
    }

    for (unsigned int i = 0U; i < SILENCE_FRAME_COUNT; i++)
        ::memcpy(ambe.get() + i * VOICE_FRAME_LENGTH_BYTES, NULL_AMBE_DATA_BYTES, VOICE_FRAME_LENGTH_BYTES);

    {
        wxLogNull noLog;
        n = file.Read(ambe.get() + SILENCE_LENGTH_BYTES, static_cast<size_t>(dataLength));
    }
    if (n < dataLength) {
        wxLogMessage(wxT("Unable to read the AMBE data from %s"), path);
        return false;
    }

    m_ambe = std::move(ambe);
    m_ambeLength = static_cast<unsigned int>(frameCount);
    return true;
}

bool CVesperonThread::readIndex(const wxString& name) {
    wxString path;
    if (!locateVoiceFile(name, m_voiceDirectories, m_systemVoiceDirectory, path))
        return false;

    wxArrayString lines;
    if (!readIndexLines(path, lines))
        return false;

    storeEntry(m_index, PAUSE_WORD, 0U, SILENCE_FRAME_COUNT);

    wxLogMessage(wxT("Reading %s"), path);

    for (const wxString& text : lines) {
        IndexLine line;
        if (!parseIndexLine(text, line))
            continue;

        // A word may end on the last frame of the file, never after it.
        const uint64_t end = saturatingAdd(line.start, line.length);
        if (line.start >= m_ambeLength || end > m_ambeLength) {
            wxLogError(wxT("The start or end for *%s* is out of range, start: %llu, end: %llu"), line.word,
                       static_cast<unsigned long long>(line.start), static_cast<unsigned long long>(end));
            continue;
        }

        storeEntry(m_index, line.word, static_cast<uint32_t>(line.start + SILENCE_FRAME_COUNT),
                   static_cast<uint32_t>(line.length));
    }

    return true;
}

bool CVesperonThread::lookup(const wxString& word) {
    CIndexList_t::const_iterator it = m_index.find(word);
    if (it == m_index.end())
        return false;

    const uint64_t start = it->second->getStart();
    const uint64_t length = it->second->getLength();

    // The index is checked against the data when it is read; this keeps a stale entry (after
    // a failed load) from ever reading outside the array.
    if (m_ambe == nullptr || start + length > static_cast<uint64_t>(m_ambeLength) + SILENCE_FRAME_COUNT)
        return false;

    // send() leaves out, with a warning, every word that would not fit; this only guards
    // the list against other callers.
    if (m_frameCount > FRAME_LIST_LENGTH || length > FRAME_LIST_LENGTH - m_frameCount)
        return false;

    for (uint64_t i = 0U; i < length; i++) {
        unsigned char data[DV_FRAME_LENGTH_BYTES];
        ::memcpy(data, m_ambe.get() + (start + i) * VOICE_FRAME_LENGTH_BYTES, VOICE_FRAME_LENGTH_BYTES);

        unsigned char* slowData = data + VOICE_FRAME_LENGTH_BYTES;
        if (m_seqNo == 0U) {
            ::memcpy(slowData, DATA_SYNC_BYTES, DATA_FRAME_LENGTH_BYTES);
            m_encoder.sync();
            m_slowHeader = !m_slowHeader;
        } else if (m_slowHeader) {
            m_encoder.getHeaderData(slowData);
        } else {
            m_encoder.getTextData(slowData);
        }

        std::unique_ptr<CAMBEData> frame(new CAMBEData());
        frame->setDestination(m_address, G2_DV_PORT);
        frame->setSeq(m_seqNo);
        frame->setData(data, DV_FRAME_LENGTH_BYTES);

        m_seqNo++;
        if (m_seqNo >= FRAMES_PER_SUPERFRAME)
            m_seqNo = 0U;

        m_frames[m_frameCount++] = std::move(frame);
    }

    return true;
}
