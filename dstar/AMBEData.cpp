#include "dstar/AMBEData.h"

#include <cstring>

CAMBEData::CAMBEData()
    : m_outSeq(0x00U), m_id(0U), m_band1(G2_DEFAULT_BAND1), m_band2(G2_DEFAULT_BAND2),
      m_band3(G2_DEFAULT_BAND3), m_data(), m_yourAddress(), m_yourPort(0U) {
    m_yourAddress.s_addr = INADDR_ANY;
}

void CAMBEData::setId(unsigned int id) {
    m_id = id;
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

void CAMBEData::setData(const unsigned char* data, unsigned int length) {
    if (length < DV_FRAME_LENGTH_BYTES)
        return;

    std::memcpy(m_data, data, DV_FRAME_LENGTH_BYTES);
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

unsigned int CAMBEData::getG2Data(unsigned char* data, unsigned int length) const {
    if (length < G2_VOICE_LENGTH_BYTES)
        return 0U;

    writeG2Prefix(data, G2_VOICE_TYPE, m_band1, m_band2, m_band3, m_id);
    data[G2_VOICE_SEQ_OFFSET] = m_outSeq;
    std::memcpy(data + G2_VOICE_DATA_OFFSET, m_data, DV_FRAME_LENGTH_BYTES);

    return G2_VOICE_LENGTH_BYTES;
}
