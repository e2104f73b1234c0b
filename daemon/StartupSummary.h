// SPDX-License-Identifier: GPL-2.0-or-later
// What the daemon tells the operator when it starts or reloads: the configuration file it
// read, the settings in effect in one line, every slip found in them, the voice files, the DMR
// side in one line and the next announcement. Each part is built as lines (pure, for tables of cases) and
// then logged; vesperon-announce -check prints the same lines.
#ifndef VESPERON_DAEMON_STARTUPSUMMARY_H
#define VESPERON_DAEMON_STARTUPSUMMARY_H

#include "announcer/Schedule.h"
#include "announcer/VesperonThread.h"
#include "config/VesperonConfig.h"

#include <ctime>
#include <netinet/in.h>
#include <vector>
#include <wx/log.h>
#include <wx/string.h>

struct SummaryLine {
    wxLogLevel level;
    wxString text;
};

typedef std::vector<SummaryLine> SummaryLines;

class CStartupSummary {
public:
    // The file line, the settings line and the warnings. `resolved` is what the gateway
    // address resolved to (INADDR_NONE when it did not).
    static SummaryLines configuration(const CVesperonConfig& config, in_addr resolved);

    // The voice files in use with their word count, and the words the language needs that
    // they lack.
    static SummaryLines voice(const CVesperonThread& thread);

    // The DMR side in one line: "DMR: off", "DMR: off (no dmrId)", or where the call goes,
    // from which ids, and where its voice comes from or why there is none. `ambePath` and
    // `indexPath` are where the language's DMR voice files were found, empty when they were
    // not. The line is a warning when DMR is asked for and will not announce; a DMR setting
    // that is missing gets a warning of its own saying what to set (pure).
    static SummaryLines dmr(const CDMRSettings& settings, LANGUAGE language, FORMAT format,
                            const wxString& ambePath, const wxString& indexPath);
    // The same for a configuration, with the DMR voice files looked for where the announcer
    // looks for its own.
    static SummaryLines dmr(const CVesperonConfig& config, const CVesperonThread& thread);

    // A DMR master that is not listening, as a warning line; nothing when `problem` (what the
    // announcer or a probe of the port says) is empty (pure).
    static SummaryLines dmrListening(const wxString& problem);

    // The local time of the next announcement, or why there will be none, for a schedule
    // whose last handled due minute is `lastHandled` (minutes since the epoch, as the
    // announcer's loop keeps it).
    static SummaryLines next(const CSchedule& schedule, bool anyModule, time_t now, int64_t lastHandled);
    // When the next announcement starts: -1 when there is none (pure but for local time).
    static time_t nextTime(const CSchedule& schedule, time_t now, int64_t lastHandled);

    // The callsign as the headers carry it: upper case, 7 characters, a space (pure).
    static wxString sentCallsign(const wxString& callsign);
    // The warning for a callsign with characters outside ASCII, which the headers' 8-bit
    // fields cannot carry as such, with the bytes that are sent instead ("\xNN" for one
    // that is not printable ASCII); empty for a callsign of ASCII only (pure).
    static wxString nonAsciiCallsignWarning(const wxString& callsign);
    // The warning for a callsign longer than the 7 characters a D-STAR header has for it (the
    // eighth of each field is the module letter or a blank), with what is sent; empty for one
    // that fits (pure).
    static wxString longCallsignWarning(const wxString& callsign);
    // The same for the DMR configuration packet's 8 characters when the callsign stands in for
    // dmrCallsign; an explicit dmrCallsign is warned about as the file is read (pure).
    static wxString longDMRCallsignWarning(const CDMRSettings& settings);

    static void log(const SummaryLines& lines);
};

#endif
