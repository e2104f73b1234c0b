// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorReporter.h"

#include "tools/monitor/DMRReportFormatter.h"
#include "tools/monitor/ReportFormatter.h"

#include <algorithm>
#include <wx/log.h>

CMonitorReporter::CMonitorReporter(FILE* out, bool json, unsigned int count)
    : m_out(out), m_json(json), m_count(count), m_reported(0U), m_malformedAllowance(MALFORMED_BURST),
      m_malformedAt(0.0), m_malformedHeldBack(0UL) {}

void CMonitorReporter::report(const std::vector<CTransmissionSummary>& finished) {
    reportAll<CReportFormatter>(finished);
}

void CMonitorReporter::report(const std::vector<CDMRCallSummary>& finished) {
    reportAll<CDMRReportFormatter>(finished);
}

template <typename Formatter, typename Summary>
void CMonitorReporter::reportAll(const std::vector<Summary>& finished) {
    for (const Summary& summary : finished) {
        if (countReached())
            return;
        m_reported++;
        if (m_json)
            write(Formatter::json(summary) + "\n");
        else
            write(Formatter::text(summary, m_reported));
    }
}

// With -json the reports stay pure JSON lines, and malformed datagrams are told on the
// console instead; the next report counts them either way.
void CMonitorReporter::reportMalformed(unsigned int length, const wxString& source, const wxString& reason,
                                       double nowMs) {
    if (nowMs > m_malformedAt)
        m_malformedAllowance = std::min(
            MALFORMED_BURST, m_malformedAllowance + (nowMs - m_malformedAt) / 1000.0 * MALFORMED_PER_SECOND);
    m_malformedAt = nowMs;
    if (m_malformedAllowance < 1.0) {
        m_malformedHeldBack++;
        return;
    }
    m_malformedAllowance -= 1.0;
    std::string line = CReportFormatter::malformedLine(length, source, reason);
    if (m_malformedHeldBack > 0UL)
        line += " (" + std::to_string(m_malformedHeldBack) + " more malformed datagrams before it not shown)";
    m_malformedHeldBack = 0UL;
    if (m_json)
        wxLogMessage(wxT("%s"), wxString::FromUTF8(line.c_str()));
    else
        write(line + "\n");
}

bool CMonitorReporter::countReached() const {
    return m_count != 0U && m_reported >= m_count;
}

void CMonitorReporter::write(const std::string& text) {
    ::fwrite(text.data(), 1U, text.size(), m_out);
    ::fflush(m_out);
}
