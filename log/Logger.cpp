// SPDX-License-Identifier: GPL-2.0-or-later
#include "log/Logger.h"

#include "log/LogRecord.h"

#include <cstdlib>

CLogger::CLogger(const wxString& directory, const wxString& name, LOG_MODE mode, const wxString& program)
    : wxLog(), m_fallback(mode, program), m_file(directory, name, m_fallback), m_busy(false) {}

CLogger::~CLogger() {}

void CLogger::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
#if wxCHECK_VERSION(3, 1, 5)
    const time_t timestamp = static_cast<time_t>(info.timestampMS / 1000);
#else
    // wxWidgets 3.0 (Debian 11) keeps whole seconds only.
    const time_t timestamp = info.timestamp;
#endif

    if (m_busy) {
        // A record raised while this one is being written must not come back into the file
        // code: it goes where an unwritten record goes.
        m_fallback.deliver(m_fallback.recordRoute(false), level, msg, timestamp);
        return;
    }

    m_busy = true;
    bool written;
    {
        // Whatever the library would report while the file is written stays quiet: the
        // target reports its own failures, once.
        wxLogNull quiet;
        written = writeLog(CLogRecord::formatLine(level, msg, timestamp).wc_str(), timestamp);
    }
    m_fallback.deliver(m_fallback.recordRoute(written), level, msg, timestamp);
    m_busy = false;

    if (level == wxLOG_FatalError)
        ::abort();
}

bool CLogger::writeLog(const wchar_t* text, time_t timestamp) {
    return m_file.write(wxString(text != nullptr ? text : L""), timestamp);
}
