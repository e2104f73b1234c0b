#include "daemon/Logger.h"

#include <gtest/gtest.h>

TEST(LoggerTest, LevelLetters) {
    const struct {
        wxLogLevel level;
        const char* letter;
    } cases[] = {{wxLOG_FatalError, "F"}, {wxLOG_Error, "E"}, {wxLOG_Warning, "W"}, {wxLOG_Message, "M"},
                 {wxLOG_Status, "M"},     {wxLOG_Info, "I"},  {wxLOG_Debug, "D"},   {wxLOG_Trace, "T"},
                 {8, "U"},                {100, "U"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CLogger::levelLetter(c.level).utf8_str()), c.letter) << "level " << c.level;
}
