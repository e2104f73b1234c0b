// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/G2Monitor.h"

#include "dstar/CCITTChecksum.h"
#include "dstar/LinkFormats.h"

#include <arpa/inet.h>
#include <cstring>

namespace {
const HeaderFormat& HEADER_FORMAT = G2_HEADER;
const VoiceFormat& VOICE_FORMAT = G2_VOICE;

// The first fixed run that the datagram does not carry, or null.
const ByteRun* mismatchedRun(const ByteRun* runs, const unsigned char* data) {
    for (unsigned int i = 0U; i < MAX_BYTE_RUNS; i++) {
        const ByteRun& run = runs[i];
        if (run.length > 0U && std::memcmp(data + run.offset, run.bytes, run.length) != 0)
            return &run;
    }
    return nullptr;
}

wxString describeMismatch(const ByteRun& run, const unsigned char* data, unsigned int length) {
    if (run.offset == G2_SIGNATURE_OFFSET)
        return wxT("no DSVT signature");
    if (run.offset == G2_TYPE_OFFSET)
        return wxString::Format(wxT("type byte 0x%02X does not fit a datagram of %u bytes"),
                                static_cast<unsigned int>(data[G2_TYPE_OFFSET]), length);

    unsigned int offset = run.offset;
    while (data[offset] == run.bytes[offset - run.offset])
        offset++;
    return wxString::Format(wxT("unexpected byte 0x%02X at offset %u"),
                            static_cast<unsigned int>(data[offset]), offset);
}
} // namespace

CG2Monitor::CG2Monitor(const CWordRecogniser* recogniser, double silenceTimeoutMs)
    : m_silenceTimeoutMs(silenceTimeoutMs), m_reports(recogniser, MAX_OPEN_STREAMS) {}

G2DatagramKind CG2Monitor::classify(const unsigned char* data, unsigned int length, wxString& reason) {
    reason.Clear();
    G2DatagramKind kind;
    const ByteRun* runs;
    if (data != nullptr && length == HEADER_FORMAT.length) {
        kind = G2DatagramKind::HEADER;
        runs = HEADER_FORMAT.fixed;
    } else if (data != nullptr && length == VOICE_FORMAT.length) {
        kind = G2DatagramKind::VOICE;
        runs = VOICE_FORMAT.fixed;
    } else {
        reason = wxString::Format(wxT("neither a header (%u bytes) nor a voice frame (%u bytes)"),
                                  HEADER_FORMAT.length, VOICE_FORMAT.length);
        return G2DatagramKind::MALFORMED;
    }

    const ByteRun* mismatch = mismatchedRun(runs, data);
    if (mismatch != nullptr) {
        reason = describeMismatch(*mismatch, data, length);
        return G2DatagramKind::MALFORMED;
    }

    if (kind == G2DatagramKind::HEADER)
        return kind;

    const unsigned int seq = data[VOICE_FORMAT.seq] & ~static_cast<unsigned int>(SEQ_END_FLAG);
    if (seq >= FRAMES_PER_SUPERFRAME) {
        reason = wxString::Format(wxT("sequence number %u out of range"), seq);
        return G2DatagramKind::MALFORMED;
    }
    return G2DatagramKind::VOICE;
}

bool CG2Monitor::isHeaderCheckValid(const unsigned char* datagram) {
    const unsigned char* radioHeader = datagram + HEADER_FORMAT.radioHeader;
    CCCITTChecksum checksum;
    checksum.update(radioHeader, RADIO_HEADER_CHECKED_LENGTH);
    return checksum.check(radioHeader + RADIO_HEADER_CHECK_OFFSET);
}

wxString CG2Monitor::formatSource(const in_addr& address, unsigned int port) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address, text, sizeof(text));
    return wxString::Format(wxT("%s:%u"), text, port);
}

G2DatagramKind CG2Monitor::receive(const unsigned char* data, unsigned int length, const in_addr& address,
                                   unsigned int port, double arrivalMs, wxString& reason) {
    const G2DatagramKind kind = classify(data, length, reason);
    switch (kind) {
    case G2DatagramKind::HEADER: {
        CHeaderData header;
        // The check bytes are judged here, without the reader's dump of a bad header.
        header.setG2Data(data, length, false, address, port);
        const MonitorStreamKey key(address.s_addr, port, header.getId());
        stream(key, address, port).addHeader(header, isHeaderCheckValid(data), arrivalMs);
        break;
    }
    case G2DatagramKind::VOICE: {
        CAMBEData frame;
        frame.setG2Data(data, length, address, port);
        const MonitorStreamKey key(address.s_addr, port, frame.getId());
        stream(key, address, port).addFrame(frame, arrivalMs);
        if (frame.isEnd())
            m_reports.finish(key);
        break;
    }
    case G2DatagramKind::MALFORMED:
        m_reports.countMalformed();
        break;
    }
    return kind;
}

CTransmissionReport& CG2Monitor::stream(const MonitorStreamKey& key, const in_addr& address,
                                        unsigned int port) {
    CTransmissionReport* open = m_reports.find(key);
    if (open != nullptr)
        return *open;
    return m_reports.open(key, std::unique_ptr<CTransmissionReport>(
                                   new CTransmissionReport(std::get<2>(key), formatSource(address, port))));
}

void CG2Monitor::expire(double nowMs) {
    m_reports.finishWhere([this, nowMs](const CTransmissionReport& report) {
        return nowMs - report.getLastArrival() >= m_silenceTimeoutMs;
    });
}

double CG2Monitor::nextExpiry() const {
    return m_reports.earliest(
        [this](const CTransmissionReport& report) { return report.getLastArrival() + m_silenceTimeoutMs; });
}

void CG2Monitor::finishAll() {
    m_reports.finishAll();
}

std::vector<CTransmissionSummary> CG2Monitor::takeFinished() {
    return m_reports.takeFinished();
}
