// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace {
// Characters from here up are written as escapes, so the output holds only single-byte ASCII and
// reads the same in UTF-8.
const unsigned long FIRST_NON_ASCII = 0x80UL;
const unsigned long FIRST_PRINTABLE = 0x20UL;
const unsigned long BEYOND_FIRST_PLANE = 0x10000UL;
const unsigned long HIGH_SURROGATE_BASE = 0xD800UL;
const unsigned long LOW_SURROGATE_BASE = 0xDC00UL;
// A surrogate pair carries a 20-bit offset, ten bits in each half.
const unsigned long SURROGATE_BITS = 10UL;
const unsigned long SURROGATE_MASK = 0x3FFUL;
// Room for the largest double printed with one decimal.
const size_t DECIMAL_TEXT_LENGTH = 400U;

// Takes one 16-bit unit. The mask holds it to four hex digits, so the escape is six characters and
// fits the buffer with its terminator.
void appendEscape(std::string& text, unsigned long unit) {
    char escape[16];
    std::snprintf(escape, sizeof(escape), "\\u%04lx", unit & 0xFFFFUL);
    text += escape;
}
} // namespace

CJsonWriter::CJsonWriter() : m_text(), m_hasMember() {}

std::string CJsonWriter::quote(const wxString& text) {
    std::string quoted = "\"";
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const unsigned long ch = static_cast<unsigned long>((*it).GetValue());
        switch (ch) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (ch >= BEYOND_FIRST_PLANE) {
                const unsigned long offset = ch - BEYOND_FIRST_PLANE;
                appendEscape(quoted, HIGH_SURROGATE_BASE + (offset >> SURROGATE_BITS));
                appendEscape(quoted, LOW_SURROGATE_BASE + (offset & SURROGATE_MASK));
            } else if (ch < FIRST_PRINTABLE || ch >= FIRST_NON_ASCII || ch == 0x7FUL) {
                appendEscape(quoted, ch);
            } else {
                // Only 0x20 to 0x7E reach this point, so the cast to char loses nothing.
                quoted += static_cast<char>(ch);
            }
            break;
        }
    }
    quoted += "\"";
    return quoted;
}

// Every add and begin method calls this before writing its value. It looks at the innermost open
// container: the first member gets no comma, each later one does. With nothing open, the outermost
// value gets neither comma nor mark.
void CJsonWriter::beginValue(const char* key) {
    if (!m_hasMember.empty()) {
        if (m_hasMember.back())
            m_text += ",";
        m_hasMember.back() = true;
    }
    if (key != nullptr) {
        m_text += quote(wxString::FromUTF8(key));
        m_text += ":";
    }
}

void CJsonWriter::beginObject(const char* key) {
    beginValue(key);
    m_text += "{";
    // Pushed after beginValue, which has to mark the parent's entry and not the one of the new
    // object.
    m_hasMember.push_back(false);
}

void CJsonWriter::endObject() {
    m_text += "}";
    // Uncovers the parent's entry, which beginValue set to true when this object began, so the
    // next sibling gets its comma.
    if (!m_hasMember.empty())
        m_hasMember.pop_back();
}

void CJsonWriter::beginArray(const char* key) {
    beginValue(key);
    m_text += "[";
    m_hasMember.push_back(false);
}

void CJsonWriter::endArray() {
    m_text += "]";
    if (!m_hasMember.empty())
        m_hasMember.pop_back();
}

void CJsonWriter::addString(const char* key, const wxString& value) {
    beginValue(key);
    m_text += quote(value);
}

void CJsonWriter::addBool(const char* key, bool value) {
    beginValue(key);
    m_text += value ? "true" : "false";
}

void CJsonWriter::addNumber(const char* key, unsigned int value) {
    beginValue(key);
    m_text += std::to_string(value);
}

void CJsonWriter::addDecimal(const char* key, double value) {
    beginValue(key);
    // JSON has no form for infinities and NaN.
    if (!std::isfinite(value)) {
        // The key is already written by now, so a value has to follow for the text to stay valid
        // JSON.
        m_text += "null";
        return;
    }
    char text[DECIMAL_TEXT_LENGTH];
    // Rounds to the nearest tenth: 19.96 becomes 20.0.
    std::snprintf(text, sizeof(text), "%.1f", value);
    m_text += text;
}

void CJsonWriter::addNull(const char* key) {
    beginValue(key);
    m_text += "null";
}
