// SPDX-License-Identifier: GPL-2.0-or-later
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

// Formatting happens before a record reaches its target, so every message is still built.
class DiscardingLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

void abortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg) {
    std::fprintf(stderr, "wxWidgets assertion failed at %s:%d in %s: %s %s\n",
                 static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(func.utf8_str()),
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

std::string g_scratch;

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

} // namespace

namespace fuzz {

void initialise() {
    static bool done = false;
    if (done)
        return;
    done = true;

    if (!::wxInitialize())
        fail("wxInitialize failed");
    wxSetAssertHandler(abortOnAssert);
    delete wxLog::SetActiveTarget(new DiscardingLog);
    // Info-level messages are built only in verbose mode.
    wxLog::SetVerbose(true);

    const char* base = ::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vesperon-fuzz-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr)
        fail("mkdtemp failed");
    g_scratch = pattern;
    std::atexit(removeScratch);
}

const std::string& scratchDirectory() {
    return g_scratch;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        fail("cannot create a scratch file");
    const bool written = size == 0U || std::fwrite(data, 1U, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        fail("cannot write a scratch file");
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

} // namespace fuzz
