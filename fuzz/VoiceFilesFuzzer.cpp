// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the voice library: the AMBE data file and the word index read together.
// Input layout: one flag byte (bit 0: no data file, bit 1: no index file), the data file's
// length as two bytes low first, the data file, and the rest is the index file.
//
// After loading, every word of the index is looked up: an index entry may only point at
// frames the data holds, and the frames a lookup appends must be those frames.
#include "FuzzSupport.h"

#include "announcer/VesperonThread.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const uint8_t NO_DATA_FILE = 0x01U;
const uint8_t NO_INDEX_FILE = 0x02U;
const size_t PREFIX_LENGTH = 3U;

// The loader puts this many silence frames before the file's frames, after its 4-byte magic.
const uint64_t SILENCE_FRAMES = 10U;
const size_t MAGIC_LENGTH = 4U;

std::string g_directory;
std::string g_dataPath;
std::string g_indexPath;

void placeFile(const std::string& path, bool present, const uint8_t* data, size_t size) {
    if (present)
        fuzz::writeFile(path, data, size);
    else
        fuzz::removeFile(path);
}

// The 9 AMBE bytes that frame number 'frame' of the loaded data must hold.
void expectedFrame(const uint8_t* file, uint64_t frame, unsigned char* ambe) {
    if (frame < SILENCE_FRAMES)
        std::memcpy(ambe, NULL_AMBE_DATA_BYTES, VOICE_FRAME_LENGTH_BYTES);
    else
        std::memcpy(ambe, file + MAGIC_LENGTH + (frame - SILENCE_FRAMES) * VOICE_FRAME_LENGTH_BYTES,
                    VOICE_FRAME_LENGTH_BYTES);
}

void checkLookups(CVesperonThread& thread, const uint8_t* file) {
    const uint64_t available = thread.getAMBEFrameCount() + SILENCE_FRAMES;

    for (const auto& item : thread.getIndex()) {
        const CIndexEntry& entry = *item.second;
        const uint64_t start = entry.getStart();
        const uint64_t length = entry.getLength();
        if (start + length > available)
            fuzz::fail("an index entry points past the voice data");

        const unsigned int before = thread.getFrameCount();
        if (!thread.lookup(entry.getName())) {
            if (before + length <= FRAME_LIST_LENGTH)
                fuzz::fail("a word of the index was not found although it fits");
            continue;
        }
        if (thread.getFrameCount() != before + length)
            fuzz::fail("a lookup appended the wrong number of frames");

        for (uint64_t i = 0U; i < length; i++) {
            const CAMBEData* frame = thread.getFrame(static_cast<unsigned int>(before + i));
            unsigned char data[DV_FRAME_LENGTH_BYTES];
            unsigned char expected[VOICE_FRAME_LENGTH_BYTES];
            if (frame == nullptr || frame->getData(data, sizeof(data)) != DV_FRAME_LENGTH_BYTES)
                fuzz::fail("a lookup appended an empty frame");
            expectedFrame(file, start + i, expected);
            if (std::memcmp(data, expected, VOICE_FRAME_LENGTH_BYTES) != 0)
                fuzz::fail("a lookup appended frames that are not the word's");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    g_directory = fuzz::scratchDirectory() + "/voice";
    ::mkdir(g_directory.c_str(), 0700);
    const std::string stem =
        g_directory + "/" + std::string(CVesperonThread::voiceFileStem(LANGUAGE_EN_GB_1).utf8_str());
    g_dataPath = stem + ".ambe";
    g_indexPath = stem + ".indx";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < PREFIX_LENGTH)
        return 0;

    const uint8_t flags = data[0];
    size_t dataLength = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    if (dataLength > size - PREFIX_LENGTH)
        dataLength = size - PREFIX_LENGTH;
    const uint8_t* dataFile = data + PREFIX_LENGTH;
    const uint8_t* indexFile = dataFile + dataLength;
    const size_t indexLength = size - PREFIX_LENGTH - dataLength;

    placeFile(g_dataPath, (flags & NO_DATA_FILE) == 0U, dataFile, dataLength);
    placeFile(g_indexPath, (flags & NO_INDEX_FILE) == 0U, indexFile, indexLength);

    CVesperonThread thread;
    wxArrayString directories;
    directories.Add(wxString::FromUTF8(g_directory.c_str()));
    thread.setVoiceDirectories(directories);

    if (!thread.loadAMBE()) {
        if (thread.getAMBEFrameCount() != 0U)
            fuzz::fail("a failed load kept voice data");
        return 0;
    }

    const uint64_t frames = (dataLength - MAGIC_LENGTH) / VOICE_FRAME_LENGTH_BYTES;
    if (thread.getAMBEFrameCount() != frames)
        fuzz::fail("the voice data holds the wrong number of frames");
    checkLookups(thread, dataFile);
    return 0;
}
