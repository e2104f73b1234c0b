// SPDX-License-Identifier: GPL-2.0-or-later
// Where a record goes besides the daily file, and the journal and syslog forms it takes.
#include "log/LogRoute.h"

#include <gtest/gtest.h>
#include <syslog.h>

namespace {
const char* modeName(LOG_MODE mode) {
    switch (mode) {
    case LOG_MODE_FOREGROUND:
        return "foreground";
    case LOG_MODE_DETACHED:
        return "detached";
    default:
        return "beside the console";
    }
}
} // namespace

TEST(LogRoute, RecordsGoWhereTheyCanStillBeRead) {
    const struct {
        LOG_MODE mode;
        bool journal;
        bool written;
        unsigned int outputs;
    } cases[] = {
        // In the foreground a record the file did not take goes to standard error.
        {LOG_MODE_FOREGROUND, false, true, 0U},
        {LOG_MODE_FOREGROUND, false, false, LOG_TO_STDERR},
        // Standard error is the journal: every record, once, with its priority.
        {LOG_MODE_FOREGROUND, true, true, LOG_TO_JOURNAL},
        {LOG_MODE_FOREGROUND, true, false, LOG_TO_JOURNAL},
        // Detached, standard error is /dev/null: syslog instead.
        {LOG_MODE_DETACHED, false, true, 0U},
        {LOG_MODE_DETACHED, false, false, LOG_TO_SYSLOG},
        {LOG_MODE_DETACHED, true, true, 0U},
        {LOG_MODE_DETACHED, true, false, LOG_TO_SYSLOG},
        // A tool's console has shown every record already.
        {LOG_MODE_BESIDE_CONSOLE, false, true, 0U},
        {LOG_MODE_BESIDE_CONSOLE, false, false, 0U},
        {LOG_MODE_BESIDE_CONSOLE, true, false, 0U},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLogRoute::forRecord(c.mode, c.journal, c.written), c.outputs)
            << modeName(c.mode) << ", journal " << c.journal << ", written " << c.written;
}

TEST(LogRoute, FileProblemsAreAlwaysShownOutsideTheFile) {
    const struct {
        LOG_MODE mode;
        bool journal;
        unsigned int outputs;
    } cases[] = {
        {LOG_MODE_FOREGROUND, false, LOG_TO_STDERR},      {LOG_MODE_FOREGROUND, true, LOG_TO_JOURNAL},
        {LOG_MODE_DETACHED, false, LOG_TO_SYSLOG},        {LOG_MODE_DETACHED, true, LOG_TO_SYSLOG},
        {LOG_MODE_BESIDE_CONSOLE, false, LOG_TO_CONSOLE}, {LOG_MODE_BESIDE_CONSOLE, true, LOG_TO_CONSOLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLogRoute::forProblem(c.mode, c.journal), c.outputs)
            << modeName(c.mode) << ", journal " << c.journal;
}

TEST(LogRoute, PrioritiesAndJournalPrefixes) {
    const struct {
        wxLogLevel level;
        int priority;
        const char* line;
    } cases[] = {
        {wxLOG_FatalError, LOG_CRIT, "<2>m\n"},
        {wxLOG_Error, LOG_ERR, "<3>m\n"},
        {wxLOG_Warning, LOG_WARNING, "<4>m\n"},
        {wxLOG_Message, LOG_INFO, "<6>m\n"},
        {wxLOG_Status, LOG_INFO, "<6>m\n"},
        {wxLOG_Info, LOG_INFO, "<6>m\n"},
        {wxLOG_Debug, LOG_DEBUG, "<7>m\n"},
        {wxLOG_Trace, LOG_DEBUG, "<7>m\n"},
        {100, LOG_DEBUG, "<7>m\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLogRoute::priority(c.level), c.priority) << "level " << c.level;
        EXPECT_EQ(std::string(CLogRoute::journalLine(c.level, wxT("m")).utf8_str()), c.line)
            << "level " << c.level;
    }
}

TEST(LogRoute, JournalStreamMustNameStandardErrorItself) {
    const struct {
        const char* value;
        bool journal;
    } cases[] = {
        {"2049:123456", true},
        {"2049:123457", false},
        {"2048:123456", false},
        {nullptr, false},
        {"", false},
        {"2049", false},
        {"2049:", false},
        {":123456", false},
        {"2049:123456x", false},
        {"x2049:123456", false},
        {"-2049:123456", false},
        {"2049:-123456", false},
        {"2049:123456:1", false},
        {"99999999999999999999999:123456", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLogRoute::isJournal(c.value, 2049, 123456), c.journal) << (c.value ? c.value : "(null)");
}
