// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry of vesperon-voices: the command word, then that command's own command line.
#include "daemon/VesperonD.h"
#include "tools/voices/VocoderLink.h"
#include "tools/voices/VocoderProbe.h"
#include "tools/voices/VoicesTool.h"
#ifdef VESPERON_AUDIO
#include "tools/voices/audio/VoiceDecoder.h"
#include "tools/voices/audio/VoiceEncoder.h"
#include "util/BuildInfo.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/utils.h>

namespace {
const char VOICES_PROGRAM[] = "vesperon-voices";
const wxChar* const HELP_SWITCH = wxT("h");
const wxChar* const DIR_OPTION = wxT("dir");
const wxChar* const TRIM_SWITCH = wxT("trim");
const wxChar* const USER_OPTION = wxT("user");
const wxChar* const BAUD_OPTION = wxT("baud");
const wxChar* const RECORDINGS_OPTION = wxT("recordings");
const wxChar* const TEXTS_OPTION = wxT("texts");
const wxChar* const NO_SYNTHESIS_SWITCH = wxT("nosynthesis");
const wxChar* const TIME_OPTION = wxT("time");
const wxChar* const MODE_OPTION = wxT("mode");

const char GENERAL_USAGE[] =
    "Usage: vesperon-voices COMMAND [options] [parameters]\n"
    "Checks, lists, builds and takes apart the voice files of vesperond\n"
    "(TIME_ll_CC.ambe and TIME_ll_CC.indx for D-STAR, DMR_ll_CC.ambe and DMR_ll_CC.indx for DMR).\n"
    "\n"
    "Commands:\n"
    "  words LANGUAGE                       the word keys a language needs, with their times\n"
    "  check [-dir DIR|-user USER] LANGUAGE|all\n"
    "                                       what the pack of a language (or every pack) lacks\n"
    "  list [-dir DIR|-user USER] LANGUAGE  the words of a pack with their frames and seconds\n"
    "  build [-dir DIR] [-trim] LANGUAGE RECORDING...\n"
    "                                       a pack from one DVTOOL recording per word\n"
    "  extract [-dir DIR|-user USER] LANGUAGE WORD RECORDING\n"
    "                                       one word of a pack as a DVTOOL recording\n"
    "  demo-pack DIR [LANGUAGE]             a pack of synthetic frames, not speech\n"
    "  vocoder [-baud N] [-mode M] VOCODER  what AMBE vocoder answers there, or why none does\n"
    "  encode [-dir DIR] [-recordings DIR] [-texts FILE] [-baud N] [-mode M] LANGUAGE VOCODER\n"
    "                                       a pack from recordings and speech synthesis\n"
    "  decode [-dir DIR|-user USER] [-time HH:MM] [-baud N] [-mode M] LANGUAGE VOCODER OUTDIR\n"
    "         [WORD...]\n"
    "                                       words of a pack (or an announcement) as WAV files\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit (after a command: that command's help)\n"
    "  -version       show the program name and version and exit\n"
    "  -dir DIR       read the pack from DIR only; for build, write it into DIR\n"
    "  -user USER     read the pack where the daemon run as USER would: that user's home\n"
    "                 directory, then /etc/tallix/relaydeck\n"
    "  -trim          leave out silence frames before and after each recorded word\n"
    "  -mode M        dstar (the default) or dmr: the kind of pack, and the vocoder's rate\n"
    "\n"
    "LANGUAGE is the daemon's language value, 0 to 11. Without -dir or -user, packs are read from\n"
    "the home directory, else /etc/tallix/relaydeck, as the daemon reads them; build writes into\n"
    "the current directory. VOCODER is a serial device (/dev/ttyUSB0) or a relay HOST[:PORT]\n"
    "(port 2460 by default). \"vesperon-voices COMMAND -h\" describes one command.\n";

enum COMMAND {
    COMMAND_CHECK,
    COMMAND_LIST,
    COMMAND_BUILD,
    COMMAND_EXTRACT,
    COMMAND_DEMO_PACK,
    COMMAND_WORDS,
    COMMAND_VOCODER,
    COMMAND_ENCODE,
    COMMAND_DECODE
};

struct CommandName {
    const char* name;
    COMMAND command;
};
const CommandName COMMANDS[] = {
    {"check", COMMAND_CHECK},     {"list", COMMAND_LIST},           {"build", COMMAND_BUILD},
    {"extract", COMMAND_EXTRACT}, {"demo-pack", COMMAND_DEMO_PACK}, {"words", COMMAND_WORDS},
    {"vocoder", COMMAND_VOCODER}, {"encode", COMMAND_ENCODE},       {"decode", COMMAND_DECODE}};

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

void addReadOptions(wxCmdLineParser& parser) {
    addDirOption(parser, READ_DIR);
    parser.AddOption(USER_OPTION, wxEmptyString,
                     wxT("read the voice files where the daemon run as this user would: the user's home "
                         "directory, then /etc/tallix/relaydeck"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

void addBaudOption(wxCmdLineParser& parser) {
    parser.AddOption(BAUD_OPTION, wxEmptyString,
                     wxT("the serial vocoder's baud rate (default 460800, USB sticks; 230400 for boards on a "
                         "Raspberry Pi's serial port)"),
                     wxCMD_LINE_VAL_NUMBER, wxCMD_LINE_PARAM_OPTIONAL);
}

void addModeOption(wxCmdLineParser& parser) {
    parser.AddOption(MODE_OPTION, wxEmptyString,
                     wxT("dstar (the default) or dmr: the kind of voice pack (TIME_ll_CC or DMR_ll_CC) and "
                         "the vocoder's rate"),
                     wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

void defineCommandLine(wxCmdLineParser& parser, COMMAND command) {
    parser.AddSwitch(HELP_SWITCH, wxT("help"), wxT("show this help and exit"), wxCMD_LINE_OPTION_HELP);
    switch (command) {
    case COMMAND_WORDS:
        parser.SetLogo(wxT("Lists every word key the announcements of LANGUAGE need, with the times that say "
                           "it:\nrecord each word as one DVTOOL file named after its key, then build."));
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_CHECK:
        parser.SetLogo(wxT("Checks a voice pack against every announcement (hours 0 to 23, minutes 0, 15, 30 "
                           "and 45):\nthe words its index lacks and the times each spoils, the index lines "
                           "the daemon refuses,\nand the longest transmission against the 3000-frame list. "
                           "\"all\" checks every pack\nwith the words of all languages sharing it. Exit "
                           "status 0 only when complete."));
        addReadOptions(parser);
        parser.AddParam(wxT("LANGUAGE|all"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_LIST:
        parser.SetLogo(wxT("Lists the words of a voice pack's index with their frames and seconds."));
        addReadOptions(parser);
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
        addReadOptions(parser);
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
    case COMMAND_VOCODER:
        parser.SetLogo(
            wxT("Asks what answers at VOCODER, a serial device (/dev/ttyUSB0) or a relay HOST[:PORT] "
                "(port\n2460 by default): its product id and version, and whether it takes the D-STAR "
                "rate\n(the DMR rate with -mode dmr). Exit status 0 only when an AMBE vocoder answers and "
                "takes\nthe rate."));
        addBaudOption(parser);
        addModeOption(parser);
        parser.AddParam(wxT("VOCODER"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_ENCODE:
        parser.SetLogo(
            wxT("Makes the voice pack of LANGUAGE through the AMBE vocoder at VOCODER: each word from "
                "its\nrecording in the -recordings folder (WORD.wav, WORD.flac, ... any rate, mono or "
                "stereo),\nthe others spoken by the speech synthesiser. The pack is written only when "
                "every word\nis encoded, then checked; on any failure an older pack stays as it was."));
        addDirOption(parser, wxT("write the voice files into this directory (default: the current one)"));
        parser.AddOption(RECORDINGS_OPTION, wxEmptyString,
                         wxT("a folder of recordings, one per word, named after the word's key"),
                         wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
        parser.AddOption(TEXTS_OPTION, wxEmptyString,
                         wxT("a file of \"KEY = text\" lines: what the synthesiser says for those keys"),
                         wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
        parser.AddSwitch(NO_SYNTHESIS_SWITCH, wxEmptyString,
                         wxT("synthesise nothing: every word needs a recording"), wxCMD_LINE_PARAM_OPTIONAL);
        addBaudOption(parser);
        addModeOption(parser);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("VOCODER"), wxCMD_LINE_VAL_STRING);
        break;
    case COMMAND_DECODE:
        parser.SetLogo(
            wxT("Turns words of the voice pack of LANGUAGE back into audio through the AMBE vocoder at "
                "VOCODER:\nOUTDIR/WORD.wav for each WORD given, or for every word of the pack, or with "
                "-time\nOUTDIR/HH-MM.wav, the whole announcement of that time (8 kHz mono WAV)."));
        addReadOptions(parser);
        parser.AddOption(TIME_OPTION, wxEmptyString, wxT("decode the announcement of this time (HH:MM)"),
                         wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
        addBaudOption(parser);
        addModeOption(parser);
        parser.AddParam(wxT("LANGUAGE"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("VOCODER"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("OUTDIR"), wxCMD_LINE_VAL_STRING);
        parser.AddParam(wxT("WORD"), wxCMD_LINE_VAL_STRING,
                        wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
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

// The -user option: the daemon's places for that user. False, with the reason shown, for a
// user the database does not know or -user given with -dir.
bool userOption(wxCmdLineParser& parser, CVoicesTool& tool) {
    wxString user;
    if (!parser.Found(USER_OPTION, &user))
        return true;
    if (parser.Found(DIR_OPTION)) {
        ::fprintf(stderr, "vesperon-voices: -dir and -user cannot be given together\n");
        return false;
    }
    wxString home;
    if (!CVoicesTool::userHome(user, home)) {
        ::fprintf(stderr, "vesperon-voices: there is no user \"%s\" in the user database\n",
                  static_cast<const char*>(user.utf8_str()));
        return false;
    }
    tool.setSearchPath(CVoicesTool::userSearchPath(home));
    return true;
}

// The -baud option, 460800 when not given; false, with the reason shown, for a bad one.
bool baudOption(wxCmdLineParser& parser, unsigned int& baud) {
    long value = static_cast<long>(VOCODER_DEFAULT_BAUD);
    if (parser.Found(BAUD_OPTION, &value) && (value <= 0L || value > 4000000L)) {
        ::fprintf(stderr, "vesperon-voices: invalid baud rate %ld\n", value);
        return false;
    }
    baud = static_cast<unsigned int>(value);
    return true;
}

// The -mode option, D-STAR when not given; false, with the reason and the usage shown, for
// a kind there is none of.
bool modeOption(wxCmdLineParser& parser, VOICE_MODE& mode) {
    wxString text;
    mode = VOICE_MODE_DSTAR;
    if (!parser.Found(MODE_OPTION, &text) || parseVoiceMode(text, mode))
        return true;
    ::fprintf(stderr, "vesperon-voices: invalid mode \"%s\": expected dstar or dmr\n",
              static_cast<const char*>(text.utf8_str()));
    parser.Usage();
    return false;
}

#ifdef VESPERON_AUDIO
bool encodeCommand(wxCmdLineParser& parser) {
    CEncodeRequest request;
    if (!modeOption(parser, request.mode) || !languageParam(parser, 0U, request.language) ||
        !baudOption(parser, request.baud))
        return false;
    request.vocoder = parser.GetParam(1U);
    parser.Found(DIR_OPTION, &request.directory);
    parser.Found(RECORDINGS_OPTION, &request.recordings);
    parser.Found(TEXTS_OPTION, &request.texts);
    request.synthesis = !parser.Found(NO_SYNTHESIS_SWITCH);
    CVoiceEncoder encoder(stdout, stderr);
    return encoder.run(request);
}

bool decodeCommand(wxCmdLineParser& parser) {
    CDecodeRequest request;
    if (!modeOption(parser, request.mode) || !languageParam(parser, 0U, request.language) ||
        !baudOption(parser, request.baud))
        return false;
    request.vocoder = parser.GetParam(1U);
    request.output = parser.GetParam(2U);
    for (size_t n = 3U; n < parser.GetParamCount(); n++)
        request.words.Add(parser.GetParam(n));
    wxString time;
    if (parser.Found(TIME_OPTION, &time)) {
        if (!request.words.IsEmpty()) {
            ::fprintf(stderr, "vesperon-voices: -time and words cannot be given together\n");
            return false;
        }
        if (!CVoiceDecoder::parseTime(time, request.hour, request.minute)) {
            ::fprintf(stderr, "vesperon-voices: invalid time \"%s\": expected HH:MM\n",
                      static_cast<const char*>(time.utf8_str()));
            return false;
        }
        request.time = true;
    }
    wxString dir, user;
    if (parser.Found(DIR_OPTION, &dir) && parser.Found(USER_OPTION, &user)) {
        ::fprintf(stderr, "vesperon-voices: -dir and -user cannot be given together\n");
        return false;
    }
    if (!dir.IsEmpty()) {
        request.packDirectories.Add(dir);
    } else {
        wxString home = wxGetHomeDir();
        if (parser.Found(USER_OPTION, &user) && !CVoicesTool::userHome(user, home)) {
            ::fprintf(stderr, "vesperon-voices: there is no user \"%s\" in the user database\n",
                      static_cast<const char*>(user.utf8_str()));
            return false;
        }
        request.packDirectories = CVoicesTool::userSearchPath(home);
    }
    CVoiceDecoder decoder(stdout, stderr);
    return decoder.run(request);
}
#else
bool noAudio(wxCmdLineParser& parser, const char* command) {
    VOICE_MODE mode;
    if (!modeOption(parser, mode))
        return false;
    ::fprintf(stderr,
              "vesperon-voices: this build has no audio support, so no %s (build with -DVESPERON_AUDIO=ON)\n",
              command);
    return false;
}
#endif

bool runCommand(wxCmdLineParser& parser, COMMAND command) {
    wxString dir;
    if (command == COMMAND_DEMO_PACK || command == COMMAND_WORDS || command == COMMAND_VOCODER ||
        !parser.Found(DIR_OPTION, &dir))
        dir.Clear();
    CVoicesTool tool(stdout, stderr, dir);
    if (command == COMMAND_CHECK || command == COMMAND_LIST || command == COMMAND_EXTRACT) {
        if (!userOption(parser, tool))
            return false;
    }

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
    case COMMAND_WORDS:
        return languageParam(parser, 0U, language) && tool.words(language);
    case COMMAND_DEMO_PACK: {
        if (parser.GetParamCount() > 1U && !languageParam(parser, 1U, language))
            return false;
        CVoicesTool demo(stdout, stderr, parser.GetParam(0U));
        return demo.demoPack(language);
    }
    case COMMAND_VOCODER: {
        unsigned int baud = VOCODER_DEFAULT_BAUD;
        VOICE_MODE mode = VOICE_MODE_DSTAR;
        return modeOption(parser, mode) && baudOption(parser, baud) &&
               CVocoderProbe(stdout, stderr).run(parser.GetParam(0U), baud, mode);
    }
#ifdef VESPERON_AUDIO
    case COMMAND_ENCODE:
        return encodeCommand(parser);
    case COMMAND_DECODE:
        return decodeCommand(parser);
#else
    case COMMAND_ENCODE:
        return noAudio(parser, "encode");
    case COMMAND_DECODE:
        return noAudio(parser, "decode");
#endif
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
    if (std::strcmp(argv[1], "-version") == 0) {
        ::printf("%s\n",
                 CBuildInfo::versionLine(VOICES_PROGRAM, std::string(wxString(VERSION).utf8_str())).c_str());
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
