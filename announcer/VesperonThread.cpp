// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/VesperonThread.h"

#include <cstring>
#include <ctime>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
const unsigned int POLL_INTERVAL_MS = 450U;
const unsigned int WAIT_INTERVAL_MS = 500U;
const wxChar MODULE_LETTERS[] = wxT("ABCDE");
const unsigned int CALLSIGN_STEM_LENGTH = 7U;
} // namespace

CVesperonThread::CVesperonThread()
    : m_socket(wxEmptyString, 0U), m_callsign(), m_gwyCallsign(), m_address(), m_language(LANGUAGE_EN_GB_1),
      m_format(FORMAT_VOICE_1), m_interval(INTERVAL_15_MINUTES), m_voiceDirectories(),
      m_systemVoiceDirectory(VOICE_SYSTEM_DIR), m_ambe(), m_ambeLength(0U), m_index(), m_seqNo(0U),
      m_slowHeader(false), m_frameCount(0U), m_encoder(), m_frames(FRAME_LIST_LENGTH), m_killed(false),
      m_reload(false), m_reloadHandler(), m_hours(EVERY_HOUR_MASK), m_delay(0U), m_clockSync(false),
      m_prepared(false), m_unsynchronised(false), m_clockUnknownReported(false), m_sendFailure() {
    m_address.s_addr = INADDR_NONE;
    m_encoder.reset();
}

CVesperonThread::~CVesperonThread() {
    clearIndex();
    m_encoder.reset();
}

void CVesperonThread::clearIndex() {
    m_index.clear();
    for (CIndexList_t::iterator it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        delete it->second;
    m_indexMap.clear();
    m_indexMapMade = false;
}

bool CVesperonThread::setGateway(const wxString& callsign, bool sendA, bool sendB, bool sendC, bool sendD,
                                 bool sendE, const wxString& address) {
    m_callsign = callsign;
    m_callsign.resize(CALLSIGN_STEM_LENGTH, wxT(' '));

    m_gwyCallsign = m_callsign + wxT("G");

    const bool enabled[MODULE_COUNT] = {sendA, sendB, sendC, sendD, sendE};
    for (unsigned int module = 0U; module < MODULE_COUNT; module++)
        m_moduleCallsign[module] = enabled[module] ? m_callsign + MODULE_LETTERS[module] : wxString();

    m_callsign.Append(wxT(' '));

    m_gatewayName = address;
    m_address = CUDPReaderWriter::lookup(address);

    return m_socket.open();
}

void CVesperonThread::setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval) {
    m_language = language;
    m_format = format;
    m_interval = interval;
    // New settings may need other voice files, or voice again after a fallback to text.
    m_prepared = false;
}

void CVesperonThread::setSchedule(uint32_t hours, unsigned int delay, bool clockSync) {
    m_hours = hours;
    m_delay = delay;
    m_clockSync = clockSync;
    if (!clockSync)
        m_unsynchronised = false;
}

bool CVesperonThread::isDue(INTERVAL interval, unsigned int minute) {
    return CSchedule::isDueMinute(interval, minute);
}

bool CVesperonThread::hasModules() const {
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (!m_moduleCallsign[module].IsEmpty())
            return true;
    }
    return false;
}

void CVesperonThread::requestReload() {
    m_reload.store(true);
}

void CVesperonThread::takeReload() {
    if (m_reload.exchange(false) && m_reloadHandler)
        m_reloadHandler();
}

CLOCK_STATE CVesperonThread::clockState() {
    int error = 0;
    const CLOCK_STATE state = CClockState::read(error);
    if (state == CLOCK_UNKNOWN && !m_clockUnknownReported) {
        // Typically a sandbox that denies the call. Staying silent for good would be worse
        // than announcing a clock that may be wrong, so this counts as synchronised.
        wxLogWarning(wxT("Cannot read whether the clock is synchronised (ntp_adjtime: %s), announcing as if "
                         "it were"),
                     wxString(::strerror(error), wxConvLibc));
        m_clockUnknownReported = true;
    }
    return state;
}

bool CVesperonThread::handleMinute(unsigned int hour, unsigned int minute, unsigned int second) {
    const CSchedule schedule = getSchedule();
    SCHEDULE_ACTION action = schedule.decide(hour, minute, second, CLOCK_SYNCHRONISED);
    // The kernel is asked only when an announcement is about to be made.
    if (action == SCHEDULE_ANNOUNCE && m_clockSync)
        action = schedule.decide(hour, minute, second, clockState());

    switch (action) {
    case SCHEDULE_WAIT:
        return false;
    case SCHEDULE_UNSYNCHRONISED:
        if (!m_unsynchronised)
            wxLogWarning(wxT("The clock is not synchronised, not announcing %02u:%02u"), hour, minute);
        m_unsynchronised = true;
        return true;
    case SCHEDULE_ANNOUNCE:
        if (m_unsynchronised)
            wxLogMessage(wxT("The clock is synchronised again"));
        m_unsynchronised = false;
        // With no module there is no one to send to: nothing is built, paced or logged.
        if (!hasModules())
            return true;
        if (refreshGateway())
            sendTime(hour, minute);
        else
            wxLogWarning(wxT("The gateway address \"%s\" does not resolve, not announcing %02u:%02u"),
                         m_gatewayName, hour, minute);
        return true;
    default:
        return true;
    }
}

void CVesperonThread::run() {
    if (m_killed.load())
        return;

    // Nothing to send to and nowhere to send it: wait until stopped, or until a reload
    // gives something to do.
    for (;;) {
        takeReload();
        if (m_address.s_addr != INADDR_NONE || hasModules())
            break;

        ::wxMilliSleep(WAIT_INTERVAL_MS);
        if (m_killed.load())
            return;
    }

    if (!m_prepared)
        prepare();

    wxLogMessage(wxT("Starting the Vesperon thread"));

    // Starts at 0 so that a daemon started during minute 0 does not announce that hour.
    int lastMinute = 0;
    while (!m_killed.load()) {
        // Between transmissions only: a transmission runs to its end on this thread first.
        takeReload();

        time_t now = ::time(nullptr);
        struct tm tm;
        ::localtime_r(&now, &tm);

        // A minute stays unhandled while its delay runs, and is looked at again next poll.
        bool handled = true;
        if (tm.tm_min != lastMinute)
            handled =
                handleMinute(static_cast<unsigned int>(tm.tm_hour), static_cast<unsigned int>(tm.tm_min),
                             static_cast<unsigned int>(tm.tm_sec));

        ::wxMilliSleep(POLL_INTERVAL_MS);
        if (handled)
            lastMinute = tm.tm_min;
    }

    wxLogMessage(wxT("Stopping the Vesperon thread"));

    m_socket.close();
}

void CVesperonThread::prepare() {
    m_prepared = true;

    // Words of an earlier language must not outlive a reload.
    clearIndex();
    m_ambe.reset();
    m_ambeLength = 0U;

    if (m_format == FORMAT_TEXT)
        return;

    if (!loadAMBE()) {
        wxLogWarning(wxT("Cannot load the AMBE data, using text only time"));
        m_format = FORMAT_TEXT;
    }
}

bool CVesperonThread::refreshGateway() {
    return CUDPReaderWriter::resolve(m_gatewayName, m_address);
}

void CVesperonThread::stop() {
    m_killed.store(true);
}
