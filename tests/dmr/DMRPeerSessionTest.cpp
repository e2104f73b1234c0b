// SPDX-License-Identifier: GPL-2.0-or-later
// The peer's side of the Homebrew login against a scripted master: each table is a run of
// datagrams from the master, timers, a start or a stop, with the datagram that must go to the
// master, the log line, the state, whether an announcement could go out and why not.
#include "dmr/DMRPeerSession.h"

#include "HomebrewWire.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
const int64_t T0 = 1797300000; // 2026-12-15 02:00:00 UTC
const uint32_t PEER = 12345678U;
const uint32_t OTHER_ID = 12345679U;
const SessionAddress MASTER = {0x7F000001U, 62031U};   // 127.0.0.1:62031
const SessionAddress STRANGER = {0x7F000002U, 62031U}; // 127.0.0.2:62031
const char MASTER_NAME[] = "master.example.org:62031";
const std::string PASSWORD = "passw0rd";
const uint32_t SALT = 0x01020304U;
const uint32_t SALT_2 = 0xCAFE0042U;

DMRPeerSettings settings(const std::string& options = std::string()) {
    DMRPeerSettings s;
    s.id = PEER;
    s.password = PASSWORD;
    s.callsign = "Q0ABC";
    s.colourCode = 1U;
    s.slots = 2U;
    s.options = options;
    s.location = "Q0 land";
    s.description = "Time announcements";
    s.url = "";
    s.packageId = "20190621";
    return s;
}

// RPTC for settings(), field by field from the protocol's layout.
Bytes expectedConfig() {
    const std::string fields = std::string("Q0ABC   ")              // callsign, 8
                               + "000000000"                        // RX Hz, 9
                               + "000000000"                        // TX Hz, 9
                               + "00"                               // power, 2
                               + "01"                               // colour code, 2
                               + "0.0000  "                         // latitude, 8
                               + "0.0000   "                        // longitude, 9
                               + "000"                              // height, 3
                               + "Q0 land" + std::string(13, ' ')   // location, 20
                               + "Time announcements "              // description, 19
                               + "2"                                // slots, 1
                               + std::string(124, ' ')              // URL, 124
                               + "vesperond" + std::string(31, ' ') // software id, 40
                               + "20190621" + std::string(32, ' '); // package id, 40
    return wire("RPTC", PEER, Bytes(fields.begin(), fields.end()));
}

enum ACTION { START, TICK, IN, STOP };

struct Step {
    const char* what;
    ACTION action;
    int64_t at; // seconds after T0
    // What the master sends (IN); from STRANGER when `stranger`.
    Bytes in;
    // The one datagram to the master; empty: none.
    Bytes out;
    // A fragment of the one line logged; nullptr: no line.
    const char* line;
    DMR_PEER_STATE state;
    bool ready;
    // A fragment of the reason not to announce; nullptr: not checked.
    const char* why;
    bool stranger;
};

class DmrPeerSession : public ::testing::Test {
protected:
    DmrPeerSession() : m_zone("UTC") {}

    static void run(CDMRPeerSession& session, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int64_t now = T0 + step.at;
            SessionOutput out;
            switch (step.action) {
            case START:
                out = session.start(now);
                break;
            case TICK:
                out = session.tick(now);
                break;
            case IN:
                out = session.receive(step.in.data(), step.in.size(), step.stranger ? STRANGER : MASTER, now);
                break;
            case STOP:
                out = session.stop(now);
                break;
            }
            ASSERT_EQ(out.datagrams.size(), step.out.empty() ? 0U : 1U);
            if (!step.out.empty()) {
                EXPECT_EQ(out.datagrams[0].bytes, step.out);
                EXPECT_EQ(out.datagrams[0].to, MASTER);
            }
            if (step.line == nullptr) {
                EXPECT_TRUE(out.lines.empty()) << out.lines.front().text;
            } else {
                ASSERT_EQ(out.lines.size(), 1U);
                EXPECT_NE(out.lines[0].text.find(step.line), std::string::npos) << out.lines[0].text;
            }
            EXPECT_EQ(session.state(), step.state);
            EXPECT_EQ(session.isReady(now), step.ready);
            EXPECT_EQ(session.whyNotReady(now).empty(), step.ready) << session.whyNotReady(now);
            if (step.why != nullptr) {
                EXPECT_NE(session.whyNotReady(now).find(step.why), std::string::npos)
                    << session.whyNotReady(now);
            }
        }
    }

    // A good login at T0, logged in at T0 + 1.
    static std::vector<Step> login() {
        return {
            {"start", START, 0, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false,
             "the login to the master master.example.org:62031 is not complete (no answer yet)", false},
            {"salt", IN, 0, wire("RPTACK", SALT), wireKey(PEER, SALT, PASSWORD), nullptr,
             DMR_PEER_WAIT_KEY_ACK, false, nullptr, false},
            {"key taken", IN, 1, wire("RPTACK", PEER), expectedConfig(), nullptr, DMR_PEER_WAIT_CONFIG_ACK,
             false, nullptr, false},
            {"configuration taken", IN, 1, wire("RPTACK", PEER), Bytes(),
             "Logged in to the DMR master master.example.org:62031 as 12345678 (Q0ABC)", DMR_PEER_LOGGED_IN,
             true, nullptr, false},
        };
    }

    ZoneGuard m_zone;
};
} // namespace

TEST_F(DmrPeerSession, GoodLoginThenPingsEveryFiveSeconds) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    run(session,
        {
            {"not yet", TICK, 5, Bytes(), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"ping", TICK, 6, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"pong", IN, 6, wire("MSTPONG", PEER), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"no second ping in the interval", TICK, 10, Bytes(), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true,
             nullptr, false},
            {"next ping", TICK, 11, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true,
             nullptr, false},
            {"stop closes the link", STOP, 12, Bytes(), wire("RPTCL", PEER),
             "Logged out of the DMR master master.example.org:62031", DMR_PEER_IDLE, false,
             "the link to the master master.example.org:62031 is not started", false},
            {"nothing after the stop", TICK, 30, Bytes(), Bytes(), nullptr, DMR_PEER_IDLE, false, nullptr,
             false},
        });
}

TEST_F(DmrPeerSession, OptionsGoOutOnlyWhenConfigured) {
    CDMRPeerSession session(settings("TS2=9;"), MASTER, MASTER_NAME);
    std::vector<Step> steps = login();
    steps.pop_back();
    steps.push_back({"configuration taken", IN, 1, wire("RPTACK", PEER),
                     wire("RPTO", PEER, Bytes{'T', 'S', '2', '=', '9', ';'}), nullptr,
                     DMR_PEER_WAIT_OPTIONS_ACK, false, nullptr, false});
    steps.push_back({"options taken", IN, 1, wire("RPTACK", PEER), Bytes(), "Logged in to the DMR master",
                     DMR_PEER_LOGGED_IN, true, nullptr, false});
    run(session, steps);
}

TEST_F(DmrPeerSession, AWrongPasswordIsLoggedOnceAndTriedAgainAfterAMinute) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session,
        {
            {"start", START, 0, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"salt", IN, 0, wire("RPTACK", SALT), wireKey(PEER, SALT, PASSWORD), nullptr,
             DMR_PEER_WAIT_KEY_ACK, false, nullptr, false},
            {"refused", IN, 1, wire("MSTNAK", PEER), Bytes(),
             "The DMR master master.example.org:62031 refused the password of 12345678 (Q0ABC) (MSTNAK to "
             "RPTK): "
             "check the DMR password; trying again every 60 s",
             DMR_PEER_WAITING, false,
             "the master master.example.org:62031 refused the password (MSTNAK to RPTK) at 02:00:01", false},
            {"back-off", TICK, 60, Bytes(), Bytes(), nullptr, DMR_PEER_WAITING, false, nullptr, false},
            {"again after a minute", TICK, 61, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT,
             false, nullptr, false},
            {"a new salt", IN, 61, wire("RPTACK", SALT_2), wireKey(PEER, SALT_2, PASSWORD), nullptr,
             DMR_PEER_WAIT_KEY_ACK, false, nullptr, false},
            {"refused again: not logged again", IN, 61, wire("MSTNAK", PEER), Bytes(), nullptr,
             DMR_PEER_WAITING, false, "refused the password (MSTNAK to RPTK) at 02:01:01", false},
            {"again", TICK, 121, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"this id is refused at the login: another refusal, logged", IN, 121, wire("MSTNAK", PEER),
             Bytes(),
             "refused the login of 12345678 (Q0ABC) (MSTNAK to RPTL): the master does not let this id in",
             DMR_PEER_WAITING, false, nullptr, false},
            {"once more", TICK, 181, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"salt", IN, 181, wire("RPTACK", SALT), wireKey(PEER, SALT, PASSWORD), nullptr,
             DMR_PEER_WAIT_KEY_ACK, false, nullptr, false},
            {"key taken at last", IN, 181, wire("RPTACK", PEER), expectedConfig(), nullptr,
             DMR_PEER_WAIT_CONFIG_ACK, false, nullptr, false},
            {"in", IN, 181, wire("RPTACK", PEER), Bytes(), "Logged in to the DMR master", DMR_PEER_LOGGED_IN,
             true, nullptr, false},
        });
}

TEST_F(DmrPeerSession, AMasterThatStopsAnsweringIsNoticedOnceAndFoundAgain) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    run(session,
        {
            {"ping", TICK, 6, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"the last pong", IN, 6, wire("MSTPONG", PEER), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true,
             nullptr, false},
            {"ping", TICK, 11, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"ping", TICK, 16, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"ping", TICK, 21, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"20 s of silence still counts", TICK, 26, Bytes(), wire("RPTPING", PEER), nullptr,
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"21 s: the link is lost, a login goes out", TICK, 27, Bytes(), wire("RPTL", PEER),
             "The DMR master master.example.org:62031 has not answered since 02:00:06: trying to log in "
             "every 10 s",
             DMR_PEER_WAIT_SALT, false, "the master master.example.org:62031 has not answered since 02:00:06",
             false},
            {"waiting", TICK, 36, Bytes(), Bytes(), nullptr, DMR_PEER_WAIT_SALT, false, nullptr, false},
            {"the next login, not logged again", TICK, 37, Bytes(), wire("RPTL", PEER), nullptr,
             DMR_PEER_WAIT_SALT, false, "has not answered since 02:00:06", false},
            {"and the next", TICK, 47, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false,
             nullptr, false},
            {"the master is back", IN, 50, wire("RPTACK", SALT_2), wireKey(PEER, SALT_2, PASSWORD), nullptr,
             DMR_PEER_WAIT_KEY_ACK, false, "is not complete (last answer at 02:00:50)", false},
            {"key taken", IN, 50, wire("RPTACK", PEER), expectedConfig(), nullptr, DMR_PEER_WAIT_CONFIG_ACK,
             false, nullptr, false},
            {"in again", IN, 50, wire("RPTACK", PEER), Bytes(),
             "Logged in again to the DMR master master.example.org:62031 as 12345678 (Q0ABC)",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
        });
}

TEST_F(DmrPeerSession, AMasterThatNeverAnswersIsReportedWithTheStartTime) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session,
        {
            {"start", START, 0, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"no answer", TICK, 9, Bytes(), Bytes(), nullptr, DMR_PEER_WAIT_SALT, false, nullptr, false},
            {"login again", TICK, 10, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false,
             nullptr, false},
            {"login again", TICK, 20, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false,
             nullptr, false},
            {"silence noticed", TICK, 21, Bytes(), Bytes(), "has not answered since 02:00:00",
             DMR_PEER_WAIT_SALT, false, "the master master.example.org:62031 has not answered since 02:00:00",
             false},
        });
}

TEST_F(DmrPeerSession, AMasterThatRestartedRefusesAPingAndIsLoggedInToAgain) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    run(session, {
                     {"ping", TICK, 6, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true,
                      nullptr, false},
                     {"refused: at once a new login", IN, 6, wire("MSTNAK", PEER), wire("RPTL", PEER),
                      "The DMR master master.example.org:62031 no longer knows 12345678 (Q0ABC) (it may have "
                      "restarted): "
                      "logging in again",
                      DMR_PEER_WAIT_SALT, false, "is not complete", false},
                     {"salt", IN, 6, wire("RPTACK", SALT_2), wireKey(PEER, SALT_2, PASSWORD), nullptr,
                      DMR_PEER_WAIT_KEY_ACK, false, nullptr, false},
                     {"key taken", IN, 7, wire("RPTACK", PEER), expectedConfig(), nullptr,
                      DMR_PEER_WAIT_CONFIG_ACK, false, nullptr, false},
                     {"in again", IN, 7, wire("RPTACK", PEER), Bytes(), "Logged in again", DMR_PEER_LOGGED_IN,
                      true, nullptr, false},
                 });
}

TEST_F(DmrPeerSession, AMasterThatClosesTheLinkIsLoggedInToAgainLater) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    run(session,
        {
            {"MSTCL", IN, 3, wire("MSTCL", PEER), Bytes(),
             "The DMR master master.example.org:62031 closed the link: logging in again every 10 s",
             DMR_PEER_WAITING, false, "the master master.example.org:62031 closed the link at 02:00:03",
             false},
            {"waiting", TICK, 12, Bytes(), Bytes(), nullptr, DMR_PEER_WAITING, false, nullptr, false},
            {"login", TICK, 13, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"closed again during the login: not logged again", IN, 14, wire("MSTCL", PEER), Bytes(), nullptr,
             DMR_PEER_WAITING, false, "closed the link at 02:00:14", false},
            {"login", TICK, 24, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"the wait was this side's own", TICK, 34, Bytes(), wire("RPTL", PEER), nullptr,
             DMR_PEER_WAIT_SALT, false, "is not complete (last answer at 02:00:14)", false},
            {"login", TICK, 44, Bytes(), wire("RPTL", PEER), nullptr, DMR_PEER_WAIT_SALT, false, nullptr,
             false},
            {"silence since the login after the close", TICK, 45, Bytes(), Bytes(),
             "has not answered since 02:00:14", DMR_PEER_WAIT_SALT, false, "has not answered since 02:00:14",
             false},
        });
}

TEST_F(DmrPeerSession, StrangersAndJunkChangeNothingAndAreLoggedOnceAMinutePerKind) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    const Step stranger = {
        "another address, with a good packet",
        IN,
        2,
        wire("MSTNAK", PEER),
        Bytes(),
        "DMR datagram from 127.0.0.2:62031, which is not the master master.example.org:62031 "
        "(127.0.0.1:62031): ignored",
        DMR_PEER_LOGGED_IN,
        true,
        nullptr,
        true};
    run(session,
        {
            stranger,
            {"junk", IN, 2, Bytes{0x00, 0x01}, Bytes(),
             "DMR datagram from the master master.example.org:62031 is no Homebrew packet of the right "
             "length (2 "
             "bytes starting 00 01)",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"a peer's packet", IN, 2, wire("RPTL", PEER), Bytes(),
             "DMR master master.example.org:62031 sent a peer's packet (8 bytes starting \"RPTL\")",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"a refusal for another id", IN, 2, wire("MSTNAK", OTHER_ID), Bytes(),
             "DMR master master.example.org:62031 answered for id 12345679, not for 12345678: ignored",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"a close for another id: held back", IN, 3, wire("MSTCL", OTHER_ID), Bytes(), nullptr,
             DMR_PEER_LOGGED_IN, true, nullptr, false},
        });
    const std::vector<Bytes> junk = {Bytes(),
                                     wire("MSTPONG", PEER, Bytes{0x00}),
                                     wire("RPTACK", PEER, Bytes{0x00}),
                                     Bytes(55U, 0xFFU),
                                     wire("RPTPING", PEER),
                                     wire("MSTNAK", OTHER_ID)};
    size_t lines = 0U;
    for (int second = 3; second < 62; second++) {
        for (const Bytes& bytes : junk) {
            for (const SessionAddress& from : {MASTER, STRANGER}) {
                lines += session.receive(bytes.data(), bytes.size(), from, T0 + second).lines.size();
                EXPECT_EQ(session.state(), DMR_PEER_LOGGED_IN);
            }
        }
        // The pings go on and are answered: the junk does not stand in the way.
        const SessionOutput out = session.tick(T0 + second);
        for (const SessionDatagram& datagram : out.datagrams) {
            ASSERT_EQ(datagram.bytes, wire("RPTPING", PEER));
            const Bytes pong = wire("MSTPONG", PEER);
            EXPECT_TRUE(session.receive(pong.data(), pong.size(), MASTER, T0 + second).lines.empty());
        }
        EXPECT_TRUE(out.lines.empty());
        EXPECT_TRUE(session.isReady(T0 + second));
    }
    EXPECT_EQ(lines, 0U) << "each kind was logged at T0 + 2 and held back since";
    const Step later = {"a minute later",
                        IN,
                        62,
                        wire("MSTNAK", PEER),
                        Bytes(),
                        "more like it in the last 60 s",
                        DMR_PEER_LOGGED_IN,
                        true,
                        nullptr,
                        true};
    run(session, {later});
}

TEST_F(DmrPeerSession, AClockSetBackNeitherStopsThePingsNorHidesASilentMaster) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    const Bytes ping = wire("RPTPING", PEER);
    run(session, {
                     {"an hour back", TICK, -3600, Bytes(), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true,
                      nullptr, false},
                     {"the next ping comes 5 s on", TICK, -3595, Bytes(), ping, nullptr, DMR_PEER_LOGGED_IN,
                      true, nullptr, false},
                     {"ping", TICK, -3590, Bytes(), ping, nullptr, DMR_PEER_LOGGED_IN, true, nullptr, false},
                     {"ping", TICK, -3585, Bytes(), ping, nullptr, DMR_PEER_LOGGED_IN, true, nullptr, false},
                     {"ping", TICK, -3580, Bytes(), ping, nullptr, DMR_PEER_LOGGED_IN, true, nullptr, false},
                     {"silence counts from the new time", TICK, -3579, Bytes(), wire("RPTL", PEER),
                      "has not answered since 01:00:00", DMR_PEER_WAIT_SALT, false, nullptr, false},
                 });
}

TEST_F(DmrPeerSession, AMastersRequestsThePeerDoesNotUseAreTakenQuietly) {
    CDMRPeerSession session(settings(), MASTER, MASTER_NAME);
    run(session, login());
    const std::string textBeacon = "RPTSBKN" + std::string("00BC614E"); // the id as hexadecimal digits
    run(session,
        {
            {"a beacon request", IN, 2, wire("RPTSBKN", PEER), Bytes(),
             "DMR master master.example.org:62031 sent a packet RPTSBKN (beacon request), which this daemon "
             "does not use: ignored",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"again, in its older form: counted, not logged", IN, 3,
             Bytes(textBeacon.begin(), textBeacon.end()), Bytes(), nullptr, DMR_PEER_LOGGED_IN, true, nullptr,
             false},
            {"a talker alias the network passes on", IN, 3, wire("DMRA", PEER, Bytes(11U, 0U)), Bytes(),
             "DMR master master.example.org:62031 sent a packet DMRA (talker alias), which this daemon does "
             "not use: ignored",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"a login request from the master is a peer's packet", IN, 3, wire("RPTL", PEER), Bytes(),
             "DMR master master.example.org:62031 sent a peer's packet (8 bytes starting \"RPTL\")",
             DMR_PEER_LOGGED_IN, true, nullptr, false},
            {"the pings go on", TICK, 6, Bytes(), wire("RPTPING", PEER), nullptr, DMR_PEER_LOGGED_IN, true,
             nullptr, false},
        });
    EXPECT_EQ(session.unusedCount(HOMEBREW_BEACON), 2U);
    EXPECT_EQ(session.unusedCount(HOMEBREW_TALKER_ALIAS), 1U);
}
