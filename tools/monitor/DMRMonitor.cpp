// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRMonitor.h"

#include "tools/monitor/G2Monitor.h"

#include <algorithm>
#include <limits>

namespace {
const unsigned int LAST_NUMBERED_BURST = DMR_VOICE_BURSTS_PER_SUPERFRAME - 1U; // F
} // namespace

CDMRMonitor::CDMRMonitor(const CWordRecogniser* recogniser, double silenceTimeoutMs, double terminatorGraceMs)
    : m_recogniser(recogniser), m_silenceTimeoutMs(silenceTimeoutMs), m_terminatorGraceMs(terminatorGraceMs),
      m_open(), m_opened(0UL), m_finished(), m_malformed(0U), m_malformedUnreported(0U) {}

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
    m_malformed++;
    m_malformedUnreported++;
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
    const CallKey key(address.s_addr, port, data.streamId);
    auto it = m_open.find(key);
    if (it == m_open.end()) {
        if (m_open.size() >= DMR_MAX_OPEN_CALLS)
            finishOldest();
        OpenCall open{m_opened++, std::unique_ptr<CDMRCallReport>(new CDMRCallReport(
                                      data.streamId, CG2Monitor::formatSource(address, port)))};
        it = m_open.emplace(key, std::move(open)).first;
    }
    it->second.report->add(data, arrivalMs);
}

void CDMRMonitor::finish(const CallKey& key) {
    auto it = m_open.find(key);
    if (it == m_open.end())
        return;
    CDMRCallSummary summary = it->second.report->summarise(m_recogniser);
    summary.malformed = m_malformedUnreported;
    m_malformedUnreported = 0U;
    m_finished.push_back(summary);
    m_open.erase(it);
}

void CDMRMonitor::finishOldest() {
    auto oldest = m_open.end();
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (oldest == m_open.end() || it->second.order < oldest->second.order)
            oldest = it;
    }
    if (oldest != m_open.end())
        finish(oldest->first);
}

template <typename Predicate> void CDMRMonitor::finishWhere(Predicate picked) {
    std::vector<std::pair<unsigned long, CallKey>> due;
    for (const auto& entry : m_open) {
        if (picked(*entry.second.report))
            due.emplace_back(entry.second.order, entry.first);
    }
    std::sort(due.begin(), due.end());
    for (const auto& entry : due)
        finish(entry.second);
}

void CDMRMonitor::expire(double nowMs) {
    finishWhere([this, nowMs](const CDMRCallReport& report) {
        return nowMs >= report.endsAt(m_silenceTimeoutMs, m_terminatorGraceMs);
    });
}

double CDMRMonitor::nextExpiry() const {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& entry : m_open)
        next = std::min(next, entry.second.report->endsAt(m_silenceTimeoutMs, m_terminatorGraceMs));
    return next;
}

void CDMRMonitor::finishAll() {
    finishWhere([](const CDMRCallReport&) { return true; });
}

std::vector<CDMRCallSummary> CDMRMonitor::takeFinished() {
    std::vector<CDMRCallSummary> finished;
    finished.swap(m_finished);
    return finished;
}
