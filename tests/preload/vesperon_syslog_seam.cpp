// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the real programs by end-to-end tests: takes every syslog call, so that no
// test ever writes to the machine's syslog, and appends what would have been logged to the
// file named by VESPERON_SEAM_SYSLOG (nothing is kept when it is not set), one line per
// record: "FACILITY PRIORITY IDENT: MESSAGE".
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace {
const char* g_ident = "";
int g_facility = LOG_USER;

void record(int priority, const char* format, va_list args) {
    const char* path = ::getenv("VESPERON_SEAM_SYSLOG");
    if (path == nullptr)
        return;
    FILE* file = ::fopen(path, "a");
    if (file == nullptr)
        return;
    const int facility = (priority & LOG_FACMASK) != 0 ? (priority & LOG_FACMASK) : g_facility;
    ::fprintf(file, "%d %d %s: ", LOG_FAC(facility), LOG_PRI(priority), g_ident != nullptr ? g_ident : "");
    ::vfprintf(file, format, args);
    ::fputc('\n', file);
    ::fclose(file);
}
} // namespace

extern "C" {
void openlog(const char* ident, int, int facility) {
    g_ident = ident;
    g_facility = facility;
}

void closelog() {}

void vsyslog(int priority, const char* format, va_list args) {
    record(priority, format, args);
}

void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(priority, format, args);
    va_end(args);
}

void __vsyslog_chk(int priority, int, const char* format, va_list args) {
    record(priority, format, args);
}

void __syslog_chk(int priority, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(priority, format, args);
    va_end(args);
}
}
