// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program under the system call filter that a systemd unit file asks for, as systemd
// would install it: every SystemCallFilter= line (groups expanded by systemd-analyze, a
// leading '~' for a deny list), and SystemCallErrorNumber= for what the filter lacks
// (without it, a call the filter lacks kills the process, as under systemd).
//
//   vesperon-seccomp-run UNIT_FILE PROGRAM [ARGUMENT...]
//
// Exits 2 when the filter cannot be built, 3 when the kernel will not install one (as under
// an emulator), so that a test can tell those from the program's own status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <seccomp.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const int EXIT_NO_FILTER = 2;
const int EXIT_NOT_INSTALLED = 3;

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// The calls of a group, nested groups included, as systemd-analyze lists them.
bool expandGroup(const std::string& group, std::set<std::string>& calls, std::set<std::string>& seen) {
    if (!seen.insert(group).second)
        return true;
    const std::string command = "systemd-analyze syscall-filter " + group + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[512];
    bool any = false;
    while (::fgets(line, sizeof(line), pipe) != nullptr) {
        // Members are indented; comments start with '#'.
        if (line[0] != ' ')
            continue;
        const std::vector<std::string> parts = words(line);
        if (parts.empty() || parts[0][0] == '#')
            continue;
        any = true;
        if (parts[0][0] == '@') {
            if (!expandGroup(parts[0], calls, seen)) {
                ::pclose(pipe);
                return false;
            }
        } else {
            calls.insert(parts[0]);
        }
    }
    return ::pclose(pipe) == 0 && any;
}

bool addNames(const std::vector<std::string>& names, std::set<std::string>& calls) {
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (name[0] == '@') {
            if (!expandGroup(name, calls, seen)) {
                ::fprintf(stderr, "vesperon-seccomp-run: cannot expand %s with systemd-analyze\n",
                          name.c_str());
                return false;
            }
        } else {
            calls.insert(name);
        }
    }
    return true;
}

int errorNumber(const std::string& name) {
    if (name == "EPERM")
        return EPERM;
    if (name == "ENOSYS")
        return ENOSYS;
    if (name == "EACCES")
        return EACCES;
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        ::fprintf(stderr, "usage: vesperon-seccomp-run UNIT_FILE PROGRAM [ARGUMENT...]\n");
        return EXIT_NO_FILTER;
    }
    std::ifstream unit(argv[1]);
    if (!unit) {
        ::fprintf(stderr, "vesperon-seccomp-run: cannot read %s\n", argv[1]);
        return EXIT_NO_FILTER;
    }

    std::set<std::string> allowed;
    std::set<std::string> denied;
    bool allowList = false;
    int error = -1;
    std::string line;
    while (std::getline(unit, line)) {
        const std::string filterKey = "SystemCallFilter=";
        const std::string errorKey = "SystemCallErrorNumber=";
        if (line.compare(0U, filterKey.size(), filterKey) == 0) {
            std::string value = line.substr(filterKey.size());
            const bool deny = !value.empty() && value[0] == '~';
            if (deny)
                value.erase(0U, 1U);
            if (!addNames(words(value), deny ? denied : allowed))
                return EXIT_NO_FILTER;
            allowList = allowList || !deny;
        } else if (line.compare(0U, errorKey.size(), errorKey) == 0) {
            error = errorNumber(words(line.substr(errorKey.size())).at(0));
        }
    }
    if (allowed.empty() && denied.empty()) {
        ::fprintf(stderr, "vesperon-seccomp-run: %s has no SystemCallFilter=\n", argv[1]);
        return EXIT_NO_FILTER;
    }

    const uint32_t refuse = error >= 0 ? SCMP_ACT_ERRNO(static_cast<uint32_t>(error)) : SCMP_ACT_KILL_PROCESS;
    scmp_filter_ctx filter = ::seccomp_init(allowList ? refuse : SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return EXIT_NOT_INSTALLED;
    const std::set<std::string>& listed = allowList ? allowed : denied;
    for (const std::string& name : listed) {
        if (allowList && denied.count(name) != 0U)
            continue;
        const int call = ::seccomp_syscall_resolve_name(name.c_str());
        // Calls of other architectures are named by the unit too; they do not exist here.
        if (call == __NR_SCMP_ERROR)
            continue;
        ::seccomp_rule_add(filter, allowList ? SCMP_ACT_ALLOW : refuse, call, 0);
    }
    const int loaded = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (loaded != 0) {
        ::fprintf(stderr, "vesperon-seccomp-run: the kernel will not install the filter: %s\n",
                  std::strerror(-loaded));
        return EXIT_NOT_INSTALLED;
    }

    ::execv(argv[2], argv + 2);
    ::fprintf(stderr, "vesperon-seccomp-run: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
