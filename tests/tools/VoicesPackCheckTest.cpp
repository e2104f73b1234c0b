// SPDX-License-Identifier: GPL-2.0-or-later
// Checking a voice pack's words against every announcement of its languages.
#include "announcer/VesperonThread.h"
#include "announcer/Vocabulary.h"
#include "tools/voices/VoicePackCheck.h"
#include "tools/voices/VoicesTool.h"

#include <gtest/gtest.h>

namespace {
// Every word of the languages, each `frames` long.
CVoicePackCheck::WordLengths completePack(const std::vector<LANGUAGE>& languages, unsigned int frames = 5U) {
    CVoicePackCheck::WordLengths lengths;
    for (const wxString& word : CVoicePackCheck::vocabulary(languages))
        lengths[word] = frames;
    return lengths;
}

std::vector<std::string> times(const CMissingWord& missing) {
    std::vector<std::string> result;
    for (const CAnnouncementTime& time : missing.spoils)
        result.push_back(std::to_string(time.language) + "/" + std::to_string(time.hour) + ":" +
                         std::to_string(time.minute));
    return result;
}
} // namespace

TEST(VoicesPackCheck, PacksAreSharedByTheirLanguages) {
    const std::vector<std::vector<LANGUAGE>> packs = {{LANGUAGE_EN_GB_1, LANGUAGE_EN_GB_2},
                                                      {LANGUAGE_EN_US_1, LANGUAGE_EN_US_2},
                                                      {LANGUAGE_DE_DE_1, LANGUAGE_DE_DE_2},
                                                      {LANGUAGE_FR_FR},
                                                      {LANGUAGE_NL_NL},
                                                      {LANGUAGE_SE_SE},
                                                      {LANGUAGE_ES_ES},
                                                      {LANGUAGE_NO_NO},
                                                      {LANGUAGE_PT_PT}};
    for (const auto& pack : packs) {
        for (LANGUAGE language : pack)
            EXPECT_EQ(CVoicePackCheck::languagesOfPack(language), pack) << language;
    }
}

TEST(VoicesPackCheck, EveryCompletePackPasses) {
    for (unsigned int value = 0U; value < LANGUAGE_COUNT; value++) {
        const std::vector<LANGUAGE> languages = CVoicePackCheck::languagesOfPack(toLanguage(value));
        const CVoicePackCheck check(languages, completePack(languages));
        EXPECT_TRUE(check.getMissing().empty()) << value << ": " << check.getMissing().front().word;
        EXPECT_TRUE(check.getUnused().IsEmpty()) << value;
        EXPECT_TRUE(check.isComplete()) << value;
        EXPECT_EQ(check.getAnnouncementCount(), languages.size() * 96U);
    }
}

TEST(VoicesPackCheck, AMissingWordIsListedWithEveryTimeItSpoils) {
    CVoicePackCheck::WordLengths lengths = completePack({LANGUAGE_EN_GB_1, LANGUAGE_EN_GB_2});
    lengths.erase("twelve");

    const CVoicePackCheck one({LANGUAGE_EN_GB_1}, lengths);
    ASSERT_EQ(one.getMissing().size(), 1U);
    EXPECT_EQ(one.getMissing()[0].word, "twelve");
    EXPECT_EQ(times(one.getMissing()[0]),
              (std::vector<std::string>{"0/0:0", "0/0:15", "0/0:30", "0/0:45", "0/12:0", "0/12:15", "0/12:30",
                                        "0/12:45"}));
    EXPECT_FALSE(one.isComplete());

    // The pack of both British forms: the word is missed by both.
    const CVoicePackCheck both({LANGUAGE_EN_GB_1, LANGUAGE_EN_GB_2}, lengths);
    ASSERT_EQ(both.getMissing().size(), 1U);
    EXPECT_EQ(times(both.getMissing()[0]),
              (std::vector<std::string>{"0/0:0", "0/0:15", "0/0:30", "0/0:45", "0/12:0", "0/12:15", "0/12:30",
                                        "0/12:45", "1/0:15", "1/0:30", "1/11:45", "1/12:0", "1/12:15",
                                        "1/12:30", "1/23:45"}));
    EXPECT_EQ(CVoicesTool::describeSpoils(both.getMissing()[0], both),
              "spoils 15 of 192 announcements: language 0: 00:00 00:15 00:30 00:45 12:00 12:15 12:30 12:45; "
              "language 1: 00:15 00:30 11:45 12:00 12:15 12:30 23:45");
}

TEST(VoicesPackCheck, WordsOfTheOtherFormAreNotNeededForOneLanguage) {
    CVoicePackCheck::WordLengths lengths = completePack({LANGUAGE_EN_GB_1});
    EXPECT_TRUE(CVoicePackCheck({LANGUAGE_EN_GB_1}, lengths).isComplete());

    const CVoicePackCheck pack({LANGUAGE_EN_GB_1, LANGUAGE_EN_GB_2}, lengths);
    std::vector<std::string> missing;
    for (const CMissingWord& word : pack.getMissing())
        missing.push_back(std::string(word.word.utf8_str()));
    EXPECT_EQ(missing, (std::vector<std::string>{"a_quarter_past", "half_past", "a_quarter_to", "midnight",
                                                 "O_Clock", "noon"}));
}

TEST(VoicesPackCheck, DescribesEveryAndNoAnnouncement) {
    CVoicePackCheck::WordLengths lengths = completePack({LANGUAGE_DE_DE_1});
    lengths.erase("Es_ist");
    const CVoicePackCheck check({LANGUAGE_DE_DE_1}, lengths);
    ASSERT_EQ(check.getMissing().size(), 1U);
    EXPECT_EQ(CVoicesTool::describeSpoils(check.getMissing()[0], check), "spoils every announcement (96)");

    const CMissingWord unsaid = {"nie", {}};
    EXPECT_EQ(CVoicesTool::describeSpoils(unsaid, check), "no announcement says it");
}

TEST(VoicesPackCheck, IndexedWordsNoAnnouncementSaysAreReportedNotFailed) {
    CVoicePackCheck::WordLengths lengths = completePack({LANGUAGE_NL_NL});
    lengths["hallo"] = 3U;
    lengths["It_is"] = 3U;
    const CVoicePackCheck check({LANGUAGE_NL_NL}, lengths);
    EXPECT_EQ(check.getUnused(), wxSplit("It_is hallo", ' ', '\0'));
    EXPECT_TRUE(check.isComplete());
}

TEST(VoicesPackCheck, LongestTransmissionAgainstTheFrameList) {
    // Language 1 at 00:15 says "It_is a_quarter_past twelve": the longest when twelve is long.
    CVoicePackCheck::WordLengths lengths = completePack({LANGUAGE_EN_GB_2}, 1U);
    EXPECT_EQ(
        CVoicePackCheck::transmissionFrames(CVesperonThread::buildWords(LANGUAGE_EN_GB_2, 0U, 15U), lengths),
        40U + 3U + 40U + 1U);

    // 81 frames of pauses and end frame, It_is and a_quarter_past: twelve may take the rest.
    lengths["twelve"] = 3000U - 81U - 2U;
    const CVoicePackCheck fits({LANGUAGE_EN_GB_2}, lengths);
    EXPECT_EQ(fits.getLongestFrames(), 3000U);
    EXPECT_EQ(fits.getLongestTime().hour, 0U);
    EXPECT_EQ(fits.getLongestTime().minute, 15U);
    EXPECT_TRUE(fits.fits());
    EXPECT_TRUE(fits.isComplete());

    lengths["twelve"]++;
    const CVoicePackCheck tooLong({LANGUAGE_EN_GB_2}, lengths);
    EXPECT_EQ(tooLong.getLongestFrames(), 3001U);
    EXPECT_FALSE(tooLong.fits());
    EXPECT_TRUE(tooLong.getMissing().empty());
    EXPECT_FALSE(tooLong.isComplete());

    // Missing words take no frames, as when sent; huge lengths do not wrap.
    lengths.erase("twelve");
    lengths["It_is"] = UINT32_MAX;
    lengths["half_past"] = UINT32_MAX;
    EXPECT_EQ(
        CVoicePackCheck::transmissionFrames(CVesperonThread::buildWords(LANGUAGE_EN_GB_2, 0U, 30U), lengths),
        UINT32_MAX);
}

TEST(VoicesPackCheck, LanguageValues) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"0", true, 0},          {"11", true, 11},  {"5", true, 5},   {"12", false, 0},
                 {"-1", false, 0},        {"+1", false, 0},  {"", false, 0},   {"01", true, 1},
                 {"1a", false, 0},        {"all", false, 0}, {" 1", false, 0}, {"100", false, 0},
                 {"4294967296", false, 0}};
    for (const auto& c : cases) {
        LANGUAGE language = toLanguage(99);
        EXPECT_EQ(CVoicesTool::parseLanguage(c.text, language), c.ok) << c.text;
        EXPECT_EQ(static_cast<int>(language), c.ok ? c.value : 99) << c.text;
    }
}

TEST(VoicesPackCheck, WordLengthsLeaveOutThePause) {
    CIndexList_t index;
    index[" "] = new CIndexEntry(" ", 0U, 10U);
    index["one"] = new CIndexEntry("one", 10U, 7U);
    const CVoicePackCheck::WordLengths lengths = CVoicePackCheck::wordLengths(index);
    for (auto& entry : index)
        delete entry.second;
    EXPECT_EQ(lengths, (CVoicePackCheck::WordLengths{{"one", 7U}}));
}
