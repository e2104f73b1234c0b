// SPDX-License-Identifier: GPL-2.0-or-later
// The master's side of the Homebrew protocol, for the one DMR gateway program of a hotspot
// that logs in to this daemon as to a network: it answers the login steps and the pings and
// says where voice may go. It serves one gateway at a time. A login request claims nothing:
// each sender gets a salt of its own, kept in a small table of logins in progress, and only
// the right key makes a gateway the session's. A gateway that has logged in stays the
// session's while it pings; another may take over once it has gone quiet, so a gateway that
// restarts on another port is not locked out, and nobody without the password can keep it out.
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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum DMR_MASTER_STATE {
    DMR_MASTER_IDLE,        // no gateway
    DMR_MASTER_WAIT_KEY,    // no gateway yet; a salt went out, its key is due
    DMR_MASTER_WAIT_CONFIG, // the key was right, the configuration is due
    DMR_MASTER_LOGGED_IN    // the configuration came: pings are answered
};

class CDMRMasterSession {
public:
    // A gateway that has given no sign of life for this long (its login, a ping) has given up
    // on this master (gateways ping about every 10 s and give up after about 60 s without an
    // answer): voice to it would reach nothing.
    static const int64_t PING_TIMEOUT_S = 60;
    // A login that has not gone a step further for this long was given up by its gateway
    // (each step is one round trip): its salt is forgotten, and after a right key another
    // gateway may then log in.
    static const int64_t LOGIN_HOLD_S = 10;
    // Logins in progress kept at once, each for another sender. A gateway needs one; the
    // others are retries from a new port, or a flood, whose oldest give way to new ones.
    static const size_t MAX_LOGINS = 16U;
    // One line per kind of fault a minute: a gateway with a wrong password retries about
    // every 10 s, and a minute keeps that to one line while the first shows at once.
    static const int64_t LOG_PERIOD_S = 60;

    // `allowedId`: the only gateway id let in, 0 for any. `salt`: a fresh random value for
    // each login.
    CDMRMasterSession(const std::string& password, uint32_t allowedId, std::function<uint32_t()> salt);

    SessionOutput receive(const unsigned char* bytes, size_t length, const SessionAddress& from, int64_t now);
    // Notices a gateway that stopped pinging; called about once a second.
    SessionOutput tick(int64_t now);
    // The daemon stops serving: a gateway logged in gets MSTCL, so that it logs in again as
    // soon as a master is there instead of after its time-out. The session is idle after.
    SessionOutput stop(int64_t now);

    // The address to send voice to: only a gateway whose login is complete and that gave a
    // sign of life (the end of its login, a ping) in the last PING_TIMEOUT_S seconds.
    bool gatewayFor(int64_t now, SessionAddress& address) const;
    // Why not, for the warning of a due minute that is not announced: "no DMR gateway is
    // logged in", or "the DMR gateway ID at HOST:PORT has not pinged since HH:MM:SS"; empty
    // when voice can go.
    std::string whyNoGateway(int64_t now) const;
    uint32_t gatewayId() const { return m_id; }
    // Where the gateway of the session (logging in or logged in) sends from.
    const SessionAddress& gatewayAddress() const { return m_address; }
    DMR_MASTER_STATE state() const;
    // How many packets of a kind this daemon does not use came from the gateway.
    unsigned long unusedCount(HOMEBREW_UNUSED_KIND kind) const;
    size_t loginsInProgress() const { return m_logins.size(); }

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
        FAULT_STRAY_PACKET,
        FAULTS
    };

    // A login in progress: the sender of an RPTL and the salt it was given.
    struct Login {
        SessionAddress address;
        uint32_t id;
        uint32_t salt;
        int64_t at;
    };

    std::string m_password;
    uint32_t m_allowedId;
    std::function<uint32_t()> m_saltSource;
    CLogRateLimit m_limit;
    // Packets of the extensions: one debug line a minute per kind.
    CLogRateLimit m_unusedLimit;
    std::vector<unsigned long> m_unusedCounts;
    std::vector<Login> m_logins;

    DMR_MASTER_STATE m_state;
    SessionAddress m_address;
    uint32_t m_id;
    uint32_t m_salt;
    std::string m_callsign;
    // The last login step, the end of the login, the last ping, the last sign of life.
    int64_t m_lastStep;
    int64_t m_loggedInAt;
    int64_t m_lastPing;
    int64_t m_lastSign;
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
    void onUnused(const CHomebrewPacket& packet, const SessionAddress& from, int64_t now, SessionOutput& out);
    // The key of a login in progress was right: its gateway becomes the session's.
    void takeOver(const Login& login, int64_t now, SessionOutput& out);
    void refuseForSession(uint32_t id, const SessionAddress& from, int64_t now, SessionOutput& out);

    // Whether a packet that needs a session comes from the gateway of this one, with its id;
    // refuses it (MSTNAK) and reports it when not.
    bool fromGateway(const CHomebrewPacket& packet, const char* tag, const SessionAddress& from, int64_t now,
                     SessionOutput& out);
    void refuseOutOfOrder(const char* tag, int64_t now, SessionOutput& out);
    // The session may not be taken over by another gateway.
    bool isHeld(int64_t now) const;
    // Whether `from` with `id` is the session's gateway.
    bool isSessionOf(const SessionAddress& from, uint32_t id) const;
    // The login in progress of a sender; nullptr for none.
    Login* loginOf(const SessionAddress& from);
    void forgetLogin(const SessionAddress& from);
    void forgetStaleLogins(int64_t now);
    void report(FAULT fault, int64_t now, std::string text, SessionOutput& out);
    std::string gatewayText() const;
    // A login in progress, named with the session's callsign when it is the same gateway.
    std::string loginText(const Login& login) const;
    void pullBackTimes(int64_t now);
};

#endif
