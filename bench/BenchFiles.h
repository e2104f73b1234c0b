// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what a benchmarked daemon leaves behind: the files of a directory and its logs.
#ifndef VESPERON_BENCH_BENCHFILES_H
#define VESPERON_BENCH_BENCHFILES_H

#include <string>
#include <vector>

// The names of the files in a directory, dot files left out, in no order.
std::vector<std::string> filesIn(const std::string& dir);
// A whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Every file of a log directory, one after the other (the daemon writes one a day).
std::string logText(const std::string& dir);

#endif
