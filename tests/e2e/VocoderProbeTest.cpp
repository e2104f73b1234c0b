// SPDX-License-Identifier: GPL-2.0-or-later
// vesperon-voices vocoder: what answers on a serial device or at a relay, through the vocoder
// stand-in, or why nothing does.
#include "standin/StandInProcess.h"
#include "support/TempDir.h"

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
