// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/HomebrewPacket.h"

#include <cstring>

namespace {
// Each packet: its tag, the type it is read as, and its length (at least that, for RPTO).
struct PacketRule {
    HOMEBREW_TYPE type;
    const char* tag;
    size_t length;
    bool variable;
};

// Longer tags first: "RPTCL" must not be taken for "RPTC", nor "RPTACK" for anything shorter.
// A tag alone does not decide: RPTC and RPTCL share their first four bytes, so the length must
// fit as well.
const PacketRule PACKET_RULES[] = {
    {HOMEBREW_PING, "RPTPING", 11U, false},
    {HOMEBREW_PONG, "MSTPONG", 11U, false},
    {HOMEBREW_ACK, "RPTACK", 10U, false},
    {HOMEBREW_NAK, "MSTNAK", 10U, false},
    {HOMEBREW_PEER_CLOSE, "RPTCL", 9U, false},
    {HOMEBREW_MASTER_CLOSE, "MSTCL", 9U, false},
    {HOMEBREW_LOGIN, "RPTL", 8U, false},
    {HOMEBREW_KEY, "RPTK", 8U + SHA256_DIGEST_BYTES, false},
    {HOMEBREW_CONFIG, "RPTC", HOMEBREW_CONFIG_LENGTH, false},
    {HOMEBREW_OPTIONS, "RPTO", 8U, true},
    {HOMEBREW_DATA, "DMRD", HOMEBREW_DATA_LENGTH, false},
};

// The packets taken and not used, with the lengths each may have. The position report and the
// talker alias carry the peer id, a radio id and 7 or 8 bytes of their data; the interrupt
// request, the RSSI report and the beacon request carry the peer id either as 4 bytes or, in
// the older variant, as 8 hexadecimal digits and then a short text (a slot, a level).
struct UnusedRule {
    HOMEBREW_UNUSED_KIND kind;
    const char* tag;
    size_t minLength;
    size_t maxLength;
    bool sentByPeer;
    const char* what;
};

const UnusedRule UNUSED_RULES[HOMEBREW_UNUSED_KINDS] = {
    {HOMEBREW_POSITION, "DMRG", 18U, 18U, true, "position report"},
    {HOMEBREW_TALKER_ALIAS, "DMRA", 19U, 19U, true, "talker alias"},
    {HOMEBREW_INTERRUPT, "RPTINTR", 11U, 32U, true, "interrupt request"},
    {HOMEBREW_RSSI, "RPTRSSI", 11U, 32U, true, "RSSI report"},
    {HOMEBREW_BEACON, "RPTSBKN", 11U, 15U, false, "beacon request"},
};

// The configuration packet's fields: where each starts, how wide it is, and whether it is a
// number (right-aligned, zero-padded) or text (left-aligned, space-padded).
struct ConfigField {
    HOMEBREW_CONFIG_FIELD field;
    const char* name;
    size_t offset;
    size_t width;
    bool number;
};

const ConfigField CONFIG_FIELDS[HOMEBREW_CONFIG_FIELDS] = {
    {HOMEBREW_CALLSIGN, "callsign", 8U, 8U, false},
    {HOMEBREW_RX_FREQUENCY, "RX frequency", 16U, 9U, true},
    {HOMEBREW_TX_FREQUENCY, "TX frequency", 25U, 9U, true},
    {HOMEBREW_POWER, "power", 34U, 2U, true},
    {HOMEBREW_COLOUR_CODE, "colour code", 36U, 2U, true},
    {HOMEBREW_LATITUDE, "latitude", 38U, 8U, false},
    {HOMEBREW_LONGITUDE, "longitude", 46U, 9U, false},
    {HOMEBREW_HEIGHT, "height", 55U, 3U, true},
    {HOMEBREW_LOCATION, "location", 58U, 20U, false},
    {HOMEBREW_DESCRIPTION, "description", 78U, 19U, false},
    {HOMEBREW_SLOTS, "slots", 97U, 1U, false},
    {HOMEBREW_URL, "URL", 98U, 124U, false},
    {HOMEBREW_SOFTWARE_ID, "software id", 222U, 40U, false},
    {HOMEBREW_PACKAGE_ID, "package id", 262U, 40U, false},
};

// Offsets in every packet but DMRD: the tag, then the id.
const size_t ID_BYTES = 4U;

// The DMRD packet.
const size_t DMRD_SEQUENCE = 4U;
const size_t DMRD_SOURCE = 5U;
const size_t DMRD_DESTINATION = 8U;
const size_t DMRD_PEER = 11U;
const size_t DMRD_FLAGS = 15U;
const size_t DMRD_STREAM_ID = 16U;
const size_t DMRD_BURST = 20U;
const size_t DMRD_BER = 53U;
const size_t DMRD_RSSI = 54U;
const size_t RADIO_ID_BYTES = 3U;

// The DMRD flags byte.
const unsigned char FLAG_SLOT_2 = 0x80U;
const unsigned char FLAG_PRIVATE_CALL = 0x40U;
const unsigned int FRAME_TYPE_SHIFT = 4U;
const unsigned char FRAME_TYPE_MASK = 0x03U;
const unsigned char LOW_NIBBLE = 0x0FU;

const char SPACE = ' ';
const char ZERO = '0';
const size_t SALT_BYTES = 4U;

const PacketRule& ruleOf(HOMEBREW_TYPE type) {
    for (const PacketRule& rule : PACKET_RULES) {
        if (rule.type == type)
            return rule;
    }
    return PACKET_RULES[0];
}

void putNumber(std::vector<unsigned char>& packet, size_t offset, uint32_t value, size_t bytes) {
    for (size_t i = 0U; i < bytes; i++)
        packet[offset + i] = static_cast<unsigned char>(value >> (8U * (bytes - 1U - i)));
}

uint32_t getNumber(const unsigned char* packet, size_t offset, size_t bytes) {
    uint32_t value = 0U;
    for (size_t i = 0U; i < bytes; i++)
        value = (value << 8) | packet[offset + i];
    return value;
}

// A packet of `type` with its tag and id in place and the rest zero.
std::vector<unsigned char> startPacket(HOMEBREW_TYPE type, uint32_t id, size_t length) {
    const PacketRule& rule = ruleOf(type);
    std::vector<unsigned char> packet(length, 0U);
    ::memcpy(packet.data(), rule.tag, ::strlen(rule.tag));
    putNumber(packet, ::strlen(rule.tag), id, ID_BYTES);
    return packet;
}

std::vector<unsigned char> idPacket(HOMEBREW_TYPE type, uint32_t id) {
    return startPacket(type, id, ruleOf(type).length);
}

std::string fitted(const std::string& value, const ConfigField& field) {
    if (value.size() >= field.width)
        return value.substr(0U, field.width);
    const std::string padding(field.width - value.size(), field.number ? ZERO : SPACE);
    return field.number ? padding + value : value + padding;
}

std::string unpadded(const unsigned char* bytes, const ConfigField& field) {
    std::string value(reinterpret_cast<const char*>(bytes) + field.offset, field.width);
    const size_t end = value.find_last_not_of(SPACE);
    return end == std::string::npos ? std::string() : value.substr(0U, end + 1U);
}

void readData(const unsigned char* bytes, HomebrewData& data) {
    data.sequence = bytes[DMRD_SEQUENCE];
    data.source = getNumber(bytes, DMRD_SOURCE, RADIO_ID_BYTES);
    data.destination = getNumber(bytes, DMRD_DESTINATION, RADIO_ID_BYTES);
    data.peer = getNumber(bytes, DMRD_PEER, ID_BYTES);
    const unsigned char flags = bytes[DMRD_FLAGS];
    data.slot2 = (flags & FLAG_SLOT_2) != 0U;
    data.privateCall = (flags & FLAG_PRIVATE_CALL) != 0U;
    data.frameType = static_cast<HOMEBREW_FRAME_TYPE>((flags >> FRAME_TYPE_SHIFT) & FRAME_TYPE_MASK);
    data.typeOrBurst = flags & LOW_NIBBLE;
    data.streamId = getNumber(bytes, DMRD_STREAM_ID, ID_BYTES);
    ::memcpy(data.burst, bytes + DMRD_BURST, DMR_BURST_BYTES);
    data.ber = bytes[DMRD_BER];
    data.rssi = bytes[DMRD_RSSI];
}
} // namespace

CHomebrewPacket::CHomebrewPacket()
    : type(HOMEBREW_INVALID), id(0U), digest(), fields(), optionText(), data(), unused(HOMEBREW_POSITION) {}

std::vector<unsigned char> CHomebrewPacket::login(uint32_t id) {
    return idPacket(HOMEBREW_LOGIN, id);
}

std::vector<unsigned char> CHomebrewPacket::ack(uint32_t value) {
    return idPacket(HOMEBREW_ACK, value);
}

std::vector<unsigned char> CHomebrewPacket::key(uint32_t id,
                                                const unsigned char digest[SHA256_DIGEST_BYTES]) {
    std::vector<unsigned char> packet = idPacket(HOMEBREW_KEY, id);
    ::memcpy(packet.data() + packet.size() - SHA256_DIGEST_BYTES, digest, SHA256_DIGEST_BYTES);
    return packet;
}

std::vector<unsigned char> CHomebrewPacket::nak(uint32_t id) {
    return idPacket(HOMEBREW_NAK, id);
}

std::vector<unsigned char> CHomebrewPacket::config(uint32_t id,
                                                   const std::string fields[HOMEBREW_CONFIG_FIELDS]) {
    std::vector<unsigned char> packet = idPacket(HOMEBREW_CONFIG, id);
    for (const ConfigField& field : CONFIG_FIELDS) {
        const std::string value = fitted(fields[field.field], field);
        ::memcpy(packet.data() + field.offset, value.data(), field.width);
    }
    return packet;
}

std::vector<unsigned char> CHomebrewPacket::options(uint32_t id, const std::string& text) {
    const std::string cut = text.substr(0U, HOMEBREW_MAX_OPTIONS_TEXT);
    std::vector<unsigned char> packet =
        startPacket(HOMEBREW_OPTIONS, id, ruleOf(HOMEBREW_OPTIONS).length + cut.size());
    ::memcpy(packet.data() + ruleOf(HOMEBREW_OPTIONS).length, cut.data(), cut.size());
    return packet;
}

std::vector<unsigned char> CHomebrewPacket::ping(uint32_t id) {
    return idPacket(HOMEBREW_PING, id);
}

std::vector<unsigned char> CHomebrewPacket::pong(uint32_t id) {
    return idPacket(HOMEBREW_PONG, id);
}

std::vector<unsigned char> CHomebrewPacket::peerClose(uint32_t id) {
    return idPacket(HOMEBREW_PEER_CLOSE, id);
}

std::vector<unsigned char> CHomebrewPacket::masterClose(uint32_t id) {
    return idPacket(HOMEBREW_MASTER_CLOSE, id);
}

std::vector<unsigned char> CHomebrewPacket::dmrd(const HomebrewData& data) {
    std::vector<unsigned char> packet(HOMEBREW_DATA_LENGTH, 0U);
    const PacketRule& rule = ruleOf(HOMEBREW_DATA);
    ::memcpy(packet.data(), rule.tag, ::strlen(rule.tag));
    packet[DMRD_SEQUENCE] = static_cast<unsigned char>(data.sequence);
    putNumber(packet, DMRD_SOURCE, data.source, RADIO_ID_BYTES);
    putNumber(packet, DMRD_DESTINATION, data.destination, RADIO_ID_BYTES);
    putNumber(packet, DMRD_PEER, data.peer, ID_BYTES);
    packet[DMRD_FLAGS] = static_cast<unsigned char>(
        (data.slot2 ? FLAG_SLOT_2 : 0U) | (data.privateCall ? FLAG_PRIVATE_CALL : 0U) |
        ((static_cast<unsigned int>(data.frameType) & FRAME_TYPE_MASK) << FRAME_TYPE_SHIFT) |
        (data.typeOrBurst & LOW_NIBBLE));
    putNumber(packet, DMRD_STREAM_ID, data.streamId, ID_BYTES);
    ::memcpy(packet.data() + DMRD_BURST, data.burst, DMR_BURST_BYTES);
    packet[DMRD_BER] = data.ber;
    packet[DMRD_RSSI] = data.rssi;
    return packet;
}

HOMEBREW_TYPE CHomebrewPacket::read(const unsigned char* bytes, size_t length, CHomebrewPacket& packet) {
    for (const PacketRule& rule : PACKET_RULES) {
        const size_t tagLength = ::strlen(rule.tag);
        const bool fits = rule.variable
                              ? (length >= rule.length && length <= rule.length + HOMEBREW_MAX_OPTIONS_TEXT)
                              : length == rule.length;
        if (!fits || ::memcmp(bytes, rule.tag, tagLength) != 0)
            continue;
        packet.type = rule.type;
        if (rule.type == HOMEBREW_DATA) {
            readData(bytes, packet.data);
            return rule.type;
        }
        packet.id = getNumber(bytes, tagLength, ID_BYTES);
        if (rule.type == HOMEBREW_KEY)
            ::memcpy(packet.digest, bytes + rule.length - SHA256_DIGEST_BYTES, SHA256_DIGEST_BYTES);
        if (rule.type == HOMEBREW_CONFIG) {
            for (const ConfigField& field : CONFIG_FIELDS)
                packet.fields[field.field] = unpadded(bytes, field);
        }
        if (rule.type == HOMEBREW_OPTIONS)
            packet.optionText.assign(reinterpret_cast<const char*>(bytes) + rule.length,
                                     length - rule.length);
        return rule.type;
    }
    for (const UnusedRule& rule : UNUSED_RULES) {
        if (length < rule.minLength || length > rule.maxLength ||
            ::memcmp(bytes, rule.tag, ::strlen(rule.tag)) != 0)
            continue;
        packet.type = HOMEBREW_UNUSED;
        packet.unused = rule.kind;
        return HOMEBREW_UNUSED;
    }
    return HOMEBREW_INVALID;
}

void CHomebrewPacket::keyDigest(uint32_t salt, const std::string& password,
                                unsigned char digest[SHA256_DIGEST_BYTES]) {
    unsigned char saltBytes[SALT_BYTES];
    for (size_t i = 0U; i < SALT_BYTES; i++)
        saltBytes[i] = static_cast<unsigned char>(salt >> (8U * (SALT_BYTES - 1U - i)));
    CSha256 hash;
    hash.update(saltBytes, SALT_BYTES);
    hash.update(reinterpret_cast<const unsigned char*>(password.data()), password.size());
    hash.finish(digest);
}

std::string CHomebrewPacket::unusedName(HOMEBREW_UNUSED_KIND kind) {
    if (kind >= HOMEBREW_UNUSED_KINDS)
        return "?";
    return std::string(UNUSED_RULES[kind].tag) + " (" + UNUSED_RULES[kind].what + ")";
}

bool CHomebrewPacket::sentByPeer(HOMEBREW_UNUSED_KIND kind) {
    return kind < HOMEBREW_UNUSED_KINDS && UNUSED_RULES[kind].sentByPeer;
}

const char* CHomebrewPacket::fieldName(HOMEBREW_CONFIG_FIELD field) {
    return field < HOMEBREW_CONFIG_FIELDS ? CONFIG_FIELDS[field].name : "?";
}
