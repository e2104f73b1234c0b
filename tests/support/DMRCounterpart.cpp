// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/DMRCounterpart.h"

#include "util/Sha256.h"

#include <cstring>
#include <random>

namespace {
// The packets, written here from the protocol's table rather than by the daemon's own code.
const char* const TAGS[] = {"RPTPING", "MSTPONG", "RPTACK", "MSTNAK", "RPTCL", "MSTCL", "RPTL",
                            "RPTK",    "RPTC",    "RPTO",   "DMRD",   "DMRG",  "DMRA",  "RPTINTR"};
const size_t LOGIN_LENGTH = 8U;
const size_t KEY_LENGTH = 8U + SHA256_DIGEST_BYTES;
const size_t ACK_LENGTH = 10U;
const size_t PING_LENGTH = 11U;
const size_t CLOSE_LENGTH = 9U;
const size_t CONFIG_LENGTH = 302U;
const size_t DATA_LENGTH = 55U;
const size_t ID_OFFSET_4 = 4U; // the id after a 4-byte tag
const size_t ID_OFFSET_6 = 6U;
const size_t ID_OFFSET_7 = 7U;
const size_t DATA_PEER_OFFSET = 11U;

// A gateway's configuration: offset, width and text of each field after the tag and id.
struct ConfigText {
    size_t offset;
    size_t width;
    const char* text;
};
const ConfigText GATEWAY_CONFIG[] = {{8U, 8U, "Q0ABC"},
                                     {16U, 9U, "434000000"},
                                     {25U, 9U, "434000000"},
                                     {34U, 2U, "01"},
                                     {36U, 2U, "01"},
                                     {38U, 8U, "0.0000"},
                                     {46U, 9U, "0.0000"},
                                     {55U, 3U, "000"},
                                     {58U, 20U, "Test bench"},
                                     {78U, 19U, "hotspot"},
                                     {97U, 1U, "4"},
                                     {98U, 124U, ""},
                                     {222U, 40U, "dmrgatewayd"},
                                     {262U, 40U, "dmrgatewayd-test"}};

std::vector<uint8_t> wire(const std::string& tag, uint32_t value, const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> bytes(tag.begin(), tag.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::vector<uint8_t> keyDigest(uint32_t salt, const std::string& password) {
    std::vector<uint8_t> input = wire("", salt);
    input.insert(input.end(), password.begin(), password.end());
    std::vector<uint8_t> digest(SHA256_DIGEST_BYTES);
    CSha256::digest(input.data(), input.size(), digest.data());
    return digest;
}

std::vector<uint8_t> gatewayConfig(uint32_t id) {
    std::vector<uint8_t> bytes = wire("RPTC", id);
    bytes.resize(CONFIG_LENGTH, ' ');
    for (const ConfigText& field : GATEWAY_CONFIG)
        std::memcpy(bytes.data() + field.offset, field.text, std::strlen(field.text));
    return bytes;
}

bool startsWith(const std::vector<uint8_t>& bytes, const char* tag) {
    const size_t length = std::strlen(tag);
    return bytes.size() >= length && std::memcmp(bytes.data(), tag, length) == 0;
}
} // namespace

std::string homebrewTag(const std::vector<uint8_t>& bytes) {
    for (const char* tag : TAGS) {
        if (startsWith(bytes, tag))
            return tag;
    }
    return "?";
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
    if (bytes.size() < offset + 4U)
        return 0U;
    return (static_cast<uint32_t>(bytes[offset]) << 24) | (static_cast<uint32_t>(bytes[offset + 1U]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 2U]) << 8) | bytes[offset + 3U];
}

DMRCounterpart::DMRCounterpart(const Settings& settings)
    : m_settings(settings), m_socket(settings.own.address, settings.own.port), m_stop(false), m_mutex(),
      m_changed(), m_data(), m_counts(), m_arrivals(), m_pingRounds(), m_lastPeerPing(), m_timeouts(0U),
      m_faults(), m_step(Step::Idle), m_loggedIn(false), m_loggedInAt(), m_configTaken(false),
      m_configTakenAt(), m_pingsSent(0U), m_firstPingAt(), m_stepSentAt(), m_lastPing(),
      m_lastData(TestClock::now()), m_salt(0U), m_peerId(0U), m_peer(), m_thread() {
    if (m_settings.role == Role::Gateway) {
        std::lock_guard<std::mutex> lock(m_mutex);
        sendLogin(TestClock::now());
    }
    m_thread = std::thread(&DMRCounterpart::run, this);
}

DMRCounterpart::~DMRCounterpart() {
    m_stop.store(true);
    m_thread.join();
}

void DMRCounterpart::run() {
    while (!m_stop.load()) {
        ReceivedDatagram datagram;
        const bool got = m_socket.receive(datagram, std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (got)
            handle(datagram);
        if (m_settings.role == Role::Gateway)
            tickAsGateway(TestClock::now());
        else
            tickAsMaster(TestClock::now());
    }
}

void DMRCounterpart::handle(const ReceivedDatagram& datagram) {
    const std::string tag = homebrewTag(datagram.bytes);
    m_counts[tag]++;
    m_arrivals[tag].push_back(datagram.when);
    if (tag == "DMRD") {
        m_data.push_back(datagram);
        m_lastData = datagram.when;
        if (datagram.bytes.size() != DATA_LENGTH)
            fault("DMRD of " + std::to_string(datagram.bytes.size()) + " bytes");
    }
    if (m_settings.role == Role::Gateway)
        handleAsGateway(tag, datagram);
    else
        handleAsMaster(tag, datagram);
    m_changed.notify_all();
}

// --- The gateway ---

void DMRCounterpart::sendLogin(TestClock::time_point now) {
    m_step = Step::WaitSalt;
    m_stepSentAt = now;
    m_socket.send(wire("RPTL", m_settings.id), m_settings.daemon);
}

void DMRCounterpart::sendPing(TestClock::time_point now) {
    m_lastPing = now;
    if (m_pingsSent++ == 0U)
        m_firstPingAt = now;
    m_pingRounds.push_back(PingRound{now, false, TestClock::time_point()});
    m_socket.send(wire("RPTPING", m_settings.id), m_settings.daemon);
}

void DMRCounterpart::tickAsGateway(TestClock::time_point now) {
    if (m_step == Step::LoggedIn) {
        if (now - m_lastPing >= m_settings.pingInterval)
            sendPing(now);
    } else if (now - m_stepSentAt >= m_settings.loginRetry) {
        sendLogin(now);
    }
}

void DMRCounterpart::handleAsGateway(const std::string& tag, const ReceivedDatagram& datagram) {
    const TestClock::time_point now = TestClock::now();
    if (datagram.from != m_settings.daemon) {
        fault(tag + " from " + datagram.from.text() + ", not from the master " + m_settings.daemon.text());
        return;
    }
    if (tag == "RPTACK" && datagram.bytes.size() == ACK_LENGTH) {
        const uint32_t value = bigEndian32(datagram.bytes, ID_OFFSET_6);
        switch (m_step) {
        case Step::WaitSalt: {
            m_step = Step::WaitKeyAck;
            m_stepSentAt = now;
            m_socket.send(wire("RPTK", m_settings.id, keyDigest(value, m_settings.password)),
                          m_settings.daemon);
            break;
        }
        case Step::WaitKeyAck:
        case Step::WaitConfigAck:
            if (value != m_settings.id)
                fault("RPTACK for id " + std::to_string(value) + " in the login of " +
                      std::to_string(m_settings.id));
            if (m_step == Step::WaitKeyAck) {
                m_step = Step::WaitConfigAck;
                m_stepSentAt = now;
                m_socket.send(gatewayConfig(m_settings.id), m_settings.daemon);
            } else {
                m_step = Step::LoggedIn;
                m_configTaken = true;
                m_configTakenAt = now;
                for (const std::vector<uint8_t>& extra : m_settings.extras)
                    m_socket.send(extra, m_settings.daemon);
                if (m_settings.firstPing.count() == 0)
                    sendPing(now);
                else
                    // The first ping is due once `firstPing` has passed.
                    m_lastPing = now + m_settings.firstPing - m_settings.pingInterval;
            }
            break;
        default:
            fault("RPTACK after the login was complete");
            break;
        }
    } else if (tag == "MSTNAK") {
        // Refused: the login starts over after the retry time.
        m_step = Step::WaitSalt;
        m_stepSentAt = now;
        m_loggedIn = false;
    } else if (tag == "MSTCL" && datagram.bytes.size() == CLOSE_LENGTH) {
        // The master is going away: a login at once finds it again as soon as it is back.
        if (bigEndian32(datagram.bytes, 5U) != m_settings.id)
            fault("MSTCL for id " + std::to_string(bigEndian32(datagram.bytes, 5U)));
        m_loggedIn = false;
        m_configTaken = false;
        sendLogin(now);
    } else if (tag == "MSTPONG" && datagram.bytes.size() == PING_LENGTH) {
        for (PingRound& round : m_pingRounds) {
            if (!round.answered) {
                round.answered = true;
                round.answeredAt = datagram.when;
                break;
            }
        }
        if (m_step != Step::LoggedIn)
            fault("MSTPONG before the login was complete");
        else if (!m_loggedIn)
            loggedIn(now);
    } else if (tag != "DMRD") {
        fault("unexpected " + tag + " of " + std::to_string(datagram.bytes.size()) +
              " bytes from the master");
    }
}

// --- The master ---

void DMRCounterpart::tickAsMaster(TestClock::time_point now) {
    if (m_step != Step::LoggedIn || m_settings.missedPings == 0U)
        return;
    const auto allowed = m_settings.peerPingInterval * m_settings.missedPings;
    if (now - m_lastPeerPing <= allowed)
        return;
    m_timeouts++;
    fault(
        "peer " + std::to_string(m_peerId) + " timed out: no ping for " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastPeerPing).count()) +
        " ms");
    m_step = Step::Idle;
    m_loggedIn = false;
}

void DMRCounterpart::handleAsMaster(const std::string& tag, const ReceivedDatagram& datagram) {
    if (m_settings.answer == Answer::Silent)
        return;
    const bool fromPeer = m_step != Step::Idle && datagram.from == m_peer;
    if (tag == "RPTL" && datagram.bytes.size() == LOGIN_LENGTH) {
        onMasterLogin(datagram);
    } else if (tag == "RPTK" && datagram.bytes.size() == KEY_LENGTH) {
        onMasterKey(datagram);
    } else if (tag == "RPTC" && datagram.bytes.size() == CONFIG_LENGTH) {
        const uint32_t id = bigEndian32(datagram.bytes, ID_OFFSET_4);
        if (!fromPeer || m_step != Step::WaitConfigAck || id != m_peerId) {
            fault("RPTC out of turn from " + datagram.from.text());
            m_socket.send(wire("MSTNAK", id), datagram.from);
            return;
        }
        m_step = Step::LoggedIn;
        m_lastPeerPing = TestClock::now();
        m_socket.send(wire("RPTACK", id), datagram.from);
        loggedIn(TestClock::now());
    } else if (tag == "RPTO") {
        const uint32_t id = bigEndian32(datagram.bytes, ID_OFFSET_4);
        m_socket.send(wire(fromPeer && m_step == Step::LoggedIn ? "RPTACK" : "MSTNAK", id), datagram.from);
    } else if (tag == "RPTPING" && datagram.bytes.size() == PING_LENGTH) {
        const uint32_t id = bigEndian32(datagram.bytes, ID_OFFSET_7);
        const bool known = fromPeer && m_step == Step::LoggedIn && id == m_peerId;
        if (!known)
            fault("RPTPING from " + datagram.from.text() + " (id " + std::to_string(id) + "), not logged in");
        else
            m_lastPeerPing = TestClock::now();
        m_socket.send(known ? wire("MSTPONG", id) : wire("MSTNAK", id), datagram.from);
    } else if (tag == "RPTCL") {
        m_step = Step::Idle;
        m_loggedIn = false;
    } else if (tag == "DMRD") {
        onMasterData(datagram);
    } else {
        fault("unexpected " + tag + " of " + std::to_string(datagram.bytes.size()) + " bytes from " +
              datagram.from.text());
    }
}

void DMRCounterpart::onMasterLogin(const ReceivedDatagram& datagram) {
    const uint32_t id = bigEndian32(datagram.bytes, ID_OFFSET_4);
    if (m_settings.answer == Answer::Refuse || (m_settings.id != 0U && id != m_settings.id)) {
        m_socket.send(wire("MSTNAK", id), datagram.from);
        return;
    }
    std::random_device random;
    m_salt = static_cast<uint32_t>(random());
    m_peerId = id;
    m_peer = datagram.from;
    m_step = Step::WaitKeyAck;
    m_loggedIn = false;
    m_socket.send(wire("RPTACK", m_salt), datagram.from);
}

void DMRCounterpart::onMasterKey(const ReceivedDatagram& datagram) {
    const uint32_t id = bigEndian32(datagram.bytes, ID_OFFSET_4);
    if (m_step != Step::WaitKeyAck || datagram.from != m_peer || id != m_peerId) {
        fault("RPTK out of turn from " + datagram.from.text());
        m_socket.send(wire("MSTNAK", id), datagram.from);
        return;
    }
    const std::vector<uint8_t> proof(datagram.bytes.begin() + 8, datagram.bytes.end());
    if (proof != keyDigest(m_salt, m_settings.password)) {
        fault("RPTK with a wrong proof of the password");
        m_step = Step::Idle;
        m_socket.send(wire("MSTNAK", id), datagram.from);
        return;
    }
    m_step = Step::WaitConfigAck;
    m_socket.send(wire("RPTACK", id), datagram.from);
}

void DMRCounterpart::onMasterData(const ReceivedDatagram& datagram) {
    if (m_step != Step::LoggedIn)
        fault("DMRD from " + datagram.from.text() + " before the login was complete");
    else if (datagram.from != m_peer)
        fault("DMRD from " + datagram.from.text() + ", not from the peer's " + m_peer.text());
    else if (bigEndian32(datagram.bytes, DATA_PEER_OFFSET) != m_peerId)
        fault("DMRD with peer id " + std::to_string(bigEndian32(datagram.bytes, DATA_PEER_OFFSET)) +
              ", not the logged-in " + std::to_string(m_peerId));
}

// --- Both ---

void DMRCounterpart::loggedIn(TestClock::time_point now) {
    m_loggedIn = true;
    m_loggedInAt = now;
}

void DMRCounterpart::fault(const std::string& text) {
    m_faults.push_back(text);
}

bool DMRCounterpart::waitForLogin(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_loggedIn; });
}

bool DMRCounterpart::waitForConfigTaken(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_configTaken; });
}

TestClock::time_point DMRCounterpart::configTakenAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configTakenAt;
}

size_t DMRCounterpart::pingsSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pingsSent;
}

TestClock::time_point DMRCounterpart::firstPingAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstPingAt;
}

bool DMRCounterpart::waitForCount(const std::string& tag, size_t count,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        const auto found = m_counts.find(tag);
        return found != m_counts.end() && found->second >= count;
    });
}

bool DMRCounterpart::isLoggedIn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedIn;
}

TestClock::time_point DMRCounterpart::loggedInAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedInAt;
}

bool DMRCounterpart::waitForData(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_data.size() >= count; });
}

bool DMRCounterpart::waitForDataQuiet(std::chrono::milliseconds quiet,
                                      std::chrono::milliseconds timeout) const {
    const TestClock::time_point deadline = TestClock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (TestClock::now() - m_lastData >= quiet)
                return true;
        }
        if (TestClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<ReceivedDatagram> DMRCounterpart::data() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

size_t DMRCounterpart::count(const std::string& tag) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(tag);
    return found == m_counts.end() ? 0U : found->second;
}

std::vector<TestClock::time_point> DMRCounterpart::arrivals(const std::string& tag) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_arrivals.find(tag);
    return found == m_arrivals.end() ? std::vector<TestClock::time_point>() : found->second;
}

std::vector<DMRCounterpart::PingRound> DMRCounterpart::pingRounds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pingRounds;
}

size_t DMRCounterpart::timeouts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeouts;
}

std::vector<std::string> DMRCounterpart::faults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

uint32_t DMRCounterpart::peerId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peerId;
}

UdpEndpoint DMRCounterpart::peerAddress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer;
}
