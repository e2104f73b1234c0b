// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the summary of a transmission into what the monitor prints: a block of labelled lines
// for a person, or one JSON object on one line for a program. Strings are shown quoted and
// escaped in both forms, so that padding is visible and no received byte reaches the terminal
// as a control character.
#ifndef VESPERON_TOOLS_MONITOR_REPORTFORMATTER_H
#define VESPERON_TOOLS_MONITOR_REPORTFORMATTER_H

#include "tools/monitor/TransmissionSummary.h"

#include <string>
#include <wx/string.h>

class CReportFormatter {
public:
    CReportFormatter() = delete;

    // The block of the transmission numbered `number` (from 1), ending with an empty line.
    static std::string text(const CTransmissionSummary& summary, unsigned int number);
    // One JSON object, without the line feed.
    static std::string json(const CTransmissionSummary& summary);
    // The line, without the line feed, for a datagram that is neither header nor voice frame.
    static std::string malformedLine(unsigned int length, const wxString& source, const wxString& reason);
};

#endif
