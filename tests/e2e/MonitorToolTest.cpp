// SPDX-License-Identifier: GPL-2.0-or-later
// The real vesperon-monitor program: its command line and failures, and what it reports of
// real transmissions from the daemon (under libfaketime) and from vesperon-announce, of
// crafted malformed datagrams, and of transmissions still open when it stops.
#include "announcer/VesperonThread.h"
#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "support/G2Receiver.h"
#include "support/JsonReader.h"
#include "support/Station.h"
#include "support/TestSocket.h"
#include "support/TextSearch.h"
#include "util/BuildVersion.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const std::string MONITOR = std::string(VESPERON_BINARY_DIR) + "/vesperon-monitor";
const std::string ANNOUNCE = std::string(VESPERON_BINARY_DIR) + "/vesperon-announce";
const std::string USAGE = "Usage: vesperon-monitor";
const std::string READY = "vesperon-monitor: Receiving on ";

const size_t PAUSE_FRAMES = 40U; // before and after the words of a voice announcement
// Long enough that a word spans a whole superframe: the announcer sends a complete header copy
// in the slow data only within one word.
const size_t FRAMES_PER_WORD = 30U;

// The monitor as a child process, its standard output and standard error in separate files.
class MonitorProcess {
public:
    explicit MonitorProcess(const std::vector<std::string>& args) : m_dir(), m_process() {
        DaemonProcess::Options options;
        options.program = "/bin/sh";
        options.args = {"-c", "exec \"$0\" \"$@\" 2>\"$MONITOR_STDERR\"", MONITOR};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env["MONITOR_STDERR"] = errPath();
        options.home = m_dir.file("home");
        options.stderrPath = outPath();
        m_process.reset(new DaemonProcess(options));
    }

    std::string outPath() const { return m_dir.file("stdout.txt"); }
    std::string errPath() const { return m_dir.file("stderr.txt"); }
    std::string out() const { return readFile(outPath()); }
    std::string err() const { return readFile(errPath()); }

    // The socket is bound once the monitor says so.
    bool ready() const { return waitForText(errPath(), READY, 10s); }
    int wait(std::chrono::milliseconds timeout) { return m_process->wait(timeout); }
    pid_t pid() const { return m_process->pid(); }
    int stop(int signal) { return m_process->stop(signal, 10s); }

    // Every line of standard output as JSON; a line that is not JSON fails the test.
    std::vector<JsonValue> json() const {
        std::vector<JsonValue> values;
        std::istringstream lines(out());
        std::string line;
        while (std::getline(lines, line)) {
            JsonValue value;
            std::string error;
            EXPECT_TRUE(parseJson(line, value, error)) << error << ": " << line;
            values.push_back(value);
        }
        return values;
    }

private:
    TempDir m_dir;
    std::unique_ptr<DaemonProcess> m_process;
};

int runMonitor(const std::vector<std::string>& args, std::string& out, std::string& err) {
    MonitorProcess monitor(args);
    const int status = monitor.wait(20s);
    out = monitor.out();
    err = monitor.err();
    return status;
}

// A voice pack in `dir` whose every word has frames of its own.
std::map<std::string, std::vector<uint8_t>> writePack(const TempDir& dir, const std::string& stem,
                                                      const wxArrayString& words) {
    std::map<std::string, std::vector<uint8_t>> frames;
    std::string ambe = "AMBE";
    std::string index;
    size_t next = 0U;
    for (const wxString& w : words) {
        const std::string name = w.ToStdString();
        if (frames.count(name) != 0U)
            continue;
        index += name + " " + std::to_string(next) + " " + std::to_string(FRAMES_PER_WORD) + "\n";
        for (size_t f = 0U; f < FRAMES_PER_WORD; f++) {
            std::vector<uint8_t> frame(9U, 0x33U);
            frame[0] = static_cast<uint8_t>(frames.size() + 1U);
            frame[1] = static_cast<uint8_t>(f + 1U);
            ambe.append(frame.begin(), frame.end());
            frames[name].insert(frames[name].end(), frame.begin(), frame.end());
            next++;
        }
    }
    dir.write("home/" + stem + ".ambe", ambe);
    dir.write("home/" + stem + ".indx", index);
    return frames;
}

std::vector<std::string> toStrings(const wxArrayString& words) {
    std::vector<std::string> result;
    for (const wxString& w : words)
        result.push_back(w.ToStdString());
    return result;
}

// The header fields that the announcer sends for a module.
void expectStationHeader(const JsonValue& t, const std::string& my2, const std::string& rpt2) {
    EXPECT_EQ(t["my1"].text, "Q0TEST  ");
    EXPECT_EQ(t["my2"].text, my2);
    EXPECT_EQ(t["your"].text, "CQCQCQ  ");
    EXPECT_EQ(t["rpt1"].text, "Q0TEST G");
    EXPECT_EQ(t["rpt2"].text, rpt2);
    ASSERT_EQ(t["flags"].elements.size(), 3U);
    for (const JsonValue& flag : t["flags"].elements)
        EXPECT_EQ(flag.number, 0.0);
    EXPECT_TRUE(t["header_check_valid"].boolean);
    EXPECT_EQ(t["header_repeats"].number, 5.0);
    EXPECT_EQ(t["sequence_gaps"].number, 0.0);
    EXPECT_EQ(t["missing_frames"].number, 0.0);
    EXPECT_TRUE(t["end_seen"].boolean);
    EXPECT_EQ(t["malformed"].number, 0.0);
    EXPECT_GT(t["stream_id"].number, 0.0);
    // Paced at 20 ms a frame: the end frame comes no sooner than 20 ms per frame after the header.
    EXPECT_GE(t["duration_ms"].number, 20.0 * t["frames"].number - 10.0) << t["duration_ms"].text;
    const JsonValue& lateness = t["lateness_ms"];
    ASSERT_FALSE(lateness.isNull());
    EXPECT_LE(lateness["median"].number, lateness["p99"].number);
    EXPECT_LE(lateness["p99"].number, lateness["max"].number);
}

// A UDP sender on its own loopback address, for crafted datagrams.
class Sender {
public:
    explicit Sender(const std::string& from) : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local = address(from, 0U);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0)
            << TestSocket::bindFailure(from, 0U, errno);
    }
    ~Sender() { ::close(m_fd); }

    void send(const std::vector<uint8_t>& datagram, const std::string& to) {
        const sockaddr_in destination = address(to, 40000U);
        EXPECT_EQ(::sendto(m_fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)),
                  static_cast<ssize_t>(datagram.size()));
    }

    unsigned int port() const {
        sockaddr_in local;
        socklen_t length = sizeof(local);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

private:
    int m_fd;

    static sockaddr_in address(const std::string& dotted, unsigned int port) {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(static_cast<uint16_t>(port));
        result.sin_addr.s_addr = ::inet_addr(dotted.c_str());
        return result;
    }
};

// The file name this test program was started as, as a holder of a port is named.
std::string ownName() {
    const std::string command = readFile("/proc/self/cmdline").c_str();
    return command.substr(command.find_last_of('/') + 1U);
}

// Resident memory of a process in KiB, 0 when it cannot be read.
long residentKiB(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0L;
}

std::vector<uint8_t> headerDatagram(unsigned int id) {
    CHeaderData header;
    header.setMyCall1(wxT("Q0XYZ"));
    header.setMyCall2(wxT("TEST"));
    header.setYourCallCQ();
    header.setRptCalls(wxT("Q0XYZ  G"), wxT("Q0XYZ  B"));
    header.setId(id);
    std::vector<uint8_t> datagram(G2_HEADER_LENGTH_BYTES);
    header.getG2Data(datagram.data(), G2_HEADER_LENGTH_BYTES, true);
    return datagram;
}

std::vector<uint8_t> frameDatagram(unsigned int id, unsigned int seq, bool end) {
    CAMBEData frame;
    frame.setId(id);
    frame.setSeq(seq);
    frame.setEnd(end);
    unsigned char data[DV_FRAME_LENGTH_BYTES];
    std::copy(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + VOICE_FRAME_LENGTH_BYTES, data);
    std::copy(DATA_SYNC_BYTES, DATA_SYNC_BYTES + DATA_FRAME_LENGTH_BYTES, data + VOICE_FRAME_LENGTH_BYTES);
    frame.setData(end ? END_PATTERN_BYTES : data, DV_FRAME_LENGTH_BYTES);
    std::vector<uint8_t> datagram(G2_VOICE_LENGTH_BYTES);
    frame.getG2Data(datagram.data(), G2_VOICE_LENGTH_BYTES);
    return datagram;
}
} // namespace

TEST(MonitorToolCommandLine, ErrorsPrintUsageAndFail) {
    const struct {
        std::vector<std::string> args;
        std::string message; // besides the usage text
    } cases[] = {
        {{"-x"}, "Unknown option 'x'"},
        {{"extra"}, "Unexpected parameter 'extra'"},
        {{"--json"}, ""},
        {{"-count"}, "Option 'count' requires a value."},
        {{"-count", "many"}, "'many' is not a correct numeric value for option 'count'."},
        {{"-count", "0"},
         "vesperon-monitor: invalid -count 0: expected a whole number from 1 to 2147483647\n"},
        {{"-seconds", "-5"},
         "vesperon-monitor: invalid -seconds -5: expected a whole number from 1 to 2147483\n"},
        {{"-language", "12", "-voices", "/tmp"},
         "vesperon-monitor: invalid -language 12: expected a whole number from 0 to 11\n"},
        {{"-language", "4"}, "vesperon-monitor: -language needs -voices\n"},
        {{"-address", "127.0.0.70:0"},
         "vesperon-monitor: invalid -address \"127.0.0.70:0\": expected ADDRESS:PORT, the port 1 to 65535\n"},
        {{"-address", "127.0.0.70:65536"}, "invalid -address \"127.0.0.70:65536\""},
        {{"-address", ":40000"}, "invalid -address \":40000\""},
        {{"-address"}, "Option 'address' requires a value."},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(runMonitor(c.args, out, err), 1) << c.args[0];
        EXPECT_TRUE(contains(err, USAGE)) << c.args[0] << ": " << err;
        EXPECT_TRUE(contains(err, c.message)) << c.args[0] << ": " << err;
        EXPECT_FALSE(contains(err, READY)) << c.args[0] << ": " << err;
        EXPECT_EQ(out, "") << c.args[0];
    }
}

TEST(MonitorToolCommandLine, HelpShowsTheOptions) {
    for (const char* help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        std::string out, err;
        EXPECT_EQ(runMonitor({help}, out, err), 0);
        EXPECT_TRUE(contains(out, "\n" + USAGE + " [-h] [-version] [-address <str>]")) << out;
        // Each option on a line of its own with what it does.
        const std::vector<std::pair<std::string, std::string>> options = {
            {"-h, --help", "show this help and exit"},
            {"-version", "show the program name and version and exit"},
            {"-address:<str>", "ADDRESS:PORT to receive on (default 127.0.0.1:40000)"},
            {"-count:<num>", "stop after N transmissions"},
            {"-seconds:<num>", "stop after S seconds"},
            {"-json", "one JSON object per transmission"},
            {"-voices:<str>", "voice pack directory: show the spoken words"},
            {"-language:<num>", "language of the voice pack, 0 to 11 (default 0)"},
            {"-dmr:<str>", "gateway: log in to a DMR master; master: let a DMR peer log in"},
            {"-dmrId:<str>", "gateway: the id of the login (default the test id 10000001)"},
            {"-dmrPassword:<str>", "the password of the DMR login (needed with -dmr)"},
        };
        for (const auto& option : options) {
            const size_t at = out.find("\n  " + option.first);
            ASSERT_NE(at, std::string::npos) << option.first << ": " << out;
            const std::string line = out.substr(at + 1U, out.find('\n', at + 1U) - at - 1U);
            EXPECT_TRUE(contains(line, "\t" + option.second)) << line;
        }
        EXPECT_EQ(err, "");
    }
}

TEST(MonitorToolCommandLine, VersionNamesTheProgram) {
    std::string out, err;
    EXPECT_EQ(runMonitor({"-version"}, out, err), 0);
    EXPECT_EQ(out, std::string("vesperon-monitor 20190621 (build ") + VESPERON_BUILD_VERSION + ")\n");
    EXPECT_EQ(err, "");
}

TEST(MonitorToolFailures, WhatCannotBeUsedFailsWithTheReason) {
    G2Receiver occupied("127.0.0.71");
    TempDir empty;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> messages;
    } cases[] = {
        {"unresolvable address",
         {"-address", "300.1.1.1:40000", "-seconds", "5"},
         {"vesperon-monitor: error: Cannot find address for host 300.1.1.1\n",
          "vesperon-monitor: error: Cannot receive on 300.1.1.1:40000\n"}},
        {"an address not on this host",
         {"-address", "192.0.2.1:40000", "-seconds", "5"},
         {"vesperon-monitor: error: Cannot receive on 192.0.2.1:40000: Cannot assign requested address\n"}},
        {"address in use",
         {"-address", "127.0.0.71:40000", "-seconds", "5"},
         {"vesperon-monitor: error: Cannot receive on 127.0.0.71:40000: the address is already in use by " +
          ownName() + " (process " + std::to_string(::getpid()) + ")\n"}},
        {"no voice pack",
         {"-address", "127.0.0.70:40000", "-voices", empty.path(), "-language", "5"},
         {"vesperon-monitor: File " + empty.path() + "/TIME_de_DE.ambe not readable\n",
          "vesperon-monitor: error: Cannot load the voice pack TIME_de_DE from " + empty.path() + "\n"}},
        {"time up before the count",
         {"-address", "127.0.0.70:40000", "-count", "2", "-seconds", "1"},
         {READY + "127.0.0.70:40000\n",
          "vesperon-monitor: error: Only 0 of 2 transmissions arrived within 1 seconds\n"}},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(runMonitor(c.args, out, err), 1) << c.what;
        for (const std::string& message : c.messages)
            EXPECT_TRUE(contains(err, message)) << c.what << ": " << err;
        EXPECT_FALSE(contains(err, USAGE)) << c.what << ": " << err;
        EXPECT_EQ(out, "") << c.what;
    }

    // Nothing arriving is no failure without a count.
    std::string out, err;
    EXPECT_EQ(runMonitor({"-address", "127.0.0.70:40000", "-seconds", "1"}, out, err), 0) << err;
    EXPECT_EQ(out, "");
}

TEST(MonitorToolDaemon, TextAnnouncementOfTwoModules) {
    StationSettings settings;
    settings.address = "127.0.0.72";
    settings.modules = "AC";
    Station station(settings);

    MonitorProcess monitor({"-address", "127.0.0.72:40000", "-json", "-count", "2", "-seconds", "60"});
    ASSERT_TRUE(monitor.ready()) << monitor.err();
    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    ASSERT_EQ(monitor.wait(30s), 0) << monitor.err() << readFile(station.stderrPath());

    const std::vector<JsonValue> reports = monitor.json();
    ASSERT_EQ(reports.size(), 2U) << monitor.out();
    const char* modules[] = {"Q0TEST A", "Q0TEST C"};
    for (size_t i = 0U; i < 2U; i++) {
        SCOPED_TRACE(modules[i]);
        const JsonValue& t = reports[i];
        expectStationHeader(t, "TIME", modules[i]);
        EXPECT_EQ(t["frames"].number, 22.0);
        EXPECT_EQ(t["text"].text, "It is 02:30 PM      ");
        // Text format carries no header copy, and no voice pack was named.
        EXPECT_TRUE(t["slow_header"].isNull());
        EXPECT_TRUE(t["words"].isNull());
    }
    EXPECT_NE(reports[0]["stream_id"].number, reports[1]["stream_id"].number);
}

TEST(MonitorToolDaemon, VoiceAnnouncementIsHeardWordForWord) {
    StationSettings settings;
    settings.address = "127.0.0.73";
    settings.modules = "B";
    settings.format = FORMAT_VOICE_1;
    Station station(settings);
    const wxArrayString words = CVesperonThread::buildWords(LANGUAGE_EN_GB_1, 14U, 30U);
    writePack(station.dir(), "TIME_en_GB", words);

    MonitorProcess monitor({"-address", "127.0.0.73:40000", "-json", "-count", "1", "-seconds", "60",
                            "-voices", station.home(), "-language", "0"});
    ASSERT_TRUE(monitor.ready()) << monitor.err();
    DaemonProcess daemon(station.options("2026-06-21 14:29:58"));
    ASSERT_EQ(monitor.wait(30s), 0) << monitor.err() << readFile(station.stderrPath());

    const std::vector<JsonValue> reports = monitor.json();
    ASSERT_EQ(reports.size(), 1U) << monitor.out();
    const JsonValue& t = reports[0];
    expectStationHeader(t, "TIME", "Q0TEST B");
    EXPECT_EQ(t["words"].strings(), toStrings(words));
    EXPECT_EQ(t["unknown_frames"].number, 0.0);
    EXPECT_EQ(t["frames"].number,
              static_cast<double>(2U * PAUSE_FRAMES + FRAMES_PER_WORD * words.GetCount() + 1U));
    EXPECT_EQ(t["text"].text, "It is 02:30 PM      ");
    // The header copy in the slow data names the station itself as RPT2.
    const JsonValue& slow = t["slow_header"];
    ASSERT_FALSE(slow.isNull()) << monitor.out();
    EXPECT_TRUE(slow["check_valid"].boolean);
    EXPECT_EQ(slow["my1"].text, "Q0TEST  ");
    EXPECT_EQ(slow["my2"].text, "TIME");
    EXPECT_EQ(slow["rpt1"].text, "Q0TEST G");
    EXPECT_EQ(slow["rpt2"].text, "Q0TEST  ");
}

TEST(MonitorToolAnnounce, GermanVoiceAnnouncementAsJson) {
    StationSettings settings;
    settings.address = "127.0.0.74";
    settings.language = LANGUAGE_DE_DE_1;
    settings.format = FORMAT_VOICE_2;
    Station station(settings);
    const wxArrayString words = CVesperonThread::buildWords(LANGUAGE_DE_DE_1, 14U, 30U);
    writePack(station.dir(), "TIME_de_DE", words);

    MonitorProcess monitor({"-address", "127.0.0.74:40000", "-json", "-count", "1", "-seconds", "60",
                            "-voices", station.home(), "-language", "4"});
    ASSERT_TRUE(monitor.ready()) << monitor.err();
    DaemonProcess::Options options = station.options("");
    options.program = ANNOUNCE;
    options.args.insert(options.args.end(), {"-time", "14:30"});
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());
    ASSERT_EQ(monitor.wait(20s), 0) << monitor.err();

    const std::vector<JsonValue> reports = monitor.json();
    ASSERT_EQ(reports.size(), 1U) << monitor.out();
    const JsonValue& t = reports[0];
    expectStationHeader(t, "ZEIT", "Q0TEST A");
    EXPECT_EQ(t["words"].strings(), toStrings(words));
    EXPECT_EQ(t["unknown_frames"].number, 0.0);
    EXPECT_EQ(t["text"].text, "Es ist 14:30 Uhr    ");
    EXPECT_TRUE(t["slow_header"]["check_valid"].boolean) << monitor.out();
}

TEST(MonitorToolAnnounce, TextAnnouncementAsABlock) {
    StationSettings settings;
    settings.address = "127.0.0.75";
    settings.callsign = "q0abc";
    settings.modules = "E";
    Station station(settings);

    MonitorProcess monitor({"-address", "127.0.0.75:40000", "-count", "1", "-seconds", "60"});
    ASSERT_TRUE(monitor.ready()) << monitor.err();
    DaemonProcess::Options options = station.options("");
    options.program = ANNOUNCE;
    options.args.insert(options.args.end(), {"-time", "0:05"});
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0) << readFile(station.stderrPath());
    ASSERT_EQ(monitor.wait(20s), 0) << monitor.err();

    const std::string out = monitor.out();
    const std::vector<std::string> lines = {
        "transmission 1: stream id ",
        "\n  header:         MY1 \"Q0ABC   \"  MY2 \"TIME\"  YOUR \"CQCQCQ  \"  RPT1 \"Q0ABC  G\"  RPT2 "
        "\"Q0ABC  E\"\n",
        "\n  flags:          00 00 00\n",
        "\n  header check:   valid\n",
        "\n  header repeats: 5\n",
        "\n  frames:         22 (sequence gaps 0, end frame seen)\n",
        "\n  text:           \"It is 12:05 AM      \"\n",
        "\n  slow header:    none\n",
        "\n  duration:       ",
        "\n  lateness:       median ",
        "\n  malformed:      0\n\n",
    };
    for (const std::string& line : lines)
        EXPECT_TRUE(contains(out, line)) << line << "\n" << out;
    EXPECT_EQ(out.rfind("transmission 1: stream id ", 0), 0U) << out;
    EXPECT_FALSE(contains(out, "words:")) << out;
}

TEST(MonitorToolMalformed, CountedShownAndNeverFatal) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {"-address", "127.0.0.76:40000", "-count", "1", "-seconds", "30"};
        if (json)
            args.push_back("-json");
        MonitorProcess monitor(args);
        ASSERT_TRUE(monitor.ready()) << monitor.err();

        Sender sender("127.0.0.77");
        std::vector<uint8_t> unsigned56 = headerDatagram(0x4242U);
        unsigned56[0] = 'X';
        sender.send(std::vector<uint8_t>(13U, 0xA5U), "127.0.0.76");
        sender.send(unsigned56, "127.0.0.76");
        // Empty datagrams are malformed too, and no end.
        sender.send(std::vector<uint8_t>(), "127.0.0.76");
        std::this_thread::sleep_for(1200ms);
        sender.send(std::vector<uint8_t>(), "127.0.0.76");
        sender.send(headerDatagram(0x4242U), "127.0.0.76");
        for (unsigned int seq = 0U; seq < 3U; seq++) {
            std::this_thread::sleep_for(20ms);
            sender.send(frameDatagram(0x4242U, seq, false), "127.0.0.76");
        }
        std::this_thread::sleep_for(20ms);
        sender.send(frameDatagram(0x4242U, 3U, true), "127.0.0.76");
        ASSERT_EQ(monitor.wait(20s), 0) << monitor.err();

        const std::string from = "127.0.0.77:" + std::to_string(sender.port());
        const std::string shortLine = "malformed datagram of 13 bytes from " + from +
                                      ": neither a header (56 bytes) nor a voice frame (27 bytes)\n";
        const std::string signatureLine =
            "malformed datagram of 56 bytes from " + from + ": no DSVT signature\n";
        const std::string emptyLine = "malformed datagram of 0 bytes from " + from +
                                      ": neither a header (56 bytes) nor a voice frame (27 bytes)\n";
        if (json) {
            EXPECT_TRUE(contains(monitor.err(), "vesperon-monitor: " + shortLine)) << monitor.err();
            EXPECT_TRUE(contains(monitor.err(), "vesperon-monitor: " + signatureLine)) << monitor.err();
            EXPECT_TRUE(contains(monitor.err(), "vesperon-monitor: " + emptyLine)) << monitor.err();
            const std::vector<JsonValue> reports = monitor.json();
            ASSERT_EQ(reports.size(), 1U) << monitor.out();
            EXPECT_EQ(reports[0]["malformed"].number, 4.0);
            EXPECT_EQ(reports[0]["stream_id"].number, 0x4242);
            EXPECT_EQ(reports[0]["source"].text, from);
            EXPECT_EQ(reports[0]["my1"].text, "Q0XYZ   ");
            EXPECT_EQ(reports[0]["frames"].number, 4.0);
            EXPECT_TRUE(reports[0]["end_seen"].boolean);
        } else {
            const std::string out = monitor.out();
            EXPECT_EQ(out.rfind(shortLine + signatureLine + emptyLine + emptyLine +
                                    "transmission 1: stream id 16962 (0x4242) from " + from + "\n",
                                0),
                      0U)
                << out;
            EXPECT_TRUE(contains(out, "\n  malformed:      4\n")) << out;
        }
    }
}

TEST(MonitorToolStop, OpenTransmissionsAreReportedWhenTheMonitorStops) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool signal;
    } cases[] = {
        {"SIGTERM", {"-address", "127.0.0.78:40000", "-json"}, true},
        {"SIGINT", {"-address", "127.0.0.78:40000", "-json"}, true},
        {"time up", {"-address", "127.0.0.78:40000", "-json", "-seconds", "2"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorProcess monitor(c.args);
        ASSERT_TRUE(monitor.ready()) << monitor.err();
        Sender sender("127.0.0.79");
        sender.send(headerDatagram(7U), "127.0.0.78");
        sender.send(frameDatagram(7U, 0U, false), "127.0.0.78");
        sender.send(frameDatagram(7U, 1U, false), "127.0.0.78");
        // Far less than the silence that ends a stream.
        std::this_thread::sleep_for(300ms);

        if (c.signal)
            EXPECT_EQ(monitor.stop(std::string(c.what) == "SIGTERM" ? SIGTERM : SIGINT), 0) << monitor.err();
        else
            EXPECT_EQ(monitor.wait(10s), 0) << monitor.err();

        const std::vector<JsonValue> reports = monitor.json();
        ASSERT_EQ(reports.size(), 1U) << monitor.out();
        EXPECT_EQ(reports[0]["frames"].number, 2.0);
        EXPECT_FALSE(reports[0]["end_seen"].boolean);
        EXPECT_EQ(reports[0]["header_repeats"].number, 1.0);
    }
}

// A second monitor on an address that one already holds fails at once and says who holds it;
// the first goes on receiving everything.
TEST(MonitorToolFailures, ASecondMonitorOnTheSameAddressFails) {
    MonitorProcess first({"-address", "127.0.2.2:40000", "-json", "-count", "1", "-seconds", "30"});
    ASSERT_TRUE(first.ready()) << first.err();

    std::string out, err;
    EXPECT_EQ(runMonitor({"-address", "127.0.2.2:40000", "-seconds", "5"}, out, err), 1);
    EXPECT_EQ(err,
              "vesperon-monitor: error: Cannot receive on 127.0.2.2:40000: the address is already in use "
              "by vesperon-monitor (process " +
                  std::to_string(first.pid()) + ")\n");
    EXPECT_EQ(out, "");
    // Nor on every address of the host, which takes this port too (as may other tests).
    EXPECT_EQ(runMonitor({"-address", "0.0.0.0:40000", "-seconds", "5"}, out, err), 1);
    EXPECT_TRUE(contains(err,
                         "vesperon-monitor: error: Cannot receive on 0.0.0.0:40000: the address is already "
                         "in use by "))
        << err;

    Sender sender("127.0.2.3");
    sender.send(headerDatagram(0x0102U), "127.0.2.2");
    sender.send(frameDatagram(0x0102U, 0U, true), "127.0.2.2");
    ASSERT_EQ(first.wait(20s), 0) << first.err();
    const std::vector<JsonValue> reports = first.json();
    ASSERT_EQ(reports.size(), 1U) << first.out();
    EXPECT_EQ(reports[0]["stream_id"].number, 0x0102);
}

// What anyone who reaches the port can send: a flood of empty datagrams is counted and never
// ends the monitor, and a stream that never ends keeps memory bounded.
TEST(MonitorToolMalformed, EmptyFloodAndEndlessStreamStayBounded) {
    MonitorProcess monitor({"-address", "127.0.2.4:40000", "-json"});
    ASSERT_TRUE(monitor.ready()) << monitor.err();
    Sender sender("127.0.2.5");

    // About 5000 empty datagrams a second for a second and a half.
    for (unsigned int n = 0U; n < 7500U; n++) {
        sender.send(std::vector<uint8_t>(), "127.0.2.4");
        if (n % 50U == 49U)
            std::this_thread::sleep_for(10ms);
    }

    // One stream without an end: its memory after 3000 frames and after 60,000 more.
    const unsigned int id = 0x0BADU;
    sender.send(headerDatagram(id), "127.0.2.4");
    unsigned int sent = 0U;
    auto sendFrames = [&](unsigned int count) {
        for (unsigned int n = 0U; n < count; n++, sent++) {
            sender.send(frameDatagram(id, sent % 21U, false), "127.0.2.4");
            if (n % 50U == 49U)
                std::this_thread::sleep_for(2ms);
        }
        std::this_thread::sleep_for(200ms);
    };
    sendFrames(4000U);
    const long before = residentKiB(monitor.pid());
    sendFrames(60000U);
    const long after = residentKiB(monitor.pid());
    ASSERT_GT(before, 0L);
    // Keeping every frame would take more than 1.5 MB more.
    EXPECT_LT(after - before, 512L) << before << " KiB, then " << after << " KiB";

    EXPECT_EQ(monitor.stop(SIGTERM), 0) << monitor.err();
    const std::vector<JsonValue> reports = monitor.json();
    ASSERT_EQ(reports.size(), 1U) << monitor.out();
    const JsonValue& t = reports[0];
    EXPECT_EQ(t["stream_id"].number, id);
    EXPECT_EQ(t["frames_kept"].number, 3000.0);
    // Loopback may drop some of a burst; most arrive.
    EXPECT_GT(t["frames"].number, 30000.0) << t["frames"].text;
    EXPECT_LE(t["frames"].number, static_cast<double>(sent));
    EXPECT_GT(t["malformed"].number, 3000.0) << t["malformed"].text;
    EXPECT_LE(t["malformed"].number, 7500.0);
    EXPECT_FALSE(t["end_seen"].boolean);
    // Counted all, shown a few: a line each would be thousands.
    const std::string err = monitor.err();
    const size_t shown = occurrences(err, "malformed datagram of 0 bytes");
    EXPECT_GE(shown, 1U) << err;
    EXPECT_LE(shown, 20U) << err;
}
