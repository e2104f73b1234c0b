// SPDX-License-Identifier: GPL-2.0-or-later
// One D-STAR voice frame (9 AMBE bytes and 3 slow-data bytes) with its sequence byte and
// the routing fields of the links that carry it. It writes itself as, and reads itself from,
// the voice datagrams of G2, DExtra, D-Plus, DSTR, DSRP, DCS and CCS; the last two carry a
// radio header in every frame, kept in an embedded header record. Readers face datagrams
// from the network: they never read past the length they are given, and a datagram shorter
// than its format changes nothing. A value type: the frame data lives inside the record.
#ifndef VESPERON_DSTAR_AMBEDATA_H
#define VESPERON_DSTAR_AMBEDATA_H

#include "dstar/DStarDefines.h"
#include "dstar/HeaderData.h"
#include "dstar/LinkFormats.h"

#include <netinet/in.h>

class CAMBEData {
public:
    CAMBEData();

    void setId(unsigned int id);
    unsigned int getId() const;

    unsigned char getBand1() const;
    unsigned char getBand2() const;
    unsigned char getBand3() const;
    void setBand1(unsigned char band);
    void setBand2(unsigned char band);
    void setBand3(unsigned char band);

    unsigned int getLinkSeq() const;
    void setLinkSeq(unsigned int seq);

    // The sequence byte becomes the low 8 bits of seq, end flag included.
    void setSeq(unsigned int seq);
    // Sets or clears only the end flag, leaving the frame number.
    void setEnd(bool end);
    bool isEnd() const;
    // The frame number, without the end flag.
    unsigned int getSeq() const;
    bool isSyncFrame() const;

    // Copies the 12 frame data bytes; a shorter source copies nothing.
    void setData(const unsigned char* data, unsigned int length);
    // Copies the 12 frame data bytes out and returns 12; a shorter buffer gets nothing and 0.
    unsigned int getData(unsigned char* data, unsigned int length) const;

    void setDestination(const in_addr& address, unsigned int port);
    in_addr getYourAddress() const;
    unsigned int getYourPort() const;
    unsigned int getMyPort() const;
    unsigned int getErrorCount() const;

    // The radio header carried by DCS and CCS voice datagrams.
    CHeaderData& getHeader();
    const CHeaderData& getHeader() const;

    // Writes the 27-byte G2 voice datagram and returns 27. A buffer shorter than 27 bytes
    // gets nothing and the result is 0.
    unsigned int getG2Data(unsigned char* data, unsigned int length) const;

    // Readers: true once the datagram is read; false for one shorter than its format, which
    // changes nothing and is dumped to the log. Writers: the datagram length, or 0 with
    // nothing written when the buffer is too short.
    bool setG2Data(const unsigned char* data, unsigned int length, const in_addr& address, unsigned int port);

    // DExtra and D-Plus peers send the stream id low byte first but read it high byte first;
    // the quirk is kept so that the peers understand us.
    bool setDExtraData(const unsigned char* data, unsigned int length, const in_addr& address,
                       unsigned int yourPort, unsigned int myPort);
    unsigned int getDExtraData(unsigned char* data, unsigned int length) const;
    // Also refuses a datagram that does not begin 0x1D 0x80 or 0x20 0x80. An end frame is
    // written as 32 bytes of silence and end pattern instead of the frame data; a received
    // end frame's data becomes the end pattern.
    bool setDPlusData(const unsigned char* data, unsigned int length, const in_addr& address,
                      unsigned int yourPort, unsigned int myPort);
    unsigned int getDPlusData(unsigned char* data, unsigned int length) const;

    // A received DSTR or DSRP end frame's data becomes the end pattern. DSRP carries no band
    // bytes but an error count, which is read and sent as 0.
    bool setDSTRData(const unsigned char* data, unsigned int length, const in_addr& address,
                     unsigned int port);
    unsigned int getDSTRData(unsigned char* data, unsigned int length) const;
    bool setDSRPData(const unsigned char* data, unsigned int length, const in_addr& address,
                     unsigned int port);
    unsigned int getDSRPData(unsigned char* data, unsigned int length) const;

    // 100-byte datagrams with the embedded header and a 24-bit link sequence; an end frame
    // is marked by 55 55 55 over the last three frame data bytes.
    bool setDCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                    unsigned int yourPort, unsigned int myPort);
    unsigned int getDCSData(unsigned char* data, unsigned int length) const;
    bool setCCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                    unsigned int yourPort, unsigned int myPort);
    unsigned int getCCSData(unsigned char* data, unsigned int length) const;

private:
    unsigned int m_linkSeq;
    unsigned char m_outSeq;
    unsigned int m_id;
    unsigned char m_band1;
    unsigned char m_band2;
    unsigned char m_band3;
    unsigned char m_data[DV_FRAME_LENGTH_BYTES];
    in_addr m_yourAddress;
    unsigned int m_yourPort;
    unsigned int m_myPort;
    unsigned int m_errors;
    CHeaderData m_header;

    unsigned int writeVoice(const VoiceFormat& format, unsigned char* data, unsigned int length) const;
    // The datagram fits its format, else it is dumped under the title.
    static bool fits(const VoiceFormat& format, const unsigned char* data, unsigned int length,
                     const char* shortTitle);
    void readVoice(const VoiceFormat& format, const unsigned char* data);
};

#endif
