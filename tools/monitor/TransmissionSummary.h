// SPDX-License-Identifier: GPL-2.0-or-later
// What the monitor found out about one received transmission, ready to be printed: plain
// values only, so that the printing needs nothing but this.
#ifndef VESPERON_TOOLS_MONITOR_TRANSMISSIONSUMMARY_H
#define VESPERON_TOOLS_MONITOR_TRANSMISSIONSUMMARY_H

#include <wx/arrstr.h>
#include <wx/string.h>

// The flags and callsigns of a radio header; callsigns keep their padding, one character per
// received byte (ISO 8859-1), so that whatever arrived can be shown.
struct CRadioHeaderFields {
    unsigned char flag1 = 0U;
    unsigned char flag2 = 0U;
    unsigned char flag3 = 0U;
    wxString myCall1;
    wxString myCall2;
    wxString yourCall;
    wxString rptCall1;
    wxString rptCall2;
};

// How late the frames came against the 20 ms grid, in milliseconds.
struct CLatenessStatistics {
    bool valid = false; // false without any frame
    double median = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    unsigned int early = 0U; // frames that came before their time, beyond clock jitter
};

struct CTransmissionSummary {
    unsigned int streamId = 0U;
    wxString source; // sender as address:port

    bool hasHeader = false;
    CRadioHeaderFields header;     // of the first header datagram
    bool headerCheckValid = false; // every header datagram had valid check bytes
    unsigned int headerRepeats = 0U;

    unsigned int frames = 0U;     // voice datagrams, the end frame included
    unsigned int framesKept = 0U; // the first frames, whose timing and words are reported
    unsigned int sequenceGaps = 0U;
    unsigned int missingFrames = 0U;
    bool endSeen = false;

    bool hasText = false;
    wxString text; // all 20 characters

    bool hasSlowHeader = false;
    CRadioHeaderFields slowHeader;
    bool slowHeaderCheckValid = false;

    double durationMs = 0.0; // first to last datagram
    CLatenessStatistics lateness;

    bool hasWords = false; // a voice pack was given
    wxArrayString words;
    unsigned int unknownFrames = 0U;

    unsigned int malformed = 0U; // malformed datagrams since the transmission reported before
};

#endif
