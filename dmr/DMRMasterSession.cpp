// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/DMRMasterSession.h"

#include <utility>

namespace {
// Compares in a time that does not depend on where the digests differ.
bool sameDigest(const unsigned char* a, const unsigned char* b) {
    unsigned char difference = 0U;
    for (size_t i = 0U; i < SHA256_DIGEST_BYTES; i++)
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    return difference == 0U;
}

std::string idText(uint32_t id) {
    return std::to_string(id);
}
} // namespace

CDMRMasterSession::CDMRMasterSession(const std::string& password, uint32_t allowedId,
                                     std::function<uint32_t()> salt)
    : m_password(password), m_allowedId(allowedId), m_saltSource(std::move(salt)),
      m_limit(FAULTS, LOG_PERIOD_S), m_state(DMR_MASTER_IDLE), m_address{0U, 0U}, m_id(0U), m_salt(0U),
      m_callsign(), m_lastStep(0), m_loggedInAt(0), m_lastPing(0), m_pinged(false), m_lost(false) {}

SessionOutput CDMRMasterSession::receive(const unsigned char* bytes, size_t length,
                                         const SessionAddress& from, int64_t now) {
    SessionOutput out;
    pullBackTimes(now);
    CHomebrewPacket packet;
    switch (CHomebrewPacket::read(bytes, length, packet)) {
    case HOMEBREW_LOGIN:
        onLogin(packet, from, now, out);
        break;
    case HOMEBREW_KEY:
        onKey(packet, from, now, out);
        break;
    case HOMEBREW_CONFIG:
        onConfig(packet, from, now, out);
        break;
    case HOMEBREW_OPTIONS:
        onOptions(packet, from, now, out);
        break;
    case HOMEBREW_PING:
        onPing(packet, from, now, out);
        break;
    case HOMEBREW_PEER_CLOSE:
        onClose(packet, from, now, out);
        break;
    case HOMEBREW_DATA:
        onData(packet, from, now, out);
        break;
    case HOMEBREW_ACK:
    case HOMEBREW_NAK:
    case HOMEBREW_PONG:
    case HOMEBREW_MASTER_CLOSE:
        // Another master's answers: a gateway pointed at the wrong port, or a loop. No answer,
        // so that two masters cannot keep each other busy.
        report(FAULT_MASTER_PACKET, now,
               "DMR packet from " + from.text() + " is a master's (" + sessionPacketSummary(bytes, length) +
                   "), but this daemon is the master there: ignored",
               out);
        break;
    case HOMEBREW_INVALID:
        // No answer: the sender's id is unknown, and answering junk would let a forged sender
        // address aim the answers at someone else.
        report(FAULT_MALFORMED, now,
               "DMR datagram from " + from.text() + " is no Homebrew packet of the right length (" +
                   sessionPacketSummary(bytes, length) + "): ignored",
               out);
        break;
    }
    return out;
}

SessionOutput CDMRMasterSession::tick(int64_t now) {
    SessionOutput out;
    pullBackTimes(now);
    if (m_state == DMR_MASTER_LOGGED_IN && !m_lost && now - lastSign() > PING_TIMEOUT_S) {
        m_lost = true;
        const std::string since = m_pinged ? "its last ping at " + sessionClockText(m_lastPing)
                                           : "its login at " + sessionClockText(m_loggedInAt);
        out.warning(gatewayText() + " stopped pinging (nothing since " + since +
                    "): no voice goes to it until it pings again");
    }
    return out;
}

bool CDMRMasterSession::gatewayFor(int64_t now, SessionAddress& address) const {
    if (m_state != DMR_MASTER_LOGGED_IN || !m_pinged || now - m_lastPing > PING_TIMEOUT_S)
        return false;
    address = m_address;
    return true;
}

std::string CDMRMasterSession::whyNoGateway(int64_t now) const {
    SessionAddress address;
    if (gatewayFor(now, address))
        return std::string();
    if (m_state != DMR_MASTER_LOGGED_IN)
        return "no DMR gateway is logged in";
    if (!m_pinged)
        return "the " + gatewayText() + " has not pinged since its login at " +
               sessionClockText(m_loggedInAt);
    return "the " + gatewayText() + " has not pinged since " + sessionClockText(m_lastPing);
}

void CDMRMasterSession::onLogin(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                                SessionOutput& out) {
    if (m_allowedId != 0U && packet.id != m_allowedId) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_WRONG_ID, now,
               "DMR gateway at " + from.text() + " asked to log in as " + idText(packet.id) + ", but only " +
                   idText(m_allowedId) + " may log in here: refused",
               out);
        return;
    }
    const bool sameGateway = m_state != DMR_MASTER_IDLE && from == m_address && packet.id == m_id;
    if (!sameGateway && isHeld(now)) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_OTHER_GATEWAY, now,
               "DMR gateway " + idText(packet.id) + " at " + from.text() + " refused: " + gatewayText() +
                   (m_state == DMR_MASTER_LOGGED_IN ? " is logged in" : " is logging in") +
                   ", and one gateway at a time is served",
               out);
        return;
    }
    // A new gateway, or the same one starting over (it restarted, or missed an answer).
    if (!sameGateway)
        m_callsign.clear();
    m_state = DMR_MASTER_WAIT_KEY;
    m_address = from;
    m_id = packet.id;
    m_salt = m_saltSource();
    m_lastStep = now;
    m_pinged = false;
    m_lost = false;
    out.send(CHomebrewPacket::ack(m_salt), from);
}

void CDMRMasterSession::onKey(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                              SessionOutput& out) {
    if (!fromGateway(packet, "RPTK", from, now, out))
        return;
    // A key again after its acceptance: the gateway missed the answer; it gets it again.
    if (m_state != DMR_MASTER_WAIT_KEY && m_state != DMR_MASTER_WAIT_CONFIG) {
        refuseOutOfOrder("RPTK", now, out);
        return;
    }
    unsigned char expected[SHA256_DIGEST_BYTES];
    CHomebrewPacket::keyDigest(m_salt, m_password, expected);
    if (!sameDigest(expected, packet.digest)) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_WRONG_PASSWORD, now,
               gatewayText() + " gave a wrong password: refused; the password of its network section "
                               "must be this daemon's DMR password",
               out);
        return;
    }
    m_state = DMR_MASTER_WAIT_CONFIG;
    m_lastStep = now;
    out.send(CHomebrewPacket::ack(m_id), from);
}

void CDMRMasterSession::onConfig(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                                 SessionOutput& out) {
    if (!fromGateway(packet, "RPTC", from, now, out))
        return;
    if (m_state != DMR_MASTER_WAIT_CONFIG && m_state != DMR_MASTER_LOGGED_IN) {
        refuseOutOfOrder("RPTC", now, out);
        return;
    }
    m_callsign = sessionPrintable(packet.fields[HOMEBREW_CALLSIGN]);
    out.send(CHomebrewPacket::ack(m_id), from);
    if (m_state == DMR_MASTER_LOGGED_IN)
        return; // a repeat: the gateway missed the answer
    m_state = DMR_MASTER_LOGGED_IN;
    m_lastStep = now;
    m_loggedInAt = now;
    out.info(gatewayText() + " logged in");
}

void CDMRMasterSession::onOptions(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                                  SessionOutput& out) {
    if (!fromGateway(packet, "RPTO", from, now, out))
        return;
    if (m_state != DMR_MASTER_LOGGED_IN) {
        refuseOutOfOrder("RPTO", now, out);
        return;
    }
    // Options choose what a network sends to the gateway; this master sends only its
    // announcements, so they are accepted and have no effect.
    out.send(CHomebrewPacket::ack(m_id), from);
}

void CDMRMasterSession::onPing(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                               SessionOutput& out) {
    // A ping from a gateway this master does not know (after a restart of the daemon) gets a
    // refusal, which makes the gateway log in again.
    if (!fromGateway(packet, "RPTPING", from, now, out))
        return;
    if (m_state != DMR_MASTER_LOGGED_IN) {
        refuseOutOfOrder("RPTPING", now, out);
        return;
    }
    m_lastPing = now;
    m_pinged = true;
    out.send(CHomebrewPacket::pong(m_id), from);
    if (m_lost) {
        m_lost = false;
        out.info(gatewayText() + " pings again: voice goes to it again");
    }
}

void CDMRMasterSession::onClose(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                                SessionOutput& out) {
    // No answer either way: the protocol has none to a close.
    if (m_state == DMR_MASTER_IDLE || from != m_address || packet.id != m_id) {
        report(FAULT_NOT_LOGGED_IN, now,
               "DMR gateway " + idText(packet.id) + " at " + from.text() +
                   " sent RPTCL but is not logged in: ignored",
               out);
        return;
    }
    out.info(gatewayText() + " logged out");
    m_state = DMR_MASTER_IDLE;
    m_pinged = false;
    m_lost = false;
}

void CDMRMasterSession::onData(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                               SessionOutput& out) {
    // The gateway passes on what its radio hears; this master has no use for it.
    if (m_state == DMR_MASTER_LOGGED_IN && from == m_address && packet.data.peer == m_id)
        return;
    report(FAULT_STRAY_VOICE, now,
           "DMR voice from " + from.text() + " (peer id " + idText(packet.data.peer) +
               "), which is not a logged-in gateway: ignored",
           out);
}

bool CDMRMasterSession::fromGateway(const CHomebrewPacket& packet, const char* tag,
                                    const SessionAddress& from, int64_t now, SessionOutput& out) {
    const std::string what = std::string(" sent ") + tag;
    if (m_state == DMR_MASTER_IDLE || from != m_address) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        if (m_state != DMR_MASTER_IDLE && isHeld(now))
            report(FAULT_OTHER_GATEWAY, now,
                   "DMR gateway " + idText(packet.id) + " at " + from.text() + what +
                       " during the session of " + gatewayText() + ": refused",
                   out);
        else
            report(FAULT_NOT_LOGGED_IN, now,
                   "DMR gateway " + idText(packet.id) + " at " + from.text() + what +
                       " without logging in: refused, so that it logs in again",
                   out);
        return false;
    }
    if (packet.id != m_id) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_WRONG_ID, now,
               "DMR gateway at " + from.text() + what + " for id " + idText(packet.id) +
                   " in the session of " + idText(m_id) + ": refused",
               out);
        return false;
    }
    return true;
}

void CDMRMasterSession::refuseOutOfOrder(const char* tag, int64_t now, SessionOutput& out) {
    out.send(CHomebrewPacket::nak(m_id), m_address);
    const char* step = m_state == DMR_MASTER_WAIT_KEY      ? "before its key"
                       : m_state == DMR_MASTER_WAIT_CONFIG ? "before its configuration"
                                                           : "after its login was complete";
    report(FAULT_OUT_OF_ORDER, now,
           gatewayText() + " sent " + tag + " " + step + ": refused, so that it logs in again", out);
}

bool CDMRMasterSession::isHeld(int64_t now) const {
    switch (m_state) {
    case DMR_MASTER_WAIT_KEY:
    case DMR_MASTER_WAIT_CONFIG:
        return now - m_lastStep <= LOGIN_HOLD_S;
    case DMR_MASTER_LOGGED_IN:
        return now - lastSign() <= PING_TIMEOUT_S;
    case DMR_MASTER_IDLE:
        break;
    }
    return false;
}

int64_t CDMRMasterSession::lastSign() const {
    return m_pinged ? m_lastPing : m_loggedInAt;
}

void CDMRMasterSession::report(FAULT fault, int64_t now, std::string text, SessionOutput& out) {
    if (m_limit.allow(fault, now, text))
        out.warning(text);
}

std::string CDMRMasterSession::gatewayText() const {
    std::string text = "DMR gateway " + idText(m_id);
    if (!m_callsign.empty())
        text += " (" + m_callsign + ")";
    return text + " at " + m_address.text();
}

void CDMRMasterSession::pullBackTimes(int64_t now) {
    // A clock set back would otherwise keep a silent gateway a target, and hold off others,
    // until the clock came back to the old times.
    if (m_lastStep > now)
        m_lastStep = now;
    if (m_loggedInAt > now)
        m_loggedInAt = now;
    if (m_lastPing > now)
        m_lastPing = now;
}
