// SPDX-License-Identifier: GPL-2.0-or-later
// The reports a monitor keeps, for G2 streams and DMR calls alike: one open report per sender
// and stream id, and the summaries of those finished, waiting in the order they finished until
// they are taken for printing. Each summary carries the malformed datagrams counted since the
// one finished before it. Only so many reports are open at once: one more finishes the one
// opened first, so that what arrives cannot grow the monitor without bound.
//
// `Report` is the report of one stream (CTransmissionReport, CDMRCallReport) and `Summary` what
// its summarise() gives.
#ifndef VESPERON_TOOLS_MONITOR_OPENREPORTS_H
#define VESPERON_TOOLS_MONITOR_OPENREPORTS_H

#include "tools/monitor/WordRecogniser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using MonitorStreamKey = std::tuple<uint32_t, unsigned int, uint32_t>; // address, port, stream id

template <typename Report, typename Summary> class COpenReports {
public:
    // The recogniser, when given, must outlive the reports.
    COpenReports(const CWordRecogniser* recogniser, unsigned int maxOpen)
        : m_recogniser(recogniser), m_maxOpen(maxOpen), m_open(), m_opened(0UL), m_finished(),
          m_malformed(0U), m_malformedUnreported(0U) {}

    // The open report under `key`; null when there is none.
    Report* find(const MonitorStreamKey& key) {
        const auto it = m_open.find(key);
        return it == m_open.end() ? nullptr : it->second.report.get();
    }
    // Opens `report` under a key that has none, first finishing the oldest when full.
    Report& open(const MonitorStreamKey& key, std::unique_ptr<Report> report) {
        if (m_open.size() >= m_maxOpen)
            finishOldest();
        Open entry{m_opened++, std::move(report)};
        return *m_open.emplace(key, std::move(entry)).first->second.report;
    }

    void finish(const MonitorStreamKey& key) {
        const auto it = m_open.find(key);
        if (it == m_open.end())
            return;
        Summary summary = it->second.report->summarise(m_recogniser);
        summary.malformed = m_malformedUnreported;
        m_malformedUnreported = 0U;
        m_finished.push_back(summary);
        m_open.erase(it);
    }
    // Finishes the reports that the predicate picks, oldest first.
    template <typename Predicate> void finishWhere(Predicate picked) {
        std::vector<std::pair<unsigned long, MonitorStreamKey>> due;
        for (const auto& entry : m_open) {
            if (picked(static_cast<const Report&>(*entry.second.report)))
                due.emplace_back(entry.second.order, entry.first);
        }
        std::sort(due.begin(), due.end());
        for (const auto& entry : due)
            finish(entry.second);
    }
    void finishAll() {
        finishWhere([](const Report&) { return true; });
    }
    // The earliest time `endsAt` gives for an open report; infinity when none is open.
    template <typename EndsAt> double earliest(EndsAt endsAt) const {
        double next = std::numeric_limits<double>::infinity();
        for (const auto& entry : m_open)
            next = std::min(next, endsAt(static_cast<const Report&>(*entry.second.report)));
        return next;
    }

    // A datagram that belongs to no report, counted in the next summary.
    void countMalformed() {
        m_malformed++;
        m_malformedUnreported++;
    }

    // The finished summaries, oldest first; they are handed out once.
    std::vector<Summary> takeFinished() {
        std::vector<Summary> finished;
        finished.swap(m_finished);
        return finished;
    }

    unsigned int getMalformedCount() const { return m_malformed; }
    unsigned int getOpenCount() const { return static_cast<unsigned int>(m_open.size()); }

private:
    struct Open {
        unsigned long order; // when it was opened, to finish reports oldest first
        std::unique_ptr<Report> report;
    };

    const CWordRecogniser* m_recogniser;
    unsigned int m_maxOpen;
    std::map<MonitorStreamKey, Open> m_open;
    unsigned long m_opened;
    std::vector<Summary> m_finished;
    unsigned int m_malformed;
    unsigned int m_malformedUnreported;

    void finishOldest() {
        auto oldest = m_open.end();
        for (auto it = m_open.begin(); it != m_open.end(); ++it) {
            if (oldest == m_open.end() || it->second.order < oldest->second.order)
                oldest = it;
        }
        if (oldest != m_open.end())
            finish(oldest->first);
    }
};

#endif
