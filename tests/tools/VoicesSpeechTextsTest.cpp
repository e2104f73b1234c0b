// SPDX-License-Identifier: GPL-2.0-or-later
// What the synthesiser is asked to say: a text for every word of every language, the pause
// only after a sentence's opening words, and the operator's texts from a file.
#include "announcer/VesperonThread.h"
#include "tools/voices/SpeechTexts.h"
#include "tools/voices/VoicePackCheck.h"

#include <gtest/gtest.h>

TEST(VoicesSpeechTexts, EveryWordOfEveryLanguageHasATextAndAVoice) {
    for (unsigned int value = 0U; value < LANGUAGE_COUNT; value++) {
        const LANGUAGE language = toLanguage(value);
        EXPECT_FALSE(CSpeechTexts::voiceOf(language).IsEmpty()) << value;
        for (const wxString& key : CVoicePackCheck::vocabulary(CVoicePackCheck::languagesOfPack(language)))
            EXPECT_FALSE(CSpeechTexts::defaultText(language, key).IsEmpty()) << value << " " << key;
    }
    const struct {
        LANGUAGE language;
        const char* voice;
    } voices[] = {{LANGUAGE_EN_GB_2, "en-gb"}, {LANGUAGE_EN_US_1, "en-us"}, {LANGUAGE_DE_DE_2, "de"},
                  {LANGUAGE_FR_FR, "fr"},      {LANGUAGE_NL_NL, "nl"},      {LANGUAGE_SE_SE, "sv"},
                  {LANGUAGE_ES_ES, "es"},      {LANGUAGE_NO_NO, "nb"},      {LANGUAGE_PT_PT, "pt"}};
    for (const auto& v : voices)
        EXPECT_EQ(CSpeechTexts::voiceOf(v.language), wxString(v.voice)) << v.voice;
}

TEST(VoicesSpeechTexts, TextsSayWhatAListenerExpects) {
    const struct {
        LANGUAGE language;
        const char* key;
        const char* text; // UTF-8
    } cases[] = {
        {LANGUAGE_EN_GB_1, "It_is", "It is"},
        {LANGUAGE_EN_GB_1, "forty-five", "forty five"}, // one number, no pause at a hyphen
        {LANGUAGE_EN_US_1, "AM", "A.M."},               // letters, not the word "am"
        {LANGUAGE_EN_GB_2, "O_Clock", "o'clock"},
        {LANGUAGE_DE_DE_1, "fuenfundvierzig", "fünfundvierzig"},
        {LANGUAGE_DE_DE_1, "dreissig", "dreißig"},
        {LANGUAGE_NL_NL, "een", "één"}, // the number one, not the article
        {LANGUAGE_SE_SE, "Klockan_ar", "Klockan är"},
        {LANGUAGE_ES_ES, "cuarto", "cuatro"}, // the key of the hour four
        {LANGUAGE_ES_ES, "de_la_manana", "de la mañana"},
        {LANGUAGE_NO_NO, "kvart_pa", "kvart på"},
        {LANGUAGE_PT_PT, "tres", "três"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSpeechTexts::defaultText(c.language, c.key), wxString::FromUTF8(c.text)) << c.key;
}

TEST(VoicesSpeechTexts, OnlyTheOpeningOfEverySentenceIsFollowedByAPause) {
    for (unsigned int value = 0U; value < LANGUAGE_COUNT; value++) {
        const LANGUAGE language = toLanguage(value);
        for (unsigned int hour = 0U; hour < 24U; hour++) {
            for (unsigned int minute : {0U, 15U, 30U, 45U}) {
                const wxArrayString words = CVesperonThread::buildWords(language, hour, minute);
                ASSERT_FALSE(words.IsEmpty());
                EXPECT_TRUE(CSpeechTexts::isOpening(words[0])) << value << " " << hour << ":" << minute;
                for (size_t n = 1U; n < words.size(); n++)
                    EXPECT_FALSE(CSpeechTexts::isOpening(words[n]))
                        << value << " " << hour << ":" << minute << " " << words[n];
            }
        }
    }
}

TEST(VoicesSpeechTexts, TheOperatorsTextsReplaceSingleKeys) {
    CSpeechTexts texts(LANGUAGE_EN_GB_1);
    const wxArrayString keys =
        CVoicePackCheck::vocabulary(CVoicePackCheck::languagesOfPack(LANGUAGE_EN_GB_1));
    wxString error;
    ASSERT_TRUE(texts.parseOverrides(wxT("# my station\n\nAM = in the morning\n  PM=  in the afternoon  \n"),
                                     wxT("texts.txt"), keys, error))
        << error;
    EXPECT_EQ(texts.text(wxT("AM")), wxString(wxT("in the morning")));
    EXPECT_EQ(texts.text(wxT("PM")), wxString(wxT("in the afternoon")));
    EXPECT_EQ(texts.text(wxT("noon")), wxString(wxT("noon")));
    EXPECT_TRUE(texts.isOverridden(wxT("AM")));
    EXPECT_FALSE(texts.isOverridden(wxT("noon")));

    const struct {
        const char* content;
        const char* error;
    } bad[] = {
        {"AM in the morning\n", "texts.txt, line 1: \"AM in the morning\" is not KEY = text"},
        {"\nit_is = It is\n",
         "texts.txt, line 2: no announcement of this language says \"it_is\"; did you mean "
         "\"It_is\"?"},
        {"zwoelf = zwölf\n", "no announcement of this language says \"zwoelf\" (vesperon-voices words"},
        {"AM = a\nAM = b\n", "texts.txt, line 2: \"AM\" is given a text twice"},
        {"AM =   \n", "texts.txt, line 1: no text for \"AM\""},
    };
    for (const auto& c : bad) {
        CSpeechTexts other(LANGUAGE_EN_GB_1);
        EXPECT_FALSE(other.parseOverrides(wxString::FromUTF8(c.content), wxT("texts.txt"), keys, error))
            << c.content;
        EXPECT_NE(error.Find(wxString::FromUTF8(c.error)), wxNOT_FOUND) << error;
        EXPECT_FALSE(other.isOverridden(wxT("AM"))) << "a bad file changes nothing";
    }
}
