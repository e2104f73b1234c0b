#include "tools/announce/AnnounceLog.h"

#include "tools/announce/AnnounceTool.h"

CAnnounceLog::CAnnounceLog(FILE* console) : wxLog(), m_console(console), m_file() {}

CAnnounceLog::~CAnnounceLog() {}

void CAnnounceLog::attachFile(std::unique_ptr<wxLog> file) {
    m_file = std::move(file);
}

wxString CAnnounceLog::consoleLine(wxLogLevel level, const wxString& msg) {
    wxString line = ANNOUNCE_PROGRAM_NAME;
    line += wxT(": ");
    if (level <= wxLOG_Error)
        line += wxT("error: ");
    else if (level == wxLOG_Warning)
        line += wxT("warning: ");
    line += msg;
    line += wxT("\n");
    return line;
}

void CAnnounceLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    // The buffer may point into the string, so the string must outlive it.
    const wxString line = consoleLine(level, msg);
    const wxScopedCharBuffer utf8 = line.utf8_str();
    ::fwrite(utf8.data(), 1U, utf8.length(), m_console);
    ::fflush(m_console);

    // Last, because the daily file target aborts the process after a fatal record.
    if (m_file != nullptr)
        m_file->LogRecord(level, msg, info);
}
