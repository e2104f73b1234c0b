// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/announce/AnnounceTool.h"

#include "announcer/VesperonThread.h"
#include "config/VesperonConfig.h"
#include "daemon/StartupSummary.h"
#include "daemon/VesperonD.h"
#include "log/Logger.h"
#include "net/DMRSessionLink.h"
#include "tools/announce/AnnounceLog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <wx/filename.h>
#include <wx/log.h>

namespace {
const unsigned int HOURS_PER_DAY = 24U;
const unsigned int MINUTES_PER_HOUR = 60U;
const size_t MINUTE_DIGITS = 2U;
const size_t MAX_HOUR_DIGITS = 2U;
// A one-off run waits for the gateway's name as long as the name service takes to give up on
// a server that does not answer (glibc: 5 s, twice), then says it does not resolve.
const int TOOL_GATEWAY_WAIT_MS = 10000;

bool allDigits(const wxString& text) {
    if (text.IsEmpty())
        return false;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        if (*it < wxT('0') || *it > wxT('9'))
            return false;
    }
    return true;
}

bool anyModuleEnabled(const CVesperonThread& thread) {
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (!thread.getModuleCallsign(module).IsEmpty())
            return true;
    }
    return false;
}
} // namespace

CAnnounceTool::CAnnounceTool(bool nolog, const wxString& logDir, const wxString& confDir,
                             const wxString& name)
    : m_nolog(nolog), m_logDir(logDir), m_confDir(confDir), m_name(name) {}

bool CAnnounceTool::parseTime(const wxString& text, unsigned int& hour, unsigned int& minute) {
    const int colon = text.Find(wxT(':'));
    if (colon == wxNOT_FOUND)
        return false;

    const wxString hourText = text.Left(static_cast<size_t>(colon));
    const wxString minuteText = text.Mid(static_cast<size_t>(colon) + 1U);
    if (!allDigits(hourText) || hourText.length() > MAX_HOUR_DIGITS)
        return false;
    if (!allDigits(minuteText) || minuteText.length() != MINUTE_DIGITS)
        return false;

    unsigned long h = 0UL, m = 0UL;
    if (!hourText.ToULong(&h) || !minuteText.ToULong(&m))
        return false;
    if (h >= HOURS_PER_DAY || m >= MINUTES_PER_HOUR)
        return false;

    hour = static_cast<unsigned int>(h);
    minute = static_cast<unsigned int>(m);
    return true;
}

void CAnnounceTool::currentTime(unsigned int& hour, unsigned int& minute) {
    const time_t now = ::time(nullptr);
    struct tm tm;
    ::localtime_r(&now, &tm);
    hour = static_cast<unsigned int>(tm.tm_hour);
    minute = static_cast<unsigned int>(tm.tm_min);
}

void CAnnounceTool::installLogging() {
    // The console target goes first, so that a log file that cannot be opened is reported there.
    CAnnounceLog* log = new CAnnounceLog(stderr, ANNOUNCE_PROGRAM_NAME);
    wxLog::SetActiveTarget(log);

    if (m_nolog)
        return;

    if (m_logDir.IsEmpty())
        m_logDir = DEFAULT_LOG_DIR;

    // Every record is on the console already: the file target only says, there, why the file
    // cannot take a record.
    std::unique_ptr<CLogger> file(new CLogger(m_logDir, CLogFile::instanceStem(m_name),
                                              LOG_MODE_BESIDE_CONSOLE, ANNOUNCE_PROGRAM_NAME));
    // A file that did not open has been reported; its target would only repeat every record
    // on the console.
    if (file->isOpen())
        log->attachFile(std::move(file));
}

wxArrayString CAnnounceTool::blockers(bool anyModule, bool resolved, const CSchedule& schedule,
                                      CLOCK_STATE clock, const wxString& callsign) {
    wxArrayString reasons;
    if (!anyModule)
        reasons.Add(wxT("no module is enabled"));
    // Headers of blanks would identify no station.
    else if (wxString(callsign).Trim(true).Trim(false).empty())
        reasons.Add(wxT("no callsign is set, so the headers would identify no station"));
    if (!resolved)
        reasons.Add(wxT("the gateway address does not resolve"));
    if (schedule.minutesToNext(0U, 0U, true) < 0)
        reasons.Add(wxT("the interval has no due minutes"));
    if (schedule.getClockSync() && clock == CLOCK_UNSYNCHRONISED)
        reasons.Add(wxT("the clock is not synchronised (clocksync=1)"));
    return reasons;
}

wxString CAnnounceTool::masterPortProblem(const CDMRSettings& settings) {
    if (!settings.isOn() || settings.getMode() != DMR_MASTER)
        return wxEmptyString;
    const int error = CDMRSessionLink::listenError(settings.getHost(), settings.getPort());
    if (error == 0)
        return wxEmptyString;
    // The check cannot tell the daemon's own socket from another program's: both refuse it.
    return wxString::Format(wxT("the master cannot listen on %s:%u now (%s): unless it is the daemon running "
                                "that holds it, no gateway can log in"),
                            settings.getHost(), settings.getPort(), wxString::FromUTF8(::strerror(error)));
}

bool CAnnounceTool::check() {
    // Everything goes to standard output, and nothing to the daemon's log file.
    wxLog::SetActiveTarget(new CAnnounceLog(stdout, ANNOUNCE_PROGRAM_NAME));

    const CVesperonConfig config(m_confDir, m_name);
    CVesperonThread thread;
    CVesperonD::configure(thread, config);
    thread.waitForGateway(TOOL_GATEWAY_WAIT_MS);
    CStartupSummary::log(CStartupSummary::configuration(config, thread.getGatewayAddress()));

    thread.prepare();
    CStartupSummary::log(CStartupSummary::voice(thread));
    CStartupSummary::log(CStartupSummary::dmr(config, thread));
    CStartupSummary::log(CStartupSummary::dmrListening(masterPortProblem(config.getDMR())));

    int error = 0;
    const CLOCK_STATE clock = CClockState::read(error);
    wxLogMessage(wxT("The clock is %s now"), CClockState::describe(clock, error));
    if (clock == CLOCK_UNSYNCHRONISED)
        wxLogMessage(wxT("About the clock: %s"), CLOCK_UNSYNCHRONISED_ADVICE);

    const CSchedule schedule = thread.getSchedule();
    // As a daemon started now would see it.
    const time_t now = ::time(nullptr);
    const int64_t lastHandled = thread.lastHandledMinute(now);
    CStartupSummary::log(CStartupSummary::next(schedule, thread.hasModules(), now, lastHandled));

    const time_t when = CStartupSummary::nextTime(schedule, now, lastHandled);
    if (when != static_cast<time_t>(-1)) {
        struct tm next;
        ::localtime_r(&when, &next);
        const unsigned int hour = static_cast<unsigned int>(next.tm_hour);
        const unsigned int minute = static_cast<unsigned int>(next.tm_min);
        const wxString text = CVesperonThread::slowDataText(thread.getLanguage(), hour, minute);
        if (thread.getFormat() == FORMAT_TEXT) {
            wxLogMessage(wxT("It will send text \"%s\""), text);
        } else {
            const wxArrayString words = CVesperonThread::buildWords(thread.getLanguage(), hour, minute);
            wxLogMessage(wxT("It will send voice \"%s\", text \"%s\""), wxJoin(words, wxT(' '), wxT('\0')),
                         text);
        }
    }

    wxString callsign, address;
    bool send[MODULE_COUNT];
    config.getGateway(callsign, send[0], send[1], send[2], send[3], send[4], address);
    const wxArrayString reasons = blockers(
        thread.hasModules(), thread.getGatewayAddress().s_addr != INADDR_NONE, schedule, clock, callsign);
    if (!reasons.IsEmpty()) {
        wxString text;
        for (const wxString& reason : reasons)
            text += (text.empty() ? wxT("") : wxT("; ")) + reason;
        wxLogError(wxT("The daemon would not announce: %s"), text);
        return false;
    }
    wxLogMessage(wxT("The daemon would announce"));
    return true;
}

bool CAnnounceTool::announce(unsigned int hour, unsigned int minute) {
    wxLogMessage(wxT("Announcing %02u:%02u on request"), hour, minute);

    CVesperonThread thread;
    const bool opened = CVesperonD::configure(thread, m_confDir, m_name);
    thread.waitForGateway(TOOL_GATEWAY_WAIT_MS);

    if (!anyModuleEnabled(thread)) {
        wxLogError(wxT("No module is enabled in %s, nothing to announce"),
                   CVesperonConfig::makeFileName(m_confDir, m_name).GetFullPath());
        return false;
    }
    if (thread.getGatewayAddress().s_addr == INADDR_NONE) {
        wxLogError(wxT("The gateway address does not resolve, nothing to announce"));
        return false;
    }
    if (!opened) {
        wxLogError(wxT("Cannot open the UDP socket, nothing to announce"));
        return false;
    }

    thread.prepare();
    if (!thread.sendTime(hour, minute)) {
        wxLogError(wxT("The announcement did not reach the gateway: %s"), thread.getSendFailure());
        return false;
    }
    return true;
}
