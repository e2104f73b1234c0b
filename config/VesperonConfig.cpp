// PLACEHOLDER: replaced by the configuration reader.
#include "config/VesperonConfig.h"

CVesperonConfig::CVesperonConfig(const wxString&, const wxString&)
    : m_fileName(), m_callsign(), m_sendA(false), m_sendB(false), m_sendC(false), m_sendD(false), m_sendE(false),
      m_address(wxT("127.0.0.1")), m_language(LANGUAGE_EN_GB_1), m_format(FORMAT_VOICE_1),
      m_interval(INTERVAL_15_MINUTES), m_x(-1), m_y(-1) {}
CVesperonConfig::~CVesperonConfig() {}
void CVesperonConfig::getGateway(wxString& callsign, bool& sendA, bool& sendB, bool& sendC, bool& sendD,
                                 bool& sendE, wxString& address) const {
    callsign = m_callsign;
    sendA = m_sendA;
    sendB = m_sendB;
    sendC = m_sendC;
    sendD = m_sendD;
    sendE = m_sendE;
    address = m_address;
}
void CVesperonConfig::getAnnouncements(LANGUAGE& language, FORMAT& format, INTERVAL& interval) const {
    language = m_language;
    format = m_format;
    interval = m_interval;
}
