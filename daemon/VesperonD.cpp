#include "daemon/VesperonD.h"

#include "config/VesperonConfig.h"
#include "daemon/Logger.h"
#include "daemon/StartupSummary.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/version.h>

CVesperonD::CVesperonD(bool nolog, const wxString& logDir, const wxString& confDir, const wxString& name)
    : m_name(name), m_nolog(nolog), m_logDir(logDir), m_confDir(confDir), m_thread(nullptr) {}

CVesperonD::~CVesperonD() {}

wxString CVesperonD::logStem(const wxString& name) {
    wxString stem = LOG_BASE_NAME;
    if (!name.IsEmpty())
        stem += wxT("_") + name;
    return stem;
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

        wxLog::SetActiveTarget(new CLogger(m_logDir, logStem(m_name)));
    }

    wxLogVerbose(wxT("Starting %s daemon - %s"), APPLICATION_NAME, VERSION);
    wxLogVerbose(wxT("Using wxWidgets %d.%d.%d on %s"), wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER,
                 ::wxGetOsDescription().c_str());

    return createThread();
}

bool CVesperonD::createThread() {
    const CVesperonConfig config(m_confDir, m_name);

    m_thread = new CVesperonThread;
    m_thread->setReloadHandler([this]() { reload(); });

    // A socket that did not open is reported where it failed; the daemon runs on regardless.
    apply(config, true);

    return true;
}

void CVesperonD::apply(const CVesperonConfig& config, bool startingUp) {
    configure(*m_thread, config);
    CStartupSummary::log(CStartupSummary::configuration(config, m_thread->getGatewayAddress()));

    m_thread->prepare();
    CStartupSummary::log(CStartupSummary::voice(*m_thread));

    const time_t now = ::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    // The loop never announces the minute it starts in when that is minute 0; after a
    // reload, this minute is still to come only while its delay runs.
    const bool includeThis =
        startingUp ? local.tm_min != 0
                   : static_cast<unsigned int>(local.tm_sec) < m_thread->getSchedule().getDelay();
    CStartupSummary::log(
        CStartupSummary::next(m_thread->getSchedule(), m_thread->hasModules(), now, includeThis));
}

void CVesperonD::reload() {
    wxLogMessage(wxT("Reloading the configuration"));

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
        apply(config, false);
        return;
    }
}

void CVesperonD::requestReload() {
    if (m_thread != nullptr)
        m_thread->requestReload();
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
    m_thread->run();

    wxLogVerbose(wxT("%s is exiting"), APPLICATION_NAME);
}

void CVesperonD::stop() {
    if (m_thread != nullptr)
        m_thread->stop();
}
