// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-voices vocoder: what answers on a serial device or at a relay, through the vocoder
// stand-in, or why nothing does.
#include "standin/StandInFrames.h"
#include "standin/StandInProcess.h"
#include "support/TempDir.h"
#include "tools/voices/VocoderFramer.h"
#include "tools/voices/VocoderTarget.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct ToolRun {
    int status;
    std::string output;
};

ToolRun probe(const std::vector<std::string>& args) {
    TempDir scratch;
    DaemonProcess::Options options;
    options.program = std::string(VESPERON_BINARY_DIR) + "/vesperon-voices";
    options.args = {"vocoder"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.home = scratch.path();
    options.stderrPath = scratch.file("output.txt");
    const int status = DaemonProcess::runToEnd(options, 20s);
    return {status, readFile(options.stderrPath)};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One request to a vocoder and its reply, with a parity field as the tool sends them.
class RawVocoder {
public:
    explicit RawVocoder(const std::string& target) : m_link(), m_framer(VocoderDirection::REPLY) {
        CVocoderTarget where;
        wxString error;
        if (CVocoderTarget::parse(wxString::FromUTF8(target.c_str()), where, error))
            m_link = where.open(VOCODER_DEFAULT_BAUD, error);
    }

    bool isOpen() const { return m_link != nullptr; }

    // False when no reply comes within a second.
    bool ask(const CVocoderPacket& request, CVocoderPacket& reply) {
        wxString error;
        if (!m_link->send(CVocoderCodec::write(request, true), error))
            return false;
        unsigned char buffer[1024];
        for (int tries = 0; tries < 10; tries++) {
            if (m_framer.next(reply))
                return true;
            const int n = m_link->receive(buffer, sizeof(buffer), 100, error);
            if (n < 0)
                return false;
            m_framer.feed(buffer, static_cast<size_t>(n));
        }
        return m_framer.next(reply);
    }

    // The frame the vocoder makes of 20 ms of speech; all zero when it makes none.
    AMBEFrame encode(const int16_t* samples) {
        CVocoderPacket reply;
        AMBEFrame frame = {};
        if (ask(CVocoderPacket::speech(samples), reply))
            CVocoderCodec::frameOf(reply, frame.data());
        return frame;
    }

private:
    std::unique_ptr<CVocoderLink> m_link;
    CVocoderFramer m_framer;
};
} // namespace

TEST(VocoderProbe, SaysWhatAnswersOrWhyNothingDoes) {
    const struct {
        const char* name;
        std::vector<std::string> standIn; // empty: none runs
        std::vector<std::string> args;    // after the target
        int status;
        std::vector<std::string> messages; // "@" stands for the target
    } cases[] = {
        {"serial vocoder",
         {"-pty"},
         {"-baud", "230400"},
         0,
         {"An AMBE vocoder answers on the serial device @ at 230400 baud", "Product id:  AMBE3000R",
          "Version:     V120.E100.Q0TEST", "D-STAR rate: taken"}},
        {"relay without parity or version",
         {"-udp", "127.0.23.50:2460", "-parity", "off", "-no-version", "-rate", "echo"},
         {},
         0,
         {"An AMBE vocoder answers on the relay at @", "Version:     (no answer)", "D-STAR rate: taken"}},
        {"relay that refuses the rate",
         {"-udp", "127.0.23.51:2467", "-rate", "ignore"},
         {},
         1,
         {"D-STAR rate: not taken", "the relay at @ does not take the D-STAR rate"}},
        {"serial vocoder at the DMR rate",
         {"-pty"},
         {"-mode", "dmr"},
         0,
         {"An AMBE vocoder answers on the serial device @ at 460800 baud",
          "DMR rate: taken; this vocoder can encode and decode DMR voice packs"}},
        {"relay that refuses the DMR rate",
         {"-udp", "127.0.23.53:2460", "-rate", "refuse"},
         {"-mode", "dmr"},
         1,
         {"DMR rate: not taken", "the relay at @ refuses the DMR rate (status 1)"}},
        {"relay that ignores the DMR rate",
         {"-udp", "127.0.23.54:2460", "-rate", "ignore"},
         {"-mode", "dmr"},
         1,
         {"the relay at @ does not take the DMR rate: no reply to the rate index (0x09) request"}},
        {"a kind of pack there is none of",
         {},
         {"-mode", "p25"},
         1,
         {"vesperon-voices: invalid mode \"p25\": expected dstar or dmr", "Usage: vesperon-voices vocoder"}},
        {"nothing at the relay",
         {},
         {},
         1,
         {"no reply from the relay at 127.0.23.52:2460 to the product id (0x30) request within 1.0 s: check "
          "that the "
          "relay program runs"}},
        {"not a vocoder",
         {"-pty", "-silent", "-garbage", "30"},
         {},
         1,
         {"no reply from the serial device @", "bytes that are no vocoder packet",
          "at the right baud rate?"}},
        {"another product",
         {"-pty", "-product", "MODEM42"},
         {},
         1,
         {"says it is \"MODEM42\", not an AMBE vocoder (an AMBE vocoder's product id begins with "
          "\"AMBE\")"}},
        {"a baud rate the port lacks",
         {"-pty"},
         {"-baud", "1234"},
         1,
         {"1234 baud is not a rate of the serial port"}},
        {"not a serial port", {}, {}, 1, {"/dev/null is not a serial port"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StandInProcess> standIn;
        std::string target = std::string(c.name) == "nothing at the relay" ? "127.0.23.52" : "/dev/null";
        if (!c.standIn.empty()) {
            standIn.reset(new StandInProcess(c.standIn));
            target = standIn->target();
            ASSERT_FALSE(target.empty());
        }
        std::vector<std::string> args = c.args;
        args.push_back(target);
        const ToolRun run = probe(args);
        EXPECT_EQ(run.status, c.status) << run.output;
        for (std::string message : c.messages) {
            const size_t at = message.find('@');
            if (at != std::string::npos)
                message.replace(at, 1U, target);
            EXPECT_TRUE(contains(run.output, message)) << message << "\n" << run.output;
        }
    }
}

// Empty datagrams from the relay's address (anyone who can forge it can send them) are
// datagrams with nothing in them: the probe reads past them to the replies and says just
// what it says without them. 200 before each reply: what the socket's buffer holds beside
// the reply, so that the client is tried, not the kernel's dropping of an overflow.
TEST(VocoderProbe, EmptyDatagramsFromTheRelayChangeNothing) {
    std::string output[2];
    for (int flooded = 0; flooded < 2; flooded++) {
        std::vector<std::string> args = {"-udp", flooded != 0 ? "127.0.35.50:2460" : "127.0.35.51:2460"};
        if (flooded != 0) {
            args.push_back("-empty");
            args.push_back("200");
        }
        StandInProcess standIn(args);
        ASSERT_FALSE(standIn.target().empty());
        const ToolRun run = probe({"-mode", "dmr", standIn.target()});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(contains(run.output, "DMR rate: taken")) << run.output;
        output[flooded] = run.output;
        const size_t at = output[flooded].find(standIn.target());
        ASSERT_NE(at, std::string::npos) << run.output;
        output[flooded].replace(at, standIn.target().size(), "@");
    }
    EXPECT_EQ(output[1], output[0]);
}

// The stand-in as the tests of encode and decode rely on it: frames at the rate set last, the
// DMR rate's told apart from the D-STAR rate's, back to the D-STAR rate after a reset, and a
// rate table index it does not model refused with a non-zero status.
TEST(VocoderStandIn, FramesFollowTheRateSetAndOtherRateIndicesAreRefused) {
    StandInProcess standIn({"-udp", "127.0.23.55:2460"});
    ASSERT_FALSE(standIn.target().empty());
    RawVocoder vocoder(standIn.target());
    ASSERT_TRUE(vocoder.isOpen());

    int16_t samples[VOCODER_SAMPLES_PER_FRAME];
    for (unsigned int n = 0U; n < VOCODER_SAMPLES_PER_FRAME; n++)
        samples[n] = static_cast<int16_t>(std::lround(6000.0 * std::sin(n * 0.4)));
    const AMBEFrame dstar = standin::encode(samples);
    const AMBEFrame dmr = standin::encodeAt(samples, standin::Rate::DMR);
    ASSERT_NE(dstar, dmr);
    EXPECT_EQ(standin::measuresOf(dmr, standin::Rate::DMR), dstar);

    const struct {
        const char* name;
        CVocoderPacket request;
        std::vector<unsigned char> status; // of the reply; empty for the ready packet
        AMBEFrame frame;                   // what speech makes afterwards
    } steps[] = {
        {"at start", CVocoderPacket::control(VOCODER_FIELD_PRODUCT_ID), {}, dstar},
        {"the DMR rate", CVocoderPacket::control(VOCODER_FIELD_RATE_INDEX, {0x21}), {0x00}, dmr},
        {"an index not modelled", CVocoderPacket::control(VOCODER_FIELD_RATE_INDEX, {0x22}), {0x01}, dmr},
        {"a reset", CVocoderPacket::control(VOCODER_FIELD_RESET), {}, dstar},
        {"the DMR rate again", CVocoderPacket::control(VOCODER_FIELD_RATE_INDEX, {0x21}), {0x00}, dmr},
        {"the D-STAR rate",
         CVocoderPacket::control(
             VOCODER_FIELD_RATE,
             std::vector<unsigned char>(VOCODER_DSTAR_RATE, VOCODER_DSTAR_RATE + VOCODER_RATE_LENGTH)),
         {0x00},
         dstar},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        CVocoderPacket reply;
        ASSERT_TRUE(vocoder.ask(step.request, reply));
        const unsigned char code = step.request.fields.front().code;
        if (code == VOCODER_FIELD_RATE || code == VOCODER_FIELD_RATE_INDEX) {
            ASSERT_NE(reply.find(code), nullptr);
            EXPECT_EQ(reply.find(code)->value, step.status);
        }
        EXPECT_EQ(vocoder.encode(samples), step.frame);

        // Decoding at the rate set reads the frame made at that rate as the same sound.
        CVocoderPacket speech;
        ASSERT_TRUE(vocoder.ask(CVocoderPacket::channel(step.frame.data()), speech));
        int16_t decoded[VOCODER_SAMPLES_PER_FRAME];
        int16_t expected[VOCODER_SAMPLES_PER_FRAME];
        ASSERT_TRUE(CVocoderCodec::samplesOf(speech, decoded));
        standin::decode(dstar, expected);
        EXPECT_TRUE(std::equal(decoded, decoded + VOCODER_SAMPLES_PER_FRAME, expected));
    }
}
