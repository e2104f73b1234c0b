// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/VocoderTarget.h"

#include "tools/voices/SerialVocoderLink.h"
#include "tools/voices/UDPVocoderLink.h"

bool CVocoderTarget::parse(const wxString& text, CVocoderTarget& target, wxString& error) {
    CVocoderTarget result;
    if (text.IsEmpty()) {
        error = wxT("no vocoder given: name a serial device (/dev/ttyUSB0) or a relay (HOST:PORT)");
        return false;
    }
    if (text[0] == wxT('/')) {
        result.device = text;
        target = result;
        return true;
    }
    result.serial = false;
    result.host = text;
    const int colon = text.Find(wxT(':'), true);
    if (colon != wxNOT_FOUND) {
        result.host = text.Left(static_cast<size_t>(colon));
        const wxString port = text.Mid(static_cast<size_t>(colon) + 1U);
        unsigned long value = 0UL;
        if (port.IsEmpty() || !port.IsNumber() || !port.ToULong(&value, 10) || value == 0UL ||
            value > 65535UL) {
            error.Printf(wxT("\"%s\": the port \"%s\" is not a number from 1 to 65535"), text, port);
            return false;
        }
        result.port = static_cast<unsigned int>(value);
    }
    // An IPv6 address is written in brackets before a port.
    if (result.host.length() > 2U && result.host.StartsWith(wxT("[")) && result.host.EndsWith(wxT("]")))
        result.host = result.host.Mid(1U, result.host.length() - 2U);
    if (result.host.IsEmpty()) {
        error.Printf(wxT("\"%s\": no host before the port"), text);
        return false;
    }
    target = result;
    return true;
}

std::unique_ptr<CVocoderLink> CVocoderTarget::open(unsigned int baud, wxString& error) const {
    if (serial) {
        std::unique_ptr<CSerialVocoderLink> link(new CSerialVocoderLink(device));
        if (!link->open(baud, error))
            return nullptr;
        return link;
    }
    std::unique_ptr<CUDPVocoderLink> link(new CUDPVocoderLink(host, port));
    if (!link->open(error))
        return nullptr;
    return link;
}
