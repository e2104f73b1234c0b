// SPDX-License-Identifier: GPL-2.0-or-later
// A DVTOOL recording: one D-STAR transmission kept as a file, as DV dongles and gateway
// playback write and play it. The file is "DVTOOL", a record count (32 bits, high byte
// first), then records of a length (16 bits, low byte first) and one G2 datagram: the radio
// header first, then the voice frames, the last of them usually the end frame.
//
// Recordings come from anywhere, so parsing checks every length before it reads and refuses
// the whole file, with the record and the fault named, at the first thing that does not fit.
#ifndef VESPERON_TOOLS_VOICES_DVTOOLFILE_H
#define VESPERON_TOOLS_VOICES_DVTOOLFILE_H

#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "tools/voices/AMBEFrames.h"

#include <vector>
#include <wx/string.h>

const unsigned int DVTOOL_MAGIC_LENGTH = 6U;
const unsigned char DVTOOL_MAGIC[DVTOOL_MAGIC_LENGTH] = {'D', 'V', 'T', 'O', 'O', 'L'};
const unsigned int DVTOOL_COUNT_OFFSET = DVTOOL_MAGIC_LENGTH;
const unsigned int DVTOOL_COUNT_LENGTH = 4U;
const unsigned int DVTOOL_RECORDS_OFFSET = DVTOOL_COUNT_OFFSET + DVTOOL_COUNT_LENGTH;
const unsigned int DVTOOL_RECORD_LENGTH_LENGTH = 2U;

// A recording of one word is a few kilobytes; this bounds what is read into memory.
const unsigned long DVTOOL_MAX_FILE_LENGTH = 16UL * 1024UL * 1024UL;

class CDVToolFile {
public:
    CDVToolFile();

    const CHeaderData& getHeader() const { return m_header; }
    void setHeader(const CHeaderData& header) { m_header = header; }

    // Every voice frame in file order, the end frame included when there is one.
    const std::vector<CAMBEData>& getFrames() const { return m_frames; }
    void addFrame(const CAMBEData& frame) { m_frames.push_back(frame); }

    // The AMBE bytes of the voice frames before the end frame.
    AMBEFrames getVoice() const;

    // Replaces the contents with the recording in the bytes. False, with the fault in
    // `error` and the contents unchanged, when the bytes are not a whole recording.
    bool parse(const std::vector<unsigned char>& bytes, wxString& error);
    // The file bytes: the header record, then one record per frame.
    std::vector<unsigned char> serialise() const;

    // As parse and serialise, on a file; `error` then begins with the file's path.
    bool read(const wxString& path, wxString& error);
    bool write(const wxString& path, wxString& error) const;

private:
    CHeaderData m_header;
    std::vector<CAMBEData> m_frames;
};

#endif
