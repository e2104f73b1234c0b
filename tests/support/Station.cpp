// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/Station.h"

#include <sys/stat.h>

Station::Station(const StationSettings& settings) : m_dir(), m_settings(settings) {
    ::mkdir(home().c_str(), 0755);
    ::mkdir(systemVoices().c_str(), 0755);
    ::mkdir(conf().c_str(), 0755);
    ::mkdir(logs().c_str(), 0755);
    writeConfig(settings);
}

void Station::writeConfig(const StationSettings& settings) const {
    std::string text = "callsign=" + settings.callsign + "\n";
    for (char module = 'A'; module <= 'E'; module++) {
        const bool enabled = settings.modules.find(module) != std::string::npos;
        text += std::string("send") + module + "=" + (enabled ? "1" : "0") + "\n";
    }
    text += "address=" + settings.address + "\n";
    text += "language=" + std::to_string(settings.language) + "\n";
    text += "format=" + std::to_string(settings.format) + "\n";
    text += "interval=" + std::to_string(settings.interval) + "\n";
    writeConfigText(text, settings.instance);
}

void Station::writeConfigText(const std::string& text, const std::string& instance) const {
    m_dir.write(instance.empty() ? "conf/vesperon" : "conf/vesperon_" + instance, text);
}

DaemonProcess::Options Station::options(const std::string& fakeTime, const std::string& timeZone) const {
    DaemonProcess::Options options;
    options.args = {"-confdir", conf(), "-logdir", logs()};
    if (!m_settings.instance.empty())
        options.args.push_back(m_settings.instance);
    options.fakeTime = fakeTime;
    options.timeZone = timeZone;
    options.home = home();
    options.systemVoiceDir = systemVoices();
    options.stderrPath = stderrPath();
    return options;
}

std::string Station::logFile(const std::string& date) const {
    const std::string stem = m_settings.instance.empty() ? "vesperond" : "vesperond_" + m_settings.instance;
    return logs() + "/" + stem + "-" + date + ".log";
}
