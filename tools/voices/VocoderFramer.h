// SPDX-License-Identifier: GPL-2.0-or-later
// Finds whole vocoder packets in a stream of bytes that arrive in pieces of any size. A
// vocoder that was mid-packet when the program started, line noise or a device that is not a
// vocoder put other bytes in the stream: the framer skips to the next start byte that is
// followed by a plausible length and type and by a packet that reads, and counts what it
// skipped.
#ifndef VESPERON_TOOLS_VOICES_VOCODERFRAMER_H
#define VESPERON_TOOLS_VOICES_VOCODERFRAMER_H

#include "tools/voices/VocoderPacket.h"

#include <deque>

class CVocoderFramer {
public:
    explicit CVocoderFramer(VocoderDirection direction);

    void feed(const unsigned char* bytes, size_t length);
    // The next whole packet that reads; false while the bytes so far hold none.
    bool next(CVocoderPacket& packet);

    // When no more bytes come: the start byte that waits for the rest of its packet was none
    // (a length that garbage made), so the packets in what follows it are looked for.
    bool nextAfterStall(CVocoderPacket& packet);

    // Bytes skipped because they were no packet, and the last reason a candidate was refused.
    unsigned long getSkipped() const { return m_skipped; }
    const wxString& getLastRefusal() const { return m_lastRefusal; }
    // Bytes waiting for the rest of a packet.
    size_t getPending() const { return m_bytes.size(); }
    void clear() { m_bytes.clear(); }

private:
    VocoderDirection m_direction;
    std::deque<unsigned char> m_bytes;
    unsigned long m_skipped;
    wxString m_lastRefusal;

    void skip(size_t count);
};

#endif
