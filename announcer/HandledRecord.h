// SPDX-License-Identifier: GPL-2.0-or-later
// The record of the last due minute a daemon handled on one configuration file, so that a
// daemon started again on it (a restart, an upgrade, the service manager's restart after a
// crash) neither repeats an announcement already on the air nor loses one without a word.
//
// It lies beside the instance lock, in a directory only root and the daemon's own user can
// write; the runtime directory there is cleared by a reboot, which is right: after a reboot
// nothing has been announced. The file is replaced whole by a rename, so a crash while it is
// written leaves the old record or the new one. A record that cannot be read, belongs to
// another user or is not a record is never trusted.
#ifndef VESPERON_ANNOUNCER_HANDLEDRECORD_H
#define VESPERON_ANNOUNCER_HANDLEDRECORD_H

#include "announcer/DueMinutes.h"

#include <cstdint>
#include <string>

class CHandledRecord {
public:
    // The largest record read: a few short lines.
    static const size_t MAX_BYTES = 1024U;

    // No path: nothing is read or kept.
    explicit CHandledRecord(const std::string& path = std::string());

    const std::string& getPath() const { return m_path; }
    bool isEnabled() const { return !m_path.empty(); }

    // Reads the record. A missing file is no previous run and no problem; a file that cannot
    // be read, is no regular file, belongs to another user or is no record is no previous run,
    // with `problem` saying why.
    PreviousRun load(std::string& problem) const;
    // Replaces the record: the last handled minute, and when the daemon ends on request the
    // instant it stopped. False, with `problem`, when it could not be written.
    bool save(int64_t lastHandled, bool stopped, int64_t now, std::string& problem) const;

    // The record's path beside an instance lock file (pure): its name with ".last" in place
    // of ".lock".
    static std::string pathBeside(const std::string& lockPath);
    // The text of a record (pure).
    static std::string format(int64_t lastHandled, bool stopped, int64_t now);
    // Reads the text of a record (pure); false when it is not one.
    static bool parse(const std::string& text, PreviousRun& run);

private:
    std::string m_path;
};

#endif
