// SPDX-License-Identifier: GPL-2.0-or-later
#include "util/BuildInfo.h"

#include "util/BuildVersion.h"

const char* CBuildInfo::version() {
    return VESPERON_BUILD_VERSION;
}

std::string CBuildInfo::versionLine(const std::string& program, const std::string& programVersion) {
    return program + " " + programVersion + " (build " + version() + ")";
}
