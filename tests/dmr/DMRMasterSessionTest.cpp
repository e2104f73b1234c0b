// SPDX-License-Identifier: GPL-2.0-or-later
// The master's side of the Homebrew login against a scripted gateway: each table is a run of
// datagrams in (or a timer), with the datagrams that must come back, the log line, the state
// and whether the gateway is a target for voice after the step.
#include "dmr/DMRMasterSession.h"

#include "HomebrewWire.h"
#include "dmr/HomebrewPacket.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
const int64_t T0 = 1797300000; // 2026-12-15 02:00:00 UTC
const uint32_t GATEWAY = 12345678U;
const uint32_t OTHER_ID = 12345679U;
const SessionAddress HOTSPOT = {0x7F000001U, 40123U};  // 127.0.0.1:40123
const SessionAddress STRANGER = {0x7F000002U, 40123U}; // 127.0.0.2:40123
const SessionAddress NEW_PORT = {0x7F000001U, 40124U}; // the hotspot's gateway on another port
const std::string PASSWORD = "passphrase";
const uint32_t SALTS[] = {0x01020304U, 0xA1B2C3D4U, 0x55AA55AAU, 0x0F0E0D0CU};

Bytes configFrom(uint32_t id, const std::string& callsign) {
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = callsign;
    fields[HOMEBREW_COLOUR_CODE] = "1";
    fields[HOMEBREW_SLOTS] = "4";
    return CHomebrewPacket::config(id, fields);
}

// One step of a script. No bytes in: the timer fires.
struct Step {
    const char* what;
    int64_t at; // seconds after T0
    SessionAddress from;
    Bytes in;
    // The one datagram back, to the sender; empty: none.
    Bytes reply;
    // A fragment of the one line logged; nullptr: no line.
    const char* line;
    DMR_MASTER_STATE state;
    bool target;
};

class DmrMasterSession : public ::testing::Test {
protected:
    DmrMasterSession()
        : m_zone("UTC"), m_salts(0U), m_session(PASSWORD, 0U, [this]() { return nextSalt(); }) {}

    uint32_t nextSalt() { return SALTS[m_salts++ % (sizeof(SALTS) / sizeof(SALTS[0]))]; }

    void run(const std::vector<Step>& steps) { run(m_session, steps); }

    static void run(CDMRMasterSession& session, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int64_t now = T0 + step.at;
            const SessionOutput out = step.in.empty()
                                          ? session.tick(now)
                                          : session.receive(step.in.data(), step.in.size(), step.from, now);
            ASSERT_EQ(out.datagrams.size(), step.reply.empty() ? 0U : 1U);
            if (!step.reply.empty()) {
                EXPECT_EQ(out.datagrams[0].bytes, step.reply);
                EXPECT_EQ(out.datagrams[0].to.text(), step.from.text());
            }
            if (step.line == nullptr) {
                EXPECT_TRUE(out.lines.empty()) << out.lines.front().text;
            } else {
                ASSERT_EQ(out.lines.size(), 1U);
                EXPECT_NE(out.lines[0].text.find(step.line), std::string::npos) << out.lines[0].text;
            }
            EXPECT_EQ(session.state(), step.state);
            SessionAddress target = {0U, 0U};
            EXPECT_EQ(session.gatewayFor(now, target), step.target);
            if (step.target) {
                EXPECT_EQ(target, HOTSPOT);
            }
        }
    }

    // The good login of GATEWAY from HOTSPOT with the first salt, ending in its first ping at
    // T0 + 3.
    static std::vector<Step> login() {
        return {
            {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr,
             DMR_MASTER_WAIT_KEY, false},
            {"RPTK", 0, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
             DMR_MASTER_WAIT_CONFIG, false},
            {"RPTC", 1, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY),
             "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 logged in", DMR_MASTER_LOGGED_IN, true},
            {"first ping", 3, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTPONG", GATEWAY), nullptr,
             DMR_MASTER_LOGGED_IN, true},
        };
    }

    ZoneGuard m_zone;
    unsigned int m_salts;
    CDMRMasterSession m_session;
};
} // namespace

TEST_F(DmrMasterSession, GoodLoginPingsUntilItStopsAndLogsOut) {
    run(login());
    run({
        {"RPTO", 4, HOTSPOT, wire("RPTO", GATEWAY, Bytes{'T', 'S', '2', '=', '9'}), wire("RPTACK", GATEWAY),
         nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a repeated RPTC (its answer was lost)", 5, HOTSPOT, configFrom(GATEWAY, "Q0ABC"),
         wire("RPTACK", GATEWAY), nullptr, DMR_MASTER_LOGGED_IN, true},
        {"ping", 13, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTPONG", GATEWAY), nullptr,
         DMR_MASTER_LOGGED_IN, true},
        {"60 s after the last ping", 73, HOTSPOT, {}, {}, nullptr, DMR_MASTER_LOGGED_IN, true},
        {"61 s after the last ping", 74, HOTSPOT, Bytes(), Bytes(),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 stopped pinging (nothing since its last ping at "
         "02:00:13)",
         DMR_MASTER_LOGGED_IN, false},
        {"said once", 90, HOTSPOT, {}, {}, nullptr, DMR_MASTER_LOGGED_IN, false},
        {"pings again", 95, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTPONG", GATEWAY),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 pings again", DMR_MASTER_LOGGED_IN, true},
        {"RPTCL", 96, HOTSPOT, wire("RPTCL", GATEWAY), Bytes(),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 logged out", DMR_MASTER_IDLE, false},
        {"a ping after the close is refused, so that the gateway logs in again", 97, HOTSPOT,
         wire("RPTPING", GATEWAY), wire("MSTNAK", GATEWAY), "sent RPTPING without logging in",
         DMR_MASTER_IDLE, false},
    });
}

TEST_F(DmrMasterSession, AGatewayThatNeverPingsIsATargetForAMinuteAfterItsLogin) {
    // Gateways ping only about 10 s after their login: a due minute in between reaches them.
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"RPTK", 0, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
         DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC without a callsign", 0, HOTSPOT, configFrom(GATEWAY, ""), wire("RPTACK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 logged in", DMR_MASTER_LOGGED_IN, true},
        {"a minute", 60, HOTSPOT, {}, {}, nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a minute and a second", 61, HOTSPOT, Bytes(), Bytes(),
         "stopped pinging (nothing since its login at 02:00:00)", DMR_MASTER_LOGGED_IN, false},
    });
}

TEST_F(DmrMasterSession, TheAcknowledgedOptionsEndTheLoginAndCountAsASignOfLife) {
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"RPTK", 0, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
         DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC", 0, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY), "logged in",
         DMR_MASTER_LOGGED_IN, true},
        {"RPTO", 2, HOTSPOT, wire("RPTO", GATEWAY, Bytes{'T', 'S', '2', '=', '9'}), wire("RPTACK", GATEWAY),
         nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a minute after the configuration", 61, HOTSPOT, {}, {}, nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a minute after the options", 62, HOTSPOT, {}, {}, nullptr, DMR_MASTER_LOGGED_IN, true},
        {"and a second", 63, HOTSPOT, Bytes(), Bytes(),
         "stopped pinging (nothing since its login at 02:00:02)", DMR_MASTER_LOGGED_IN, false},
    });
    EXPECT_EQ(
        m_session.whyNoGateway(T0 + 63),
        "the DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 has not pinged since its login at 02:00:02");
}

TEST_F(DmrMasterSession, AWrongPasswordIsRefusedAndLoggedOnceAMinute) {
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"wrong password", 0, HOTSPOT, wireKey(GATEWAY, SALTS[0], "secret"), wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 gave a wrong password", DMR_MASTER_WAIT_KEY, false},
        {"the gateway starts over", 10, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[1]), nullptr,
         DMR_MASTER_WAIT_KEY, false},
        {"wrong again: refused, not logged", 10, HOTSPOT, wireKey(GATEWAY, SALTS[1], "secret"),
         wire("MSTNAK", GATEWAY), nullptr, DMR_MASTER_WAIT_KEY, false},
        {"the right password for the old salt is no key", 20, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD),
         wire("MSTNAK", GATEWAY), nullptr, DMR_MASTER_WAIT_KEY, false},
        {"a minute after the first line, a login again", 60, HOTSPOT, wire("RPTL", GATEWAY),
         wire("RPTACK", SALTS[2]), nullptr, DMR_MASTER_WAIT_KEY, false},
        {"wrong again", 60, HOTSPOT, wireKey(GATEWAY, SALTS[2], "secret"), wire("MSTNAK", GATEWAY),
         "gave a wrong password: refused; the password of its network "
         "section must be this daemon's DMR password (2 more like it",
         DMR_MASTER_WAIT_KEY, false},
        {"the right one", 61, HOTSPOT, wireKey(GATEWAY, SALTS[2], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
         DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC", 61, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY), "logged in",
         DMR_MASTER_LOGGED_IN, true},
    });
}

TEST_F(DmrMasterSession, AWrongPasswordThenTheRightOneFromANewPortLocksNobodyOut) {
    // The gateway program restarted with its password put right: it logs in from a new port
    // at once, while its old port's login is still fresh.
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"wrong password", 0, HOTSPOT, wireKey(GATEWAY, SALTS[0], "secret"), wire("MSTNAK", GATEWAY),
         "gave a wrong password", DMR_MASTER_WAIT_KEY, false},
    });
    const std::vector<Step> steps = {
        {"RPTL from the new port", 1, NEW_PORT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[1]), nullptr,
         DMR_MASTER_WAIT_KEY, false},
        {"the right password", 1, NEW_PORT, wireKey(GATEWAY, SALTS[1], PASSWORD), wire("RPTACK", GATEWAY),
         nullptr, DMR_MASTER_WAIT_CONFIG, false},
    };
    run(steps);
    const Bytes config = configFrom(GATEWAY, "Q0ABC");
    const SessionOutput out = m_session.receive(config.data(), config.size(), NEW_PORT, T0 + 1);
    ASSERT_EQ(out.lines.size(), 1U);
    EXPECT_EQ(out.lines[0].text, "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40124 logged in");
    SessionAddress target = {0U, 0U};
    ASSERT_TRUE(m_session.gatewayFor(T0 + 2, target));
    EXPECT_EQ(target, NEW_PORT);
}

TEST_F(DmrMasterSession, ALoginRequestClaimsNothingAndALoggedInGatewayStaysUntilItGoesQuiet) {
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"RPTL from another address mid-login: a salt of its own", 1, STRANGER, wire("RPTL", OTHER_ID),
         wire("RPTACK", SALTS[1]), nullptr, DMR_MASTER_WAIT_KEY, false},
        {"its key made with the gateway's salt", 1, STRANGER, wireKey(OTHER_ID, SALTS[0], PASSWORD),
         wire("MSTNAK", OTHER_ID), "DMR gateway 12345679 at 127.0.0.2:40123 gave a wrong password",
         DMR_MASTER_WAIT_KEY, false},
        {"a key for another id from the gateway's address", 2, HOTSPOT, wireKey(OTHER_ID, SALTS[0], PASSWORD),
         wire("MSTNAK", OTHER_ID),
         "DMR gateway at 127.0.0.1:40123 sent RPTK for id 12345679 in the session of 12345678",
         DMR_MASTER_WAIT_KEY, false},
        {"the gateway's key", 2, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY),
         nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC", 2, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY), "logged in",
         DMR_MASTER_LOGGED_IN, true},
        {"ping", 5, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTPONG", GATEWAY), nullptr,
         DMR_MASTER_LOGGED_IN, true},
        {"the other's right key while the gateway is logged in", 6, STRANGER,
         wireKey(OTHER_ID, SALTS[1], PASSWORD), wire("MSTNAK", OTHER_ID),
         "DMR gateway 12345679 at 127.0.0.2:40123 refused: DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 "
         "is logged in, and one gateway at a time is served",
         DMR_MASTER_LOGGED_IN, true},
        {"its key again: the salt was used", 6, STRANGER, wireKey(OTHER_ID, SALTS[1], PASSWORD),
         wire("MSTNAK", OTHER_ID), nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a ping from the other address", 6, STRANGER, wire("RPTPING", OTHER_ID), wire("MSTNAK", OTHER_ID),
         nullptr, DMR_MASTER_LOGGED_IN, true},
        {"RPTL from the gateway's own program on a new port, while it pings", 30, NEW_PORT,
         wire("RPTL", GATEWAY), wire("MSTNAK", GATEWAY), nullptr, DMR_MASTER_LOGGED_IN, true},
        {"the first goes quiet", 66, HOTSPOT, {}, {}, "stopped pinging", DMR_MASTER_LOGGED_IN, false},
        {"now the other may log in", 67, STRANGER, wire("RPTL", OTHER_ID), wire("RPTACK", SALTS[2]), nullptr,
         DMR_MASTER_LOGGED_IN, false},
        {"its key makes it the session's", 67, STRANGER, wireKey(OTHER_ID, SALTS[2], PASSWORD),
         wire("RPTACK", OTHER_ID), nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"and the old gateway's ping is refused", 68, HOTSPOT, wire("RPTPING", GATEWAY),
         wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 sent RPTPING during the session of DMR gateway 12345679 at "
         "127.0.0.2:40123",
         DMR_MASTER_WAIT_CONFIG, false},
    });
}

TEST_F(DmrMasterSession, TwoLoginsWithThePasswordServeTheFirstKeyUntilItsLoginStalls) {
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"another gateway's RPTL", 5, STRANGER, wire("RPTL", OTHER_ID), wire("RPTACK", SALTS[1]), nullptr,
         DMR_MASTER_WAIT_KEY, false},
        {"its key comes first", 6, STRANGER, wireKey(OTHER_ID, SALTS[1], PASSWORD), wire("RPTACK", OTHER_ID),
         nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"the first one's right key while the other logs in", 7, HOTSPOT,
         wireKey(GATEWAY, SALTS[0], PASSWORD), wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 refused: DMR gateway 12345679 at 127.0.0.2:40123 is "
         "logging in",
         DMR_MASTER_WAIT_CONFIG, false},
        {"once that login has stalled, RPTL again", 17, HOTSPOT, wire("RPTL", GATEWAY),
         wire("RPTACK", SALTS[2]), nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"and the key", 17, HOTSPOT, wireKey(GATEWAY, SALTS[2], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
         DMR_MASTER_WAIT_CONFIG, false},
        {"the other's late RPTC is refused", 18, STRANGER, configFrom(OTHER_ID, "Q0XYZ"),
         wire("MSTNAK", OTHER_ID), nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"the first one's RPTC", 18, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 logged in", DMR_MASTER_LOGGED_IN, true},
    });
}

TEST_F(DmrMasterSession, ALoginNotGoneOnForLoginHoldIsForgotten) {
    run({
        {"RPTL", 0, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"still there", 10, HOTSPOT, {}, {}, nullptr, DMR_MASTER_WAIT_KEY, false},
        {"forgotten", 11, HOTSPOT, {}, {}, nullptr, DMR_MASTER_IDLE, false},
        {"its key now", 11, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("MSTNAK", GATEWAY),
         "sent RPTK without logging in", DMR_MASTER_IDLE, false},
    });
}

TEST_F(DmrMasterSession, AFloodOfLoginRequestsNeitherGrowsTheTableNorKeepsTheGatewayOut) {
    // From one other port, a login request a second all through the gateway's login.
    for (int second = 0; second < 4; second++)
        run({{"the flood", second, STRANGER, wire("RPTL", OTHER_ID), wire("RPTACK", SALTS[m_salts % 4U]),
              nullptr, DMR_MASTER_WAIT_KEY, false}});
    run({{"RPTL", 4, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[m_salts % 4U]), nullptr,
          DMR_MASTER_WAIT_KEY, false}});
    const uint32_t salt = SALTS[(m_salts - 1U) % 4U];
    run({{"the flood goes on", 4, STRANGER, wire("RPTL", OTHER_ID), wire("RPTACK", SALTS[m_salts % 4U]),
          nullptr, DMR_MASTER_WAIT_KEY, false}});
    run({
        {"the gateway's key", 5, HOTSPOT, wireKey(GATEWAY, salt, PASSWORD), wire("RPTACK", GATEWAY), nullptr,
         DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC", 5, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY), "logged in",
         DMR_MASTER_LOGGED_IN, true},
        {"the flood is refused now, and said so", 6, STRANGER, wire("RPTL", OTHER_ID),
         wire("MSTNAK", OTHER_ID), "is logged in, and one gateway at a time is served", DMR_MASTER_LOGGED_IN,
         true},
    });

    // From thousands of ports before the login: the table keeps the newest few, and the
    // gateway's own login right after the flood goes through.
    const uint32_t FLOOD_SALT = 0x11111111U;
    unsigned int calls = 0U;
    CDMRMasterSession session(PASSWORD, 0U,
                              [&calls, FLOOD_SALT]() { return calls++ < 5000U ? FLOOD_SALT : SALTS[0]; });
    const Bytes rptl = wire("RPTL", OTHER_ID);
    for (unsigned int port = 0U; port < 5000U; port++) {
        const SessionOutput out =
            session.receive(rptl.data(), rptl.size(), SessionAddress{0x7F000002U, 20000U + port}, T0);
        ASSERT_EQ(out.datagrams.size(), 1U);
        EXPECT_EQ(out.datagrams[0].bytes, wire("RPTACK", FLOOD_SALT));
    }
    EXPECT_EQ(session.loginsInProgress(), CDMRMasterSession::MAX_LOGINS);
    const Bytes oldKey = wireKey(OTHER_ID, FLOOD_SALT, PASSWORD);
    const SessionOutput old =
        session.receive(oldKey.data(), oldKey.size(), SessionAddress{0x7F000002U, 20000U}, T0);
    ASSERT_EQ(old.datagrams.size(), 1U);
    EXPECT_EQ(old.datagrams[0].bytes, wire("MSTNAK", OTHER_ID)) << "the oldest login was let go";
    run(session, login());
    session.tick(T0 + CDMRMasterSession::LOGIN_HOLD_S + 1);
    EXPECT_EQ(session.loginsInProgress(), 0U) << "the logins of the flood outlived their hold";
}

TEST_F(DmrMasterSession, ANewLoginOfTheSameGatewayChangesNothingUntilItsKey) {
    run(login());
    run({
        {"the gateway restarted: RPTL again", 20, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[1]),
         nullptr, DMR_MASTER_LOGGED_IN, true},
        {"the key of the first salt", 21, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD),
         wire("MSTNAK", GATEWAY), "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 gave a wrong password",
         DMR_MASTER_LOGGED_IN, true},
        {"the key of the new salt", 22, HOTSPOT, wireKey(GATEWAY, SALTS[1], PASSWORD),
         wire("RPTACK", GATEWAY), nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"a ping now is out of order", 22, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 sent RPTPING before its configuration",
         DMR_MASTER_WAIT_CONFIG, false},
        {"RPTC", 22, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY),
         "DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 logged in", DMR_MASTER_LOGGED_IN, true},
        {"ping", 23, HOTSPOT, wire("RPTPING", GATEWAY), wire("MSTPONG", GATEWAY), nullptr,
         DMR_MASTER_LOGGED_IN, true},
    });
}

TEST_F(DmrMasterSession, StepsOutOfOrderAreRefusedWithoutChangingTheSession) {
    run({
        {"a ping from a gateway this master does not know (it restarted)", 0, HOTSPOT,
         wire("RPTPING", GATEWAY), wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 sent RPTPING without logging in: refused, so that it logs "
         "in "
         "again",
         DMR_MASTER_IDLE, false},
        {"RPTC without a login: refused, logged no more this minute", 1, HOTSPOT,
         configFrom(GATEWAY, "Q0ABC"), wire("MSTNAK", GATEWAY), nullptr, DMR_MASTER_IDLE, false},
        {"RPTL", 2, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr, DMR_MASTER_WAIT_KEY,
         false},
        {"RPTC before the key", 3, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("MSTNAK", GATEWAY),
         "DMR gateway 12345678 at 127.0.0.1:40123 sent RPTC before its key", DMR_MASTER_WAIT_KEY, false},
        {"RPTO before the configuration", 4, HOTSPOT, wire("RPTO", GATEWAY, Bytes{'X'}),
         wire("MSTNAK", GATEWAY), nullptr, DMR_MASTER_WAIT_KEY, false},
        {"the key is still taken", 5, HOTSPOT, wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY),
         nullptr, DMR_MASTER_WAIT_CONFIG, false},
        {"the key again (the answer was lost) is answered again", 6, HOTSPOT,
         wireKey(GATEWAY, SALTS[0], PASSWORD), wire("RPTACK", GATEWAY), nullptr, DMR_MASTER_WAIT_CONFIG,
         false},
        {"RPTCL from elsewhere changes nothing", 61, STRANGER, wire("RPTCL", GATEWAY), Bytes(),
         "DMR gateway 12345678 at 127.0.0.2:40123 sent RPTCL but is not logged in", DMR_MASTER_WAIT_CONFIG,
         false},
    });
}

TEST_F(DmrMasterSession, OnlyTheAllowedIdMayLogIn) {
    unsigned int calls = 0U;
    CDMRMasterSession session(PASSWORD, GATEWAY, [&calls]() { return SALTS[calls++]; });
    run(session,
        {
            {"another id", 0, HOTSPOT, wire("RPTL", OTHER_ID), wire("MSTNAK", OTHER_ID),
             "DMR gateway at 127.0.0.1:40123 asked to log in as 12345679, but only 12345678 may log in here",
             DMR_MASTER_IDLE, false},
            {"the allowed id", 1, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[0]), nullptr,
             DMR_MASTER_WAIT_KEY, false},
        });
    EXPECT_EQ(calls, 1U) << "a refused login drew a salt";
}

TEST_F(DmrMasterSession, AFloodOfBadDatagramsChangesNothingAndLogsOnceAMinutePerKind) {
    run(login());
    Bytes rptc = configFrom(GATEWAY, "Q0ABC");
    rptc.pop_back();
    Bytes key = wireKey(GATEWAY, SALTS[0], PASSWORD);
    key.push_back(0U);
    const std::vector<Bytes> junk = {
        Bytes(),
        Bytes{0x00},
        wire("RPTL", GATEWAY, Bytes{0x00}),          // a byte too many
        Bytes{'R', 'P', 'T', 'L', 0x00, 0xBC, 0x61}, // a byte short
        rptc,                                        // 301 bytes
        key,                                         // 41 bytes
        wire("RPTPIN", GATEWAY),
        Bytes(600U, 0xFFU),
        wire("DMRD", GATEWAY),
    };
    const std::vector<Bytes> mastersPackets = {wire("MSTPONG", GATEWAY), wire("RPTACK", GATEWAY),
                                               wire("MSTNAK", GATEWAY), wire("MSTCL", GATEWAY)};
    size_t lines = 0U;
    std::vector<std::string> seen;
    for (int second = 4; second <= 64; second++) {
        // Pings keep the gateway a target all through.
        if (second % 10 == 0) {
            const Bytes ping = wire("RPTPING", GATEWAY);
            const SessionOutput out = m_session.receive(ping.data(), ping.size(), HOTSPOT, T0 + second);
            ASSERT_EQ(out.datagrams.size(), 1U);
            EXPECT_EQ(out.datagrams[0].bytes, wire("MSTPONG", GATEWAY));
        }
        for (int repeat = 0; repeat < 20; repeat++) {
            for (const std::vector<Bytes>* list : {&junk, &mastersPackets}) {
                for (const Bytes& bytes : *list) {
                    const SessionOutput out = m_session.receive(bytes.data(), bytes.size(),
                                                                repeat % 2 ? HOTSPOT : STRANGER, T0 + second);
                    EXPECT_TRUE(out.datagrams.empty()) << "an answer to junk";
                    lines += out.lines.size();
                    for (const SessionLogLine& line : out.lines)
                        seen.push_back(line.text);
                }
            }
        }
        EXPECT_EQ(m_session.state(), DMR_MASTER_LOGGED_IN);
        SessionAddress target = {0U, 0U};
        EXPECT_TRUE(m_session.gatewayFor(T0 + second, target));
        EXPECT_EQ(target, HOTSPOT);
    }
    // Two kinds in the first 60 s (no packet of the protocol, a master's packet), and each
    // once more at its minute with the count of what it held back.
    ASSERT_EQ(lines, 4U);
    EXPECT_NE(
        seen[0].find("DMR datagram from 127.0.0.2:40123 is no Homebrew packet of the right length (0 bytes)"),
        std::string::npos)
        << seen[0];
    EXPECT_NE(seen[1].find("DMR packet from 127.0.0.2:40123 is a master's (11 bytes starting \"MSTPONG\""),
              std::string::npos)
        << seen[1];
    EXPECT_NE(seen[2].find("more like it in the last 60 s not logged"), std::string::npos) << seen[2];
    EXPECT_NE(seen[3].find("more like it in the last 60 s not logged"), std::string::npos) << seen[3];
}

TEST_F(DmrMasterSession, VoiceFromTheGatewayIsTakenQuietlyAndFromOthersReported) {
    run(login());
    HomebrewData data = HomebrewData();
    data.peer = GATEWAY;
    const Bytes fromGateway = CHomebrewPacket::dmrd(data);
    data.peer = OTHER_ID;
    const Bytes fromOther = CHomebrewPacket::dmrd(data);
    run({
        {"the gateway's own", 4, HOTSPOT, fromGateway, {}, nullptr, DMR_MASTER_LOGGED_IN, true},
        {"another id from its address", 4, HOTSPOT, fromOther, Bytes(),
         "DMR voice from 127.0.0.1:40123 (peer id 12345679), which is not a logged-in gateway",
         DMR_MASTER_LOGGED_IN, true},
        {"from elsewhere, within the minute", 5, STRANGER, fromGateway, Bytes(), nullptr,
         DMR_MASTER_LOGGED_IN, true},
    });
}

TEST_F(DmrMasterSession, ACallsignWithControlBytesCannotBreakTheLogLine) {
    std::vector<Step> steps = login();
    steps[2].in = configFrom(GATEWAY, "Q0\nAB\x1b");
    steps[2].line = "DMR gateway 12345678 (Q0?AB?) at 127.0.0.1:40123 logged in";
    run(steps);
}

TEST_F(DmrMasterSession, AClockSetBackDoesNotKeepASilentGatewayATarget) {
    run(login());
    run({
        {"an hour back, just after the last ping", -3600, HOTSPOT, Bytes(), Bytes(), nullptr,
         DMR_MASTER_LOGGED_IN, true},
        {"a minute on from there", -3540, HOTSPOT, Bytes(), Bytes(), nullptr, DMR_MASTER_LOGGED_IN, true},
        {"a minute and a second", -3539, HOTSPOT, Bytes(), Bytes(), "stopped pinging", DMR_MASTER_LOGGED_IN,
         false},
        {"another gateway may log in", -3538, STRANGER, wire("RPTL", OTHER_ID), wire("RPTACK", SALTS[1]),
         nullptr, DMR_MASTER_LOGGED_IN, false},
        {"and take over", -3538, STRANGER, wireKey(OTHER_ID, SALTS[1], PASSWORD), wire("RPTACK", OTHER_ID),
         nullptr, DMR_MASTER_WAIT_CONFIG, false},
    });
}

TEST_F(DmrMasterSession, WhyNoGatewayNamesWhatTheDueMinuteWarningNeeds) {
    EXPECT_EQ(m_session.whyNoGateway(T0), "no DMR gateway is logged in");
    const std::vector<Step> steps = login();
    run({steps[0], steps[1]});
    EXPECT_EQ(m_session.whyNoGateway(T0 + 1), "no DMR gateway is logged in");
    run({steps[2]});
    EXPECT_EQ(m_session.whyNoGateway(T0 + 2), "");
    EXPECT_EQ(
        m_session.whyNoGateway(T0 + 62),
        "the DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 has not pinged since its login at 02:00:01");
    run({steps[3]});
    EXPECT_EQ(m_session.whyNoGateway(T0 + 63), "");
    EXPECT_EQ(m_session.whyNoGateway(T0 + 64),
              "the DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 has not pinged since 02:00:03");
}

TEST_F(DmrMasterSession, PacketsOfTheExtensionsFromTheGatewayAreTakenQuietly) {
    run(login());
    const Bytes position = wire("DMRG", GATEWAY, Bytes{0x98, 0x96, 0x81, 1, 2, 3, 4, 5, 6, 7});
    const Bytes alias =
        wire("DMRA", GATEWAY, Bytes{0x98, 0x96, 0x81, 0x00, 'Q', '0', 'A', 'B', 'C', ' ', ' '});
    const Bytes interrupt = wire("RPTINTR", GATEWAY);
    const Bytes beacon = wire("RPTSBKN", GATEWAY);
    struct Case {
        const char* what;
        int64_t at;
        SessionAddress from;
        Bytes in;
        SESSION_LOG_LEVEL level;
        const char* line; // nullptr: none
    };
    const Case cases[] = {
        {"a position report", 4, HOTSPOT, position, SESSION_LOG_DEBUG,
         "DMR gateway 12345678 at 127.0.0.1:40123 sent a packet DMRG (position report), which this daemon "
         "does not use: ignored"},
        {"another one", 5, HOTSPOT, position, SESSION_LOG_DEBUG, nullptr},
        {"a talker alias", 5, HOTSPOT, alias, SESSION_LOG_DEBUG, "sent a packet DMRA (talker alias)"},
        {"an interrupt request", 6, HOTSPOT, interrupt, SESSION_LOG_DEBUG,
         "sent a packet RPTINTR (interrupt request)"},
        {"a position report a minute on, with the count", 64, HOTSPOT, position, SESSION_LOG_DEBUG,
         "sent a packet DMRG (position report), which this daemon does not use: ignored (1 more like it in "
         "the "
         "last 60 s not logged)"},
        {"from an address that is not the gateway's", 64, STRANGER, position, SESSION_LOG_WARNING,
         "DMR packet DMRG (position report) from 127.0.0.2:40123, which is not a logged-in gateway: ignored"},
        {"a master's request", 64, HOTSPOT, beacon, SESSION_LOG_WARNING,
         "is a master's (RPTSBKN (beacon request)), but this daemon is the master there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pings keep the gateway a target; the packets alone never answer or change anything.
        const Bytes ping = wire("RPTPING", GATEWAY);
        m_session.receive(ping.data(), ping.size(), HOTSPOT, T0 + c.at);
        const SessionOutput out = m_session.receive(c.in.data(), c.in.size(), c.from, T0 + c.at);
        EXPECT_TRUE(out.datagrams.empty()) << "an answer to " << c.what;
        if (c.line == nullptr) {
            EXPECT_TRUE(out.lines.empty()) << out.lines.front().text;
        } else {
            ASSERT_EQ(out.lines.size(), 1U);
            EXPECT_EQ(out.lines[0].level, c.level);
            EXPECT_NE(out.lines[0].text.find(c.line), std::string::npos) << out.lines[0].text;
        }
        EXPECT_EQ(m_session.state(), DMR_MASTER_LOGGED_IN);
        SessionAddress target = {0U, 0U};
        EXPECT_TRUE(m_session.gatewayFor(T0 + c.at, target));
    }
    EXPECT_EQ(m_session.unusedCount(HOMEBREW_POSITION), 3U);
    EXPECT_EQ(m_session.unusedCount(HOMEBREW_TALKER_ALIAS), 1U);
    EXPECT_EQ(m_session.unusedCount(HOMEBREW_INTERRUPT), 1U);
}

TEST_F(DmrMasterSession, StoppingClosesTheLinkOfALoggedInGatewayOnly) {
    CDMRMasterSession idle(PASSWORD, 0U, [this]() { return nextSalt(); });
    EXPECT_TRUE(idle.stop(T0).datagrams.empty());

    const std::vector<Step> steps = login();
    run({steps[0], steps[1]});
    const SessionOutput midLogin = m_session.stop(T0 + 1);
    EXPECT_TRUE(midLogin.datagrams.empty()) << "MSTCL to a gateway that has not logged in";
    EXPECT_EQ(m_session.state(), DMR_MASTER_IDLE);

    run({{"RPTL", 2, HOTSPOT, wire("RPTL", GATEWAY), wire("RPTACK", SALTS[1]), nullptr, DMR_MASTER_WAIT_KEY,
          false},
         {"RPTK", 2, HOTSPOT, wireKey(GATEWAY, SALTS[1], PASSWORD), wire("RPTACK", GATEWAY), nullptr,
          DMR_MASTER_WAIT_CONFIG, false},
         {"RPTC", 2, HOTSPOT, configFrom(GATEWAY, "Q0ABC"), wire("RPTACK", GATEWAY), "logged in",
          DMR_MASTER_LOGGED_IN, true}});
    const SessionOutput out = m_session.stop(T0 + 3);
    ASSERT_EQ(out.datagrams.size(), 1U);
    EXPECT_EQ(out.datagrams[0].bytes, wire("MSTCL", GATEWAY));
    EXPECT_EQ(out.datagrams[0].to, HOTSPOT);
    ASSERT_EQ(out.lines.size(), 1U);
    EXPECT_EQ(out.lines[0].text,
              "Closed the link of the DMR gateway 12345678 (Q0ABC) at 127.0.0.1:40123 (MSTCL)");
    EXPECT_EQ(m_session.state(), DMR_MASTER_IDLE);
    SessionAddress target = {0U, 0U};
    EXPECT_FALSE(m_session.gatewayFor(T0 + 3, target));
    EXPECT_TRUE(m_session.stop(T0 + 4).datagrams.empty()) << "closed twice";
}
