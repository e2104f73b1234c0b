// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the slow-data decoder. The input is a run of 4-byte records, each one frame
// as received: a control byte and the 3 slow-data bytes. Control bytes below 0xF0 give the
// frame number (modulo 24, so numbers past 20 come too), 0xF0 to 0xFD give huge numbers,
// 0xFE feeds a null pointer and 0xFF resets the decoder.
//
// After that garbage, a clean transmission from the slow-data encoder (a text message and a
// header copy made from the input's first bytes) is fed twice: the decoder must come out of
// any state with exactly that text and header.
#include "FuzzSupport.h"

#include "dstar/CCITTChecksum.h"
#include "dstar/HeaderData.h"
#include "dstar/SlowDataDecoder.h"
#include "dstar/SlowDataEncoder.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const size_t RECORD_LENGTH = 1U + DATA_FRAME_LENGTH_BYTES;
const uint8_t CONTROL_RESET = 0xFFU;
const uint8_t CONTROL_NULL = 0xFEU;
const uint8_t CONTROL_HUGE = 0xF0U;
const unsigned int SEQ_RANGE = 24U;

// The clean transmission's text and the flags and callsigns of its header.
const size_t MESSAGE_LENGTH = SLOW_DATA_TEXT_LENGTH + RADIO_HEADER_CHECKED_LENGTH;

void feedGarbage(CSlowDataDecoder& decoder, const uint8_t* data, size_t size) {
    for (size_t at = 0U; at + RECORD_LENGTH <= size; at += RECORD_LENGTH) {
        const uint8_t control = data[at];
        const uint8_t* slowData = data + at + 1U;
        if (control == CONTROL_RESET)
            decoder.reset();
        else if (control == CONTROL_NULL)
            decoder.addData(nullptr, 1U);
        else if (control >= CONTROL_HUGE)
            decoder.addData(slowData, 0xFFFFFFFFU - (control - CONTROL_HUGE));
        else
            decoder.addData(slowData, control % SEQ_RANGE);
    }
}

void checkState(const CSlowDataDecoder& decoder) {
    if (decoder.hasText() && decoder.getText().length() != SLOW_DATA_TEXT_LENGTH)
        fuzz::fail("the decoded text is not 20 characters long");
    if (!decoder.hasText() && !decoder.getText().empty())
        fuzz::fail("text is returned before all of it has arrived");

    unsigned char header[RADIO_HEADER_LENGTH_BYTES + 1U];
    if (decoder.getHeader(header, RADIO_HEADER_LENGTH_BYTES - 1U) != 0U)
        fuzz::fail("a header was copied into a buffer too short for it");
    const unsigned int copied = decoder.getHeader(header, sizeof(header));
    if (copied != (decoder.hasHeader() ? RADIO_HEADER_LENGTH_BYTES : 0U))
        fuzz::fail("getHeader and hasHeader disagree");
    if (decoder.hasHeader()) {
        CCCITTChecksum checksum;
        checksum.update(header, RADIO_HEADER_CHECKED_LENGTH);
        if (checksum.check(header + RADIO_HEADER_CHECK_OFFSET) != decoder.isHeaderValid())
            fuzz::fail("isHeaderValid disagrees with the header's check bytes");
    }
}

// Printable ASCII, so that the characters survive the record's string getters unchanged.
unsigned char printable(uint8_t byte) {
    return static_cast<unsigned char>(0x20U + byte % 0x5FU);
}

// One header superframe and one text superframe, as the transmission builder sends them.
void feedTransmission(CSlowDataDecoder& decoder, CSlowDataEncoder& encoder) {
    for (unsigned int superframe = 0U; superframe < 2U; superframe++) {
        decoder.addData(DATA_SYNC_BYTES, 0U);
        encoder.sync();
        for (unsigned int seq = 1U; seq < FRAMES_PER_SUPERFRAME; seq++) {
            unsigned char slowData[DATA_FRAME_LENGTH_BYTES];
            if (superframe == 0U)
                encoder.getHeaderData(slowData);
            else
                encoder.getTextData(slowData);
            decoder.addData(slowData, seq);
        }
    }
}

void checkCleanTransmission(CSlowDataDecoder& decoder, const uint8_t* message) {
    std::string text;
    for (unsigned int i = 0U; i < SLOW_DATA_TEXT_LENGTH; i++)
        text += static_cast<char>(printable(message[i]));

    unsigned char radioHeader[RADIO_HEADER_LENGTH_BYTES];
    for (unsigned int i = 0U; i < RADIO_HEADER_CHECKED_LENGTH; i++) {
        const uint8_t byte = message[SLOW_DATA_TEXT_LENGTH + i];
        radioHeader[i] = i < RADIO_HEADER_RPT2_OFFSET ? byte : printable(byte);
    }
    CHeaderData header;
    header.setRadioHeader(radioHeader, RADIO_HEADER_CHECKED_LENGTH, false);
    header.getRadioHeader(radioHeader, sizeof(radioHeader), true);

    CSlowDataEncoder encoder;
    encoder.setTextData(wxString::FromAscii(text.c_str()));
    encoder.setHeaderData(header);
    feedTransmission(decoder, encoder);
    feedTransmission(decoder, encoder);

    if (!decoder.hasText() || decoder.getText() != wxString::FromAscii(text.c_str()))
        fuzz::fail("the text of a clean transmission was not decoded");
    unsigned char decoded[RADIO_HEADER_LENGTH_BYTES];
    if (decoder.getHeader(decoded, sizeof(decoded)) != RADIO_HEADER_LENGTH_BYTES ||
        !decoder.isHeaderValid() || std::memcmp(decoded, radioHeader, RADIO_HEADER_LENGTH_BYTES) != 0)
        fuzz::fail("the header of a clean transmission was not decoded");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSlowDataDecoder decoder;
    feedGarbage(decoder, data, size);
    checkState(decoder);

    if (size >= MESSAGE_LENGTH) {
        checkCleanTransmission(decoder, data);
        checkState(decoder);
    }
    return 0;
}
