// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the real programs by end-to-end tests: makes one test host name fail to
// resolve, then resolve to a loopback address while a given file exists, so that a test can
// bring a gateway name "up" during a run without touching the machine's resolver; and makes
// another name's lookups never answer, as a name server that does not answer. Both
// gethostbyname and getaddrinfo are caught.
//   VESPERON_SEAM_HOST          the test host name; every other name goes to the C library
//   VESPERON_SEAM_HOST_ADDRESS  the dotted address it resolves to
//   VESPERON_SEAM_HOST_FILE     it resolves only while this file exists
//   VESPERON_SEAM_HOST_HOLD     a lookup of the name waits while this file exists
//   VESPERON_SEAM_SILENT_HOST   a name whose every lookup waits for ever
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

bool named(const char* name, const char* variable) {
    const char* testName = ::getenv(variable);
    return name != nullptr && testName != nullptr && std::strcmp(name, testName) == 0;
}

// A name server that never answers: the caller waits until the process ends.
void neverAnswer() {
    const timespec step = {1, 0};
    for (;;)
        ::nanosleep(&step, nullptr);
}

// The test name's address, after any hold; false while it does not resolve.
bool testAddress(in_addr& address) {
    holdWhileFileExists();
    const char* text = ::getenv("VESPERON_SEAM_HOST_ADDRESS");
    return exists("VESPERON_SEAM_HOST_FILE") && text != nullptr && ::inet_pton(AF_INET, text, &address) == 1;
}
} // namespace

// One entry, its socket address in the same block, as the C library's freeaddrinfo frees it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (named(node, "VESPERON_SEAM_SILENT_HOST"))
        neverAnswer();
    if (!named(node, "VESPERON_SEAM_HOST")) {
        using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
        Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
        return real != nullptr ? real(node, service, hints, result) : EAI_FAIL;
    }
    in_addr address;
    if (!testAddress(address) ||
        (hints != nullptr && hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET))
        return EAI_NONAME;
    void* block = ::calloc(1U, sizeof(addrinfo) + sizeof(sockaddr_in));
    if (block == nullptr)
        return EAI_MEMORY;
    addrinfo* entry = static_cast<addrinfo*>(block);
    sockaddr_in* socketAddress = reinterpret_cast<sockaddr_in*>(static_cast<char*>(block) + sizeof(addrinfo));
    socketAddress->sin_family = AF_INET;
    socketAddress->sin_addr = address;
    entry->ai_family = AF_INET;
    entry->ai_socktype = hints != nullptr && hints->ai_socktype != 0 ? hints->ai_socktype : SOCK_DGRAM;
    entry->ai_protocol = IPPROTO_UDP;
    entry->ai_addrlen = sizeof(sockaddr_in);
    entry->ai_addr = reinterpret_cast<sockaddr*>(socketAddress);
    *result = entry;
    return 0;
}

extern "C" hostent* gethostbyname(const char* name) {
    if (named(name, "VESPERON_SEAM_SILENT_HOST"))
        neverAnswer();
    if (!named(name, "VESPERON_SEAM_HOST")) {
        using Real = hostent* (*)(const char*);
        Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "gethostbyname"));
        return real != nullptr ? real(name) : nullptr;
    }

    if (!testAddress(g_address)) {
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
