// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmr/FullLC.h"

#include "dstar/ByteHex.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string encodedHex(const CDMRFullLC& lc) {
    unsigned char bytes[9];
    lc.encode(bytes);
    return toHex(bytes, 9U);
}

CDMRFullLC privateCall() {
    CDMRFullLC lc = CDMRFullLC::unitToUnitCall(1U, 1234567U);
    lc.setProtect(true);
    lc.setFeatureId(0x10U);
    lc.setServiceOptions(0x20U);
    return lc;
}

} // namespace

TEST(DmrFullLCTest, FieldsInTheirBytes) {
    const struct {
        const char* name;
        CDMRFullLC lc;
        const char* bytes;
    } cases[] = {
        {"group call 12345678 to talkgroup 9", CDMRFullLC::groupCall(12345678U, 9U),
         "00 00 00 00 00 09 BC 61 4E"},
        {"unit-to-unit, protect, feature 10, options 20", privateCall(), "83 10 20 12 D6 87 00 00 01"},
        {"largest ids", CDMRFullLC::groupCall(0xFFFFFFU, 0xFFFFFEU), "00 00 00 FF FF FE FF FF FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodedHex(c.lc), c.bytes) << c.name;
        const std::vector<unsigned char> bytes = fromHex(c.bytes);
        EXPECT_TRUE(CDMRFullLC::decode(bytes.data()) == c.lc) << c.name;
    }
}

TEST(DmrFullLCTest, DecodeReadsEachField) {
    const std::vector<unsigned char> bytes = fromHex("83 10 20 12 D6 87 00 00 01");
    const CDMRFullLC lc = CDMRFullLC::decode(bytes.data());
    EXPECT_TRUE(lc.protect());
    EXPECT_EQ(lc.flco(), 3U);
    EXPECT_TRUE(lc.isUnitToUnitCall());
    EXPECT_FALSE(lc.isGroupCall());
    EXPECT_EQ(lc.featureId(), 0x10U);
    EXPECT_EQ(lc.serviceOptions(), 0x20U);
    EXPECT_EQ(lc.destination(), 1234567U);
    EXPECT_EQ(lc.source(), 1U);
}

// The reserved bit of byte 0 is not part of the opcode, and values too wide for a field are
// cut to it rather than spilling into the next one.
TEST(DmrFullLCTest, FieldsStayInTheirWidths) {
    const std::vector<unsigned char> reserved = fromHex("40 00 00 00 00 09 00 00 01");
    EXPECT_TRUE(CDMRFullLC::decode(reserved.data()).isGroupCall());

    CDMRFullLC lc = CDMRFullLC::groupCall(0x1000001U, 0x2000009U);
    lc.setFlco(0xC3U);
    lc.setFeatureId(0x1FFU);
    lc.setServiceOptions(0x180U);
    EXPECT_EQ(encodedHex(lc), "03 FF 80 00 00 09 00 00 01");
}
