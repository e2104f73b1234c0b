// SPDX-License-Identifier: GPL-2.0-or-later
// The line a log record becomes in the daily file (and on standard error when the file
// cannot take it): "L: YYYY-MM-DD HH:MM:SS: message", in local time.
#ifndef VESPERON_LOG_LOGRECORD_H
#define VESPERON_LOG_LOGRECORD_H

#include <ctime>
#include <wx/log.h>
#include <wx/string.h>

class CLogRecord {
public:
    // The line written for one record (pure, local time).
    static wxString formatLine(wxLogLevel level, const wxString& msg, time_t timestamp);
    static wxString levelLetter(wxLogLevel level);
};

#endif
