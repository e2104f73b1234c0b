// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/SlowDataDecoder.h"

#include "dstar/SlowDataEncoder.h"

#include "ByteHex.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// XORed onto the three slow data bytes of a frame. XOR undoes itself, so the same bytes scramble
// in these helpers and unscramble in the decoder.
const unsigned char SCRAMBLER[3] = {0x70, 0x4F, 0x93};

enum class Kind { HEADER, TEXT };

// Frames as a transmission carries them: after each sync frame, 20 frames of one kind.
struct Frame {
    // Held as sent, that is scrambled, except in sync frames, which carry the plain sync bytes.
    unsigned char data[3];
    unsigned int seq;
};

// Each superframe adds 21 frames, the sync frame and numbers 1 to 20, so tests can find a frame by
// index. In the first superframe the index equals the number; text frame 15 of a {HEADER, TEXT}
// transmission is at 21 + 15 = 36.
std::vector<Frame> transmission(CSlowDataEncoder& encoder, const std::vector<Kind>& superframes) {
    std::vector<Frame> frames;
    for (Kind kind : superframes) {
        Frame sync = {{DATA_SYNC_BYTES[0], DATA_SYNC_BYTES[1], DATA_SYNC_BYTES[2]}, 0U};
        frames.push_back(sync);
        // Called once per superframe, before its first data frame is fetched, to keep the encoder
        // in step with the sync frame just added.
        encoder.sync();
        for (unsigned int seq = 1U; seq <= 20U; seq++) {
            Frame frame;
            frame.seq = seq;
            if (kind == Kind::HEADER)
                encoder.getHeaderData(frame.data);
            else
                encoder.getTextData(frame.data);
            frames.push_back(frame);
        }
    }
    return frames;
}

// Does not reset the decoder, so several calls in a row act as one continuing reception. Some
// tests rely on this to send a transmission in parts.
void feed(CSlowDataDecoder& decoder, const std::vector<Frame>& frames) {
    for (const Frame& frame : frames)
        decoder.addData(frame.data, frame.seq);
}

// Sends one plain 6-byte block in the frames firstSeq and firstSeq + 1.
void feedBlock(CSlowDataDecoder& decoder, const unsigned char* block, unsigned int firstSeq) {
    // The scrambler starts again in each frame, so bytes 0 and 3 of the block are both XORed with
    // its first byte. firstSeq has to be odd, because the decoder pairs frames 1 and 2, 3 and 4,
    // up to 19 and 20.
    for (unsigned int half = 0U; half < 2U; half++) {
        unsigned char data[3];
        for (unsigned int i = 0U; i < 3U; i++)
            data[i] = static_cast<unsigned char>(block[3U * half + i] ^ SCRAMBLER[i]);
        decoder.addData(data, firstSeq + half);
    }
}

std::string headerOf(const CSlowDataDecoder& decoder) {
    unsigned char header[RADIO_HEADER_LENGTH_BYTES];
    // getHeader returns 0 while no header is held. The text "none" can't be mistaken for hex
    // digits in a comparison.
    if (decoder.getHeader(header, RADIO_HEADER_LENGTH_BYTES) != RADIO_HEADER_LENGTH_BYTES)
        return "none";
    return toHex(header, RADIO_HEADER_LENGTH_BYTES);
}

// Builds the reference from the G2 form of the same header: the radio header is its last 41 bytes,
// from offset 15 to 55, with the two check bytes at the end.
std::string g2RadioHeader(const CHeaderData& header) {
    unsigned char g2[56];
    // EXPECT rather than ASSERT, since the fatal macros return without a value and don't compile
    // in a function that returns a string.
    EXPECT_EQ(header.getG2Data(g2, 56U, true), 56U);
    return toHex(g2 + 15, RADIO_HEADER_LENGTH_BYTES);
}

std::string text(const wxString& value) {
    return std::string(value.utf8_str());
}

// The callsigns already have their full width, 8 characters and 4 for the second own call, so
// padding plays no part in the tests that use this header.
CHeaderData q0test() {
    CHeaderData header;
    header.setRptCall2(wxT("Q0TEST B"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setYourCall(wxT("CQCQCQ  "));
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    return header;
}

// Non-ASCII characters narrow to '?' in the C locale; these tests pin that locale.
class SlowDataDecoderTest : public ::testing::Test {
protected:
    // The locale belongs to the whole process, so it is kept here and put back in TearDown for the
    // tests that follow.
    std::string m_savedLocale;

    void SetUp() override {
        // A null locale only queries. The result must be copied before the next setlocale call,
        // which may overwrite the string it points to.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_savedLocale = previous != nullptr ? previous : "C";
        std::setlocale(LC_ALL, "C");
    }

    void TearDown() override { std::setlocale(LC_ALL, m_savedLocale.c_str()); }
};

} // namespace

TEST_F(SlowDataDecoderTest, RecoversWhatTheEncoderSends) {
    const struct {
        const char* name;
        wxString myCall1, myCall2, yourCall, rptCall1, rptCall2, text;
        // Four blocks of five characters make the text exactly 20 long: shorter texts are padded
        // with spaces and longer ones cut. "Es ist zwölf Uhr und fünf" ends after "und", with one
        // '?' for the umlaut.
        std::string expectedText;
    } cases[] = {
        {"short", wxT("Q0T"), wxT(""), wxT("CQ"), wxT("Q0T G"), wxT("Q0T B"), wxT("Hi"),
         "Hi                  "},
        {"exact", wxT("Q0TEST  "), wxT("TIME"), wxT("CQCQCQ  "), wxT("Q0TEST G"), wxT("Q0TEST B"),
         wxT("It is 12:00 exactly."), "It is 12:00 exactly."},
        {"too long", wxT("ABCDEFGHIJK"), wxT("TIMES"), wxT("CQCQCQCQCQ"), wxT("RPT1RPT1X"), wxT("RPT2RPT2X"),
         wxT("Es ist zwölf Uhr und fünf"), "Es ist zw?lf Uhr und"},
        {"non-ASCII",
         wxString::FromUTF8("DL\xC3\x84"
                            "1"),
         wxString::FromUTF8("\xC3\x9F"), wxT("CQCQCQ"), wxT("DB0A   G"), wxT("DB0A   B"),
         wxString::FromUTF8("Zeit \xC3\xA4\xC3\xB6\xC3\xBC"), "Zeit ???            "},
        {"empty", wxT(""), wxT(""), wxT(""), wxT(""), wxT(""), wxT(""), std::string(20, ' ')},
    };
    for (const auto& c : cases) {
        CHeaderData header;
        header.setMyCall1(c.myCall1);
        header.setMyCall2(c.myCall2);
        header.setYourCall(c.yourCall);
        header.setRptCall1(c.rptCall1);
        header.setRptCall2(c.rptCall2);

        CSlowDataEncoder encoder;
        encoder.setHeaderData(header);
        encoder.setTextData(c.text);

        CSlowDataDecoder decoder;
        // Text is sent on both sides of the header, so each kind of block arrives while data of
        // the other kind is held, and neither may disturb the other.
        feed(decoder, transmission(encoder, {Kind::TEXT, Kind::HEADER, Kind::TEXT}));

        ASSERT_TRUE(decoder.hasText()) << c.name;
        EXPECT_EQ(text(decoder.getText()), c.expectedText) << c.name;
        ASSERT_TRUE(decoder.hasHeader()) << c.name;
        EXPECT_TRUE(decoder.isHeaderValid()) << c.name;
        // Compares all 41 bytes, so the padding and cutting of the callsigns must match the G2
        // form, check bytes included.
        EXPECT_EQ(headerOf(decoder), g2RadioHeader(header)) << c.name;
    }
}

TEST_F(SlowDataDecoderTest, CorruptedHeaderFailsItsCheck) {
    // Frame 4 carries buffer bytes 9 to 11: radio header bytes 7 to 9 (inside RPT2).
    const struct {
        const char* name;
        // Frame n carries buffer bytes 3(n - 1) to 3(n - 1) + 2, and each 6-byte block starts with
        // a type byte that is not part of the header. Frame 16, byte 2 is buffer byte 47, in the
        // block starting at 42, which makes it header byte 39, the first check byte. Frame 17,
        // byte 1 is buffer byte 49 and header byte 40, the last one.
        unsigned int seq;
        unsigned int byte;
    } cases[] = {{"callsign byte", 4U, 1U}, {"check byte", 16U, 2U}, {"last check byte", 17U, 1U}};
    for (const auto& c : cases) {
        CSlowDataEncoder encoder;
        encoder.setHeaderData(q0test());
        std::vector<Frame> frames = transmission(encoder, {Kind::HEADER});
        // Flipping a bit in the scrambled byte flips the same bit in the plain one, so the block
        // types stay intact and just one header bit is wrong.
        frames[c.seq].data[c.byte] ^= 0x01U;

        CSlowDataDecoder decoder;
        feed(decoder, frames);
        // hasHeader only says that 41 bytes arrived in the right shape. Whether they pass the
        // check is left to isHeaderValid, so a damaged copy is still held and can be read.
        ASSERT_TRUE(decoder.hasHeader()) << c.name;
        EXPECT_FALSE(decoder.isHeaderValid()) << c.name;
        EXPECT_NE(headerOf(decoder), g2RadioHeader(q0test())) << c.name;
    }
}

TEST_F(SlowDataDecoderTest, ACopyWithALostFrameIsNotTaken) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));
    std::vector<Frame> frames = transmission(encoder, {Kind::HEADER, Kind::TEXT});
    // Frame 5 is the first half of a block. Without it that block is lost and the copy falls five
    // bytes short of 41.
    frames.erase(frames.begin() + 5);  // header frame 5
    // The first erase moved everything behind it down by one, so index 35 is the former 36 = 21 +
    // 15. The order of the two lines matters.
    frames.erase(frames.begin() + 35); // text frame 15 (block 7: filler)

    CSlowDataDecoder decoder;
    feed(decoder, frames);
    EXPECT_FALSE(decoder.hasHeader());
    EXPECT_EQ(headerOf(decoder), "none");
    // The four text blocks travel in frames 1 to 8, so a loss in frame 15 doesn't touch them.
    EXPECT_TRUE(decoder.hasText());

    // The broken copy must leave nothing behind that spoils the next complete one.
    feed(decoder, transmission(encoder, {Kind::HEADER}));
    EXPECT_TRUE(decoder.isHeaderValid());
    EXPECT_EQ(headerOf(decoder), g2RadioHeader(q0test()));
}

TEST_F(SlowDataDecoderTest, JoiningInTheMiddleOfASuperframe) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));
    const std::vector<Frame> frames = transmission(encoder, {Kind::HEADER, Kind::TEXT, Kind::HEADER});

    // Starting with the second half of a block (frame 8) and then mid-header.
    CSlowDataDecoder decoder;
    // Frame 8 has lost its partner, frame 7, and must not be paired with frame 9. The blocks from
    // frame 9 on are whole, but they are only the later part of the header.
    feed(decoder, std::vector<Frame>(frames.begin() + 8, frames.begin() + 21));
    EXPECT_FALSE(decoder.hasHeader());
    // Continues at the sync frame of the text superframe. The header blocks gathered so far must
    // not be joined with those of the third superframe.
    feed(decoder, std::vector<Frame>(frames.begin() + 21, frames.end()));
    EXPECT_TRUE(decoder.isHeaderValid());
    EXPECT_EQ(headerOf(decoder), g2RadioHeader(q0test()));
    EXPECT_EQ(text(decoder.getText()), "It is 12:00         ");
}

TEST_F(SlowDataDecoderTest, TextNeedsAllFourBlocksInAnyOrder) {
    const unsigned char blocks[4][6] = {{0x40, 'I', 't', ' ', 'i', 's'},
                                        {0x41, ' ', '1', '2', ':', '0'},
                                        {0x42, '0', ' ', 'a', 'm', ' '},
                                        {0x43, 'n', 'o', 'w', '.', '.'}};
    CSlowDataDecoder decoder;
    // The low digit of the type gives the place in the message: block n fills characters 5n to 5n
    // + 4, so the order of arrival doesn't matter.
    feedBlock(decoder, blocks[3], 1U);
    feedBlock(decoder, blocks[1], 3U);
    feedBlock(decoder, blocks[0], 5U);
    EXPECT_FALSE(decoder.hasText());
    // Three of four blocks are not shown as a partial text; the result stays empty until the last
    // one is in.
    EXPECT_EQ(text(decoder.getText()), "");

    // Frames 7 to 10 are skipped. Gaps between blocks are allowed, in contrast to gaps inside one.
    feedBlock(decoder, blocks[2], 11U);
    EXPECT_TRUE(decoder.hasText());
    EXPECT_EQ(text(decoder.getText()), "It is 12:00 am now..");

    // A later block replaces its part of the message.
    const unsigned char changed[6] = {0x43, 'l', 'a', 't', 'e', 'r'};
    // Type 0x43 covers characters 15 to 19, so only "now.." changes and the text stays available
    // throughout.
    feedBlock(decoder, changed, 13U);
    EXPECT_EQ(text(decoder.getText()), "It is 12:00 am later");

    decoder.reset();
    EXPECT_FALSE(decoder.hasText());
    EXPECT_EQ(text(decoder.getText()), "");
}

TEST_F(SlowDataDecoderTest, BlocksArePairedOnlyFromConsecutiveFrames) {
    const unsigned char block[6] = {0x40, 'a', 'b', 'c', 'd', 'e'};
    unsigned char first[3], second[3];
    for (unsigned int i = 0U; i < 3U; i++) {
        first[i] = static_cast<unsigned char>(block[i] ^ SCRAMBLER[i]);
        second[i] = static_cast<unsigned char>(block[3U + i] ^ SCRAMBLER[i]);
    }
    // With these three blocks delivered, only block 0x40 is missing, and hasText tells directly
    // whether the two halves under test were joined.
    const unsigned char rest[3][6] = {
        {0x41, ' ', ' ', ' ', ' ', ' '}, {0x42, ' ', ' ', ' ', ' ', ' '}, {0x43, ' ', ' ', ' ', ' ', ' '}};

    // Being consecutive is necessary but not sufficient: the first number must also be odd and the
    // second at most 20. So 2 and 3 fail, as do 21 and 22. With the end flag left in, 0x41 is
    // simply 65 and out of range, as the decoder doesn't mask it.
    const struct {
        const char* name;
        unsigned int firstSeq;
        unsigned int secondSeq;
        bool sync;
        bool taken;
    } cases[] = {
        {"consecutive", 1U, 2U, false, true},
        {"consecutive late in the superframe", 19U, 20U, false, true},
        {"frame between lost", 1U, 4U, false, false},
        {"halves swapped", 2U, 3U, false, false},
        {"sync in between", 1U, 2U, true, false},
        {"beyond the superframe", 21U, 22U, false, false},
        {"end flag left in", 0x41U, 0x42U, false, false},
    };
    for (const auto& c : cases) {
        CSlowDataDecoder decoder;
        for (unsigned int k = 0U; k < 3U; k++)
            feedBlock(decoder, rest[k], 5U + 2U * k);
        decoder.addData(first, c.firstSeq);
        // A sync frame starts a new superframe, so a half block waiting from before it must be
        // dropped, even though frame 2 follows frame 1 by number.
        if (c.sync)
            decoder.addData(DATA_SYNC_BYTES, 0U);
        decoder.addData(second, c.secondSeq);
        EXPECT_EQ(decoder.hasText(), c.taken) << c.name;
    }
}

TEST_F(SlowDataDecoderTest, MalformedHeaderBlocksAreNotTaken) {
    // In a header block the low digit of the type counts the bytes used, up to 5. A proper header
    // is eight full blocks and one with a single byte, 8 * 5 + 1 = 41.
    const std::vector<unsigned char> eight(8U, 0x55);
    // Takes the vector by value, so extending it leaves the shared list of eight unchanged for the
    // next row.
    auto after = [](std::vector<unsigned char> types, std::initializer_list<unsigned char> more) {
        types.insert(types.end(), more);
        return types;
    };
    const struct {
        const char* name;
        // Most rows miss the total of 41, for example 40 with a closing 0x50 or 42 with 0x52. The
        // two opening blocks hit it, with 15 + 5 * 5 + 1 and 6 + 7 * 5, so they can only be turned
        // down by checking the count itself.
        std::vector<unsigned char> types;
    } cases[] = {
        {"closing block of count 0", after(eight, {0x50})},
        {"closing block claiming 6", after(eight, {0x56})},
        {"closing block claiming 15", after(eight, {0x5F})},
        {"closing block too long", after(eight, {0x52})},
        {"one full block too few", after(std::vector<unsigned char>(7U, 0x55), {0x51})},
        {"one full block too many", after(std::vector<unsigned char>(9U, 0x55), {0x51})},
        // Counts above 5 would add bytes the block does not have and make these add up to 41.
        {"opening block claiming 15", {0x5F, 0x55, 0x55, 0x55, 0x55, 0x55, 0x51}},
        {"opening block claiming 6", {0x56, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
    };
    for (const auto& c : cases) {
        CSlowDataDecoder decoder;
        unsigned int seq = 1U;
        for (unsigned char type : c.types) {
            const unsigned char block[6] = {type, 1, 2, 3, 4, 5};
            feedBlock(decoder, block, seq);
            // Steps through the odd numbers 1 to 19 and then back to 1. The longest row has ten
            // blocks, which just fill frames 1 to 20.
            seq = seq + 2U > 20U ? 1U : seq + 2U;
        }
        EXPECT_FALSE(decoder.hasHeader()) << c.name;
        EXPECT_EQ(headerOf(decoder), "none") << c.name;
    }

    // The same shape with a correct closing block is taken, even though its check fails.
    CSlowDataDecoder decoder;
    for (unsigned int k = 0U; k < 8U; k++) {
        const unsigned char full[6] = {0x55, 1, 2, 3, 4, 5};
        feedBlock(decoder, full, 1U + 2U * k);
    }
    // Only the 6 belongs to the header, as the type counts one byte. The four 0x66 bytes are
    // filler.
    const unsigned char last[6] = {0x51, 6, 0x66, 0x66, 0x66, 0x66};
    feedBlock(decoder, last, 17U);
    EXPECT_TRUE(decoder.hasHeader());
    // The header bytes are made up, so their last two don't match the check over the rest.
    EXPECT_FALSE(decoder.isHeaderValid());
}

TEST_F(SlowDataDecoderTest, TextBlockNumbersBeyondThreeAreIgnored) {
    CSlowDataDecoder decoder;
    // If the decoder looked only at the low two bits, 0x44 to 0x47 would pass for blocks 0 to 3
    // and complete a text of x's.
    for (unsigned char type = 0x44; type <= 0x4F; type++) {
        const unsigned char block[6] = {type, 'x', 'x', 'x', 'x', 'x'};
        feedBlock(decoder, block, 1U);
    }
    EXPECT_FALSE(decoder.hasText());

    const unsigned char blocks[4][6] = {{0x40, 'T', 'i', 'm', 'e', ' '},
                                        {0x41, 'i', 's', ' ', '0', '9'},
                                        {0x42, ':', '4', '5', ' ', ' '},
                                        {0x43, ' ', ' ', ' ', ' ', '!'}};
    for (unsigned int k = 0U; k < 4U; k++)
        feedBlock(decoder, blocks[k], 1U + 2U * k);
    EXPECT_TRUE(decoder.hasText());
    // No 'x' may remain from the blocks that were ignored.
    EXPECT_EQ(text(decoder.getText()), "Time is 09:45      !");
}

TEST_F(SlowDataDecoderTest, HeaderCopyNeedsRoom) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    CSlowDataDecoder decoder;
    feed(decoder, transmission(encoder, {Kind::HEADER}));

    unsigned char buffer[RADIO_HEADER_LENGTH_BYTES];
    std::memset(buffer, 0xAA, sizeof(buffer));
    // One byte of room too few must give 0 and leave the buffer alone, not a cut-off header.
    EXPECT_EQ(decoder.getHeader(buffer, RADIO_HEADER_LENGTH_BYTES - 1U), 0U);
    EXPECT_EQ(toHex(buffer, sizeof(buffer)), hexRun(0xAA, sizeof(buffer)));
    EXPECT_EQ(decoder.getHeader(buffer, RADIO_HEADER_LENGTH_BYTES), RADIO_HEADER_LENGTH_BYTES);

    decoder.reset();
    EXPECT_FALSE(decoder.hasHeader());
    EXPECT_FALSE(decoder.isHeaderValid());
    EXPECT_EQ(headerOf(decoder), "none");
}

// Random bytes and sequence numbers (some far out of range) must leave the decoder consistent
// and able to decode a proper transmission afterwards; the sanitizer build checks the bounds.
// Mostly the frames run through superframes in order and the type bytes favour header and
// text blocks, so that the garbage also reaches the completion paths.
TEST_F(SlowDataDecoderTest, SurvivesGarbage) {
    CSlowDataDecoder decoder;
    // A fixed seed makes the sequence the same in each run, so a failure can be repeated.
    unsigned int state = 12345U;
    auto random = [&state]() {
        // Unsigned arithmetic wraps by definition, which the generator needs. The result is taken
        // from the upper bits, because the low bits of such a generator repeat after short
        // periods, and lies between 0 and 32767.
        state = state * 1103515245U + 12345U;
        return (state >> 16) & 0x7FFFU;
    };
    auto typeByte = [&random]() {
        // Out of 100 picks, about 60 give a full header block, 10 a header block of random count,
        // 15 a text block of random number and 15 an arbitrary byte. Uniform bytes would hardly
        // ever line up eight times 0x55.
        const unsigned int pick = random() % 100U;
        if (pick < 60U)
            return 0x55U;
        if (pick < 70U)
            return 0x50U | (random() & 0x0FU);
        if (pick < 85U)
            return 0x40U | (random() & 0x0FU);
        return random() & 0xFFU;
    };

    unsigned int headers = 0U;
    unsigned int texts = 0U;
    unsigned int cursor = 0U;
    for (unsigned int i = 0U; i < 300000U; i++) {
        unsigned char data[3];
        for (unsigned char& byte : data)
            byte = static_cast<unsigned char>(random());

        unsigned int seq = cursor;
        // Runs through 0 to 20 and, about once in 50 frames, skips a number as if a frame had been
        // lost.
        cursor = (cursor + 1U + (random() % 50U == 0U ? 1U : 0U)) % 21U;
        // One frame in 40 gets a number from 0 to 23, slightly out of range at most, and one in 40
        // a number of up to 32767 * 65537, far outside it. The cursor is not affected, so the
        // order resumes with the next frame.
        const unsigned int disorder = random() % 40U;
        if (disorder == 0U)
            seq = random() % 24U;
        else if (disorder == 1U)
            seq = random() * 65537U;
        // Odd frames open a block, so their first byte is the type. It is scrambled here so that
        // the decoder sees the chosen value after unscrambling.
        if (seq % 2U == 1U)
            data[0] = static_cast<unsigned char>(typeByte() ^ SCRAMBLER[0]);
        decoder.addData(data, seq);

        unsigned char header[RADIO_HEADER_LENGTH_BYTES];
        const unsigned int length = decoder.getHeader(header, RADIO_HEADER_LENGTH_BYTES);
        // These three must hold after each frame: a header can be copied exactly when one is
        // reported, a valid header is also a present one, and the text is either complete or
        // empty.
        ASSERT_EQ(length, decoder.hasHeader() ? RADIO_HEADER_LENGTH_BYTES : 0U);
        ASSERT_TRUE(!decoder.isHeaderValid() || decoder.hasHeader());
        ASSERT_EQ(decoder.getText().length(), decoder.hasText() ? 20U : 0U);
        // Ends one of 300 rounds. Counting right before the reset means that each round has to
        // complete a header or text anew to be counted.
        if (i % 1000U == 999U) {
            headers += decoder.hasHeader() ? 1U : 0U;
            texts += decoder.hasText() ? 1U : 0U;
            decoder.reset();
        }
    }
    // Guards the test itself: with a count of zero the garbage would never have reached the
    // completion code and the checks above would prove little.
    EXPECT_GT(headers, 0U);
    EXPECT_GT(texts, 0U);

    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));
    // The last round ends at i = 299999 with a reset, so this transmission meets a decoder that
    // has been reset after garbage rather than a newly built one.
    feed(decoder, transmission(encoder, {Kind::HEADER, Kind::TEXT}));
    EXPECT_TRUE(decoder.isHeaderValid());
    EXPECT_EQ(headerOf(decoder), g2RadioHeader(q0test()));
    EXPECT_EQ(text(decoder.getText()), "It is 12:00         ");
}
