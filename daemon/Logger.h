// The log target of the daemon: every record becomes one line in the file of its local
// day, flushed at once so that nothing is lost when the process is killed.
#ifndef VESPERON_DAEMON_LOGGER_H
#define VESPERON_DAEMON_LOGGER_H

#include <ctime>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>

class CLogger : public wxLog {
public:
    CLogger(const wxString& directory, const wxString& name);
    virtual ~CLogger();

    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

    void writeLog(const wchar_t* text, time_t timestamp);

    // The line written for one record (pure, local time).
    static wxString formatLine(wxLogLevel level, const wxString& msg, time_t timestamp);
    static wxString levelLetter(wxLogLevel level);
    // The file name part of a day's log file, without directory and extension.
    static wxString fileStem(const wxString& name, const struct tm& tm);

    wxString getFullPath() const { return m_fileName.GetFullPath(); }

private:
    wxString m_name;
    wxFFile* m_file;
    wxFileName m_fileName;
    int m_day;

    void openFile(const struct tm& tm);
    bool tryOpen();
};

#endif
