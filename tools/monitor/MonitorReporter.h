// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's printing, the same for every kind of traffic: each finished transmission as a
// numbered block of text or as one JSON line, until the count is reached, and a line for each
// malformed datagram. It also keeps the count.
#ifndef VESPERON_TOOLS_MONITOR_MONITORREPORTER_H
#define VESPERON_TOOLS_MONITOR_MONITORREPORTER_H

#include "tools/monitor/DMRCallSummary.h"
#include "tools/monitor/TransmissionSummary.h"

#include <cstdio>
#include <string>
#include <vector>
#include <wx/string.h>

class CMonitorReporter {
public:
    // Reports go to `out`; `count` is how many to print, 0 for no limit.
    CMonitorReporter(FILE* out, bool json, unsigned int count);

    CMonitorReporter(const CMonitorReporter&) = delete;
    CMonitorReporter& operator=(const CMonitorReporter&) = delete;

    // Prints the finished ones in order, none past the count.
    void report(const std::vector<CTransmissionSummary>& finished);
    void report(const std::vector<CDMRCallSummary>& finished);
    void reportMalformed(unsigned int length, const wxString& source, const wxString& reason);

    bool countReached() const;
    unsigned int getReported() const { return m_reported; }
    unsigned int getCount() const { return m_count; }

private:
    FILE* m_out;
    bool m_json;
    unsigned int m_count;
    unsigned int m_reported;

    template <typename Formatter, typename Summary> void reportAll(const std::vector<Summary>& finished);
    void write(const std::string& text);
};

#endif
