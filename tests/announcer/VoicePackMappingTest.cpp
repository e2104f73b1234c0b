// SPDX-License-Identifier: GPL-2.0-or-later
// The voice pack in memory: the data file is mapped, not read, so loading the largest pack
// costs no private memory for its frames; a data file truncated while mapped makes a word
// fail with a message instead of ending the process; and the index reads alike in every
// encoding a text file may come in.
#include "announcer/VesperonThread.h"
#include "announcer/VoicePack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

const std::string DATA_NAME = "TIME_en_GB.ambe";
const std::string INDEX_NAME = "TIME_en_GB.indx";

// Anonymous resident memory of this process, in KiB.
long anonymousKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            long value = 0L;
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return -1L;
}

std::vector<uint8_t> ambeOf(const CAMBEData* frame) {
    if (frame == nullptr)
        return {};
    unsigned char data[DV_FRAME_LENGTH_BYTES];
    frame->getData(data, DV_FRAME_LENGTH_BYTES);
    return std::vector<uint8_t>(data, data + VOICE_FRAME_LENGTH_BYTES);
}

class VoicePackMappingTest : public ::testing::Test {
protected:
    VoicePackMappingTest() : home(), systemDir(), scopedHome(home.path().c_str()), log(), thread() {
        thread.setSystemVoiceDirectory(wxString::FromUTF8(systemDir.path().c_str()));
        thread.setGateway(wxT("Q0TEST"), false, false, false, false, false, wxT("127.0.24.30"));
    }

    TempDir home;
    TempDir systemDir;
    ScopedHome scopedHome;
    LogCapture log;
    CVesperonThread thread;
};

} // namespace

TEST_F(VoicePackMappingTest, TheLargestPackCostsNoPrivateMemoryForItsFrames) {
    // Under qemu-user the emulator's translations of code run for the first time count as the
    // process's own memory (2 MiB for the loader on arm64), so a small pack goes through the
    // same code first and only the large one is measured.
    const VoicePack small({{"one", 4U}, {"two", 4U}});
    home.write(DATA_NAME, small.data());
    home.write(INDEX_NAME, small.index());
    ASSERT_TRUE(thread.loadAMBE()) << log.dump();
    ASSERT_TRUE(thread.lookup(wxT("two")));

    // 2^20 frames, 9 MiB, written out so that the pages exist in the page cache.
    const VoicePack pack({{"one", 1048576U - 4U}, {"two", 4U}});
    home.write(DATA_NAME, pack.data());
    home.write(INDEX_NAME, pack.index());

    const long before = anonymousKiB();
    ASSERT_TRUE(thread.loadAMBE()) << log.dump();
    ASSERT_TRUE(thread.lookup(wxT("two")));
    const long after = anonymousKiB();
    ASSERT_GE(before, 0L);
    // Reading the file into memory would take 9 MiB.
    EXPECT_LT(after - before, 1024L);
    // The large pack's word follows the small one's in the transmission.
    for (unsigned int i = 0U; i < 4U; i++)
        EXPECT_EQ(pack.frameOf("two", i), ambeOf(thread.getFrame(4U + i))) << "frame " << i;
}

TEST_F(VoicePackMappingTest, DataTruncatedWhileMappedFailsTheWordNotTheProcess) {
    const VoicePack pack({{"one", 3U}, {"long", 2000U}});
    home.write(DATA_NAME, pack.data());
    home.write(INDEX_NAME, pack.index());
    ASSERT_TRUE(thread.loadAMBE()) << log.dump();

    // An operator copies a new pack over the old one: the file is cut short first.
    ASSERT_EQ(0, ::truncate(home.file(DATA_NAME).c_str(), 4));
    log.clear();

    EXPECT_FALSE(thread.lookup(wxT("long")));
    EXPECT_EQ(0U, thread.getFrameCount());
    EXPECT_TRUE(log.has(wxLOG_Message, "Unable to read the AMBE data from " + home.file(DATA_NAME)))
        << log.dump();

    // The pause is not read from the file, and the announcer goes on.
    EXPECT_TRUE(thread.lookup(wxT(" ")));
    EXPECT_EQ(10U, thread.getFrameCount());

    // The file back in full: the same mapping reads it again.
    home.write(DATA_NAME, pack.data());
    EXPECT_TRUE(thread.lookup(wxT("long")));
    EXPECT_EQ(pack.frameOf("long", 1999U), ambeOf(thread.getFrame(2009U)));
}

// The same index as UTF-8 with and without a byte-order mark, UTF-16 in both byte orders
// and Latin-1, with every kind of line end: the same words.
TEST_F(VoicePackMappingTest, IndexReadsAlikeInEveryEncoding) {
    const std::string utf8 = "h\xC3\xB8r 0 1\r\nabc 1 2\rz\xC3\xA9 3 1\n";
    const std::string latin1 = "h\xF8r 0 1\r\nabc 1 2\rz\xE9 3 1\n";
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    const std::u16string wide = u"h\u00F8r 0 1\r\nabc 1 2\rz\u00E9 3 1\n";
    for (const char16_t c : wide) {
        utf16le += static_cast<char>(c & 0xFFU);
        utf16le += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c & 0xFFU);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", utf8},       {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE", utf16le}, {"UTF-16BE", utf16be},
        {"Latin-1", latin1},
    };
    const std::map<std::string, std::pair<uint32_t, uint32_t>> expected = {
        {" ", {0U, 10U}}, {"h\xC3\xB8r", {10U, 1U}}, {"abc", {11U, 2U}}, {"z\xC3\xA9", {13U, 1U}}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        home.write(DATA_NAME, VoicePack({{"w", 5U}}).data());
        home.write(INDEX_NAME, c.second);
        CVesperonThread fresh;
        fresh.setSystemVoiceDirectory(wxString::FromUTF8(systemDir.path().c_str()));
        ASSERT_TRUE(fresh.loadAMBE()) << log.dump();

        std::map<std::string, std::pair<uint32_t, uint32_t>> found;
        for (const auto& item : fresh.getIndex())
            found[std::string(item.first.utf8_str())] = {item.second->getStart(), item.second->getLength()};
        EXPECT_EQ(expected, found);
        EXPECT_EQ(3U, fresh.getWordCount());
        EXPECT_TRUE(fresh.lookup(wxString::FromUTF8("z\xC3\xA9")));
        EXPECT_FALSE(fresh.lookup(wxString::FromUTF8("z\xC3")));
    }
}
