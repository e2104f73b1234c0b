// SPDX-License-Identifier: GPL-2.0-or-later
// What a Homebrew protocol session hands back for each datagram or timer: the datagrams to
// send, each with its destination, and the log lines for the operator. The sessions do no
// I/O of their own, so that the whole login can be driven from a table of steps; the UDP
// glue sends the datagrams and writes the lines to the log.
#ifndef VESPERON_DMR_SESSIONOUTPUT_H
#define VESPERON_DMR_SESSIONOUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

// An IPv4 address and a UDP port, both in host byte order.
struct SessionAddress {
    uint32_t ip;
    unsigned int port;

    bool operator==(const SessionAddress& other) const { return ip == other.ip && port == other.port; }
    bool operator!=(const SessionAddress& other) const { return !(*this == other); }
    // "127.0.0.1:40123", the form an operator finds in the other program's configuration.
    std::string text() const;
};

// Debug lines are for what works as it should but may puzzle someone who reads a capture:
// packets taken and not used.
enum SESSION_LOG_LEVEL { SESSION_LOG_DEBUG, SESSION_LOG_INFO, SESSION_LOG_WARNING };

struct SessionLogLine {
    SESSION_LOG_LEVEL level;
    std::string text;
};

struct SessionDatagram {
    std::vector<unsigned char> bytes;
    SessionAddress to;
};

struct SessionOutput {
    std::vector<SessionDatagram> datagrams;
    std::vector<SessionLogLine> lines;

    void send(const std::vector<unsigned char>& bytes, const SessionAddress& to) {
        datagrams.push_back(SessionDatagram{bytes, to});
    }
    void debug(const std::string& text) { lines.push_back(SessionLogLine{SESSION_LOG_DEBUG, text}); }
    void info(const std::string& text) { lines.push_back(SessionLogLine{SESSION_LOG_INFO, text}); }
    void warning(const std::string& text) { lines.push_back(SessionLogLine{SESSION_LOG_WARNING, text}); }
    void append(const SessionOutput& other) {
        datagrams.insert(datagrams.end(), other.datagrams.begin(), other.datagrams.end());
        lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    }
};

// The local time of day of `seconds` since the epoch, "HH:MM:SS", as the operator's clock
// shows it in the rest of the log.
std::string sessionClockText(int64_t seconds);

// Text from the network made safe for one log line: bytes that are not printable ASCII become
// '?', so a hostile or broken peer cannot break a line or the terminal that shows it.
std::string sessionPrintable(const std::string& text);

// The start of a datagram that is no packet of the protocol, for the line that reports it:
// its length and its first bytes as text where they are printable, in hex where not.
std::string sessionPacketSummary(const unsigned char* bytes, size_t length);

#endif
