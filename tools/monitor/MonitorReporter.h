// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's printing, the same for every kind of traffic: each finished transmission as a
// numbered block of text or as one JSON line, until the count is reached, and a line for each
// malformed datagram, up to a rate: a flood of them (empty datagrams cost the sender nothing)
// shows a few lines a second, the next one shown saying how many were not. It also keeps the
// count.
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
    // `nowMs`: milliseconds of a clock that only goes forward.
    void reportMalformed(unsigned int length, const wxString& source, const wxString& reason, double nowMs);

    // Malformed lines shown at once before the rate applies, and shown a second after that.
    static constexpr double MALFORMED_BURST = 10.0;
    static constexpr double MALFORMED_PER_SECOND = 1.0;

    bool countReached() const;
    unsigned int getReported() const { return m_reported; }
    unsigned int getCount() const { return m_count; }

private:
    FILE* m_out;
    bool m_json;
    unsigned int m_count;
    unsigned int m_reported;
    // The malformed lines that may be shown now, and those held back since the last shown.
    double m_malformedAllowance;
    double m_malformedAt;
    unsigned long m_malformedHeldBack;

    template <typename Formatter, typename Summary> void reportAll(const std::vector<Summary>& finished);
    void write(const std::string& text);
};

#endif
