// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/Vocabulary.h"

#include <initializer_list>

namespace {

// One line per language, the words separated by single blanks (no word contains one), in the
// order: opening, hours, minutes, what follows the hour.
const char* const VOCABULARY[LANGUAGE_COUNT] = {
    // LANGUAGE_EN_GB_1
    "It_is twelve one two three four five six seven eight nine ten eleven fifteen thirty forty-five AM PM",
    // LANGUAGE_EN_GB_2
    "It_is a_quarter_past half_past a_quarter_to midnight twelve one two three four five six seven eight "
    "nine "
    "ten eleven O_Clock noon",
    // LANGUAGE_EN_US_1: the British words
    "It_is twelve one two three four five six seven eight nine ten eleven fifteen thirty forty-five AM PM",
    // LANGUAGE_EN_US_2: the British words
    "It_is a_quarter_past half_past a_quarter_to midnight twelve one two three four five six seven eight "
    "nine "
    "ten eleven O_Clock noon",
    // LANGUAGE_DE_DE_1 ("fuenfzehn" is both an hour and a minute)
    "Es_ist null ein zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf dreizehn vierzehn fuenfzehn "
    "sechzehn siebzehn achtzehn neunzehn zwanzig einundzwanzig zweiundzwanzig dreiundzwanzig Uhr dreissig "
    "fuenfundvierzig",
    // LANGUAGE_DE_DE_2
    "Es_ist viertel_nach halb viertel_vor null ein zwei drei vier fuenf sechs sieben acht neun zehn elf "
    "zwoelf "
    "Uhr",
    // LANGUAGE_FR_FR
    "il_est minuit midi une deux trois quatre cinq six sept huit neuf dix onze heure heures et_quart "
    "et_demie "
    "moins_le_quart",
    // LANGUAGE_NL_NL
    "Het_is kwart_over half kwart_voor twaalf een twee drie vier vijf zes zeven acht negen tien elf uur",
    // LANGUAGE_SE_SE
    "Klockan_ar kvart_over halv kvart_i tolv ett tva tre fyra fem sex sju atta nio tio elva",
    // LANGUAGE_ES_ES (the hour four is keyed "cuarto")
    "Es Es_la Son_las medianoche mediodia una dos tres cuarto cinco seis siete ocho nueve diez once y_cuarto "
    "y_media menos_cuarto de_la_manana de_la_tarde de_la_noche",
    // LANGUAGE_NO_NO
    "Klokken_er kvart_over halv kvart_pa tolv ett to tre fire fem seks sju atte ni ti elleve",
    // LANGUAGE_PT_PT
    "E Sao quinze_para quinze_para_as meia-noite meio-dia uma duas tres quatro cinco seis sete oito nove dez "
    "onze hora e_quinze e_meia",
};

} // namespace

wxArrayString CVocabulary::words(LANGUAGE language) {
    const unsigned int index = static_cast<unsigned int>(language);
    if (index >= LANGUAGE_COUNT)
        return wxArrayString();
    return wxSplit(VOCABULARY[index], wxT(' '), wxT('\0'));
}

wxArrayString CVocabulary::merge(const wxArrayString& first, const wxArrayString& second) {
    wxArrayString result;
    for (const wxArrayString* list : {&first, &second}) {
        for (const wxString& word : *list) {
            if (result.Index(word) == wxNOT_FOUND)
                result.Add(word);
        }
    }
    return result;
}
