// SPDX-License-Identifier: GPL-2.0-or-later
// The packets of the DMR "Homebrew" repeater protocol that links a hotspot's gateway program,
// its network masters and their peers over UDP: the login steps, the keepalive, the close and
// the DMRD packet that carries one burst. Every integer is big-endian. One table knows each
// packet's tag and length; the configuration packet's fixed-width text fields have a table of
// their own, and writing and reading each follow the same tables.
#ifndef VESPERON_DMR_HOMEBREWPACKET_H
#define VESPERON_DMR_HOMEBREWPACKET_H

#include "dmr/DMRDefines.h"
#include "util/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum HOMEBREW_TYPE {
    HOMEBREW_INVALID,
    HOMEBREW_LOGIN,        // RPTL: a peer asks to log in
    HOMEBREW_ACK,          // RPTACK: the master's salt after RPTL, its acceptance after RPTK, RPTC, RPTO
    HOMEBREW_KEY,          // RPTK: the peer's proof of the password
    HOMEBREW_NAK,          // MSTNAK: the master refuses; the peer starts over
    HOMEBREW_CONFIG,       // RPTC: the peer's configuration
    HOMEBREW_OPTIONS,      // RPTO: the peer's options
    HOMEBREW_PING,         // RPTPING: the peer's keepalive
    HOMEBREW_PONG,         // MSTPONG: the master's answer to it
    HOMEBREW_PEER_CLOSE,   // RPTCL: the peer leaves
    HOMEBREW_MASTER_CLOSE, // MSTCL: the master ends the link
    HOMEBREW_DATA,         // DMRD: one burst of a call
    HOMEBREW_UNUSED        // a packet of the protocol's extensions that this daemon has no use for
};

// The packets that gateways, masters and networks send beside the ones above, which a session
// takes without answering: each is well formed by its tag and a length that fits it.
enum HOMEBREW_UNUSED_KIND {
    HOMEBREW_POSITION,     // DMRG: a radio's position, from a gateway with a GPS receiver
    HOMEBREW_TALKER_ALIAS, // DMRA: a radio's talker alias
    HOMEBREW_INTERRUPT,    // RPTINTR: a request to interrupt the call on a slot
    HOMEBREW_RSSI,         // RPTRSSI: a report of the signal strength on a slot
    HOMEBREW_BEACON,       // RPTSBKN: a master asks the peer to send a beacon
    HOMEBREW_UNUSED_KINDS
};

// The DMRD frame types (flags bits 5 and 4).
enum HOMEBREW_FRAME_TYPE {
    HOMEBREW_FRAME_VOICE = 0,      // bursts B to F; the low nibble is the burst number 1 to 5
    HOMEBREW_FRAME_VOICE_SYNC = 1, // burst A
    HOMEBREW_FRAME_DATA_SYNC = 2   // header or terminator; the low nibble is the data type
};

// One DMRD packet.
struct HomebrewData {
    unsigned int sequence; // counts up, wraps at 255
    uint32_t source;       // 24 bits: the radio id the call comes from
    uint32_t destination;  // 24 bits: talkgroup or radio id
    uint32_t peer;         // the repeater or peer id that sends it
    bool slot2;            // slot 2, else slot 1
    bool privateCall;      // unit to unit, else a group call
    HOMEBREW_FRAME_TYPE frameType;
    unsigned int typeOrBurst; // data type, or the voice burst's number
    uint32_t streamId;        // one per call
    unsigned char burst[DMR_BURST_BYTES];
    unsigned char ber;
    unsigned char rssi;
};

// The fields of the configuration packet, in their order on the wire.
enum HOMEBREW_CONFIG_FIELD {
    HOMEBREW_CALLSIGN,
    HOMEBREW_RX_FREQUENCY,
    HOMEBREW_TX_FREQUENCY,
    HOMEBREW_POWER,
    HOMEBREW_COLOUR_CODE,
    HOMEBREW_LATITUDE,
    HOMEBREW_LONGITUDE,
    HOMEBREW_HEIGHT,
    HOMEBREW_LOCATION,
    HOMEBREW_DESCRIPTION,
    HOMEBREW_SLOTS,
    HOMEBREW_URL,
    HOMEBREW_SOFTWARE_ID,
    HOMEBREW_PACKAGE_ID,
    HOMEBREW_CONFIG_FIELDS
};

const size_t HOMEBREW_DATA_LENGTH = 55U;
const size_t HOMEBREW_CONFIG_LENGTH = 302U;
// Options are short text; a longer packet is no peer's.
const size_t HOMEBREW_MAX_OPTIONS_TEXT = 300U;

class CHomebrewPacket {
public:
    CHomebrewPacket();

    HOMEBREW_TYPE type;
    // The peer id; for an RPTACK the 32-bit value it carries (the salt after RPTL).
    uint32_t id;
    unsigned char digest[SHA256_DIGEST_BYTES];  // RPTK
    std::string fields[HOMEBREW_CONFIG_FIELDS]; // RPTC, as sent, padding removed
    std::string optionText;                     // RPTO
    HomebrewData data;                          // DMRD
    HOMEBREW_UNUSED_KIND unused;                // HOMEBREW_UNUSED

    // --- Writing ---
    static std::vector<unsigned char> login(uint32_t id);
    static std::vector<unsigned char> ack(uint32_t value);
    static std::vector<unsigned char> key(uint32_t id, const unsigned char digest[SHA256_DIGEST_BYTES]);
    static std::vector<unsigned char> nak(uint32_t id);
    // Text fields left-aligned and padded with spaces, numbers right-aligned and padded with
    // zeros; a value longer than its field is cut to it.
    static std::vector<unsigned char> config(uint32_t id, const std::string fields[HOMEBREW_CONFIG_FIELDS]);
    static std::vector<unsigned char> options(uint32_t id, const std::string& text);
    static std::vector<unsigned char> ping(uint32_t id);
    static std::vector<unsigned char> pong(uint32_t id);
    static std::vector<unsigned char> peerClose(uint32_t id);
    static std::vector<unsigned char> masterClose(uint32_t id);
    static std::vector<unsigned char> dmrd(const HomebrewData& data);

    // --- Reading ---
    // The packet's type and fields; HOMEBREW_INVALID for a tag that is not known or a length
    // that does not fit it (the other members are then left as they were).
    static HOMEBREW_TYPE read(const unsigned char* bytes, size_t length, CHomebrewPacket& packet);

    // The proof RPTK carries: SHA-256 of the salt's four bytes and the password's bytes.
    static void keyDigest(uint32_t salt, const std::string& password,
                          unsigned char digest[SHA256_DIGEST_BYTES]);
    // A field's name, for messages.
    static const char* fieldName(HOMEBREW_CONFIG_FIELD field);
    // An unused packet's tag and what it is, for messages: "DMRG (position report)".
    static std::string unusedName(HOMEBREW_UNUSED_KIND kind);
    // Whether peers send packets of this kind (else masters do).
    static bool sentByPeer(HOMEBREW_UNUSED_KIND kind);
};

#endif
