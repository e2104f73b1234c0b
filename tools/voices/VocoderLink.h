// SPDX-License-Identifier: GPL-2.0-or-later
// The way to a vocoder: a serial device or a relay on UDP. Both carry the same packets; a
// link only moves bytes and says what it is connected to, for messages.
#ifndef VESPERON_TOOLS_VOICES_VOCODERLINK_H
#define VESPERON_TOOLS_VOICES_VOCODERLINK_H

#include <vector>
#include <wx/string.h>

const unsigned int VOCODER_DEFAULT_BAUD = 460800U;
const unsigned int VOCODER_DEFAULT_PORT = 2460U;

class CVocoderLink {
public:
    virtual ~CVocoderLink() = default;

    // False, with the reason in `error`, when the bytes cannot be sent whole.
    virtual bool send(const std::vector<unsigned char>& bytes, wxString& error) = 0;
    // Waits up to `timeoutMs` for bytes. The number of bytes read, 0 on timeout, -1 when the
    // link is gone (a device unplugged), with the reason in `error`.
    virtual int receive(unsigned char* buffer, size_t length, int timeoutMs, wxString& error) = 0;
    // "the serial device /dev/ttyUSB0" or "the relay at HOST:PORT".
    virtual wxString describe() const = 0;
    // What an operator should check when nothing answers.
    virtual wxString advice() const = 0;

protected:
    // Waits up to `timeoutMs` for `fd` to be readable, through interrupting signals: 1 when it
    // is, 0 on timeout, -1 with the reason (naming the link) in `error`.
    int waitForBytes(int fd, int timeoutMs, wxString& error) const;
};

#endif
