// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry of vesperond: signal handling first, then the command line, the one-daemon
// check, detaching, and the controller.
#include "announcer/HandledRecord.h"
#include "config/VesperonConfig.h"
#include "daemon/InstanceLock.h"
#include "daemon/ServiceNotifier.h"
#include "daemon/VesperonD.h"
#include "util/BuildInfo.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
const wxChar* const HELP_SWITCH = wxT("h");

// A stop that arrives before the controller exists is remembered here and handed on.
std::atomic<bool> g_stopRequested(false);
std::atomic<CVesperonD*> g_daemon(nullptr);

extern "C" void onTerminate(int) {
    // Only atomic stores: the loop notices the request within one poll and ends cleanly
    // after any transmission in progress. SA_RESETHAND lets a second signal end the process
    // at once.
    g_stopRequested.store(true);
    CVesperonD* daemon = g_daemon.load();
    if (daemon != nullptr)
        daemon->stop();
}

// SIGHUP: read the configuration again. Only an atomic store; the loop acts on it between
// transmissions.
extern "C" void onReload(int) {
    CVesperonD* daemon = g_daemon.load();
    if (daemon != nullptr)
        daemon->requestReload();
}

void installReloadHandler() {
    struct sigaction action = {};
    action.sa_handler = onReload;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

void installSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    installReloadHandler();
}

void defineCommandLine(wxCmdLineParser& parser) {
    parser.SetLogo(wxT("Announces the time on D-STAR repeater modules through the local gateway.\n"
                       "Name: optional instance name; reads CONFDIR/vesperon_Name and logs to "
                       "vesperond_Name-YYYY-MM-DD.log."));
    parser.AddSwitch(HELP_SWITCH, wxT("help"), wxT("show this help and exit"), wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch(VERSION_SWITCH, wxEmptyString, wxT("show the name and version and exit"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(NOLOGGING_SWITCH, wxEmptyString, wxT("log nothing at all"), wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(DAEMON_SWITCH, wxEmptyString,
                     wxT("detach from the terminal; records the log file cannot take go to syslog"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(LOGDIR_OPTION, wxEmptyString,
                     wxString(wxT("directory of the daily log files (default ")) + DEFAULT_LOG_DIR + wxT(")"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(CONFDIR_OPTION, wxEmptyString,
                     wxString(wxT("directory of the configuration file (default ")) + DEFAULT_CONF_DIR +
                         wxT(")"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddParam(NAME_PARAM, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

wxString currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        return wxT("/");
    return wxString::FromUTF8(buffer);
}

// Refuses a second daemon on the same configuration file. False when this one must not start;
// `held` tells whether this process holds the lock (it may not when it could not be tried).
bool takeInstanceLock(CInstanceLock& lock, const wxString& confDir, const wxString& name, bool& held) {
    held = false;
    const std::string path = CInstanceLock::canonicalPath(
        std::string(confDir.utf8_str()),
        std::string(CVesperonConfig::makeFileName(confDir, name).GetFullName().utf8_str()),
        std::string(currentDirectory().utf8_str()));

    const std::string directory = CInstanceLock::lockDirectory();
    switch (lock.acquire(directory, path)) {
    case LOCK_ACQUIRED:
        held = true;
        return true;
    case LOCK_HELD:
        // Whoever holds it may be a daemon on this file or anything else that took the lock:
        // the refusal names it rather than guess.
        ::fprintf(stderr,
                  "vesperond: the configuration file %s is in use: its lock %s is held by %s; not starting "
                  "a second daemon on it\n",
                  path.c_str(), lock.getPath().c_str(), lock.getHolder().c_str());
        return false;
    default:
        ::fprintf(stderr, "vesperond: warning: cannot check for another daemon on %s: %s\n", path.c_str(),
                  lock.getProblem().c_str());
        return true;
    }
}

// Leaves the terminal as daemon(3) does: the parent returns at once, the child has a session
// of its own, works from / and holds none of the caller's streams, so that a shell capture
// or a remote command that started it sees end-of-file at once. Returns in the child only;
// the parent's status is returned through `parentStatus` (-1 in the child).
void detach(int& parentStatus) {
    ::fflush(stdout);
    ::fflush(stderr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::fprintf(stderr, "vesperond: error in fork(), exiting\n");
        parentStatus = 1;
        return;
    }
    if (pid != 0) {
        parentStatus = 0;
        return;
    }

    parentStatus = -1;
    ::setsid();
    if (::chdir("/") != 0) {
        // Ignored: every directory the daemon uses was made absolute before.
    }
    // Files the daemon creates (log files) must not be world-writable.
    ::umask(022);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
}
// Under a service manager that asked for it, the start is complete only now: the signal
// handlers are in place, the configuration is read and the socket is open.
void tellServiceManagerReady() {
    int error = 0;
    if (!CServiceNotifier::notify("READY=1", error) && error != 0)
        wxLogWarning(wxT("Cannot tell the service manager that the daemon is ready: %s"),
                     wxString(::strerror(error), wxConvLibc));
}
} // namespace

int main(int argc, char** argv) {
    // Before anything else, so that no stop request can be lost or end the process uncleanly.
    installSignalHandlers();

    if (!::wxInitialize()) {
        ::fprintf(stderr, "vesperond: failed to initialise the wxWidgets library, exiting\n");
        return -1;
    }

    wxCmdLineParser parser(argc, argv);
    defineCommandLine(parser);

    switch (parser.Parse()) {
    case -1: // help was asked for and shown
        ::wxUninitialize();
        return 0;
    case 0:
        break;
    default: // the parser has printed its message and the usage text
        ::wxUninitialize();
        return 1;
    }

    if (parser.Found(VERSION_SWITCH)) {
        ::printf("%s\n",
                 CBuildInfo::versionLine("vesperond", std::string(wxString(VERSION).utf8_str())).c_str());
        ::wxUninitialize();
        return 0;
    }

    const bool nolog = parser.Found(NOLOGGING_SWITCH);
    const bool daemon = parser.Found(DAEMON_SWITCH);

    wxString logDir;
    if (!parser.Found(LOGDIR_OPTION, &logDir))
        logDir.Clear();

    wxString confDir;
    if (!parser.Found(CONFDIR_OPTION, &confDir))
        confDir = DEFAULT_CONF_DIR;

    wxString name;
    if (parser.GetParamCount() > 0U)
        name = parser.GetParam(0U);

    CInstanceLock lock;
    bool lockHeld = false;
    if (!takeInstanceLock(lock, confDir, name, lockHeld)) {
        ::wxUninitialize();
        return 1;
    }

    if (daemon) {
        // The child works from /: relative directories must keep meaning what the operator
        // meant where the command was typed.
        const wxString cwd = currentDirectory();
        logDir = CVesperonD::absolutePath(logDir, cwd);
        confDir = CVesperonD::absolutePath(confDir, cwd);

        int parentStatus = -1;
        detach(parentStatus);
        if (parentStatus == 1)
            ::wxUninitialize();
        if (parentStatus >= 0)
            return parentStatus;
        // The lock came along with the fork: a refused daemon names this process now.
        lock.recordHolder();
    }

    CVesperonD::seedStreamIds();

    CVesperonD* vesperon = new CVesperonD(nolog, logDir, confDir, name);
    vesperon->setDetached(daemon);
    // Only the one daemon of the configuration may keep its record; without the lock another
    // daemon could be writing it.
    if (lockHeld)
        vesperon->setHandledRecord(CHandledRecord::pathBeside(lock.getPath()));
    g_daemon.store(vesperon);
    if (g_stopRequested.load())
        vesperon->stop();

    int status;
    if (vesperon->init()) {
        tellServiceManagerReady();
        vesperon->run();
        ::wxUninitialize();
        status = 0;
    } else {
        ::wxUninitialize();
        status = 1;
    }

    g_daemon.store(nullptr);
    delete vesperon;

    return status;
}
