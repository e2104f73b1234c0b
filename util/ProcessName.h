// SPDX-License-Identifier: GPL-2.0-or-later
// The name of a running program for messages that name who holds something (a port, a
// lock): the file name it was started as, seen through an emulator when qemu-user runs it.
#ifndef VESPERON_UTIL_PROCESSNAME_H
#define VESPERON_UTIL_PROCESSNAME_H

#include <ios>
#include <string>

class CProcessName {
public:
    // The program of the process whose /proc directory is `dir`: the file name of its first
    // argument (the kernel's short name cuts it at 15 characters), or, when that is qemu-user
    // (run directly, or through binfmt_misc by Debian's wrapper), the program it emulates;
    // the kernel's short name when there is no command line. Empty when nothing can be read.
    static std::string read(const std::string& dir);

    // The same from a command line as /proc holds it (arguments ending in NUL) and the short
    // name (pure).
    static std::string fromCommandLine(const std::string& cmdline, const std::string& shortName);

    // Whether a program's file name is qemu-user's (pure).
    static bool isEmulator(const std::string& name);

    // At most the first `limit` bytes of a file below /proc (whose size cannot be asked
    // beforehand); empty when it cannot be read.
    static std::string readProcFile(const std::string& path, std::streamsize limit);
};

#endif
