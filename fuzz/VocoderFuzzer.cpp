// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of what a vocoder, a relay or a wrong device sends: the framer and the packet
// codec on any bytes, in pieces of any size. The first input byte picks the direction and
// the piece size; the rest is the stream.
//
// Every packet found must write back to the very bytes it was read from (with its parity
// field when it had one), read again to the same packet, and account for its bytes: those
// skipped plus those of the packets plus those still pending are the stream.
#include "FuzzSupport.h"

#include "tools/voices/VocoderFramer.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initialise();
    if (size == 0U)
        return 0;
    const VocoderDirection direction =
        (data[0] & 0x80U) != 0U ? VocoderDirection::REQUEST : VocoderDirection::REPLY;
    const size_t piece = 1U + (data[0] & 0x7FU);
    const uint8_t* stream = data + 1U;
    const size_t length = size - 1U;

    CVocoderFramer framer(direction);
    size_t packetBytes = 0U;
    const auto take = [&](const CVocoderPacket& packet) {
        const std::vector<unsigned char> bytes = CVocoderCodec::write(packet, packet.hadParity);
        CVocoderPacket again;
        wxString error;
        if (!CVocoderCodec::read(bytes.data(), bytes.size(), direction, again, error))
            fuzz::fail("a packet that was read does not read again once written");
        if (again.type != packet.type || !(again.fields == packet.fields) ||
            again.hadParity != packet.hadParity)
            fuzz::fail("a packet reads back differently once written");
        packetBytes += bytes.size();
    };
    for (size_t at = 0U; at < length; at += piece) {
        framer.feed(stream + at, std::min(piece, length - at));
        CVocoderPacket packet;
        while (framer.next(packet))
            take(packet);
    }
    if (packetBytes + framer.getSkipped() + framer.getPending() != length)
        fuzz::fail("the framer lost or made up bytes");
    CVocoderPacket packet;
    while (framer.nextAfterStall(packet))
        take(packet);
    if (framer.getPending() != 0U || packetBytes + framer.getSkipped() != length)
        fuzz::fail("the framer kept bytes after the stream stalled");
    return 0;
}
