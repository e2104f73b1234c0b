// SPDX-License-Identifier: GPL-2.0-or-later
// The word keys a language needs with the times that say them, and the key a hand-named
// recording was meant to be.
#include "announcer/Vocabulary.h"
#include "tools/voices/VoicesTool.h"
#include "tools/voices/WordKeys.h"

#include <gtest/gtest.h>

TEST(VoicesWordKeys, SuggestsTheKeyANameMissesOnlyByCaseOrSeparators) {
    const wxArrayString british =
        CVocabulary::merge(CVocabulary::words(LANGUAGE_EN_GB_1), CVocabulary::words(LANGUAGE_EN_GB_2));
    const struct {
        const char* name;
        const char* key; // "" for no suggestion
    } cases[] = {
        {"it_is", "It_is"},
        {"IT-IS", "It_is"},
        {"it is", "It_is"},
        {"It_is", ""}, // already a key
        {"forty_five", "forty-five"},
        {"fortyfive", "forty-five"},
        {"Forty-Five", "forty-five"},
        {"a.m", "AM"},
        {"o_clock", "O_Clock"},
        {"A_Quarter_Past", "a_quarter_past"},
        {"hello", ""},
        {"twelves", ""},
        {"", ""},
        {"_-", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWordKeys::suggest(wxString::FromUTF8(c.name), british), wxString(c.key)) << c.name;
}

TEST(VoicesWordKeys, FoldDropsSeparatorsAndCase) {
    const struct {
        const char* name;
        const char* folded;
    } cases[] = {
        {"It_is", "itis"}, {"forty-five", "fortyfive"}, {" a.b\t", "ab"}, {"Uhr", "uhr"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWordKeys::fold(c.name), wxString(c.folded)) << c.name;
}

TEST(VoicesWordKeys, EveryLanguageNeedsItsVocabularyWithTheTimesThatSayIt) {
    const struct {
        LANGUAGE language;
        const char* word;
        const char* times;
    } cases[] = {
        {LANGUAGE_EN_GB_1, "It_is", "every announcement (96)"},
        {LANGUAGE_EN_GB_1, "twelve", "00:00 00:15 00:30 00:45 12:00 12:15 12:30 12:45"},
        {LANGUAGE_EN_GB_2, "midnight", "00:00"},
        {LANGUAGE_EN_GB_2, "noon", "12:00"},
        {LANGUAGE_PT_PT, "quinze_para", "00:45 11:45 12:45 23:45"},
        {LANGUAGE_PT_PT, "meio-dia", "11:45 12:00 12:15 12:30"},
    };
    for (const auto& c : cases) {
        const std::vector<CWordUse> uses = CWordKeys::uses(c.language);
        bool found = false;
        for (const CWordUse& use : uses) {
            if (use.word == c.word) {
                EXPECT_EQ(CWordKeys::describeTimes(use), wxString(c.times)) << c.word;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.word;
    }

    // Each language's list is its vocabulary, in order, and each word is said at some time.
    for (unsigned int value = 0U; value < LANGUAGE_COUNT; value++) {
        const LANGUAGE language = toLanguage(value);
        SCOPED_TRACE(value);
        const wxArrayString vocabulary = CVocabulary::words(language);
        const std::vector<CWordUse> uses = CWordKeys::uses(language);
        ASSERT_EQ(uses.size(), vocabulary.size());
        for (size_t n = 0U; n < uses.size(); n++) {
            EXPECT_EQ(uses[n].word, vocabulary[n]);
            EXPECT_FALSE(uses[n].times.empty()) << uses[n].word;
        }
    }
}

TEST(VoicesWordKeys, TheDaemonsPlacesForAUser) {
    const wxArrayString path = CVoicesTool::userSearchPath(wxT("/var/lib/vesperon"));
    ASSERT_EQ(path.size(), 2U);
    EXPECT_EQ(path[0], "/var/lib/vesperon");
    EXPECT_EQ(path[1], "/etc/tallix/relaydeck");
}
