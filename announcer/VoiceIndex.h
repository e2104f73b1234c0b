// SPDX-License-Identifier: GPL-2.0-or-later
// The word index of a voice pack as the announcer keeps it: one sorted table of fixed-size
// entries and one block holding every word's UTF-8 bytes, so that a pack of any size costs two
// allocations and a word is found by binary search. The index text is parsed where it lies:
// a line is a word, a start and a length, and nothing of it is copied but the word.
#ifndef VESPERON_ANNOUNCER_VOICEINDEX_H
#define VESPERON_ANNOUNCER_VOICEINDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

class CVoiceIndex {
public:
    struct Entry {
        uint32_t wordOffset;
        uint32_t wordLength;
        uint32_t start;
        uint32_t length;
    };

    // One line of index text, its word still inside the text.
    struct Line {
        const char* word;
        size_t wordLength;
        uint64_t start;
        uint64_t length;
    };

    CVoiceIndex();

    // Splits a line (without its end) into word, start and length: false for an empty line, a
    // line whose first character is '#', and a line of fewer than three tokens separated by
    // spaces and tabs. Numbers are read as strtoull does with base 10 (leading digits count,
    // none gives 0, too large saturates); tokens after the third are ignored.
    static bool parseLine(const char* begin, const char* end, Line& line);
    // Calls `take` with each line of the text in order; lines end at a line feed, a carriage
    // return, or the two together.
    template <typename Take> static void forEachLine(const char* text, size_t length, Take take);

    // Adds an entry; a later entry for the same word replaces the earlier one once sorted.
    void add(const char* word, size_t wordLength, uint32_t start, uint32_t length);
    // Sorts the table and keeps the last entry added for each word; call after the last add().
    void finish();
    void clear();

    // The entry of a word (compared byte for byte in UTF-8), null when there is none.
    const Entry* find(const char* word, size_t wordLength) const;
    const Entry* find(const wxString& word) const;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    wxString word(const Entry& entry) const;

private:
    std::vector<Entry> m_entries;
    std::string m_words;
    bool m_sorted;
};

template <typename Take> void CVoiceIndex::forEachLine(const char* text, size_t length, Take take) {
    const char* const end = text + length;
    const char* line = text;
    for (const char* p = text; p < end; p++) {
        if (*p != '\n' && *p != '\r')
            continue;
        take(line, p);
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            p++;
        line = p + 1;
    }
    if (line < end)
        take(line, end);
}

#endif
