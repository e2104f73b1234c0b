// SPDX-License-Identifier: GPL-2.0-or-later
// The other end of the daemon's Homebrew link, run on the DMR socket of the benchmark's
// receiver so that voice arrives where it is stamped: a gateway that logs in to the daemon as
// master (dmr=1), or a master that the daemon logs in to as peer (dmr=2). The sessions are the
// system's own; this class only feeds them the receiver's datagrams and its tick, and sends
// their answers from the same socket.
#ifndef VESPERON_BENCH_DMRLOGINPARTNER_H
#define VESPERON_BENCH_DMRLOGINPARTNER_H

#include "bench/StampedReceiver.h"
#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "dmr/SessionOutput.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDMRLoginPartner {
public:
    // A gateway with `settings` that logs in from the receiver's `port` to the daemon's master.
    CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const DMRPeerSettings& settings,
                     const SessionAddress& master);
    // A master on the receiver's `port` that lets in any peer with `password`.
    CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const std::string& password);

    // Hooks the session to the receiver; before the receiver starts.
    void attach();
    // The login is complete: as a gateway, pinging and answered; as a master, a peer logged in.
    bool ready() const { return m_ready; }
    // Waits up to `seconds` for ready().
    bool waitReady(int seconds) const;
    // A gateway pings every `ms` once logged in, beside its session's own pings, so that every
    // call has pings to answer while it is sent; 0 (the default) for none.
    void pingEvery(int ms) { m_pingEveryMs = ms; }
    // The pongs of those pings since the last take: how long each took, from the ping's sending
    // to the pong's receive stamp, in ms; `unanswered` gets the pings still waiting.
    std::vector<double> takePongDelays(size_t& unanswered);

    static SessionAddress sessionAddress(const sockaddr_in& address);
    static sockaddr_in socketAddress(const SessionAddress& address);

private:
    CStampedReceiver& m_receiver;
    uint16_t m_port;
    std::unique_ptr<CDMRPeerSession> m_gateway;
    std::unique_ptr<CDMRMasterSession> m_master;
    bool m_started;
    std::atomic<bool> m_ready;
    SessionAddress m_masterAddress;
    uint32_t m_gatewayId;
    std::atomic<int> m_pingEveryMs;
    int64_t m_lastPingNs;
    std::mutex m_mutex;
    std::deque<int64_t> m_pingsSent;
    std::vector<double> m_pongDelays;

    void pingIfDue();

    void onDatagram(const StampedDatagram& datagram);
    void onTick();
    void deliver(const SessionOutput& output);
    static int64_t nowS();
    static int64_t realtimeNs();
};

#endif
