// SPDX-License-Identifier: GPL-2.0-or-later
// A vocoder stand-in for the tests: speaks the AMBE vocoder's packet protocol on a
// pseudo-terminal (as a serial vocoder) or on a UDP address (as a relay), with parity
// checking on or off, and answers speech with frames made from the samples (StandInFrames.h).
// It starts at the D-STAR rate; the rate by control words (0x0A) sets the D-STAR rate, the rate
// table index 33 (0x09 0x21) the DMR rate, whose frames differ from the D-STAR rate's, and any
// other index is refused with status 1.
// On request it misbehaves the ways a real device or relay can: no reply at all, another
// product, garbage before its packets, packets in pieces, a rate it refuses or ignores,
// dying half way, and a reply sent twice or overtaken by the next one, as a relay on UDP
// may deliver datagrams.
//
//   vesperon-vocoder-standin -pty|-udp ADDRESS:PORT [options]
//
// -duplicate N sends the reply to the Nth voice packet twice; -reorder N sends it after the
// reply to the packet that follows it, whatever that is (counting from 1); -empty N sends N
// empty datagrams before each reply (on UDP), as anyone who can forge the relay's address can.
//
// It prints "PTY /dev/pts/N" or "UDP ADDRESS:PORT" on standard output once it listens.
#include "standin/StandInFrames.h"
#include "support/TestSocket.h"
#include "tools/voices/VocoderFramer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
enum class RateMode { ACCEPT, BARE_ECHO, REFUSE, IGNORE };

// The status of a rate refused.
const unsigned char RATE_REFUSED = 0x01U;

struct Options {
    bool pty = true;
    std::string address = "127.0.23.1";
    unsigned int port = 2460U;
    bool parity = true;
    std::string product = "AMBE3000R";
    std::string version = "V120.E100.Q0TEST";
    bool answerVersion = true;
    RateMode rate = RateMode::ACCEPT;
    bool silent = false;
    unsigned int garbage = 0U;
    bool partial = false;
    long dieAfter = -1;
    unsigned int delayMs = 0U;
    long duplicate = 0;
    long reorder = 0;
    unsigned int empty = 0U;
};

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "vesperon-vocoder-standin: %s\n"
                 "usage: vesperon-vocoder-standin -pty|-udp ADDRESS:PORT [-parity on|off] [-product NAME]\n"
                 "       [-no-version] [-rate accept|echo|refuse|ignore] [-silent] [-garbage N] [-partial]\n"
                 "       [-die-after FRAMES] [-delay-ms MS] [-duplicate N] [-reorder N] [-empty N]\n",
                 message);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int n = 1; n < argc; n++) {
        const std::string arg = argv[n];
        const auto value = [&]() -> std::string {
            if (n + 1 >= argc)
                usage(("no value after " + arg).c_str());
            return argv[++n];
        };
        if (arg == "-pty") {
            options.pty = true;
        } else if (arg == "-udp") {
            options.pty = false;
            const std::string text = value();
            const size_t colon = text.rfind(':');
            if (colon == std::string::npos)
                usage("-udp needs ADDRESS:PORT");
            options.address = text.substr(0U, colon);
            options.port = static_cast<unsigned int>(std::strtoul(text.c_str() + colon + 1U, nullptr, 10));
        } else if (arg == "-parity") {
            options.parity = value() == "on";
        } else if (arg == "-product") {
            options.product = value();
        } else if (arg == "-no-version") {
            options.answerVersion = false;
        } else if (arg == "-rate") {
            const std::string mode = value();
            options.rate = mode == "echo"     ? RateMode::BARE_ECHO
                           : mode == "refuse" ? RateMode::REFUSE
                           : mode == "ignore" ? RateMode::IGNORE
                                              : RateMode::ACCEPT;
        } else if (arg == "-silent") {
            options.silent = true;
        } else if (arg == "-garbage") {
            options.garbage = static_cast<unsigned int>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg == "-partial") {
            options.partial = true;
        } else if (arg == "-die-after") {
            options.dieAfter = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "-delay-ms") {
            options.delayMs = static_cast<unsigned int>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg == "-duplicate") {
            options.duplicate = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "-reorder") {
            options.reorder = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "-empty") {
            options.empty = static_cast<unsigned int>(std::strtoul(value().c_str(), nullptr, 10));
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    return options;
}

class StandIn {
public:
    explicit StandIn(const Options& options)
        : m_options(options), m_framer(VocoderDirection::REQUEST), m_fd(-1), m_slave(-1), m_peerLength(0U),
          m_voiceReplies(0L), m_startedPartial(false), m_held(), m_holding(false),
          m_rate(standin::Rate::DSTAR) {
        std::memset(&m_peer, 0, sizeof(m_peer));
    }

    bool open() {
        if (m_options.pty) {
            char name[256] = {};
            if (::openpty(&m_fd, &m_slave, name, nullptr, nullptr) != 0) {
                std::perror("openpty");
                return false;
            }
            // Neither side goes to a program started from here, as the tests' sockets never do.
            ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
            // Raw both ways, or the line discipline would echo and translate bytes.
            struct termios tio;
            ::tcgetattr(m_slave, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
            std::printf("PTY %s\n", name);
        } else {
            in_addr address;
            if (::inet_pton(AF_INET, m_options.address.c_str(), &address) != 1) {
                std::fprintf(stderr, "not an IPv4 address: %s\n", m_options.address.c_str());
                return false;
            }
            std::string error;
            m_fd = TestSocket::openUdp(m_options.address, static_cast<uint16_t>(m_options.port), error);
            if (m_fd < 0) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return false;
            }
            std::printf("UDP %s:%u\n", m_options.address.c_str(), m_options.port);
        }
        std::fflush(stdout);
        return true;
    }

    int run() {
        unsigned char buffer[4096];
        while (g_stop == 0) {
            struct pollfd pfd = {m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            ssize_t n;
            if (m_options.pty) {
                n = ::read(m_fd, buffer, sizeof(buffer));
            } else {
                m_peerLength = sizeof(m_peer);
                n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<struct sockaddr*>(&m_peer),
                               &m_peerLength);
            }
            if (n <= 0)
                continue;
            m_framer.feed(buffer, static_cast<size_t>(n));
            CVocoderPacket packet;
            while (m_framer.next(packet)) {
                if (!handle(packet))
                    return 0;
            }
        }
        return 0;
    }

private:
    Options m_options;
    CVocoderFramer m_framer;
    int m_fd;
    int m_slave;
    struct sockaddr_in m_peer;
    socklen_t m_peerLength;
    long m_voiceReplies;
    bool m_startedPartial;
    // A reply held back by -reorder until the next one is out.
    CVocoderPacket m_held;
    bool m_holding;
    // The rate set last; a reset goes back to the D-STAR rate, as the configuration pins of the
    // boards the stand-in plays would select.
    standin::Rate m_rate;

    void write(const std::vector<unsigned char>& bytes) {
        if (bytes.empty())
            return;
        if (m_options.pty) {
            size_t done = 0U;
            while (done < bytes.size()) {
                const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    return;
                done += static_cast<size_t>(n);
            }
        } else {
            ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<struct sockaddr*>(&m_peer),
                     m_peerLength);
        }
    }

    void reply(const CVocoderPacket& packet) {
        if (m_options.partial && !m_startedPartial) {
            // The tail end of a packet from before this program's time: a speech reply cut short.
            m_startedPartial = true;
            // Its samples are start bytes with a plausible length after each.
            int16_t samples[VOCODER_SAMPLES_PER_FRAME];
            std::fill(samples, samples + VOCODER_SAMPLES_PER_FRAME, static_cast<int16_t>(0x6100));
            const std::vector<unsigned char> old =
                CVocoderCodec::write(CVocoderPacket::speech(samples), m_options.parity);
            write(std::vector<unsigned char>(old.begin() + 100, old.end() - 40));
        }
        if (m_options.garbage > 0U) {
            // Bytes with start bytes among them, as a device that is not a vocoder sends.
            std::vector<unsigned char> junk;
            for (unsigned int n = 0U; n < m_options.garbage; n++)
                junk.push_back(n % 7U == 0U ? VOCODER_START_BYTE : static_cast<unsigned char>(n * 37U + 11U));
            write(junk);
        }
        for (unsigned int n = 0U; n < m_options.empty && !m_options.pty; n++)
            ::sendto(m_fd, "", 0U, 0, reinterpret_cast<struct sockaddr*>(&m_peer), m_peerLength);
        if (m_options.silent)
            return;
        const std::vector<unsigned char> bytes = CVocoderCodec::write(packet, m_options.parity);
        if (m_options.partial) {
            const size_t half = bytes.size() / 2U;
            write(
                std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            write(std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end()));
        } else {
            write(bytes);
        }
    }

    // The reply to a voice packet, sent twice, held back, or as it is.
    void answerVoice(const CVocoderPacket& packet) {
        const long number = m_voiceReplies + 1L;
        if (number == m_options.reorder) {
            m_held = packet;
            m_holding = true;
            return;
        }
        answer(packet);
        if (number == m_options.duplicate)
            reply(packet);
    }

    // Any reply, and then the one held back, if any.
    void answer(const CVocoderPacket& packet) {
        reply(packet);
        if (m_holding) {
            m_holding = false;
            reply(m_held);
        }
    }

    void pace() {
        if (m_options.delayMs > 0U)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
    }

    // False when the stand-in is to die now.
    bool handle(const CVocoderPacket& packet) {
        // With parity checking on, the chip drops packets without a parity field.
        if (m_options.parity && !packet.hadParity)
            return true;
        const CVocoderField& field = packet.fields.front();
        switch (packet.type) {
        case VOCODER_TYPE_SPEECH: {
            int16_t samples[VOCODER_SAMPLES_PER_FRAME];
            if (!CVocoderCodec::samplesOf(packet, samples))
                return true;
            if (m_options.dieAfter >= 0 && m_voiceReplies >= m_options.dieAfter)
                return false;
            pace();
            const AMBEFrame frame = standin::encodeAt(samples, m_rate);
            answerVoice(CVocoderPacket::channel(frame.data()));
            m_voiceReplies++;
            return true;
        }
        case VOCODER_TYPE_CHANNEL: {
            AMBEFrame frame;
            if (!CVocoderCodec::frameOf(packet, frame.data()))
                return true;
            if (m_options.dieAfter >= 0 && m_voiceReplies >= m_options.dieAfter)
                return false;
            pace();
            int16_t samples[VOCODER_SAMPLES_PER_FRAME];
            standin::decodeAt(frame, m_rate, samples);
            answerVoice(CVocoderPacket::speech(samples));
            m_voiceReplies++;
            return true;
        }
        default:
            break;
        }
        switch (field.code) {
        case VOCODER_FIELD_PRODUCT_ID:
            answer(CVocoderPacket::control(field.code, text(m_options.product)));
            break;
        case VOCODER_FIELD_VERSION:
            if (m_options.answerVersion)
                answer(CVocoderPacket::control(field.code, text(m_options.version)));
            break;
        case VOCODER_FIELD_RESET:
        case VOCODER_FIELD_RESET_CONFIG:
            m_rate = standin::Rate::DSTAR;
            answer(CVocoderPacket::control(VOCODER_FIELD_READY));
            break;
        case VOCODER_FIELD_PARITY_MODE:
            m_options.parity = field.value.at(0) != 0U;
            answer(CVocoderPacket::control(field.code, {VOCODER_STATUS_OK}));
            break;
        case VOCODER_FIELD_RATE:
            answerRate(field.code, standin::Rate::DSTAR);
            break;
        case VOCODER_FIELD_RATE_INDEX:
            if (field.value.at(0) == VOCODER_DMR_RATE_INDEX)
                answerRate(field.code, standin::Rate::DMR);
            else if (m_options.rate != RateMode::IGNORE)
                answer(CVocoderPacket::control(field.code, {RATE_REFUSED}));
            break;
        default:
            break;
        }
        return true;
    }

    // A rate request as -rate says: taken (with a status, or a relay's bare echo), refused
    // with a non-zero status, or never answered. Only a rate taken changes the frames.
    void answerRate(unsigned char code, standin::Rate rate) {
        if (m_options.rate == RateMode::ACCEPT || m_options.rate == RateMode::BARE_ECHO)
            m_rate = rate;
        if (m_options.rate == RateMode::ACCEPT)
            answer(CVocoderPacket::control(code, {VOCODER_STATUS_OK}));
        else if (m_options.rate == RateMode::BARE_ECHO)
            answer(CVocoderPacket::control(code));
        else if (m_options.rate == RateMode::REFUSE)
            answer(CVocoderPacket::control(code, {RATE_REFUSED}));
    }

    static std::vector<unsigned char> text(const std::string& value) {
        std::vector<unsigned char> bytes(value.begin(), value.end());
        bytes.push_back(0U);
        return bytes;
    }
};
} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    StandIn standIn(options);
    if (!standIn.open())
        return 1;
    return standIn.run();
}
