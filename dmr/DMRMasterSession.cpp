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

const char* const WRONG_PASSWORD =
    " gave a wrong password: refused; the password of its network section must be this daemon's DMR password";

std::string idText(uint32_t id) {
    return std::to_string(id);
}
} // namespace

const size_t CDMRMasterSession::MAX_LOGINS;

CDMRMasterSession::CDMRMasterSession(const std::string& password, uint32_t allowedId,
                                     std::function<uint32_t()> salt)
    : m_password(password), m_allowedId(allowedId), m_saltSource(std::move(salt)),
      m_limit(FAULTS, LOG_PERIOD_S), m_unusedLimit(HOMEBREW_UNUSED_KINDS, LOG_PERIOD_S),
      m_unusedCounts(HOMEBREW_UNUSED_KINDS, 0UL), m_logins(), m_state(DMR_MASTER_IDLE), m_address{0U, 0U},
      m_id(0U), m_salt(0U), m_callsign(), m_lastStep(0), m_loggedInAt(0), m_lastPing(0), m_lastSign(0),
      m_pinged(false), m_lost(false) {}

SessionOutput CDMRMasterSession::receive(const unsigned char* bytes, size_t length,
                                         const SessionAddress& from, int64_t now) {
    SessionOutput out;
    pullBackTimes(now);
    forgetStaleLogins(now);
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
    case HOMEBREW_UNUSED:
        onUnused(packet, from, now, out);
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
    forgetStaleLogins(now);
    if (m_state == DMR_MASTER_LOGGED_IN && !m_lost && now - m_lastSign > PING_TIMEOUT_S) {
        m_lost = true;
        const std::string since = m_pinged ? "its last ping at " + sessionClockText(m_lastPing)
                                           : "its login at " + sessionClockText(m_loggedInAt);
        out.warning(gatewayText() + " stopped pinging (nothing since " + since +
                    "): no voice goes to it until it pings again");
    }
    return out;
}

SessionOutput CDMRMasterSession::stop(int64_t now) {
    (void)now;
    SessionOutput out;
    if (m_state == DMR_MASTER_LOGGED_IN) {
        out.send(CHomebrewPacket::masterClose(m_id), m_address);
        out.info("Closed the link of the " + gatewayText() + " (MSTCL)");
    }
    m_state = DMR_MASTER_IDLE;
    m_logins.clear();
    m_pinged = false;
    m_lost = false;
    return out;
}

DMR_MASTER_STATE CDMRMasterSession::state() const {
    if (m_state == DMR_MASTER_IDLE && !m_logins.empty())
        return DMR_MASTER_WAIT_KEY;
    return m_state;
}

unsigned long CDMRMasterSession::unusedCount(HOMEBREW_UNUSED_KIND kind) const {
    return kind < HOMEBREW_UNUSED_KINDS ? m_unusedCounts[kind] : 0UL;
}

bool CDMRMasterSession::gatewayFor(int64_t now, SessionAddress& address) const {
    if (m_state != DMR_MASTER_LOGGED_IN || now - m_lastSign > PING_TIMEOUT_S)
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
    if (!isSessionOf(from, packet.id) && isHeld(now)) {
        refuseForSession(packet.id, from, now, out);
        return;
    }
    // A new login, or the same sender starting over (it restarted, or missed an answer): a
    // fresh salt either way. The session itself stays as it is until a key is right.
    Login* login = loginOf(from);
    if (login == nullptr) {
        if (m_logins.size() >= MAX_LOGINS)
            m_logins.erase(m_logins.begin());
        m_logins.push_back(Login{from, 0U, 0U, 0});
        login = &m_logins.back();
    }
    login->id = packet.id;
    login->salt = m_saltSource();
    login->at = now;
    out.send(CHomebrewPacket::ack(login->salt), from);
}

void CDMRMasterSession::onKey(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                              SessionOutput& out) {
    unsigned char expected[SHA256_DIGEST_BYTES];
    Login* login = loginOf(from);
    if (login == nullptr) {
        // A key again after its acceptance: the gateway missed the answer; it gets it again.
        if (m_state == DMR_MASTER_WAIT_CONFIG && isSessionOf(from, packet.id)) {
            CHomebrewPacket::keyDigest(m_salt, m_password, expected);
            if (!sameDigest(expected, packet.digest)) {
                out.send(CHomebrewPacket::nak(packet.id), from);
                report(FAULT_WRONG_PASSWORD, now, gatewayText() + WRONG_PASSWORD, out);
                return;
            }
            m_lastStep = now;
            out.send(CHomebrewPacket::ack(m_id), from);
            return;
        }
        if (fromGateway(packet, "RPTK", from, now, out))
            refuseOutOfOrder("RPTK", now, out);
        return;
    }
    if (packet.id != login->id) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_WRONG_ID, now,
               "DMR gateway at " + from.text() + " sent RPTK for id " + idText(packet.id) +
                   " in the session of " + idText(login->id) + ": refused",
               out);
        return;
    }
    CHomebrewPacket::keyDigest(login->salt, m_password, expected);
    if (!sameDigest(expected, packet.digest)) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        report(FAULT_WRONG_PASSWORD, now, loginText(*login) + WRONG_PASSWORD, out);
        return;
    }
    if (!isSessionOf(from, packet.id) && isHeld(now)) {
        // Two gateways with the password at once: the one logged in first is served.
        forgetLogin(from);
        refuseForSession(packet.id, from, now, out);
        return;
    }
    const Login accepted = *login;
    forgetLogin(from);
    takeOver(accepted, now, out);
}

void CDMRMasterSession::takeOver(const Login& login, int64_t now, SessionOutput& out) {
    if (!isSessionOf(login.address, login.id))
        m_callsign.clear();
    m_state = DMR_MASTER_WAIT_CONFIG;
    m_address = login.address;
    m_id = login.id;
    m_salt = login.salt;
    m_lastStep = now;
    m_pinged = false;
    m_lost = false;
    out.send(CHomebrewPacket::ack(m_id), m_address);
}

void CDMRMasterSession::refuseForSession(uint32_t id, const SessionAddress& from, int64_t now,
                                         SessionOutput& out) {
    out.send(CHomebrewPacket::nak(id), from);
    report(FAULT_OTHER_GATEWAY, now,
           "DMR gateway " + idText(id) + " at " + from.text() + " refused: " + gatewayText() +
               (m_state == DMR_MASTER_LOGGED_IN ? " is logged in" : " is logging in") +
               ", and one gateway at a time is served",
           out);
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
    // The acknowledged configuration is a sign of life: a gateway pings only about 10 s after
    // its login, and a due minute in between must reach it.
    m_lastSign = now;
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
    m_lastSign = now;
    // Options right after the configuration end the login.
    if (!m_pinged)
        m_loggedInAt = now;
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
    m_lastSign = now;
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
        // A gateway that gives up its login in progress leaves nothing behind.
        const Login* login = loginOf(from);
        if (login != nullptr && login->id == packet.id) {
            forgetLogin(from);
            return;
        }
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

void CDMRMasterSession::onUnused(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                                 SessionOutput& out) {
    const std::string name = CHomebrewPacket::unusedName(packet.unused);
    if (!CHomebrewPacket::sentByPeer(packet.unused)) {
        report(FAULT_MASTER_PACKET, now,
               "DMR packet from " + from.text() + " is a master's (" + name +
                   "), but this daemon is the master there: ignored",
               out);
        return;
    }
    // What a gateway sends beside the voice of its radio (positions, talker aliases, requests
    // of newer versions): nothing here uses it, and nothing about it is wrong.
    if (m_state != DMR_MASTER_IDLE && from == m_address) {
        m_unusedCounts[packet.unused]++;
        std::string text = "DMR gateway " + idText(m_id) + " at " + from.text() + " sent a packet " + name +
                           ", which this daemon does not use: ignored";
        if (m_unusedLimit.allow(packet.unused, now, text))
            out.debug(text);
        return;
    }
    report(FAULT_STRAY_PACKET, now,
           "DMR packet " + name + " from " + from.text() + ", which is not a logged-in gateway: ignored",
           out);
}

bool CDMRMasterSession::fromGateway(const CHomebrewPacket& packet, const char* tag,
                                    const SessionAddress& from, int64_t now, SessionOutput& out) {
    const std::string what = std::string(" sent ") + tag;
    if (m_state == DMR_MASTER_IDLE || from != m_address) {
        out.send(CHomebrewPacket::nak(packet.id), from);
        const Login* login = loginOf(from);
        if (login != nullptr && login->id == packet.id)
            report(FAULT_OUT_OF_ORDER, now,
                   loginText(*login) + what + " before its key: refused, so that it logs in again", out);
        else if (m_state != DMR_MASTER_IDLE && isHeld(now))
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
    const char* step =
        m_state == DMR_MASTER_WAIT_CONFIG ? "before its configuration" : "after its login was complete";
    report(FAULT_OUT_OF_ORDER, now,
           gatewayText() + " sent " + tag + " " + step + ": refused, so that it logs in again", out);
}

bool CDMRMasterSession::isHeld(int64_t now) const {
    switch (m_state) {
    case DMR_MASTER_WAIT_CONFIG:
        return now - m_lastStep <= LOGIN_HOLD_S;
    case DMR_MASTER_LOGGED_IN:
        return now - m_lastSign <= PING_TIMEOUT_S;
    case DMR_MASTER_WAIT_KEY:
    case DMR_MASTER_IDLE:
        break;
    }
    return false;
}

bool CDMRMasterSession::isSessionOf(const SessionAddress& from, uint32_t id) const {
    return m_state != DMR_MASTER_IDLE && from == m_address && id == m_id;
}

CDMRMasterSession::Login* CDMRMasterSession::loginOf(const SessionAddress& from) {
    for (Login& login : m_logins) {
        if (login.address == from)
            return &login;
    }
    return nullptr;
}

void CDMRMasterSession::forgetLogin(const SessionAddress& from) {
    for (std::vector<Login>::iterator it = m_logins.begin(); it != m_logins.end(); ++it) {
        if (it->address == from) {
            m_logins.erase(it);
            return;
        }
    }
}

void CDMRMasterSession::forgetStaleLogins(int64_t now) {
    std::vector<Login>::iterator kept = m_logins.begin();
    for (const Login& login : m_logins) {
        if (now - login.at <= LOGIN_HOLD_S)
            *kept++ = login;
    }
    m_logins.erase(kept, m_logins.end());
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

std::string CDMRMasterSession::loginText(const Login& login) const {
    if (isSessionOf(login.address, login.id))
        return gatewayText();
    return "DMR gateway " + idText(login.id) + " at " + login.address.text();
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
    if (m_lastSign > now)
        m_lastSign = now;
    for (Login& login : m_logins) {
        if (login.at > now)
            login.at = now;
    }
}
