// SPDX-License-Identifier: GPL-2.0-or-later
// The 72-bit full link control of a voice call: who calls whom and how. Byte 0 holds the
// protect flag, a reserved bit and the 6-bit opcode (FLCO); byte 1 the feature set id; byte 2
// the service options; bytes 3-5 the destination and 6-8 the source, most significant first.
#ifndef VESPERON_DMR_FULLLC_H
#define VESPERON_DMR_FULLLC_H

class CDMRFullLC {
public:
    CDMRFullLC();

    static CDMRFullLC groupCall(unsigned int source, unsigned int talkgroup);
    static CDMRFullLC unitToUnitCall(unsigned int source, unsigned int destination);

    void encode(unsigned char* lc) const;
    // Every nine bytes are some LC; whether it is a voice call's is for the reader to ask.
    static CDMRFullLC decode(const unsigned char* lc);

    bool protect() const { return m_protect; }
    unsigned int flco() const { return m_flco; }
    unsigned int featureId() const { return m_featureId; }
    unsigned int serviceOptions() const { return m_serviceOptions; }
    unsigned int destination() const { return m_destination; }
    unsigned int source() const { return m_source; }
    bool isGroupCall() const;
    bool isUnitToUnitCall() const;

    void setProtect(bool protect) { m_protect = protect; }
    void setFlco(unsigned int flco);
    void setFeatureId(unsigned int featureId);
    void setServiceOptions(unsigned int serviceOptions);
    void setDestination(unsigned int destination);
    void setSource(unsigned int source);

    bool operator==(const CDMRFullLC& other) const;
    bool operator!=(const CDMRFullLC& other) const { return !(*this == other); }

private:
    bool m_protect;
    unsigned int m_flco;
    unsigned int m_featureId;
    unsigned int m_serviceOptions;
    unsigned int m_destination;
    unsigned int m_source;
};

#endif
