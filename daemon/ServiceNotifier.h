// SPDX-License-Identifier: GPL-2.0-or-later
// Tells the service manager how the daemon stands (the notify protocol: one datagram of
// "KEY=VALUE" lines to the Unix socket named by $NOTIFY_SOCKET). The units wait for
// "READY=1" before a start counts as done, so a reload that follows a start at once finds
// the signal handlers in place.
#ifndef VESPERON_DAEMON_SERVICENOTIFIER_H
#define VESPERON_DAEMON_SERVICENOTIFIER_H

#include <string>

class CServiceNotifier {
public:
    // Sends `state` to the socket in $NOTIFY_SOCKET. True when sent; false, with `error`
    // set, when it could not be; false with `error` 0 when no service manager asked for it.
    static bool notify(const std::string& state, int& error);

    // The socket address for a $NOTIFY_SOCKET value: a path, or an abstract name written
    // with a leading '@'. False for a value that names no socket (pure).
    static bool socketAddress(const std::string& value, std::string& address);
};

#endif
