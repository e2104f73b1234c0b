// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/DMRPeerSession.h"

namespace {
// Where an announcer stands: nowhere in particular.
const char NO_POSITION[] = "0.0000";
const char NOTHING[] = "0";

// What a refusal at each step of the login refused, and what the operator can do about it.
struct Refusal {
    DMR_PEER_STATE step;
    const char* what;
    const char* tag;
    const char* advice;
};

const Refusal REFUSALS[] = {
    {DMR_PEER_WAIT_SALT, "the login", "RPTL", "the master does not let this id in"},
    {DMR_PEER_WAIT_KEY_ACK, "the password", "RPTK", "check the DMR password"},
    {DMR_PEER_WAIT_CONFIG_ACK, "the configuration", "RPTC", "check the callsign, colour code and slots"},
    {DMR_PEER_WAIT_OPTIONS_ACK, "the options", "RPTO", "check the DMR options"},
};

const Refusal& refusalAt(DMR_PEER_STATE step) {
    for (const Refusal& refusal : REFUSALS) {
        if (refusal.step == step)
            return refusal;
    }
    return REFUSALS[0];
}
} // namespace

const char* const CDMRPeerSession::SOFTWARE_ID = "vesperond";

CDMRPeerSession::CDMRPeerSession(const DMRPeerSettings& settings, const SessionAddress& master,
                                 const std::string& masterName)
    : m_settings(settings), m_master(master), m_masterName(masterName), m_limit(FAULTS, LOG_PERIOD_S),
      m_unusedLimit(HOMEBREW_UNUSED_KINDS, LOG_PERIOD_S), m_unusedCounts(HOMEBREW_UNUSED_KINDS, 0UL),
      m_state(DMR_PEER_IDLE), m_stepSentAt(0), m_lastPingSent(0), m_lastHeard(0), m_heard(false),
      m_loginResumedAt(0), m_nextLogin(0), m_everLoggedIn(false), m_silenceLogged(false), m_closed(false),
      m_closedAt(0), m_refused(false), m_refusedAt(0), m_refusedStep(DMR_PEER_IDLE) {}

SessionOutput CDMRPeerSession::start(int64_t now) {
    SessionOutput out;
    m_lastHeard = now;
    m_heard = false;
    m_loginResumedAt = now;
    m_silenceLogged = false;
    m_closed = false;
    m_refused = false;
    sendLogin(now, out);
    return out;
}

SessionOutput CDMRPeerSession::stop(int64_t now) {
    (void)now;
    SessionOutput out;
    if (m_state != DMR_PEER_IDLE && m_state != DMR_PEER_WAITING)
        out.send(CHomebrewPacket::peerClose(m_settings.id), m_master);
    if (m_state == DMR_PEER_LOGGED_IN)
        out.info("Logged out of the DMR master " + m_masterName);
    m_state = DMR_PEER_IDLE;
    return out;
}

SessionOutput CDMRPeerSession::receive(const unsigned char* bytes, size_t length, const SessionAddress& from,
                                       int64_t now) {
    SessionOutput out;
    pullBackTimes(now);
    // Not started or stopped: whatever still comes in is of no interest.
    if (m_state == DMR_PEER_IDLE)
        return out;
    if (from != m_master) {
        report(FAULT_STRANGER, now,
               "DMR datagram from " + from.text() + ", which is not the master " + m_masterName + " (" +
                   m_master.text() + "): ignored",
               out);
        return out;
    }
    CHomebrewPacket packet;
    const HOMEBREW_TYPE type = CHomebrewPacket::read(bytes, length, packet);
    if (type == HOMEBREW_INVALID) {
        report(FAULT_MALFORMED, now,
               "DMR datagram from the master " + m_masterName +
                   " is no Homebrew packet of the right length (" + sessionPacketSummary(bytes, length) +
                   "): ignored",
               out);
        return out;
    }
    if (type == HOMEBREW_UNUSED) {
        // A master's request this peer has no use for (a beacon: it has no radio to send one
        // with), or what a network passes on of other peers' radios (positions, talker
        // aliases): taken quietly, never a fault of the link.
        m_unusedCounts[packet.unused]++;
        std::string text = "DMR master " + m_masterName + " sent a packet " +
                           CHomebrewPacket::unusedName(packet.unused) +
                           ", which this daemon does not use: ignored";
        if (m_unusedLimit.allow(packet.unused, now, text))
            out.debug(text);
        return out;
    }
    if (type != HOMEBREW_ACK && type != HOMEBREW_NAK && type != HOMEBREW_PONG &&
        type != HOMEBREW_MASTER_CLOSE && type != HOMEBREW_DATA) {
        report(FAULT_PEER_PACKET, now,
               "DMR master " + m_masterName + " sent a peer's packet (" +
                   sessionPacketSummary(bytes, length) + "): ignored",
               out);
        return out;
    }
    // The answer to RPTL carries the salt where the others carry the id.
    const bool carriesId = type != HOMEBREW_DATA && !(type == HOMEBREW_ACK && m_state == DMR_PEER_WAIT_SALT);
    if (carriesId && packet.id != m_settings.id) {
        report(FAULT_WRONG_ID, now,
               "DMR master " + m_masterName + " answered for id " + std::to_string(packet.id) + ", not for " +
                   std::to_string(m_settings.id) + ": ignored",
               out);
        return out;
    }
    m_lastHeard = now;
    m_heard = true;
    switch (type) {
    case HOMEBREW_ACK:
        onAck(packet, now, out);
        break;
    case HOMEBREW_NAK:
        onNak(now, out);
        break;
    case HOMEBREW_MASTER_CLOSE:
        onClose(now, out);
        break;
    default:
        // A pong, or traffic of the network: the master is there, nothing more to do.
        break;
    }
    return out;
}

SessionOutput CDMRPeerSession::tick(int64_t now) {
    SessionOutput out;
    pullBackTimes(now);
    if (m_state == DMR_PEER_IDLE)
        return out;
    if ((isLoggingIn() || m_state == DMR_PEER_LOGGED_IN) && !m_silenceLogged && isSilent(now)) {
        m_silenceLogged = true;
        out.warning("The DMR master " + m_masterName + " has not answered since " +
                    sessionClockText(m_lastHeard) + ": trying to log in every " +
                    std::to_string(LOGIN_RETRY_S) + " s");
        if (m_state == DMR_PEER_LOGGED_IN) {
            sendLogin(now, out);
            return out;
        }
    }
    switch (m_state) {
    case DMR_PEER_LOGGED_IN:
        if (now - m_lastPingSent >= PING_INTERVAL_S) {
            out.send(CHomebrewPacket::ping(m_settings.id), m_master);
            m_lastPingSent = now;
        }
        break;
    case DMR_PEER_WAITING:
        if (now >= m_nextLogin) {
            // The wait was this side's choice: the master's silence counts from here.
            m_loginResumedAt = now;
            sendLogin(now, out);
        }
        break;
    default:
        if (isLoggingIn() && now - m_stepSentAt >= LOGIN_RETRY_S)
            sendLogin(now, out);
        break;
    }
    return out;
}

unsigned long CDMRPeerSession::unusedCount(HOMEBREW_UNUSED_KIND kind) const {
    return kind < HOMEBREW_UNUSED_KINDS ? m_unusedCounts[kind] : 0UL;
}

bool CDMRPeerSession::isReady(int64_t now) const {
    return m_state == DMR_PEER_LOGGED_IN && !isSilent(now);
}

std::string CDMRPeerSession::whyNotReady(int64_t now) const {
    const std::string master = "the master " + m_masterName;
    if (isReady(now))
        return std::string();
    if (m_state == DMR_PEER_IDLE)
        return "the link to " + master + " is not started";
    if (m_state == DMR_PEER_WAITING && m_refused)
        return master + " refused " + refusalAt(m_refusedStep).what + " (MSTNAK to " +
               refusalAt(m_refusedStep).tag + ") at " + sessionClockText(m_refusedAt);
    if (isSilent(now))
        return master + " has not answered since " + sessionClockText(m_lastHeard);
    if (m_state == DMR_PEER_WAITING && m_closed)
        return master + " closed the link at " + sessionClockText(m_closedAt);
    if (!m_heard)
        return "the login to " + master + " is not complete (no answer yet)";
    return "the login to " + master + " is not complete (last answer at " + sessionClockText(m_lastHeard) +
           ")";
}

void CDMRPeerSession::onAck(const CHomebrewPacket& packet, int64_t now, SessionOutput& out) {
    switch (m_state) {
    case DMR_PEER_WAIT_SALT: {
        unsigned char digest[SHA256_DIGEST_BYTES];
        CHomebrewPacket::keyDigest(packet.id, m_settings.password, digest);
        sendStep(DMR_PEER_WAIT_KEY_ACK, CHomebrewPacket::key(m_settings.id, digest), now, out);
        break;
    }
    case DMR_PEER_WAIT_KEY_ACK:
        sendStep(DMR_PEER_WAIT_CONFIG_ACK, configPacket(), now, out);
        break;
    case DMR_PEER_WAIT_CONFIG_ACK:
        if (!m_settings.options.empty())
            sendStep(DMR_PEER_WAIT_OPTIONS_ACK, CHomebrewPacket::options(m_settings.id, m_settings.options),
                     now, out);
        else
            loggedIn(now, out);
        break;
    case DMR_PEER_WAIT_OPTIONS_ACK:
        loggedIn(now, out);
        break;
    default:
        // A late answer to a step already left behind.
        break;
    }
}

void CDMRPeerSession::onNak(int64_t now, SessionOutput& out) {
    if (m_state == DMR_PEER_LOGGED_IN) {
        // Masters refuse the pings of a peer they do not know: this one forgot the link,
        // most likely by a restart. A login at once puts it right.
        out.warning("The DMR master " + m_masterName + " no longer knows " + peerText() +
                    " (it may have restarted): logging in again");
        sendLogin(now, out);
        return;
    }
    if (!isLoggingIn())
        return;
    if (!m_refused || m_refusedStep != m_state) {
        const Refusal& refusal = refusalAt(m_state);
        out.warning("The DMR master " + m_masterName + " refused " + refusal.what + " of " + peerText() +
                    " (MSTNAK to " + refusal.tag + "): " + refusal.advice + "; trying again every " +
                    std::to_string(REFUSAL_BACKOFF_S) + " s");
    }
    m_refused = true;
    m_refusedStep = m_state;
    m_refusedAt = now;
    m_state = DMR_PEER_WAITING;
    m_nextLogin = now + REFUSAL_BACKOFF_S;
}

void CDMRPeerSession::onClose(int64_t now, SessionOutput& out) {
    if (m_state == DMR_PEER_WAITING)
        return;
    if (!m_closed)
        out.warning("The DMR master " + m_masterName + " closed the link: logging in again every " +
                    std::to_string(LOGIN_RETRY_S) + " s");
    m_closed = true;
    m_closedAt = now;
    m_state = DMR_PEER_WAITING;
    m_nextLogin = now + LOGIN_RETRY_S;
}

void CDMRPeerSession::sendLogin(int64_t now, SessionOutput& out) {
    sendStep(DMR_PEER_WAIT_SALT, CHomebrewPacket::login(m_settings.id), now, out);
}

void CDMRPeerSession::sendStep(DMR_PEER_STATE state, const std::vector<unsigned char>& packet, int64_t now,
                               SessionOutput& out) {
    m_state = state;
    m_stepSentAt = now;
    out.send(packet, m_master);
}

void CDMRPeerSession::loggedIn(int64_t now, SessionOutput& out) {
    m_state = DMR_PEER_LOGGED_IN;
    m_lastPingSent = now;
    out.info(std::string(m_everLoggedIn ? "Logged in again" : "Logged in") + " to the DMR master " +
             m_masterName + " as " + peerText());
    m_everLoggedIn = true;
    m_silenceLogged = false;
    m_closed = false;
    m_refused = false;
}

bool CDMRPeerSession::isSilent(int64_t now) const {
    const int64_t since = m_lastHeard > m_loginResumedAt ? m_lastHeard : m_loginResumedAt;
    return now - since > SILENCE_S;
}

bool CDMRPeerSession::isLoggingIn() const {
    return m_state == DMR_PEER_WAIT_SALT || m_state == DMR_PEER_WAIT_KEY_ACK ||
           m_state == DMR_PEER_WAIT_CONFIG_ACK || m_state == DMR_PEER_WAIT_OPTIONS_ACK;
}

std::vector<unsigned char> CDMRPeerSession::configPacket() const {
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = m_settings.callsign;
    fields[HOMEBREW_RX_FREQUENCY] = NOTHING;
    fields[HOMEBREW_TX_FREQUENCY] = NOTHING;
    fields[HOMEBREW_POWER] = NOTHING;
    fields[HOMEBREW_COLOUR_CODE] = std::to_string(m_settings.colourCode);
    fields[HOMEBREW_LATITUDE] = NO_POSITION;
    fields[HOMEBREW_LONGITUDE] = NO_POSITION;
    fields[HOMEBREW_HEIGHT] = NOTHING;
    fields[HOMEBREW_LOCATION] = m_settings.location;
    fields[HOMEBREW_DESCRIPTION] = m_settings.description;
    fields[HOMEBREW_SLOTS] = std::to_string(m_settings.slots);
    fields[HOMEBREW_URL] = m_settings.url;
    fields[HOMEBREW_SOFTWARE_ID] = SOFTWARE_ID;
    fields[HOMEBREW_PACKAGE_ID] = m_settings.packageId;
    return CHomebrewPacket::config(m_settings.id, fields);
}

std::string CDMRPeerSession::peerText() const {
    std::string text = std::to_string(m_settings.id);
    if (!m_settings.callsign.empty())
        text += " (" + m_settings.callsign + ")";
    return text;
}

void CDMRPeerSession::report(FAULT fault, int64_t now, std::string text, SessionOutput& out) {
    if (m_limit.allow(fault, now, text))
        out.warning(text);
}

void CDMRPeerSession::pullBackTimes(int64_t now) {
    // A clock set back must not make a live link look silent, nor put a ping or a retry off
    // until the clock has come back to the old times.
    if (m_stepSentAt > now)
        m_stepSentAt = now;
    if (m_lastPingSent > now)
        m_lastPingSent = now;
    if (m_lastHeard > now)
        m_lastHeard = now;
    if (m_loginResumedAt > now)
        m_loginResumedAt = now;
    if (m_nextLogin > now + REFUSAL_BACKOFF_S)
        m_nextLogin = now + REFUSAL_BACKOFF_S;
}
