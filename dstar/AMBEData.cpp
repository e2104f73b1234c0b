// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/AMBEData.h"

#include "util/Utils.h"

#include <cstring>

namespace {

const char G2_INVALID_LENGTH[] = "Invalid AMBE length from G2";
const char DEXTRA_INVALID_LENGTH[] = "Invalid AMBE length from DExtra";
const char DPLUS_INVALID_LENGTH[] = "Invalid AMBE length from D-Plus";
const char REPEATER_INVALID_LENGTH[] = "Invalid AMBE length from the repeater";
const char DCS_INVALID_LENGTH[] = "Invalid AMBE length from DCS";
const char CCS_INVALID_LENGTH[] = "Invalid AMBE length from CCS";

const unsigned char FRAME_NUMBER_MASK = 0x1FU;
const unsigned char NO_ERRORS = 0x00U;

// The first byte of a D-Plus datagram is its length: only a voice or an end frame will do.
bool isDPlusVoice(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length < DPLUS_VOICE.length || data[1] != DPLUS_PREFIX_MARK)
        return false;
    return data[0] == DPLUS_VOICE_PREFIX[0] || data[0] == DPLUS_END_PREFIX[0];
}

} // namespace

CAMBEData::CAMBEData()
    : m_linkSeq(0U), m_outSeq(0x00U), m_id(0U), m_band1(G2_DEFAULT_BAND1), m_band2(G2_DEFAULT_BAND2),
      m_band3(G2_DEFAULT_BAND3), m_data(), m_yourAddress(), m_yourPort(0U), m_myPort(0U), m_errors(0U),
      m_header() {
    m_yourAddress.s_addr = INADDR_ANY;
}

void CAMBEData::setId(unsigned int id) {
    m_id = id;
}

unsigned int CAMBEData::getId() const {
    return m_id;
}

unsigned char CAMBEData::getBand1() const {
    return m_band1;
}

unsigned char CAMBEData::getBand2() const {
    return m_band2;
}

unsigned char CAMBEData::getBand3() const {
    return m_band3;
}

void CAMBEData::setBand1(unsigned char band) {
    m_band1 = band;
}

void CAMBEData::setBand2(unsigned char band) {
    m_band2 = band;
}

void CAMBEData::setBand3(unsigned char band) {
    m_band3 = band;
}

unsigned int CAMBEData::getLinkSeq() const {
    return m_linkSeq;
}

void CAMBEData::setLinkSeq(unsigned int seq) {
    m_linkSeq = seq;
}

void CAMBEData::setSeq(unsigned int seq) {
    m_outSeq = static_cast<unsigned char>(seq & 0xFFU);
}

void CAMBEData::setEnd(bool end) {
    if (end)
        m_outSeq = static_cast<unsigned char>(m_outSeq | SEQ_END_FLAG);
    else
        m_outSeq = static_cast<unsigned char>(m_outSeq & ~SEQ_END_FLAG);
}

bool CAMBEData::isEnd() const {
    return (m_outSeq & SEQ_END_FLAG) != 0U;
}

unsigned int CAMBEData::getSeq() const {
    return m_outSeq & FRAME_NUMBER_MASK;
}

bool CAMBEData::isSyncFrame() const {
    return getSeq() == 0U;
}

void CAMBEData::setData(const unsigned char* data, unsigned int length) {
    if (length < DV_FRAME_LENGTH_BYTES)
        return;

    std::memcpy(m_data, data, DV_FRAME_LENGTH_BYTES);
}

unsigned int CAMBEData::getData(unsigned char* data, unsigned int length) const {
    if (data == nullptr || length < DV_FRAME_LENGTH_BYTES)
        return 0U;

    std::memcpy(data, m_data, DV_FRAME_LENGTH_BYTES);
    return DV_FRAME_LENGTH_BYTES;
}

void CAMBEData::setDestination(const in_addr& address, unsigned int port) {
    m_yourAddress = address;
    m_yourPort = port;
}

in_addr CAMBEData::getYourAddress() const {
    return m_yourAddress;
}

unsigned int CAMBEData::getYourPort() const {
    return m_yourPort;
}

unsigned int CAMBEData::getMyPort() const {
    return m_myPort;
}

unsigned int CAMBEData::getErrorCount() const {
    return m_errors;
}

CHeaderData& CAMBEData::getHeader() {
    return m_header;
}

const CHeaderData& CAMBEData::getHeader() const {
    return m_header;
}

unsigned int CAMBEData::getG2Data(unsigned char* data, unsigned int length) const {
    return writeVoice(G2_VOICE, data, length);
}

bool CAMBEData::setG2Data(const unsigned char* data, unsigned int length, const in_addr& address,
                          unsigned int port) {
    if (!fits(G2_VOICE, data, length, G2_INVALID_LENGTH))
        return false;

    readVoice(G2_VOICE, data);
    setDestination(address, port);
    return true;
}

bool CAMBEData::setDExtraData(const unsigned char* data, unsigned int length, const in_addr& address,
                              unsigned int yourPort, unsigned int myPort) {
    if (!fits(DEXTRA_VOICE, data, length, DEXTRA_INVALID_LENGTH))
        return false;

    readVoice(DEXTRA_VOICE, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return true;
}

unsigned int CAMBEData::getDExtraData(unsigned char* data, unsigned int length) const {
    return writeVoice(DEXTRA_VOICE, data, length);
}

bool CAMBEData::setDPlusData(const unsigned char* data, unsigned int length, const in_addr& address,
                             unsigned int yourPort, unsigned int myPort) {
    if (!isDPlusVoice(data, length)) {
        CUtils::dump(DPLUS_INVALID_LENGTH, data, data != nullptr ? length : 0U);
        return false;
    }

    readVoice(DPLUS_VOICE, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return true;
}

unsigned int CAMBEData::getDPlusData(unsigned char* data, unsigned int length) const {
    return writeVoice(isEnd() ? DPLUS_END_VOICE : DPLUS_VOICE, data, length);
}

bool CAMBEData::setDSTRData(const unsigned char* data, unsigned int length, const in_addr& address,
                            unsigned int port) {
    if (!fits(DSTR_VOICE, data, length, REPEATER_INVALID_LENGTH))
        return false;

    readVoice(DSTR_VOICE, data);
    setDestination(address, port);
    return true;
}

unsigned int CAMBEData::getDSTRData(unsigned char* data, unsigned int length) const {
    return writeVoice(DSTR_VOICE, data, length);
}

bool CAMBEData::setDSRPData(const unsigned char* data, unsigned int length, const in_addr& address,
                            unsigned int port) {
    if (!fits(DSRP_VOICE, data, length, REPEATER_INVALID_LENGTH))
        return false;

    readVoice(DSRP_VOICE, data);
    setDestination(address, port);
    return true;
}

unsigned int CAMBEData::getDSRPData(unsigned char* data, unsigned int length) const {
    return writeVoice(DSRP_VOICE, data, length);
}

bool CAMBEData::setDCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                           unsigned int yourPort, unsigned int myPort) {
    if (!fits(DCS_VOICE, data, length, DCS_INVALID_LENGTH))
        return false;

    m_header.setDCSData(data, length, address, yourPort, myPort);
    readVoice(DCS_VOICE, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return true;
}

unsigned int CAMBEData::getDCSData(unsigned char* data, unsigned int length) const {
    const unsigned int written = writeVoice(DCS_VOICE, data, length);
    if (written > 0U)
        m_header.getDCSData(data, length);
    return written;
}

bool CAMBEData::setCCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                           unsigned int yourPort, unsigned int myPort) {
    if (!fits(CCS_VOICE, data, length, CCS_INVALID_LENGTH))
        return false;

    m_header.setCCSData(data, length, address, yourPort, myPort);
    readVoice(CCS_VOICE, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return true;
}

unsigned int CAMBEData::getCCSData(unsigned char* data, unsigned int length) const {
    const unsigned int written = writeVoice(CCS_VOICE, data, length);
    if (written > 0U)
        m_header.getCCSData(data, length);
    return written;
}

unsigned int CAMBEData::writeVoice(const VoiceFormat& format, unsigned char* data,
                                   unsigned int length) const {
    if (data == nullptr || length < format.length)
        return 0U;

    // Bytes that no field claims go out as zero.
    std::memset(data, 0x00, format.length);
    writeByteRuns(data, format.fixed);
    writeField(data, format.linkSeq, m_linkSeq);
    if (format.bands != ABSENT) {
        data[format.bands] = m_band1;
        data[format.bands + 1U] = m_band2;
        data[format.bands + 2U] = m_band3;
    }
    writeField(data, format.id, m_id);
    data[format.seq] = m_outSeq;
    if (format.errorCount != ABSENT)
        data[format.errorCount] = NO_ERRORS;
    std::memcpy(data + format.data, m_data, DV_FRAME_LENGTH_BYTES);
    if (isEnd())
        writeByteRun(data, format.endFrame);

    return format.length;
}

bool CAMBEData::fits(const VoiceFormat& format, const unsigned char* data, unsigned int length,
                     const char* shortTitle) {
    if (data != nullptr && length >= format.length)
        return true;

    CUtils::dump(shortTitle, data, data != nullptr ? length : 0U);
    return false;
}

void CAMBEData::readVoice(const VoiceFormat& format, const unsigned char* data) {
    readField(data, format.linkSeq, m_linkSeq);
    if (format.bands != ABSENT) {
        m_band1 = data[format.bands];
        m_band2 = data[format.bands + 1U];
        m_band3 = data[format.bands + 2U];
    }
    readField(data, format.id, m_id);
    m_outSeq = data[format.seq];
    if (format.errorCount != ABSENT)
        m_errors = data[format.errorCount];

    if (format.endReadAsPattern && isEnd())
        std::memcpy(m_data, END_PATTERN_BYTES, DV_FRAME_LENGTH_BYTES);
    else
        std::memcpy(m_data, data + format.data, DV_FRAME_LENGTH_BYTES);
}
