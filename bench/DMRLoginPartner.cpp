// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/DMRLoginPartner.h"

#include "dmr/HomebrewPacket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace {
// Any salt will do: the benchmark's own master, on loopback.
const uint32_t BENCH_SALT = 0x5A17B3C1U;
const char MSTPONG_TAG[] = "MSTPONG";
const size_t MSTPONG_TAG_LENGTH = 7U;
const char RPTPING_TAG[] = "RPTPING";
const size_t RPTPING_TAG_LENGTH = 7U;
} // namespace

CDMRLoginPartner::CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const DMRPeerSettings& settings,
                                   const SessionAddress& master)
    : m_receiver(receiver), m_port(port), m_gateway(new CDMRPeerSession(settings, master, master.text())),
      m_master(), m_started(false), m_ready(false), m_masterAddress(master), m_gatewayId(settings.id),
      m_pingEveryMs(0), m_lastPingNs(0), m_mutex(), m_pingsSent(), m_pongDelays() {}

CDMRLoginPartner::CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const std::string& password)
    : m_receiver(receiver), m_port(port), m_gateway(),
      m_master(new CDMRMasterSession(password, 0U, []() { return BENCH_SALT; })), m_started(false),
      m_ready(false), m_masterAddress{0U, 0U}, m_gatewayId(0U), m_pingEveryMs(0), m_lastPingNs(0), m_mutex(),
      m_pingsSent(), m_pongDelays() {}

void CDMRLoginPartner::attach() {
    m_receiver.setHandler(m_port, [this](const StampedDatagram& datagram) { onDatagram(datagram); });
    m_receiver.setTick([this]() { onTick(); });
}

bool CDMRLoginPartner::waitReady(int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!m_ready && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return m_ready;
}

SessionAddress CDMRLoginPartner::sessionAddress(const sockaddr_in& address) {
    return SessionAddress{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

sockaddr_in CDMRLoginPartner::socketAddress(const SessionAddress& address) {
    sockaddr_in socket = {};
    socket.sin_family = AF_INET;
    socket.sin_addr.s_addr = htonl(address.ip);
    socket.sin_port = htons(static_cast<uint16_t>(address.port));
    return socket;
}

void CDMRLoginPartner::onDatagram(const StampedDatagram& datagram) {
    const int64_t now = nowS();
    const SessionAddress from = sessionAddress(datagram.from);
    if (m_gateway) {
        // Pongs come in the order of the pings.
        if (datagram.bytes.size() >= MSTPONG_TAG_LENGTH &&
            std::memcmp(datagram.bytes.data(), MSTPONG_TAG, MSTPONG_TAG_LENGTH) == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_pingsSent.empty() && datagram.ns >= 0) {
                m_pongDelays.push_back(static_cast<double>(datagram.ns - m_pingsSent.front()) / 1e6);
                m_pingsSent.pop_front();
            }
        }
        deliver(m_gateway->receive(datagram.bytes.data(), datagram.bytes.size(), from, now));
        m_ready = m_gateway->isReady(now);
    } else {
        deliver(m_master->receive(datagram.bytes.data(), datagram.bytes.size(), from, now));
        SessionAddress peer = {0U, 0U};
        m_ready = m_master->gatewayFor(now, peer);
    }
}

void CDMRLoginPartner::onTick() {
    const int64_t now = nowS();
    if (m_gateway) {
        if (!m_started) {
            m_started = true;
            deliver(m_gateway->start(now));
        }
        deliver(m_gateway->tick(now));
        m_ready = m_gateway->isReady(now);
        pingIfDue();
    } else {
        deliver(m_master->tick(now));
    }
}

void CDMRLoginPartner::pingIfDue() {
    const int every = m_pingEveryMs;
    if (every <= 0 || !m_ready)
        return;
    const int64_t nowNs = realtimeNs();
    if (nowNs - m_lastPingNs < static_cast<int64_t>(every) * 1000000)
        return;
    m_lastPingNs = nowNs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pingsSent.push_back(nowNs);
    }
    m_receiver.sendFrom(m_port, CHomebrewPacket::ping(m_gatewayId), socketAddress(m_masterAddress));
}

std::vector<double> CDMRLoginPartner::takePongDelays(size_t& unanswered) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> delays;
    delays.swap(m_pongDelays);
    unanswered = m_pingsSent.size();
    m_pingsSent.clear();
    return delays;
}

void CDMRLoginPartner::deliver(const SessionOutput& output) {
    for (const SessionDatagram& datagram : output.datagrams) {
        // The session's own pings are answered too: kept in line with the others, so that
        // each pong is matched to its own ping.
        if (m_gateway && datagram.bytes.size() >= RPTPING_TAG_LENGTH &&
            std::memcmp(datagram.bytes.data(), RPTPING_TAG, RPTPING_TAG_LENGTH) == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pingsSent.push_back(realtimeNs());
        }
        m_receiver.sendFrom(m_port, datagram.bytes, socketAddress(datagram.to));
    }
}

int64_t CDMRLoginPartner::realtimeNs() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t CDMRLoginPartner::nowS() {
    return static_cast<int64_t>(std::time(nullptr));
}
