// SPDX-License-Identifier: GPL-2.0-or-later
// The DMR side of the configuration in one value: how the daemon reaches DMR (as a master that
// the hotspot's DMR gateway program logs in to, or as a peer of a network master), whom it
// speaks as, and where the group call goes. It holds what the file said; the values that have
// defaults drawn from other keys (the radio id of the call, the callsign of the configuration
// packet) and whether DMR can run at all are derived here, so that every user of the settings
// sees the same answer.
#ifndef VESPERON_CONFIG_DMRSETTINGS_H
#define VESPERON_CONFIG_DMRSETTINGS_H

#include <cstdint>
#include <wx/string.h>

enum DMR_MODE : int { DMR_OFF = 0, DMR_MASTER = 1, DMR_PEER = 2 };

// The master's port when none is given. Not 62031, where the hotspot's DMR gateway program
// listens for the modem host, nor any other port the programs of a hotspot use by default,
// and above the kernel's range of ports for outgoing sockets (32768-60999), so that no
// connection of another program can hold it when the daemon starts.
const unsigned int DMR_DEFAULT_PORT = 62131U;
const uint32_t DMR_DEFAULT_TALKGROUP = 9U;
const unsigned int DMR_DEFAULT_SLOT = 2U;
const unsigned int DMR_DEFAULT_COLOUR_CODE = 1U;
// Where a master listens when no address is given: only programs on this machine reach it.
const wxChar* const DMR_DEFAULT_MASTER_ADDRESS = wxT("127.0.0.1");

// Radio ids and talkgroups are 24-bit fields of the link control; the repeater/peer id of
// the network packets has 32 bits. Id 0 addresses nobody.
const uint32_t DMR_MAX_RADIO_ID = 0x00FFFFFFU;
const uint32_t DMR_MAX_PEER_ID = 0xFFFFFFFFU;
const unsigned int DMR_MAX_COLOUR_CODE = 15U;
// The callsign field of the configuration packet.
const size_t DMR_CALLSIGN_LENGTH = 8U;

class CDMRSettings {
public:
    CDMRSettings();

    DMR_MODE getMode() const { return m_mode; }
    // dmrAddress as written; empty when it was not.
    const wxString& getAddress() const { return m_address; }
    // Where the daemon listens (master) or whom it logs in to (peer): a master without an
    // address listens on loopback; a peer without one has no master (empty).
    wxString getHost() const;
    unsigned int getPort() const { return m_port; }
    const wxString& getPassword() const { return m_password; }
    // The repeater/peer id of the login and of every voice packet; 0 when none is set.
    uint32_t getId() const { return m_id; }
    // dmrSource as written; 0 when it was not.
    uint32_t getSourceSetting() const { return m_source; }
    // The radio id the call comes from: dmrSource, else dmrId when it fits the 24 bits of a
    // radio id; 0 when there is none.
    uint32_t getSource() const;
    uint32_t getTalkgroup() const { return m_talkgroup; }
    unsigned int getSlot() const { return m_slot; }
    unsigned int getColourCode() const { return m_colourCode; }
    // dmrCallsign as written; empty when it was not.
    const wxString& getCallsignSetting() const { return m_callsign; }
    // The `callsign` key as written, which dmrCallsign defaults to.
    const wxString& getStationCallsign() const { return m_stationCallsign; }
    // The callsign the configuration packet carries: dmrCallsign, else the station callsign,
    // upper-cased and cut to the packet's 8 characters.
    wxString getCallsign() const;

    void setMode(DMR_MODE mode) { m_mode = mode; }
    void setAddress(const wxString& address) { m_address = address; }
    void setPort(unsigned int port) { m_port = port; }
    void setPassword(const wxString& password) { m_password = password; }
    void setId(uint32_t id) { m_id = id; }
    void setSource(uint32_t source) { m_source = source; }
    void setTalkgroup(uint32_t talkgroup) { m_talkgroup = talkgroup; }
    void setSlot(unsigned int slot) { m_slot = slot; }
    void setColourCode(unsigned int colourCode) { m_colourCode = colourCode; }
    void setCallsign(const wxString& callsign) { m_callsign = callsign; }
    // The `callsign` key, which the configuration packet carries when dmrCallsign is not set.
    void setStationCallsign(const wxString& callsign) { m_stationCallsign = callsign; }

    // Why DMR cannot run although it is asked for, in a few words for the summary line
    // ("no dmrId"); empty when it is off or can run.
    wxString offReason() const;
    // The same reason as a sentence that says what to set, for the start-up warning.
    wxString offWarning() const;
    // DMR is asked for and has what it needs.
    bool isOn() const { return m_mode != DMR_OFF && offReason().empty(); }

    // "1 (master)"; any other number as itself.
    static wxString modeName(DMR_MODE mode);
    // The packet's callsign field from a callsign as written (pure).
    static wxString packetCallsign(const wxString& callsign);

private:
    enum MISSING { MISSING_NOTHING, MISSING_ID, MISSING_ADDRESS, MISSING_SOURCE };

    DMR_MODE m_mode;
    wxString m_address;
    unsigned int m_port;
    wxString m_password;
    uint32_t m_id;
    uint32_t m_source;
    uint32_t m_talkgroup;
    unsigned int m_slot;
    unsigned int m_colourCode;
    wxString m_callsign;
    wxString m_stationCallsign;

    // The first setting that DMR lacks, in the order an operator would add them.
    MISSING missing() const;
};

#endif
