// SPDX-License-Identifier: GPL-2.0-or-later
// The receiving side of the monitor without the socket: takes each received datagram with
// its sender and arrival time, tells headers and voice frames from malformed datagrams, reads
// them with the records' own G2 readers and keeps one report per stream (sender and stream
// id). A transmission is finished by its end frame, or by silence on its stream; finished
// transmissions wait, in the order they finished, until they are taken for printing.
//
// Anyone who can reach the port can send anything, so what the monitor holds is bounded
// whatever arrives: a malformed datagram (an empty one too) is only counted, each stream
// keeps a bounded part of its frames (CTransmissionReport), and only so many streams are
// open at once.
#ifndef VESPERON_TOOLS_MONITOR_G2MONITOR_H
#define VESPERON_TOOLS_MONITOR_G2MONITOR_H

#include "tools/monitor/OpenReports.h"
#include "tools/monitor/TransmissionReport.h"
#include "tools/monitor/TransmissionSummary.h"
#include "tools/monitor/WordRecogniser.h"

#include <netinet/in.h>
#include <vector>
#include <wx/string.h>

enum class G2DatagramKind { HEADER, VOICE, MALFORMED };

// A stream that has been quiet this long has ended without its end frame.
const double SILENCE_TIMEOUT_MS = 2000.0;
// Streams open at once; one more finishes the one opened first. Far more than the modules of
// a gateway, few enough that full streams of all of them take a few megabytes.
const unsigned int MAX_OPEN_STREAMS = 64U;

class CG2Monitor {
public:
    // The recogniser, when given, must outlive the monitor.
    explicit CG2Monitor(const CWordRecogniser* recogniser = nullptr,
                        double silenceTimeoutMs = SILENCE_TIMEOUT_MS);

    // Takes one datagram. For a malformed one, `reason` says what is wrong with it.
    G2DatagramKind receive(const unsigned char* data, unsigned int length, const in_addr& address,
                           unsigned int port, double arrivalMs, wxString& reason);

    // Finishes every stream that has been silent for the timeout at this time.
    void expire(double nowMs);
    // When the first open stream will have been silent for the timeout; infinity when no
    // stream is open.
    double nextExpiry() const;
    // Finishes every open stream, oldest first (the monitor stops).
    void finishAll();

    // The finished transmissions, oldest first; they are handed out once.
    std::vector<CTransmissionSummary> takeFinished();

    unsigned int getMalformedCount() const { return m_reports.getMalformedCount(); }
    unsigned int getOpenCount() const { return m_reports.getOpenCount(); }

    // What a datagram is, from its length and fixed bytes alone (pure).
    static G2DatagramKind classify(const unsigned char* data, unsigned int length, wxString& reason);
    // Whether the check bytes of a 56-byte header datagram match its radio header (pure).
    static bool isHeaderCheckValid(const unsigned char* datagram);
    // "a.b.c.d:port".
    static wxString formatSource(const in_addr& address, unsigned int port);

private:
    double m_silenceTimeoutMs;
    COpenReports<CTransmissionReport, CTransmissionSummary> m_reports;

    CTransmissionReport& stream(const MonitorStreamKey& key, const in_addr& address, unsigned int port);
};

#endif
