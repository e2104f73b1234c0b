// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/SlowDataEncoder.h"

#include "ByteHex.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char* const FILLER_TRIPLE = "16 29 F5";
const unsigned char SCRAMBLER[3] = {0x70, 0x4F, 0x93};

using Getter = void (CSlowDataEncoder::*)(unsigned char*);

std::string next(CSlowDataEncoder& encoder, Getter getter) {
    unsigned char data[3];
    (encoder.*getter)(data);
    return toHex(data, 3U);
}

// The 60 bytes one superframe carries, descrambled: the encoder's buffer as it was built.
std::string superframe(CSlowDataEncoder& encoder, Getter getter) {
    std::vector<unsigned char> plain;
    for (unsigned int frame = 0U; frame < 20U; frame++) {
        unsigned char data[3];
        (encoder.*getter)(data);
        for (unsigned int i = 0U; i < 3U; i++)
            plain.push_back(static_cast<unsigned char>(data[i] ^ SCRAMBLER[i]));
    }
    return toHex(plain);
}

std::string textBlocks(const std::string& twenty) {
    std::string hex;
    for (unsigned int k = 0U; k < 4U; k++) {
        const unsigned char type = static_cast<unsigned char>(0x40U + k);
        hex += toHex(&type, 1U) + " ";
        hex += toHex(reinterpret_cast<const unsigned char*>(twenty.data()) + 5U * k, 5U) + " ";
    }
    return hex + hexRun(0x66, 36);
}

CHeaderData q0test() {
    CHeaderData header;
    header.setRptCall2(wxT("Q0TEST B"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setYourCall(wxT("CQCQCQ  "));
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    return header;
}

} // namespace

TEST(SlowDataEncoderTest, TextBufferAndTriples) {
    CSlowDataEncoder encoder;
    encoder.setTextData(wxT("It is 12:00"));

    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "30 06 E7");
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "50 26 E0");
    for (unsigned int call = 3U; call <= 8U; call++)
        next(encoder, &CSlowDataEncoder::getTextData);
    for (unsigned int call = 9U; call <= 20U; call++)
        EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), FILLER_TRIPLE) << "call " << call;
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "30 06 E7") << "call 21";

    encoder.sync();
    EXPECT_EQ(superframe(encoder, &CSlowDataEncoder::getTextData),
              "40 49 74 20 69 73 41 20 31 32 3A 30 42 30 20 20 20 20 43 20 20 20 20 20 " + hexRun(0x66, 36));
}

TEST(SlowDataEncoderTest, TextIsMadeTwentyCharactersLong) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "C");

    const struct {
        wxString input;
        std::string twenty;
    } cases[] = {
        {wxT(""), std::string(20, ' ')},
        {wxT("It is 12:00"), "It is 12:00         "},
        {wxT("exactly twenty chars"), "exactly twenty chars"},
        {wxT("twenty-five characters!!!"), "twenty-five characte"},
        {wxString::FromUTF8("Zeit \xC3\xA4\xC3\xB6\xC3\xBC"), "Zeit ???            "},
    };
    CSlowDataEncoder encoder;
    for (const auto& c : cases) {
        encoder.setTextData(c.input);
        EXPECT_EQ(superframe(encoder, &CSlowDataEncoder::getTextData), textBlocks(c.twenty))
            << "<" << c.input.utf8_str() << ">";
    }

    std::setlocale(LC_ALL, saved.c_str());
}

TEST(SlowDataEncoderTest, HeaderBuffer) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), "25 4F 93");

    encoder.sync();
    const std::string expected = "55 00 00 00 51 30 " // flags, RPT2 "Q0"
                                 "55 54 45 53 54 20 " // "TEST "
                                 "55 42 51 30 54 45 " // "B", RPT1 "Q0TE"
                                 "55 53 54 20 47 43 " // "ST G", YOUR "C"
                                 "55 51 43 51 43 51 " // "QCQCQ"
                                 "55 20 20 51 30 54 " // "  ", MY1 "Q0T"
                                 "55 45 53 54 20 20 " // "EST  "
                                 "55 54 49 4D 45 E8 " // MY2 "TIME", check byte 1
                                 "51 6B 66 66 66 66 " // check byte 2
                                 "66 66 66 66 66 66";
    EXPECT_EQ(superframe(encoder, &CSlowDataEncoder::getHeaderData), expected);
}

TEST(SlowDataEncoderTest, HeaderCopyMatchesTheG2RadioHeader) {
    CHeaderData header;
    header.setRptCall2(wxT("Q0XYZ B"));
    header.setRptCall1(wxT("Q0XYZ G"));
    header.setYourCall(wxT("CQCQCQ"));
    header.setMyCall1(wxT("Q0XYZ"));
    header.setMyCall2(wxT("INFO"));
    unsigned char g2[56];
    ASSERT_EQ(header.getG2Data(g2, 56U, true), 56U);

    CSlowDataEncoder encoder;
    encoder.setHeaderData(header);
    const std::vector<unsigned char> plain = fromHex(superframe(encoder, &CSlowDataEncoder::getHeaderData));

    std::vector<unsigned char> radioHeader;
    for (unsigned int block = 0U; block < 9U; block++) {
        const unsigned int count = block < 8U ? 5U : 1U;
        EXPECT_EQ(plain[6U * block], 0x50U | count) << "block " << block;
        radioHeader.insert(radioHeader.end(), plain.begin() + 6U * block + 1U,
                           plain.begin() + 6U * block + 1U + count);
    }
    EXPECT_EQ(toHex(radioHeader), toHex(g2 + 15, 41U));
}

TEST(SlowDataEncoderTest, FillerWithoutBuffers) {
    CSlowDataEncoder encoder;
    for (unsigned int call = 0U; call < 25U; call++) {
        EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), FILLER_TRIPLE);
        EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), FILLER_TRIPLE);
    }

    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));
    encoder.clearHeaderData();
    for (unsigned int call = 0U; call < 20U; call++)
        EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), FILLER_TRIPLE);
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "30 06 E7");

    encoder.clearTextData();
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), FILLER_TRIPLE);

    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));
    encoder.reset();
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), FILLER_TRIPLE);
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), FILLER_TRIPLE);
}

TEST(SlowDataEncoderTest, PositionsAreIndependentAndSyncResetsBoth) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(q0test());
    encoder.setTextData(wxT("It is 12:00"));

    next(encoder, &CSlowDataEncoder::getTextData);
    next(encoder, &CSlowDataEncoder::getTextData);
    next(encoder, &CSlowDataEncoder::getTextData);
    // Drawing text did not move the header position.
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), "25 4F 93");
    next(encoder, &CSlowDataEncoder::getHeaderData);

    encoder.sync();
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "30 06 E7");
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), "25 4F 93");
}

TEST(SlowDataEncoderTest, NewDataRestartsItsPosition) {
    CSlowDataEncoder encoder;
    encoder.setHeaderData(CHeaderData());
    encoder.setTextData(wxT("first text"));
    for (unsigned int call = 0U; call < 5U; call++) {
        next(encoder, &CSlowDataEncoder::getHeaderData);
        next(encoder, &CSlowDataEncoder::getTextData);
    }

    encoder.setHeaderData(q0test());
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getHeaderData), "25 4F 93");
    // The text position was left where it was: bytes 15 to 17, three spaces of block 2.
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "50 6F B3");

    encoder.setTextData(wxT("It is 12:00"));
    EXPECT_EQ(next(encoder, &CSlowDataEncoder::getTextData), "30 06 E7");
}
