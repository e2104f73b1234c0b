// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry of vesperon-announce: command line, then one announcement.
#include "daemon/VesperonD.h"
#include "tools/announce/AnnounceTool.h"
#include "util/BuildInfo.h"

#include <cstdio>
#include <string>
#include <wx/cmdline.h>
#include <wx/init.h>

namespace {
void defineCommandLine(wxCmdLineParser& parser) {
    parser.SetLogo(wxT("Sends one time announcement to the gateway now, as vesperond would, and exits."));
    parser.AddSwitch(HELP_SWITCH, wxT("help"), wxT("show this help"), wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch(VERSION_SWITCH, wxEmptyString, wxT("show the name and version and exit"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(NOLOGGING_SWITCH, wxEmptyString, wxT("write no log file (the console still shows all)"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(LOGDIR_OPTION, wxEmptyString,
                     wxString(wxT("directory of the daily log file (default ")) + DEFAULT_LOG_DIR + wxT(")"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(CONFDIR_OPTION, wxEmptyString, wxT("directory of the configuration file (default /etc)"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(TIME_OPTION, wxEmptyString,
                     wxT("time to announce, HH:MM (default: the current local time)"), wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(CHECK_SWITCH, wxEmptyString,
                     wxT("check the configuration, voice files and clock as the daemon would use them, "
                         "show the next announcement and send nothing; status 0 when the daemon would "
                         "announce, 1 otherwise"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddParam(NAME_PARAM, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

int announce(wxCmdLineParser& parser) {
    CVesperonD::seedStreamIds();

    switch (parser.Parse()) {
    case -1: // help was asked for and shown
        return 0;
    case 0:
        break;
    default: // the parser has shown its message and the usage text
        return 1;
    }

    if (parser.Found(VERSION_SWITCH)) {
        ::printf("%s\n", CBuildInfo::versionLine(std::string(wxString(ANNOUNCE_PROGRAM_NAME).utf8_str()),
                                                 std::string(wxString(VERSION).utf8_str()))
                             .c_str());
        return 0;
    }

    if (parser.Found(CHECK_SWITCH)) {
        wxString confDir;
        if (!parser.Found(CONFDIR_OPTION, &confDir))
            confDir = DEFAULT_CONF_DIR;
        const wxString name = parser.GetParamCount() > 0U ? parser.GetParam(0U) : wxString();
        CAnnounceTool tool(true, wxEmptyString, confDir, name);
        return tool.check() ? 0 : 1;
    }

    unsigned int hour = 0U, minute = 0U;
    wxString time;
    if (parser.Found(TIME_OPTION, &time)) {
        if (!CAnnounceTool::parseTime(time, hour, minute)) {
            ::fprintf(stderr,
                      "vesperon-announce: invalid time \"%s\": expected HH:MM, the hour 0 to 23 and the "
                      "minute 00 to 59\n",
                      static_cast<const char*>(time.utf8_str()));
            parser.Usage();
            return 1;
        }
    } else {
        CAnnounceTool::currentTime(hour, minute);
    }

    wxString logDir;
    if (!parser.Found(LOGDIR_OPTION, &logDir))
        logDir.Clear();
    wxString confDir;
    if (!parser.Found(CONFDIR_OPTION, &confDir))
        confDir = DEFAULT_CONF_DIR;
    wxString name;
    if (parser.GetParamCount() > 0U)
        name = parser.GetParam(0U);

    CAnnounceTool tool(parser.Found(NOLOGGING_SWITCH), logDir, confDir, name);
    tool.installLogging();
    return tool.announce(hour, minute) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (!::wxInitialize()) {
        ::fprintf(stderr, "vesperon-announce: failed to initialise the wxWidgets library, exiting\n");
        return 1;
    }

    int status;
    {
        wxCmdLineParser parser(argc, argv);
        defineCommandLine(parser);
        status = announce(parser);
    }

    // Destroys the log target, which closes the log file.
    ::wxUninitialize();
    return status;
}
