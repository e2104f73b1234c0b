// SPDX-License-Identifier: GPL-2.0-or-later
// Which build a program is: the package version it was built as, and the line its -version
// prints. Only BuildInfo.cpp sees the generated header, so that a new commit recompiles one
// file and not every user of the program's version.
#ifndef VESPERON_UTIL_BUILDINFO_H
#define VESPERON_UTIL_BUILDINFO_H

#include <string>

class CBuildInfo {
public:
    // The package version of this build ("20190621+20270104120000.gabc1234", with ~debNN in a
    // package built for a release; the program's version alone without git history).
    static const char* version();

    // "vesperond 20190621 (build 20190621+20270104120000.gabc1234)".
    static std::string versionLine(const std::string& program, const std::string& programVersion);
};

#endif
