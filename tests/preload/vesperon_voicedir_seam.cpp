// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the programs that end-to-end tests run: every path below the system voice
// directory /etc/tallix/relaydeck is looked up below the directory named by
// VESPERON_TEST_VOICE_SYSTEM_DIR instead, so that voice files installed on the machine never
// change a test's result. The programs themselves are unchanged, down to the paths they log.
// Without the variable every call passes through untouched.
//
// The calls covered are those by which the voice loader finds, tests and opens a file.
// tests/e2e/SystemVoiceDirTest.cpp proves the redirection reaches the loader, so a new call in
// the loader that escaped it would fail that test rather than read the real directory.
// The exact libc names are defined here, so neither inline wrappers nor 64-bit renames may
// stand in for them.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char SYSTEM_DIR[] = "/etc/tallix/relaydeck";
const size_t SYSTEM_DIR_LENGTH = sizeof(SYSTEM_DIR) - 1U;

// The path to use: the redirected one for the system directory and what lies below it.
const char* redirect(const char* path, std::string& storage) {
    const char* target = ::getenv("VESPERON_TEST_VOICE_SYSTEM_DIR");
    if (path == nullptr || target == nullptr || std::strncmp(path, SYSTEM_DIR, SYSTEM_DIR_LENGTH) != 0)
        return path;
    const char next = path[SYSTEM_DIR_LENGTH];
    if (next != '\0' && next != '/')
        return path;
    storage = std::string(target) + (path + SYSTEM_DIR_LENGTH);
    return storage.c_str();
}

// The library's own function of that name. Every one of them exists in the C library of the
// systems this runs on; should one be missing, the program stops with a message instead of
// jumping to nowhere.
template <typename Function> Function next(const char* name) {
    Function function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    if (function == nullptr) {
        ::fprintf(stderr, "SystemVoiceDirSeam: no next %s\n", name);
        ::abort();
    }
    return function;
}

bool takesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
} // namespace

#define VESPERON_SEAM_OPEN(NAME)                                                                             \
    extern "C" int NAME(const char* path, int flags, ...) {                                                  \
        mode_t mode = 0;                                                                                     \
        if (takesMode(flags)) {                                                                              \
            va_list args;                                                                                    \
            va_start(args, flags);                                                                           \
            mode = static_cast<mode_t>(va_arg(args, int));                                                   \
            va_end(args);                                                                                    \
        }                                                                                                    \
        std::string storage;                                                                                 \
        return next<int (*)(const char*, int, ...)>(#NAME)(redirect(path, storage), flags, mode);            \
    }

#define VESPERON_SEAM_OPENAT(NAME)                                                                           \
    extern "C" int NAME(int dir, const char* path, int flags, ...) {                                         \
        mode_t mode = 0;                                                                                     \
        if (takesMode(flags)) {                                                                              \
            va_list args;                                                                                    \
            va_start(args, flags);                                                                           \
            mode = static_cast<mode_t>(va_arg(args, int));                                                   \
            va_end(args);                                                                                    \
        }                                                                                                    \
        std::string storage;                                                                                 \
        return next<int (*)(int, const char*, int, ...)>(#NAME)(dir, redirect(path, storage), flags, mode);  \
    }

#define VESPERON_SEAM_FOPEN(NAME)                                                                            \
    extern "C" FILE* NAME(const char* path, const char* mode) {                                              \
        std::string storage;                                                                                 \
        return next<FILE* (*)(const char*, const char*)>(#NAME)(redirect(path, storage), mode);              \
    }

#define VESPERON_SEAM_STAT(NAME, TYPE)                                                                       \
    extern "C" int NAME(const char* path, struct TYPE* buffer) {                                             \
        std::string storage;                                                                                 \
        return next<int (*)(const char*, struct TYPE*)>(#NAME)(redirect(path, storage), buffer);             \
    }

VESPERON_SEAM_OPEN(open)
VESPERON_SEAM_OPEN(open64)
VESPERON_SEAM_OPENAT(openat)
VESPERON_SEAM_OPENAT(openat64)
VESPERON_SEAM_FOPEN(fopen)
VESPERON_SEAM_FOPEN(fopen64)
VESPERON_SEAM_STAT(stat, stat)
VESPERON_SEAM_STAT(lstat, stat)
VESPERON_SEAM_STAT(stat64, stat64)
VESPERON_SEAM_STAT(lstat64, stat64)

extern "C" int access(const char* path, int mode) {
    std::string storage;
    return next<int (*)(const char*, int)>("access")(redirect(path, storage), mode);
}

extern "C" int faccessat(int dir, const char* path, int mode, int flags) {
    std::string storage;
    return next<int (*)(int, const char*, int, int)>("faccessat")(dir, redirect(path, storage), mode, flags);
}

extern "C" int euidaccess(const char* path, int mode) {
    std::string storage;
    return next<int (*)(const char*, int)>("euidaccess")(redirect(path, storage), mode);
}
