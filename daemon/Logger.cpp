#include "daemon/Logger.h"

#include <cstdio>
#include <cstdlib>

namespace {
const wxChar* const LOG_EXTENSION = wxT("log");
const char* const LOG_OPEN_MODE = "a+t";

struct tm localTime(time_t timestamp) {
    struct tm tm;
    ::localtime_r(&timestamp, &tm);
    return tm;
}
} // namespace

CLogger::CLogger(const wxString& directory, const wxString& name)
    : wxLog(), m_name(name), m_file(new wxFFile), m_fileName(), m_day(0) {
    m_fileName.SetPath(directory);
    m_fileName.SetExt(LOG_EXTENSION);

    openFile(localTime(::time(nullptr)));
}

CLogger::~CLogger() {
    m_file->Close();
    delete m_file;
}

wxString CLogger::fileStem(const wxString& name, const struct tm& tm) {
    return wxString::Format(wxT("%s-%04d-%02d-%02d"), name.c_str(), tm.tm_year + 1900, tm.tm_mon + 1,
                            tm.tm_mday);
}

void CLogger::openFile(const struct tm& tm) {
    m_fileName.SetName(fileStem(m_name, tm));
    m_day = tm.tm_yday;

    m_file->Close();
    if (!tryOpen())
        wxLogError(wxT("Cannot open %s file for appending"), m_fileName.GetFullPath().c_str());
}

bool CLogger::tryOpen() {
    // The library reports a failed open through the logging framework, which would come
    // straight back into this logger: our own message says it once, with the path.
    wxLogNull quiet;
    return m_file->Open(m_fileName.GetFullPath(), LOG_OPEN_MODE);
}

wxString CLogger::levelLetter(wxLogLevel level) {
    switch (level) {
    case wxLOG_FatalError:
        return wxT("F");
    case wxLOG_Error:
        return wxT("E");
    case wxLOG_Warning:
        return wxT("W");
    case wxLOG_Message:
    case wxLOG_Status:
        return wxT("M");
    case wxLOG_Info:
        return wxT("I");
    case wxLOG_Debug:
        return wxT("D");
    case wxLOG_Trace:
        return wxT("T");
    default:
        return wxT("U");
    }
}

wxString CLogger::formatLine(wxLogLevel level, const wxString& msg, time_t timestamp) {
    const struct tm tm = localTime(timestamp);
    return wxString::Format(wxT("%s: %04d-%02d-%02d %02d:%02d:%02d: %s\n"), levelLetter(level).c_str(),
                            tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                            msg.c_str());
}

void CLogger::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
    const time_t timestamp = static_cast<time_t>(info.timestampMS / 1000);

    writeLog(formatLine(level, msg, timestamp).wc_str(), timestamp);

    if (level == wxLOG_FatalError)
        ::abort();
}

void CLogger::writeLog(const wchar_t* text, time_t timestamp) {
    const struct tm tm = localTime(timestamp);

    if (tm.tm_yday != m_day) {
        // A failed open reports itself through this logger again; that record carries the
        // same day, finds no open file and ends on standard error below: no recursion.
        openFile(tm);
    } else if (!m_file->IsOpened()) {
        // The directory may have come back (or been created by the operator) since the
        // last attempt: try again quietly rather than lose the rest of the day.
        tryOpen();
    }

    const wxString line(text != nullptr ? text : L"");

    if (!m_file->IsOpened()) {
        // No file to write to: standard error is the last place the record can go.
        const wxScopedCharBuffer utf8 = line.utf8_str();
        ::fwrite(utf8.data(), 1U, utf8.length(), stderr);
        ::fflush(stderr);
        return;
    }

    m_file->Write(line, wxConvUTF8);
    m_file->Flush();
}
