// SPDX-License-Identifier: GPL-2.0-or-later
// A complete, throw-away station for end-to-end tests: a temporary home, configuration
// and log directory, a configuration file, and the options to start the daemon on them.
#ifndef VESPERON_TESTS_SUPPORT_STATION_H
#define VESPERON_TESTS_SUPPORT_STATION_H

#include "support/DaemonProcess.h"
#include "support/TempDir.h"

#include <string>

struct StationSettings {
    std::string callsign = "q0test";
    std::string modules = "A"; // letters of the enabled modules
    std::string address = "127.0.0.1";
    int language = 0;
    int format = 2; // text: no voice files needed
    int interval = 0;
    std::string instance; // empty: no instance name
};

class Station {
public:
    explicit Station(const StationSettings& settings = StationSettings());

    std::string home() const { return m_dir.file("home"); }
    // Where the station's programs find what they look for in /etc/tallix/relaydeck.
    std::string systemVoices() const { return m_dir.file("system"); }
    std::string conf() const { return m_dir.file("conf"); }
    std::string logs() const { return m_dir.file("log"); }
    std::string stderrPath() const { return m_dir.file("stderr.txt"); }
    const TempDir& dir() const { return m_dir; }

    // Rewrites the configuration file from the settings.
    void writeConfig(const StationSettings& settings) const;
    // Writes the configuration file with exactly this text.
    void writeConfigText(const std::string& text, const std::string& instance = std::string()) const;

    // Options to start the daemon on this station at a faked local time ("YYYY-MM-DD hh:mm:ss").
    DaemonProcess::Options options(const std::string& fakeTime, const std::string& timeZone = "UTC") const;

    // Full path of the log file of a local date ("YYYY-MM-DD").
    std::string logFile(const std::string& date) const;

private:
    TempDir m_dir;
    StationSettings m_settings;
};

#endif
