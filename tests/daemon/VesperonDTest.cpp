// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon controller's own decisions: paths kept for a detached child, and stop requests
// that come before there is an announcer to stop.
#include "daemon/VesperonD.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

TEST(VesperonD, RelativeDirectoriesAreMadeAbsolute) {
    const struct {
        const char* path;
        const char* cwd;
        const char* absolute;
    } cases[] = {
        {"", "/home/q0test", ""},
        {"/etc", "/home/q0test", "/etc"},
        {"conf", "/home/q0test", "/home/q0test/conf"},
        {"./conf", "/home/q0test", "/home/q0test/./conf"},
        {"../logs", "/home/q0test", "/home/q0test/../logs"},
        {"conf", "/", "/conf"},
        {"conf", "/srv/", "/srv/conf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CVesperonD::absolutePath(c.path, c.cwd).utf8_str()), c.absolute) << c.path;
}

TEST(VesperonD, AStopBeforeTheAnnouncerExistsKeepsItFromRunning) {
    TempDir dir;
    dir.write("vesperon", "callsign=q0test\nsendA=1\naddress=127.0.3.30\nformat=2\n");
    LogCapture log;

    CVesperonD daemon(false, dir.path(), dir.path(), wxEmptyString);
    daemon.stop();
    {
#if defined(__SANITIZE_ADDRESS__)
        // The announcer lives until the process ends, as in the daemon: not a leak.
        __lsan::ScopedDisabler announcerLivesForTheRun;
#endif
        ASSERT_TRUE(daemon.init());
    }
    // init installed the daily file target; the capture takes the records back.
    wxLog* file = wxLog::SetActiveTarget(&log);

    // Should the request have been lost, the loop would run: a watchdog ends it after 3 s.
    std::atomic<bool> returned(false);
    std::thread watchdog([&daemon, &returned] {
        for (int i = 0; i < 300 && !returned.load(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned.load())
            daemon.stop();
    });
    const auto started = std::chrono::steady_clock::now();
    daemon.run();
    returned.store(true);
    watchdog.join();

    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(log.count("Starting the Vesperon thread"), 0U) << log.dump();
    delete file;
}
