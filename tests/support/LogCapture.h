// SPDX-License-Identifier: GPL-2.0-or-later
// Collects the log records of a test in memory, so that a test can assert the exact
// messages and levels a piece of code produces. Installs itself for its lifetime.
#ifndef VESPERON_TESTS_SUPPORT_LOGCAPTURE_H
#define VESPERON_TESTS_SUPPORT_LOGCAPTURE_H

#include <string>
#include <vector>
#include <wx/log.h>

struct CapturedRecord {
    wxLogLevel level;
    std::string text;
};

class LogCapture : public wxLog {
public:
    LogCapture();
    ~LogCapture() override;

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

    const std::vector<CapturedRecord>& records() const { return m_records; }
    // True when a record of this level with exactly this text was logged.
    bool has(wxLogLevel level, const std::string& text) const;
    // Number of records whose text contains the fragment.
    size_t count(const std::string& fragment) const;
    // All records, one per line, for failure messages.
    std::string dump() const;
    void clear() { m_records.clear(); }

private:
    std::vector<CapturedRecord> m_records;
    wxLog* m_previous;
};

#endif
