// SPDX-License-Identifier: GPL-2.0-or-later
// Reassembles the slow data of a received D-STAR stream: descrambles the 3 bytes of each
// voice frame, pairs them into 6-byte blocks by sequence number and collects the 20-character
// text message and the 41-byte radio header copy. Any byte sequence is accepted; nothing that
// arrives can make it read or write outside its own buffers.
#ifndef VESPERON_DSTAR_SLOWDATADECODER_H
#define VESPERON_DSTAR_SLOWDATADECODER_H

#include "dstar/DStarDefines.h"

#include <wx/string.h>

class CSlowDataDecoder {
public:
    CSlowDataDecoder();

    // Forgets everything received so far.
    void reset();

    // Feeds the 3 slow-data bytes of one voice frame as they were received (scrambled) with
    // the frame's number in its superframe (0 to 20, without the end flag). Frame 0 is the
    // sync frame and restarts block pairing; other numbers are ignored.
    void addData(const unsigned char* data, unsigned int seqNo);

    // True once all four text blocks have been seen since the last reset.
    bool hasText() const;
    // The 20 received text bytes, one character per byte (ISO 8859-1), or "" before hasText.
    wxString getText() const;

    // True once a complete radio header has been received since the last reset.
    bool hasHeader() const;
    // Whether the check bytes of the latest complete header match its contents.
    bool isHeaderValid() const;
    // Copies the latest complete 41-byte radio header and returns 41; returns 0 and copies
    // nothing when there is none yet or the buffer is shorter.
    unsigned int getHeader(unsigned char* data, unsigned int length) const;

private:
    // The first half of a block is held until the frame after it brings the second half.
    unsigned char m_block[SLOW_DATA_BLOCK_LENGTH];
    unsigned int m_firstHalfSeq;
    bool m_haveFirstHalf;

    unsigned char m_text[SLOW_DATA_TEXT_LENGTH];
    unsigned int m_textBlocksSeen;

    unsigned char m_headerAssembly[RADIO_HEADER_LENGTH_BYTES];
    unsigned int m_headerLength;
    unsigned char m_header[RADIO_HEADER_LENGTH_BYTES];
    bool m_hasHeader;
    bool m_headerValid;

    void addBlock(const unsigned char* block);
    void addTextBlock(unsigned int number, const unsigned char* data);
    void addHeaderBlock(unsigned int count, const unsigned char* data);
    void dropBlock();
};

#endif
