// SPDX-License-Identifier: GPL-2.0-or-later
// Lays the radio header copy and the 20-character text message into two superframe-sized
// slow-data buffers and hands them out three scrambled bytes per voice frame.
#ifndef VESPERON_DSTAR_SLOWDATAENCODER_H
#define VESPERON_DSTAR_SLOWDATAENCODER_H

#include "dstar/HeaderData.h"

#include <memory>
#include <wx/string.h>

class CSlowDataEncoder {
public:
    CSlowDataEncoder();
    ~CSlowDataEncoder();

    void reset();
    void clearHeaderData();
    void clearTextData();

    void setHeaderData(const CHeaderData& header);
    void setTextData(const wxString& text);

    // Each hands out the next 3 scrambled bytes of its buffer (filler without one) and wraps
    // after 60 bytes; the two positions are independent.
    void getHeaderData(unsigned char* data);
    void getTextData(unsigned char* data);

    // Restarts both buffers at the start of a superframe.
    void sync();

private:
    std::unique_ptr<unsigned char[]> m_headerData;
    std::unique_ptr<unsigned char[]> m_textData;
    unsigned int m_headerPtr;
    unsigned int m_textPtr;

    void getData(const unsigned char* source, unsigned char* data, unsigned int& ptr, unsigned int length);
};

#endif
