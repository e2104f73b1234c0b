// SPDX-License-Identifier: GPL-2.0-or-later
// The background name lookup with a scripted lookup in place of the name service: each call
// takes the next answer of a script, and waits while the script's gate is closed (a name
// server that does not answer).
#include "net/NameResolver.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
const int64_t T0 = 5000;

in_addr ip(const char* dotted) {
    in_addr address;
    address.s_addr = ::inet_addr(dotted);
    return address;
}

std::string dotted(const CNameResolver& resolver) {
    in_addr address;
    if (!resolver.address(address))
        return "none";
    return ::inet_ntoa(address);
}

// The answers of the name service, one per call, in order: an address, or "" for a name
// that does not resolve. Shared with the lookup threads, which may outlive a test's resolver.
class Script {
public:
    void add(const std::string& answer) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(answer);
    }
    void close() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    unsigned int calls() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Only the first call waits while the gate is closed; the others answer at once.
    void holdFirstOnly() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_firstOnly = true;
    }
    bool lookup(const std::string& name, in_addr& address) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned int call = ++m_calls;
        m_names.push_back(name);
        // The answer is taken as the call comes, so that a call that waits answers with its own.
        std::string answer;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        if (!m_firstOnly || call == 1U)
            m_changed.wait(lock, [this] { return m_open; });
        if (answer.empty())
            return false;
        address = ip(answer.c_str());
        return true;
    }
    std::string lastName() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_names.empty() ? std::string() : m_names.back();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_answers;
    std::deque<std::string> m_names;
    bool m_open = true;
    bool m_firstOnly = false;
    unsigned int m_calls = 0U;
};

CNameResolver::Lookup lookupOf(const std::shared_ptr<Script>& script) {
    return [script](const std::string& name, in_addr& address) { return script->lookup(name, address); };
}

// Updates until `answers` lookups have answered, for at most five seconds.
bool answered(CNameResolver& resolver, uint64_t answers, int64_t now) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        resolver.update(now);
        if (resolver.answers() >= answers)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

// A dotted address and text that can never resolve are answered at once: no lookup, no thread.
TEST(NameResolver, FixedNamesNeverReachTheNameService) {
    const struct {
        const char* name;
        const char* address; // null: does not resolve
    } cases[] = {
        {"127.0.35.20", "127.0.35.20"}, {"10.1.2.3", "10.1.2.3"}, {"256.256.256.256", nullptr},
        {"255.255.255.255", nullptr},   {"1.2.3.4.5", nullptr},   {"", nullptr},
    };
    const std::shared_ptr<Script> script = std::make_shared<Script>();
    for (const auto& c : cases) {
        CNameResolver resolver(wxString::FromUTF8(c.name), lookupOf(script));
        EXPECT_TRUE(resolver.isFixed()) << c.name;
        resolver.update(T0);
        resolver.update(T0 + 1000);
        EXPECT_TRUE(resolver.waitForAnswer(0)) << c.name;
        EXPECT_FALSE(resolver.isLookingUp()) << c.name;
        EXPECT_EQ(dotted(resolver), c.address != nullptr ? c.address : "none") << c.name;
        EXPECT_EQ(resolver.lastAnswer(),
                  c.address != nullptr ? CNameResolver::ANSWER_RESOLVED : CNameResolver::ANSWER_FAILED)
            << c.name;
    }
    EXPECT_EQ(script->calls(), 0U);
}

// A name server that never answers holds up no caller: update returns at once, the wait for
// the first answer ends at its bound, and the resolver goes away without waiting.
TEST(NameResolver, ALookupThatNeverAnswersHoldsUpNothing) {
    const std::shared_ptr<Script> script = std::make_shared<Script>();
    script->close();
    const Clock::time_point start = Clock::now();
    {
        CNameResolver resolver(wxT("gw.q0test.invalid"), lookupOf(script));
        EXPECT_FALSE(resolver.isFixed());
        resolver.update(T0);
        EXPECT_FALSE(resolver.waitForAnswer(50));
        EXPECT_TRUE(resolver.isLookingUp());
        EXPECT_FALSE(resolver.isUnanswered(T0 + CNameResolver::RETRY_S - 1));
        EXPECT_TRUE(resolver.isUnanswered(T0 + CNameResolver::RETRY_S));
        EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_NONE);
        EXPECT_EQ(dotted(resolver), "none");

        // Tried again every RETRY_S, but never more than MAX_PENDING at once.
        for (int64_t t = T0; t <= T0 + 10 * CNameResolver::RETRY_S; t++)
            resolver.update(t);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (script->calls() < CNameResolver::MAX_PENDING && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(script->calls(), CNameResolver::MAX_PENDING);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // The lookups end once the name server answers, with nobody left to read the answers.
    script->open();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(script->calls(), CNameResolver::MAX_PENDING);
}

// The last good address stays through failures and is replaced by a new good one.
TEST(NameResolver, TheLastGoodAddressIsKeptUntilAnotherComes) {
    const std::shared_ptr<Script> script = std::make_shared<Script>();
    script->add("");
    script->add("127.0.35.21");
    script->add("");
    script->add("127.0.35.22");
    CNameResolver resolver(wxT("gw.q0test.invalid"), lookupOf(script));

    ASSERT_TRUE(answered(resolver, 1U, T0));
    EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_FAILED);
    EXPECT_EQ(dotted(resolver), "none");
    // An answer, if a bad one: nothing is left unanswered.
    EXPECT_FALSE(resolver.isUnanswered(T0 + 100));
    EXPECT_EQ(script->lastName(), "gw.q0test.invalid");

    // Not resolving: tried again after RETRY_S.
    ASSERT_TRUE(answered(resolver, 2U, T0 + CNameResolver::RETRY_S));
    EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_RESOLVED);
    EXPECT_EQ(dotted(resolver), "127.0.35.21");

    // Resolving: looked up again only after REFRESH_S; a failure then keeps the address.
    resolver.update(T0 + CNameResolver::RETRY_S + CNameResolver::REFRESH_S - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(script->calls(), 2U);
    ASSERT_TRUE(answered(resolver, 3U, T0 + CNameResolver::RETRY_S + CNameResolver::REFRESH_S));
    EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_FAILED);
    EXPECT_EQ(dotted(resolver), "127.0.35.21");

    // A clock that went back makes a lookup due rather than none for a long time.
    ASSERT_TRUE(answered(resolver, 4U, T0 - 1000));
    EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_RESOLVED);
    EXPECT_EQ(dotted(resolver), "127.0.35.22");
}

// A lookup that hung and answers after a newer one changes nothing: the newer answer stands.
TEST(NameResolver, ALateAnswerOfAnOlderLookupIsPassedOver) {
    const std::shared_ptr<Script> script = std::make_shared<Script>();
    script->add("127.0.35.23");
    script->add("127.0.35.24");
    script->close();
    script->holdFirstOnly();
    CNameResolver resolver(wxT("gw.q0test.invalid"), lookupOf(script));
    resolver.update(T0);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (script->calls() < 1U && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    resolver.lookUpNow(T0 + 1);
    ASSERT_TRUE(answered(resolver, 1U, T0 + 1));
    EXPECT_EQ(dotted(resolver), "127.0.35.24");

    script->open();
    ASSERT_TRUE(answered(resolver, 2U, T0 + 1));
    EXPECT_EQ(resolver.lastAnswer(), CNameResolver::ANSWER_RESOLVED);
    EXPECT_EQ(dotted(resolver), "127.0.35.24");
}

// The system's lookup through the hosts file, which every machine has localhost in.
TEST(NameResolver, TheSystemLookupFindsLocalhost) {
    in_addr address;
    ASSERT_TRUE(CNameResolver::systemLookup("localhost", address));
    EXPECT_EQ(std::string(::inet_ntoa(address)), "127.0.0.1");
    CNameResolver resolver(wxT("localhost"));
    resolver.update(T0);
    ASSERT_TRUE(resolver.waitForAnswer(5000));
    EXPECT_EQ(dotted(resolver), "127.0.0.1");
}
