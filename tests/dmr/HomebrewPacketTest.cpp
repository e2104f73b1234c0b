// SPDX-License-Identifier: GPL-2.0-or-later
// The Homebrew repeater protocol's packets as bytes on the wire: each written packet against
// its layout, read back, and what is not a packet of the protocol refused.
#include "dmr/HomebrewPacket.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
const uint32_t PEER = 12345678U; // 00 BC 61 4E
const unsigned char PEER_BYTES[] = {0x00, 0xBC, 0x61, 0x4E};

std::vector<unsigned char> bytesOf(const std::string& tag, const unsigned char* tail = PEER_BYTES,
                                   size_t tailLength = sizeof(PEER_BYTES)) {
    std::vector<unsigned char> bytes(tag.begin(), tag.end());
    bytes.insert(bytes.end(), tail, tail + tailLength);
    return bytes;
}

std::string text(const std::vector<unsigned char>& packet, size_t from, size_t to) {
    return std::string(packet.begin() + static_cast<long>(from), packet.begin() + static_cast<long>(to));
}

HOMEBREW_TYPE readBack(const std::vector<unsigned char>& bytes, CHomebrewPacket& packet) {
    return CHomebrewPacket::read(bytes.data(), bytes.size(), packet);
}
} // namespace

TEST(DmrHomebrewPacket, ShortPacketsAreTheirTagAndTheId) {
    const struct {
        std::vector<unsigned char> written;
        const char* tag;
        HOMEBREW_TYPE type;
    } cases[] = {
        {CHomebrewPacket::login(PEER), "RPTL", HOMEBREW_LOGIN},
        {CHomebrewPacket::ack(PEER), "RPTACK", HOMEBREW_ACK},
        {CHomebrewPacket::nak(PEER), "MSTNAK", HOMEBREW_NAK},
        {CHomebrewPacket::ping(PEER), "RPTPING", HOMEBREW_PING},
        {CHomebrewPacket::pong(PEER), "MSTPONG", HOMEBREW_PONG},
        {CHomebrewPacket::peerClose(PEER), "RPTCL", HOMEBREW_PEER_CLOSE},
        {CHomebrewPacket::masterClose(PEER), "MSTCL", HOMEBREW_MASTER_CLOSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.written, bytesOf(c.tag)) << c.tag;
        CHomebrewPacket packet;
        EXPECT_EQ(readBack(c.written, packet), c.type) << c.tag;
        EXPECT_EQ(packet.id, PEER) << c.tag;
    }
}

TEST(DmrHomebrewPacket, TheKeyIsTheDigestOfTheSaltAndThePassword) {
    // printf '\x01\x02\x03\x04passw0rd' | sha256sum
    const unsigned char expected[SHA256_DIGEST_BYTES] = {
        0x3b, 0xee, 0x14, 0xff, 0xd8, 0xe5, 0xcf, 0xe5, 0x8a, 0x54, 0xe3, 0x42, 0x0b, 0x82, 0x65, 0x56,
        0xc4, 0xa5, 0x85, 0xfb, 0x37, 0x47, 0x4e, 0xd2, 0x8d, 0xb2, 0xf6, 0x53, 0xf3, 0x03, 0x21, 0x3d};
    unsigned char digest[SHA256_DIGEST_BYTES];
    CHomebrewPacket::keyDigest(0x01020304U, "passw0rd", digest);
    EXPECT_EQ(std::vector<unsigned char>(digest, digest + SHA256_DIGEST_BYTES),
              std::vector<unsigned char>(expected, expected + SHA256_DIGEST_BYTES));

    const std::vector<unsigned char> written = CHomebrewPacket::key(PEER, digest);
    std::vector<unsigned char> tail(PEER_BYTES, PEER_BYTES + sizeof(PEER_BYTES));
    tail.insert(tail.end(), expected, expected + SHA256_DIGEST_BYTES);
    EXPECT_EQ(written, bytesOf("RPTK", tail.data(), tail.size()));
    CHomebrewPacket packet;
    ASSERT_EQ(readBack(written, packet), HOMEBREW_KEY);
    EXPECT_EQ(packet.id, PEER);
    EXPECT_EQ(::memcmp(packet.digest, expected, SHA256_DIGEST_BYTES), 0);
}

TEST(DmrHomebrewPacket, TheConfigurationFieldsStandWhereTheLayoutPutsThem) {
    std::string fields[HOMEBREW_CONFIG_FIELDS];
    fields[HOMEBREW_CALLSIGN] = "Q0TEST";
    fields[HOMEBREW_RX_FREQUENCY] = "438800000";
    fields[HOMEBREW_TX_FREQUENCY] = "438800000";
    fields[HOMEBREW_POWER] = "1";
    fields[HOMEBREW_COLOUR_CODE] = "1";
    fields[HOMEBREW_LATITUDE] = "50.0000";
    fields[HOMEBREW_LONGITUDE] = "-3.0000";
    fields[HOMEBREW_HEIGHT] = "15";
    fields[HOMEBREW_LOCATION] = "Nowhere";
    fields[HOMEBREW_DESCRIPTION] = "talking clock";
    fields[HOMEBREW_SLOTS] = "4";
    fields[HOMEBREW_URL] = "https://example.org/" + std::string(200U, 'x'); // cut to its 124 bytes
    fields[HOMEBREW_SOFTWARE_ID] = "vesperond";
    fields[HOMEBREW_PACKAGE_ID] = "vesperond 20190621";
    const std::vector<unsigned char> written = CHomebrewPacket::config(PEER, fields);

    ASSERT_EQ(written.size(), 302U);
    EXPECT_EQ(text(written, 0U, 4U), "RPTC");
    EXPECT_EQ(std::vector<unsigned char>(written.begin() + 4, written.begin() + 8),
              std::vector<unsigned char>(PEER_BYTES, PEER_BYTES + 4));
    EXPECT_EQ(text(written, 8U, 16U), "Q0TEST  ");
    EXPECT_EQ(text(written, 16U, 25U), "438800000");
    EXPECT_EQ(text(written, 25U, 34U), "438800000");
    EXPECT_EQ(text(written, 34U, 36U), "01");
    EXPECT_EQ(text(written, 36U, 38U), "01");
    EXPECT_EQ(text(written, 38U, 46U), "50.0000 ");
    EXPECT_EQ(text(written, 46U, 55U), "-3.0000  ");
    EXPECT_EQ(text(written, 55U, 58U), "015");
    EXPECT_EQ(text(written, 58U, 78U), "Nowhere" + std::string(13U, ' '));
    EXPECT_EQ(text(written, 78U, 97U), "talking clock      ");
    EXPECT_EQ(text(written, 97U, 98U), "4");
    EXPECT_EQ(text(written, 98U, 222U), fields[HOMEBREW_URL].substr(0U, 124U));
    EXPECT_EQ(text(written, 222U, 262U), "vesperond" + std::string(31U, ' '));
    EXPECT_EQ(text(written, 262U, 302U), "vesperond 20190621" + std::string(22U, ' '));

    CHomebrewPacket packet;
    ASSERT_EQ(readBack(written, packet), HOMEBREW_CONFIG);
    EXPECT_EQ(packet.id, PEER);
    EXPECT_EQ(packet.fields[HOMEBREW_CALLSIGN], "Q0TEST");
    EXPECT_EQ(packet.fields[HOMEBREW_POWER], "01");
    EXPECT_EQ(packet.fields[HOMEBREW_DESCRIPTION], "talking clock");
    EXPECT_EQ(packet.fields[HOMEBREW_PACKAGE_ID], "vesperond 20190621");
}

TEST(DmrHomebrewPacket, OptionsCarryTheirText) {
    const std::vector<unsigned char> written = CHomebrewPacket::options(PEER, "TS2=9");
    EXPECT_EQ(text(written, 0U, 4U), "RPTO");
    EXPECT_EQ(text(written, 8U, written.size()), "TS2=9");
    CHomebrewPacket packet;
    ASSERT_EQ(readBack(written, packet), HOMEBREW_OPTIONS);
    EXPECT_EQ(packet.optionText, "TS2=9");
}

TEST(DmrHomebrewPacket, DmrdCarriesTheCallAndTheBurstAtTheirOffsets) {
    const struct {
        HOMEBREW_FRAME_TYPE frameType;
        unsigned int typeOrBurst;
        bool slot2;
        bool privateCall;
        unsigned char flags;
    } cases[] = {
        {HOMEBREW_FRAME_DATA_SYNC, 1U, true, false, 0xA1},  // voice LC header, slot 2
        {HOMEBREW_FRAME_VOICE_SYNC, 0U, true, false, 0x90}, // burst A
        {HOMEBREW_FRAME_VOICE, 5U, true, false, 0x85},      // burst F
        {HOMEBREW_FRAME_DATA_SYNC, 2U, false, false, 0x22}, // terminator, slot 1
        {HOMEBREW_FRAME_VOICE, 1U, false, true, 0x41},      // burst B of a private call
    };
    for (const auto& c : cases) {
        HomebrewData data = {};
        data.sequence = 255U;
        data.source = 12345678U; // BC 61 4E
        data.destination = 9U;   // 00 00 09
        data.peer = 16776000U;   // 00 FF FB 40
        data.slot2 = c.slot2;
        data.privateCall = c.privateCall;
        data.frameType = c.frameType;
        data.typeOrBurst = c.typeOrBurst;
        data.streamId = 0xDEADBEEFU;
        for (unsigned int i = 0U; i < DMR_BURST_BYTES; i++)
            data.burst[i] = static_cast<unsigned char>(i + 1U);
        data.ber = 0U;
        data.rssi = 0U;
        const std::vector<unsigned char> written = CHomebrewPacket::dmrd(data);

        std::vector<unsigned char> expected = {'D',  'M',  'R',  'D',  0xFF, 0xBC,    0x61, 0x4E, 0x00, 0x00,
                                               0x09, 0x00, 0xFF, 0xFB, 0x40, c.flags, 0xDE, 0xAD, 0xBE, 0xEF};
        for (unsigned int i = 0U; i < DMR_BURST_BYTES; i++)
            expected.push_back(static_cast<unsigned char>(i + 1U));
        expected.push_back(0x00);
        expected.push_back(0x00);
        EXPECT_EQ(written, expected) << int(c.flags);

        CHomebrewPacket packet;
        ASSERT_EQ(readBack(written, packet), HOMEBREW_DATA);
        EXPECT_EQ(packet.data.sequence, 255U);
        EXPECT_EQ(packet.data.source, 12345678U);
        EXPECT_EQ(packet.data.destination, 9U);
        EXPECT_EQ(packet.data.peer, 16776000U);
        EXPECT_EQ(packet.data.slot2, c.slot2);
        EXPECT_EQ(packet.data.privateCall, c.privateCall);
        EXPECT_EQ(packet.data.frameType, c.frameType);
        EXPECT_EQ(packet.data.typeOrBurst, c.typeOrBurst);
        EXPECT_EQ(packet.data.streamId, 0xDEADBEEFU);
        EXPECT_EQ(::memcmp(packet.data.burst, data.burst, DMR_BURST_BYTES), 0);
    }
}

TEST(DmrHomebrewPacket, WhatIsNoPacketOfTheProtocolIsRefused) {
    std::vector<unsigned char> config(302U, ' ');
    ::memcpy(config.data(), "RPTC", 4U);
    config[4] = 'L'; // an id that begins with 'L' must not make it a close
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        HOMEBREW_TYPE type;
    } cases[] = {
        {"empty", {}, HOMEBREW_INVALID},
        {"a tag alone", bytesOf("RPTL", nullptr, 0U), HOMEBREW_INVALID},
        {"a login one byte short", bytesOf("RPTL", PEER_BYTES, 3U), HOMEBREW_INVALID},
        {"a ping one byte long",
         [] {
             std::vector<unsigned char> b = bytesOf("RPTPING");
             b.push_back(0U);
             return b;
         }(),
         HOMEBREW_INVALID},
        {"an unknown tag", bytesOf("RPTX"), HOMEBREW_INVALID},
        {"lower case", bytesOf("rptl"), HOMEBREW_INVALID},
        {"a DMRD one byte short", bytesOf("DMRD", std::vector<unsigned char>(50U).data(), 50U),
         HOMEBREW_INVALID},
        {"a configuration whose id begins with L", config, HOMEBREW_CONFIG},
        {"a close", bytesOf("RPTCL"), HOMEBREW_PEER_CLOSE},
        {"options too long", bytesOf("RPTO", std::vector<unsigned char>(305U, 'x').data(), 305U),
         HOMEBREW_INVALID},
    };
    for (const auto& c : cases) {
        CHomebrewPacket packet;
        EXPECT_EQ(CHomebrewPacket::read(c.bytes.data(), c.bytes.size(), packet), c.type) << c.what;
    }
}

TEST(DmrHomebrewPacket, PacketsOfTheExtensionsAreKnownByTagAndLength) {
    const std::vector<unsigned char> radioAndData(10U, 0x11U); // a radio id (3) and 7 bytes
    const std::vector<unsigned char> aliasData(11U, 0x22U);    // a radio id (3), a type and 7 bytes
    const std::string hexId = "00BC614E:2";                    // the older form: the id in hex, a slot
    // The tag, the peer id, then `tail`.
    const auto withId = [](const std::string& tag, const std::vector<unsigned char>& tail) {
        std::vector<unsigned char> bytes = bytesOf(tag);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        HOMEBREW_TYPE type;
        HOMEBREW_UNUSED_KIND kind;
        bool byPeer;
    } cases[] = {
        {"a position report", withId("DMRG", radioAndData), HOMEBREW_UNUSED, HOMEBREW_POSITION, true},
        {"a position report a byte short", withId("DMRG", std::vector<unsigned char>(9U, 0x11U)),
         HOMEBREW_INVALID, HOMEBREW_POSITION, true},
        {"a talker alias", withId("DMRA", aliasData), HOMEBREW_UNUSED, HOMEBREW_TALKER_ALIAS, true},
        {"a talker alias a byte long",
         [&] {
             std::vector<unsigned char> b = withId("DMRA", aliasData);
             b.push_back(0U);
             return b;
         }(),
         HOMEBREW_INVALID, HOMEBREW_TALKER_ALIAS, true},
        {"an interrupt request", bytesOf("RPTINTR"), HOMEBREW_UNUSED, HOMEBREW_INTERRUPT, true},
        {"an interrupt request, older form",
         bytesOf("RPTINTR", reinterpret_cast<const unsigned char*>(hexId.data()), hexId.size()),
         HOMEBREW_UNUSED, HOMEBREW_INTERRUPT, true},
        {"an RSSI report", bytesOf("RPTRSSI"), HOMEBREW_UNUSED, HOMEBREW_RSSI, true},
        {"a beacon request", bytesOf("RPTSBKN"), HOMEBREW_UNUSED, HOMEBREW_BEACON, false},
        {"a beacon request, older form",
         bytesOf("RPTSBKN", reinterpret_cast<const unsigned char*>(hexId.data()), 8U), HOMEBREW_UNUSED,
         HOMEBREW_BEACON, false},
        {"a tag alone", bytesOf("RPTSBKN", nullptr, 0U), HOMEBREW_INVALID, HOMEBREW_BEACON, false},
    };
    for (const auto& c : cases) {
        CHomebrewPacket packet;
        EXPECT_EQ(readBack(c.bytes, packet), c.type) << c.what;
        if (c.type != HOMEBREW_UNUSED)
            continue;
        EXPECT_EQ(packet.unused, c.kind) << c.what;
        EXPECT_EQ(CHomebrewPacket::sentByPeer(packet.unused), c.byPeer) << c.what;
    }
    EXPECT_EQ(CHomebrewPacket::unusedName(HOMEBREW_POSITION), "DMRG (position report)");
}
