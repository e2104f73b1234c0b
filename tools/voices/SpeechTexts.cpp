// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/SpeechTexts.h"

#include "tools/voices/FileBytes.h"
#include "tools/voices/WordKeys.h"

#include <cstring>
#include <wx/tokenzr.h>

namespace {
// The languages that share a voice share their keys' texts.
enum VOICE_GROUP { GROUP_EN, GROUP_DE, GROUP_FR, GROUP_NL, GROUP_SV, GROUP_ES, GROUP_NB, GROUP_PT };

struct LanguageVoice {
    LANGUAGE language;
    VOICE_GROUP group;
    const char* voice;
};
const LanguageVoice LANGUAGE_VOICES[] = {
    {LANGUAGE_EN_GB_1, GROUP_EN, "en-gb"}, {LANGUAGE_EN_GB_2, GROUP_EN, "en-gb"},
    {LANGUAGE_EN_US_1, GROUP_EN, "en-us"}, {LANGUAGE_EN_US_2, GROUP_EN, "en-us"},
    {LANGUAGE_DE_DE_1, GROUP_DE, "de"},    {LANGUAGE_DE_DE_2, GROUP_DE, "de"},
    {LANGUAGE_FR_FR, GROUP_FR, "fr"},      {LANGUAGE_NL_NL, GROUP_NL, "nl"},
    {LANGUAGE_SE_SE, GROUP_SV, "sv"},      {LANGUAGE_ES_ES, GROUP_ES, "es"},
    {LANGUAGE_NO_NO, GROUP_NB, "nb"},      {LANGUAGE_PT_PT, GROUP_PT, "pt"},
};

struct KeyText {
    VOICE_GROUP group;
    const char* key;
    const char* text; // UTF-8
};

// Keys are spelled without accents; the texts carry them, as the synthesiser needs them.
const KeyText KEY_TEXTS[] = {
    {GROUP_EN, "It_is", "It is"},
    {GROUP_EN, "twelve", "twelve"},
    {GROUP_EN, "one", "one"},
    {GROUP_EN, "two", "two"},
    {GROUP_EN, "three", "three"},
    {GROUP_EN, "four", "four"},
    {GROUP_EN, "five", "five"},
    {GROUP_EN, "six", "six"},
    {GROUP_EN, "seven", "seven"},
    {GROUP_EN, "eight", "eight"},
    {GROUP_EN, "nine", "nine"},
    {GROUP_EN, "ten", "ten"},
    {GROUP_EN, "eleven", "eleven"},
    {GROUP_EN, "fifteen", "fifteen"},
    {GROUP_EN, "thirty", "thirty"},
    {GROUP_EN, "forty-five", "forty five"},
    {GROUP_EN, "AM", "A.M."},
    {GROUP_EN, "PM", "P.M."},
    {GROUP_EN, "a_quarter_past", "a quarter past"},
    {GROUP_EN, "half_past", "half past"},
    {GROUP_EN, "a_quarter_to", "a quarter to"},
    {GROUP_EN, "midnight", "midnight"},
    {GROUP_EN, "O_Clock", "o'clock"},
    {GROUP_EN, "noon", "noon"},

    {GROUP_DE, "Es_ist", "Es ist"},
    {GROUP_DE, "null", "null"},
    {GROUP_DE, "ein", "ein"},
    {GROUP_DE, "zwei", "zwei"},
    {GROUP_DE, "drei", "drei"},
    {GROUP_DE, "vier", "vier"},
    {GROUP_DE, "fuenf", "fünf"},
    {GROUP_DE, "sechs", "sechs"},
    {GROUP_DE, "sieben", "sieben"},
    {GROUP_DE, "acht", "acht"},
    {GROUP_DE, "neun", "neun"},
    {GROUP_DE, "zehn", "zehn"},
    {GROUP_DE, "elf", "elf"},
    {GROUP_DE, "zwoelf", "zwölf"},
    {GROUP_DE, "dreizehn", "dreizehn"},
    {GROUP_DE, "vierzehn", "vierzehn"},
    {GROUP_DE, "fuenfzehn", "fünfzehn"},
    {GROUP_DE, "sechzehn", "sechzehn"},
    {GROUP_DE, "siebzehn", "siebzehn"},
    {GROUP_DE, "achtzehn", "achtzehn"},
    {GROUP_DE, "neunzehn", "neunzehn"},
    {GROUP_DE, "zwanzig", "zwanzig"},
    {GROUP_DE, "einundzwanzig", "einundzwanzig"},
    {GROUP_DE, "zweiundzwanzig", "zweiundzwanzig"},
    {GROUP_DE, "dreiundzwanzig", "dreiundzwanzig"},
    {GROUP_DE, "Uhr", "Uhr"},
    {GROUP_DE, "dreissig", "dreißig"},
    {GROUP_DE, "fuenfundvierzig", "fünfundvierzig"},
    {GROUP_DE, "viertel_nach", "viertel nach"},
    {GROUP_DE, "halb", "halb"},
    {GROUP_DE, "viertel_vor", "viertel vor"},

    {GROUP_FR, "il_est", "il est"},
    {GROUP_FR, "minuit", "minuit"},
    {GROUP_FR, "midi", "midi"},
    {GROUP_FR, "une", "une"},
    {GROUP_FR, "deux", "deux"},
    {GROUP_FR, "trois", "trois"},
    {GROUP_FR, "quatre", "quatre"},
    {GROUP_FR, "cinq", "cinq"},
    {GROUP_FR, "six", "six"},
    {GROUP_FR, "sept", "sept"},
    {GROUP_FR, "huit", "huit"},
    {GROUP_FR, "neuf", "neuf"},
    {GROUP_FR, "dix", "dix"},
    {GROUP_FR, "onze", "onze"},
    {GROUP_FR, "heure", "heure"},
    {GROUP_FR, "heures", "heures"},
    {GROUP_FR, "et_quart", "et quart"},
    {GROUP_FR, "et_demie", "et demie"},
    {GROUP_FR, "moins_le_quart", "moins le quart"},

    {GROUP_NL, "Het_is", "Het is"},
    {GROUP_NL, "kwart_over", "kwart over"},
    {GROUP_NL, "half", "half"},
    {GROUP_NL, "kwart_voor", "kwart voor"},
    {GROUP_NL, "twaalf", "twaalf"},
    {GROUP_NL, "een", "één"}, // the number, not the article
    {GROUP_NL, "twee", "twee"},
    {GROUP_NL, "drie", "drie"},
    {GROUP_NL, "vier", "vier"},
    {GROUP_NL, "vijf", "vijf"},
    {GROUP_NL, "zes", "zes"},
    {GROUP_NL, "zeven", "zeven"},
    {GROUP_NL, "acht", "acht"},
    {GROUP_NL, "negen", "negen"},
    {GROUP_NL, "tien", "tien"},
    {GROUP_NL, "elf", "elf"},
    {GROUP_NL, "uur", "uur"},

    {GROUP_SV, "Klockan_ar", "Klockan är"},
    {GROUP_SV, "kvart_over", "kvart över"},
    {GROUP_SV, "halv", "halv"},
    {GROUP_SV, "kvart_i", "kvart i"},
    {GROUP_SV, "tolv", "tolv"},
    {GROUP_SV, "ett", "ett"},
    {GROUP_SV, "tva", "två"},
    {GROUP_SV, "tre", "tre"},
    {GROUP_SV, "fyra", "fyra"},
    {GROUP_SV, "fem", "fem"},
    {GROUP_SV, "sex", "sex"},
    {GROUP_SV, "sju", "sju"},
    {GROUP_SV, "atta", "åtta"},
    {GROUP_SV, "nio", "nio"},
    {GROUP_SV, "tio", "tio"},
    {GROUP_SV, "elva", "elva"},

    {GROUP_ES, "Es", "Es"},
    {GROUP_ES, "Es_la", "Es la"},
    {GROUP_ES, "Son_las", "Son las"},
    {GROUP_ES, "medianoche", "medianoche"},
    {GROUP_ES, "mediodia", "mediodía"},
    {GROUP_ES, "una", "una"},
    {GROUP_ES, "dos", "dos"},
    {GROUP_ES, "tres", "tres"},
    {GROUP_ES, "cuarto", "cuatro"}, // the key of the hour four
    {GROUP_ES, "cinco", "cinco"},
    {GROUP_ES, "seis", "seis"},
    {GROUP_ES, "siete", "siete"},
    {GROUP_ES, "ocho", "ocho"},
    {GROUP_ES, "nueve", "nueve"},
    {GROUP_ES, "diez", "diez"},
    {GROUP_ES, "once", "once"},
    {GROUP_ES, "y_cuarto", "y cuarto"},
    {GROUP_ES, "y_media", "y media"},
    {GROUP_ES, "menos_cuarto", "menos cuarto"},
    {GROUP_ES, "de_la_manana", "de la mañana"},
    {GROUP_ES, "de_la_tarde", "de la tarde"},
    {GROUP_ES, "de_la_noche", "de la noche"},

    {GROUP_NB, "Klokken_er", "Klokken er"},
    {GROUP_NB, "kvart_over", "kvart over"},
    {GROUP_NB, "halv", "halv"},
    {GROUP_NB, "kvart_pa", "kvart på"},
    {GROUP_NB, "tolv", "tolv"},
    {GROUP_NB, "ett", "ett"},
    {GROUP_NB, "to", "to"},
    {GROUP_NB, "tre", "tre"},
    {GROUP_NB, "fire", "fire"},
    {GROUP_NB, "fem", "fem"},
    {GROUP_NB, "seks", "seks"},
    {GROUP_NB, "sju", "sju"},
    {GROUP_NB, "atte", "åtte"},
    {GROUP_NB, "ni", "ni"},
    {GROUP_NB, "ti", "ti"},
    {GROUP_NB, "elleve", "elleve"},

    {GROUP_PT, "E", "[['E]]"}, // alone, "É" is spelled as the letter
    {GROUP_PT, "Sao", "São"},
    {GROUP_PT, "quinze_para", "quinze para"},
    {GROUP_PT, "quinze_para_as", "quinze para as"},
    {GROUP_PT, "meia-noite", "meia-noite"},
    {GROUP_PT, "meio-dia", "meio-dia"},
    {GROUP_PT, "uma", "uma"},
    {GROUP_PT, "duas", "duas"},
    {GROUP_PT, "tres", "três"},
    {GROUP_PT, "quatro", "quatro"},
    {GROUP_PT, "cinco", "cinco"},
    {GROUP_PT, "seis", "seis"},
    {GROUP_PT, "sete", "sete"},
    {GROUP_PT, "oito", "oito"},
    {GROUP_PT, "nove", "nove"},
    {GROUP_PT, "dez", "dez"},
    {GROUP_PT, "onze", "onze"},
    {GROUP_PT, "hora", "hora"},
    {GROUP_PT, "e_quinze", "e quinze"},
    {GROUP_PT, "e_meia", "e meia"},
};

// The words that open a sentence in some language.
const char* const OPENING_KEYS[] = {"It_is", "Es_ist", "il_est",  "Het_is", "Klockan_ar", "Klokken_er",
                                    "Es",    "Es_la",  "Son_las", "E",      "Sao"};

const LanguageVoice* voiceEntry(LANGUAGE language) {
    for (const LanguageVoice& entry : LANGUAGE_VOICES) {
        if (entry.language == language)
            return &entry;
    }
    return nullptr;
}

const wxChar OVERRIDE_SEPARATOR = wxT('=');
const wxChar OVERRIDE_COMMENT = wxT('#');
// An override file is a few lines; a larger one is not one.
const unsigned long OVERRIDE_MAX_BYTES = 64UL * 1024UL;
} // namespace

CSpeechTexts::CSpeechTexts(LANGUAGE language) : m_language(language), m_overrides() {}

wxString CSpeechTexts::voiceOf(LANGUAGE language) {
    const LanguageVoice* entry = voiceEntry(language);
    return entry == nullptr ? wxString() : wxString::FromAscii(entry->voice);
}

wxString CSpeechTexts::voice() const {
    return voiceOf(m_language);
}

wxString CSpeechTexts::defaultText(LANGUAGE language, const wxString& key) {
    const LanguageVoice* entry = voiceEntry(language);
    if (entry == nullptr)
        return wxString();
    for (const KeyText& text : KEY_TEXTS) {
        if (text.group == entry->group && key == wxString::FromAscii(text.key))
            return wxString::FromUTF8(text.text);
    }
    return wxString();
}

wxString CSpeechTexts::text(const wxString& key) const {
    std::map<wxString, wxString>::const_iterator it = m_overrides.find(key);
    return it != m_overrides.end() ? it->second : defaultText(m_language, key);
}

bool CSpeechTexts::isOpening(const wxString& key) {
    for (const char* opening : OPENING_KEYS) {
        if (key == wxString::FromAscii(opening))
            return true;
    }
    return false;
}

bool CSpeechTexts::readOverrides(const wxString& path, const wxArrayString& keys, wxString& error) {
    std::vector<unsigned char> bytes;
    if (!CFileBytes::read(path, OVERRIDE_MAX_BYTES, bytes, error))
        return false;
    const wxString content = wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (content.IsEmpty() && !bytes.empty()) {
        error.Printf(wxT("%s: not UTF-8 text"), path);
        return false;
    }
    return parseOverrides(content, path, keys, error);
}

bool CSpeechTexts::parseOverrides(const wxString& content, const wxString& path, const wxArrayString& keys,
                                  wxString& error) {
    std::map<wxString, wxString> overrides;
    const wxArrayString lines = wxSplit(content, wxT('\n'), wxT('\0'));
    for (size_t n = 0U; n < lines.size(); n++) {
        wxString line = lines[n];
        line.Trim(true).Trim(false);
        if (line.IsEmpty() || line[0] == OVERRIDE_COMMENT)
            continue;
        const wxString where =
            wxString::Format(wxT("%s, line %lu"), path, static_cast<unsigned long>(n + 1U));
        const int separator = line.Find(OVERRIDE_SEPARATOR);
        if (separator == wxNOT_FOUND) {
            error.Printf(wxT("%s: \"%s\" is not KEY = text"), where, line);
            return false;
        }
        wxString key = line.Left(static_cast<size_t>(separator));
        wxString text = line.Mid(static_cast<size_t>(separator) + 1U);
        key.Trim(true);
        text.Trim(false);
        if (keys.Index(key) == wxNOT_FOUND) {
            const wxString meant = CWordKeys::suggest(key, keys);
            error.Printf(wxT("%s: no announcement of this language says \"%s\"%s"), where, key,
                         meant.IsEmpty() ? wxString(wxT(" (vesperon-voices words LANGUAGE lists the keys)"))
                                         : wxString::Format(wxT("; did you mean \"%s\"?"), meant));
            return false;
        }
        if (overrides.count(key) != 0U) {
            error.Printf(wxT("%s: \"%s\" is given a text twice"), where, key);
            return false;
        }
        if (text.IsEmpty()) {
            error.Printf(wxT("%s: no text for \"%s\""), where, key);
            return false;
        }
        overrides[key] = text;
    }
    m_overrides = overrides;
    return true;
}
