// SPDX-License-Identifier: GPL-2.0-or-later
// Looks a host name up away from the caller's thread, so that a name server that is slow or
// never answers cannot hold up an announcement that is due. The caller asks for lookups with
// update() on its own schedule; each runs on a short-lived thread of its own (getaddrinfo,
// which, unlike gethostbyname, may run on any thread) and leaves its answer for the caller to
// collect. The last good address is kept whatever later lookups say: a name server that goes
// away does not take the gateway with it. A dotted IPv4 address is taken as it is, with no
// thread and no name service.
//
// Nothing waits for a lookup that hangs: the object can be destroyed at any time, and a
// lookup still under way then finishes (or is ended with the process) on its own, holding the
// only other share of the state it writes.
#ifndef VESPERON_NET_NAMERESOLVER_H
#define VESPERON_NET_NAMERESOLVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <wx/string.h>

class CNameResolver {
public:
    // One lookup of a name: true with the address when it resolves. May block for as long as
    // the name service takes; runs on a lookup thread.
    using Lookup = std::function<bool(const std::string& name, in_addr& address)>;

    // While a name does not resolve, or its lookup has not answered, a lookup is started this
    // often (seconds).
    static constexpr int64_t RETRY_S = 10;
    // Once it resolves, it is looked up again this often, to follow an address that changes.
    static constexpr int64_t REFRESH_S = 60;
    // Lookups that have not answered yet at most, so that a name server that never answers
    // costs a few threads, not one every RETRY_S.
    static constexpr unsigned int MAX_PENDING = 3U;

    // What the last answer said.
    enum Answer {
        // No lookup has answered yet.
        ANSWER_NONE,
        // The name resolved (to address()).
        ANSWER_RESOLVED,
        // The name did not resolve; address() is the last good one, if there ever was one.
        ANSWER_FAILED
    };

    explicit CNameResolver(const wxString& name, Lookup lookup = systemLookup);
    ~CNameResolver();

    CNameResolver(const CNameResolver&) = delete;
    CNameResolver& operator=(const CNameResolver&) = delete;

    const wxString& getName() const { return m_name; }
    // A dotted address, or text that can never resolve (empty, digits and dots that are no
    // address, no form in the C library's encoding): answered at once, never looked up.
    bool isFixed() const { return m_fixed; }

    // Starts a lookup in the background when one is due at `nowS` (seconds of a clock that
    // only goes forward; a clock that went back makes one due), then takes in what lookups
    // have answered since. Never blocks.
    void update(int64_t nowS);
    // Starts a lookup now unless MAX_PENDING have not answered yet: its number (they count
    // from 1), or 0 when none started.
    uint64_t lookUpNow(int64_t nowS);
    // Waits up to `timeoutMs` until lookup `lookup` (by default the first) or a later one has
    // answered, and takes the answers in: for a start-up that wants to say whether the name
    // resolves. True when one has; at once for a fixed name or lookup 0.
    bool waitForAnswer(int timeoutMs, uint64_t lookup = 1U);

    // The last good address; false when the name has never resolved.
    bool address(in_addr& address) const;
    Answer lastAnswer() const { return m_answer; }
    // How many lookups have answered (fixed names count one), to tell a new answer from the
    // last one seen.
    uint64_t answers() const { return m_answers; }
    // Whether a lookup is under way.
    bool isLookingUp() const;
    // Whether lookups have been under way since RETRY_S or longer before `nowS` without an
    // answer: a name server that does not answer, which the owner treats as a name that does
    // not resolve.
    bool isUnanswered(int64_t nowS) const;
    // Takes in what lookups have answered since the last look, starting none. Never blocks.
    void takeAnswers();

    // The system's lookup: getaddrinfo for an IPv4 address of the name.
    static bool systemLookup(const std::string& name, in_addr& address);
    // Whether the name is a dotted IPv4 address, or can never resolve, and so needs no lookup;
    // `resolves` and `address` then say what it is (pure).
    static bool fixedAnswer(const std::string& name, bool& resolves, in_addr& address);

private:
    struct Shared;

    wxString m_name;
    bool m_fixed;
    std::shared_ptr<Shared> m_shared;
    Answer m_answer;
    bool m_good;
    in_addr m_address;
    uint64_t m_answers;
    // The newest lookup whose answer has been taken in.
    uint64_t m_newest;
    bool m_started;
    int64_t m_lastStart;
    // When the lookups under way began to be waited for: the start of the first of them.
    int64_t m_waitingSince;

    static void runLookup(std::shared_ptr<Shared> shared, uint64_t sequence);
};

#endif
