// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: the wxWidgets base library started once, a log target that
// formats every message (so a bad format or argument is exercised) and throws it away,
// wxWidgets assertions turned into aborts so that the fuzzer counts them as crashes, and a
// scratch directory for targets whose code under test reads files.
#ifndef VESPERON_FUZZ_FUZZSUPPORT_H
#define VESPERON_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Safe to call more than once; only the first call does anything.
void initialise();

// A directory of this process's own, removed when the process exits normally.
const std::string& scratchDirectory();

// Writes (replaces) a file with exactly these bytes; aborts when it cannot.
void writeFile(const std::string& path, const uint8_t* data, size_t size);

void removeFile(const std::string& path);

// Reports a broken property of the code under test and aborts, so that the input is kept.
[[noreturn]] void fail(const char* what);

} // namespace fuzz

#endif
