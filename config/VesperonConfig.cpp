// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/VesperonConfig.h"

#include "config/SettingParser.h"

#include <wx/convauto.h>
#include <wx/log.h>
#include <wx/textfile.h>

namespace {

const wxChar* const FILE_NAME = wxT("vesperon");

// The keys in the order they are matched and written.
const wxChar* const KEY_CALLSIGN = wxT("callsign");
const wxChar* const KEY_SEND_A = wxT("sendA");
const wxChar* const KEY_SEND_B = wxT("sendB");
const wxChar* const KEY_SEND_C = wxT("sendC");
const wxChar* const KEY_SEND_D = wxT("sendD");
const wxChar* const KEY_SEND_E = wxT("sendE");
const wxChar* const KEY_ADDRESS = wxT("address");
const wxChar* const KEY_LANGUAGE = wxT("language");
const wxChar* const KEY_FORMAT = wxT("format");
const wxChar* const KEY_INTERVAL = wxT("interval");
const wxChar* const KEY_WINDOW_X = wxT("windowX");
const wxChar* const KEY_WINDOW_Y = wxT("windowY");
// Later keys, written only when they differ from their defaults so that an older file
// written back stays as it was. The DMR keys are all optional and DMR is off without them.
const wxChar* const KEY_CLOCKSYNC = wxT("clocksync");
const wxChar* const KEY_HOURS = wxT("hours");
const wxChar* const KEY_DELAY = wxT("delay");
const wxChar* const KEY_DMR = wxT("dmr");
const wxChar* const KEY_DMR_ADDRESS = wxT("dmrAddress");
const wxChar* const KEY_DMR_PORT = wxT("dmrPort");
const wxChar* const KEY_DMR_PASSWORD = wxT("dmrPassword");
const wxChar* const KEY_DMR_ID = wxT("dmrId");
const wxChar* const KEY_DMR_SOURCE = wxT("dmrSource");
const wxChar* const KEY_DMR_TALKGROUP = wxT("dmrTalkgroup");
const wxChar* const KEY_DMR_SLOT = wxT("dmrSlot");
const wxChar* const KEY_DMR_COLOUR_CODE = wxT("dmrColourCode");
const wxChar* const KEY_DMR_CALLSIGN = wxT("dmrCallsign");

const wxChar* const KNOWN_KEYS[] = {
    KEY_CALLSIGN,   KEY_SEND_A,        KEY_SEND_B,    KEY_SEND_C,          KEY_SEND_D,
    KEY_SEND_E,     KEY_ADDRESS,       KEY_LANGUAGE,  KEY_FORMAT,          KEY_INTERVAL,
    KEY_WINDOW_X,   KEY_WINDOW_Y,      KEY_CLOCKSYNC, KEY_HOURS,           KEY_DELAY,
    KEY_DMR,        KEY_DMR_ADDRESS,   KEY_DMR_PORT,  KEY_DMR_PASSWORD,    KEY_DMR_ID,
    KEY_DMR_SOURCE, KEY_DMR_TALKGROUP, KEY_DMR_SLOT,  KEY_DMR_COLOUR_CODE, KEY_DMR_CALLSIGN};
const wxChar* const MODULE_KEYS[] = {KEY_SEND_A, KEY_SEND_B, KEY_SEND_C, KEY_SEND_D, KEY_SEND_E};

const wxChar* const DEFAULT_ADDRESS = wxT("127.0.0.1");

const uint32_t MAX_PORT = 65535U;

// A DMR key that takes a number: its range, what a value outside it is called and what is
// used instead (the key's default, as for the other newer keys).
struct DMRNumberKey {
    const wxChar* key;
    uint32_t min;
    uint32_t max;
    uint32_t fallback;
    const wxChar* problem;
    const wxChar* used;
    void (*set)(CDMRSettings& settings, uint32_t value);
};

const DMRNumberKey DMR_NUMBER_KEYS[] = {
    {KEY_DMR, static_cast<uint32_t>(DMR_OFF), static_cast<uint32_t>(DMR_PEER), static_cast<uint32_t>(DMR_OFF),
     wxT("is not 0 (off), 1 (master) or 2 (peer)"), wxT("the default 0 (off)"),
     [](CDMRSettings& s, uint32_t v) { s.setMode(static_cast<DMR_MODE>(v)); }},
    {KEY_DMR_PORT, 1U, MAX_PORT, DMR_DEFAULT_PORT, wxT("is not a port from 1 to 65535"),
     wxT("the default 62131"), [](CDMRSettings& s, uint32_t v) { s.setPort(v); }},
    {KEY_DMR_ID, 1U, DMR_MAX_PEER_ID, 0U, wxT("is not an id from 1 to 4294967295"), wxT("the default, none,"),
     [](CDMRSettings& s, uint32_t v) { s.setId(v); }},
    {KEY_DMR_SOURCE, 1U, DMR_MAX_RADIO_ID, 0U, wxT("is not a radio id from 1 to 16777215"),
     wxT("the default, dmrId,"), [](CDMRSettings& s, uint32_t v) { s.setSource(v); }},
    {KEY_DMR_TALKGROUP, 1U, DMR_MAX_RADIO_ID, DMR_DEFAULT_TALKGROUP,
     wxT("is not a talkgroup from 1 to 16777215"), wxT("the default 9"),
     [](CDMRSettings& s, uint32_t v) { s.setTalkgroup(v); }},
    {KEY_DMR_SLOT, 1U, 2U, DMR_DEFAULT_SLOT, wxT("is not 1 or 2"), wxT("the default 2"),
     [](CDMRSettings& s, uint32_t v) { s.setSlot(v); }},
    {KEY_DMR_COLOUR_CODE, 0U, DMR_MAX_COLOUR_CODE, DMR_DEFAULT_COLOUR_CODE,
     wxT("is not a number from 0 to 15"), wxT("the default 1"),
     [](CDMRSettings& s, uint32_t v) { s.setColourCode(v); }},
};

const DMRNumberKey* findDMRNumberKey(const wxString& key) {
    for (const DMRNumberKey& entry : DMR_NUMBER_KEYS) {
        if (key == entry.key)
            return &entry;
    }
    return nullptr;
}

// The longest byte-order mark (UTF-32). A file longer than this that still yields no line at
// all could not be decoded: wxTextFile then reports success with an empty text.
const wxULongLong MAX_BOM_LENGTH = 4U;

// Whatever the conversion manages to read is used, even when it reports failure ("1x" is 1),
// and a value that does not start with a number is 0. Read in 64 bits on every machine, so
// that a number beyond 32 bits gives the same setting on a 32-bit board as on a PC.
long long toInteger(const wxString& value) {
    wxLongLong_t number = 0;
    if (!value.ToLongLong(&number, 10)) {
        // Deliberately ignored: a partial parse has already stored its number.
    }
    return number;
}

bool toFlag(const wxString& value) {
    return toInteger(value) == 1LL;
}

// A key as an operator may have meant it: no blanks, any case.
wxString looseKey(const wxString& key) {
    wxString loose;
    for (wxString::const_iterator it = key.begin(); it != key.end(); ++it) {
        if (*it != wxT(' ') && *it != wxT('\t'))
            loose += *it;
    }
    return loose.Lower();
}

// The known key that `key` differs from only by blanks or case; empty when there is none.
wxString suggestKey(const wxString& key) {
    const wxString loose = looseKey(key);
    for (const wxChar* known : KNOWN_KEYS) {
        if (looseKey(known) == loose)
            return known;
    }
    return wxString();
}

wxString makeTextLine(const wxChar* key, const wxString& value) {
    return wxString::Format(wxT("%s=%s"), key, value);
}

wxString makeNumberLine(const wxChar* key, int value) {
    return wxString::Format(wxT("%s=%d"), key, value);
}

wxString makeUnsignedLine(const wxChar* key, uint32_t value) {
    return wxString::Format(wxT("%s=%lu"), key, static_cast<unsigned long>(value));
}

wxString makeFlagLine(const wxChar* key, bool value) {
    return makeNumberLine(key, value ? 1 : 0);
}

} // namespace

CVesperonConfig::CVesperonConfig(const wxString& directory, const wxString& name)
    : m_fileName(makeFileName(directory, name)), m_callsign(), m_sendA(false), m_sendB(false), m_sendC(false),
      m_sendD(false), m_sendE(false), m_address(DEFAULT_ADDRESS), m_language(LANGUAGE_EN_GB_1),
      m_format(FORMAT_VOICE_1), m_interval(INTERVAL_15_MINUTES), m_x(-1), m_y(-1), m_hours(EVERY_HOUR_MASK),
      m_delay(0U), m_clockSync(false), m_dmr(), m_fileState(CONFIG_FILE_MISSING), m_empty(false),
      m_warnings() {
    read();
}

CVesperonConfig::~CVesperonConfig() {}

wxFileName CVesperonConfig::makeFileName(const wxString& directory, const wxString& name) {
    wxString fileName = FILE_NAME;
    if (!name.empty())
        fileName += wxT("_") + name;

    if (directory.empty())
        return wxFileName(fileName);

    // Joined as text rather than with wxFileName(directory, name): an instance name holding a
    // path separator would trip an assertion there and silently drop the directory.
    wxString path = directory;
    if (!path.EndsWith(wxFILE_SEP_PATH))
        path += wxFILE_SEP_PATH;
    return wxFileName(path + fileName);
}

void CVesperonConfig::read() {
    // A missing file is the normal case of a fresh installation: the defaults stand, silently.
    // Anything else at the path (a directory, say) is present but unreadable.
    if (!m_fileName.Exists())
        return;

    wxTextFile file;
    if (!openForReading(file)) {
        m_fileState = CONFIG_FILE_UNREADABLE;
        wxLogError(wxT("Cannot open the config file - %s"), m_fileName.GetFullPath());
        return;
    }

    m_fileState = CONFIG_FILE_READ;
    m_empty = true;
    wxArrayString lines;
    for (size_t i = 0U; i < file.GetLineCount(); i++) {
        lines.Add(file.GetLine(i));
        if (!wxString(file.GetLine(i)).Trim(true).Trim(false).empty())
            m_empty = false;
    }
    file.Close();

    parseLines(lines);
}

void CVesperonConfig::parseLines(const wxArrayString& lines, unsigned int firstLine) {
    for (size_t i = 0U; i < lines.GetCount(); i++)
        parseLine(lines[i], firstLine + static_cast<unsigned int>(i));
}

bool CVesperonConfig::openForReading(wxTextFile& file) const {
    // wxTextFile reports its own failures in its own words; the daemon's log gets ours.
    wxLogNull noLog;

    if (!isRegularFile())
        return false;

    if (!file.Open(m_fileName.GetFullPath(), wxConvAuto()))
        return false;

    // wxTextFile reports success with an empty text when the bytes cannot be decoded
    // (a truncated UTF-16 file, say); that file is unreadable, not empty.
    if (file.GetLineCount() == 0U) {
        const wxULongLong size = m_fileName.GetSize();
        if (size == wxInvalidSize || size > MAX_BOM_LENGTH)
            return false;
    }

    return true;
}

// Only a regular file is ever opened: wxFile takes a directory's size as huge and tries to
// allocate it, a FIFO blocks the open and a device may never end.
bool CVesperonConfig::isRegularFile() const {
    return m_fileName.FileExists();
}

void CVesperonConfig::parseLine(const wxString& line, unsigned int number) {
    // Only a '#' in the very first column makes a comment; nothing is trimmed anywhere.
    if (line.StartsWith(wxT("#")))
        return;

    const int equals = line.Find(wxT('='));
    if (equals == wxNOT_FOUND) {
        if (!wxString(line).Trim(true).Trim(false).empty())
            m_warnings.Add(wxString::Format(wxT("Line %u of the configuration has no \"=\", ignored: \"%s\""),
                                            number, line));
        return;
    }

    const size_t split = static_cast<size_t>(equals);
    applySetting(line.Left(split), line.Mid(split + 1U), number);
}

void CVesperonConfig::warnValue(const wxString& key, const wxString& value, unsigned int number,
                                const wxString& problem, const wxString& used) {
    m_warnings.Add(wxString::Format(wxT("The value \"%s\" of %s on line %u %s; %s will be used"), value, key,
                                    number, problem, used));
}

// Values keep the meaning they have always had; a value that was plainly not meant that way
// is reported with what it does.
void CVesperonConfig::checkSetting(const wxString& key, const wxString& value, unsigned int number) {
    long parsed = 0L;
    const bool isNumber = CSettingParser::isInteger(value, parsed);
    // As the setting reads it: in 64 bits, so that a 32-bit board does not say "on" of a
    // number beyond 32 bits that it reads as off.
    const long long used = toInteger(value);

    for (unsigned int module = 0U; module < 5U; module++) {
        if (key != MODULE_KEYS[module])
            continue;
        if (!isNumber || (parsed != 0L && parsed != 1L)) {
            const wxChar letter = static_cast<wxChar>(wxT('A') + module);
            warnValue(key, value, number, wxT("is not 0 or 1"),
                      used == 1LL ? wxString::Format(wxT("1 (module %c on)"), letter)
                                  : wxString::Format(wxT("0 (module %c off)"), letter));
        }
        return;
    }

    if (key == KEY_LANGUAGE && (!isNumber || parsed < 0L || parsed >= static_cast<long>(LANGUAGE_COUNT)))
        warnValue(key, value, number, wxT("is not a number from 0 to 11"),
                  CSettingParser::languageName(toLanguage(used)));
    else if (key == KEY_FORMAT && (!isNumber || parsed < 0L || parsed > static_cast<long>(FORMAT_TEXT)))
        warnValue(key, value, number, wxT("is not a number from 0 to 2"),
                  CSettingParser::formatName(toFormat(used)));
    else if (key == KEY_INTERVAL &&
             (!isNumber || parsed < 0L || parsed > static_cast<long>(INTERVAL_60_MINUTES)))
        warnValue(key, value, number, wxT("is not a number from 0 to 2"),
                  CSettingParser::intervalName(toInterval(used)));
}

void CVesperonConfig::applySchedule(const wxString& key, const wxString& value, unsigned int number) {
    if (key == KEY_CLOCKSYNC) {
        if (!CSettingParser::parseSwitch(value, m_clockSync)) {
            m_clockSync = false;
            warnValue(key, value, number, wxT("is not 0 or 1"),
                      wxT("the default 0 (announce whatever the clock)"));
        }
    } else if (key == KEY_HOURS) {
        if (!CSettingParser::parseHours(value, m_hours)) {
            m_hours = EVERY_HOUR_MASK;
            warnValue(key, value, number, wxT("is not a list of hours 0 to 23 and ranges such as 7-22"),
                      wxT("the default, every hour,"));
        }
    } else if (key == KEY_DELAY) {
        if (!CSettingParser::parseDelay(value, m_delay)) {
            m_delay = 0U;
            warnValue(key, value, number, wxT("is not a number of seconds from 0 to 59"),
                      wxT("the default 0"));
        }
    }
}

bool CVesperonConfig::applyDMR(const wxString& key, const wxString& value, unsigned int number) {
    const DMRNumberKey* numberKey = findDMRNumberKey(key);
    if (numberKey != nullptr) {
        uint32_t parsed = 0U;
        if (!CSettingParser::parseNumber(value, numberKey->min, numberKey->max, parsed)) {
            parsed = numberKey->fallback;
            warnValue(key, value, number, numberKey->problem, numberKey->used);
        }
        numberKey->set(m_dmr, parsed);
    } else if (key == KEY_DMR_ADDRESS) {
        m_dmr.setAddress(value);
    } else if (key == KEY_DMR_PASSWORD) {
        m_dmr.setPassword(value);
    } else if (key == KEY_DMR_CALLSIGN) {
        m_dmr.setCallsign(value);
        if (value.length() > DMR_CALLSIGN_LENGTH)
            warnValue(key, value, number,
                      wxT("is longer than the 8 characters of the DMR configuration packet"),
                      wxString::Format(wxT("\"%s\""), CDMRSettings::packetCallsign(value)));
    } else {
        return false;
    }
    return true;
}

void CVesperonConfig::applySetting(const wxString& key, const wxString& value, unsigned int number) {
    checkSetting(key, value, number);

    if (key == KEY_CALLSIGN)
        m_callsign = value;
    else if (key == KEY_SEND_A)
        m_sendA = toFlag(value);
    else if (key == KEY_SEND_B)
        m_sendB = toFlag(value);
    else if (key == KEY_SEND_C)
        m_sendC = toFlag(value);
    else if (key == KEY_SEND_D)
        m_sendD = toFlag(value);
    else if (key == KEY_SEND_E)
        m_sendE = toFlag(value);
    else if (key == KEY_ADDRESS)
        m_address = value;
    else if (key == KEY_LANGUAGE)
        m_language = toLanguage(toInteger(value));
    else if (key == KEY_FORMAT)
        m_format = toFormat(toInteger(value));
    else if (key == KEY_INTERVAL)
        m_interval = toInterval(toInteger(value));
    else if (key == KEY_WINDOW_X)
        m_x = static_cast<int>(toInteger(value));
    else if (key == KEY_WINDOW_Y)
        m_y = static_cast<int>(toInteger(value));
    else if (key == KEY_CLOCKSYNC || key == KEY_HOURS || key == KEY_DELAY)
        applySchedule(key, value, number);
    else if (!applyDMR(key, value, number))
        warnUnknownKey(key, number);
}

void CVesperonConfig::warnUnknownKey(const wxString& key, unsigned int number) {
    const wxString suggestion = suggestKey(key);
    wxString text = wxString::Format(wxT("Unknown key \"%s\" on line %u, ignored"), key, number);
    if (!suggestion.empty())
        text += wxString::Format(wxT("; did you mean `%s`?"), suggestion);
    m_warnings.Add(text);
}

void CVesperonConfig::getGateway(wxString& callsign, bool& sendA, bool& sendB, bool& sendC, bool& sendD,
                                 bool& sendE, wxString& address) const {
    callsign = m_callsign;
    sendA = m_sendA;
    sendB = m_sendB;
    sendC = m_sendC;
    sendD = m_sendD;
    sendE = m_sendE;
    address = m_address;
}

void CVesperonConfig::setGateway(const wxString& callsign, bool sendA, bool sendB, bool sendC, bool sendD,
                                 bool sendE, const wxString& address) {
    m_callsign = callsign;
    m_sendA = sendA;
    m_sendB = sendB;
    m_sendC = sendC;
    m_sendD = sendD;
    m_sendE = sendE;
    m_address = address;
}

void CVesperonConfig::getAnnouncements(LANGUAGE& language, FORMAT& format, INTERVAL& interval) const {
    language = m_language;
    format = m_format;
    interval = m_interval;
}

void CVesperonConfig::setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval) {
    m_language = language;
    m_format = format;
    m_interval = interval;
}

void CVesperonConfig::getSchedule(uint32_t& hours, unsigned int& delay, bool& clockSync) const {
    hours = m_hours;
    delay = m_delay;
    clockSync = m_clockSync;
}

void CVesperonConfig::setSchedule(uint32_t hours, unsigned int delay, bool clockSync) {
    m_hours = hours & EVERY_HOUR_MASK;
    m_delay = delay;
    m_clockSync = clockSync;
}

CDMRSettings CVesperonConfig::getDMR() const {
    CDMRSettings settings = m_dmr;
    settings.setStationCallsign(m_callsign);
    return settings;
}

void CVesperonConfig::setDMR(const CDMRSettings& settings) {
    m_dmr = settings;
}

void CVesperonConfig::getPosition(int& x, int& y) const {
    x = m_x;
    y = m_y;
}

void CVesperonConfig::setPosition(int x, int y) {
    m_x = x;
    m_y = y;
}

void CVesperonConfig::writeDMR(wxTextFile& file) const {
    if (m_dmr.getMode() != DMR_OFF)
        file.AddLine(makeNumberLine(KEY_DMR, static_cast<int>(m_dmr.getMode())));
    if (!m_dmr.getAddress().empty())
        file.AddLine(makeTextLine(KEY_DMR_ADDRESS, m_dmr.getAddress()));
    if (m_dmr.getPort() != DMR_DEFAULT_PORT)
        file.AddLine(makeUnsignedLine(KEY_DMR_PORT, m_dmr.getPort()));
    if (!m_dmr.getPassword().empty())
        file.AddLine(makeTextLine(KEY_DMR_PASSWORD, m_dmr.getPassword()));
    if (m_dmr.getId() != 0U)
        file.AddLine(makeUnsignedLine(KEY_DMR_ID, m_dmr.getId()));
    if (m_dmr.getSourceSetting() != 0U)
        file.AddLine(makeUnsignedLine(KEY_DMR_SOURCE, m_dmr.getSourceSetting()));
    if (m_dmr.getTalkgroup() != DMR_DEFAULT_TALKGROUP)
        file.AddLine(makeUnsignedLine(KEY_DMR_TALKGROUP, m_dmr.getTalkgroup()));
    if (m_dmr.getSlot() != DMR_DEFAULT_SLOT)
        file.AddLine(makeUnsignedLine(KEY_DMR_SLOT, m_dmr.getSlot()));
    if (m_dmr.getColourCode() != DMR_DEFAULT_COLOUR_CODE)
        file.AddLine(makeUnsignedLine(KEY_DMR_COLOUR_CODE, m_dmr.getColourCode()));
    if (!m_dmr.getCallsignSetting().empty())
        file.AddLine(makeTextLine(KEY_DMR_CALLSIGN, m_dmr.getCallsignSetting()));
}

bool CVesperonConfig::write() {
    const wxString path = m_fileName.GetFullPath();
    wxTextFile file(path);

    if (m_fileName.Exists()) {
        bool opened = false;
        if (isRegularFile()) {
            wxLogNull noLog;
            opened = file.Open(wxConvAuto());
        }
        if (!opened) {
            wxLogError(wxT("Cannot open the config file - %s"), path);
            return false;
        }
    } else {
        bool created;
        {
            wxLogNull noLog;
            created = file.Create();
        }
        if (!created) {
            wxLogError(wxT("Cannot create the config file - %s"), path);
            return false;
        }
    }

    // Comments, unknown keys and the old order are not kept.
    file.Clear();

    file.AddLine(makeTextLine(KEY_CALLSIGN, m_callsign));
    file.AddLine(makeFlagLine(KEY_SEND_A, m_sendA));
    file.AddLine(makeFlagLine(KEY_SEND_B, m_sendB));
    file.AddLine(makeFlagLine(KEY_SEND_C, m_sendC));
    file.AddLine(makeFlagLine(KEY_SEND_D, m_sendD));
    file.AddLine(makeFlagLine(KEY_SEND_E, m_sendE));
    file.AddLine(makeTextLine(KEY_ADDRESS, m_address));
    file.AddLine(makeNumberLine(KEY_LANGUAGE, static_cast<int>(m_language)));
    file.AddLine(makeNumberLine(KEY_FORMAT, static_cast<int>(m_format)));
    file.AddLine(makeNumberLine(KEY_INTERVAL, static_cast<int>(m_interval)));
    file.AddLine(makeNumberLine(KEY_WINDOW_X, m_x));
    file.AddLine(makeNumberLine(KEY_WINDOW_Y, m_y));
    if (m_clockSync)
        file.AddLine(makeFlagLine(KEY_CLOCKSYNC, m_clockSync));
    if (m_hours != EVERY_HOUR_MASK)
        file.AddLine(makeTextLine(KEY_HOURS, CSettingParser::hoursText(m_hours)));
    if (m_delay != 0U)
        file.AddLine(makeNumberLine(KEY_DELAY, static_cast<int>(m_delay)));
    writeDMR(file);

    bool written;
    {
        wxLogNull noLog;
        written = file.Write(wxTextFileType_Unix, wxConvUTF8);
    }
    file.Close();

    if (!written) {
        wxLogError(wxT("Cannot write the config file - %s"), path);
        return false;
    }

    return true;
}
