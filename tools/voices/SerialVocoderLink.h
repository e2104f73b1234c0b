// SPDX-License-Identifier: GPL-2.0-or-later
// A vocoder on a serial port: raw, 8 data bits, no parity bit, 1 stop bit, no flow control,
// at the vocoder's baud rate (USB sticks 460800, boards on a Raspberry Pi's port 230400).
#ifndef VESPERON_TOOLS_VOICES_SERIALVOCODERLINK_H
#define VESPERON_TOOLS_VOICES_SERIALVOCODERLINK_H

#include "tools/voices/VocoderLink.h"

#include <termios.h>

class CSerialVocoderLink : public CVocoderLink {
public:
    explicit CSerialVocoderLink(const wxString& device);
    ~CSerialVocoderLink() override;

    bool open(unsigned int baud, wxString& error);

    bool send(const std::vector<unsigned char>& bytes, wxString& error) override;
    int receive(unsigned char* buffer, size_t length, int timeoutMs, wxString& error) override;
    wxString describe() const override;
    wxString advice() const override;

    // The termios speed of a baud rate; false for a rate the serial driver does not offer (pure).
    static bool speedOf(unsigned int baud, speed_t& speed);

private:
    wxString m_device;
    int m_fd;
};

#endif
