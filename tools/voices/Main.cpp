// Program entry of vesperon-voices: the command word, then that command's own command line.
#include "tools/voices/VoicesTool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <wx/cmdline.h>
#include <wx/init.h>

namespace {
const char VOICES_PROGRAM[] = "vesperon-voices";
const wxChar* const HELP_SWITCH = wxT("h");
const wxChar* const DIR_OPTION = wxT("dir");
const wxChar* const TRIM_SWITCH = wxT("trim");

const char GENERAL_USAGE[] =
    "Usage: vesperon-voices COMMAND [options] [parameters]\n"
    "Checks, lists, builds and takes apart the voice files of vesperond\n"
    "(TIME_ll_CC.ambe and TIME_ll_CC.indx).\n"
    "\n"
    "Commands:\n"
    "  check [-dir DIR] LANGUAGE|all        what the pack of a language (or every pack) lacks\n"
    "  list [-dir DIR] LANGUAGE             the words of a pack with their frames and seconds\n"
    "  build [-dir DIR] [-trim] LANGUAGE RECORDING...\n"
    "                                       a pack from one DVTOOL recording per word\n"
    "  extract [-dir DIR] LANGUAGE WORD RECORDING\n"
    "                                       one word of a pack as a DVTOOL recording\n"
    "  demo-pack DIR [LANGUAGE]             a pack of synthetic frames, not speech\n"
    "\n"
    "LANGUAGE is the daemon's language value, 0 to 11. Without -dir, packs are read from the\n"
    "home directory, else /etc/tallix/relaydeck, as the daemon reads them; build writes into\n"
    "the current directory. \"vesperon-voices COMMAND -h\" describes one command.\n";

enum COMMAND { COMMAND_CHECK, COMMAND_LIST, COMMAND_BUILD, COMMAND_EXTRACT, COMMAND_DEMO_PACK };

struct CommandName {
    const char* name;
    COMMAND command;
};
const CommandName COMMANDS[] = {{"check", COMMAND_CHECK},
                                {"list", COMMAND_LIST},
                                {"build", COMMAND_BUILD},
                                {"extract", COMMAND_EXTRACT},
                                {"demo-pack", COMMAND_DEMO_PACK}};

bool findCommand(const char* name, COMMAND& command) {
    for (const CommandName& entry : COMMANDS) {
        if (std::strcmp(entry.name, name) == 0) {
            command = entry.command;
            return true;
        }
    }
    return false;
}

void addDirOption(wxCmdLineParser& parser, const wxString& description) {
    parser.AddOption(DIR_OPTION, wxEmptyString, description, wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
}

const wxChar* const READ_DIR = wxT("read the voice files from this directory only, not the daemon's places");

void defineCommandLine(wxCmdLineParser& parser, COMMAND command) {
    parser.AddSwitch(HELP_SWITCH, wxT("help"), wxT("show this help"), wxCMD_LINE_OPTION_HELP);
    switch (command) {
    case COMMAND_CHECK:
        parser.SetLogo(wxT("Checks a voice pack against every announcement (hours 0 to 23, minutes 0, 15, 30 "
                           "and 45):\nthe words its index lacks and the times each spoils, the index lines "
                           "the daemon refuses,\nand the longest transmission against the 3000-frame list. "
                           "\"all\" checks every pack\nwith the words of all languages sharing it. Exit "
                           "status 0 only when complete."));
        addDirOption(parser, READ_DIR);
        parser.AddParam(wxT("LANGUAGE|all"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_LIST:
        parser.SetLogo(wxT("Lists the words of a voice pack's index with their frames and seconds."));
        addDirOption(parser, READ_DIR);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_BUILD:
        parser.SetLogo(wxT("Builds the voice files of LANGUAGE from DVTOOL recordings, one word each: the "
                           "file name\nwithout its extension is the word. Nothing is written unless every "
                           "recording is good."));
        addDirOption(parser, wxT("write the voice files into this directory (default: the current one)"));
        parser.AddSwitch(TRIM_SWITCH, wxEmptyString,
                         wxT("leave out silence frames before and after each word"),
                         wxCMD_LINE_PARAM_OPTIONAL);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("RECORDING"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_MULTIPLE);
        break;
    case COMMAND_EXTRACT:
        parser.SetLogo(wxT("Writes one word of a voice pack as a DVTOOL recording: header, the word's frames "
                           "as the\ndaemon sends them, and the end frame."));
        addDirOption(parser, READ_DIR);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("WORD"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("RECORDING"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_DEMO_PACK:
        parser.SetLogo(wxT("Writes a demo voice pack into DIR: every word of the languages sharing the pack "
                           "of LANGUAGE\n(default 0, British English), each a few synthetic frames that are "
                           "not speech."));
        parser.AddParam(wxT("DIR"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
        break;
    }
}

bool languageParam(wxCmdLineParser& parser, size_t n, LANGUAGE& language) {
    if (CVoicesTool::parseLanguage(parser.GetParam(n), language))
        return true;
    ::fprintf(stderr, "vesperon-voices: invalid language \"%s\": expected 0 to 11\n",
              static_cast<const char*>(parser.GetParam(n).utf8_str()));
    parser.Usage();
    return false;
}

bool runCommand(wxCmdLineParser& parser, COMMAND command) {
    wxString dir;
    if (command != COMMAND_DEMO_PACK && !parser.Found(DIR_OPTION, &dir))
        dir.Clear();
    CVoicesTool tool(stdout, stderr, dir);

    LANGUAGE language = LANGUAGE_EN_GB_1;
    switch (command) {
    case COMMAND_CHECK:
        if (parser.GetParam(0U) == ALL_LANGUAGES)
            return tool.checkAll();
        if (!CVoicesTool::parseLanguage(parser.GetParam(0U), language)) {
            ::fprintf(stderr, "vesperon-voices: invalid language \"%s\": expected 0 to 11 or all\n",
                      static_cast<const char*>(parser.GetParam(0U).utf8_str()));
            parser.Usage();
            return false;
        }
        return tool.check(language);
    case COMMAND_LIST:
        return languageParam(parser, 0U, language) && tool.list(language);
    case COMMAND_BUILD: {
        if (!languageParam(parser, 0U, language))
            return false;
        wxArrayString recordings;
        for (size_t n = 1U; n < parser.GetParamCount(); n++)
            recordings.Add(parser.GetParam(n));
        return tool.build(language, parser.Found(TRIM_SWITCH), recordings);
    }
    case COMMAND_EXTRACT:
        return languageParam(parser, 0U, language) &&
               tool.extract(language, parser.GetParam(1U), parser.GetParam(2U));
    case COMMAND_DEMO_PACK: {
        if (parser.GetParamCount() > 1U && !languageParam(parser, 1U, language))
            return false;
        CVoicesTool demo(stdout, stderr, parser.GetParam(0U));
        return demo.demoPack(language);
    }
    }
    return false;
}

int voices(int argc, char** argv) {
    if (argc < 2) {
        ::fputs(GENERAL_USAGE, stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        ::fputs(GENERAL_USAGE, stdout);
        return 0;
    }

    COMMAND command;
    if (!findCommand(argv[1], command)) {
        ::fprintf(stderr, "vesperon-voices: unknown command \"%s\"\n", argv[1]);
        ::fputs(GENERAL_USAGE, stderr);
        return 1;
    }

    // The command's own parser sees the program and command as its program name, which its
    // usage text shows.
    std::string name = std::string(VOICES_PROGRAM) + " " + argv[1];
    std::vector<char*> args(argv + 1, argv + argc);
    args[0] = &name[0];
    wxCmdLineParser parser(static_cast<int>(args.size()), args.data());
    defineCommandLine(parser, command);
    switch (parser.Parse()) {
    case -1: // help was asked for and shown
        return 0;
    case 0:
        break;
    default: // the parser has shown its message and the usage text
        return 1;
    }
    return runCommand(parser, command) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (!::wxInitialize()) {
        ::fprintf(stderr, "vesperon-voices: failed to initialise the wxWidgets library, exiting\n");
        return 1;
    }
    const int status = voices(argc, argv);
    ::wxUninitialize();
    return status;
}
