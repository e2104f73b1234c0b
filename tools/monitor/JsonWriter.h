// SPDX-License-Identifier: GPL-2.0-or-later
// Writes one JSON text in compact form: objects, arrays, strings, whole and decimal numbers,
// truth values and null, with commas placed by the writer. Strings are escaped so that the
// output is pure ASCII: quotes, backslashes and control characters get their escapes and
// every character outside ASCII a \u escape (a surrogate pair beyond the first plane).
#ifndef VESPERON_TOOLS_MONITOR_JSONWRITER_H
#define VESPERON_TOOLS_MONITOR_JSONWRITER_H

#include <string>
#include <vector>
#include <wx/string.h>

class CJsonWriter {
public:
    CJsonWriter();

    // Members of an object take a key; elements of an array and the outermost value do not
    // (pass nullptr).
    void beginObject(const char* key = nullptr);
    void endObject();
    void beginArray(const char* key = nullptr);
    void endArray();

    void addString(const char* key, const wxString& value);
    void addBool(const char* key, bool value);
    void addNumber(const char* key, unsigned int value);
    // With one decimal.
    void addDecimal(const char* key, double value);
    void addNull(const char* key);

    const std::string& str() const { return m_text; }

    // The string in double quotes with its escapes (pure).
    static std::string quote(const wxString& text);

private:
    std::string m_text;
    // For each open object or array: whether it has a member yet.
    std::vector<bool> m_hasMember;

    void beginValue(const char* key);
};

#endif
