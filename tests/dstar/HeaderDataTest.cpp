// SPDX-License-Identifier: GPL-2.0-or-later
#include "dstar/HeaderData.h"

#include "ByteHex.h"

#include <arpa/inet.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/debug.h>

namespace {

const unsigned int BUFFER_LENGTH = 60U;
const unsigned char SENTINEL = 0xAAU;

// The five callsign fields, each with its width and its place in the G2 header datagram.
struct CallsignField {
    const char* name;
    void (CHeaderData::*set)(const wxString&);
    wxString (CHeaderData::*get)() const;
    unsigned int offset;
    unsigned int width;
};

const CallsignField FIELDS[] = {
    {"RPT2", &CHeaderData::setRptCall2, &CHeaderData::getRptCall2, 18U, 8U},
    {"RPT1", &CHeaderData::setRptCall1, &CHeaderData::getRptCall1, 26U, 8U},
    {"YOUR", &CHeaderData::setYourCall, &CHeaderData::getYourCall, 34U, 8U},
    {"MY1", &CHeaderData::setMyCall1, &CHeaderData::getMyCall1, 42U, 8U},
    {"MY2", &CHeaderData::setMyCall2, &CHeaderData::getMyCall2, 50U, 4U},
};

std::string text(const wxString& value) {
    return std::string(value.utf8_str());
}

class HeaderDataTest : public ::testing::Test {
protected:
    unsigned char m_buffer[BUFFER_LENGTH];

    void SetUp() override { std::memset(m_buffer, SENTINEL, BUFFER_LENGTH); }

    std::string g2(const CHeaderData& header, bool check) {
        const unsigned int length = header.getG2Data(m_buffer, BUFFER_LENGTH, check);
        EXPECT_EQ(length, 56U);
        // Nothing past the datagram is touched.
        EXPECT_EQ(toHex(m_buffer + 56, BUFFER_LENGTH - 56U), hexRun(SENTINEL, BUFFER_LENGTH - 56U));
        return toHex(m_buffer, length);
    }

    static CHeaderData q0test() {
        CHeaderData header;
        header.setRptCall2(wxT("Q0TEST B"));
        header.setRptCall1(wxT("Q0TEST G"));
        header.setYourCall(wxT("CQCQCQ  "));
        header.setMyCall1(wxT("Q0TEST  "));
        header.setMyCall2(wxT("TIME"));
        return header;
    }
};

} // namespace

TEST_F(HeaderDataTest, DefaultRecordWithoutCheckBytes) {
    EXPECT_EQ(g2(CHeaderData(), false),
              "44 53 56 54 10 00 15 09 20 00 02 01 00 00 80 00 00 00 " + hexRun(0x20, 36) + " FF FF");
}

TEST_F(HeaderDataTest, DefaultRecordWithCheckBytes) {
    EXPECT_EQ(g2(CHeaderData(), true),
              "44 53 56 54 10 00 15 09 20 00 02 01 00 00 80 00 00 00 " + hexRun(0x20, 36) + " B6 38");
}

TEST_F(HeaderDataTest, Q0TestDatagram) {
    CHeaderData header = q0test();
    header.setId(0x1234U);
    EXPECT_EQ(g2(header, true), "44 53 56 54 10 00 15 09 20 00 02 01 12 34 80 00 00 00 "
                                "51 30 54 45 53 54 20 42 " // RPT2 Q0TEST B
                                "51 30 54 45 53 54 20 47 " // RPT1 Q0TEST G
                                "43 51 43 51 43 51 20 20 " // YOUR CQCQCQ
                                "51 30 54 45 53 54 20 20 " // MY1 Q0TEST
                                "54 49 4D 45 "             // MY2 TIME
                                "E8 6B");
}

TEST_F(HeaderDataTest, ShortBufferGetsNothing) {
    EXPECT_EQ(CHeaderData().getG2Data(m_buffer, 55U, true), 0U);
    EXPECT_EQ(toHex(m_buffer, BUFFER_LENGTH), hexRun(SENTINEL, BUFFER_LENGTH));

    EXPECT_EQ(CHeaderData().getG2Data(m_buffer, 56U, true), 56U);
}

TEST_F(HeaderDataTest, StreamIdLow16BitsHighByteFirst) {
    const struct {
        unsigned int id;
        const char* bytes;
    } cases[] = {{0x1234U, "12 34"}, {0xFFFFU, "FF FF"}, {0x10000U, "00 00"}, {0x12345678U, "56 78"}};
    for (const auto& c : cases) {
        CHeaderData header;
        header.setId(c.id);
        ASSERT_EQ(header.getG2Data(m_buffer, BUFFER_LENGTH, true), 56U);
        EXPECT_EQ(toHex(m_buffer + 12, 2U), c.bytes) << std::hex << c.id;
    }
}

TEST_F(HeaderDataTest, CallsignsArePaddedAndCut) {
    const struct {
        const wxChar* input;
        const char* eight;
        const char* four;
    } cases[] = {
        {wxT(""), "        ", "    "},         {wxT("Q0TEST"), "Q0TEST  ", "Q0TE"},
        {wxT("Q0TEST B"), "Q0TEST B", "Q0TE"}, {wxT("ABCDEFGHIJ"), "ABCDEFGH", "ABCD"},
        {wxT("TIMES"), "TIMES   ", "TIME"},    {wxT(" lc x"), " lc x   ", " lc "},
    };
    for (const auto& field : FIELDS) {
        for (const auto& c : cases) {
            const std::string expected = field.width == 8U ? c.eight : c.four;
            CHeaderData header;
            (header.*field.set)(c.input);
            EXPECT_EQ(text((header.*field.get)()), expected) << field.name << " <" << c.input << ">";

            ASSERT_EQ(header.getG2Data(m_buffer, BUFFER_LENGTH, false), 56U);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_buffer + field.offset), field.width),
                      expected)
                << field.name << " <" << c.input << ">";
        }
    }
}

TEST_F(HeaderDataTest, EachSetterWritesOnlyItsField) {
    for (const auto& field : FIELDS) {
        CHeaderData header;
        (header.*field.set)(wxT("XXXXXXXX"));
        ASSERT_EQ(header.getG2Data(m_buffer, BUFFER_LENGTH, false), 56U);
        for (unsigned int i = 18U; i < 54U; i++) {
            const bool inField = i >= field.offset && i < field.offset + field.width;
            EXPECT_EQ(m_buffer[i], inField ? 'X' : ' ') << field.name << " offset " << i;
        }
    }
}

// Characters beyond ASCII take the byte wxWidgets' own char conversion gives them in the
// current locale; in the C locale that is '?' for all of them.
TEST_F(HeaderDataTest, NonAsciiCharactersAreNarrowedLikeWxWidgets) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "C");

    // wxWidgets' conversion raises a debug assertion for characters it cannot convert.
    wxAssertHandler_t handler = wxSetAssertHandler(nullptr);
    const wchar_t chars[] = {L'A', L'z', L' ', L'~', 0x00E4, 0x00DF, 0x20AC, 0x00FF};
    for (wchar_t ch : chars) {
        const wxUniChar uc(ch);
        EXPECT_EQ(CHeaderData::narrow(uc), static_cast<unsigned char>(static_cast<char>(uc)))
            << "U+" << std::hex << static_cast<unsigned int>(ch);
    }
    wxSetAssertHandler(handler);

    CHeaderData header;
    header.setMyCall1(wxString::FromUTF8("DL\xC3\x84"
                                         "1€"));
    EXPECT_EQ(text(header.getMyCall1()), "DL?1?   ");
    ASSERT_EQ(header.getG2Data(m_buffer, BUFFER_LENGTH, false), 56U);
    EXPECT_EQ(toHex(m_buffer + 42, 8U), "44 4C 3F 31 3F 20 20 20");

    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(HeaderDataTest, CopiesAreIndependent) {
    std::unique_ptr<CHeaderData> original(new CHeaderData(q0test()));
    original->setId(0x4321U);
    ASSERT_EQ(original->getG2Data(m_buffer, BUFFER_LENGTH, true), 56U);
    const std::string before = toHex(m_buffer, 56U);

    CHeaderData copied(*original);
    CHeaderData assigned;
    assigned = *original;

    for (const auto& field : FIELDS)
        ((*original).*field.set)(wxT("CHANGED"));
    original.reset();

    EXPECT_EQ(g2(copied, true), before);
    EXPECT_EQ(g2(assigned, true), before);

    CHeaderData& self = assigned;
    assigned = self;
    EXPECT_EQ(g2(assigned, true), before);
}

TEST_F(HeaderDataTest, DefaultsAndDestination) {
    CHeaderData header;
    EXPECT_EQ(header.getFlag1(), 0x00U);
    EXPECT_EQ(header.getFlag2(), 0x00U);
    EXPECT_EQ(header.getFlag3(), 0x00U);
    EXPECT_EQ(header.getYourAddress().s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(header.getYourPort(), 0U);

    in_addr address;
    address.s_addr = inet_addr("127.0.0.9");
    header.setDestination(address, 40000U);
    EXPECT_EQ(header.getYourAddress().s_addr, inet_addr("127.0.0.9"));
    EXPECT_EQ(header.getYourPort(), 40000U);

    const CHeaderData copy(header);
    EXPECT_EQ(copy.getYourAddress().s_addr, inet_addr("127.0.0.9"));
    EXPECT_EQ(copy.getYourPort(), 40000U);
}

TEST(HeaderDataIdTest, CreateIdIsRandModulo65535PlusOne) {
    const unsigned int seeds[] = {1U, 2U, 12345U};
    for (unsigned int seed : seeds) {
        std::srand(seed);
        const unsigned int expected = static_cast<unsigned int>(std::rand()) % 65535U + 1U;
        std::srand(seed);
        EXPECT_EQ(CHeaderData::createId(), expected) << "seed " << seed;
    }
}

TEST(HeaderDataIdTest, CreateIdStaysInRange) {
    std::srand(7U);
    for (unsigned int i = 0U; i < 200000U; i++) {
        const unsigned int id = CHeaderData::createId();
        ASSERT_GE(id, 1U);
        ASSERT_LE(id, 65535U);
    }
}
