// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the log records of the announcer's own voice loader while a tool loads a pack, so
// that the tool can show them (which files were read, which index lines were refused) as
// part of its report. Installs itself for its lifetime.
#ifndef VESPERON_TOOLS_VOICES_LOGCOLLECTOR_H
#define VESPERON_TOOLS_VOICES_LOGCOLLECTOR_H

#include <vector>
#include <wx/log.h>

struct CLogLine {
    wxLogLevel level;
    wxString text;
};

class CLogCollector : public wxLog {
public:
    CLogCollector();
    ~CLogCollector() override;

    CLogCollector(const CLogCollector&) = delete;
    CLogCollector& operator=(const CLogCollector&) = delete;

    const std::vector<CLogLine>& getLines() const { return m_lines; }
    // The lines of one level, in order.
    wxArrayString getLines(wxLogLevel level) const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    std::vector<CLogLine> m_lines;
    wxLog* m_previous;
};

#endif
