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
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {
const unsigned int AMBE_MAGIC_LENGTH = VOICE_MAGIC_LENGTH;

// The voice data opens with this many silence frames; the index entry of a single space
// points at them, and every file frame number is shifted by it.
const unsigned int SILENCE_FRAME_COUNT = CVoiceData::SILENCE_FRAME_COUNT;
const unsigned int SILENCE_LENGTH_BYTES = SILENCE_FRAME_COUNT * VOICE_FRAME_LENGTH_BYTES;

const char PAUSE_WORD_UTF8[] = " ";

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
// given, in the home directory, else in the system directory. `report` logs each place
// that does not have it.
bool locateVoiceFile(const wxString& name, const wxArrayString& directories, const wxString& systemDirectory,
                     wxString& path, bool report = true) {
    wxArrayString places = directories;
    if (places.IsEmpty()) {
        places.Add(homeDirectory());
        places.Add(systemDirectory);
    }
    for (const wxString& dir : places) {
        path = wxFileName(dir, name).GetFullPath();
        if (wxFileName::IsFileReadable(path))
            return true;
        if (report)
            wxLogMessage(wxT("File %s not readable"), path);
    }
    return false;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

const char UTF8_BOM[] = {'\xEF', '\xBB', '\xBF'};

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): text that passes is
// what the automatic conversion would decode as UTF-8, and is used as it stands.
bool isUtf8(const unsigned char* p, size_t length) {
    const unsigned char* const end = p + length;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80U) {
            p++;
            continue;
        }
        size_t more;
        unsigned char low = 0x80U;
        unsigned char high = 0xBFU;
        if (c >= 0xC2U && c <= 0xDFU) {
            more = 1U;
        } else if (c >= 0xE0U && c <= 0xEFU) {
            more = 2U;
            if (c == 0xE0U)
                low = 0xA0U;
            else if (c == 0xEDU)
                high = 0x9FU;
        } else if (c >= 0xF0U && c <= 0xF4U) {
            more = 3U;
            if (c == 0xF0U)
                low = 0x90U;
            else if (c == 0xF4U)
                high = 0x8FU;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) <= more || p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2U; i <= more; i++) {
            if (p[i] < 0x80U || p[i] > 0xBFU)
                return false;
        }
        p += more + 1U;
    }
    return true;
}

// Reads the index through one descriptor: its size is checked on that descriptor before
// anything is read, so a huge or sparse file never reaches memory, and a file that grows
// meanwhile is still read no further than the limit. Opened without blocking, so that a FIFO
// in its place cannot hang the loader.
bool readIndexBytes(const wxString& path, std::string& bytes) {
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

    bytes.resize(static_cast<size_t>(info.st_size) + 1U);
    size_t length = 0U;
    for (;;) {
        const ssize_t n = ::read(fd, &bytes[length], bytes.size() - length);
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
    bytes.resize(length);
    return true;
}

// A file taken for UTF-32 by its byte-order mark may hold numbers that are no characters
// (beyond U+10FFFF, or surrogates): they have no UTF-8 form, and such a file is no index.
bool allCharacters(const wxString& text) {
    const wxUint32 LAST_CHARACTER = 0x10FFFFU;
    const wxUint32 FIRST_SURROGATE = 0xD800U;
    const wxUint32 LAST_SURROGATE = 0xDFFFU;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (c > LAST_CHARACTER || (c >= FIRST_SURROGATE && c <= LAST_SURROGATE))
            return false;
    }
    return true;
}

// The index text in UTF-8, decoded as a text file is: a byte-order mark if there is one, else
// UTF-8, else Latin-1. Plain UTF-8 (the usual case) is used in place, without a copy.
bool decodeIndex(const wxString& path, std::string& bytes) {
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool utf8Bom = bytes.size() >= sizeof(UTF8_BOM) && ::memcmp(raw, UTF8_BOM, sizeof(UTF8_BOM)) == 0;
    const size_t skip = utf8Bom ? sizeof(UTF8_BOM) : 0U;
    const bool otherBom =
        !utf8Bom && bytes.size() >= 2U &&
        ((raw[0] == 0xFFU && raw[1] == 0xFEU) || (raw[0] == 0xFEU && raw[1] == 0xFFU) ||
         (bytes.size() >= 4U && raw[0] == 0U && raw[1] == 0U && raw[2] == 0xFEU && raw[3] == 0xFFU));
    if (!otherBom && isUtf8(raw + skip, bytes.size() - skip)) {
        bytes.erase(0U, skip);
        return true;
    }

    wxConvAuto conversion;
    const wxString text(bytes.data(), conversion, bytes.size());
    if (text.IsEmpty() && !bytes.empty()) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }
    if (!allCharacters(text)) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    bytes.assign(utf8.data(), utf8.length());
    return true;
}
void dropIndexMap(CIndexList_t& map, bool& made) {
    for (CIndexList_t::iterator it = map.begin(); it != map.end(); ++it)
        delete it->second;
    map.clear();
    made = false;
}
} // namespace

wxString CVesperonThread::voiceFileStem(LANGUAGE language, VOICE_MODE mode) {
    const wxString prefix = voiceModeTraits(mode).stemPrefix;
    switch (language) {
    case LANGUAGE_EN_US_1:
    case LANGUAGE_EN_US_2:
        return prefix + wxT("_en_US");
    case LANGUAGE_DE_DE_1:
    case LANGUAGE_DE_DE_2:
        return prefix + wxT("_de_DE");
    case LANGUAGE_FR_FR:
        return prefix + wxT("_fr_FR");
    case LANGUAGE_NL_NL:
        return prefix + wxT("_nl_NL");
    case LANGUAGE_SE_SE:
        return prefix + wxT("_se_SE");
    case LANGUAGE_ES_ES:
        return prefix + wxT("_es_ES");
    case LANGUAGE_NO_NO:
        return prefix + wxT("_no_NO");
    case LANGUAGE_PT_PT:
        return prefix + wxT("_pt_PT");
    default:
        return prefix + wxT("_en_GB");
    }
}

void CVesperonThread::setVoiceMode(VOICE_MODE mode) {
    m_voiceMode = mode;
    m_ambe.setMode(mode);
}

bool CVesperonThread::findVoiceFile(const wxString& name, wxString& path) const {
    return locateVoiceFile(name, m_voiceDirectories, m_systemVoiceDirectory, path, false);
}

wxArrayString CVesperonThread::missingWords(LANGUAGE language, const CVoiceIndex& index) {
    wxArrayString missing;
    for (const wxString& word : CVocabulary::words(language)) {
        if (index.find(word) == nullptr)
            missing.Add(word);
    }
    missing.Sort();
    return missing;
}

bool CVesperonThread::loadAMBE() {
    const wxString stem = voiceFileStem(m_language, m_voiceMode);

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
    m_ambePath.clear();
    return false;
}

bool CVesperonThread::readAMBE(const wxString& name) {
    wxString path;
    if (!locateVoiceFile(name, m_voiceDirectories, m_systemVoiceDirectory, path))
        return false;

    // Opened without blocking, so that a FIFO in its place cannot hang the loader.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        wxLogMessage(wxT("Cannot open %s for reading"), path);
        return false;
    }
    const bool mapped = mapAMBE(fd, path);
    ::close(fd);
    return mapped;
}

bool CVesperonThread::mapAMBE(int fd, const wxString& path) {
    wxLogMessage(wxT("Reading %s"), path);

    unsigned char magic[AMBE_MAGIC_LENGTH];
    ssize_t n;
    do {
        n = ::pread(fd, magic, AMBE_MAGIC_LENGTH, 0);
    } while (n < 0 && errno == EINTR);
    if (n < static_cast<ssize_t>(AMBE_MAGIC_LENGTH)) {
        wxLogMessage(wxT("Unable to read the header from %s"), path);
        return false;
    }
    if (::memcmp(magic, voiceModeTraits(m_voiceMode).magic, AMBE_MAGIC_LENGTH) != 0) {
        wxLogMessage(wxT("Invalid header from %s"), path);
        return false;
    }

    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < static_cast<off_t>(AMBE_MAGIC_LENGTH)) {
        wxLogMessage(wxT("Unable to read the AMBE data from %s"), path);
        return false;
    }

    const uint64_t dataLength = static_cast<uint64_t>(info.st_size) - AMBE_MAGIC_LENGTH;
    const uint64_t frameCount = dataLength / VOICE_FRAME_LENGTH_BYTES;
    if (frameCount > VOICE_DATA_MAX_FRAMES || dataLength > SIZE_MAX - SILENCE_LENGTH_BYTES) {
        wxLogError(wxT("The AMBE data in %s is too large, %llu frames"), path,
                   static_cast<unsigned long long>(frameCount));
        return false;
    }

    // The voice data as the announcer addresses it: the silence frames and the file's frames.
    if (!m_ambe.map(fd, static_cast<uint64_t>(info.st_size))) {
        wxLogError(wxT("Cannot allocate %llu bytes for the AMBE data from %s"),
                   static_cast<unsigned long long>(dataLength + SILENCE_LENGTH_BYTES), path);
        return false;
    }

    m_ambePath = path;
    m_ambeLength = static_cast<unsigned int>(frameCount);
    return true;
}

bool CVesperonThread::readIndex(const wxString& name) {
    wxString path;
    if (!locateVoiceFile(name, m_voiceDirectories, m_systemVoiceDirectory, path))
        return false;

    std::string text;
    if (!readIndexBytes(path, text) || !decodeIndex(path, text))
        return false;

    dropIndexMap(m_indexMap, m_indexMapMade);
    m_index.add(PAUSE_WORD_UTF8, 1U, 0U, SILENCE_FRAME_COUNT);

    wxLogMessage(wxT("Reading %s"), path);

    CVoiceIndex& index = m_index;
    const uint64_t frames = m_ambeLength;
    CVoiceIndex::forEachLine(text.data(), text.size(), [&index, frames](const char* begin, const char* end) {
        CVoiceIndex::Line line;
        if (!CVoiceIndex::parseLine(begin, end, line))
            return;

        // A word may end on the last frame of the file, never after it.
        const uint64_t last = saturatingAdd(line.start, line.length);
        if (line.start >= frames || last > frames) {
            wxLogError(wxT("The start or end for *%s* is out of range, start: %llu, end: %llu"),
                       wxString::FromUTF8(line.word, line.wordLength),
                       static_cast<unsigned long long>(line.start), static_cast<unsigned long long>(last));
            return;
        }
        index.add(line.word, line.wordLength, static_cast<uint32_t>(line.start + SILENCE_FRAME_COUNT),
                  static_cast<uint32_t>(line.length));
    });
    m_index.finish();
    return true;
}

bool CVesperonThread::lookup(const wxString& word) {
    const CVoiceIndex::Entry* entry = m_index.find(word);
    if (entry == nullptr)
        return false;

    const uint64_t start = entry->start;
    const uint64_t length = entry->length;

    // The index is checked against the data when it is read; this keeps a stale entry (after
    // a failed load) from ever reading outside the data.
    if (!m_ambe.isMapped() || start + length > static_cast<uint64_t>(m_ambeLength) + SILENCE_FRAME_COUNT)
        return false;

    // send() leaves out, with a warning, every word that would not fit; this only guards
    // the list against other callers.
    if (m_frameCount > FRAME_LIST_LENGTH || length > FRAME_LIST_LENGTH - m_frameCount)
        return false;

    if (length == 0U)
        return true;

    // The voice bytes go straight into the list's free slots; the word is appended only once
    // all of them could be read.
    if (!m_ambe.copyFrames(start, length, m_frames[m_frameCount].data, sizeof(ListFrame))) {
        wxLogMessage(wxT("Unable to read the AMBE data from %s"), m_ambePath);
        return false;
    }

    for (uint64_t i = 0U; i < length; i++) {
        ListFrame& frame = m_frames[m_frameCount++];
        unsigned char* slowData = frame.data + VOICE_FRAME_LENGTH_BYTES;
        if (m_seqNo == 0U) {
            ::memcpy(slowData, DATA_SYNC_BYTES, DATA_FRAME_LENGTH_BYTES);
            m_encoder.sync();
            m_slowHeader = !m_slowHeader;
        } else if (m_slowHeader) {
            m_encoder.getHeaderData(slowData);
        } else {
            m_encoder.getTextData(slowData);
        }
        frame.seq = static_cast<unsigned char>(m_seqNo);
        frame.end = false;

        m_seqNo++;
        if (m_seqNo >= FRAMES_PER_SUPERFRAME)
            m_seqNo = 0U;
    }

    return true;
}

bool CVesperonThread::wordFrames(const wxString& word, std::vector<unsigned char>& frames) const {
    const CVoiceIndex::Entry* entry = m_index.find(word);
    if (entry == nullptr || !m_ambe.isMapped())
        return false;
    const uint64_t start = entry->start;
    const uint64_t length = entry->length;
    if (start + length > static_cast<uint64_t>(m_ambeLength) + SILENCE_FRAME_COUNT)
        return false;
    frames.resize(static_cast<size_t>(length) * VOICE_FRAME_LENGTH_BYTES);
    if (length > 0U && !m_ambe.copyFrames(start, length, frames.data(), VOICE_FRAME_LENGTH_BYTES)) {
        wxLogMessage(wxT("Unable to read the AMBE data from %s"), m_ambePath);
        frames.clear();
        return false;
    }
    return true;
}

const CIndexList_t& CVesperonThread::getIndex() const {
    if (!m_indexMapMade) {
        for (const CVoiceIndex::Entry& entry : m_index.entries()) {
            const wxString word = m_index.word(entry);
            m_indexMap[word] = new CIndexEntry(word, entry.start, entry.length);
        }
        m_indexMapMade = true;
    }
    return m_indexMap;
}

size_t CVesperonThread::getWordCount() const {
    const size_t size = m_index.size();
    return m_index.find(PAUSE_WORD_UTF8, 1U) != nullptr ? size - 1U : size;
}
