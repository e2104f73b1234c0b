// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/SlowDataDecoder.h"

#include "dstar/CCITTChecksum.h"

#include <cstring>

namespace {

const unsigned int SYNC_SEQ = 0U;
const unsigned int LAST_SEQ = FRAMES_PER_SUPERFRAME - 1U;
const unsigned int ALL_TEXT_BLOCKS = (1U << SLOW_DATA_TEXT_BLOCKS) - 1U;

void descramble(const unsigned char* data, unsigned char* plain) {
    for (unsigned int i = 0U; i < DATA_FRAME_LENGTH_BYTES; i++)
        plain[i] = static_cast<unsigned char>(data[i] ^ SLOW_DATA_SCRAMBLER[i]);
}

// Blocks are aligned to the sync frame: frames 1, 3, ... 19 open a block, the next frame closes it.
bool opensBlock(unsigned int seqNo) {
    return (seqNo % 2U) == 1U;
}

bool checkRadioHeader(const unsigned char* header) {
    CCCITTChecksum checksum;
    checksum.update(header, RADIO_HEADER_CHECKED_LENGTH);
    return checksum.check(header + RADIO_HEADER_CHECK_OFFSET);
}

} // namespace

CSlowDataDecoder::CSlowDataDecoder()
    : m_block(), m_firstHalfSeq(0U), m_haveFirstHalf(false), m_text(), m_textBlocksSeen(0U),
      m_headerAssembly(), m_headerLength(0U), m_header(), m_hasHeader(false), m_headerValid(false) {}

void CSlowDataDecoder::reset() {
    *this = CSlowDataDecoder();
}

void CSlowDataDecoder::addData(const unsigned char* data, unsigned int seqNo) {
    if (data == nullptr || seqNo == SYNC_SEQ || seqNo > LAST_SEQ) {
        dropBlock();
        return;
    }

    if (opensBlock(seqNo)) {
        // An unfinished block before this one lost its second half and is replaced.
        descramble(data, m_block);
        m_firstHalfSeq = seqNo;
        m_haveFirstHalf = true;
        return;
    }

    if (!m_haveFirstHalf || m_firstHalfSeq + 1U != seqNo) {
        dropBlock();
        return;
    }

    descramble(data, m_block + DATA_FRAME_LENGTH_BYTES);
    m_haveFirstHalf = false;
    addBlock(m_block);
}

bool CSlowDataDecoder::hasText() const {
    return m_textBlocksSeen == ALL_TEXT_BLOCKS;
}

wxString CSlowDataDecoder::getText() const {
    if (!hasText())
        return wxEmptyString;

    return wxString(reinterpret_cast<const char*>(m_text), wxConvISO8859_1, SLOW_DATA_TEXT_LENGTH);
}

bool CSlowDataDecoder::hasHeader() const {
    return m_hasHeader;
}

bool CSlowDataDecoder::isHeaderValid() const {
    return m_hasHeader && m_headerValid;
}

unsigned int CSlowDataDecoder::getHeader(unsigned char* data, unsigned int length) const {
    if (!m_hasHeader || length < RADIO_HEADER_LENGTH_BYTES)
        return 0U;

    std::memcpy(data, m_header, RADIO_HEADER_LENGTH_BYTES);
    return RADIO_HEADER_LENGTH_BYTES;
}

void CSlowDataDecoder::addBlock(const unsigned char* block) {
    const unsigned int type = block[0] & SLOW_DATA_TYPE_MASK;
    const unsigned int detail = block[0] & SLOW_DATA_DETAIL_MASK;

    if (type == SLOW_DATA_TYPE_TEXT)
        addTextBlock(detail, block + 1U);
    else if (type == SLOW_DATA_TYPE_HEADER)
        addHeaderBlock(detail, block + 1U);
    // Filler and kinds this system does not use (GPS data, fast data) are skipped.
}

void CSlowDataDecoder::addTextBlock(unsigned int number, const unsigned char* data) {
    if (number >= SLOW_DATA_TEXT_BLOCKS)
        return;

    std::memcpy(m_text + number * SLOW_DATA_BLOCK_DATA_LENGTH, data, SLOW_DATA_BLOCK_DATA_LENGTH);
    m_textBlocksSeen |= 1U << number;
}

// Lost header blocks need no bookkeeping of their own: a header is only taken when its short
// closing block brings the collected bytes to exactly 41, so a copy with a gap is dropped by
// the length rule, and the check bytes judge whatever is taken.
void CSlowDataDecoder::addHeaderBlock(unsigned int count, const unsigned char* data) {
    if (count == 0U || count > SLOW_DATA_BLOCK_DATA_LENGTH) {
        m_headerLength = 0U;
        return;
    }

    // A header that would run past 41 bytes missed its short closing block: this block can
    // only be the start of the next copy.
    if (m_headerLength + count > RADIO_HEADER_LENGTH_BYTES)
        m_headerLength = 0U;

    std::memcpy(m_headerAssembly + m_headerLength, data, count);
    m_headerLength += count;

    if (m_headerLength == RADIO_HEADER_LENGTH_BYTES) {
        std::memcpy(m_header, m_headerAssembly, RADIO_HEADER_LENGTH_BYTES);
        m_hasHeader = true;
        m_headerValid = checkRadioHeader(m_header);
        m_headerLength = 0U;
    } else if (count < SLOW_DATA_BLOCK_DATA_LENGTH) {
        // Only the last block of a header is short; one elsewhere means bytes were lost.
        m_headerLength = 0U;
    }
}

void CSlowDataDecoder::dropBlock() {
    m_haveFirstHalf = false;
}
