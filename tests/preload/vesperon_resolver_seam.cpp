// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the real programs by end-to-end tests: makes one test host name fail to
// resolve, then resolve to a loopback address while a given file exists, so that a test can
// bring a gateway name "up" during a run without touching the machine's resolver.
//   VESPERON_SEAM_HOST          the test host name; every other name goes to the C library
//   VESPERON_SEAM_HOST_ADDRESS  the dotted address it resolves to
//   VESPERON_SEAM_HOST_FILE     it resolves only while this file exists
//   VESPERON_SEAM_HOST_HOLD     a lookup of the name waits while this file exists
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {
in_addr g_address;
char* g_list[2] = {reinterpret_cast<char*>(&g_address), nullptr};
char* g_aliases[1] = {nullptr};
char g_name[256];
hostent g_host;

bool exists(const char* variable) {
    const char* path = ::getenv(variable);
    return path != nullptr && ::access(path, F_OK) == 0;
}

void holdWhileFileExists() {
    const timespec step = {0, 10 * 1000 * 1000};
    while (exists("VESPERON_SEAM_HOST_HOLD"))
        ::nanosleep(&step, nullptr);
}
} // namespace

extern "C" hostent* gethostbyname(const char* name) {
    const char* testName = ::getenv("VESPERON_SEAM_HOST");
    if (name == nullptr || testName == nullptr || std::strcmp(name, testName) != 0) {
        using Real = hostent* (*)(const char*);
        Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "gethostbyname"));
        return real != nullptr ? real(name) : nullptr;
    }

    holdWhileFileExists();

    const char* address = ::getenv("VESPERON_SEAM_HOST_ADDRESS");
    if (!exists("VESPERON_SEAM_HOST_FILE") || address == nullptr ||
        ::inet_pton(AF_INET, address, &g_address) != 1) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }

    std::strncpy(g_name, name, sizeof(g_name) - 1U);
    g_host.h_name = g_name;
    g_host.h_aliases = g_aliases;
    g_host.h_addrtype = AF_INET;
    g_host.h_length = sizeof(in_addr);
    g_host.h_addr_list = g_list;
    return &g_host;
}
