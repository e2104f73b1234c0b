// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/DMRCallSender.h"

#include "announcer/DMRPacer.h"
#include "announcer/FramePacer.h"

#include <sys/prctl.h>
#include <vector>

CDMRCallSender::CDMRCallSender() : m_socket(), m_open(m_socket.open()) {}

CDMRCallSender::~CDMRCallSender() {
    m_socket.close();
}

size_t CDMRCallSender::send(const CDMRCall& call, const in_addr& address, unsigned int port) {
    ::prctl(PR_SET_TIMERSLACK, CFramePacer::DUE_TIME_TIMER_SLACK_NS, 0UL, 0UL, 0UL);
    m_socket.resetErrorReport();
    const size_t count = call.packetCount();
    size_t written = 0U;
    CDMRPacer pacer;
    size_t index = 0U;
    while (index < count) {
        const uint64_t due = pacer.due(index);
        if (index >= due) {
            pacer.wait(index);
            continue;
        }
        while (index < count && index < due) {
            const std::vector<unsigned char> packet = call.packet(index);
            if (m_socket.write(packet.data(), static_cast<unsigned int>(packet.size()), address, port))
                written++;
            index++;
        }
    }
    return written;
}
