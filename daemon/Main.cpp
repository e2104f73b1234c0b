// Program entry of vesperond: command line, detaching, signal handling, then the controller.
#include "daemon/VesperonD.h"

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/cmdline.h>
#include <wx/init.h>

namespace {
CVesperonD* g_daemon = nullptr;

extern "C" void onTerminate(int) {
    // Only an atomic store: the loop notices it within one poll and ends cleanly after any
    // transmission in progress. SA_RESETHAND lets a second signal end the process at once.
    if (g_daemon != nullptr)
        g_daemon->stop();
}

// SIGHUP: read the configuration again. Only an atomic store; the loop acts on it between
// transmissions.
extern "C" void onReload(int) {
    if (g_daemon != nullptr)
        g_daemon->requestReload();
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
    action.sa_flags = SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    installReloadHandler();
}
} // namespace

int main(int argc, char** argv) {
    if (!::wxInitialize()) {
        ::fprintf(stderr, "vesperond: failed to initialise the wxWidgets library, exiting\n");
        return -1;
    }

    wxCmdLineParser parser(argc, argv);
    parser.AddSwitch(NOLOGGING_SWITCH, wxEmptyString, wxEmptyString, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(DAEMON_SWITCH, wxEmptyString, wxEmptyString, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(LOGDIR_OPTION, wxEmptyString, wxEmptyString, wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(CONFDIR_OPTION, wxEmptyString, wxEmptyString, wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddParam(NAME_PARAM, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);

    if (parser.Parse() != 0) {
        // The parser has printed its message and the usage text; a bad command line is a failure.
        ::wxUninitialize();
        return 1;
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

    if (daemon) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::fprintf(stderr, "vesperond: error in fork(), exiting\n");
            ::wxUninitialize();
            return 1;
        }
        if (pid != 0)
            return 0;

        ::setsid();
        if (::chdir("/") != 0) {
            // Ignored: the daemon works from whatever directory it is in.
        }
        // Files the daemon creates (log files) must not be world-writable.
        ::umask(022);
    }

    CVesperonD::seedStreamIds();

    CVesperonD* vesperon = new CVesperonD(nolog, logDir, confDir, name);
    g_daemon = vesperon;
    installSignalHandlers();

    int status;
    if (vesperon->init()) {
        vesperon->run();
        ::wxUninitialize();
        status = 0;
    } else {
        ::wxUninitialize();
        status = 1;
    }

    g_daemon = nullptr;
    delete vesperon;

    return status;
}
