// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/VoiceIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const char INDEX_COMMENT = '#';
const unsigned int INDEX_FIELDS = 3U;

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

// strtoull wants a terminated string; a token is copied out so that the conversion stops at
// its end whatever follows it (strtoull would skip blanks into the next token).
uint64_t toFrameNumber(const char* begin, const char* end) {
    const std::string token(begin, end);
    return std::strtoull(token.c_str(), nullptr, 10);
}
} // namespace

CVoiceIndex::CVoiceIndex() : m_entries(), m_words(), m_sorted(true) {}

bool CVoiceIndex::parseLine(const char* begin, const char* end, Line& line) {
    if (begin == end || *begin == INDEX_COMMENT)
        return false;

    const char* tokens[INDEX_FIELDS][2];
    unsigned int count = 0U;
    const char* p = begin;
    while (count < INDEX_FIELDS) {
        while (p < end && isSeparator(*p))
            p++;
        if (p == end)
            return false;
        tokens[count][0] = p;
        while (p < end && !isSeparator(*p))
            p++;
        tokens[count][1] = p;
        count++;
    }

    line.word = tokens[0][0];
    line.wordLength = static_cast<size_t>(tokens[0][1] - tokens[0][0]);
    line.start = toFrameNumber(tokens[1][0], tokens[1][1]);
    line.length = toFrameNumber(tokens[2][0], tokens[2][1]);
    return true;
}

void CVoiceIndex::add(const char* word, size_t wordLength, uint32_t start, uint32_t length) {
    // The index text is at most 1 MiB, so offsets and lengths fit 32 bits.
    Entry entry;
    entry.wordOffset = static_cast<uint32_t>(m_words.size());
    entry.wordLength = static_cast<uint32_t>(wordLength);
    entry.start = start;
    entry.length = length;
    m_words.append(word, wordLength);
    m_entries.push_back(entry);
    m_sorted = false;
}

void CVoiceIndex::finish() {
    const std::string& words = m_words;
    const auto wordLess = [&words](const Entry& a, const Entry& b) {
        return words.compare(a.wordOffset, a.wordLength, words, b.wordOffset, b.wordLength) < 0;
    };
    // Stable, so that of the entries for one word the last added is last in its run.
    std::stable_sort(m_entries.begin(), m_entries.end(), wordLess);

    std::vector<Entry>::iterator out = m_entries.begin();
    for (std::vector<Entry>::iterator it = m_entries.begin(); it != m_entries.end(); ++it) {
        std::vector<Entry>::iterator next = it + 1;
        if (next != m_entries.end() && !wordLess(*it, *next))
            continue; // a later line for the same word follows
        *out++ = *it;
    }
    m_entries.erase(out, m_entries.end());

    // Words of replaced entries are dropped from the block as well.
    std::string kept;
    kept.reserve(m_words.size());
    for (Entry& entry : m_entries) {
        const uint32_t offset = static_cast<uint32_t>(kept.size());
        kept.append(m_words, entry.wordOffset, entry.wordLength);
        entry.wordOffset = offset;
    }
    if (kept.size() != m_words.size())
        kept.shrink_to_fit();
    m_words.swap(kept);
    m_entries.shrink_to_fit();
    m_sorted = true;
}

void CVoiceIndex::clear() {
    std::vector<Entry>().swap(m_entries);
    std::string().swap(m_words);
    m_sorted = true;
}

const CVoiceIndex::Entry* CVoiceIndex::find(const char* word, size_t wordLength) const {
    if (!m_sorted)
        return nullptr;
    const std::string& words = m_words;
    std::vector<Entry>::const_iterator it = std::lower_bound(
        m_entries.begin(), m_entries.end(), word, [&words, wordLength](const Entry& entry, const char* key) {
            return words.compare(entry.wordOffset, entry.wordLength, key, wordLength) < 0;
        });
    if (it == m_entries.end() || words.compare(it->wordOffset, it->wordLength, word, wordLength) != 0)
        return nullptr;
    return &*it;
}

const CVoiceIndex::Entry* CVoiceIndex::find(const wxString& word) const {
    const wxScopedCharBuffer utf8 = word.utf8_str();
    return find(utf8.data(), utf8.length());
}

wxString CVoiceIndex::word(const Entry& entry) const {
    return wxString::FromUTF8(m_words.data() + entry.wordOffset, entry.wordLength);
}
