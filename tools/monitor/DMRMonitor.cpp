// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRMonitor.h"

#include "tools/monitor/G2Monitor.h"

namespace {
const unsigned int LAST_NUMBERED_BURST = DMR_VOICE_BURSTS_PER_SUPERFRAME - 1U; // F
} // namespace

CDMRMonitor::CDMRMonitor(const CWordRecogniser* recogniser, double silenceTimeoutMs, double terminatorGraceMs)
    : m_silenceTimeoutMs(silenceTimeoutMs), m_terminatorGraceMs(terminatorGraceMs),
      m_reports(recogniser, DMR_MAX_OPEN_CALLS) {}

DMRDatagramKind CDMRMonitor::classify(const unsigned char* data, unsigned int length, CHomebrewPacket& packet,
                                      wxString& reason) {
    reason.Clear();
    const HOMEBREW_TYPE type =
        data == nullptr ? HOMEBREW_INVALID : CHomebrewPacket::read(data, length, packet);
    if (type == HOMEBREW_INVALID) {
        reason = wxT("no Homebrew packet of a known kind and length");
        return DMRDatagramKind::MALFORMED;
    }
    if (type != HOMEBREW_DATA)
        return DMRDatagramKind::SESSION;

    const HomebrewData& burst = packet.data;
    switch (burst.frameType) {
    case HOMEBREW_FRAME_VOICE_SYNC:
        return DMRDatagramKind::BURST;
    case HOMEBREW_FRAME_VOICE:
        if (burst.typeOrBurst == 0U || burst.typeOrBurst > LAST_NUMBERED_BURST) {
            reason = wxString::Format(wxT("DMRD voice burst number %u is not between 1 (B) and 5 (F)"),
                                      burst.typeOrBurst);
            return DMRDatagramKind::MALFORMED;
        }
        return DMRDatagramKind::BURST;
    case HOMEBREW_FRAME_DATA_SYNC:
        if (burst.typeOrBurst != DMR_DT_VOICE_LC_HEADER && burst.typeOrBurst != DMR_DT_TERMINATOR_WITH_LC) {
            reason = wxString::Format(
                wxT("DMRD data type %u is neither a voice LC header nor a terminator with LC"),
                burst.typeOrBurst);
            return DMRDatagramKind::MALFORMED;
        }
        return DMRDatagramKind::BURST;
    }
    reason = wxString::Format(wxT("DMRD frame type %u is not a voice call's"),
                              static_cast<unsigned int>(burst.frameType));
    return DMRDatagramKind::MALFORMED;
}

void CDMRMonitor::countMalformed() {
    m_reports.countMalformed();
}

DMRDatagramKind CDMRMonitor::receive(const unsigned char* data, unsigned int length, const in_addr& address,
                                     unsigned int port, double arrivalMs, wxString& reason) {
    CHomebrewPacket packet;
    const DMRDatagramKind kind = classify(data, length, packet, reason);
    if (kind == DMRDatagramKind::BURST)
        addBurst(packet.data, address, port, arrivalMs);
    else if (kind == DMRDatagramKind::MALFORMED)
        countMalformed();
    return kind;
}

void CDMRMonitor::addBurst(const HomebrewData& data, const in_addr& address, unsigned int port,
                           double arrivalMs) {
    const MonitorStreamKey key(address.s_addr, port, data.streamId);
    CDMRCallReport* open = m_reports.find(key);
    if (open == nullptr)
        open = &m_reports.open(key, std::unique_ptr<CDMRCallReport>(new CDMRCallReport(
                                        data.streamId, CG2Monitor::formatSource(address, port))));
    open->add(data, arrivalMs);
}

void CDMRMonitor::expire(double nowMs) {
    m_reports.finishWhere([this, nowMs](const CDMRCallReport& report) {
        return nowMs >= report.endsAt(m_silenceTimeoutMs, m_terminatorGraceMs);
    });
}

double CDMRMonitor::nextExpiry() const {
    return m_reports.earliest([this](const CDMRCallReport& report) {
        return report.endsAt(m_silenceTimeoutMs, m_terminatorGraceMs);
    });
}

void CDMRMonitor::finishAll() {
    m_reports.finishAll();
}

std::vector<CDMRCallSummary> CDMRMonitor::takeFinished() {
    return m_reports.takeFinished();
}
