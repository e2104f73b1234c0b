// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRMonitorSession.h"

#include "daemon/VesperonD.h"

#include <wx/string.h>

namespace {
const unsigned int MONITOR_COLOUR_CODE = 1U;
// A monitor takes whatever either slot carries.
const unsigned int BOTH_SLOTS = 3U;

DMRPeerSettings gatewaySettings(uint32_t id, const std::string& password) {
    DMRPeerSettings settings;
    settings.id = id;
    settings.password = password;
    settings.colourCode = MONITOR_COLOUR_CODE;
    settings.slots = BOTH_SLOTS;
    settings.description = "vesperon-monitor";
    settings.packageId = std::string(wxString(VERSION).utf8_str());
    return settings;
}
} // namespace

CDMRMonitorSession::CDMRMonitorSession(MonitorDMRRole role, uint32_t id, const std::string& password,
                                       const SessionAddress& address, std::function<uint32_t()> salt)
    : m_role(role), m_address(address), m_peer(), m_master() {
    if (role == MonitorDMRRole::MASTER)
        m_master.reset(new CDMRMasterSession(password, id, salt));
    else
        m_peer.reset(new CDMRPeerSession(gatewaySettings(id, password), address, address.text()));
}

SessionOutput CDMRMonitorSession::start(int64_t now) {
    return m_peer ? m_peer->start(now) : SessionOutput();
}

SessionOutput CDMRMonitorSession::stop(int64_t now) {
    // Either side closes its login: a daemon that is this monitor's peer logs in again at once
    // rather than after its time-out.
    return m_peer ? m_peer->stop(now) : m_master->stop(now);
}

SessionOutput CDMRMonitorSession::receive(const unsigned char* bytes, size_t length,
                                          const SessionAddress& from, int64_t now) {
    return m_peer ? m_peer->receive(bytes, length, from, now) : m_master->receive(bytes, length, from, now);
}

SessionOutput CDMRMonitorSession::receiveBurst(const unsigned char* bytes, size_t length,
                                               const SessionAddress& from, int64_t now) {
    // The master session would only warn of voice from elsewhere, which the monitor reports
    // itself.
    return m_peer ? m_peer->receive(bytes, length, from, now) : SessionOutput();
}

SessionOutput CDMRMonitorSession::tick(int64_t now) {
    return m_peer ? m_peer->tick(now) : m_master->tick(now);
}

bool CDMRMonitorSession::isLoggedIn() const {
    return m_peer ? m_peer->state() == DMR_PEER_LOGGED_IN : m_master->state() == DMR_MASTER_LOGGED_IN;
}

DMRForeignBurst CDMRMonitorSession::foreignKind(const HomebrewData& data, const SessionAddress& from) const {
    if (m_peer)
        return from != m_address ? DMRForeignBurst::NOT_FROM_MASTER : DMRForeignBurst::NONE;
    if (m_master->state() != DMR_MASTER_LOGGED_IN)
        return DMRForeignBurst::NO_PEER;
    // The id alone says nothing: anyone may put it in a packet from another socket.
    if (from != m_master->gatewayAddress())
        return DMRForeignBurst::NOT_FROM_PEER;
    if (data.peer != m_master->gatewayId())
        return DMRForeignBurst::NOT_PEER_ID;
    return DMRForeignBurst::NONE;
}

std::string CDMRMonitorSession::whyForeign(const HomebrewData& data, const SessionAddress& from) const {
    switch (foreignKind(data, from)) {
    case DMRForeignBurst::NOT_FROM_MASTER:
        return "not from the master " + m_address.text();
    case DMRForeignBurst::NO_PEER:
        return "no peer is logged in";
    case DMRForeignBurst::NOT_FROM_PEER:
        return "with peer id " + std::to_string(data.peer) + " not from the logged-in peer " +
               std::to_string(m_master->gatewayId()) + " at " + m_master->gatewayAddress().text();
    case DMRForeignBurst::NOT_PEER_ID:
        return "peer id " + std::to_string(data.peer) + " is not the logged-in peer " +
               std::to_string(m_master->gatewayId());
    case DMRForeignBurst::NONE:
    case DMRForeignBurst::KINDS:
        break;
    }
    return std::string();
}
