#include "dstar/HeaderData.h"

#include "dstar/CCITTChecksum.h"

#include <cstdlib>
#include <cstring>

namespace {

const unsigned char NO_CHECK_BYTE = 0xFFU;
const unsigned char NARROWING_FAILURE = '?';
const unsigned int STREAM_ID_RANGE = 65535U;

} // namespace

CHeaderData::CHeaderData()
    : m_id(0U), m_band1(G2_DEFAULT_BAND1), m_band2(G2_DEFAULT_BAND2), m_band3(G2_DEFAULT_BAND3),
      m_flag1(0x00U), m_flag2(0x00U), m_flag3(0x00U), m_myCall1(), m_myCall2(), m_yourCall(), m_rptCall1(),
      m_rptCall2(), m_yourAddress(), m_yourPort(0U) {
    std::memset(m_myCall1, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_myCall2, SPACE_BYTE, SHORT_CALLSIGN_LENGTH);
    std::memset(m_yourCall, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_rptCall1, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_rptCall2, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    m_yourAddress.s_addr = INADDR_ANY;
}

unsigned int CHeaderData::createId() {
    return static_cast<unsigned int>(::rand()) % STREAM_ID_RANGE + 1U;
}

unsigned char CHeaderData::narrow(const wxUniChar& ch) {
    // Same byte as wxUniChar's own conversion to char, but without the debug assertion that
    // conversion raises for a character the locale cannot represent.
    char byte = NARROWING_FAILURE;
    if (!ch.GetAsChar(&byte))
        byte = NARROWING_FAILURE;
    return static_cast<unsigned char>(byte);
}

void CHeaderData::setId(unsigned int id) {
    m_id = id;
}

void CHeaderData::setMyCall1(const wxString& callsign) {
    setCallsign(m_myCall1, LONG_CALLSIGN_LENGTH, callsign);
}

void CHeaderData::setMyCall2(const wxString& callsign) {
    setCallsign(m_myCall2, SHORT_CALLSIGN_LENGTH, callsign);
}

void CHeaderData::setYourCall(const wxString& callsign) {
    setCallsign(m_yourCall, LONG_CALLSIGN_LENGTH, callsign);
}

void CHeaderData::setRptCall1(const wxString& callsign) {
    setCallsign(m_rptCall1, LONG_CALLSIGN_LENGTH, callsign);
}

void CHeaderData::setRptCall2(const wxString& callsign) {
    setCallsign(m_rptCall2, LONG_CALLSIGN_LENGTH, callsign);
}

wxString CHeaderData::getMyCall1() const {
    return getCallsign(m_myCall1, LONG_CALLSIGN_LENGTH);
}

wxString CHeaderData::getMyCall2() const {
    return getCallsign(m_myCall2, SHORT_CALLSIGN_LENGTH);
}

wxString CHeaderData::getYourCall() const {
    return getCallsign(m_yourCall, LONG_CALLSIGN_LENGTH);
}

wxString CHeaderData::getRptCall1() const {
    return getCallsign(m_rptCall1, LONG_CALLSIGN_LENGTH);
}

wxString CHeaderData::getRptCall2() const {
    return getCallsign(m_rptCall2, LONG_CALLSIGN_LENGTH);
}

unsigned char CHeaderData::getFlag1() const {
    return m_flag1;
}

unsigned char CHeaderData::getFlag2() const {
    return m_flag2;
}

unsigned char CHeaderData::getFlag3() const {
    return m_flag3;
}

void CHeaderData::setDestination(const in_addr& address, unsigned int port) {
    m_yourAddress = address;
    m_yourPort = port;
}

in_addr CHeaderData::getYourAddress() const {
    return m_yourAddress;
}

unsigned int CHeaderData::getYourPort() const {
    return m_yourPort;
}

unsigned int CHeaderData::getG2Data(unsigned char* data, unsigned int length, bool check) const {
    if (length < G2_HEADER_LENGTH_BYTES)
        return 0U;

    writeG2Prefix(data, G2_HEADER_TYPE, m_band1, m_band2, m_band3, m_id);
    data[G2_HEADER_MARKER_OFFSET] = G2_HEADER_MARKER;
    writeRadioHeader(data + G2_HEADER_RADIO_HEADER_OFFSET, check);

    return G2_HEADER_LENGTH_BYTES;
}

void CHeaderData::setCallsign(unsigned char* field, unsigned int width, const wxString& callsign) {
    std::memset(field, SPACE_BYTE, width);

    const size_t count = callsign.length() < width ? callsign.length() : width;
    for (size_t i = 0U; i < count; i++)
        field[i] = narrow(callsign[i]);
}

wxString CHeaderData::getCallsign(const unsigned char* field, unsigned int width) {
    return wxString(reinterpret_cast<const char*>(field), wxConvLocal, width);
}

void CHeaderData::writeRadioHeader(unsigned char* data, bool check) const {
    data[RADIO_HEADER_FLAG1_OFFSET] = m_flag1;
    data[RADIO_HEADER_FLAG2_OFFSET] = m_flag2;
    data[RADIO_HEADER_FLAG3_OFFSET] = m_flag3;
    std::memcpy(data + RADIO_HEADER_RPT2_OFFSET, m_rptCall2, LONG_CALLSIGN_LENGTH);
    std::memcpy(data + RADIO_HEADER_RPT1_OFFSET, m_rptCall1, LONG_CALLSIGN_LENGTH);
    std::memcpy(data + RADIO_HEADER_YOUR_OFFSET, m_yourCall, LONG_CALLSIGN_LENGTH);
    std::memcpy(data + RADIO_HEADER_MY1_OFFSET, m_myCall1, LONG_CALLSIGN_LENGTH);
    std::memcpy(data + RADIO_HEADER_MY2_OFFSET, m_myCall2, SHORT_CALLSIGN_LENGTH);

    if (check) {
        CCCITTChecksum checksum;
        checksum.update(data, RADIO_HEADER_CHECKED_LENGTH);
        checksum.result(data + RADIO_HEADER_CHECK_OFFSET);
    } else {
        data[RADIO_HEADER_CHECK_OFFSET] = NO_CHECK_BYTE;
        data[RADIO_HEADER_CHECK_OFFSET + 1U] = NO_CHECK_BYTE;
    }
}
