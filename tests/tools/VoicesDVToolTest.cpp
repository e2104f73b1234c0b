// SPDX-License-Identifier: GPL-2.0-or-later
// DVTOOL recordings: the byte layout written, what is read back, and refusal of files that
// are not whole recordings.
#include "support/TempDir.h"
#include "tools/voices/DVToolFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const size_t HEADER_RECORD = 10U;                 // after "DVTOOL" and the count
const size_t FIRST_VOICE_RECORD = 10U + 2U + 56U; // after the header record
const size_t VOICE_RECORD_LENGTH = 2U + 27U;

const unsigned char WORD_FRAME_1[DV_FRAME_LENGTH_BYTES] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                           0x07, 0x08, 0x09, 0x55, 0x2D, 0x16};
const unsigned char WORD_FRAME_2[DV_FRAME_LENGTH_BYTES] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
                                                           0xA7, 0xA8, 0xA9, 0x16, 0x29, 0xF5};

CAMBEData frame(const unsigned char* data, unsigned int seq, bool end = false) {
    CAMBEData f;
    f.setId(0x1234U);
    f.setSeq(seq);
    f.setEnd(end);
    f.setData(data, DV_FRAME_LENGTH_BYTES);
    return f;
}

// A recording of two frames and the end frame.
CDVToolFile recording() {
    CHeaderData header;
    header.setMyCall1("Q0KLX");
    header.setMyCall2("TIME");
    header.setYourCall("CQCQCQ");
    header.setRptCalls("Q0RPT  G", "Q0RPT  C");
    header.setId(0x1234U);

    CDVToolFile file;
    file.setHeader(header);
    file.addFrame(frame(WORD_FRAME_1, 0U));
    file.addFrame(frame(WORD_FRAME_2, 1U));
    file.addFrame(frame(END_PATTERN_BYTES, 2U, true));
    return file;
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void setCount(std::vector<unsigned char>& bytes, uint32_t count) {
    bytes[6] = static_cast<unsigned char>(count >> 24);
    bytes[7] = static_cast<unsigned char>(count >> 16);
    bytes[8] = static_cast<unsigned char>(count >> 8);
    bytes[9] = static_cast<unsigned char>(count);
}

bool contains(const wxString& text, const wxString& part) {
    return text.find(part) != wxString::npos;
}
} // namespace

TEST(VoicesDVTool, WritesTheRecordLayout) {
    const std::vector<unsigned char> bytes = recording().serialise();

    ASSERT_EQ(bytes.size(), 10U + 2U + 56U + 3U * VOICE_RECORD_LENGTH);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "DVTOOL");
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 6, bytes.begin() + 10),
              (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x04}));

    // Record lengths low byte first, then the G2 datagrams.
    EXPECT_EQ(bytes[HEADER_RECORD], 56U);
    EXPECT_EQ(bytes[HEADER_RECORD + 1U], 0U);
    EXPECT_EQ(std::string(bytes.begin() + HEADER_RECORD + 2, bytes.begin() + HEADER_RECORD + 6), "DSVT");
    EXPECT_EQ(bytes[HEADER_RECORD + 2U + 4U], 0x10U);
    EXPECT_EQ(bytes[HEADER_RECORD + 2U + 12U], 0x12U); // stream id high byte first
    EXPECT_EQ(bytes[HEADER_RECORD + 2U + 13U], 0x34U);
    EXPECT_EQ(std::string(bytes.begin() + HEADER_RECORD + 2 + 42, bytes.begin() + HEADER_RECORD + 2 + 50),
              "Q0KLX   ");

    for (size_t n = 0U; n < 3U; n++) {
        const size_t record = FIRST_VOICE_RECORD + n * VOICE_RECORD_LENGTH;
        EXPECT_EQ(bytes[record], 27U) << n;
        EXPECT_EQ(bytes[record + 1U], 0U) << n;
        EXPECT_EQ(std::string(bytes.begin() + record + 2, bytes.begin() + record + 6), "DSVT") << n;
        EXPECT_EQ(bytes[record + 2U + 4U], 0x20U) << n;
    }
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + FIRST_VOICE_RECORD + 2 + 15,
                                         bytes.begin() + FIRST_VOICE_RECORD + 2 + 27),
              std::vector<unsigned char>(WORD_FRAME_1, WORD_FRAME_1 + 12));
    EXPECT_EQ(bytes[FIRST_VOICE_RECORD + 2U * VOICE_RECORD_LENGTH + 2U + 14U], 0x42U); // end flag and seq 2
}

TEST(VoicesDVTool, ReadsBackWhatItWrote) {
    const CDVToolFile written = recording();
    CDVToolFile read;
    wxString error;
    ASSERT_TRUE(read.parse(written.serialise(), error)) << error;

    EXPECT_EQ(read.getHeader().getMyCall1(), "Q0KLX   ");
    EXPECT_EQ(read.getHeader().getMyCall2(), "TIME");
    EXPECT_EQ(read.getHeader().getRptCall2(), "Q0RPT  C");
    EXPECT_EQ(read.getHeader().getId(), 0x1234U);
    ASSERT_EQ(read.getFrames().size(), 3U);
    for (size_t n = 0U; n < 3U; n++) {
        EXPECT_EQ(read.getFrames()[n].getSeq(), n);
        EXPECT_EQ(read.getFrames()[n].isEnd(), n == 2U);
    }
    EXPECT_EQ(read.serialise(), written.serialise());

    // The voice is the AMBE part of the frames before the end frame.
    const AMBEFrames voice = read.getVoice();
    ASSERT_EQ(voice.size(), 2U);
    EXPECT_EQ(std::vector<unsigned char>(voice[0].begin(), voice[0].end()),
              std::vector<unsigned char>(WORD_FRAME_1, WORD_FRAME_1 + 9));
    EXPECT_EQ(std::vector<unsigned char>(voice[1].begin(), voice[1].end()),
              std::vector<unsigned char>(WORD_FRAME_2, WORD_FRAME_2 + 9));
}

TEST(VoicesDVTool, AcceptsARecordingCutBeforeItsEndFrame) {
    CDVToolFile file = recording();
    CDVToolFile cut;
    cut.setHeader(file.getHeader());
    cut.addFrame(file.getFrames()[0]);

    CDVToolFile read;
    wxString error;
    ASSERT_TRUE(read.parse(cut.serialise(), error)) << error;
    EXPECT_EQ(read.getVoice().size(), 1U);
}

TEST(VoicesDVTool, RefusesWhatIsNotAWholeRecording) {
    const std::vector<unsigned char> good = recording().serialise(); // 4 records
    const std::vector<unsigned char> header(good.begin() + HEADER_RECORD, good.begin() + FIRST_VOICE_RECORD);
    const std::vector<unsigned char> voice(good.begin() + FIRST_VOICE_RECORD,
                                           good.begin() + FIRST_VOICE_RECORD + VOICE_RECORD_LENGTH);
    const std::vector<unsigned char> end(good.end() - VOICE_RECORD_LENGTH, good.end());
    const std::vector<unsigned char> lead(good.begin(), good.begin() + HEADER_RECORD);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, "not a DVTOOL file: it does not begin with \"DVTOOL\""});
    cases.push_back({"bad magic",
                     concat(bytesOf("DVTOOX"), std::vector<unsigned char>(good.begin() + 6, good.end())),
                     "not a DVTOOL file: it does not begin with \"DVTOOL\""});
    cases.push_back({"magic only", bytesOf("DVTOOL"), "the file ends inside its record count"});
    cases.push_back(
        {"count cut", concat(bytesOf("DVTOOL"), {0x00, 0x00}), "the file ends inside its record count"});

    std::vector<unsigned char> noRecords = lead;
    setCount(noRecords, 0U);
    cases.push_back({"count 0", noRecords, "the record count is 0: no header and no voice frames"});

    std::vector<unsigned char> countTooHigh = good;
    setCount(countTooHigh, 5U);
    cases.push_back({"count above the records", countTooHigh,
                     "record 5 of 5: the file ends before the record (0 bytes left)"});

    std::vector<unsigned char> hugeCount = good;
    setCount(hugeCount, 0xFFFFFFFFU);
    cases.push_back(
        {"huge count", hugeCount, "record 5 of 4294967295: the file ends before the record (0 bytes left)"});

    std::vector<unsigned char> halfLength = concat(good, {0x1B});
    setCount(halfLength, 5U);
    cases.push_back(
        {"half a length", halfLength, "record 5 of 5: the file ends before the record (1 bytes left)"});

    std::vector<unsigned char> shortRecord(good.begin(), good.end() - 10);
    cases.push_back({"short record", shortRecord,
                     "record 4 of 4: its length says 27 bytes, but only 17 are left in the file"});

    std::vector<unsigned char> lyingHuge = good;
    lyingHuge[FIRST_VOICE_RECORD] = 0xFF;
    lyingHuge[FIRST_VOICE_RECORD + 1U] = 0xFF;
    cases.push_back({"length past the end", lyingHuge,
                     "record 2 of 4: its length says 65535 bytes, but only 85 are left in the file"});

    // A header datagram cut to the length of a voice frame, the length saying so.
    std::vector<unsigned char> headerAsVoice = lead;
    headerAsVoice.push_back(27U);
    headerAsVoice.push_back(0U);
    headerAsVoice.insert(headerAsVoice.end(), header.begin() + 2, header.begin() + 2 + 27);
    setCount(headerAsVoice, 1U);
    cases.push_back({"header with a voice length", headerAsVoice,
                     "record 1 of 1: its length says 27 bytes, but a header datagram is 56 bytes"});

    // A voice datagram padded to the length of a header.
    std::vector<unsigned char> voiceAsHeader = concat(lead, header);
    voiceAsHeader.push_back(56U);
    voiceAsHeader.push_back(0U);
    voiceAsHeader.insert(voiceAsHeader.end(), voice.begin() + 2, voice.end());
    voiceAsHeader.resize(voiceAsHeader.size() + 56U - 27U, 0x00U);
    setCount(voiceAsHeader, 2U);
    cases.push_back({"voice with a header length", voiceAsHeader,
                     "record 2 of 2: its length says 56 bytes, but a voice datagram is 27 bytes"});

    std::vector<unsigned char> oddLength = concat(lead, header);
    oddLength.insert(oddLength.end(), {30U, 0U});
    oddLength.resize(oddLength.size() + 30U, 0x00U);
    setCount(oddLength, 2U);
    cases.push_back({"odd length", oddLength,
                     "record 2 of 2: length 30 is neither a header (56 bytes) nor a voice frame (27 bytes)"});

    std::vector<unsigned char> notDsvt = good;
    notDsvt[FIRST_VOICE_RECORD + 2U] = 'X';
    cases.push_back({"not DSVT", notDsvt, "record 2 of 4: not a DSVT datagram"});

    std::vector<unsigned char> unknownType = good;
    unknownType[FIRST_VOICE_RECORD + 2U + 4U] = 0x30U;
    cases.push_back({"unknown type", unknownType, "record 2 of 4: unknown datagram type 0x30"});

    std::vector<unsigned char> noHeader = concat(lead, voice);
    setCount(noHeader, 1U);
    cases.push_back({"voice first", noHeader, "record 1 of 1: a voice frame where the header belongs"});

    std::vector<unsigned char> twoHeaders = concat(concat(concat(lead, header), voice), header);
    setCount(twoHeaders, 3U);
    cases.push_back({"second header", twoHeaders, "record 3 of 3: a second header"});

    std::vector<unsigned char> afterEnd = concat(good, voice);
    setCount(afterEnd, 5U);
    cases.push_back({"frame after the end", afterEnd, "record 5 of 5: a voice frame after the end frame"});

    cases.push_back(
        {"trailing bytes", concat(good, {1U, 2U, 3U}), "3 bytes follow the last of the 4 records"});

    for (const Case& c : cases) {
        CDVToolFile file = recording();
        const std::vector<unsigned char> before = file.serialise();
        wxString error;
        EXPECT_FALSE(file.parse(c.bytes, error)) << c.name;
        EXPECT_EQ(error, wxString(c.error)) << c.name;
        EXPECT_EQ(file.serialise(), before) << c.name << ": a refused file changed the recording";
    }
}

TEST(VoicesDVTool, FileErrorsNameTheFile) {
    TempDir dir;
    wxString error;
    CDVToolFile file;

    const std::string missing = dir.file("gone.dvtool");
    EXPECT_FALSE(file.read(missing, error));
    EXPECT_EQ(error, wxString(missing + ": cannot open: No such file or directory"));

    EXPECT_FALSE(file.read(dir.path(), error));
    EXPECT_EQ(error, wxString(dir.path() + ": not a regular file"));

    // A FIFO without a writer must be refused, not waited on.
    const std::string fifo = dir.file("fifo.dvtool");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.read(fifo, error));
    EXPECT_EQ(error, wxString(fifo + ": not a regular file"));

    const std::string huge = dir.write("huge.dvtool", "DVTOOL");
    ASSERT_EQ(::truncate(huge.c_str(), 16L * 1024L * 1024L + 1L), 0);
    EXPECT_FALSE(file.read(huge, error));
    EXPECT_EQ(error, wxString(huge + ": too large, 16777217 bytes (at most 16777216)"));

    const std::string bad = dir.write("bad.dvtool", "DVTOOX");
    EXPECT_FALSE(file.read(bad, error));
    EXPECT_EQ(error, wxString(bad + ": not a DVTOOL file: it does not begin with \"DVTOOL\""));

    EXPECT_FALSE(recording().write(dir.file("no/such/dir.dvtool"), error));
    EXPECT_TRUE(contains(error, dir.file("no/such/dir.dvtool") + ": cannot create: ")) << error;
}

TEST(VoicesDVTool, FileRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("word.dvtool");
    wxString error;
    ASSERT_TRUE(recording().write(path, error)) << error;

    CDVToolFile read;
    ASSERT_TRUE(read.read(path, error)) << error;
    EXPECT_EQ(read.serialise(), recording().serialise());
}
