// SPDX-License-Identifier: GPL-2.0-or-later
// The Homebrew login of the monitor, on either side: as a hotspot's gateway program logging
// in to a DMR master (the daemon with dmr=1), which is a peer of that master, or as a network
// master that the daemon (dmr=2) logs in to. The protocol is the daemon's own sessions'; this
// class picks one, keeps the DMRD bursts of calls apart from the login and tells whether a
// burst comes from the other side of the login. Pure, like the sessions.
#ifndef VESPERON_TOOLS_MONITOR_DMRMONITORSESSION_H
#define VESPERON_TOOLS_MONITOR_DMRMONITORSESSION_H

#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "dmr/HomebrewPacket.h"
#include "dmr/SessionOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class MonitorDMRRole { OFF, GATEWAY, MASTER };

// Why a burst is not the other side's of the login.
enum class DMRForeignBurst { NONE, NOT_FROM_MASTER, NO_PEER, NOT_FROM_PEER, NOT_PEER_ID, KINDS };

class CDMRMonitorSession {
public:
    // Gateway: `address` is the master's, `id` the gateway id of the login. Master: `address`
    // is where the monitor listens, `id` the only peer id let in (0 for any).
    CDMRMonitorSession(MonitorDMRRole role, uint32_t id, const std::string& password,
                       const SessionAddress& address, std::function<uint32_t()> salt);

    SessionOutput start(int64_t now);
    SessionOutput stop(int64_t now);
    // A Homebrew packet that is not a call's burst.
    SessionOutput receive(const unsigned char* bytes, size_t length, const SessionAddress& from, int64_t now);
    // A call's burst: a gateway hears its master in it.
    SessionOutput receiveBurst(const unsigned char* bytes, size_t length, const SessionAddress& from,
                               int64_t now);
    SessionOutput tick(int64_t now);

    // Whether a burst is the other side's: from the master a gateway logged in to, or from the
    // address (IP and port) of the peer logged in to this master, with its id, as a network
    // master takes voice only from its peer's own socket. NONE when so.
    DMRForeignBurst foreignKind(const HomebrewData& data, const SessionAddress& from) const;
    // The same as a text: empty when the burst is the other side's, else why not.
    std::string whyForeign(const HomebrewData& data, const SessionAddress& from) const;

    MonitorDMRRole role() const { return m_role; }
    bool isLoggedIn() const;

private:
    MonitorDMRRole m_role;
    SessionAddress m_address;
    std::unique_ptr<CDMRPeerSession> m_peer;
    std::unique_ptr<CDMRMasterSession> m_master;
};

#endif
