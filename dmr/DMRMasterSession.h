// SPDX-License-Identifier: GPL-2.0-or-later
// The master's side of the Homebrew protocol, for the one DMR gateway program of a hotspot
// that logs in to this daemon as to a network: it answers the login steps and the pings and
// says where voice may go. It serves one gateway at a time; a second one is refused while
// the first is logging in or pinging, and may take over once the first has gone quiet, so a
// gateway that restarts on another port is not locked out.
//
// Pure: each datagram comes in with its sender and the time, and what goes back (and where)
// comes out with the log lines; the salt comes from the source the owner passes in. Faults of
// the network (a wrong password, another gateway, a packet out of order or of no known kind)
// never change the session; each kind is logged at most once a minute.
#ifndef VESPERON_DMR_DMRMASTERSESSION_H
#define VESPERON_DMR_DMRMASTERSESSION_H

#include "dmr/HomebrewPacket.h"
#include "dmr/LogRateLimit.h"
#include "dmr/SessionOutput.h"

#include <cstdint>
#include <functional>
#include <string>

enum DMR_MASTER_STATE {
    DMR_MASTER_IDLE,        // no gateway
    DMR_MASTER_WAIT_KEY,    // the salt went out, the key is due
    DMR_MASTER_WAIT_CONFIG, // the key was right, the configuration is due
    DMR_MASTER_LOGGED_IN    // the configuration came: pings are answered
};

class CDMRMasterSession {
public:
    // A gateway that has not pinged for this long has given up on this master (gateways ping
    // about every 10 s and give up after about 60 s without an answer): voice to it would
    // reach nothing.
    static const int64_t PING_TIMEOUT_S = 60;
    // A login that has not gone a step further for this long was given up by its gateway
    // (each step is one round trip): another gateway may then log in.
    static const int64_t LOGIN_HOLD_S = 10;
    // One line per kind of fault a minute: a gateway with a wrong password retries about
    // every 10 s, and a minute keeps that to one line while the first shows at once.
    static const int64_t LOG_PERIOD_S = 60;

    // `allowedId`: the only gateway id let in, 0 for any. `salt`: a fresh random value for
    // each login.
    CDMRMasterSession(const std::string& password, uint32_t allowedId, std::function<uint32_t()> salt);

    SessionOutput receive(const unsigned char* bytes, size_t length, const SessionAddress& from, int64_t now);
    // Notices a gateway that stopped pinging; called about once a second.
    SessionOutput tick(int64_t now);

    // The address to send voice to: only a gateway whose login is complete and that pinged in
    // the last PING_TIMEOUT_S seconds.
    bool gatewayFor(int64_t now, SessionAddress& address) const;
    // Why not, for the warning of a due minute that is not announced: "no DMR gateway is
    // logged in", or "the DMR gateway ID at HOST:PORT has not pinged since HH:MM:SS"; empty
    // when voice can go.
    std::string whyNoGateway(int64_t now) const;
    uint32_t gatewayId() const { return m_id; }
    // Where the gateway of the session (logging in or logged in) sends from.
    const SessionAddress& gatewayAddress() const { return m_address; }
    DMR_MASTER_STATE state() const { return m_state; }

private:
    enum FAULT {
        FAULT_MALFORMED,
        FAULT_MASTER_PACKET,
        FAULT_OTHER_GATEWAY,
        FAULT_WRONG_ID,
        FAULT_NOT_LOGGED_IN,
        FAULT_OUT_OF_ORDER,
        FAULT_WRONG_PASSWORD,
        FAULT_STRAY_VOICE,
        FAULTS
    };

    std::string m_password;
    uint32_t m_allowedId;
    std::function<uint32_t()> m_saltSource;
    CLogRateLimit m_limit;

    DMR_MASTER_STATE m_state;
    SessionAddress m_address;
    uint32_t m_id;
    uint32_t m_salt;
    std::string m_callsign;
    // The last login step, the end of the login, the last ping.
    int64_t m_lastStep;
    int64_t m_loggedInAt;
    int64_t m_lastPing;
    bool m_pinged;
    // The gateway was reported as no longer pinging.
    bool m_lost;

    void onLogin(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    void onKey(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    void onConfig(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    void onOptions(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now,
                   SessionOutput& out);
    void onPing(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    void onClose(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    void onData(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);

    // Whether a packet that needs a session comes from the gateway of this one, with its id;
    // refuses it (MSTNAK) and reports it when not.
    bool fromGateway(const CHomebrewPacket& packet, const char* tag, const SessionAddress& from, int64_t now,
                     SessionOutput& out);
    void refuseOutOfOrder(const char* tag, int64_t now, SessionOutput& out);
    // The session may not be taken over by another gateway.
    bool isHeld(int64_t now) const;
    int64_t lastSign() const;
    void report(FAULT fault, int64_t now, std::string text, SessionOutput& out);
    std::string gatewayText() const;
    void pullBackTimes(int64_t now);
};

#endif
