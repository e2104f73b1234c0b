// The daemon's settings, read once at start-up from a key=value text file
// (<directory>/vesperon or <directory>/vesperon_<instance>), and written back by write().
#ifndef VESPERON_CONFIG_VESPERONCONFIG_H
#define VESPERON_CONFIG_VESPERONCONFIG_H

#include "util/Defines.h"

#include <wx/filename.h>
#include <wx/string.h>

class wxTextFile;

class CVesperonConfig {
public:
    CVesperonConfig(const wxString& directory, const wxString& name);
    ~CVesperonConfig();

    void getGateway(wxString& callsign, bool& sendA, bool& sendB, bool& sendC, bool& sendD, bool& sendE,
                    wxString& address) const;
    void setGateway(const wxString& callsign, bool sendA, bool sendB, bool sendC, bool sendD, bool sendE,
                    const wxString& address);

    void getAnnouncements(LANGUAGE& language, FORMAT& format, INTERVAL& interval) const;
    void setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval);

    void getPosition(int& x, int& y) const;
    void setPosition(int x, int y);

    bool write();

    // The configuration file's full path for a directory and an instance name.
    static wxFileName makeFileName(const wxString& directory, const wxString& name);

private:
    wxFileName m_fileName;
    wxString m_callsign;
    bool m_sendA;
    bool m_sendB;
    bool m_sendC;
    bool m_sendD;
    bool m_sendE;
    wxString m_address;
    LANGUAGE m_language;
    FORMAT m_format;
    INTERVAL m_interval;
    int m_x;
    int m_y;

    void read();
    bool isRegularFile() const;
    bool openForReading(wxTextFile& file) const;
    void parseLine(const wxString& line);
    void applySetting(const wxString& key, const wxString& value);
};

#endif
