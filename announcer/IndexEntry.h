// SPDX-License-Identifier: GPL-2.0-or-later
// One word of the voice index: where its frames start in the loaded voice data and how
// many there are.
#ifndef VESPERON_ANNOUNCER_INDEXENTRY_H
#define VESPERON_ANNOUNCER_INDEXENTRY_H

#include <cstdint>
#include <wx/hashmap.h>
#include <wx/string.h>

class CIndexEntry {
public:
    CIndexEntry(const wxString& name, uint32_t start, uint32_t length)
        : m_name(name), m_start(start), m_length(length) {}

    wxString getName() const { return m_name; }
    uint32_t getStart() const { return m_start; }
    uint32_t getLength() const { return m_length; }

private:
    wxString m_name;
    uint32_t m_start;
    uint32_t m_length;
};

WX_DECLARE_STRING_HASH_MAP(CIndexEntry*, CIndexList_t);

#endif
