// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh temporary directory for one test, removed with everything in it afterwards.
#ifndef VESPERON_TESTS_SUPPORT_TEMPDIR_H
#define VESPERON_TESTS_SUPPORT_TEMPDIR_H

#include <set>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Writes (replaces) a file below the directory and returns its full path.
    std::string write(const std::string& name, const std::string& content) const;
    static std::string read(const std::string& path);
    static bool exists(const std::string& path);
    // Every name in a directory but . and ..; none for a directory that cannot be read.
    static std::set<std::string> names(const std::string& dir);

private:
    std::string m_path;
};

#endif
