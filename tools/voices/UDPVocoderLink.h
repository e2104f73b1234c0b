// SPDX-License-Identifier: GPL-2.0-or-later
// A vocoder shared by a relay on UDP: each packet is one datagram, both ways.
#ifndef VESPERON_TOOLS_VOICES_UDPVOCODERLINK_H
#define VESPERON_TOOLS_VOICES_UDPVOCODERLINK_H

#include "tools/voices/VocoderLink.h"

class CUDPVocoderLink : public CVocoderLink {
public:
    CUDPVocoderLink(const wxString& host, unsigned int port);
    ~CUDPVocoderLink() override;

    bool open(wxString& error);

    bool send(const std::vector<unsigned char>& bytes, wxString& error) override;
    int receive(unsigned char* buffer, size_t length, int timeoutMs, wxString& error) override;
    wxString describe() const override;
    wxString advice() const override;

private:
    wxString m_host;
    unsigned int m_port;
    int m_fd;
};

#endif
