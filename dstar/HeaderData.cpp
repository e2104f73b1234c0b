// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/HeaderData.h"

#include "dstar/CCITTChecksum.h"
#include "util/Utils.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fills both check byte positions when no checksum is asked for, so a link datagram keeps its full
// length and carries no leftover buffer bytes there.
const unsigned char NO_CHECK_BYTE = 0xFFU;
const unsigned char NARROWING_FAILURE = '?';
// The modulus in createId: a remainder runs from 0 to 65534, and adding 1 shifts it to 1 to 65535,
// so an id is never 0 and fits in 16 bits.
const unsigned int STREAM_ID_RANGE = 65535U;
const char CQ_CALLSIGN[] = "CQCQCQ  ";

// With check false only the bytes before the check bytes are needed.
unsigned int radioHeaderLength(bool check) {
    // 41 bytes with the check bytes, 39 without. The bare header's reader and writer both take
    // their minimum length from here, so the two stay in agreement.
    return check ? RADIO_HEADER_LENGTH_BYTES : RADIO_HEADER_CHECKED_LENGTH;
}

const char G2_CHECK_FAILURE[] = "Header checksum failure from G2";
const char DEXTRA_CHECK_FAILURE[] = "Header checksum failure from DExtra";
const char DPLUS_CHECK_FAILURE[] = "Header checksum failure from D-Plus";
// Shared by the DSTR and DSRP readers, so the log title does not tell which of the two formats was
// being read.
const char REPEATER_CHECK_FAILURE[] = "Header checksum failure from the repeater";
const char DVTOOL_CHECK_FAILURE[] = "Header checksum failure from DVTOOL";

const char G2_INVALID_LENGTH[] = "Invalid header length from G2";
const char DEXTRA_INVALID_LENGTH[] = "Invalid header length from DExtra";
// Also logged for a datagram that is long enough but starts with the wrong prefix, so this title
// alone does not prove that the datagram was short.
const char DPLUS_INVALID_LENGTH[] = "Invalid header length from D-Plus";
const char REPEATER_INVALID_LENGTH[] = "Invalid header length from the repeater";
const char DVTOOL_INVALID_LENGTH[] = "Invalid header length from DVTOOL";

} // namespace

// The callsign arrays are zeroed by the initialiser list and then filled with spaces, because an
// empty callsign is a full-width blank field on the wire, not zero bytes.
CHeaderData::CHeaderData()
    : m_linkSeq(0U), m_id(0U), m_band1(G2_DEFAULT_BAND1), m_band2(G2_DEFAULT_BAND2),
      m_band3(G2_DEFAULT_BAND3), m_flag1(0x00U), m_flag2(0x00U), m_flag3(0x00U), m_myCall1(), m_myCall2(),
      m_yourCall(), m_rptCall1(), m_rptCall2(), m_yourAddress(), m_yourPort(0U), m_myPort(0U) {
    std::memset(m_myCall1, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_myCall2, SPACE_BYTE, SHORT_CALLSIGN_LENGTH);
    std::memset(m_yourCall, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_rptCall1, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    std::memset(m_rptCall2, SPACE_BYTE, LONG_CALLSIGN_LENGTH);
    m_yourAddress.s_addr = INADDR_ANY;
}

// Delegating first gives the id, link sequence, address and ports defined values before the
// caller's values are stored. Callsigns go through the setters, so they get the usual padding and
// cutting.
CHeaderData::CHeaderData(const wxString& myCall1, const wxString& myCall2, const wxString& yourCall,
                         const wxString& rptCall1, const wxString& rptCall2, unsigned char flag1,
                         unsigned char flag2, unsigned char flag3)
    : CHeaderData() {
    // The delegated constructor has just set the bands to 00 02 01, the G2 defaults; these
    // assignments replace them and so have to stay in the body.
    m_band1 = 0x00U;
    m_band2 = 0x00U;
    m_band3 = 0x00U;
    setFlags(flag1, flag2, flag3);
    setMyCall1(myCall1);
    setMyCall2(myCall2);
    setYourCall(yourCall);
    setRptCall1(rptCall1);
    setRptCall2(rptCall2);
}

// Worked values: a generator result of 65534 gives 65535, and 65535 wraps to 0 and gives 1.
// Nothing remembers earlier ids, so two calls can return the same one.
unsigned int CHeaderData::createId() {
    return static_cast<unsigned int>(::rand()) % STREAM_ID_RANGE + 1U;
}

unsigned char CHeaderData::narrow(const wxUniChar& ch) {
    // Same byte as wxUniChar's own conversion to char, but without the debug assertion that
    // conversion raises for a character the locale cannot represent.
    char byte = NARROWING_FAILURE;
    // The fallback is stored again on failure, so the result does not depend on what a failed
    // conversion left in the variable.
    if (!ch.GetAsChar(&byte))
        byte = NARROWING_FAILURE;
    // Going through unsigned char keeps bytes above 0x7F positive where plain char is signed: 0xE9
    // stays 233 and does not become -23.
    return static_cast<unsigned char>(byte);
}

// No range check or masking is done here, so getId returns exactly what was set, even a value
// wider than the 16 bits a G2 datagram carries.
void CHeaderData::setId(unsigned int id) {
    m_id = id;
}

unsigned int CHeaderData::getId() const {
    return m_id;
}

unsigned char CHeaderData::getBand1() const {
    return m_band1;
}

unsigned char CHeaderData::getBand2() const {
    return m_band2;
}

unsigned char CHeaderData::getBand3() const {
    return m_band3;
}

void CHeaderData::setBand1(unsigned char band) {
    m_band1 = band;
}

void CHeaderData::setBand2(unsigned char band) {
    m_band2 = band;
}

void CHeaderData::setBand3(unsigned char band) {
    m_band3 = band;
}

unsigned int CHeaderData::getLinkSeq() const {
    return m_linkSeq;
}

// Used by the header datagram formats through writeHeader and readHeader. The embedded DCS and CCS
// paths in this class neither read nor write it.
void CHeaderData::setLinkSeq(unsigned int seq) {
    m_linkSeq = seq;
}

void CHeaderData::setMyCall1(const wxString& callsign) {
    setCallsign(m_myCall1, LONG_CALLSIGN_LENGTH, callsign);
}

// MY2 is the one four-byte field: "ABCDE" is stored as "ABCD", and "AB" as "AB" followed by two
// spaces.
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

// The arguments come in the order RPT1, RPT2, while the radio header on the wire holds RPT2 first.
void CHeaderData::setRptCalls(const wxString& rpt1, const wxString& rpt2) {
    setRptCall1(rpt1);
    setRptCall2(rpt2);
}

void CHeaderData::setYourCallCQ() {
    setYourCall(CQ_CALLSIGN);
}

// Like the other callsign getters, this returns the padding too, so a comparison needs the
// space-padded form or a trimmed copy.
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

void CHeaderData::setFlag1(unsigned char flag) {
    m_flag1 = flag;
}

void CHeaderData::setFlag2(unsigned char flag) {
    m_flag2 = flag;
}

void CHeaderData::setFlag3(unsigned char flag) {
    m_flag3 = flag;
}

void CHeaderData::setFlags(unsigned char flag1, unsigned char flag2, unsigned char flag3) {
    m_flag1 = flag1;
    m_flag2 = flag2;
    m_flag3 = flag3;
}

// Sets only the remote side. The local port is a separate member that the readers taking a myPort
// argument assign themselves.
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

// There is no setter: the value is 0 until a DExtra, D-Plus, DCS or CCS reader accepts a datagram.
// The G2, DSTR and DSRP readers leave it as it was.
unsigned int CHeaderData::getMyPort() const {
    return m_myPort;
}

unsigned int CHeaderData::getG2Data(unsigned char* data, unsigned int length, bool check) const {
    return writeHeader(G2_HEADER, data, length, check);
}

// The fields are stored before the checksum is compared, so false can mean either an untouched
// record or one already overwritten. A caller that must keep its old values should read into a
// separate record.
bool CHeaderData::setG2Data(const unsigned char* data, unsigned int length, bool check,
                            const in_addr& address, unsigned int port) {
    if (!fits(G2_HEADER, data, length, G2_INVALID_LENGTH))
        return false;

    readHeader(G2_HEADER, data);
    setDestination(address, port);
    // The pointer skips the link's own leading bytes, because the checksum covers only the radio
    // header and not the routing fields around it.
    return checkRadioHeader(data + G2_HEADER.radioHeader, check, G2_CHECK_FAILURE);
}

bool CHeaderData::setDExtraData(const unsigned char* data, unsigned int length, bool check,
                                const in_addr& address, unsigned int yourPort, unsigned int myPort) {
    if (!fits(DEXTRA_HEADER, data, length, DEXTRA_INVALID_LENGTH))
        return false;

    readHeader(DEXTRA_HEADER, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return checkRadioHeader(data + DEXTRA_HEADER.radioHeader, check, DEXTRA_CHECK_FAILURE);
}

unsigned int CHeaderData::getDExtraData(unsigned char* data, unsigned int length, bool check) const {
    return writeHeader(DEXTRA_HEADER, data, length, check);
}

bool CHeaderData::setDPlusData(const unsigned char* data, unsigned int length, bool check,
                               const in_addr& address, unsigned int yourPort, unsigned int myPort) {
    // The first byte is the datagram length: anything but a header datagram is refused whole.
    const bool isHeader = data != nullptr && length >= DPLUS_HEADER.length &&
                          std::memcmp(data, DPLUS_HEADER_PREFIX, DPLUS_PREFIX_LENGTH) == 0;
    if (!isHeader) {
        // A null pointer is dumped with length 0, whatever length the caller passed, so the dump
        // is never told of bytes that do not exist.
        CUtils::dump(DPLUS_INVALID_LENGTH, data, data != nullptr ? length : 0U);
        return false;
    }

    readHeader(DPLUS_HEADER, data);
    setDestination(address, yourPort);
    m_myPort = myPort;
    return checkRadioHeader(data + DPLUS_HEADER.radioHeader, check, DPLUS_CHECK_FAILURE);
}

unsigned int CHeaderData::getDPlusData(unsigned char* data, unsigned int length, bool check) const {
    return writeHeader(DPLUS_HEADER, data, length, check);
}

// This link supplies no local port, so a reused record keeps the one from an earlier reader.
bool CHeaderData::setDSTRData(const unsigned char* data, unsigned int length, bool check,
                              const in_addr& address, unsigned int port) {
    if (!fits(DSTR_HEADER, data, length, REPEATER_INVALID_LENGTH))
        return false;

    readHeader(DSTR_HEADER, data);
    setDestination(address, port);
    return checkRadioHeader(data + DSTR_HEADER.radioHeader, check, REPEATER_CHECK_FAILURE);
}

unsigned int CHeaderData::getDSTRData(unsigned char* data, unsigned int length, bool check) const {
    return writeHeader(DSTR_HEADER, data, length, check);
}

bool CHeaderData::setDSRPData(const unsigned char* data, unsigned int length, bool check,
                              const in_addr& address, unsigned int port) {
    if (!fits(DSRP_HEADER, data, length, REPEATER_INVALID_LENGTH))
        return false;

    readHeader(DSRP_HEADER, data);
    setDestination(address, port);
    return checkRadioHeader(data + DSRP_HEADER.radioHeader, check, REPEATER_CHECK_FAILURE);
}

unsigned int CHeaderData::getDSRPData(unsigned char* data, unsigned int length, bool check) const {
    return writeHeader(DSRP_HEADER, data, length, check);
}

// A short datagram is neither reported nor logged here, so a caller that needs to know has to test
// the length itself.
void CHeaderData::setDCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                             unsigned int yourPort, unsigned int myPort) {
    readEmbedded(DCS_VOICE, data, length, address, yourPort, myPort);
}

void CHeaderData::getDCSData(unsigned char* data, unsigned int length) const {
    writeEmbedded(DCS_VOICE, data, length);
}

void CHeaderData::setCCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                             unsigned int yourPort, unsigned int myPort) {
    readEmbedded(CCS_VOICE, data, length, address, yourPort, myPort);
}

// The flag positions in the buffer keep whatever the caller had there, since this format does not
// carry flags.
void CHeaderData::getCCSData(unsigned char* data, unsigned int length) const {
    writeEmbedded(CCS_VOICE, data, length);
}

// Unlike the link readers, this one leaves the id, bands, link sequence, address and ports alone,
// so they survive from earlier use of the record.
bool CHeaderData::setDVTOOLData(const unsigned char* data, unsigned int length, bool check) {
    return readRadioHeader(data, length, check, DVTOOL_INVALID_LENGTH, DVTOOL_CHECK_FAILURE);
}

bool CHeaderData::setRadioHeader(const unsigned char* data, unsigned int length, bool check) {
    // The two empty titles are what make this reader silent: one suppresses the dump for a short
    // header, the other the dump for a checksum mismatch.
    return readRadioHeader(data, length, check, wxString(), wxString());
}

// The length needed depends on check: a 40-byte buffer yields 39 with check false, but 0 and no
// output with check true. Without check, nothing is written at the check byte positions, not even
// FF FF.
unsigned int CHeaderData::getRadioHeader(unsigned char* data, unsigned int length, bool check) const {
    const unsigned int needed = radioHeaderLength(check);
    if (data == nullptr || length < needed)
        return 0U;

    writeFlags(data, false);
    writeCallsigns(data);
    // This comes last because the checksum is computed from the flags and callsigns just placed in
    // the buffer.
    if (check)
        writeCheckBytes(data, true);
    return needed;
}

// Each character becomes one byte, so the character count can be compared with the field width.
// For width 8, "G4ABC" gets three trailing spaces, a ten-character string loses its last two, and
// an empty one leaves the field blank.
void CHeaderData::setCallsign(unsigned char* field, unsigned int width, const wxString& callsign) {
    // The whole field is blanked first, so that a shorter callsign leaves no tail of the previous
    // one.
    std::memset(field, SPACE_BYTE, width);

    const size_t count = callsign.length() < width ? callsign.length() : width;
    for (size_t i = 0U; i < count; i++)
        field[i] = narrow(callsign[i]);
}

// The field has no terminating zero, so the width must bound the conversion.
wxString CHeaderData::getCallsign(const unsigned char* field, unsigned int width) {
    return wxString(reinterpret_cast<const char*>(field), wxConvLocal, width);
}

// One routine serves every link header: the format record supplies the offsets and the total
// length, and this code supplies the order. The size test precedes the first write, so a refused
// buffer is left untouched.
unsigned int CHeaderData::writeHeader(const HeaderFormat& format, unsigned char* data, unsigned int length,
                                      bool check) const {
    if (data == nullptr || length < format.length)
        return 0U;

    writeByteRuns(data, format.fixed);
    writeField(data, format.linkSeq, m_linkSeq);
    // The marker for a missing field is not an offset, so it has to be tested before it is used as
    // an index. Where present, the three bands are consecutive bytes.
    if (format.bands != ABSENT) {
        data[format.bands] = m_band1;
        data[format.bands + 1U] = m_band2;
        data[format.bands + 2U] = m_band3;
    }
    writeField(data, format.id, m_id);

    unsigned char* radioHeader = data + format.radioHeader;
    // Zeroing happens in the buffer only; the stored flags stay as they are.
    writeFlags(radioHeader, format.flagsWrittenAsZero);
    writeCallsigns(radioHeader);
    // Must follow the flags and callsigns. For formats that send zero flags, the checksum then
    // matches the zeros on the wire and not the stored flags.
    writeCheckBytes(radioHeader, check);

    return format.length;
}

// A datagram longer than its format is accepted, and the readers ignore the extra bytes.
bool CHeaderData::fits(const HeaderFormat& format, const unsigned char* data, unsigned int length,
                       const wxString& shortTitle) {
    if (data != nullptr && length >= format.length)
        return true;

    if (!shortTitle.empty())
        CUtils::dump(shortTitle, data, data != nullptr ? length : 0U);
    return false;
}

// Does no length checks of its own: callers must first have established that the datagram has at
// least the format's length. Flags are taken as received, even for formats that write them as
// zero.
void CHeaderData::readHeader(const HeaderFormat& format, const unsigned char* data) {
    readField(data, format.linkSeq, m_linkSeq);
    if (format.bands != ABSENT) {
        m_band1 = data[format.bands];
        m_band2 = data[format.bands + 1U];
        m_band3 = data[format.bands + 2U];
    }
    readField(data, format.id, m_id);

    const unsigned char* radioHeader = data + format.radioHeader;
    readFlags(radioHeader);
    readCallsigns(radioHeader);
}

bool CHeaderData::readRadioHeader(const unsigned char* data, unsigned int length, bool check,
                                  const wxString& shortTitle, const wxString& failureTitle) {
    // With check true this demands 41 bytes, which is what lets checkRadioHeader read the last two
    // later on.
    if (data == nullptr || length < radioHeaderLength(check)) {
        if (!shortTitle.empty())
            CUtils::dump(shortTitle, data, data != nullptr ? length : 0U);
        return false;
    }

    readFlags(data);
    readCallsigns(data);
    return checkRadioHeader(data, check, failureTitle);
}

void CHeaderData::writeFlags(unsigned char* radioHeader, bool asZero) const {
    radioHeader[RADIO_HEADER_FLAG1_OFFSET] = asZero ? 0x00U : m_flag1;
    radioHeader[RADIO_HEADER_FLAG2_OFFSET] = asZero ? 0x00U : m_flag2;
    radioHeader[RADIO_HEADER_FLAG3_OFFSET] = asZero ? 0x00U : m_flag3;
}

// The fields lie back to back from offset 3: RPT2 at 3, RPT1 at 11, YOUR at 19, MY1 at 27 and MY2
// at 35, ending where the check bytes start at 39.
void CHeaderData::writeCallsigns(unsigned char* radioHeader) const {
    std::memcpy(radioHeader + RADIO_HEADER_RPT2_OFFSET, m_rptCall2, LONG_CALLSIGN_LENGTH);
    std::memcpy(radioHeader + RADIO_HEADER_RPT1_OFFSET, m_rptCall1, LONG_CALLSIGN_LENGTH);
    std::memcpy(radioHeader + RADIO_HEADER_YOUR_OFFSET, m_yourCall, LONG_CALLSIGN_LENGTH);
    std::memcpy(radioHeader + RADIO_HEADER_MY1_OFFSET, m_myCall1, LONG_CALLSIGN_LENGTH);
    std::memcpy(radioHeader + RADIO_HEADER_MY2_OFFSET, m_myCall2, SHORT_CALLSIGN_LENGTH);
}

void CHeaderData::readFlags(const unsigned char* radioHeader) {
    m_flag1 = radioHeader[RADIO_HEADER_FLAG1_OFFSET];
    m_flag2 = radioHeader[RADIO_HEADER_FLAG2_OFFSET];
    m_flag3 = radioHeader[RADIO_HEADER_FLAG3_OFFSET];
}

// Bytes are copied raw, without padding or conversion, so a header that is read and written back
// keeps its callsign bytes exactly.
void CHeaderData::readCallsigns(const unsigned char* radioHeader) {
    std::memcpy(m_rptCall2, radioHeader + RADIO_HEADER_RPT2_OFFSET, LONG_CALLSIGN_LENGTH);
    std::memcpy(m_rptCall1, radioHeader + RADIO_HEADER_RPT1_OFFSET, LONG_CALLSIGN_LENGTH);
    std::memcpy(m_yourCall, radioHeader + RADIO_HEADER_YOUR_OFFSET, LONG_CALLSIGN_LENGTH);
    std::memcpy(m_myCall1, radioHeader + RADIO_HEADER_MY1_OFFSET, LONG_CALLSIGN_LENGTH);
    std::memcpy(m_myCall2, radioHeader + RADIO_HEADER_MY2_OFFSET, SHORT_CALLSIGN_LENGTH);
}

// The pointer must be to the radio header itself, not the datagram, with 41 writable bytes behind
// it and the first 39 already final.
void CHeaderData::writeCheckBytes(unsigned char* radioHeader, bool check) {
    if (check) {
        CCCITTChecksum checksum;
        checksum.update(radioHeader, RADIO_HEADER_CHECKED_LENGTH);
        checksum.result(radioHeader + RADIO_HEADER_CHECK_OFFSET);
    } else {
        radioHeader[RADIO_HEADER_CHECK_OFFSET] = NO_CHECK_BYTE;
        radioHeader[RADIO_HEADER_CHECK_OFFSET + 1U] = NO_CHECK_BYTE;
    }
}

bool CHeaderData::checkRadioHeader(const unsigned char* radioHeader, bool check,
                                   const wxString& failureTitle) {
    // Returning before any access matters for the bare header, which may end after 39 bytes when
    // no check is wanted.
    if (!check)
        return true;

    CCCITTChecksum checksum;
    checksum.update(radioHeader, RADIO_HEADER_CHECKED_LENGTH);
    if (checksum.check(radioHeader + RADIO_HEADER_CHECK_OFFSET))
        return true;

    // Dumping all 41 bytes stays within the data, because this point is reached only with check
    // true, when the callers have already required that length.
    if (!failureTitle.empty())
        CUtils::dump(failureTitle, radioHeader, RADIO_HEADER_LENGTH_BYTES);
    return false;
}

// The length is tested against the whole voice datagram although only the header part is written.
// The stream id is not written here, so the caller has to place it.
void CHeaderData::writeEmbedded(const VoiceFormat& format, unsigned char* data, unsigned int length) const {
    if (data == nullptr || length < format.length)
        return;

    unsigned char* radioHeader = data + format.header.offset;
    // Embedded flags go out as stored; the zeroing that some header datagrams use does not apply
    // here.
    if (format.header.flags)
        writeFlags(radioHeader, false);
    writeCallsigns(radioHeader);
}

// Returns before any change when the datagram is short. Otherwise the bands and link sequence
// still keep their earlier values, as do the flags when the format has none.
void CHeaderData::readEmbedded(const VoiceFormat& format, const unsigned char* data, unsigned int length,
                               const in_addr& address, unsigned int yourPort, unsigned int myPort) {
    if (data == nullptr || length < format.length)
        return;

    readField(data, format.id, m_id);
    const unsigned char* radioHeader = data + format.header.offset;
    if (format.header.flags)
        readFlags(radioHeader);
    readCallsigns(radioHeader);
    setDestination(address, yourPort);
    m_myPort = myPort;
}
