// SPDX-License-Identifier: GPL-2.0-or-later
// The shipped systemd units against what the daemon does under them: the system call filter
// lets the clock's state be read on every architecture the package is built for, a call the
// filter lacks fails with EPERM instead of killing the daemon, and the start completes only
// once the daemon has told the service manager it is ready, so that a reload right after a
// start finds its handlers in place.
#include "support/G2Receiver.h"
#include "support/Station.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const char* const UNITS[] = {"vesperond.service", "vesperond@.service"};
const int EXIT_NOT_INSTALLED = 3;

std::string unitPath(const std::string& unit) {
    return std::string(VESPERON_SOURCE_DIR) + "/dist/" + unit;
}

// The values of every line of the unit with this key.
std::vector<std::string> values(const std::string& unit, const std::string& key) {
    std::istringstream in(readFile(unitPath(unit)));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0U, key.size() + 1U, key + "=") == 0)
            out.push_back(line.substr(key.size() + 1U));
    }
    return out;
}

std::vector<std::string> filterNames(const std::string& unit) {
    std::vector<std::string> names;
    for (const std::string& value : values(unit, "SystemCallFilter")) {
        std::istringstream in(value);
        std::string name;
        while (in >> name)
            names.push_back(name);
    }
    return names;
}

// The daemon under the unit's filter with clocksync=1, across a due minute.
DaemonProcess::Options filtered(const Station& station, const std::string& unitFile) {
    DaemonProcess::Options options = station.options("2026-06-21 14:29:57");
    std::vector<std::string> args = {unitFile, options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = args;
    options.program = VESPERON_SECCOMP_RUN;
    return options;
}

void configure(const Station& station, const std::string& address) {
    station.writeConfigText("callsign=q0test\nsendA=1\naddress=" + address + "\nformat=2\nclocksync=1\n");
}
} // namespace

// How ntp_adjtime reaches the kernel in glibc: clock_adjtime on 64-bit targets, and on 32-bit
// ARM clock_adjtime64 first, then clock_adjtime where the kernel lacks the 64-bit call.
TEST(ServiceUnit, FilterNamesEveryClockStateCallOfEachArchitecture) {
    const struct {
        const char* architecture;
        std::vector<std::string> calls;
    } cases[] = {
        {"amd64", {"clock_adjtime"}},
        {"arm64", {"clock_adjtime"}},
        {"armhf", {"clock_adjtime64", "clock_adjtime"}},
    };
    for (const char* unit : UNITS) {
        const std::vector<std::string> names = filterNames(unit);
        for (const auto& c : cases) {
            for (const std::string& call : c.calls)
                EXPECT_NE(std::find(names.begin(), names.end(), call), names.end())
                    << unit << " lacks " << call << ", which " << c.architecture << " uses";
        }
        EXPECT_EQ(values(unit, "SystemCallErrorNumber"), std::vector<std::string>{"EPERM"}) << unit;
        EXPECT_EQ(values(unit, "Type"), std::vector<std::string>{"notify"}) << unit;
        EXPECT_EQ(values(unit, "RestartForceExitStatus"), std::vector<std::string>{"SIGHUP"}) << unit;
    }
}

TEST(ServiceUnit, DaemonUnderTheUnitsFilterReadsTheClockAcrossADueMinute) {
    if (std::string(VESPERON_SECCOMP_RUN).empty())
        GTEST_SKIP() << "built without libseccomp";
    unsigned int host = 30U;
    for (const char* unit : UNITS) {
        SCOPED_TRACE(unit);
        const std::string address = "127.0.21." + std::to_string(host++);
        Station station;
        configure(station, address);
        G2Receiver receiver(address);
        DaemonProcess daemon(filtered(station, unitPath(unit)));

        const std::string log = station.logFile("2026-06-21");
        // Announced, or held back because this machine's clock is not synchronised: either
        // way the kernel was asked and answered, and the daemon lives on.
        const bool answered = waitForText(log, "Sending text \"It is 02:30 PM\"", 10s) ||
                              waitForText(log, "The clock is not synchronised, not announcing 14:30", 1s);
        if (!answered && !daemon.isRunning() && daemon.wait(1s) == EXIT_NOT_INSTALLED)
            GTEST_SKIP() << "no system call filter can be installed here (an emulator?)";
        EXPECT_TRUE(answered) << readFile(log) << readFile(station.stderrPath());
        EXPECT_EQ(readFile(log).find("Cannot read whether the clock is synchronised"), std::string::npos)
            << readFile(log);
        EXPECT_TRUE(daemon.isRunning());
        EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
    }
}

// Host names are looked up on threads of their own: the filter lets the thread be made and
// the C library's lookup run (here the hosts file's localhost, and a test name through the
// resolver seam, whose address the announcement then goes to).
TEST(ServiceUnit, GatewayNamesAreLookedUpOnThreadsUnderTheUnitsFilter) {
    if (std::string(VESPERON_SECCOMP_RUN).empty())
        GTEST_SKIP() << "built without libseccomp";
    unsigned int host = 70U;
    for (const char* unit : UNITS) {
        SCOPED_TRACE(unit);
        const std::string address = "127.0.35." + std::to_string(host++);
        for (const std::string name : {"localhost", "q0gateway.test"}) {
            SCOPED_TRACE(name);
            const bool seam = name != "localhost";
            Station station;
            // localhost gets no module: nothing is sent to an address other tests use.
            station.writeConfigText(std::string("callsign=q0test\nsendA=") + (seam ? "1" : "0") +
                                    "\naddress=" + name + "\nformat=2\n");
            G2Receiver receiver(address);
            DaemonProcess::Options options = filtered(station, unitPath(unit));
            options.preload.push_back(preloadLibrary("vesperon_resolver_seam"));
            options.env["VESPERON_SEAM_HOST"] = "q0gateway.test";
            options.env["VESPERON_SEAM_HOST_ADDRESS"] = address;
            options.env["VESPERON_SEAM_HOST_FILE"] = station.dir().write("resolves", "");
            DaemonProcess daemon(options);

            const std::string log = station.logFile("2026-06-21");
            if (!waitForText(log, "Starting the Vesperon thread", 10s) &&
                daemon.wait(1s) == EXIT_NOT_INSTALLED)
                GTEST_SKIP() << "no system call filter can be installed here (an emulator?)";
            const std::string resolved =
                "gateway " + name + " (resolves to " + (seam ? address : "127.0.0.1") + ")";
            EXPECT_NE(readFile(log).find(resolved), std::string::npos) << readFile(log);
            if (seam) {
                EXPECT_TRUE(waitForText(log, "Sending text \"It is 02:30 PM\"", 10s)) << readFile(log);
                EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
            }
            EXPECT_TRUE(daemon.isRunning());
            EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
        }
    }
}

TEST(ServiceUnit, ACallTheFilterLacksFailsWithEpermAndTheDaemonAnnounces) {
    if (std::string(VESPERON_SECCOMP_RUN).empty())
        GTEST_SKIP() << "built without libseccomp";
    // The unit as it would be on an architecture whose clock-state call it does not name.
    Station station;
    std::istringstream in(readFile(unitPath("vesperond.service")));
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("clock_adjtime") == std::string::npos)
            out << line << "\n";
    }
    const std::string unit = station.dir().write("lacking.service", out.str());
    configure(station, "127.0.21.40");
    G2Receiver receiver("127.0.21.40");
    DaemonProcess daemon(filtered(station, unit));

    const std::string log = station.logFile("2026-06-21");
    if (!waitForText(log, "Starting the Vesperon thread", 10s) && daemon.wait(1s) == EXIT_NOT_INSTALLED)
        GTEST_SKIP() << "no system call filter can be installed here (an emulator?)";
    ASSERT_TRUE(waitForText(log, "Sending text \"It is 02:30 PM\"", 10s)) << readFile(log);
    EXPECT_NE(readFile(log).find("Cannot read whether the clock is synchronised (ntp_adjtime: Operation not "
                                 "permitted), announcing as if it were"),
              std::string::npos)
        << readFile(log);
    EXPECT_TRUE(receiver.waitForEnds(1U, 5s));
    EXPECT_TRUE(daemon.isRunning());
}

namespace {
// Stands in for the service manager's notify socket.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& name) : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // '@' names the abstract namespace, as $NOTIFY_SOCKET writes it.
        std::string path = name;
        if (path[0] == '@')
            path[0] = '\0';
        std::memcpy(address.sun_path, path.data(), path.size());
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size())) == 0;
        timeval timeout = {10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~NotifySocket() { ::close(m_fd); }
    bool bound() const { return m_bound; }
    // The next datagram; empty after 10 s without one.
    std::string receive() const {
        char buffer[512];
        const ssize_t length = ::recv(m_fd, buffer, sizeof(buffer), 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }

private:
    int m_fd;
    bool m_bound;
};
} // namespace

TEST(ServiceNotify, ReadyComesOnceTheHandlersAreInPlaceSoAReloadRightAfterKeepsTheDaemon) {
    for (const std::string kind : {"path", "abstract"}) {
        SCOPED_TRACE(kind);
        Station station;
        configure(station, "127.0.21.41");
        const std::string name = kind == "path" ? station.dir().file("notify")
                                                : "@vesperon-test-notify-" + std::to_string(::getpid());
        NotifySocket socket(name);
        ASSERT_TRUE(socket.bound());
        DaemonProcess::Options options = station.options("2026-06-21 14:20:00");
        options.env["NOTIFY_SOCKET"] = name;
        DaemonProcess daemon(options);

        ASSERT_EQ(socket.receive(), "READY=1") << readFile(station.stderrPath());
        // At once, as systemctl reload right after systemctl start does.
        ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
        const std::string log = station.logFile("2026-06-21");
        EXPECT_TRUE(waitForText(log, "Reloading the configuration", 5s)) << readFile(log);
        EXPECT_TRUE(daemon.isRunning());
        EXPECT_EQ(daemon.stop(SIGTERM, 5s), 0);
    }
}
