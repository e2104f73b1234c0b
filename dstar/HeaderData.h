// One D-STAR radio header with the G2 routing fields (stream id, band bytes, destination).
// A value type: copies never share storage.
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

    static unsigned int createId();

    void setId(unsigned int id);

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

    // Writes the 56-byte G2 header datagram; returns 56.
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
};

#endif
