// SPDX-License-Identifier: GPL-2.0-or-later
// The phrase builders against their complete expected tables: every hour of the day at each
// quarter hour and at every other minute, written out exactly as the printed tables read.
#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"

#include <array>
#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using Builder = wxArrayString (*)(unsigned int hour, unsigned int minute);
using Words = std::vector<std::string>;

const unsigned int HOURS = 24U;
const unsigned int MINUTES = 60U;
const unsigned int QUARTERS[4] = {0U, 15U, 30U, 45U};

// One row per hour: the lists at minutes 0, 15, 30 and 45, then the list at every other minute
// where it differs from the minute-0 list (missing, that is null, where it does not). A list is
// written as its words separated by blanks.
using Row = std::array<const char*, 5>;

const Row EN_GB_1[HOURS] = {
    {"twelve AM", "twelve fifteen AM", "twelve thirty AM", "twelve forty-five AM"}, // 0
    {"one AM", "one fifteen AM", "one thirty AM", "one forty-five AM"},             // 1
    {"two AM", "two fifteen AM", "two thirty AM", "two forty-five AM"},             // 2
    {"three AM", "three fifteen AM", "three thirty AM", "three forty-five AM"},     // 3
    {"four AM", "four fifteen AM", "four thirty AM", "four forty-five AM"},         // 4
    {"five AM", "five fifteen AM", "five thirty AM", "five forty-five AM"},         // 5
    {"six AM", "six fifteen AM", "six thirty AM", "six forty-five AM"},             // 6
    {"seven AM", "seven fifteen AM", "seven thirty AM", "seven forty-five AM"},     // 7
    {"eight AM", "eight fifteen AM", "eight thirty AM", "eight forty-five AM"},     // 8
    {"nine AM", "nine fifteen AM", "nine thirty AM", "nine forty-five AM"},         // 9
    {"ten AM", "ten fifteen AM", "ten thirty AM", "ten forty-five AM"},             // 10
    {"eleven AM", "eleven fifteen AM", "eleven thirty AM", "eleven forty-five AM"}, // 11
    {"twelve PM", "twelve fifteen PM", "twelve thirty PM", "twelve forty-five PM"}, // 12
    {"one PM", "one fifteen PM", "one thirty PM", "one forty-five PM"},             // 13
    {"two PM", "two fifteen PM", "two thirty PM", "two forty-five PM"},             // 14
    {"three PM", "three fifteen PM", "three thirty PM", "three forty-five PM"},     // 15
    {"four PM", "four fifteen PM", "four thirty PM", "four forty-five PM"},         // 16
    {"five PM", "five fifteen PM", "five thirty PM", "five forty-five PM"},         // 17
    {"six PM", "six fifteen PM", "six thirty PM", "six forty-five PM"},             // 18
    {"seven PM", "seven fifteen PM", "seven thirty PM", "seven forty-five PM"},     // 19
    {"eight PM", "eight fifteen PM", "eight thirty PM", "eight forty-five PM"},     // 20
    {"nine PM", "nine fifteen PM", "nine thirty PM", "nine forty-five PM"},         // 21
    {"ten PM", "ten fifteen PM", "ten thirty PM", "ten forty-five PM"},             // 22
    {"eleven PM", "eleven fifteen PM", "eleven thirty PM", "eleven forty-five PM"}, // 23
};
const Row EN_GB_2[HOURS] = {
    {"midnight", "a_quarter_past twelve", "half_past twelve", "a_quarter_to one", "twelve"},          // 0
    {"one O_Clock", "a_quarter_past one", "half_past one", "a_quarter_to two", "one"},                // 1
    {"two O_Clock", "a_quarter_past two", "half_past two", "a_quarter_to three", "two"},              // 2
    {"three O_Clock", "a_quarter_past three", "half_past three", "a_quarter_to four", "three"},       // 3
    {"four O_Clock", "a_quarter_past four", "half_past four", "a_quarter_to five", "four"},           // 4
    {"five O_Clock", "a_quarter_past five", "half_past five", "a_quarter_to six", "five"},            // 5
    {"six O_Clock", "a_quarter_past six", "half_past six", "a_quarter_to seven", "six"},              // 6
    {"seven O_Clock", "a_quarter_past seven", "half_past seven", "a_quarter_to eight", "seven"},      // 7
    {"eight O_Clock", "a_quarter_past eight", "half_past eight", "a_quarter_to nine", "eight"},       // 8
    {"nine O_Clock", "a_quarter_past nine", "half_past nine", "a_quarter_to ten", "nine"},            // 9
    {"ten O_Clock", "a_quarter_past ten", "half_past ten", "a_quarter_to eleven", "ten"},             // 10
    {"eleven O_Clock", "a_quarter_past eleven", "half_past eleven", "a_quarter_to twelve", "eleven"}, // 11
    {"twelve noon", "a_quarter_past twelve", "half_past twelve", "a_quarter_to one", "twelve"},       // 12
    {"one O_Clock", "a_quarter_past one", "half_past one", "a_quarter_to two", "one"},                // 13
    {"two O_Clock", "a_quarter_past two", "half_past two", "a_quarter_to three", "two"},              // 14
    {"three O_Clock", "a_quarter_past three", "half_past three", "a_quarter_to four", "three"},       // 15
    {"four O_Clock", "a_quarter_past four", "half_past four", "a_quarter_to five", "four"},           // 16
    {"five O_Clock", "a_quarter_past five", "half_past five", "a_quarter_to six", "five"},            // 17
    {"six O_Clock", "a_quarter_past six", "half_past six", "a_quarter_to seven", "six"},              // 18
    {"seven O_Clock", "a_quarter_past seven", "half_past seven", "a_quarter_to eight", "seven"},      // 19
    {"eight O_Clock", "a_quarter_past eight", "half_past eight", "a_quarter_to nine", "eight"},       // 20
    {"nine O_Clock", "a_quarter_past nine", "half_past nine", "a_quarter_to ten", "nine"},            // 21
    {"ten O_Clock", "a_quarter_past ten", "half_past ten", "a_quarter_to eleven", "ten"},             // 22
    {"eleven O_Clock", "a_quarter_past eleven", "half_past eleven", "a_quarter_to twelve", "eleven"}, // 23
};
const Row DE_DE_1[HOURS] = {
    {"null Uhr", "null Uhr fuenfzehn", "null Uhr dreissig", "null Uhr fuenfundvierzig"},                 // 0
    {"ein Uhr", "ein Uhr fuenfzehn", "ein Uhr dreissig", "ein Uhr fuenfundvierzig"},                     // 1
    {"zwei Uhr", "zwei Uhr fuenfzehn", "zwei Uhr dreissig", "zwei Uhr fuenfundvierzig"},                 // 2
    {"drei Uhr", "drei Uhr fuenfzehn", "drei Uhr dreissig", "drei Uhr fuenfundvierzig"},                 // 3
    {"vier Uhr", "vier Uhr fuenfzehn", "vier Uhr dreissig", "vier Uhr fuenfundvierzig"},                 // 4
    {"fuenf Uhr", "fuenf Uhr fuenfzehn", "fuenf Uhr dreissig", "fuenf Uhr fuenfundvierzig"},             // 5
    {"sechs Uhr", "sechs Uhr fuenfzehn", "sechs Uhr dreissig", "sechs Uhr fuenfundvierzig"},             // 6
    {"sieben Uhr", "sieben Uhr fuenfzehn", "sieben Uhr dreissig", "sieben Uhr fuenfundvierzig"},         // 7
    {"acht Uhr", "acht Uhr fuenfzehn", "acht Uhr dreissig", "acht Uhr fuenfundvierzig"},                 // 8
    {"neun Uhr", "neun Uhr fuenfzehn", "neun Uhr dreissig", "neun Uhr fuenfundvierzig"},                 // 9
    {"zehn Uhr", "zehn Uhr fuenfzehn", "zehn Uhr dreissig", "zehn Uhr fuenfundvierzig"},                 // 10
    {"elf Uhr", "elf Uhr fuenfzehn", "elf Uhr dreissig", "elf Uhr fuenfundvierzig"},                     // 11
    {"zwoelf Uhr", "zwoelf Uhr fuenfzehn", "zwoelf Uhr dreissig", "zwoelf Uhr fuenfundvierzig"},         // 12
    {"dreizehn Uhr", "dreizehn Uhr fuenfzehn", "dreizehn Uhr dreissig", "dreizehn Uhr fuenfundvierzig"}, // 13
    {"vierzehn Uhr", "vierzehn Uhr fuenfzehn", "vierzehn Uhr dreissig", "vierzehn Uhr fuenfundvierzig"}, // 14
    {"fuenfzehn Uhr", "fuenfzehn Uhr fuenfzehn", "fuenfzehn Uhr dreissig",
     "fuenfzehn Uhr fuenfundvierzig"},                                                                   // 15
    {"sechzehn Uhr", "sechzehn Uhr fuenfzehn", "sechzehn Uhr dreissig", "sechzehn Uhr fuenfundvierzig"}, // 16
    {"siebzehn Uhr", "siebzehn Uhr fuenfzehn", "siebzehn Uhr dreissig", "siebzehn Uhr fuenfundvierzig"}, // 17
    {"achtzehn Uhr", "achtzehn Uhr fuenfzehn", "achtzehn Uhr dreissig", "achtzehn Uhr fuenfundvierzig"}, // 18
    {"neunzehn Uhr", "neunzehn Uhr fuenfzehn", "neunzehn Uhr dreissig", "neunzehn Uhr fuenfundvierzig"}, // 19
    {"zwanzig Uhr", "zwanzig Uhr fuenfzehn", "zwanzig Uhr dreissig", "zwanzig Uhr fuenfundvierzig"},     // 20
    {"einundzwanzig Uhr", "einundzwanzig Uhr fuenfzehn", "einundzwanzig Uhr dreissig",
     "einundzwanzig Uhr fuenfundvierzig"}, // 21
    {"zweiundzwanzig Uhr", "zweiundzwanzig Uhr fuenfzehn", "zweiundzwanzig Uhr dreissig",
     "zweiundzwanzig Uhr fuenfundvierzig"}, // 22
    {"dreiundzwanzig Uhr", "dreiundzwanzig Uhr fuenfzehn", "dreiundzwanzig Uhr dreissig",
     "dreiundzwanzig Uhr fuenfundvierzig"}, // 23
};
const Row DE_DE_2[HOURS] = {
    {"null Uhr", "viertel_nach null", "halb ein", "viertel_vor ein", "null"},          // 0
    {"ein Uhr", "viertel_nach ein", "halb zwei", "viertel_vor zwei", "ein"},           // 1
    {"zwei Uhr", "viertel_nach zwei", "halb drei", "viertel_vor drei", "zwei"},        // 2
    {"drei Uhr", "viertel_nach drei", "halb vier", "viertel_vor vier", "drei"},        // 3
    {"vier Uhr", "viertel_nach vier", "halb fuenf", "viertel_vor fuenf", "vier"},      // 4
    {"fuenf Uhr", "viertel_nach fuenf", "halb sechs", "viertel_vor sechs", "fuenf"},   // 5
    {"sechs Uhr", "viertel_nach sechs", "halb sieben", "viertel_vor sieben", "sechs"}, // 6
    {"sieben Uhr", "viertel_nach sieben", "halb acht", "viertel_vor acht", "sieben"},  // 7
    {"acht Uhr", "viertel_nach acht", "halb neun", "viertel_vor neun", "acht"},        // 8
    {"neun Uhr", "viertel_nach neun", "halb zehn", "viertel_vor zehn", "neun"},        // 9
    {"zehn Uhr", "viertel_nach zehn", "halb elf", "viertel_vor elf", "zehn"},          // 10
    {"elf Uhr", "viertel_nach elf", "halb zwoelf", "viertel_vor zwoelf", "elf"},       // 11
    {"zwoelf Uhr", "viertel_nach zwoelf", "halb ein", "viertel_vor ein", "zwoelf"},    // 12
    {"ein Uhr", "viertel_nach ein", "halb zwei", "viertel_vor zwei", "ein"},           // 13
    {"zwei Uhr", "viertel_nach zwei", "halb drei", "viertel_vor drei", "zwei"},        // 14
    {"drei Uhr", "viertel_nach drei", "halb vier", "viertel_vor vier", "drei"},        // 15
    {"vier Uhr", "viertel_nach vier", "halb fuenf", "viertel_vor fuenf", "vier"},      // 16
    {"fuenf Uhr", "viertel_nach fuenf", "halb sechs", "viertel_vor sechs", "fuenf"},   // 17
    {"sechs Uhr", "viertel_nach sechs", "halb sieben", "viertel_vor sieben", "sechs"}, // 18
    {"sieben Uhr", "viertel_nach sieben", "halb acht", "viertel_vor acht", "sieben"},  // 19
    {"acht Uhr", "viertel_nach acht", "halb neun", "viertel_vor neun", "acht"},        // 20
    {"neun Uhr", "viertel_nach neun", "halb zehn", "viertel_vor zehn", "neun"},        // 21
    {"zehn Uhr", "viertel_nach zehn", "halb elf", "viertel_vor elf", "zehn"},          // 22
    {"elf Uhr", "viertel_nach elf", "halb null", "viertel_vor null", "elf"},           // 23
};
const Row NL_NL[HOURS] = {
    {"twaalf uur", "kwart_over twaalf", "half een", "kwart_voor een", "twaalf"}, // 0
    {"een uur", "kwart_over een", "half twee", "kwart_voor twee", "een"},        // 1
    {"twee uur", "kwart_over twee", "half drie", "kwart_voor drie", "twee"},     // 2
    {"drie uur", "kwart_over drie", "half vier", "kwart_voor vier", "drie"},     // 3
    {"vier uur", "kwart_over vier", "half vijf", "kwart_voor vijf", "vier"},     // 4
    {"vijf uur", "kwart_over vijf", "half zes", "kwart_voor zes", "vijf"},       // 5
    {"zes uur", "kwart_over zes", "half zeven", "kwart_voor zeven", "zes"},      // 6
    {"zeven uur", "kwart_over zeven", "half acht", "kwart_voor acht", "zeven"},  // 7
    {"acht uur", "kwart_over acht", "half negen", "kwart_voor negen", "acht"},   // 8
    {"negen uur", "kwart_over negen", "half tien", "kwart_voor tien", "negen"},  // 9
    {"tien uur", "kwart_over tien", "half elf", "kwart_voor elf", "tien"},       // 10
    {"elf uur", "kwart_over elf", "half twaalf", "kwart_voor twaalf", "elf"},    // 11
    {"twaalf uur", "kwart_over twaalf", "half een", "kwart_voor een", "twaalf"}, // 12
    {"een uur", "kwart_over een", "half twee", "kwart_voor twee", "een"},        // 13
    {"twee uur", "kwart_over twee", "half drie", "kwart_voor drie", "twee"},     // 14
    {"drie uur", "kwart_over drie", "half vier", "kwart_voor vier", "drie"},     // 15
    {"vier uur", "kwart_over vier", "half vijf", "kwart_voor vijf", "vier"},     // 16
    {"vijf uur", "kwart_over vijf", "half zes", "kwart_voor zes", "vijf"},       // 17
    {"zes uur", "kwart_over zes", "half zeven", "kwart_voor zeven", "zes"},      // 18
    {"zeven uur", "kwart_over zeven", "half acht", "kwart_voor acht", "zeven"},  // 19
    {"acht uur", "kwart_over acht", "half negen", "kwart_voor negen", "acht"},   // 20
    {"negen uur", "kwart_over negen", "half tien", "kwart_voor tien", "negen"},  // 21
    {"tien uur", "kwart_over tien", "half elf", "kwart_voor elf", "tien"},       // 22
    {"elf uur", "kwart_over elf", "half twaalf", "kwart_voor twaalf", "elf"},    // 23
};
const Row FR_FR[HOURS] = {
    {"minuit", "minuit et_quart", "minuit et_demie", "une heure moins_le_quart"},                        // 0
    {"une heure", "une heure et_quart", "une heure et_demie", "deux heures moins_le_quart"},             // 1
    {"deux heures", "deux heures et_quart", "deux heures et_demie", "trois heures moins_le_quart"},      // 2
    {"trois heures", "trois heures et_quart", "trois heures et_demie", "quatre heures moins_le_quart"},  // 3
    {"quatre heures", "quatre heures et_quart", "quatre heures et_demie", "cinq heures moins_le_quart"}, // 4
    {"cinq heures", "cinq heures et_quart", "cinq heures et_demie", "six heures moins_le_quart"},        // 5
    {"six heures", "six heures et_quart", "six heures et_demie", "sept heures moins_le_quart"},          // 6
    {"sept heures", "sept heures et_quart", "sept heures et_demie", "huit heures moins_le_quart"},       // 7
    {"huit heures", "huit heures et_quart", "huit heures et_demie", "neuf heures moins_le_quart"},       // 8
    {"neuf heures", "neuf heures et_quart", "neuf heures et_demie", "dix heures moins_le_quart"},        // 9
    {"dix heures", "dix heures et_quart", "dix heures et_demie", "onze heures moins_le_quart"},          // 10
    {"onze heures", "onze heures et_quart", "onze heures et_demie", "midi moins_le_quart"},              // 11
    {"midi", "midi et_quart", "midi et_demie", "une heure moins_le_quart"},                              // 12
    {"une heure", "une heure et_quart", "une heure et_demie", "deux heures moins_le_quart"},             // 13
    {"deux heures", "deux heures et_quart", "deux heures et_demie", "trois heures moins_le_quart"},      // 14
    {"trois heures", "trois heures et_quart", "trois heures et_demie", "quatre heures moins_le_quart"},  // 15
    {"quatre heures", "quatre heures et_quart", "quatre heures et_demie", "cinq heures moins_le_quart"}, // 16
    {"cinq heures", "cinq heures et_quart", "cinq heures et_demie", "six heures moins_le_quart"},        // 17
    {"six heures", "six heures et_quart", "six heures et_demie", "sept heures moins_le_quart"},          // 18
    {"sept heures", "sept heures et_quart", "sept heures et_demie", "huit heures moins_le_quart"},       // 19
    {"huit heures", "huit heures et_quart", "huit heures et_demie", "neuf heures moins_le_quart"},       // 20
    {"neuf heures", "neuf heures et_quart", "neuf heures et_demie", "dix heures moins_le_quart"},        // 21
    {"dix heures", "dix heures et_quart", "dix heures et_demie", "onze heures moins_le_quart"},          // 22
    {"onze heures", "onze heures et_quart", "onze heures et_demie", "minuit moins_le_quart"},            // 23
};
const Row ES_ES[HOURS] = {
    {"Es medianoche", "Es medianoche y_cuarto", "Es medianoche y_media",
     "Es_la una menos_cuarto de_la_manana"}, // 0
    {"Es_la una de_la_manana", "Es_la una y_cuarto de_la_manana", "Es_la una y_media de_la_manana",
     "Son_las dos menos_cuarto de_la_manana"}, // 1
    {"Son_las dos de_la_manana", "Son_las dos y_cuarto de_la_manana", "Son_las dos y_media de_la_manana",
     "Son_las tres menos_cuarto de_la_manana"}, // 2
    {"Son_las tres de_la_manana", "Son_las tres y_cuarto de_la_manana", "Son_las tres y_media de_la_manana",
     "Son_las cuarto menos_cuarto de_la_manana"}, // 3
    {"Son_las cuarto de_la_manana", "Son_las cuarto y_cuarto de_la_manana",
     "Son_las cuarto y_media de_la_manana", "Son_las cinco menos_cuarto de_la_manana"}, // 4
    {"Son_las cinco de_la_manana", "Son_las cinco y_cuarto de_la_manana",
     "Son_las cinco y_media de_la_manana", "Son_las seis menos_cuarto de_la_manana"}, // 5
    {"Son_las seis de_la_manana", "Son_las seis y_cuarto de_la_manana", "Son_las seis y_media de_la_manana",
     "Son_las siete menos_cuarto de_la_manana"}, // 6
    {"Son_las siete de_la_manana", "Son_las siete y_cuarto de_la_manana",
     "Son_las siete y_media de_la_manana", "Son_las ocho menos_cuarto de_la_manana"}, // 7
    {"Son_las ocho de_la_manana", "Son_las ocho y_cuarto de_la_manana", "Son_las ocho y_media de_la_manana",
     "Son_las nueve menos_cuarto de_la_manana"}, // 8
    {"Son_las nueve de_la_manana", "Son_las nueve y_cuarto de_la_manana",
     "Son_las nueve y_media de_la_manana", "Son_las diez menos_cuarto de_la_manana"}, // 9
    {"Son_las diez de_la_manana", "Son_las diez y_cuarto de_la_manana", "Son_las diez y_media de_la_manana",
     "Son_las once menos_cuarto de_la_manana"}, // 10
    {"Son_las once de_la_manana", "Son_las once y_cuarto de_la_manana", "Son_las once y_media de_la_manana",
     "Es mediodia menos_cuarto"}, // 11
    {"Es mediodia", "Es mediodia y_cuarto", "Es mediodia y_media",
     "Son_las una menos_cuarto de_la_tarde"}, // 12
    {"Son_las una de_la_tarde", "Son_las una y_cuarto de_la_tarde", "Son_las una y_media de_la_tarde",
     "Son_las dos menos_cuarto de_la_tarde"}, // 13
    {"Son_las dos de_la_tarde", "Son_las dos y_cuarto de_la_tarde", "Son_las dos y_media de_la_tarde",
     "Son_las tres menos_cuarto de_la_tarde"}, // 14
    {"Son_las tres de_la_tarde", "Son_las tres y_cuarto de_la_tarde", "Son_las tres y_media de_la_tarde",
     "Son_las cuarto menos_cuarto de_la_tarde"}, // 15
    {"Son_las cuarto de_la_tarde", "Son_las cuarto y_cuarto de_la_tarde",
     "Son_las cuarto y_media de_la_tarde", "Son_las cinco menos_cuarto de_la_tarde"}, // 16
    {"Son_las cinco de_la_tarde", "Son_las cinco y_cuarto de_la_tarde", "Son_las cinco y_media de_la_tarde",
     "Son_las seis menos_cuarto de_la_tarde"}, // 17
    {"Son_las seis de_la_tarde", "Son_las seis y_cuarto de_la_tarde", "Son_las seis y_media de_la_tarde",
     "Son_las siete menos_cuarto de_la_noche"}, // 18
    {"Son_las siete de_la_noche", "Son_las siete y_cuarto de_la_noche", "Son_las siete y_media de_la_noche",
     "Son_las ocho menos_cuarto de_la_noche"}, // 19
    {"Son_las ocho de_la_noche", "Son_las ocho y_cuarto de_la_noche", "Son_las ocho y_media de_la_noche",
     "Son_las nueve menos_cuarto de_la_noche"}, // 20
    {"Son_las nueve de_la_noche", "Son_las nueve y_cuarto de_la_noche", "Son_las nueve y_media de_la_noche",
     "Son_las diez menos_cuarto de_la_noche"}, // 21
    {"Son_las diez de_la_noche", "Son_las diez y_cuarto de_la_noche", "Son_las diez y_media de_la_noche",
     "Son_las once menos_cuarto de_la_noche"}, // 22
    {"Son_las once de_la_noche", "Son_las once y_cuarto de_la_noche", "Son_las once y_media de_la_noche",
     "Es medianoche menos_cuarto"}, // 23
};
const Row PT_PT[HOURS] = {
    {"E meia-noite hora", "E meia-noite e_quinze", "E meia-noite e_meia", "E quinze_para uma",
     "E meia-noite"},                                                                                   // 0
    {"E uma hora", "E uma e_quinze", "E uma e_meia", "Sao quinze_para_as duas", "E uma"},               // 1
    {"Sao duas hora", "Sao duas e_quinze", "Sao duas e_meia", "Sao quinze_para_as tres", "Sao duas"},   // 2
    {"Sao tres hora", "Sao tres e_quinze", "Sao tres e_meia", "Sao quinze_para_as quatro", "Sao tres"}, // 3
    {"Sao quatro hora", "Sao quatro e_quinze", "Sao quatro e_meia", "Sao quinze_para_as cinco",
     "Sao quatro"},                                                                                       // 4
    {"Sao cinco hora", "Sao cinco e_quinze", "Sao cinco e_meia", "Sao quinze_para_as seis", "Sao cinco"}, // 5
    {"Sao seis hora", "Sao seis e_quinze", "Sao seis e_meia", "Sao quinze_para_as sete", "Sao seis"},     // 6
    {"Sao sete hora", "Sao sete e_quinze", "Sao sete e_meia", "Sao quinze_para_as oito", "Sao sete"},     // 7
    {"Sao oito hora", "Sao oito e_quinze", "Sao oito e_meia", "Sao quinze_para_as nove", "Sao oito"},     // 8
    {"Sao nove hora", "Sao nove e_quinze", "Sao nove e_meia", "Sao quinze_para_as dez", "Sao nove"},      // 9
    {"Sao dez hora", "Sao dez e_quinze", "Sao dez e_meia", "Sao quinze_para_as onze", "Sao dez"},       // 10
    {"Sao onze hora", "Sao onze e_quinze", "Sao onze e_meia", "E quinze_para meio-dia", "Sao onze"},    // 11
    {"E meio-dia hora", "E meio-dia e_quinze", "E meio-dia e_meia", "E quinze_para uma", "E meio-dia"}, // 12
    {"E uma hora", "E uma e_quinze", "E uma e_meia", "Sao quinze_para_as duas", "E uma"},               // 13
    {"Sao duas hora", "Sao duas e_quinze", "Sao duas e_meia", "Sao quinze_para_as tres", "Sao duas"},   // 14
    {"Sao tres hora", "Sao tres e_quinze", "Sao tres e_meia", "Sao quinze_para_as quatro", "Sao tres"}, // 15
    {"Sao quatro hora", "Sao quatro e_quinze", "Sao quatro e_meia", "Sao quinze_para_as cinco",
     "Sao quatro"}, // 16
    {"Sao cinco hora", "Sao cinco e_quinze", "Sao cinco e_meia", "Sao quinze_para_as seis",
     "Sao cinco"},                                                                                     // 17
    {"Sao seis hora", "Sao seis e_quinze", "Sao seis e_meia", "Sao quinze_para_as sete", "Sao seis"},  // 18
    {"Sao sete hora", "Sao sete e_quinze", "Sao sete e_meia", "Sao quinze_para_as oito", "Sao sete"},  // 19
    {"Sao oito hora", "Sao oito e_quinze", "Sao oito e_meia", "Sao quinze_para_as nove", "Sao oito"},  // 20
    {"Sao nove hora", "Sao nove e_quinze", "Sao nove e_meia", "Sao quinze_para_as dez", "Sao nove"},   // 21
    {"Sao dez hora", "Sao dez e_quinze", "Sao dez e_meia", "Sao quinze_para_as onze", "Sao dez"},      // 22
    {"Sao onze hora", "Sao onze e_quinze", "Sao onze e_meia", "E quinze_para meia-noite", "Sao onze"}, // 23
};
const Row SE_SE[HOURS] = {
    {"tolv", "kvart_over tolv", "halv ett", "kvart_i ett"},   // 0
    {"ett", "kvart_over ett", "halv tva", "kvart_i tva"},     // 1
    {"tva", "kvart_over tva", "halv tre", "kvart_i tre"},     // 2
    {"tre", "kvart_over tre", "halv fyra", "kvart_i fyra"},   // 3
    {"fyra", "kvart_over fyra", "halv fem", "kvart_i fem"},   // 4
    {"fem", "kvart_over fem", "halv sex", "kvart_i sex"},     // 5
    {"sex", "kvart_over sex", "halv sju", "kvart_i sju"},     // 6
    {"sju", "kvart_over sju", "halv atta", "kvart_i atta"},   // 7
    {"atta", "kvart_over atta", "halv nio", "kvart_i nio"},   // 8
    {"nio", "kvart_over nio", "halv tio", "kvart_i tio"},     // 9
    {"tio", "kvart_over tio", "halv elva", "kvart_i elva"},   // 10
    {"elva", "kvart_over elva", "halv tolv", "kvart_i tolv"}, // 11
    {"tolv", "kvart_over tolv", "halv ett", "kvart_i ett"},   // 12
    {"ett", "kvart_over ett", "halv tva", "kvart_i tva"},     // 13
    {"tva", "kvart_over tva", "halv tre", "kvart_i tre"},     // 14
    {"tre", "kvart_over tre", "halv fyra", "kvart_i fyra"},   // 15
    {"fyra", "kvart_over fyra", "halv fem", "kvart_i fem"},   // 16
    {"fem", "kvart_over fem", "halv sex", "kvart_i sex"},     // 17
    {"sex", "kvart_over sex", "halv sju", "kvart_i sju"},     // 18
    {"sju", "kvart_over sju", "halv atta", "kvart_i atta"},   // 19
    {"atta", "kvart_over atta", "halv nio", "kvart_i nio"},   // 20
    {"nio", "kvart_over nio", "halv tio", "kvart_i tio"},     // 21
    {"tio", "kvart_over tio", "halv elva", "kvart_i elva"},   // 22
    {"elva", "kvart_over elva", "halv tolv", "kvart_i tolv"}, // 23
};
const Row NO_NO[HOURS] = {
    {"tolv", "kvart_over tolv", "halv ett", "kvart_pa ett"},       // 0
    {"ett", "kvart_over ett", "halv to", "kvart_pa to"},           // 1
    {"to", "kvart_over to", "halv tre", "kvart_pa tre"},           // 2
    {"tre", "kvart_over tre", "halv fire", "kvart_pa fire"},       // 3
    {"fire", "kvart_over fire", "halv fem", "kvart_pa fem"},       // 4
    {"fem", "kvart_over fem", "halv seks", "kvart_pa seks"},       // 5
    {"seks", "kvart_over seks", "halv sju", "kvart_pa sju"},       // 6
    {"sju", "kvart_over sju", "halv atte", "kvart_pa atte"},       // 7
    {"atte", "kvart_over atte", "halv ni", "kvart_pa ni"},         // 8
    {"ni", "kvart_over ni", "halv ti", "kvart_pa ti"},             // 9
    {"ti", "kvart_over ti", "halv elleve", "kvart_pa elleve"},     // 10
    {"elleve", "kvart_over elleve", "halv tolv", "kvart_pa tolv"}, // 11
    {"tolv", "kvart_over tolv", "halv ett", "kvart_pa ett"},       // 12
    {"ett", "kvart_over ett", "halv to", "kvart_pa to"},           // 13
    {"to", "kvart_over to", "halv tre", "kvart_pa tre"},           // 14
    {"tre", "kvart_over tre", "halv fire", "kvart_pa fire"},       // 15
    {"fire", "kvart_over fire", "halv fem", "kvart_pa fem"},       // 16
    {"fem", "kvart_over fem", "halv seks", "kvart_pa seks"},       // 17
    {"seks", "kvart_over seks", "halv sju", "kvart_pa sju"},       // 18
    {"sju", "kvart_over sju", "halv atte", "kvart_pa atte"},       // 19
    {"atte", "kvart_over atte", "halv ni", "kvart_pa ni"},         // 20
    {"ni", "kvart_over ni", "halv ti", "kvart_pa ti"},             // 21
    {"ti", "kvart_over ti", "halv elleve", "kvart_pa elleve"},     // 22
    {"elleve", "kvart_over elleve", "halv tolv", "kvart_pa tolv"}, // 23
};

struct Language {
    const char* name;
    LANGUAGE language;
    Builder builder;
    const char* opening; // what the table leaves out before each list ("" when the table holds it)
    const Row* table;
};

const Language LANGUAGES[LANGUAGE_COUNT] = {
    {"EnGB1", LANGUAGE_EN_GB_1, &CVesperonThread::sendTimeEnGB1, "It_is", EN_GB_1},
    {"EnGB2", LANGUAGE_EN_GB_2, &CVesperonThread::sendTimeEnGB2, "It_is", EN_GB_2},
    {"EnUS1", LANGUAGE_EN_US_1, &CVesperonThread::sendTimeEnUS1, "It_is", EN_GB_1},
    {"EnUS2", LANGUAGE_EN_US_2, &CVesperonThread::sendTimeEnUS2, "It_is", EN_GB_2},
    {"DeDE1", LANGUAGE_DE_DE_1, &CVesperonThread::sendTimeDeDE1, "Es_ist", DE_DE_1},
    {"DeDE2", LANGUAGE_DE_DE_2, &CVesperonThread::sendTimeDeDE2, "Es_ist", DE_DE_2},
    {"FrFR", LANGUAGE_FR_FR, &CVesperonThread::sendTimeFrFR, "il_est", FR_FR},
    {"NlNL", LANGUAGE_NL_NL, &CVesperonThread::sendTimeNlNL, "Het_is", NL_NL},
    {"SeSE", LANGUAGE_SE_SE, &CVesperonThread::sendTimeSeSE, "Klockan_ar", SE_SE},
    {"EsES", LANGUAGE_ES_ES, &CVesperonThread::sendTimeEsES, "", ES_ES},
    {"NoNO", LANGUAGE_NO_NO, &CVesperonThread::sendTimeNoNO, "Klokken_er", NO_NO},
    {"PtPT", LANGUAGE_PT_PT, &CVesperonThread::sendTimePtPT, "", PT_PT},
};

void PrintTo(const Language& lang, std::ostream* out) {
    *out << lang.name;
}

Words split(const std::string& text) {
    Words words;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

Words expected(const Language& lang, const char* cell) {
    return split(std::string(lang.opening) + " " + cell);
}

Words toWords(const wxArrayString& list) {
    Words words;
    for (const wxString& word : list)
        words.push_back(word.ToStdString());
    return words;
}

bool isQuarter(unsigned int minute) {
    return minute % 15U == 0U;
}

std::string at(unsigned int hour, unsigned int minute) {
    return " at " + std::to_string(hour) + ":" + std::to_string(minute);
}

class PhraseTableTest : public ::testing::TestWithParam<Language> {};

TEST_P(PhraseTableTest, QuarterHoursMatchTable) {
    const Language& lang = GetParam();
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        for (unsigned int column = 0U; column < 4U; ++column) {
            const unsigned int minute = QUARTERS[column];
            EXPECT_EQ(toWords(lang.builder(hour, minute)), expected(lang, lang.table[hour][column]))
                << lang.name << at(hour, minute);
        }
    }
}

TEST_P(PhraseTableTest, EveryOtherMinuteMatchesTable) {
    const Language& lang = GetParam();
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        const Row& row = lang.table[hour];
        const Words other = expected(lang, row[4] != nullptr ? row[4] : row[0]);
        for (unsigned int minute = 0U; minute < MINUTES; ++minute) {
            if (!isQuarter(minute)) {
                EXPECT_EQ(toWords(lang.builder(hour, minute)), other) << lang.name << at(hour, minute);
            }
        }
        // Minutes the clock never shows fail every test on the minute just as well.
        for (unsigned int minute : {60U, 75U, 1000U, UINT_MAX})
            EXPECT_EQ(toWords(lang.builder(hour, minute)), other) << lang.name << at(hour, minute);
    }
}

TEST_P(PhraseTableTest, DispatchPicksThisBuilder) {
    const Language& lang = GetParam();
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        for (unsigned int minute : {0U, 7U, 15U, 30U, 45U})
            EXPECT_EQ(toWords(CVesperonThread::buildWords(lang.language, hour, minute)),
                      toWords(lang.builder(hour, minute)))
                << lang.name << at(hour, minute);
    }
}

TEST_P(PhraseTableTest, ListsHaveTwoToFourPlainWordsAndArePure) {
    const Language& lang = GetParam();
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        for (unsigned int minute = 0U; minute < MINUTES; ++minute) {
            const wxArrayString first = lang.builder(hour, minute);
            EXPECT_GE(first.size(), 2U) << lang.name << at(hour, minute);
            EXPECT_LE(first.size(), 4U) << lang.name << at(hour, minute);
            for (const wxString& word : first) {
                EXPECT_FALSE(word.empty()) << lang.name << at(hour, minute);
                EXPECT_TRUE(word.IsAscii()) << lang.name << at(hour, minute);
                EXPECT_EQ(word.find_first_of(wxT(" \t\r\n")), wxString::npos)
                    << lang.name << at(hour, minute) << " word '" << word << "'";
            }
            EXPECT_EQ(toWords(lang.builder(hour, minute)), toWords(first)) << lang.name << at(hour, minute);
        }
    }
}

TEST_P(PhraseTableTest, HoursBeyondTheDayWrapRound) {
    const Language& lang = GetParam();
    for (unsigned int hour = HOURS; hour < 2U * HOURS; ++hour) {
        for (unsigned int minute = 0U; minute < MINUTES; ++minute)
            EXPECT_EQ(toWords(lang.builder(hour, minute)), toWords(lang.builder(hour - HOURS, minute)))
                << lang.name << at(hour, minute);
    }
    for (unsigned int minute : {0U, 15U, 30U, 45U, 7U})
        EXPECT_EQ(toWords(lang.builder(UINT_MAX, minute)), toWords(lang.builder(UINT_MAX % HOURS, minute)))
            << lang.name << at(UINT_MAX, minute);
}

// The vocabulary is exact: every word said at some time is listed, and every listed word is said
// at some time, each listed once.
TEST_P(PhraseTableTest, VocabularyIsExactlyTheWordsSaid) {
    const Language& lang = GetParam();
    std::set<std::string> said;
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        for (unsigned int minute = 0U; minute < MINUTES; ++minute) {
            for (const std::string& word : toWords(lang.builder(hour, minute)))
                said.insert(word);
        }
    }
    const Words listed = toWords(CVocabulary::words(lang.language));
    const std::set<std::string> listedSet(listed.begin(), listed.end());
    EXPECT_EQ(listed.size(), listedSet.size()) << lang.name << ": a word is listed twice";
    for (const std::string& word : said)
        EXPECT_EQ(listedSet.count(word), 1U) << lang.name << ": '" << word << "' is said but not listed";
    for (const std::string& word : listedSet)
        EXPECT_EQ(said.count(word), 1U) << lang.name << ": '" << word << "' is listed but never said";
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, PhraseTableTest, ::testing::ValuesIn(LANGUAGES),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

TEST(PhrasesTest, AmericanSpeaksTheBritishWords) {
    for (unsigned int hour = 0U; hour < HOURS; ++hour) {
        for (unsigned int minute = 0U; minute < MINUTES; ++minute) {
            EXPECT_EQ(toWords(CVesperonThread::sendTimeEnUS1(hour, minute)),
                      toWords(CVesperonThread::sendTimeEnGB1(hour, minute)))
                << at(hour, minute);
            EXPECT_EQ(toWords(CVesperonThread::sendTimeEnUS2(hour, minute)),
                      toWords(CVesperonThread::sendTimeEnGB2(hour, minute)))
                << at(hour, minute);
        }
    }
}

TEST(PhrasesTest, UnknownLanguageGivesNoWords) {
    for (long value : {12L, 42L, -1L}) {
        for (unsigned int minute : {0U, 15U, 30U, 45U}) {
            EXPECT_TRUE(CVesperonThread::buildWords(toLanguage(value), 12U, minute).empty())
                << "language " << value << " minute " << minute;
        }
        EXPECT_TRUE(CVocabulary::words(toLanguage(value)).empty()) << "language " << value;
    }
}

// The German forms share one voice pack, which therefore needs the words of both.
TEST(PhrasesTest, MergedVocabularyHoldsEachWordOfBothOnce) {
    const wxArrayString first = CVocabulary::words(LANGUAGE_DE_DE_1);
    const wxArrayString second = CVocabulary::words(LANGUAGE_DE_DE_2);
    const Words merged = toWords(CVocabulary::merge(first, second));

    std::set<std::string> expectedSet;
    for (const wxArrayString* list : {&first, &second})
        for (const std::string& word : toWords(*list))
            expectedSet.insert(word);
    EXPECT_EQ(std::set<std::string>(merged.begin(), merged.end()), expectedSet);
    EXPECT_EQ(merged.size(), expectedSet.size());
    EXPECT_EQ(expectedSet.count("viertel_nach"), 1U);
    EXPECT_EQ(expectedSet.count("dreiundzwanzig"), 1U);
}

} // namespace
