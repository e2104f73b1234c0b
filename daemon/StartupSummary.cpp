// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/StartupSummary.h"

#include "announcer/DueMinutes.h"
#include "announcer/Vocabulary.h"
#include "config/SettingParser.h"
#include "dstar/HeaderData.h"

#include <arpa/inet.h>

namespace {
const unsigned int CALLSIGN_STEM_LENGTH = 7U;

wxString addressText(in_addr address) {
    if (address.s_addr == INADDR_NONE)
        return wxT("does not resolve");
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
        return wxT("?");
    return wxString::Format(wxT("resolves to %s"), wxString(text, wxConvLibc));
}

wxString localTimeText(time_t when) {
    struct tm tm;
    ::localtime_r(&when, &tm);
    return wxString::Format(wxT("%04d-%02d-%02d %02d:%02d:%02d"), tm.tm_year + 1900, tm.tm_mon + 1,
                            tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

SummaryLine message(const wxString& text) {
    return SummaryLine{wxLOG_Message, text};
}

SummaryLine warning(const wxString& text) {
    return SummaryLine{wxLOG_Warning, text};
}

const wxChar* const AMBE_EXTENSION = wxT(".ambe");
const wxChar* const INDEX_EXTENSION = wxT(".indx");
const wxChar* const DMR_STEM_PREFIX = wxT("DMR_");

// Why a DMR side that has every setting it needs still has nothing to say; empty when it has.
wxString dmrVoiceProblem(LANGUAGE language, FORMAT format, const wxString& ambePath,
                         const wxString& indexPath) {
    // DMR carries no text: a text-only configuration has nothing to send there.
    if (format == FORMAT_TEXT)
        return wxT("format ") + CSettingParser::formatName(format) + wxT(": not announcing on DMR");
    if (static_cast<unsigned int>(language) >= LANGUAGE_COUNT)
        return wxString::Format(wxT("no words for language %d: not announcing on DMR"),
                                static_cast<int>(language));
    if (ambePath.empty() || indexPath.empty()) {
        wxString code = CVesperonThread::voiceFileStem(language, VOICE_MODE_DMR);
        code.Replace(DMR_STEM_PREFIX, wxEmptyString, false);
        return wxString::Format(wxT("no DMR voice pack for %s: not announcing on DMR"), code);
    }
    return wxEmptyString;
}
} // namespace

wxString CStartupSummary::sentCallsign(const wxString& callsign) {
    wxString sent = callsign.Upper();
    sent.resize(CALLSIGN_STEM_LENGTH, wxT(' '));
    return sent + wxT(" ");
}

wxString CStartupSummary::nonAsciiCallsignWarning(const wxString& callsign) {
    bool ascii = true;
    for (const wxUniChar ch : callsign)
        ascii = ascii && ch.IsAscii();
    if (ascii)
        return wxEmptyString;

    wxString sent;
    for (const wxUniChar ch : sentCallsign(callsign)) {
        const unsigned char byte = CHeaderData::narrow(ch);
        if (byte >= 0x20U && byte < 0x7FU)
            sent += wxUniChar(byte);
        else
            sent += wxString::Format(wxT("\\x%02X"), static_cast<unsigned int>(byte));
    }
    return wxString::Format(wxT("The callsign \"%s\" has characters other than ASCII, which a D-STAR header "
                                "cannot carry; the headers carry \"%s\""),
                            callsign, sent);
}

wxString CStartupSummary::longCallsignWarning(const wxString& callsign) {
    // Blanks after it are cut without loss.
    if (wxString(callsign).Trim(true).length() <= CALLSIGN_STEM_LENGTH)
        return wxEmptyString;
    return wxString::Format(
        wxT("The callsign \"%s\" is longer than the %u characters a D-STAR header has for "
            "it; the headers carry \"%s\""),
        callsign, CALLSIGN_STEM_LENGTH, sentCallsign(callsign));
}

wxString CStartupSummary::longDMRCallsignWarning(const CDMRSettings& settings) {
    const wxString& callsign = settings.getStationCallsign();
    if (!settings.getCallsignSetting().empty() ||
        wxString(callsign).Trim(true).length() <= DMR_CALLSIGN_LENGTH)
        return wxEmptyString;
    return wxString::Format(
        wxT("The callsign \"%s\" is longer than the %u characters of the DMR configuration "
            "packet, which carries \"%s\"; dmrCallsign sets another"),
        callsign, static_cast<unsigned int>(DMR_CALLSIGN_LENGTH), settings.getCallsign());
}

SummaryLines CStartupSummary::configuration(const CVesperonConfig& config, in_addr resolved) {
    SummaryLines lines;
    const wxString path = config.getFullPath();
    switch (config.getFileState()) {
    case CONFIG_FILE_READ:
        lines.push_back(message(wxString::Format(wxT("Configuration read from %s"), path)));
        break;
    case CONFIG_FILE_MISSING:
        lines.push_back(
            warning(wxString::Format(wxT("Configuration file %s not found, using the defaults"), path)));
        break;
    default:
        lines.push_back(
            warning(wxString::Format(wxT("Configuration file %s cannot be read, using the defaults"), path)));
        break;
    }

    wxString callsign, address;
    bool send[5];
    config.getGateway(callsign, send[0], send[1], send[2], send[3], send[4], address);
    LANGUAGE language;
    FORMAT format;
    INTERVAL interval;
    config.getAnnouncements(language, format, interval);
    uint32_t hours;
    unsigned int delay;
    bool clockSync;
    config.getSchedule(hours, delay, clockSync);

    wxString modules;
    for (unsigned int module = 0U; module < 5U; module++) {
        if (send[module])
            modules += wxChar(wxT('A') + module);
    }

    lines.push_back(message(wxString::Format(
        wxT("Settings: callsign \"%s\", modules %s, gateway %s (%s), language %s, format %s, interval %s, "
            "hours %s, delay %u s, clocksync %s"),
        sentCallsign(callsign), modules.empty() ? wxString(wxT("none")) : modules, address,
        addressText(resolved), CSettingParser::languageName(language), CSettingParser::formatName(format),
        CSettingParser::intervalName(interval), CSettingParser::hoursText(hours), delay,
        clockSync ? wxT("1 (only while the clock is synchronised)") : wxT("0 (off)"))));

    for (const wxString& text : config.getWarnings())
        lines.push_back(warning(text));
    // A DMR-only station announces all the same: the line says what it does not do.
    if (modules.empty())
        lines.push_back(
            warning(config.getDMR().isOn()
                        ? wxT("No module is enabled (sendA to sendE), nothing will be sent on D-STAR")
                        : wxT("No module is enabled (sendA to sendE), nothing will be sent")));
    if (wxString(callsign).Trim(true).Trim(false).empty())
        lines.push_back(warning(wxT("No callsign is set, the headers will carry blanks")));
    // Only where headers go out: a DMR-only station's callsign is the DMR side's.
    const wxString cut = longCallsignWarning(callsign);
    if (!modules.empty() && !cut.empty())
        lines.push_back(warning(cut));
    const wxString nonAscii = nonAsciiCallsignWarning(callsign);
    if (!nonAscii.empty())
        lines.push_back(warning(nonAscii));

    return lines;
}

SummaryLines CStartupSummary::voice(const CVesperonThread& thread) {
    SummaryLines lines;
    // A fallback to text has been reported by the loading itself.
    if (thread.getFormat() == FORMAT_TEXT) {
        lines.push_back(message(wxT("Text only: no voice files are used")));
        return lines;
    }

    const LANGUAGE language = thread.getLanguage();
    const wxString stem = CVesperonThread::voiceFileStem(language);
    // The pause is the library's own entry, not a word of the file.
    const size_t words = thread.getWordCount();
    lines.push_back(message(wxString::Format(wxT("Voice files %s.ambe and %s.indx loaded, %u words"), stem,
                                             stem, static_cast<unsigned int>(words))));

    // Words the pack lacks have been named by the loading itself.
    return lines;
}

SummaryLines CStartupSummary::dmr(const CDMRSettings& settings, LANGUAGE language, FORMAT format,
                                  const wxString& ambePath, const wxString& indexPath) {
    SummaryLines lines;
    if (settings.getMode() == DMR_OFF) {
        lines.push_back(message(wxT("DMR: off")));
        return lines;
    }
    if (!settings.isOn()) {
        lines.push_back(warning(wxString::Format(wxT("DMR: off (%s)"), settings.offReason())));
        lines.push_back(warning(settings.offWarning()));
        return lines;
    }

    wxString text = wxString::Format(
        wxT("DMR: %s %s:%u, id %lu, callsign \"%s\", talkgroup %lu slot %u, colour code %u, source %lu, "),
        settings.getMode() == DMR_MASTER ? wxT("master on") : wxT("peer of"), settings.getHost(),
        settings.getPort(), static_cast<unsigned long>(settings.getId()), settings.getCallsign(),
        static_cast<unsigned long>(settings.getTalkgroup()), settings.getSlot(), settings.getColourCode(),
        static_cast<unsigned long>(settings.getSource()));
    const wxString problem = dmrVoiceProblem(language, format, ambePath, indexPath);
    if (problem.empty()) {
        lines.push_back(message(text + wxString::Format(wxT("voice from %s and %s"), ambePath, indexPath)));
    } else {
        lines.push_back(warning(text + problem));
    }
    if (settings.getPassword().empty())
        lines.push_back(warning(wxT("No dmrPassword is set: the DMR login uses an empty password")));
    const wxString cut = longDMRCallsignWarning(settings);
    if (!cut.empty())
        lines.push_back(warning(cut));
    return lines;
}

SummaryLines CStartupSummary::dmr(const CVesperonConfig& config, const CVesperonThread& thread) {
    // The language and format as configured: the announcer falls back to text when the
    // D-STAR voice files are missing, which says nothing about the DMR ones.
    LANGUAGE language;
    FORMAT format;
    INTERVAL interval;
    config.getAnnouncements(language, format, interval);

    const CDMRSettings settings = config.getDMR();
    wxString ambePath, indexPath;
    if (settings.isOn()) {
        const wxString stem = CVesperonThread::voiceFileStem(language, VOICE_MODE_DMR);
        if (!thread.findVoiceFile(stem + AMBE_EXTENSION, ambePath))
            ambePath.clear();
        if (!thread.findVoiceFile(stem + INDEX_EXTENSION, indexPath))
            indexPath.clear();
    }
    return dmr(settings, language, format, ambePath, indexPath);
}

SummaryLines CStartupSummary::dmrListening(const wxString& problem) {
    SummaryLines lines;
    if (!problem.empty())
        lines.push_back(warning(wxT("DMR: ") + problem));
    return lines;
}

time_t CStartupSummary::nextTime(const CSchedule& schedule, time_t now, int64_t lastHandled) {
    // Walks real minutes as the loop does, each converted to local time, so that a change of
    // the UTC offset on the way is taken as it will come.
    const int64_t start = CDueMinutes::nextStart(schedule, lastHandled, static_cast<int64_t>(now));
    return start == CDueMinutes::NO_MINUTE ? static_cast<time_t>(-1) : static_cast<time_t>(start);
}

SummaryLines CStartupSummary::next(const CSchedule& schedule, bool anyModule, time_t now,
                                   int64_t lastHandled) {
    SummaryLines lines;
    if (!anyModule) {
        lines.push_back(message(wxT("No announcement will be sent: no module is enabled")));
        return lines;
    }

    const time_t when = nextTime(schedule, now, lastHandled);
    if (when == static_cast<time_t>(-1)) {
        lines.push_back(message(wxString::Format(wxT("No announcement will be made: interval %s"),
                                                 CSettingParser::intervalName(schedule.getInterval()))));
        return lines;
    }

    wxString text = wxString::Format(wxT("Next announcement at %s local time"), localTimeText(when));
    if (schedule.getClockSync())
        text += wxT(", if the clock is synchronised then");
    lines.push_back(message(text));
    return lines;
}

void CStartupSummary::log(const SummaryLines& lines) {
    for (const SummaryLine& line : lines) {
        if (line.level == wxLOG_Warning)
            wxLogWarning(wxT("%s"), line.text);
        else
            wxLogMessage(wxT("%s"), line.text);
    }
}
