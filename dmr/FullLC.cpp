// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/FullLC.h"

#include "dmr/DMRDefines.h"

namespace {

const unsigned int PROTECT_FLAG = 0x80U;
const unsigned int FLCO_MASK = 0x3FU;
const unsigned int BYTE_MASK = 0xFFU;
const unsigned int ADDRESS_MASK = 0xFFFFFFU;

const unsigned int FLCO_BYTE = 0U;
const unsigned int FEATURE_ID_BYTE = 1U;
const unsigned int SERVICE_OPTIONS_BYTE = 2U;
const unsigned int DESTINATION_BYTE = 3U;
const unsigned int SOURCE_BYTE = 6U;
const unsigned int ADDRESS_BYTES = 3U;

void writeAddress(unsigned char* data, unsigned int address) {
    for (unsigned int i = 0U; i < ADDRESS_BYTES; i++)
        data[i] = static_cast<unsigned char>((address >> (8U * (ADDRESS_BYTES - 1U - i))) & BYTE_MASK);
}

unsigned int readAddress(const unsigned char* data) {
    unsigned int address = 0U;
    for (unsigned int i = 0U; i < ADDRESS_BYTES; i++)
        address = (address << 8) | data[i];
    return address;
}

} // namespace

CDMRFullLC::CDMRFullLC()
    : m_protect(false), m_flco(DMR_FLCO_GROUP_VOICE), m_featureId(0U), m_serviceOptions(0U),
      m_destination(0U), m_source(0U) {}

CDMRFullLC CDMRFullLC::groupCall(unsigned int source, unsigned int talkgroup) {
    CDMRFullLC lc;
    lc.setFlco(DMR_FLCO_GROUP_VOICE);
    lc.setSource(source);
    lc.setDestination(talkgroup);
    return lc;
}

CDMRFullLC CDMRFullLC::unitToUnitCall(unsigned int source, unsigned int destination) {
    CDMRFullLC lc;
    lc.setFlco(DMR_FLCO_UNIT_TO_UNIT_VOICE);
    lc.setSource(source);
    lc.setDestination(destination);
    return lc;
}

void CDMRFullLC::encode(unsigned char* lc) const {
    lc[FLCO_BYTE] = static_cast<unsigned char>((m_protect ? PROTECT_FLAG : 0U) | m_flco);
    lc[FEATURE_ID_BYTE] = static_cast<unsigned char>(m_featureId);
    lc[SERVICE_OPTIONS_BYTE] = static_cast<unsigned char>(m_serviceOptions);
    writeAddress(lc + DESTINATION_BYTE, m_destination);
    writeAddress(lc + SOURCE_BYTE, m_source);
}

CDMRFullLC CDMRFullLC::decode(const unsigned char* lc) {
    CDMRFullLC result;
    result.m_protect = (lc[FLCO_BYTE] & PROTECT_FLAG) != 0U;
    result.m_flco = lc[FLCO_BYTE] & FLCO_MASK;
    result.m_featureId = lc[FEATURE_ID_BYTE];
    result.m_serviceOptions = lc[SERVICE_OPTIONS_BYTE];
    result.m_destination = readAddress(lc + DESTINATION_BYTE);
    result.m_source = readAddress(lc + SOURCE_BYTE);
    return result;
}

bool CDMRFullLC::isGroupCall() const {
    return m_flco == DMR_FLCO_GROUP_VOICE;
}

bool CDMRFullLC::isUnitToUnitCall() const {
    return m_flco == DMR_FLCO_UNIT_TO_UNIT_VOICE;
}

// Out-of-range values are cut to their field's width, so that encode() never spills into the
// neighbouring field.
void CDMRFullLC::setFlco(unsigned int flco) {
    m_flco = flco & FLCO_MASK;
}

void CDMRFullLC::setFeatureId(unsigned int featureId) {
    m_featureId = featureId & BYTE_MASK;
}

void CDMRFullLC::setServiceOptions(unsigned int serviceOptions) {
    m_serviceOptions = serviceOptions & BYTE_MASK;
}

void CDMRFullLC::setDestination(unsigned int destination) {
    m_destination = destination & ADDRESS_MASK;
}

void CDMRFullLC::setSource(unsigned int source) {
    m_source = source & ADDRESS_MASK;
}

bool CDMRFullLC::operator==(const CDMRFullLC& other) const {
    return m_protect == other.m_protect && m_flco == other.m_flco && m_featureId == other.m_featureId &&
           m_serviceOptions == other.m_serviceOptions && m_destination == other.m_destination &&
           m_source == other.m_source;
}
