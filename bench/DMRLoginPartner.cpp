// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/DMRLoginPartner.h"

#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <thread>

namespace {
// Any salt will do: the benchmark's own master, on loopback.
const uint32_t BENCH_SALT = 0x5A17B3C1U;
} // namespace

CDMRLoginPartner::CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const DMRPeerSettings& settings,
                                   const SessionAddress& master)
    : m_receiver(receiver), m_port(port), m_gateway(new CDMRPeerSession(settings, master, master.text())),
      m_master(), m_started(false), m_ready(false) {}

CDMRLoginPartner::CDMRLoginPartner(CStampedReceiver& receiver, uint16_t port, const std::string& password)
    : m_receiver(receiver), m_port(port), m_gateway(),
      m_master(new CDMRMasterSession(password, 0U, []() { return BENCH_SALT; })), m_started(false),
      m_ready(false) {}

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
    } else {
        deliver(m_master->tick(now));
    }
}

void CDMRLoginPartner::deliver(const SessionOutput& output) {
    for (const SessionDatagram& datagram : output.datagrams)
        m_receiver.sendFrom(m_port, datagram.bytes, socketAddress(datagram.to));
}

int64_t CDMRLoginPartner::nowS() {
    return static_cast<int64_t>(std::time(nullptr));
}
