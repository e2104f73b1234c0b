// One D-STAR radio header with the G2 routing fields (stream id, band bytes, destination).
// A value type: the callsign fields live inside the record, so copies never share storage.
#ifndef VESPERON_DSTAR_HEADERDATA_H
#define VESPERON_DSTAR_HEADERDATA_H

#include "dstar/DStarDefines.h"

#include <netinet/in.h>
#include <wx/string.h>

class CHeaderData {
public:
    CHeaderData();
    CHeaderData(const CHeaderData& header) = default;
    CHeaderData& operator=(const CHeaderData& header) = default;
    ~CHeaderData() = default;

    // A stream id between 1 and 65535 from the C library's generator (never seeded here).
    static unsigned int createId();

    // The one-byte form of a character in a callsign or slow-data text: ASCII as it is,
    // anything else in the locale's single-byte encoding, '?' when it has none there.
    static unsigned char narrow(const wxUniChar& ch);

    void setId(unsigned int id);

    // Callsigns are stored space-padded and cut to the field width (8, or 4 for MY2).
    void setMyCall1(const wxString& callsign);
    void setMyCall2(const wxString& callsign);
    void setYourCall(const wxString& callsign);
    void setRptCall1(const wxString& callsign);
    void setRptCall2(const wxString& callsign);

    wxString getMyCall1() const;
    wxString getMyCall2() const;
    wxString getYourCall() const;
    wxString getRptCall1() const;
    wxString getRptCall2() const;

    unsigned char getFlag1() const;
    unsigned char getFlag2() const;
    unsigned char getFlag3() const;

    void setDestination(const in_addr& address, unsigned int port);
    in_addr getYourAddress() const;
    unsigned int getYourPort() const;

    // Writes the 56-byte G2 header datagram and returns 56; with check false the check bytes
    // are FF FF. A buffer shorter than 56 bytes gets nothing and the result is 0.
    unsigned int getG2Data(unsigned char* data, unsigned int length, bool check) const;

private:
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

    static void setCallsign(unsigned char* field, unsigned int width, const wxString& callsign);
    static wxString getCallsign(const unsigned char* field, unsigned int width);

    // Writes the 41-byte radio header; with check false the check bytes are FF FF.
    void writeRadioHeader(unsigned char* data, bool check) const;
};

#endif
