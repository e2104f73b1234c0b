// SPDX-License-Identifier: GPL-2.0-or-later
// A strict reader of one JSON text for tests that check what a program printed as JSON:
// anything that is not valid JSON (trailing text, a repeated key, a raw control character in
// a string, a lone surrogate escape) is refused. Strings come back as UTF-8.
#ifndef VESPERON_TESTS_SUPPORT_JSONREADER_H
#define VESPERON_TESTS_SUPPORT_JSONREADER_H

#include <map>
#include <string>
#include <vector>

struct JsonValue {
    enum class Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };

    Type type = Type::NUL;
    bool boolean = false;
    double number = 0.0;
    std::string text; // a string's value, or a number as written
    std::vector<JsonValue> elements;
    std::map<std::string, JsonValue> members;

    bool isNull() const { return type == Type::NUL; }
    bool has(const std::string& key) const { return members.count(key) != 0U; }
    // A missing member or element reads as null.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    // The elements of an array of strings.
    std::vector<std::string> strings() const;
};

// False, with the reason and the offset in `error`, when the text is not one JSON value.
bool parseJson(const std::string& text, JsonValue& value, std::string& error);

#endif
