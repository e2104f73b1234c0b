// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry of vesperon-monitor: command line, then receiving until done.
#include "daemon/VesperonD.h"
#include "tools/monitor/DMRMonitorTool.h"
#include "tools/monitor/MonitorLog.h"
#include "tools/monitor/MonitorLoop.h"
#include "tools/monitor/MonitorTool.h"
#include "util/BuildInfo.h"

#include <climits>
#include <cstdio>
#include <string>
#include <wx/cmdline.h>
#include <wx/init.h>

namespace {
const wxChar* const VERSION_SWITCH = wxT("version");

void defineCommandLine(wxCmdLineParser& parser) {
    parser.SetLogo(wxT("Receives G2 datagrams where a gateway would, or DMR calls over a Homebrew login, and "
                       "shows each transmission."));
    parser.AddSwitch(MONITOR_HELP_SWITCH, wxT("help"), wxT("show this help and exit"),
                     wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch(VERSION_SWITCH, wxEmptyString, wxT("show the program name and version and exit"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(ADDRESS_OPTION, wxEmptyString,
                     wxT("ADDRESS:PORT to receive on (default 127.0.0.1:40000); with -dmr the master's "
                         "or the one to listen on (default 127.0.0.1:62131)"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(COUNT_OPTION, wxEmptyString, wxT("stop after N transmissions"), wxCMD_LINE_VAL_NUMBER,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(SECONDS_OPTION, wxEmptyString, wxT("stop after S seconds"), wxCMD_LINE_VAL_NUMBER,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(JSON_SWITCH, wxEmptyString, wxT("one JSON object per transmission"),
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(VOICES_OPTION, wxEmptyString, wxT("voice pack directory: show the spoken words"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(LANGUAGE_OPTION, wxEmptyString, wxT("language of the voice pack, 0 to 11 (default 0)"),
                     wxCMD_LINE_VAL_NUMBER, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(
        DMR_OPTION, wxEmptyString,
        wxT("gateway: log in to a DMR master; master: let a DMR peer log in (DMR calls, not G2)"),
        wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(DMR_ID_OPTION, wxEmptyString,
                     wxT("gateway: the id of the login (default the test id 10000001); master: the only "
                         "peer id let in (default 0, any)"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(DMR_PASSWORD_OPTION, wxEmptyString,
                     wxT("the password of the DMR login (needed with -dmr)"), wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
}

// Only prints the mistake and the usage. The caller still has to return false to stop the program.
void refuse(wxCmdLineParser& parser, const char* what, const wxString& value) {
    ::fprintf(stderr, "vesperon-monitor: invalid -%s %s\n", what, static_cast<const char*>(value.utf8_str()));
    parser.Usage();
}

// A number option within [low, high], or absent (value untouched).
bool numberOption(wxCmdLineParser& parser, const wxChar* name, long low, long high, unsigned int& value) {
    // Read as a signed long, so that a negative or too large number is caught by the range check
    // before it is narrowed to unsigned int.
    long number = 0L;
    if (!parser.Found(name, &number))
        return true;
    if (number < low || number > high) {
        refuse(parser, wxString(name).utf8_str(),
               wxString::Format(wxT("%ld: expected a whole number from %ld to %ld"), number, low, high));
        return false;
    }
    value = static_cast<unsigned int>(number);
    return true;
}

// Ids have 32 bits, more than a long holds on a 32-bit board: the option is read as text.
const unsigned long long MAX_DMR_ID = 4294967295ULL;

// A whole number of decimal digits up to `high`; false for anything else.
bool parseId(const wxString& text, unsigned long long high, unsigned long long& value) {
    if (text.IsEmpty() || text.length() > 10U)
        return false;
    value = 0ULL;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxChar c = *it;
        if (c < wxT('0') || c > wxT('9'))
            return false;
        value = value * 10ULL + static_cast<unsigned long long>(c - wxT('0'));
    }
    return value <= high;
}

void complain(wxCmdLineParser& parser, const char* text) {
    ::fprintf(stderr, "vesperon-monitor: %s\n", text);
    parser.Usage();
}

// The -dmr options, all or none of them.
bool readDMROptions(wxCmdLineParser& parser, CMonitorOptions& options) {
    wxString role;
    const bool dmr = parser.Found(DMR_OPTION, &role);
    if (!dmr) {
        if (parser.Found(DMR_ID_OPTION) || parser.Found(DMR_PASSWORD_OPTION)) {
            complain(parser, "-dmrId and -dmrPassword need -dmr");
            return false;
        }
        return true;
    }
    if (role == wxT("gateway")) {
        options.dmr = MonitorDMRRole::GATEWAY;
    } else if (role == wxT("master")) {
        options.dmr = MonitorDMRRole::MASTER;
    } else {
        refuse(parser, "dmr", wxT("\"") + role + wxT("\": expected gateway or master"));
        return false;
    }
    options.port = DEFAULT_MONITOR_DMR_PORT;

    const unsigned long long lowest = options.dmr == MonitorDMRRole::GATEWAY ? 1ULL : 0ULL;
    unsigned long long id = options.dmr == MonitorDMRRole::GATEWAY ? DEFAULT_MONITOR_GATEWAY_ID : 0ULL;
    wxString idText;
    if (parser.Found(DMR_ID_OPTION, &idText) && (!parseId(idText, MAX_DMR_ID, id) || id < lowest)) {
        refuse(parser, "dmrId",
               idText + wxString::Format(wxT(": expected an id from %llu to %llu"), lowest, MAX_DMR_ID));
        return false;
    }
    options.dmrId = static_cast<uint32_t>(id);
    if (!parser.Found(DMR_PASSWORD_OPTION, &options.dmrPassword) || options.dmrPassword.IsEmpty()) {
        complain(parser, "-dmr needs -dmrPassword");
        return false;
    }
    return true;
}

// False, with the usage shown, when the command line is not right.
bool readOptions(wxCmdLineParser& parser, CMonitorOptions& options) {
    if (!readDMROptions(parser, options))
        return false;
    wxString address;
    if (parser.Found(ADDRESS_OPTION, &address) &&
        !CMonitorTool::parseAddress(address, options.host, options.port, options.port)) {
        refuse(parser, "address",
               wxT("\"") + address + wxT("\": expected ADDRESS:PORT, the port 1 to 65535"));
        return false;
    }

    unsigned int language = LANGUAGE_EN_GB_1;
    if (!numberOption(parser, COUNT_OPTION, 1L, INT_MAX, options.count) ||
        !numberOption(parser, SECONDS_OPTION, 1L, INT_MAX / 1000L, options.seconds) ||
        !numberOption(parser, LANGUAGE_OPTION, 0L, static_cast<long>(LANGUAGE_COUNT) - 1L, language))
        return false;
    options.language = toLanguage(static_cast<long>(language));

    options.json = parser.Found(JSON_SWITCH);
    parser.Found(VOICES_OPTION, &options.voices);
    if (parser.Found(LANGUAGE_OPTION) && options.voices.IsEmpty()) {
        ::fprintf(stderr, "vesperon-monitor: -language needs -voices\n");
        parser.Usage();
        return false;
    }
    return true;
}

int monitor(wxCmdLineParser& parser) {
    // Asked-for help goes to standard output; the usage after a mistake to standard error.
    switch (parser.Parse(false)) {
    case -1:
        ::fputs(parser.GetUsageString().utf8_str(), stdout);
        return 0;
    case 0:
        break;
    default: // the parser has shown its message
        parser.Usage();
        return 1;
    }
    if (parser.Found(VERSION_SWITCH)) {
        ::printf(
            "%s\n",
            CBuildInfo::versionLine("vesperon-monitor", std::string(wxString(VERSION).utf8_str())).c_str());
        return 0;
    }

    CMonitorOptions options;
    if (!readOptions(parser, options))
        return 1;

    CMonitorLoop::installStopSignals();
    if (options.dmr != MonitorDMRRole::OFF) {
        CDMRMonitorTool tool(options, stdout);
        return tool.run();
    }
    CMonitorTool tool(options, stdout);
    return tool.run();
}
} // namespace

int main(int argc, char** argv) {
    if (!::wxInitialize()) {
        ::fprintf(stderr, "vesperon-monitor: failed to initialise the wxWidgets library, exiting\n");
        return 1;
    }

    // The framework owns the target from here and deletes it at wxUninitialize.
    delete wxLog::SetActiveTarget(new CMonitorLog(stderr));

    // Declared outside the block so that the status outlives the parser.
    int status;
    {
        // The block destroys the parser before wxUninitialize, so no wxWidgets object of this
        // function outlives the library.
        wxCmdLineParser parser(argc, argv);
        defineCommandLine(parser);
        status = monitor(parser);
    }

    ::wxUninitialize();
    return status;
}
