// One D-STAR voice frame (9 AMBE bytes and 3 slow-data bytes) with its sequence byte and
// the G2 routing fields. A value type.
#ifndef VESPERON_DSTAR_AMBEDATA_H
#define VESPERON_DSTAR_AMBEDATA_H

#include "dstar/DStarDefines.h"

#include <netinet/in.h>

class CAMBEData {
public:
    CAMBEData();

    void setId(unsigned int id);
    void setSeq(unsigned int seq);
    void setEnd(bool end);
    bool isEnd() const;

    void setData(const unsigned char* data, unsigned int length);

    void setDestination(const in_addr& address, unsigned int port);
    in_addr getYourAddress() const;
    unsigned int getYourPort() const;

    // Writes the 27-byte G2 voice datagram; returns 27.
    unsigned int getG2Data(unsigned char* data, unsigned int length) const;

private:
    unsigned char m_outSeq;
    unsigned int m_id;
    unsigned char m_band1;
    unsigned char m_band2;
    unsigned char m_band3;
    unsigned char m_data[DV_FRAME_LENGTH_BYTES];
    in_addr m_yourAddress;
    unsigned int m_yourPort;
};

#endif
