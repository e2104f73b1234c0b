// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/NameResolver.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {
// How often waitForAnswer looks: a relative sleep, which a faked clock does not disturb.
const int64_t ANSWER_POLL_NS = 2 * 1000 * 1000;

std::string toNarrow(const wxString& text) {
    const wxCharBuffer narrow = text.mb_str(wxConvLibc);
    return narrow.data() != nullptr ? std::string(narrow.data()) : std::string();
}

bool digitsAndDots(const std::string& name) {
    for (const char c : name) {
        if ((c < '0' || c > '9') && c != '.')
            return false;
    }
    return true;
}
} // namespace

// What the lookup threads and the owner share. The name and the lookup never change once
// made, so the threads read them without the lock; the answer is written under it.
struct CNameResolver::Shared {
    std::string name;
    Lookup lookup;
    std::mutex mutex;
    unsigned int pending = 0U;
    uint64_t started = 0U;
    // The newest lookup whose answer counts: an older one that answers late changes nothing.
    uint64_t newest = 0U;
    uint64_t answers = 0U;
    bool resolves = false;
    in_addr address{};

    void answer(uint64_t sequence, bool ok, const in_addr& found) {
        const std::lock_guard<std::mutex> lock(mutex);
        pending--;
        answers++;
        if (sequence <= newest)
            return;
        newest = sequence;
        resolves = ok;
        if (ok)
            address = found;
    }
};

CNameResolver::CNameResolver(const wxString& name, Lookup lookup)
    : m_name(name), m_fixed(false), m_shared(std::make_shared<Shared>()), m_answer(ANSWER_NONE),
      m_good(false), m_address(), m_answers(0U), m_newest(0U), m_started(false), m_lastStart(0),
      m_waitingSince(0) {
    m_address.s_addr = INADDR_NONE;
    m_shared->name = toNarrow(name);
    m_shared->lookup = std::move(lookup);

    bool resolves = false;
    in_addr address;
    m_fixed = fixedAnswer(m_shared->name, resolves, address);
    if (!m_fixed)
        return;
    m_answer = resolves ? ANSWER_RESOLVED : ANSWER_FAILED;
    m_good = resolves;
    if (resolves)
        m_address = address;
    m_answers = 1U;
}

// Lookups under way keep their share of the state and end on their own: nothing is waited for.
CNameResolver::~CNameResolver() {}

bool CNameResolver::fixedAnswer(const std::string& name, bool& resolves, in_addr& address) {
    address.s_addr = INADDR_NONE;
    resolves = false;
    // Text with no form in the C library's encoding arrives empty: it cannot resolve.
    if (name.empty())
        return true;
    address.s_addr = ::inet_addr(name.c_str());
    if (address.s_addr != INADDR_NONE) {
        resolves = true;
        return true;
    }
    // Digits and dots that are no address (256.256.256.256, or the all-ones address that stands
    // for none) are no host name either: the name service is never asked about them.
    return digitsAndDots(name);
}

bool CNameResolver::systemLookup(const std::string& name, in_addr& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool ok = false;
    for (const addrinfo* entry = found; entry != nullptr && !ok; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
            entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        sockaddr_in socketAddress;
        std::memcpy(&socketAddress, entry->ai_addr, sizeof(socketAddress));
        // The all-ones address is what stands for "none" everywhere: never a destination.
        if (socketAddress.sin_addr.s_addr == INADDR_NONE)
            continue;
        address = socketAddress.sin_addr;
        ok = true;
    }
    ::freeaddrinfo(found);
    return ok;
}

void CNameResolver::runLookup(std::shared_ptr<Shared> shared, uint64_t sequence) {
    in_addr address;
    address.s_addr = INADDR_NONE;
    const bool ok = shared->lookup && shared->lookup(shared->name, address);
    shared->answer(sequence, ok, address);
}

void CNameResolver::update(int64_t nowS) {
    takeAnswers();
    if (m_fixed)
        return;
    const int64_t period = m_answer == ANSWER_RESOLVED ? REFRESH_S : RETRY_S;
    if (!m_started || nowS < m_lastStart || nowS - m_lastStart >= period)
        lookUpNow(nowS);
}

uint64_t CNameResolver::lookUpNow(int64_t nowS) {
    if (m_fixed)
        return 0U;
    m_started = true;
    m_lastStart = nowS;
    uint64_t sequence = 0U;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->pending >= MAX_PENDING)
            return 0U;
        if (m_shared->pending == 0U)
            m_waitingSince = nowS;
        m_shared->pending++;
        sequence = ++m_shared->started;
    }
    try {
        std::thread(runLookup, m_shared, sequence).detach();
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): this lookup failed, the next may not.
        m_shared->answer(sequence, false, in_addr());
    }
    return sequence;
}

bool CNameResolver::waitForAnswer(int timeoutMs, uint64_t lookup) {
    const timespec step = {0, static_cast<long>(ANSWER_POLL_NS)};
    for (int64_t waitedNs = 0;; waitedNs += ANSWER_POLL_NS) {
        takeAnswers();
        if (m_fixed || m_newest >= lookup)
            return true;
        if (waitedNs >= static_cast<int64_t>(timeoutMs) * 1000 * 1000)
            return false;
        ::nanosleep(&step, nullptr);
    }
}

void CNameResolver::takeAnswers() {
    if (m_fixed)
        return;
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->answers == m_answers)
        return;
    m_answers = m_shared->answers;
    m_newest = m_shared->newest;
    if (m_newest == 0U)
        return;
    m_answer = m_shared->resolves ? ANSWER_RESOLVED : ANSWER_FAILED;
    if (m_shared->resolves) {
        m_good = true;
        m_address = m_shared->address;
    }
}

bool CNameResolver::address(in_addr& address) const {
    if (!m_good)
        return false;
    address = m_address;
    return true;
}

bool CNameResolver::isUnanswered(int64_t nowS) const {
    return isLookingUp() && nowS - m_waitingSince >= RETRY_S;
}

bool CNameResolver::isLookingUp() const {
    if (m_fixed)
        return false;
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->pending > 0U;
}
