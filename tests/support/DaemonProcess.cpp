// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/DaemonProcess.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
// Nothing can exist below a file that is not a directory.
const char* const NO_SYSTEM_VOICE_DIR = "/dev/null/no-system-voices";

std::vector<std::string> buildEnvironment(const DaemonProcess::Options& options) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            env[text.substr(0U, equals)] = text.substr(equals + 1U);
    }

    env["TZ"] = options.timeZone;
    if (!options.home.empty()) {
        env["HOME"] = options.home;
        // The lock directory the service manager would give: inside the test's own tree,
        // never the machine's /run/vesperond or the tester's runtime directory.
        env["RUNTIME_DIRECTORY"] = options.home + "/run";
    }
    env["LD_PRELOAD"] = VESPERON_VOICEDIR_SEAM_LIBRARY;
    env["VESPERON_TEST_VOICE_SYSTEM_DIR"] =
        options.systemVoiceDir.empty() ? NO_SYSTEM_VOICE_DIR : options.systemVoiceDir;
    if (!options.fakeTime.empty()) {
        env["LD_PRELOAD"] = std::string(VESPERON_FAKETIME_LIBRARY) + ":" + VESPERON_VOICEDIR_SEAM_LIBRARY;
        env["FAKETIME"] = "@" + options.fakeTime;
        env["FAKETIME_DONT_RESET"] = "1";
    }
    // The sanitizer runtime wants to come first, but libfaketime only wraps time calls. The
    // announcer and the log target live until the process ends by design, so leak checking
    // belongs to the in-process tests that destroy them.
    const std::string asan = env.count("ASAN_OPTIONS") != 0U ? env["ASAN_OPTIONS"] + ":" : std::string();
    env["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0:detect_leaks=0";
    for (const std::string& library : options.preload) {
        std::string& preload = env["LD_PRELOAD"];
        preload += (preload.empty() ? "" : ":") + library;
    }
    for (const auto& entry : options.env)
        env[entry.first] = entry.second;

    std::vector<std::string> result;
    for (const auto& entry : env)
        result.push_back(entry.first + "=" + entry.second);
    return result;
}

const std::string SHELL = "/bin/sh";
const std::string PRELOAD_PREFIX = "LD_PRELOAD=";
const std::string HANDED_ON_PREFIX = "VESPERON_TEST_PRELOAD=";

// A shell that runs the programs under test gets the seams only for the programs it starts:
// the shell is the machine's own, and in a cross build the seams are the target's, which the
// machine's loader refuses with a message on standard error, mixed into what a test reads.
void keepPreloadFromTheShell(std::string& script, std::vector<std::string>& env) {
    for (std::string& entry : env) {
        if (entry.compare(0U, PRELOAD_PREFIX.size(), PRELOAD_PREFIX) == 0) {
            entry = HANDED_ON_PREFIX + entry.substr(PRELOAD_PREFIX.size());
            script = "LD_PRELOAD=$VESPERON_TEST_PRELOAD; export LD_PRELOAD; " + script;
            return;
        }
    }
}

int decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
} // namespace

DaemonProcess::DaemonProcess(const Options& options) : m_pid(-1), m_status(0), m_exited(false) {
    std::vector<std::string> args;
    args.push_back(options.program);
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = buildEnvironment(options);
    if (options.program == SHELL && args.size() > 2U && args[1] == "-c")
        keepPreloadFromTheShell(args[2], env);

    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");

    if (m_pid == 0) {
        // A process group of its own, whose parent (the test) is in another group of the same
        // session: it is never an orphaned group while the test runs. In an orphaned group a
        // process a test stops with SIGSTOP is sent SIGHUP and SIGCONT by the kernel as soon
        // as any other member exits, which happens when the tests run in a detached shell job.
        ::setpgid(0, 0);
        if (!options.stderrPath.empty()) {
            const int fd = ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
                if (fd > STDERR_FILENO)
                    ::close(fd);
            }
        }
        if (options.umask >= 0)
            ::umask(static_cast<mode_t>(options.umask));
        const int null = ::open("/dev/null", O_RDONLY);
        // Only the standard descriptors go with it: every other one the tests open is
        // close-on-exec.
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

DaemonProcess::~DaemonProcess() {
    if (!m_exited && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool DaemonProcess::isRunning() {
    if (m_exited)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == m_pid) {
        m_exited = true;
        m_status = decodeStatus(status);
        return false;
    }
    return true;
}

int DaemonProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

int DaemonProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (isRunning())
        ::kill(m_pid, signal);
    return wait(timeout);
}

int DaemonProcess::runToEnd(const Options& options, std::chrono::milliseconds timeout) {
    DaemonProcess process(options);
    return process.wait(timeout);
}

std::string preloadLibrary(const std::string& name) {
    return std::string(VESPERON_PRELOAD_DIR) + "/lib" + name + ".so";
}

std::vector<pid_t> findDaemons(const std::string& text) {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = readFile("/proc/" + name + "/cmdline");
        for (char& c : cmdline)
            c = c == '\0' ? ' ' : c;
        if (cmdline.find(text) != std::string::npos && cmdline.find("vesperond") != std::string::npos &&
            cmdline.rfind("/bin/sh", 0U) != 0U)
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    ::closedir(proc);
    return pids;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
