// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps a second daemon off a configuration file that a running daemon already uses: two
// daemons on one configuration would send two streams to the same modules at once.
//
// The lock is a Unix socket in the abstract namespace whose name is made from the absolute
// path of the configuration file. Binding it fails with "address in use" while another
// process holds it, and the kernel releases it when its holder ends however it ends, so
// there is no stale file to clean up. It needs no writable directory and works as well when
// the configuration file does not exist (the defaults are then used), which a lock on the
// file itself could not; a lock on the directory would wrongly tie together the instances
// whose files share it. The socket is inherited by the detached child, so the check is made
// before detaching and a refused start is reported by the command the operator typed.
#ifndef VESPERON_DAEMON_INSTANCELOCK_H
#define VESPERON_DAEMON_INSTANCELOCK_H

#include <string>

enum LOCK_RESULT {
    LOCK_ACQUIRED, // this process is the one daemon of the configuration
    LOCK_HELD,     // another process holds it: do not start
    LOCK_UNKNOWN   // the lock could not be tried at all (for example no Unix sockets)
};

class CInstanceLock {
public:
    CInstanceLock();
    ~CInstanceLock();

    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock of an absolute configuration file path. On LOCK_UNKNOWN `error` is the
    // errno of the failed call.
    LOCK_RESULT acquire(const std::string& configPath, int& error);

    // The abstract socket name of a path (pure): "vesperond:" and the path, or, when that
    // does not fit a socket address, "vesperond#" and a 64-bit hash of the path in hex.
    static std::string lockName(const std::string& configPath);
    // What a bind error means (pure): 0 is the lock, EADDRINUSE another holder.
    static LOCK_RESULT decide(int bindError);
    // The path that identifies a configuration file: symbolic links and relative parts
    // resolved as far as the file and its directory exist, against `cwd` when relative.
    static std::string canonicalPath(const std::string& directory, const std::string& fileName,
                                     const std::string& cwd);

private:
    int m_fd;
};

#endif
