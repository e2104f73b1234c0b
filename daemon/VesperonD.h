// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon controller: installs logging, reads the configuration, creates and
// configures the announcer and runs its loop.
#ifndef VESPERON_DAEMON_VESPEROND_H
#define VESPERON_DAEMON_VESPEROND_H

#include "announcer/DMRAnnouncer.h"
#include "announcer/VesperonThread.h"
#include "config/VesperonConfig.h"
#include "log/LogFile.h"

#include <atomic>
#include <memory>
#include <string>
#include <wx/string.h>

const wxChar* const APPLICATION_NAME = wxT("Vesperon");
const wxChar* const VERSION = wxT("20190621");
const wxChar* const DEFAULT_CONF_DIR = wxT("/etc");

const wxChar* const NOLOGGING_SWITCH = wxT("nolog");
const wxChar* const DAEMON_SWITCH = wxT("daemon");
const wxChar* const LOGDIR_OPTION = wxT("logdir");
const wxChar* const CONFDIR_OPTION = wxT("confdir");
const wxChar* const NAME_PARAM = wxT("Name");
const wxChar* const VERSION_SWITCH = wxT("version");

class CVesperonD {
public:
    CVesperonD(bool nolog, const wxString& logDir, const wxString& confDir, const wxString& name);
    ~CVesperonD();

    CVesperonD(const CVesperonD&) = delete;
    CVesperonD& operator=(const CVesperonD&) = delete;

    bool init();
    void run();

    // How the log target reaches the outside when the file cannot take a record: syslog once
    // detached, standard error otherwise. Set before init().
    void setDetached(bool detached) { m_detached = detached; }
    // Where the announcer keeps the last due minute it handled, so that a daemon started
    // again on this configuration neither repeats nor loses an announcement. Set before
    // init(); empty keeps nothing.
    void setHandledRecord(const std::string& path) { m_recordPath = path; }

    // Asks the announcer's loop to end; safe from a signal handler. A request that comes
    // before the announcer exists is kept, and the announcer then never starts its loop.
    void stop();
    // Asks the announcer's loop to read the configuration again between transmissions;
    // safe from a signal handler.
    void requestReload();

    // `path` made absolute against `cwd` (pure); an empty path stays empty.
    static wxString absolutePath(const wxString& path, const wxString& cwd);

    // Seeds the C library generator that draws stream ids. Without it every process draws
    // the same ids, so two instances (or the daemon and vesperon-announce) starting together
    // would send streams with the same ids to one gateway.
    static void seedStreamIds();

    // Reads the configuration of an instance and hands it to an announcer, as the daemon does
    // at start-up. The operator tools call it too, so that they announce exactly what the
    // daemon would. Returns the result of setGateway (whether the socket opened); whether the
    // address resolved and which modules are enabled can be read from the announcer.
    static bool configure(CVesperonThread& thread, const wxString& confDir, const wxString& name);
    // Hands settings already read to an announcer.
    static bool configure(CVesperonThread& thread, const CVesperonConfig& config);

private:
    wxString m_name;
    bool m_nolog;
    wxString m_logDir;
    wxString m_confDir;
    bool m_detached;
    std::string m_recordPath;
    std::atomic<bool> m_stopRequested;
    std::atomic<CVesperonThread*> m_thread;
    // The DMR side of the announcer while DMR is on; kept across reloads that leave its link
    // as it is, so that a gateway stays logged in.
    std::unique_ptr<CDMRAnnouncer> m_dmr;

    bool createThread();
    // Starts, changes or stops the DMR side as the configuration says, and gives it to the
    // announcer.
    void applyDMR(const CVesperonConfig& config, CVesperonThread& thread);
    // Gives the announcer the settings, loads its voice files and logs the summary. False
    // when the socket towards the gateway could not be opened.
    bool apply(const CVesperonConfig& config);
    // On the loop's thread, between transmissions: the configuration read again.
    void reload();
};

#endif
