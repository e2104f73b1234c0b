// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-announce: sends one time announcement now, on an operator's request, with the
// daemon's own configuration, announcer set-up and daily log file, then ends. Used to try a
// station out (configuration, voice files, gateway) without waiting for a due minute.
#ifndef VESPERON_TOOLS_ANNOUNCE_ANNOUNCETOOL_H
#define VESPERON_TOOLS_ANNOUNCE_ANNOUNCETOOL_H

#include "announcer/Schedule.h"
#include "config/DMRSettings.h"
#include "util/ClockState.h"

#include <wx/arrstr.h>
#include <wx/string.h>

const wxChar* const ANNOUNCE_PROGRAM_NAME = wxT("vesperon-announce");
const wxChar* const TIME_OPTION = wxT("time");
const wxChar* const HELP_SWITCH = wxT("h");
const wxChar* const CHECK_SWITCH = wxT("check");

class CAnnounceTool {
public:
    CAnnounceTool(bool nolog, const wxString& logDir, const wxString& confDir, const wxString& name);

    CAnnounceTool(const CAnnounceTool&) = delete;
    CAnnounceTool& operator=(const CAnnounceTool&) = delete;

    // Installs the console and log file target; the logging framework owns it from then on.
    void installLogging();

    // Announces the time once, exactly as the daemon would at that minute. False, with the
    // reason logged, when there is nothing to announce on, nowhere to send to, or nothing of
    // the transmission reached the gateway.
    bool announce(unsigned int hour, unsigned int minute);

    // -check: prints on standard output what the daemon would do with this configuration
    // (summary, warnings, voice files, clock, the next announcement with its words and text)
    // and sends nothing. True when the daemon would announce; otherwise the reason is printed.
    bool check();

    // Why the daemon would not announce, one reason each; empty when it would (pure).
    static wxArrayString blockers(bool anyModule, bool resolved, const CSchedule& schedule, CLOCK_STATE clock,
                                  const wxString& callsign);

    // "H:MM" or "HH:MM", hour 0 to 23, minute 00 to 59 (pure).
    static bool parseTime(const wxString& text, unsigned int& hour, unsigned int& minute);
    // The current local hour and minute.
    static void currentTime(unsigned int& hour, unsigned int& minute);
    // For -check: why a DMR master could not listen on its port now, tried as the daemon
    // binds it; empty when it could, or when DMR is no master.
    static wxString masterPortProblem(const CDMRSettings& settings);

private:
    bool m_nolog;
    wxString m_logDir;
    wxString m_confDir;
    wxString m_name;
};

#endif
