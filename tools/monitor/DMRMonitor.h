// SPDX-License-Identifier: GPL-2.0-or-later
// The DMR receiving side of the monitor without the socket: tells the DMRD packets of a call
// from the other packets of the Homebrew protocol (the session's) and from malformed
// datagrams, and keeps one report per call (sender and stream id). A call is finished a
// little after its terminator, so that the repeated terminator still joins it, or by silence;
// finished calls wait, in the order they finished, until they are taken for printing.
//
// As for D-STAR, what the monitor holds is bounded whatever arrives: a malformed datagram is
// only counted, each call keeps a bounded part of its packets, and only so many calls are
// open at once.
#ifndef VESPERON_TOOLS_MONITOR_DMRMONITOR_H
#define VESPERON_TOOLS_MONITOR_DMRMONITOR_H

#include "dmr/HomebrewPacket.h"
#include "tools/monitor/DMRCallReport.h"
#include "tools/monitor/DMRCallSummary.h"
#include "tools/monitor/OpenReports.h"
#include "tools/monitor/WordRecogniser.h"

#include <netinet/in.h>
#include <vector>
#include <wx/string.h>

enum class DMRDatagramKind { BURST, SESSION, MALFORMED };

// A call that has been quiet this long has ended without its terminator.
const double DMR_SILENCE_TIMEOUT_MS = 2000.0;
// After a terminator: its repeats come one burst period apart.
const double DMR_TERMINATOR_GRACE_MS = 500.0;
const unsigned int DMR_MAX_OPEN_CALLS = 64U;

class CDMRMonitor {
public:
    // The recogniser, when given, must outlive the monitor.
    explicit CDMRMonitor(const CWordRecogniser* recogniser = nullptr,
                         double silenceTimeoutMs = DMR_SILENCE_TIMEOUT_MS,
                         double terminatorGraceMs = DMR_TERMINATOR_GRACE_MS);

    // What a datagram is, read into `packet`; for a malformed one `reason` says why (pure).
    static DMRDatagramKind classify(const unsigned char* data, unsigned int length, CHomebrewPacket& packet,
                                    wxString& reason);

    // One DMRD packet that classify() found to be a burst.
    void addBurst(const HomebrewData& data, const in_addr& address, unsigned int port, double arrivalMs);
    // Classifies and, for a burst, adds it; a malformed datagram is counted.
    DMRDatagramKind receive(const unsigned char* data, unsigned int length, const in_addr& address,
                            unsigned int port, double arrivalMs, wxString& reason);
    // A datagram the caller refused (malformed, or from someone it does not talk to), counted in
    // the next report.
    void countMalformed();

    void expire(double nowMs);
    // When the first open call will be over; infinity when none is open.
    double nextExpiry() const;
    void finishAll();
    std::vector<CDMRCallSummary> takeFinished();

    unsigned int getMalformedCount() const { return m_reports.getMalformedCount(); }
    unsigned int getOpenCount() const { return m_reports.getOpenCount(); }

private:
    double m_silenceTimeoutMs;
    double m_terminatorGraceMs;
    COpenReports<CDMRCallReport, CDMRCallSummary> m_reports;
};

#endif
