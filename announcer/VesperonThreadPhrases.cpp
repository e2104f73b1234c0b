// SPDX-License-Identifier: GPL-2.0-or-later
// The phrase dispatch and the twelve phrase builders: each builder turns an hour and a minute
// into the words of a short spoken sentence, every word a key of the language's voice index.
//
// The words of each language sit in one block of tables just above its builder, a word per
// hour and a word per kind of minute, so that a builder reads as the grammar of its language
// and the tables can be checked against a printed list at a glance. A null entry means that
// nothing is said at that place.
#include "announcer/VesperonThread.h"

namespace {

const unsigned int HOURS_PER_DAY = 24U;
const unsigned int HOURS_PER_HALF_DAY = 12U;

// Only the four quarter hours have words; every other minute is spoken like no minute at all,
// or, where a language has a word for the full hour, without that word.
enum MinuteKind { FULL_HOUR, QUARTER_PAST, HALF_PAST, QUARTER_TO, OTHER_MINUTE, MINUTE_KINDS };

MinuteKind minuteKind(unsigned int minute) {
    switch (minute) {
    case 0U:
        return FULL_HOUR;
    case 15U:
        return QUARTER_PAST;
    case 30U:
        return HALF_PAST;
    case 45U:
        return QUARTER_TO;
    default:
        return OTHER_MINUTE;
    }
}

// The loop only passes 0 to 23; anything larger is folded back so that no table is overrun.
unsigned int hourOfDay(unsigned int hour) {
    return hour % HOURS_PER_DAY;
}

// The hour that "half" or "a quarter to" points at: 23 wraps round to 0.
unsigned int nextHour(unsigned int hour) {
    return (hourOfDay(hour) + 1U) % HOURS_PER_DAY;
}

void append(wxArrayString& words, const char* word) {
    if (word != nullptr)
        words.Add(word);
}

// --- English (British and American) ----------------------------------------------------------

const char* const EN_OPENING = "It_is";
// Hour h and hour h + 12 share a word: index 0 is both midnight and noon.
const char* const EN_HOURS[HOURS_PER_HALF_DAY] = {"twelve", "one",   "two",   "three", "four", "five",
                                                  "six",    "seven", "eight", "nine",  "ten",  "eleven"};

// Numeric form: "It_is" hour [minutes] AM|PM.
const char* const EN_NUMBER_MINUTES[MINUTE_KINDS] = {nullptr, "fifteen", "thirty", "forty-five", nullptr};
const char* const EN_AM = "AM";
const char* const EN_PM = "PM";

// Spoken form: "It_is" [quarter/half] hour [O_Clock|noon], or "It_is" "midnight".
const char* const EN_QUARTER_MINUTES[MINUTE_KINDS] = {nullptr, "a_quarter_past", "half_past", "a_quarter_to",
                                                      nullptr};
const char* const EN_O_CLOCK = "O_Clock";
const char* const EN_NOON = "noon";
const char* const EN_MIDNIGHT = "midnight";

// --- German, 24-hour form ----------------------------------------------------------------------

const char* const DE_OPENING = "Es_ist";
const char* const DE_UHR = "Uhr";
const char* const DE_24_HOURS[HOURS_PER_DAY] = {
    "null",     "ein",      "zwei",     "drei",          "vier",           "fuenf",
    "sechs",    "sieben",   "acht",     "neun",          "zehn",           "elf",
    "zwoelf",   "dreizehn", "vierzehn", "fuenfzehn",     "sechzehn",       "siebzehn",
    "achtzehn", "neunzehn", "zwanzig",  "einundzwanzig", "zweiundzwanzig", "dreiundzwanzig"};
const char* const DE_24_MINUTES[MINUTE_KINDS] = {nullptr, "fuenfzehn", "dreissig", "fuenfundvierzig",
                                                 nullptr};

// --- French ------------------------------------------------------------------------------------

const char* const FR_OPENING = "il_est";
const char* const FR_MIDNIGHT = "minuit";
// Index 0 is noon; midnight has its own word.
const char* const FR_HOURS[HOURS_PER_HALF_DAY] = {"midi", "une",  "deux", "trois", "quatre", "cinq",
                                                  "six",  "sept", "huit", "neuf",  "dix",    "onze"};
const char* const FR_HEURE = "heure";
const char* const FR_HEURES = "heures";
const char* const FR_MINUTES[MINUTE_KINDS] = {nullptr, "et_quart", "et_demie", "moins_le_quart", nullptr};

// --- Spanish -----------------------------------------------------------------------------------

// The opening agrees with the hour, and the part of the day follows the hour that is spoken.
struct SpanishHour {
    const char* opening;
    const char* hour;
    const char* partOfDay;
};
const SpanishHour ES_HOURS[HOURS_PER_DAY] = {
    {"Es", "medianoche", nullptr},         {"Es_la", "una", "de_la_manana"},     // 0, 1
    {"Son_las", "dos", "de_la_manana"},    {"Son_las", "tres", "de_la_manana"},  // 2, 3
    {"Son_las", "cuarto", "de_la_manana"}, {"Son_las", "cinco", "de_la_manana"}, // 4, 5
    {"Son_las", "seis", "de_la_manana"},   {"Son_las", "siete", "de_la_manana"}, // 6, 7
    {"Son_las", "ocho", "de_la_manana"},   {"Son_las", "nueve", "de_la_manana"}, // 8, 9
    {"Son_las", "diez", "de_la_manana"},   {"Son_las", "once", "de_la_manana"},  // 10, 11
    {"Es", "mediodia", nullptr},           {"Son_las", "una", "de_la_tarde"},    // 12, 13
    {"Son_las", "dos", "de_la_tarde"},     {"Son_las", "tres", "de_la_tarde"},   // 14, 15
    {"Son_las", "cuarto", "de_la_tarde"},  {"Son_las", "cinco", "de_la_tarde"},  // 16, 17
    {"Son_las", "seis", "de_la_tarde"},    {"Son_las", "siete", "de_la_noche"},  // 18, 19
    {"Son_las", "ocho", "de_la_noche"},    {"Son_las", "nueve", "de_la_noche"},  // 20, 21
    {"Son_las", "diez", "de_la_noche"},    {"Son_las", "once", "de_la_noche"},   // 22, 23
};
const char* const ES_MINUTES[MINUTE_KINDS] = {nullptr, "y_cuarto", "y_media", "menos_cuarto", nullptr};

// --- Portuguese --------------------------------------------------------------------------------

// The opening and the "quarter to" word agree with the hour: singular for one, noon and midnight.
struct PortugueseHour {
    const char* opening;
    const char* quarterTo;
    const char* hour;
};
const PortugueseHour PT_HOURS[HOURS_PER_DAY] = {
    {"E", "quinze_para", "meia-noite"},  {"E", "quinze_para", "uma"},        // 0, 1
    {"Sao", "quinze_para_as", "duas"},   {"Sao", "quinze_para_as", "tres"},  // 2, 3
    {"Sao", "quinze_para_as", "quatro"}, {"Sao", "quinze_para_as", "cinco"}, // 4, 5
    {"Sao", "quinze_para_as", "seis"},   {"Sao", "quinze_para_as", "sete"},  // 6, 7
    {"Sao", "quinze_para_as", "oito"},   {"Sao", "quinze_para_as", "nove"},  // 8, 9
    {"Sao", "quinze_para_as", "dez"},    {"Sao", "quinze_para_as", "onze"},  // 10, 11
    {"E", "quinze_para", "meio-dia"},    {"E", "quinze_para", "uma"},        // 12, 13
    {"Sao", "quinze_para_as", "duas"},   {"Sao", "quinze_para_as", "tres"},  // 14, 15
    {"Sao", "quinze_para_as", "quatro"}, {"Sao", "quinze_para_as", "cinco"}, // 16, 17
    {"Sao", "quinze_para_as", "seis"},   {"Sao", "quinze_para_as", "sete"},  // 18, 19
    {"Sao", "quinze_para_as", "oito"},   {"Sao", "quinze_para_as", "nove"},  // 20, 21
    {"Sao", "quinze_para_as", "dez"},    {"Sao", "quinze_para_as", "onze"},  // 22, 23
};
// Said after the hour word; the quarter to is said before it (above).
const char* const PT_MINUTES[MINUTE_KINDS] = {"hora", "e_quinze", "e_meia", nullptr, nullptr};

// --- German 12-hour form, Dutch, Swedish, Norwegian --------------------------------------------

// These four say the quarter or half first and then the hour, and both "half" and "a quarter to"
// point at the coming hour.
struct QuarterClock {
    const char* opening;
    const char* const* minutes; // by MinuteKind, said before the hour
    const char* const* hours;   // 12 words, index 0 for noon (and midnight unless it has its own)
    const char* midnight;       // hour 0 when it differs from hour 12
    const char* fullHour;       // after the hour word at minute 0
};

const char* const DE_12_MINUTES[MINUTE_KINDS] = {nullptr, "viertel_nach", "halb", "viertel_vor", nullptr};
const char* const DE_12_HOURS[HOURS_PER_HALF_DAY] = {"zwoelf", "ein",    "zwei", "drei", "vier", "fuenf",
                                                     "sechs",  "sieben", "acht", "neun", "zehn", "elf"};
const QuarterClock DE_DE_2 = {DE_OPENING, DE_12_MINUTES, DE_12_HOURS, "null", DE_UHR};

const char* const NL_MINUTES[MINUTE_KINDS] = {nullptr, "kwart_over", "half", "kwart_voor", nullptr};
const char* const NL_HOURS[HOURS_PER_HALF_DAY] = {"twaalf", "een",   "twee", "drie",  "vier", "vijf",
                                                  "zes",    "zeven", "acht", "negen", "tien", "elf"};
const QuarterClock NL_NL = {"Het_is", NL_MINUTES, NL_HOURS, nullptr, "uur"};

const char* const SE_MINUTES[MINUTE_KINDS] = {nullptr, "kvart_over", "halv", "kvart_i", nullptr};
const char* const SE_HOURS[HOURS_PER_HALF_DAY] = {"tolv", "ett", "tva",  "tre", "fyra", "fem",
                                                  "sex",  "sju", "atta", "nio", "tio",  "elva"};
const QuarterClock SE_SE = {"Klockan_ar", SE_MINUTES, SE_HOURS, nullptr, nullptr};

const char* const NO_MINUTES[MINUTE_KINDS] = {nullptr, "kvart_over", "halv", "kvart_pa", nullptr};
const char* const NO_HOURS[HOURS_PER_HALF_DAY] = {"tolv", "ett", "to",   "tre", "fire", "fem",
                                                  "seks", "sju", "atte", "ni",  "ti",   "elleve"};
const QuarterClock NO_NO = {"Klokken_er", NO_MINUTES, NO_HOURS, nullptr, nullptr};

wxArrayString quarterClock(const QuarterClock& language, unsigned int hour, unsigned int minute) {
    const MinuteKind kind = minuteKind(minute);
    const unsigned int h = (kind == HALF_PAST || kind == QUARTER_TO) ? nextHour(hour) : hourOfDay(hour);

    wxArrayString words;
    words.Add(language.opening);
    append(words, language.minutes[kind]);
    words.Add((h == 0U && language.midnight != nullptr) ? language.midnight
                                                        : language.hours[h % HOURS_PER_HALF_DAY]);
    if (kind == FULL_HOUR)
        append(words, language.fullHour);
    return words;
}

using PhraseBuilder = wxArrayString (*)(unsigned int hour, unsigned int minute);

// Indexed by the language setting.
const PhraseBuilder PHRASE_BUILDERS[LANGUAGE_COUNT] = {
    &CVesperonThread::sendTimeEnGB1, &CVesperonThread::sendTimeEnGB2, &CVesperonThread::sendTimeEnUS1,
    &CVesperonThread::sendTimeEnUS2, &CVesperonThread::sendTimeDeDE1, &CVesperonThread::sendTimeDeDE2,
    &CVesperonThread::sendTimeFrFR,  &CVesperonThread::sendTimeNlNL,  &CVesperonThread::sendTimeSeSE,
    &CVesperonThread::sendTimeEsES,  &CVesperonThread::sendTimeNoNO,  &CVesperonThread::sendTimePtPT};

} // namespace

bool CVesperonThread::sendTime(unsigned int hour, unsigned int minute) {
    return send(buildWords(m_language, hour, minute), hour, minute);
}

wxArrayString CVesperonThread::buildWords(LANGUAGE language, unsigned int hour, unsigned int minute) {
    // Read as unsigned so that a negative setting falls out with the too-large ones.
    const unsigned int index = static_cast<unsigned int>(language);
    if (index >= LANGUAGE_COUNT)
        return wxArrayString();
    return PHRASE_BUILDERS[index](hour, minute);
}

wxArrayString CVesperonThread::sendTimeEnGB1(unsigned int hour, unsigned int minute) {
    const unsigned int h = hourOfDay(hour);

    wxArrayString words;
    words.Add(EN_OPENING);
    words.Add(EN_HOURS[h % HOURS_PER_HALF_DAY]);
    append(words, EN_NUMBER_MINUTES[minuteKind(minute)]);
    words.Add(h < HOURS_PER_HALF_DAY ? EN_AM : EN_PM);
    return words;
}

wxArrayString CVesperonThread::sendTimeEnGB2(unsigned int hour, unsigned int minute) {
    const MinuteKind kind = minuteKind(minute);
    // Only "a quarter to" points at the coming hour; "half past" names the current one.
    const unsigned int h = kind == QUARTER_TO ? nextHour(hour) : hourOfDay(hour);

    wxArrayString words;
    words.Add(EN_OPENING);
    append(words, EN_QUARTER_MINUTES[kind]);
    if (h == 0U && kind == FULL_HOUR) {
        words.Add(EN_MIDNIGHT);
        return words;
    }
    words.Add(EN_HOURS[h % HOURS_PER_HALF_DAY]);
    if (kind == FULL_HOUR)
        words.Add(h == HOURS_PER_HALF_DAY ? EN_NOON : EN_O_CLOCK);
    return words;
}

// The American variants speak the British words; only their voice files differ.
wxArrayString CVesperonThread::sendTimeEnUS1(unsigned int hour, unsigned int minute) {
    return sendTimeEnGB1(hour, minute);
}

wxArrayString CVesperonThread::sendTimeEnUS2(unsigned int hour, unsigned int minute) {
    return sendTimeEnGB2(hour, minute);
}

wxArrayString CVesperonThread::sendTimeDeDE1(unsigned int hour, unsigned int minute) {
    wxArrayString words;
    words.Add(DE_OPENING);
    words.Add(DE_24_HOURS[hourOfDay(hour)]);
    words.Add(DE_UHR);
    append(words, DE_24_MINUTES[minuteKind(minute)]);
    return words;
}

wxArrayString CVesperonThread::sendTimeDeDE2(unsigned int hour, unsigned int minute) {
    return quarterClock(DE_DE_2, hour, minute);
}

wxArrayString CVesperonThread::sendTimeFrFR(unsigned int hour, unsigned int minute) {
    const MinuteKind kind = minuteKind(minute);
    const unsigned int h = kind == QUARTER_TO ? nextHour(hour) : hourOfDay(hour);
    const unsigned int onClock = h % HOURS_PER_HALF_DAY;

    wxArrayString words;
    words.Add(FR_OPENING);
    words.Add(h == 0U ? FR_MIDNIGHT : FR_HOURS[onClock]);
    // Midnight and noon take no "heure"; one takes the singular.
    if (onClock != 0U)
        words.Add(onClock == 1U ? FR_HEURE : FR_HEURES);
    append(words, FR_MINUTES[kind]);
    return words;
}

wxArrayString CVesperonThread::sendTimeNlNL(unsigned int hour, unsigned int minute) {
    return quarterClock(NL_NL, hour, minute);
}

wxArrayString CVesperonThread::sendTimeSeSE(unsigned int hour, unsigned int minute) {
    return quarterClock(SE_SE, hour, minute);
}

wxArrayString CVesperonThread::sendTimeEsES(unsigned int hour, unsigned int minute) {
    const MinuteKind kind = minuteKind(minute);
    const SpanishHour& spoken = ES_HOURS[kind == QUARTER_TO ? nextHour(hour) : hourOfDay(hour)];

    wxArrayString words;
    words.Add(spoken.opening);
    words.Add(spoken.hour);
    append(words, ES_MINUTES[kind]);
    append(words, spoken.partOfDay);
    return words;
}

wxArrayString CVesperonThread::sendTimeNoNO(unsigned int hour, unsigned int minute) {
    return quarterClock(NO_NO, hour, minute);
}

wxArrayString CVesperonThread::sendTimePtPT(unsigned int hour, unsigned int minute) {
    const MinuteKind kind = minuteKind(minute);
    const PortugueseHour& spoken = PT_HOURS[kind == QUARTER_TO ? nextHour(hour) : hourOfDay(hour)];

    wxArrayString words;
    words.Add(spoken.opening);
    if (kind == QUARTER_TO)
        words.Add(spoken.quarterTo);
    words.Add(spoken.hour);
    append(words, PT_MINUTES[kind]);
    return words;
}
