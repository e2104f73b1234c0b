// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/BenchFiles.h"

#include <dirent.h>
#include <fstream>
#include <iterator>

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        }
        ::closedir(d);
    }
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string logText(const std::string& dir) {
    std::string text;
    for (const std::string& name : filesIn(dir))
        text += readFile(dir + "/" + name);
    return text;
}
