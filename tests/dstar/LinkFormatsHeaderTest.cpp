// SPDX-License-Identifier: GPL-2.0-or-later
// Header datagrams of the other D-STAR links: exact bytes, check bytes, refusals.
#include "LinkFormatsSamples.h"

#include "support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace linkformats;

const unsigned int BUFFER_LENGTH = 80U;
const unsigned char SENTINEL = 0xAAU;

std::vector<std::string> messages(const LogCapture& log) {
    std::vector<std::string> texts;
    for (const CapturedRecord& record : log.records()) {
        EXPECT_EQ(record.level, static_cast<wxLogLevel>(wxLOG_Message)) << record.text;
        texts.push_back(record.text);
    }
    return texts;
}

// Golden datagrams, built by hand from the offset tables of each format.
struct HeaderGolden {
    const char* name;
    unsigned char flag1, flag2, flag3;
    bool check;
    std::function<unsigned int(const CHeaderData&, unsigned char*, unsigned int, bool)> write;
    std::string expected;
};

void PrintTo(const HeaderGolden& golden, std::ostream* os) {
    *os << golden.name;
}

const std::string CALLS = SAMPLE_CALLSIGNS_HEX;

const std::vector<HeaderGolden> HEADER_GOLDENS = {
    {"G2", 0x00, 0x00, 0x00, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getG2Data(d, n, c); },
     "44 53 56 54 10 00 15 09 20 "
     "11 22 33 "   // bands
     "12 34 "      // stream id, high first
     "80 "         // marker
     "00 00 00 " + // flags
         CALLS +
         " E8 6B"},
    // DExtra and D-Plus send the flags as zero, check bytes included, and the id low first.
    {"DExtra", 0xF1, 0xF2, 0xF3, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDExtraData(d, n, c); },
     "44 53 56 54 10 00 00 00 20 "
     "11 22 33 "
     "34 12 "
     "80 "
     "00 00 00 " +
         CALLS + " E8 6B"},
    {"DPlus", 0xF1, 0xF2, 0xF3, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDPlusData(d, n, c); },
     "3A 80 "
     "44 53 56 54 10 00 00 00 20 "
     "11 22 33 "
     "34 12 "
     "80 "
     "00 00 00 " +
         CALLS + " E8 6B"},
    {"DPlusUnchecked", 0xF1, 0xF2, 0xF3, false,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDPlusData(d, n, c); },
     "3A 80 44 53 56 54 10 00 00 00 20 11 22 33 34 12 80 00 00 00 " + CALLS + " FF FF"},
    {"DSTR", 0x00, 0x00, 0x00, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSTRData(d, n, c); },
     "44 53 54 52 "
     "BE EF " // link sequence, high first
     "73 12 00 30 20 "
     "11 22 33 "
     "12 34 "
     "80 "
     "00 00 00 " +
         CALLS + " E8 6B"},
    {"DSTRFlags", 0xF1, 0xF2, 0xF3, false,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSTRData(d, n, c); },
     "44 53 54 52 BE EF 73 12 00 30 20 11 22 33 12 34 80 F1 F2 F3 " + CALLS + " FF FF"},
    {"DSRP", 0x00, 0x00, 0x00, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSRPData(d, n, c); },
     "44 53 52 50 20 "
     "12 34 "
     "00 "
     "00 00 00 " +
         CALLS + " E8 6B"},
    {"DSRPFlags", 0xF1, 0xF2, 0xF3, false,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getDSRPData(d, n, c); },
     "44 53 52 50 20 12 34 00 F1 F2 F3 " + CALLS + " FF FF"},
    {"RadioHeader", 0x00, 0x00, 0x00, true,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getRadioHeader(d, n, c); },
     "00 00 00 " + CALLS + " E8 6B"},
    // Without check bytes the bare header stops before them.
    {"RadioHeaderUnchecked", 0xF1, 0xF2, 0xF3, false,
     [](const CHeaderData& h, unsigned char* d, unsigned int n, bool c) { return h.getRadioHeader(d, n, c); },
     "F1 F2 F3 " + CALLS},
};

class LinkFormatsHeaderGoldenTest : public ::testing::TestWithParam<HeaderGolden> {};

TEST_P(LinkFormatsHeaderGoldenTest, WritesExactlyTheDocumentedBytes) {
    const HeaderGolden& golden = GetParam();
    CHeaderData header = sampleHeader();
    header.setFlags(golden.flag1, golden.flag2, golden.flag3);

    unsigned char buffer[BUFFER_LENGTH];
    std::memset(buffer, SENTINEL, BUFFER_LENGTH);
    const std::vector<unsigned char> expected = fromHex(golden.expected);

    const unsigned int length = golden.write(header, buffer, BUFFER_LENGTH, golden.check);

    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(toHex(buffer, length), toHex(expected));
    EXPECT_EQ(toHex(buffer + length, BUFFER_LENGTH - length), hexRun(SENTINEL, BUFFER_LENGTH - length));
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkFormatsHeaderGoldenTest, ::testing::ValuesIn(HEADER_GOLDENS),
                         [](const ::testing::TestParamInfo<HeaderGolden>& info) { return info.param.name; });

TEST(LinkFormatsHeaderTest, EmbeddedHeaderPartsWriteOnlyBytes4To42) {
    CHeaderData header = sampleHeader();
    header.setFlags(0xF1U, 0xF2U, 0xF3U);

    unsigned char dcs[100];
    std::memset(dcs, SENTINEL, sizeof(dcs));
    header.getDCSData(dcs, sizeof(dcs));
    EXPECT_EQ(toHex(dcs, sizeof(dcs)),
              hexRun(SENTINEL, 4U) + " F1 F2 F3 " + CALLS + " " + hexRun(SENTINEL, 57U));

    // CCS carries no flags: bytes 4 to 6 are left for the frame, which zeroes them.
    unsigned char ccs[100];
    std::memset(ccs, SENTINEL, sizeof(ccs));
    header.getCCSData(ccs, sizeof(ccs));
    EXPECT_EQ(toHex(ccs, sizeof(ccs)), hexRun(SENTINEL, 7U) + " " + CALLS + " " + hexRun(SENTINEL, 57U));
}

TEST(LinkFormatsHeaderTest, ReadsAG2HeaderDatagram) {
    const std::vector<unsigned char> datagram =
        fromHex("44 53 56 54 10 00 15 09 20 00 02 01 12 34 80 00 00 00 " + CALLS + " E8 6B");
    CHeaderData header = otherHeader();

    ASSERT_TRUE(header.setG2Data(datagram.data(), 56U, true, address("127.0.0.9"), 40000U));

    EXPECT_EQ(header.getId(), 0x1234U);
    EXPECT_EQ(header.getBand1(), 0x00U);
    EXPECT_EQ(header.getBand2(), 0x02U);
    EXPECT_EQ(header.getBand3(), 0x01U);
    EXPECT_EQ(header.getFlag1(), 0x00U);
    EXPECT_EQ(text(header.getRptCall2()), "Q0TEST B");
    EXPECT_EQ(text(header.getRptCall1()), "Q0TEST G");
    EXPECT_EQ(text(header.getYourCall()), "CQCQCQ  ");
    EXPECT_EQ(text(header.getMyCall1()), "Q0TEST  ");
    EXPECT_EQ(text(header.getMyCall2()), "TIME");
    EXPECT_EQ(header.getYourAddress().s_addr, address("127.0.0.9").s_addr);
    EXPECT_EQ(header.getYourPort(), 40000U);
    EXPECT_EQ(header.getLinkSeq(), 0x7777U); // G2 carries none
}

TEST(LinkFormatsHeaderTest, DExtraAndDPlusReadTheStreamIdHighByteFirstAndTakeFlagsAsReceived) {
    const std::vector<unsigned char> dextra =
        fromHex("44 53 56 54 10 00 00 00 20 11 22 33 AB CD 80 F1 F2 F3 " + CALLS + " FF FF");
    const std::vector<unsigned char> dplus = fromHex("3A 80 " + toHex(dextra));
    CHeaderData fromDExtra = otherHeader();
    CHeaderData fromDPlus = otherHeader();

    ASSERT_TRUE(fromDExtra.setDExtraData(dextra.data(), 56U, false, address("10.0.0.1"), 30001U, 30002U));
    ASSERT_TRUE(fromDPlus.setDPlusData(dplus.data(), 58U, false, address("10.0.0.1"), 30001U, 30002U));

    for (const CHeaderData* header : {&fromDExtra, &fromDPlus}) {
        EXPECT_EQ(header->getId(), 0xABCDU);
        EXPECT_EQ(header->getFlag1(), 0xF1U);
        EXPECT_EQ(header->getFlag2(), 0xF2U);
        EXPECT_EQ(header->getFlag3(), 0xF3U);
        EXPECT_EQ(header->getBand1(), 0x11U);
        EXPECT_EQ(header->getBand3(), 0x33U);
        EXPECT_EQ(header->getYourPort(), 30001U);
        EXPECT_EQ(header->getMyPort(), 30002U);
    }
}

TEST(LinkFormatsHeaderTest, DSTRAndDSRPReadTheirOwnFields) {
    const std::vector<unsigned char> dstr =
        fromHex("44 53 54 52 01 02 73 12 00 30 20 11 22 33 AB CD 80 F1 F2 F3 " + CALLS + " FF FF");
    const std::vector<unsigned char> dsrp = fromHex("44 53 52 50 20 AB CD 99 F1 F2 F3 " + CALLS + " FF FF");
    CHeaderData fromDSTR = otherHeader();
    CHeaderData fromDSRP = otherHeader();

    ASSERT_TRUE(fromDSTR.setDSTRData(dstr.data(), 58U, false, address("10.0.0.1"), 30001U));
    ASSERT_TRUE(fromDSRP.setDSRPData(dsrp.data(), 49U, false, address("10.0.0.1"), 30001U));

    EXPECT_EQ(fromDSTR.getLinkSeq(), 0x0102U);
    EXPECT_EQ(fromDSTR.getId(), 0xABCDU);
    EXPECT_EQ(fromDSTR.getBand2(), 0x22U);
    EXPECT_EQ(fromDSTR.getFlag2(), 0xF2U);
    // DSRP has no band bytes and ignores byte 7.
    EXPECT_EQ(fromDSRP.getId(), 0xABCDU);
    EXPECT_EQ(fromDSRP.getBand1(), 0xA1U);
    EXPECT_EQ(fromDSRP.getBand2(), 0xA2U);
    EXPECT_EQ(fromDSRP.getBand3(), 0xA3U);
    EXPECT_EQ(fromDSRP.getFlag3(), 0xF3U);
    EXPECT_EQ(fromDSRP.getLinkSeq(), 0x7777U);
    for (const CHeaderData* header : {&fromDSTR, &fromDSRP}) {
        EXPECT_EQ(text(header->getMyCall1()), "Q0TEST  ");
        EXPECT_EQ(header->getYourPort(), 30001U);
        EXPECT_EQ(header->getMyPort(), 0U);
    }
}

TEST(LinkFormatsHeaderTest, BareRadioHeaderReadersSetOnlyFlagsAndCallsigns) {
    const std::vector<unsigned char> radio = fromHex("F1 F2 F3 " + CALLS + " FF FF");
    CHeaderData dvtool = otherHeader();
    CHeaderData bare = otherHeader();

    ASSERT_TRUE(dvtool.setDVTOOLData(radio.data(), 41U, false));
    ASSERT_TRUE(bare.setRadioHeader(radio.data(), 39U, false));

    for (const CHeaderData* header : {&dvtool, &bare}) {
        CHeaderData expected = otherHeader();
        expected.setFlags(0xF1U, 0xF2U, 0xF3U);
        expected.setRptCalls(wxT("Q0TEST G"), wxT("Q0TEST B"));
        expected.setYourCall(wxT("CQCQCQ  "));
        expected.setMyCall1(wxT("Q0TEST  "));
        expected.setMyCall2(wxT("TIME"));
        EXPECT_EQ(describe(*header), describe(expected));
    }
}

TEST(LinkFormatsHeaderTest, DExtraWithFlagsComputesCheckBytesOverZerosSoItReadsBackChecked) {
    CHeaderData header = sampleHeader();
    header.setFlags(0xF1U, 0xF2U, 0xF3U);
    unsigned char buffer[56];
    ASSERT_EQ(header.getDExtraData(buffer, sizeof(buffer), true), 56U);

    LogCapture log;
    CHeaderData copy;
    EXPECT_TRUE(copy.setDExtraData(buffer, sizeof(buffer), true, address("10.0.0.1"), 1U, 2U));
    EXPECT_TRUE(log.records().empty()) << log.dump();
}

// Every reader that checks: a wrong check byte fails with the format's title and a dump of
// the 41 received radio header bytes, but the record keeps what it received.
class LinkFormatsChecksumTest : public ::testing::TestWithParam<HeaderFormatCase> {};

TEST_P(LinkFormatsChecksumTest, WrongCheckByteFailsOnlyWhenChecked) {
    const HeaderFormatCase& format = GetParam();
    unsigned char datagram[BUFFER_LENGTH];
    std::memset(datagram, 0x00, sizeof(datagram));
    const unsigned int length = format.write(sampleHeader(), datagram, sizeof(datagram), true);
    ASSERT_EQ(length, format.size);
    datagram[length - 1U] ^= 0x01U;

    LogCapture log;
    CHeaderData checked = otherHeader();
    EXPECT_FALSE(format.read(checked, datagram, length, true));
    EXPECT_EQ(text(checked.getMyCall1()), "Q0TEST  ");
    EXPECT_EQ(text(checked.getRptCall2()), "Q0TEST B");
    EXPECT_EQ(text(checked.getMyCall2()), "TIME");

    if (format.failureTitle == nullptr) {
        EXPECT_TRUE(log.records().empty()) << log.dump();
    } else {
        const std::vector<std::string> expected = {
            format.failureTitle,
            "0000:  00 00 00 51 30 54 45 53 54 20 42 51 30 54 45 53    *...Q0TEST BQ0TES*",
            "0010:  54 20 47 43 51 43 51 43 51 20 20 51 30 54 45 53    *T GCQCQCQ  Q0TES*",
            "0020:  54 20 20 54 49 4D 45 E8 6A                         *T  TIME.j*",
        };
        EXPECT_EQ(messages(log), expected) << log.dump();
    }

    log.clear();
    CHeaderData unchecked = otherHeader();
    EXPECT_TRUE(format.read(unchecked, datagram, length, false));
    EXPECT_EQ(describe(unchecked), describe(checked));
    EXPECT_TRUE(log.records().empty()) << log.dump();
}

std::vector<HeaderFormatCase> checkedFormats() {
    std::vector<HeaderFormatCase> formats;
    for (const HeaderFormatCase& format : headerFormats()) {
        if (format.checkBytes)
            formats.push_back(format);
    }
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkFormatsChecksumTest, ::testing::ValuesIn(checkedFormats()),
                         [](const ::testing::TestParamInfo<HeaderFormatCase>& info) {
                             return info.param.name;
                         });

TEST(LinkFormatsHeaderTest, DPlusRefusesAnythingButAHeaderDatagram) {
    CHeaderData header = sampleHeader();
    unsigned char valid[58];
    ASSERT_EQ(header.getDPlusData(valid, sizeof(valid), true), 58U);

    struct Refusal {
        const char* name;
        unsigned int offset;
        unsigned char value;
    };
    const Refusal refusals[] = {
        {"length byte 0x39", 0U, 0x39},
        {"voice length byte 0x1D", 0U, 0x1D},
        {"second byte not 0x80", 1U, 0x81},
    };
    for (const Refusal& refusal : refusals) {
        unsigned char datagram[58];
        std::memcpy(datagram, valid, sizeof(datagram));
        datagram[refusal.offset] = refusal.value;

        LogCapture log;
        CHeaderData received = otherHeader();
        EXPECT_FALSE(received.setDPlusData(datagram, sizeof(datagram), false, address("10.0.0.1"), 1U, 2U))
            << refusal.name;
        EXPECT_EQ(describe(received), describe(otherHeader())) << refusal.name;

        // The whole datagram is dumped: the title and four lines for 58 bytes.
        const std::vector<std::string> lines = messages(log);
        ASSERT_EQ(lines.size(), 5U) << refusal.name << "\n" << log.dump();
        EXPECT_EQ(lines[0], "Invalid header length from D-Plus");
        EXPECT_EQ(lines[4].substr(0U, 7U), "0030:  ");
    }
}

TEST(LinkFormatsHeaderTest, ConstructorFromRadioFieldsZeroesBandsAndRouting) {
    const CHeaderData header(wxT("Q0TEST"), wxT("TIMER"), wxT("CQCQCQ"), wxT("Q0TEST G"), wxT("Q0TEST BXY"),
                             0x01U, 0x02U, 0x03U);

    EXPECT_EQ(text(header.getMyCall1()), "Q0TEST  ");
    EXPECT_EQ(text(header.getMyCall2()), "TIME");
    EXPECT_EQ(text(header.getYourCall()), "CQCQCQ  ");
    EXPECT_EQ(text(header.getRptCall1()), "Q0TEST G");
    EXPECT_EQ(text(header.getRptCall2()), "Q0TEST B");
    EXPECT_EQ(header.getFlag1(), 0x01U);
    EXPECT_EQ(header.getFlag2(), 0x02U);
    EXPECT_EQ(header.getFlag3(), 0x03U);
    EXPECT_EQ(header.getBand1(), 0x00U);
    EXPECT_EQ(header.getBand2(), 0x00U);
    EXPECT_EQ(header.getBand3(), 0x00U);
    EXPECT_EQ(header.getId(), 0U);
    EXPECT_EQ(header.getLinkSeq(), 0U);
    EXPECT_EQ(header.getYourAddress().s_addr, 0U);
    EXPECT_EQ(header.getYourPort(), 0U);
    EXPECT_EQ(header.getMyPort(), 0U);
}

TEST(LinkFormatsHeaderTest, SettersOfTheAddedFields) {
    CHeaderData header;
    header.setRptCalls(wxT("ABCDEFGHIJ"), wxT("RPT2"));
    header.setYourCall(wxT("SOMEONE"));
    header.setYourCallCQ();
    header.setFlags(0x10U, 0x20U, 0x30U);
    header.setFlag2(0x22U);

    EXPECT_EQ(text(header.getRptCall1()), "ABCDEFGH");
    EXPECT_EQ(text(header.getRptCall2()), "RPT2    ");
    EXPECT_EQ(text(header.getYourCall()), "CQCQCQ  ");
    EXPECT_EQ(header.getFlag1(), 0x10U);
    EXPECT_EQ(header.getFlag2(), 0x22U);
    EXPECT_EQ(header.getFlag3(), 0x30U);
}

TEST(LinkFormatsHeaderTest, UncheckedRadioHeaderLeavesTheCheckByteSlotsAlone) {
    unsigned char buffer[41];
    std::memset(buffer, SENTINEL, sizeof(buffer));

    EXPECT_EQ(sampleHeader().getRadioHeader(buffer, sizeof(buffer), false), 39U);
    EXPECT_EQ(buffer[39], SENTINEL);
    EXPECT_EQ(buffer[40], SENTINEL);
}

TEST(LinkFormatsHeaderTest, CopiesCarryTheAddedFields) {
    const std::vector<unsigned char> dstr =
        fromHex("44 53 54 52 01 02 73 12 00 30 20 11 22 33 AB CD 80 F1 F2 F3 " + CALLS + " FF FF");
    CHeaderData original;
    ASSERT_TRUE(original.setDSTRData(dstr.data(), 58U, false, address("10.0.0.1"), 30001U));
    const std::vector<unsigned char> dextra =
        fromHex("44 53 56 54 10 00 00 00 20 11 22 33 AB CD 80 F1 F2 F3 " + CALLS + " FF FF");
    CHeaderData withPort;
    ASSERT_TRUE(withPort.setDExtraData(dextra.data(), 56U, false, address("10.0.0.1"), 30001U, 30002U));

    CHeaderData copy(original);
    CHeaderData assigned;
    assigned = withPort;

    EXPECT_EQ(describe(copy), describe(original));
    EXPECT_EQ(copy.getLinkSeq(), 0x0102U);
    EXPECT_EQ(describe(assigned), describe(withPort));
    EXPECT_EQ(assigned.getMyPort(), 30002U);
}

} // namespace
