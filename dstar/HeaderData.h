// SPDX-License-Identifier: GPL-2.0-or-later
// One D-STAR radio header with the routing fields of the links that carry it (stream id,
// band bytes, link sequence, addresses and ports). It writes itself as, and reads itself
// from, the header datagrams of G2, DExtra, D-Plus, DSTR, DSRP, the header part of DCS and
// CCS voice datagrams, and the bare radio header. Readers face datagrams from the network:
// they never read past the length they are given, and a short datagram changes nothing.
// A value type: the callsign fields live inside the record, so copies never share storage.
#ifndef VESPERON_DSTAR_HEADERDATA_H
#define VESPERON_DSTAR_HEADERDATA_H

#include "dstar/DStarDefines.h"
#include "dstar/LinkFormats.h"

#include <netinet/in.h>
#include <wx/string.h>

class CHeaderData {
public:
    CHeaderData();
    // Band bytes 0x00 and every routing field 0: a header as it comes from a radio.
    CHeaderData(const wxString& myCall1, const wxString& myCall2, const wxString& yourCall,
                const wxString& rptCall1, const wxString& rptCall2, unsigned char flag1, unsigned char flag2,
                unsigned char flag3);
    CHeaderData(const CHeaderData& header) = default;
    CHeaderData& operator=(const CHeaderData& header) = default;
    ~CHeaderData() = default;

    // A stream id between 1 and 65535 from the C library's generator (never seeded here).
    static unsigned int createId();

    // The one-byte form of a character in a callsign or slow-data text: ASCII as it is,
    // anything else in the locale's single-byte encoding, '?' when it has none there.
    static unsigned char narrow(const wxUniChar& ch);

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

    // Callsigns are stored space-padded and cut to the field width (8, or 4 for MY2).
    void setMyCall1(const wxString& callsign);
    void setMyCall2(const wxString& callsign);
    void setYourCall(const wxString& callsign);
    void setRptCall1(const wxString& callsign);
    void setRptCall2(const wxString& callsign);
    void setRptCalls(const wxString& rpt1, const wxString& rpt2);
    void setYourCallCQ();

    wxString getMyCall1() const;
    wxString getMyCall2() const;
    wxString getYourCall() const;
    wxString getRptCall1() const;
    wxString getRptCall2() const;

    unsigned char getFlag1() const;
    unsigned char getFlag2() const;
    unsigned char getFlag3() const;
    void setFlag1(unsigned char flag);
    void setFlag2(unsigned char flag);
    void setFlag3(unsigned char flag);
    void setFlags(unsigned char flag1, unsigned char flag2, unsigned char flag3);

    void setDestination(const in_addr& address, unsigned int port);
    in_addr getYourAddress() const;
    unsigned int getYourPort() const;
    unsigned int getMyPort() const;

    // Writes the 56-byte G2 header datagram and returns 56; with check false the check bytes
    // are FF FF. A buffer shorter than 56 bytes gets nothing and the result is 0.
    unsigned int getG2Data(unsigned char* data, unsigned int length, bool check) const;

    // Readers: false for a datagram shorter than its format (nothing changed, the datagram
    // dumped to the log) or, with check true, for wrong check bytes (the received values
    // kept, the radio header dumped). Writers: the datagram length, or 0 with nothing
    // written when the buffer is too short. With check false the check bytes are FF FF.
    bool setG2Data(const unsigned char* data, unsigned int length, bool check, const in_addr& address,
                   unsigned int port);

    // DExtra and D-Plus peers send the stream id low byte first but read it high byte first,
    // and get the flags as zero; both quirks are kept so that the peers understand us.
    bool setDExtraData(const unsigned char* data, unsigned int length, bool check, const in_addr& address,
                       unsigned int yourPort, unsigned int myPort);
    unsigned int getDExtraData(unsigned char* data, unsigned int length, bool check) const;
    // Also refuses a datagram that does not begin 0x3A 0x80, leaving the record unchanged.
    bool setDPlusData(const unsigned char* data, unsigned int length, bool check, const in_addr& address,
                      unsigned int yourPort, unsigned int myPort);
    unsigned int getDPlusData(unsigned char* data, unsigned int length, bool check) const;

    bool setDSTRData(const unsigned char* data, unsigned int length, bool check, const in_addr& address,
                     unsigned int port);
    unsigned int getDSTRData(unsigned char* data, unsigned int length, bool check) const;
    // DSRP carries no band bytes; reading leaves them as they are.
    bool setDSRPData(const unsigned char* data, unsigned int length, bool check, const in_addr& address,
                     unsigned int port);
    unsigned int getDSRPData(unsigned char* data, unsigned int length, bool check) const;

    // The header part of a whole 100-byte DCS or CCS voice datagram: the writer fills bytes
    // 4 to 42 only, the reader also takes the stream id. CCS leaves the flags out. No check
    // bytes; a datagram or buffer shorter than 100 bytes is left alone.
    void setDCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                    unsigned int yourPort, unsigned int myPort);
    void getDCSData(unsigned char* data, unsigned int length) const;
    void setCCSData(const unsigned char* data, unsigned int length, const in_addr& address,
                    unsigned int yourPort, unsigned int myPort);
    void getCCSData(unsigned char* data, unsigned int length) const;

    // The bare radio header sets only the flags and callsigns. With check false only the 39
    // bytes before the check bytes are needed, and the writer writes only those.
    bool setDVTOOLData(const unsigned char* data, unsigned int length, bool check);
    // As setDVTOOLData, but silent.
    bool setRadioHeader(const unsigned char* data, unsigned int length, bool check);
    unsigned int getRadioHeader(unsigned char* data, unsigned int length, bool check) const;

private:
    unsigned int m_linkSeq;
    unsigned int m_id;
    unsigned char m_band1;
    unsigned char m_band2;
    unsigned char m_band3;
    unsigned char m_flag1;
    unsigned char m_flag2;
    unsigned char m_flag3;
    unsigned char m_myCall1[LONG_CALLSIGN_LENGTH];
    unsigned char m_myCall2[SHORT_CALLSIGN_LENGTH];
    unsigned char m_yourCall[LONG_CALLSIGN_LENGTH];
    unsigned char m_rptCall1[LONG_CALLSIGN_LENGTH];
    unsigned char m_rptCall2[LONG_CALLSIGN_LENGTH];
    in_addr m_yourAddress;
    unsigned int m_yourPort;
    unsigned int m_myPort;

    static void setCallsign(unsigned char* field, unsigned int width, const wxString& callsign);
    static wxString getCallsign(const unsigned char* field, unsigned int width);

    unsigned int writeHeader(const HeaderFormat& format, unsigned char* data, unsigned int length,
                             bool check) const;
    // The datagram fits its format, else it is dumped under the title.
    static bool fits(const HeaderFormat& format, const unsigned char* data, unsigned int length,
                     const wxString& shortTitle);
    void readHeader(const HeaderFormat& format, const unsigned char* data);
    // An empty title keeps the matching failure out of the log.
    bool readRadioHeader(const unsigned char* data, unsigned int length, bool check,
                         const wxString& shortTitle, const wxString& failureTitle);

    void writeFlags(unsigned char* radioHeader, bool asZero) const;
    void writeCallsigns(unsigned char* radioHeader) const;
    void readFlags(const unsigned char* radioHeader);
    void readCallsigns(const unsigned char* radioHeader);
    // Check bytes over the 39 bytes before them as they stand in the buffer; FF FF without check.
    static void writeCheckBytes(unsigned char* radioHeader, bool check);
    // With check, compares the received check bytes and dumps the radio header on a mismatch.
    static bool checkRadioHeader(const unsigned char* radioHeader, bool check, const wxString& failureTitle);

    void writeEmbedded(const VoiceFormat& format, unsigned char* data, unsigned int length) const;
    void readEmbedded(const VoiceFormat& format, const unsigned char* data, unsigned int length,
                      const in_addr& address, unsigned int yourPort, unsigned int myPort);
};

#endif
