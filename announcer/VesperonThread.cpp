#include "announcer/VesperonThread.h"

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
      m_slowHeader(false), m_frameCount(0U), m_encoder(), m_frames(FRAME_LIST_LENGTH), m_killed(false) {
    m_address.s_addr = INADDR_NONE;
    m_encoder.reset();
}

CVesperonThread::~CVesperonThread() {
    clearIndex();
    m_encoder.reset();
}

void CVesperonThread::clearIndex() {
    for (CIndexList_t::iterator it = m_index.begin(); it != m_index.end(); ++it)
        delete it->second;
    m_index.clear();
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

    m_address = CUDPReaderWriter::lookup(address);

    return m_socket.open();
}

void CVesperonThread::setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval) {
    m_language = language;
    m_format = format;
    m_interval = interval;
}

bool CVesperonThread::isDue(INTERVAL interval, unsigned int minute) {
    switch (interval) {
    case INTERVAL_15_MINUTES:
        return minute == 0U || minute == 15U || minute == 30U || minute == 45U;
    case INTERVAL_30_MINUTES:
        return minute == 0U || minute == 30U;
    case INTERVAL_60_MINUTES:
        return minute == 0U;
    default:
        return false;
    }
}

void CVesperonThread::run() {
    if (m_killed.load())
        return;

    // Nothing to send to and nowhere to send it: wait until stopped.
    for (;;) {
        bool anyModule = false;
        for (unsigned int module = 0U; module < MODULE_COUNT; module++)
            anyModule = anyModule || !m_moduleCallsign[module].IsEmpty();
        if (m_address.s_addr != INADDR_NONE || anyModule)
            break;

        ::wxMilliSleep(WAIT_INTERVAL_MS);
        if (m_killed.load())
            return;
    }

    prepare();

    wxLogMessage(wxT("Starting the Vesperon thread"));

    // Starts at 0 so that a daemon started during minute 0 does not announce that hour.
    int lastMinute = 0;
    while (!m_killed.load()) {
        time_t now = ::time(nullptr);
        struct tm tm;
        ::localtime_r(&now, &tm);

        // A transmission that did not reach the gateway has been logged by the socket; the
        // loop goes on to the next due minute either way.
        if (tm.tm_min != lastMinute && isDue(m_interval, static_cast<unsigned int>(tm.tm_min)))
            sendTime(static_cast<unsigned int>(tm.tm_hour), static_cast<unsigned int>(tm.tm_min));

        ::wxMilliSleep(POLL_INTERVAL_MS);
        lastMinute = tm.tm_min;
    }

    wxLogMessage(wxT("Stopping the Vesperon thread"));

    m_socket.close();
}

void CVesperonThread::prepare() {
    if (m_format == FORMAT_TEXT)
        return;

    if (!loadAMBE()) {
        wxLogWarning(wxT("Cannot load the AMBE data, using text only time"));
        m_format = FORMAT_TEXT;
    }
}

void CVesperonThread::stop() {
    m_killed.store(true);
}
