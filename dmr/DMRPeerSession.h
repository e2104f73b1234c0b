// SPDX-License-Identifier: GPL-2.0-or-later
// The peer's side of the Homebrew protocol: this daemon logging in to a network master with
// its id and password, keeping the link up with pings, and noticing when the master refuses
// it, stops answering, closes the link, restarts or comes back. Each such change is logged
// once; while the link is down a login is tried again on a timer.
//
// Pure: datagrams come in with their sender and the time, timers fire through tick(), and
// what to send to the master comes out with the log lines. Whether an announcement can go out
// now, and why not, is asked of isReady() and whyNotReady().
#ifndef VESPERON_DMR_DMRPEERSESSION_H
#define VESPERON_DMR_DMRPEERSESSION_H

#include "dmr/HomebrewPacket.h"
#include "dmr/LogRateLimit.h"
#include "dmr/SessionOutput.h"

#include <cstdint>
#include <string>
#include <vector>

// What the peer tells the master about itself. Fields left empty go out as blanks or zeros:
// an announcer has no radio of its own, so frequencies, power and position mean nothing.
struct DMRPeerSettings {
    uint32_t id;
    std::string password;
    std::string callsign;
    unsigned int colourCode;
    // '1' or '2' for one slot, '3' for both, '4' for a simplex hotspot.
    unsigned int slots;
    // Sent as RPTO after the configuration when not empty; most masters need none from a peer
    // that only sends.
    std::string options;
    std::string location;
    std::string description;
    std::string url;
    // The version of this package, the configuration's package id.
    std::string packageId;
};

enum DMR_PEER_STATE {
    DMR_PEER_IDLE,             // not started, or stopped
    DMR_PEER_WAIT_SALT,        // RPTL went out
    DMR_PEER_WAIT_KEY_ACK,     // RPTK went out
    DMR_PEER_WAIT_CONFIG_ACK,  // RPTC went out
    DMR_PEER_WAIT_OPTIONS_ACK, // RPTO went out
    DMR_PEER_LOGGED_IN,        // pinging
    DMR_PEER_WAITING           // refused or closed by the master: the next login is due later
};

class CDMRPeerSession {
public:
    // Pings this often: open masters drop a peer after a few missed pings at their own
    // interval of about 5 s, and one lost datagram must not cost the link.
    static const int64_t PING_INTERVAL_S = 5;
    // Four pings without an answer: more than a lost datagram or two, and longer than masters
    // keep a silent peer, so the link is surely gone and a login is needed.
    static const int64_t SILENCE_S = 20;
    // A login step without an answer for this long starts the login over; also the interval
    // of logins to a master that does not answer or closed the link. One small datagram every
    // 10 s costs nothing, and a master that comes back is found within 10 s.
    static const int64_t LOGIN_RETRY_S = 10;
    // After a refusal: the cause is a setting on one side or the other, which a quick retry
    // does not change; once a minute spares the master's log, and a setting put right there
    // is still taken up within the minute.
    static const int64_t REFUSAL_BACKOFF_S = 60;
    // One line per kind of fault a minute, as for the master.
    static const int64_t LOG_PERIOD_S = 60;
    static const char* const SOFTWARE_ID;

    // `master`: the master's resolved address; `masterName`: as the operator wrote it
    // ("HOST:PORT"), for the log.
    CDMRPeerSession(const DMRPeerSettings& settings, const SessionAddress& master,
                    const std::string& masterName);

    // Sends the first login.
    SessionOutput start(int64_t now);
    // Closes the link (RPTCL) when it is up or being set up; nothing more is sent.
    SessionOutput stop(int64_t now);
    SessionOutput receive(const unsigned char* bytes, size_t length, const SessionAddress& from, int64_t now);
    // Pings, retries and notices silence; called about once a second.
    SessionOutput tick(int64_t now);

    // Logged in and heard from in the last SILENCE_S seconds.
    bool isReady(int64_t now) const;
    // Why not, for the warning of a due minute that is not announced: "the master HOST:PORT
    // has not answered since HH:MM:SS"; empty when ready.
    std::string whyNotReady(int64_t now) const;
    DMR_PEER_STATE state() const { return m_state; }
    // How many packets of a kind this daemon does not use came from the master.
    unsigned long unusedCount(HOMEBREW_UNUSED_KIND kind) const;

private:
    enum FAULT { FAULT_STRANGER, FAULT_MALFORMED, FAULT_PEER_PACKET, FAULT_WRONG_ID, FAULTS };

    DMRPeerSettings m_settings;
    SessionAddress m_master;
    std::string m_masterName;
    CLogRateLimit m_limit;
    // A master's requests this peer does not use: one debug line a minute per kind.
    CLogRateLimit m_unusedLimit;
    std::vector<unsigned long> m_unusedCounts;

    DMR_PEER_STATE m_state;
    int64_t m_stepSentAt;
    int64_t m_lastPingSent;
    int64_t m_lastHeard; // the start, until the master first answers
    bool m_heard;
    // When a login began again after a wait of this side's own (a refusal, a close).
    int64_t m_loginResumedAt;
    int64_t m_nextLogin;
    bool m_everLoggedIn;
    // What is wrong, each logged once until the next login.
    bool m_silenceLogged;
    bool m_closed;
    int64_t m_closedAt;
    bool m_refused;
    int64_t m_refusedAt;
    DMR_PEER_STATE m_refusedStep;

    void onAck(const CHomebrewPacket& packet, int64_t now, SessionOutput& out);
    void onNak(int64_t now, SessionOutput& out);
    void onClose(int64_t now, SessionOutput& out);
    void sendLogin(int64_t now, SessionOutput& out);
    void sendStep(DMR_PEER_STATE state, const std::vector<unsigned char>& packet, int64_t now,
                  SessionOutput& out);
    void loggedIn(int64_t now, SessionOutput& out);
    bool isLoggingIn() const;
    // No answer for SILENCE_S seconds, not counting a wait of this side's own.
    bool isSilent(int64_t now) const;
    std::vector<unsigned char> configPacket() const;
    std::string peerText() const;
    void report(FAULT fault, int64_t now, std::string text, SessionOutput& out);
    void pullBackTimes(int64_t now);
};

#endif
