// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/voices/VocoderLink.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

int CVocoderLink::waitForBytes(int fd, int timeoutMs, wxString& error) const {
    struct pollfd pfd = {fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        error.Printf(wxT("cannot wait for %s: %s"), describe(), wxString(std::strerror(errno), wxConvLibc));
        return -1;
    }
    return ready == 0 ? 0 : 1;
}
