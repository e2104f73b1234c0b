// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/JsonReader.h"

#include <cstdlib>

namespace {
const JsonValue NULL_VALUE;

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text), m_pos(0U), m_error() {}

    bool parseDocument(JsonValue& value) {
        if (!parseValue(value))
            return false;
        skipSpace();
        return m_pos == m_text.size() || fail("text after the value");
    }

    std::string error() const { return m_error + " at offset " + std::to_string(m_pos); }

private:
    const std::string& m_text;
    size_t m_pos;
    std::string m_error;

    bool fail(const std::string& why) {
        if (m_error.empty())
            m_error = why;
        return false;
    }

    void skipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            m_pos++;
    }

    bool literal(const char* word) {
        const std::string expected(word);
        if (m_text.compare(m_pos, expected.size(), expected) != 0)
            return fail("unexpected character");
        m_pos += expected.size();
        return true;
    }

    bool parseValue(JsonValue& value) {
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unexpected end");
        const char c = m_text[m_pos];
        if (c == '{')
            return parseObject(value);
        if (c == '[')
            return parseArray(value);
        if (c == '"') {
            value.type = JsonValue::Type::STRING;
            return parseString(value.text);
        }
        if (c == 't') {
            value.type = JsonValue::Type::BOOL;
            value.boolean = true;
            return literal("true");
        }
        if (c == 'f') {
            value.type = JsonValue::Type::BOOL;
            value.boolean = false;
            return literal("false");
        }
        if (c == 'n') {
            value.type = JsonValue::Type::NUL;
            return literal("null");
        }
        return parseNumber(value);
    }

    bool digits() {
        const size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            m_pos++;
        return m_pos > start;
    }

    bool parseNumber(JsonValue& value) {
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            m_pos++;
        if (m_pos < m_text.size() && m_text[m_pos] == '0')
            m_pos++;
        else if (!digits())
            return fail("unexpected character");
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            m_pos++;
            if (!digits())
                return fail("digits expected");
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            m_pos++;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                m_pos++;
            if (!digits())
                return fail("digits expected");
        }
        value.type = JsonValue::Type::NUMBER;
        value.text = m_text.substr(start, m_pos - start);
        value.number = std::strtod(value.text.c_str(), nullptr);
        return true;
    }

    bool hex4(unsigned long& unit) {
        if (m_pos + 4U > m_text.size())
            return fail("short \\u escape");
        unit = 0UL;
        for (size_t i = 0U; i < 4U; i++) {
            const char c = m_text[m_pos++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<unsigned long>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<unsigned long>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<unsigned long>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    static void appendUtf8(std::string& out, unsigned long cp) {
        if (cp < 0x80UL) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800UL) {
            out += static_cast<char>(0xC0UL | (cp >> 6));
            out += static_cast<char>(0x80UL | (cp & 0x3FUL));
        } else if (cp < 0x10000UL) {
            out += static_cast<char>(0xE0UL | (cp >> 12));
            out += static_cast<char>(0x80UL | ((cp >> 6) & 0x3FUL));
            out += static_cast<char>(0x80UL | (cp & 0x3FUL));
        } else {
            out += static_cast<char>(0xF0UL | (cp >> 18));
            out += static_cast<char>(0x80UL | ((cp >> 12) & 0x3FUL));
            out += static_cast<char>(0x80UL | ((cp >> 6) & 0x3FUL));
            out += static_cast<char>(0x80UL | (cp & 0x3FUL));
        }
    }

    bool parseEscape(std::string& out) {
        if (m_pos >= m_text.size())
            return fail("unexpected end");
        const char c = m_text[m_pos++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return fail("bad escape");
        }

        unsigned long unit = 0UL;
        if (!hex4(unit))
            return false;
        if (unit >= 0xDC00UL && unit <= 0xDFFFUL)
            return fail("lone low surrogate");
        if (unit >= 0xD800UL && unit <= 0xDBFFUL) {
            unsigned long low = 0UL;
            if (m_text.compare(m_pos, 2U, "\\u") != 0)
                return fail("lone high surrogate");
            m_pos += 2U;
            if (!hex4(low))
                return false;
            if (low < 0xDC00UL || low > 0xDFFFUL)
                return fail("lone high surrogate");
            unit = 0x10000UL + ((unit - 0xD800UL) << 10) + (low - 0xDC00UL);
        }
        appendUtf8(out, unit);
        return true;
    }

    bool parseString(std::string& out) {
        m_pos++; // the opening quote
        out.clear();
        while (m_pos < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                m_pos++;
                return true;
            }
            if (c < 0x20U)
                return fail("raw control character in a string");
            if (c == '\\') {
                m_pos++;
                if (!parseEscape(out))
                    return false;
            } else {
                out += static_cast<char>(c);
                m_pos++;
            }
        }
        return fail("unterminated string");
    }

    bool parseArray(JsonValue& value) {
        value.type = JsonValue::Type::ARRAY;
        m_pos++;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            m_pos++;
            return true;
        }
        for (;;) {
            JsonValue element;
            if (!parseValue(element))
                return false;
            value.elements.push_back(element);
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                m_pos++;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                m_pos++;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }

    bool parseObject(JsonValue& value) {
        value.type = JsonValue::Type::OBJECT;
        m_pos++;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            m_pos++;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return fail("key expected");
            std::string key;
            if (!parseString(key))
                return false;
            if (value.members.count(key) != 0U)
                return fail("repeated key " + key);
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return fail("':' expected");
            m_pos++;
            JsonValue member;
            if (!parseValue(member))
                return false;
            value.members[key] = member;
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                m_pos++;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                m_pos++;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }
};
} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = members.find(key);
    return it != members.end() ? it->second : NULL_VALUE;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    return index < elements.size() ? elements[index] : NULL_VALUE;
}

std::vector<std::string> JsonValue::strings() const {
    std::vector<std::string> result;
    for (const JsonValue& element : elements)
        result.push_back(element.text);
    return result;
}

bool parseJson(const std::string& text, JsonValue& value, std::string& error) {
    Parser parser(text);
    value = JsonValue();
    if (parser.parseDocument(value))
        return true;
    error = parser.error();
    return false;
}
