// One D-STAR voice frame (9 AMBE bytes and 3 slow-data bytes) with its sequence byte and
// the G2 routing fields. A value type: the frame data lives inside the record.
#ifndef VESPERON_DSTAR_AMBEDATA_H
#define VESPERON_DSTAR_AMBEDATA_H

#include "dstar/DStarDefines.h"

#include <netinet/in.h>

class CAMBEData {
public:
    CAMBEData();

    void setId(unsigned int id);
    // The sequence byte becomes the low 8 bits of seq, end flag included.
    void setSeq(unsigned int seq);
    // Sets or clears only the end flag, leaving the frame number.
    void setEnd(bool end);
    bool isEnd() const;

    // Copies the 12 frame data bytes; a shorter source copies nothing.
    void setData(const unsigned char* data, unsigned int length);

    void setDestination(const in_addr& address, unsigned int port);
    in_addr getYourAddress() const;
    unsigned int getYourPort() const;

    // Writes the 27-byte G2 voice datagram and returns 27. A buffer shorter than 27 bytes
    // gets nothing and the result is 0.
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
