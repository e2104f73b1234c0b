// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/DMRAnnouncer.h"

#include "announcer/VesperonThread.h"
#include "util/ClockWait.h"
#include "util/Random.h"

#include <arpa/inet.h>
#include <cstring>
#include <wx/log.h>

namespace {
const wxChar* const DMR_STEM_PREFIX = wxT("DMR_");
// An announcer has no radio: the configuration says so with a description and no frequencies.
const char* const PEER_DESCRIPTION = "Time announcements";

std::string narrow(const wxString& text) {
    return std::string(text.utf8_str());
}

wxString wide(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

} // namespace

CDMRAnnouncer::CDMRAnnouncer(const CDMRSettings& settings, const std::string& packageId)
    : m_settings(settings), m_packageId(packageId), m_master(), m_peer(), m_link(),
      m_open(false), m_masterAddress{0U, 0U}, m_masterName(), m_resolveReported(false), m_nextListen(0),
      m_listenReported(false), m_listenError(0), m_voiceDirectories(),
      m_systemVoiceDirectory(VOICE_SYSTEM_DIR), m_pack(), m_language(LANGUAGE_EN_GB_1), m_format(FORMAT_TEXT),
      m_packLoaded(false), m_call(), m_pacer(), m_next(0U), m_sendFailures(0U), m_to{0U, 0U} {}

CDMRAnnouncer::~CDMRAnnouncer() {}

bool CDMRAnnouncer::sameLink(const CDMRSettings& a, const CDMRSettings& b) {
    return a.getMode() == b.getMode() && a.getHost() == b.getHost() && a.getPort() == b.getPort() &&
           a.getPassword() == b.getPassword() && a.getId() == b.getId() &&
           a.getCallsign() == b.getCallsign() && a.getColourCode() == b.getColourCode() &&
           a.getSlot() == b.getSlot();
}

wxArrayString CDMRAnnouncer::callWords(const wxArrayString& words) {
    wxArrayString all;
    for (unsigned int i = 0U; i < VOICE_PAUSES_PER_SIDE; i++)
        all.Add(VOICE_PAUSE_WORD);
    for (const wxString& word : words)
        all.Add(word);
    for (unsigned int i = 0U; i < VOICE_PAUSES_PER_SIDE; i++)
        all.Add(VOICE_PAUSE_WORD);
    return all;
}

wxString CDMRAnnouncer::endpointText() const {
    return wxString::Format(wxT("%s:%u"), m_settings.getHost(), m_settings.getPort());
}

bool CDMRAnnouncer::open(int64_t now) {
    if (m_settings.getMode() == DMR_MASTER) {
        m_master.reset(new CDMRMasterSession(narrow(m_settings.getPassword()), 0U, CRandom::next32));
        return listen(now);
    }
    m_open = true;
    m_masterName.reset(new CNameResolver(m_settings.getHost()));
    startPeer(now);
    return m_open;
}

bool CDMRAnnouncer::listen(int64_t now) {
    m_link.reset(new CDMRSessionLink(*m_master, m_settings.getHost(), m_settings.getPort()));
    m_open = m_link->open();
    if (m_open) {
        m_listenError = 0;
        if (m_listenReported)
            wxLogMessage(wxT("The DMR master listens on %s now"), endpointText());
        m_listenReported = false;
        return true;
    }
    m_listenError = m_link->openError();
    m_link.reset();
    m_nextListen = now + LISTEN_RETRY_S;
    if (!m_listenReported)
        wxLogWarning(wxT("Cannot listen as the DMR master on %s (%s), not announcing on DMR until it can; "
                         "trying again every %lld s and at every reload"),
                     endpointText(), listenReason(), static_cast<long long>(LISTEN_RETRY_S));
    m_listenReported = true;
    return false;
}

wxString CDMRAnnouncer::listenReason() const {
    return m_listenError != 0 ? wide(::strerror(m_listenError)) : wxString(wxT("the socket failed"));
}

void CDMRAnnouncer::retryListen(int64_t now) {
    if (m_settings.getMode() == DMR_MASTER && m_master && !m_open)
        listen(now);
}

wxString CDMRAnnouncer::listenProblem() const {
    if (m_settings.getMode() != DMR_MASTER || m_open)
        return wxEmptyString;
    return wxString::Format(wxT("the master is not listening on %s (%s): no gateway can log in; trying again "
                                "every %lld s and at every reload"),
                            endpointText(), listenReason(), static_cast<long long>(LISTEN_RETRY_S));
}

void CDMRAnnouncer::startPeer(int64_t now) {
    // The lookups' own schedule runs on a clock that a clock set does not move.
    const int64_t clock = CClockWait::monotonicNs() / 1000000000;
    m_masterName->update(clock);
    in_addr address;
    if (!m_masterName->address(address)) {
        // A name server that does not answer counts once it has had as long as a retry.
        const bool failing =
            m_masterName->lastAnswer() == CNameResolver::ANSWER_FAILED || m_masterName->isUnanswered(clock);
        if (failing && !m_resolveReported) {
            wxLogWarning(wxT("The DMR master address \"%s\" does not resolve, trying again every %lld s"),
                         m_settings.getHost(), static_cast<long long>(RESOLVE_RETRY_S));
            m_resolveReported = true;
        }
        return;
    }
    m_masterAddress = SessionAddress{ntohl(address.s_addr), m_settings.getPort()};
    if (m_resolveReported)
        wxLogMessage(wxT("The DMR master address \"%s\" resolves again"), m_settings.getHost());
    m_resolveReported = false;

    DMRPeerSettings peer = {};
    peer.id = m_settings.getId();
    peer.password = narrow(m_settings.getPassword());
    peer.callsign = narrow(m_settings.getCallsign());
    peer.colourCode = m_settings.getColourCode();
    // The one slot the call goes out on.
    peer.slots = m_settings.getSlot();
    peer.description = PEER_DESCRIPTION;
    peer.packageId = m_packageId;
    m_peer.reset(new CDMRPeerSession(peer, m_masterAddress, narrow(endpointText())));
    m_link.reset(new CDMRSessionLink(*m_peer));
    if (!m_link->open()) {
        m_link.reset();
        m_peer.reset();
        m_open = false;
        wxLogWarning(wxT("Cannot open the DMR socket on %s, not announcing on DMR"), endpointText());
        return;
    }
    m_link->start(now);
}

void CDMRAnnouncer::setVoiceDirectories(const wxArrayString& directories, const wxString& systemDirectory) {
    m_voiceDirectories = directories;
    m_systemVoiceDirectory = systemDirectory;
}

void CDMRAnnouncer::setVoice(LANGUAGE language, FORMAT format) {
    m_language = language;
    m_format = format;
    m_packLoaded = false;
    m_pack.reset();
    if (format == FORMAT_TEXT)
        return;

    m_pack.reset(new CVesperonThread());
    m_pack->setVoiceDirectories(m_voiceDirectories);
    m_pack->setSystemVoiceDirectory(m_systemVoiceDirectory);
    m_pack->setVoiceMode(VOICE_MODE_DMR);
    m_pack->setAnnouncements(language, format, INTERVAL_15_MINUTES);
    m_packLoaded = m_pack->loadAMBE();
    if (!m_packLoaded)
        m_pack.reset();
}

wxString CDMRAnnouncer::whyNotSending(int64_t now, SessionAddress& to) const {
    if (m_format == FORMAT_TEXT)
        return wxT("the format is text, and DMR carries no text");
    if (!m_packLoaded) {
        wxString code = CVesperonThread::voiceFileStem(m_language, VOICE_MODE_DMR);
        code.Replace(DMR_STEM_PREFIX, wxEmptyString, false);
        return wxT("there is no DMR voice pack for ") + code;
    }
    if (!m_open && m_settings.getMode() == DMR_MASTER)
        return wxT("the DMR master is not listening on ") + endpointText();
    if (!m_open)
        return wxT("the DMR socket on ") + endpointText() + wxT(" could not be opened");

    if (m_settings.getMode() == DMR_MASTER) {
        if (m_master->gatewayFor(now, to))
            return wxEmptyString;
        const wxString why = wide(m_master->whyNoGateway(now));
        return m_master->state() == DMR_MASTER_LOGGED_IN ? why
                                                         : why + wxT(" to the master on ") + endpointText();
    }

    if (!m_peer)
        return wxT("the DMR master address \"") + m_settings.getHost() + wxT("\" does not resolve");
    if (!m_peer->isReady(now))
        return wide(m_peer->whyNotReady(now));
    to = m_masterAddress;
    return wxEmptyString;
}

int CDMRAnnouncer::descriptor() const {
    return m_link ? m_link->descriptor() : -1;
}

void CDMRAnnouncer::service(int64_t now) {
    if (m_settings.getMode() == DMR_PEER && m_open && !m_peer && m_masterName)
        startPeer(now);
    if (m_settings.getMode() == DMR_MASTER && m_master && !m_open && now >= m_nextListen)
        listen(now);
    if (m_link)
        m_link->poll(now);
}

void CDMRAnnouncer::serviceUntil(int64_t now, int64_t untilNs) {
    if (m_link)
        m_link->poll(now, untilNs);
}

bool CDMRAnnouncer::addWord(CDMRCall& call, const wxString& word, size_t& frames) const {
    std::vector<unsigned char> bytes;
    if (!m_pack->wordFrames(word, bytes))
        return false;
    const size_t count = bytes.size() / DMR_AMBE_FRAME_BYTES;
    // The longest call is the longest transmission: one minute of speech.
    if (frames + count > FRAME_LIST_LENGTH) {
        wxLogWarning(wxT("The word *%s* does not fit in the DMR call, leaving it out"), word);
        return false;
    }
    call.addWord(bytes.data(), count);
    frames += count;
    return true;
}

std::unique_ptr<CDMRCall> CDMRAnnouncer::buildCall(const wxArrayString& words, uint32_t streamId,
                                                   wxArrayString& spoken, wxArrayString& leftOut) const {
    if (!m_packLoaded)
        return nullptr;
    DMRCallSettings settings = {};
    settings.source = m_settings.getSource();
    settings.talkgroup = m_settings.getTalkgroup();
    settings.slot = m_settings.getSlot();
    settings.colourCode = m_settings.getColourCode();
    settings.peer = m_settings.getId();
    settings.streamId = streamId;
    settings.firstSequence = 0U;
    std::unique_ptr<CDMRCall> call(new CDMRCall(settings));

    size_t frames = 0U;
    for (const wxString& word : callWords(words)) {
        if (addWord(*call, word, frames)) {
            if (word != VOICE_PAUSE_WORD)
                spoken.Add(word);
        } else {
            leftOut.Add(word);
        }
    }
    if (spoken.IsEmpty())
        return nullptr;
    return call;
}

bool CDMRAnnouncer::prepareCall(unsigned int hour, unsigned int minute, const wxArrayString& words,
                                int64_t now) {
    m_call.reset();
    const wxString why = whyNotSending(now, m_to);
    if (!why.empty()) {
        wxLogWarning(wxT("Not announcing %02u:%02u on DMR: %s"), hour, minute, why);
        return false;
    }

    wxArrayString spoken;
    wxArrayString leftOut;
    std::unique_ptr<CDMRCall> call = buildCall(words, CRandom::nonZero32(), spoken, leftOut);
    if (!call) {
        wxLogWarning(wxT("Not announcing %02u:%02u on DMR: none of the words is in the DMR voice pack"), hour,
                     minute);
        return false;
    }

    const wxString target =
        wxString::Format(wxT("to talkgroup %lu on slot %u"),
                         static_cast<unsigned long>(m_settings.getTalkgroup()), m_settings.getSlot());
    if (leftOut.IsEmpty())
        wxLogMessage(wxT("Sending DMR voice \"%s\" %s"), CVesperonThread::spokenText(spoken), target);
    else
        wxLogMessage(wxT("Sending DMR voice \"%s\" %s, words left out: %s"),
                     CVesperonThread::spokenText(spoken), target, wxJoin(leftOut, wxT(' '), wxT('\0')));
    m_call = std::move(call);
    return true;
}

bool CDMRAnnouncer::startCall() {
    if (!m_call)
        return false;
    m_pacer.reset(new CDMRPacer());
    m_next = 0U;
    m_sendFailures = 0U;
    sendDue();
    return true;
}

bool CDMRAnnouncer::sendDue() {
    if (!m_call || !m_pacer)
        return false;
    const size_t count = m_call->packetCount();
    const uint64_t due = m_pacer->due(m_next);
    while (m_next < count && m_next < due) {
        const std::vector<unsigned char> packet = m_call->packet(m_next);
        if (!m_link || !m_link->send(packet.data(), static_cast<unsigned int>(packet.size()), m_to))
            m_sendFailures++;
        m_next++;
    }
    if (m_next < count)
        return true;

    // The first failure has been logged by the socket; the count says how much of the call it cost.
    if (m_sendFailures > 0U)
        wxLogWarning(wxT("%lu of the %lu DMR packets of the call could not be sent to %s"),
                     static_cast<unsigned long>(m_sendFailures), static_cast<unsigned long>(count),
                     wide(m_to.text()));
    m_call.reset();
    m_pacer.reset();
    return false;
}

int64_t CDMRAnnouncer::nextDueNs() const {
    return m_pacer ? m_pacer->dueNs(m_next) : 0;
}

void CDMRAnnouncer::close(int64_t now) {
    if (m_link)
        m_link->close(now);
    m_link.reset();
}
