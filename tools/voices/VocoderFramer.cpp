// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/VocoderFramer.h"

#include <algorithm>

CVocoderFramer::CVocoderFramer(VocoderDirection direction)
    : m_direction(direction), m_bytes(), m_skipped(0UL), m_lastRefusal() {}

void CVocoderFramer::feed(const unsigned char* bytes, size_t length) {
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void CVocoderFramer::skip(size_t count) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(count));
    m_skipped += count;
}

bool CVocoderFramer::next(CVocoderPacket& packet) {
    for (;;) {
        const std::deque<unsigned char>::iterator start =
            std::find(m_bytes.begin(), m_bytes.end(), VOCODER_START_BYTE);
        skip(static_cast<size_t>(start - m_bytes.begin()));
        if (m_bytes.size() < VOCODER_HEADER_LENGTH)
            return false;

        const size_t payload = (static_cast<size_t>(m_bytes[1]) << 8) | m_bytes[2];
        const unsigned char type = m_bytes[3];
        if (payload == 0U || payload > VOCODER_MAX_PAYLOAD || type > VOCODER_TYPE_SPEECH) {
            m_lastRefusal.Printf(wxT("a start byte with length %lu and type 0x%02X"),
                                 static_cast<unsigned long>(payload), type);
            skip(1U);
            continue;
        }
        const size_t length = VOCODER_HEADER_LENGTH + payload;
        if (m_bytes.size() < length)
            return false;

        const std::vector<unsigned char> bytes(m_bytes.begin(),
                                               m_bytes.begin() + static_cast<std::ptrdiff_t>(length));
        wxString error;
        if (CVocoderCodec::read(bytes.data(), bytes.size(), m_direction, packet, error)) {
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(length));
            return true;
        }
        // A start byte inside other bytes: look for the next one.
        m_lastRefusal = error;
        skip(1U);
    }
}

bool CVocoderFramer::nextAfterStall(CVocoderPacket& packet) {
    while (!m_bytes.empty()) {
        m_lastRefusal = wxT("a start byte whose packet never ended");
        skip(1U);
        if (next(packet))
            return true;
    }
    return false;
}
