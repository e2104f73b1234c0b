// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/VesperonD.h"

#include "config/VesperonConfig.h"
#include "daemon/StartupSummary.h"
#include "log/Logger.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/version.h>

CVesperonD::CVesperonD(bool nolog, const wxString& logDir, const wxString& confDir, const wxString& name)
    : m_name(name), m_nolog(nolog), m_logDir(logDir), m_confDir(confDir), m_detached(false), m_recordPath(),
      m_stopRequested(false), m_thread(nullptr) {}

CVesperonD::~CVesperonD() {
    CVesperonThread* thread = m_thread.load();
    if (thread != nullptr)
        thread->setModeOutput(nullptr);
}

void CVesperonD::seedStreamIds() {
    ::srand(static_cast<unsigned int>(::time(nullptr)) ^ (static_cast<unsigned int>(::getpid()) << 16));
}

bool CVesperonD::init() {
    if (m_nolog) {
        // Lives for the rest of the process: every message is discarded from now on.
        new wxLogNull;
    } else {
        if (m_logDir.IsEmpty())
            m_logDir = DEFAULT_LOG_DIR;

        wxLog::SetActiveTarget(new CLogger(m_logDir, CLogFile::instanceStem(m_name),
                                           m_detached ? LOG_MODE_DETACHED : LOG_MODE_FOREGROUND));
    }

    wxLogVerbose(wxT("Starting %s daemon - %s"), APPLICATION_NAME, VERSION);
    wxLogVerbose(wxT("Using wxWidgets %d.%d.%d on %s"), wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER,
                 ::wxGetOsDescription().c_str());

    return createThread();
}

bool CVesperonD::createThread() {
    const CVesperonConfig config(m_confDir, m_name);

    CVesperonThread* thread = new CVesperonThread;
    m_thread.store(thread);
    // A stop that came while there was no announcer to tell.
    if (m_stopRequested.load())
        thread->stop();
    thread->setReloadHandler([this]() { reload(); });
    thread->setHandledRecord(m_recordPath);

    if (!apply(config)) {
        // Without a socket every frame would fail: better a failed start the service
        // manager sees than a daemon that runs and never sends.
        wxLogError(wxT("Cannot open the socket towards the gateway, exiting"));
        return false;
    }

    return true;
}

bool CVesperonD::apply(const CVesperonConfig& config) {
    CVesperonThread& thread = *m_thread.load();
    const bool opened = configure(thread, config);
    // The gateway's name is looked up in the background; the summary says what it found if
    // the answer comes quickly, and the loop never waits for it.
    thread.waitForGatewayBeforeAnnouncing();
    CStartupSummary::log(CStartupSummary::configuration(config, thread.getGatewayAddress()));
    if (!opened)
        return false;

    thread.prepare();
    CStartupSummary::log(CStartupSummary::voice(thread));
    applyDMR(config, thread);
    CStartupSummary::log(CStartupSummary::dmr(config, thread));
    if (m_dmr)
        CStartupSummary::log(CStartupSummary::dmrListening(m_dmr->listenProblem()));

    // Asked of the loop, which knows whether a due minute under way is still to come.
    const time_t now = ::time(nullptr);
    const bool anyOutput = thread.hasModules() || thread.getModeOutput() != nullptr;
    CStartupSummary::log(
        CStartupSummary::next(thread.getSchedule(), anyOutput, now, thread.lastHandledMinute(now)));
    return true;
}

void CVesperonD::applyDMR(const CVesperonConfig& config, CVesperonThread& thread) {
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    const CDMRSettings settings = config.getDMR();
    const bool keep = m_dmr && settings.isOn() && CDMRAnnouncer::sameLink(m_dmr->getSettings(), settings);
    if (!keep) {
        thread.setModeOutput(nullptr);
        if (m_dmr)
            m_dmr->close(now);
        m_dmr.reset();
        if (!settings.isOn())
            return;
        m_dmr.reset(new CDMRAnnouncer(settings, std::string(wxString(VERSION).utf8_str())));
        m_dmr->open(now);
    } else {
        // The talkgroup, the source and the like change with the next call.
        m_dmr->setCallSettings(settings);
        // A port taken at the start may be free by now: the reload tries it at once.
        m_dmr->retryListen(now);
    }

    LANGUAGE language;
    FORMAT format;
    INTERVAL interval;
    config.getAnnouncements(language, format, interval);
    m_dmr->setVoice(language, format);
    thread.setModeOutput(m_dmr.get());
}

void CVesperonD::reload() {
    wxLogMessage(wxT("Reloading the configuration"));

    // A time zone set since is followed at once: the summary shows the new local time.
    ::tzset();
    const CVesperonConfig config(m_confDir, m_name);
    switch (config.getFileState()) {
    case CONFIG_FILE_MISSING:
        wxLogWarning(wxT("Configuration file %s not found, keeping the previous settings"),
                     config.getFullPath());
        return;
    case CONFIG_FILE_UNREADABLE:
        wxLogWarning(wxT("Configuration file %s cannot be read, keeping the previous settings"),
                     config.getFullPath());
        return;
    default:
        if (config.isEmpty()) {
            // An editor that rewrites the file in place empties it first: taking that moment's
            // file as the whole configuration would switch every module off until the next
            // reload.
            wxLogWarning(wxT("Configuration file %s is empty, keeping the previous settings"),
                         config.getFullPath());
            return;
        }
        if (!apply(config))
            wxLogError(
                wxT("Cannot open the socket towards the gateway after the reload, nothing can be sent"));
        return;
    }
}

void CVesperonD::requestReload() {
    CVesperonThread* thread = m_thread.load();
    if (thread != nullptr)
        thread->requestReload();
}

bool CVesperonD::configure(CVesperonThread& thread, const wxString& confDir, const wxString& name) {
    const CVesperonConfig config(confDir, name);
    return configure(thread, config);
}

bool CVesperonD::configure(CVesperonThread& thread, const CVesperonConfig& config) {
    wxString callsign, address;
    bool sendA, sendB, sendC, sendD, sendE;
    config.getGateway(callsign, sendA, sendB, sendC, sendD, sendE, address);

    callsign.MakeUpper();

    const bool opened = thread.setGateway(callsign, sendA, sendB, sendC, sendD, sendE, address);

    wxString modules;
    const bool enabled[MODULE_COUNT] = {sendA, sendB, sendC, sendD, sendE};
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (enabled[module])
            modules.Append(wxChar(wxT('A') + module));
    }
    wxLogVerbose(wxT("Callsign set to %s, module %s, address: %s"), callsign.c_str(), modules.c_str(),
                 address.c_str());

    LANGUAGE language;
    FORMAT format;
    INTERVAL interval;
    config.getAnnouncements(language, format, interval);

    thread.setAnnouncements(language, format, interval);

    wxLogVerbose(wxT("Language: %d, format: %d, interval: %d"), int(language), int(format), int(interval));

    uint32_t hours;
    unsigned int delay;
    bool clockSync;
    config.getSchedule(hours, delay, clockSync);
    thread.setSchedule(hours, delay, clockSync);

    return opened;
}

void CVesperonD::run() {
    m_thread.load()->run();

    wxLogVerbose(wxT("%s is exiting"), APPLICATION_NAME);
}

void CVesperonD::stop() {
    // The flag first: createThread stores the announcer first and reads the flag after, so
    // one of the two always sees the other.
    m_stopRequested.store(true);
    CVesperonThread* thread = m_thread.load();
    if (thread != nullptr)
        thread->stop();
}

wxString CVesperonD::absolutePath(const wxString& path, const wxString& cwd) {
    if (path.IsEmpty() || path.StartsWith(wxT("/")))
        return path;
    if (cwd.EndsWith(wxT("/")))
        return cwd + path;
    return cwd + wxT("/") + path;
}
