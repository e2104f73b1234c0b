// SPDX-License-Identifier: GPL-2.0-or-later
// The log target of vesperon-announce: an operator runs the tool by hand and wants to see
// at once what was sent or what went wrong, so every record goes to the console, and also
// to the daemon's daily log file when one is attached, where it sits beside the daemon's own
// announcements.
#ifndef VESPERON_TOOLS_ANNOUNCE_ANNOUNCELOG_H
#define VESPERON_TOOLS_ANNOUNCE_ANNOUNCELOG_H

#include <cstdio>
#include <memory>
#include <wx/log.h>
#include <wx/string.h>

class CAnnounceLog : public wxLog {
public:
    // `console` is the stream the operator reads (standard error in the tool); `program` names
    // the tool at the start of each of its lines.
    CAnnounceLog(FILE* console, const wxString& program);
    ~CAnnounceLog() override;

    CAnnounceLog(const CAnnounceLog&) = delete;
    CAnnounceLog& operator=(const CAnnounceLog&) = delete;

    // Every later record is also handed to this target (the daily log file); owned from now on.
    void attachFile(std::unique_ptr<wxLog> file);

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

    // The console line of one record (pure): the program name, the level for errors and
    // warnings, the message.
    wxString consoleLine(wxLogLevel level, const wxString& msg) const;

private:
    FILE* m_console;
    wxString m_program;
    std::unique_ptr<wxLog> m_file;
};

#endif
