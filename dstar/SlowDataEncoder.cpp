// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/SlowDataEncoder.h"

#include "dstar/CCITTChecksum.h"

#include <cstring>

namespace {

// Each field is taken character by character from the record's getters; a getter that
// yields fewer characters than the field width (bytes the locale cannot decode) is padded,
// so the header copy always has its full length.
void putText(unsigned char* data, unsigned int width, const wxString& text) {
    // Text longer than the field is cut at width: a 25-character message given to setTextData
    // loses its last five characters.
    for (unsigned int i = 0U; i < width; i++)
        data[i] = i < text.length() ? CHeaderData::narrow(text[i]) : SPACE_BYTE;
}

void buildRadioHeader(const CHeaderData& header, unsigned char* data) {
    data[RADIO_HEADER_FLAG1_OFFSET] = header.getFlag1();
    data[RADIO_HEADER_FLAG2_OFFSET] = header.getFlag2();
    data[RADIO_HEADER_FLAG3_OFFSET] = header.getFlag3();
    putText(data + RADIO_HEADER_RPT2_OFFSET, LONG_CALLSIGN_LENGTH, header.getRptCall2());
    putText(data + RADIO_HEADER_RPT1_OFFSET, LONG_CALLSIGN_LENGTH, header.getRptCall1());
    putText(data + RADIO_HEADER_YOUR_OFFSET, LONG_CALLSIGN_LENGTH, header.getYourCall());
    putText(data + RADIO_HEADER_MY1_OFFSET, LONG_CALLSIGN_LENGTH, header.getMyCall1());
    putText(data + RADIO_HEADER_MY2_OFFSET, SHORT_CALLSIGN_LENGTH, header.getMyCall2());

    // The check bytes are computed over the fields written above, so this step has to stay last.
    CCCITTChecksum checksum;
    checksum.update(data, RADIO_HEADER_CHECKED_LENGTH);
    checksum.result(data + RADIO_HEADER_CHECK_OFFSET);
}

// An existing buffer is reused and refilled whole, so no block of an earlier header or text
// survives, and whatever the caller leaves unwritten goes out as filler.
void allocateAndFill(std::unique_ptr<unsigned char[]>& buffer) {
    if (!buffer)
        buffer.reset(new unsigned char[SLOW_DATA_SUPERFRAME_LENGTH]);
    std::memset(buffer.get(), SLOW_DATA_FILLER, SLOW_DATA_SUPERFRAME_LENGTH);
}

} // namespace

CSlowDataEncoder::CSlowDataEncoder() : m_headerData(), m_textData(), m_headerPtr(0U), m_textPtr(0U) {}

CSlowDataEncoder::~CSlowDataEncoder() {
    reset();
}

void CSlowDataEncoder::reset() {
    clearHeaderData();
    clearTextData();
}

// Without a buffer the read position stays as it is; getData advances it even while it sends
// filler, and setHeaderData puts it back to 0.
void CSlowDataEncoder::clearHeaderData() {
    if (m_headerData) {
        m_headerData.reset();
        m_headerPtr = 0U;
    }
}

void CSlowDataEncoder::clearTextData() {
    if (m_textData) {
        m_textData.reset();
        m_textPtr = 0U;
    }
}

void CSlowDataEncoder::setHeaderData(const CHeaderData& header) {
    allocateAndFill(m_headerData);

    unsigned char radioHeader[RADIO_HEADER_LENGTH_BYTES];
    buildRadioHeader(header, radioHeader);

    // Full blocks carry 5 header bytes; the last one carries what is left and says how many.
    unsigned char* block = m_headerData.get();
    // The 41 bytes make eight blocks of 5 and a ninth of 1, which starts at offset 40. The other
    // four data bytes of the ninth block keep their filler.
    for (unsigned int offset = 0U; offset < RADIO_HEADER_LENGTH_BYTES;
         offset += SLOW_DATA_BLOCK_DATA_LENGTH) {
        const unsigned int left = RADIO_HEADER_LENGTH_BYTES - offset;
        const unsigned int count = left < SLOW_DATA_BLOCK_DATA_LENGTH ? left : SLOW_DATA_BLOCK_DATA_LENGTH;
        block[0] = static_cast<unsigned char>(SLOW_DATA_TYPE_HEADER | count);
        std::memcpy(block + 1U, radioHeader + offset, count);
        block += SLOW_DATA_BLOCK_LENGTH;
    }

    m_headerPtr = 0U;
}

void CSlowDataEncoder::setTextData(const wxString& text) {
    allocateAndFill(m_textData);

    unsigned char message[SLOW_DATA_TEXT_LENGTH];
    putText(message, SLOW_DATA_TEXT_LENGTH, text);

    // Each block carries its number, 0 to 3, beside the type, so the decoder can place its five
    // characters whatever block it hears first.
    for (unsigned int k = 0U; k < SLOW_DATA_TEXT_BLOCKS; k++) {
        unsigned char* block = m_textData.get() + k * SLOW_DATA_BLOCK_LENGTH;
        block[0] = static_cast<unsigned char>(SLOW_DATA_TYPE_TEXT | k);
        std::memcpy(block + 1U, message + k * SLOW_DATA_BLOCK_DATA_LENGTH, SLOW_DATA_BLOCK_DATA_LENGTH);
    }

    m_textPtr = 0U;
}

void CSlowDataEncoder::getHeaderData(unsigned char* data) {
    getData(m_headerData.get(), data, m_headerPtr, SLOW_DATA_SUPERFRAME_LENGTH);
}

void CSlowDataEncoder::getTextData(unsigned char* data) {
    getData(m_textData.get(), data, m_textPtr, SLOW_DATA_SUPERFRAME_LENGTH);
}

// The decoder opens a block on an odd frame number and closes it on the next, so reading has to
// restart at a block boundary for the frame after the sync frame.
void CSlowDataEncoder::sync() {
    m_headerPtr = 0U;
    m_textPtr = 0U;
}

// Hands out half a block per call, so two calls in a row carry one block. With no source it sends
// scrambled filler.
void CSlowDataEncoder::getData(const unsigned char* source, unsigned char* data, unsigned int& ptr,
                               unsigned int length) {
    for (unsigned int i = 0U; i < DATA_FRAME_LENGTH_BYTES; i++) {
        const unsigned char byte = source != nullptr ? source[ptr + i] : SLOW_DATA_FILLER;
        data[i] = static_cast<unsigned char>(byte ^ SLOW_DATA_SCRAMBLER[i]);
    }

    // Wrapping to 0 repeats the buffer endlessly. The length must be a multiple of 3, or the last
    // read would run past its end.
    ptr += DATA_FRAME_LENGTH_BYTES;
    if (ptr >= length)
        ptr = 0U;
}
