// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps a second daemon off a configuration file that a running daemon already uses: two
// daemons on one configuration would send two streams to the same modules at once.
//
// The lock is a file locked with flock(2), one per configuration file, named after the
// file's canonical path, in a directory that only root and the daemon's own user can write:
// the service's runtime directory (/run/vesperond), or for a daemon run by hand by another
// user that user's own runtime directory. No other local user can create, open or lock the
// file, so nobody else can keep the daemon from starting. The kernel releases the lock when
// its holder ends however it ends, so a file left behind never blocks a start, and the lock
// works as well when the configuration file does not exist (the defaults are then used). The
// descriptor is inherited by the detached child, so the lock is taken before detaching and a
// refused start is reported by the command the operator typed; the child then records its
// own PID in the file so that a refused daemon can name it.
#ifndef VESPERON_DAEMON_INSTANCELOCK_H
#define VESPERON_DAEMON_INSTANCELOCK_H

#include <string>
#include <sys/types.h>

enum LOCK_RESULT {
    LOCK_ACQUIRED, // this process is the one daemon of the configuration
    LOCK_HELD,     // another process holds it: do not start
    LOCK_UNKNOWN   // the lock could not be tried at all (no directory for it, say)
};

// The service's runtime directory (RuntimeDirectory=vesperond in the units).
const char* const SERVICE_LOCK_DIR = "/run/vesperond";

class CInstanceLock {
public:
    CInstanceLock();
    ~CInstanceLock();

    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock of an absolute configuration file path in `directory` (created when
    // missing). On LOCK_HELD getHolder() names the holder; on LOCK_UNKNOWN getProblem() says
    // why the lock could not be tried.
    LOCK_RESULT acquire(const std::string& directory, const std::string& configPath);
    // Writes this process's PID into the held lock file (again in the detached child).
    void recordHolder();

    const std::string& getPath() const { return m_path; }
    const std::string& getHolder() const { return m_holder; }
    const std::string& getProblem() const { return m_problem; }

    // The lock directory of this process (pure): the service manager's runtime directory
    // (`runtimeDirectory`, $RUNTIME_DIRECTORY, its first entry), else the service's
    // directory for root and for a user who may write it, else the user's own runtime
    // directory ($XDG_RUNTIME_DIR/vesperond), else a directory in the user's home.
    static std::string lockDirectory(const char* runtimeDirectory, bool serviceDirUsable,
                                     const char* xdgRuntimeDir, const char* home);
    // The same, from this process's environment and user.
    static std::string lockDirectory();
    // The lock file name of a path (pure): the path with "/" as "-" and every byte but
    // letters, digits, "_" and "." as "\xNN" (as systemd escapes paths), then ".lock";
    // "vesperond-" and a 64-bit hash of the path in hex when that would be too long.
    static std::string lockFileName(const std::string& configPath);
    // What a flock error means (pure): 0 is the lock, EWOULDBLOCK another holder.
    static LOCK_RESULT decide(int flockError);
    // The path that identifies a configuration file: symbolic links and relative parts
    // resolved as far as the file and its directory exist, against `cwd` when relative.
    static std::string canonicalPath(const std::string& directory, const std::string& fileName,
                                     const std::string& cwd);
    // The PID of the holder of an flock on the file (device numbers, inode) in the text of
    // /proc/locks (pure); 0 when none is listed.
    static pid_t lockHolder(const std::string& procLocks, unsigned int major, unsigned int minor,
                            ino_t inode);
    // The PID the lock file's text records (pure); 0 for text that is no PID, so that a
    // number past what a PID holds never names another process once narrowed.
    static pid_t recordedHolder(const std::string& text);
    // "PID 1234 (user vesperon, program vesperond)", as far as /proc tells.
    static std::string describeProcess(pid_t pid);

private:
    int m_fd;
    bool m_writable;
    std::string m_path;
    std::string m_holder;
    std::string m_problem;

    int openLockFile(const std::string& directory);
    std::string findHolder() const;
};

#endif
