// SPDX-License-Identifier: GPL-2.0-or-later
// A DMR call on its own, as the announcer paces one: every DMRD packet of a CDMRCall sent
// from one UDP socket on the 60 ms grid of a CDMRPacer, never early, burst 0 at the instant
// the pacer starts. The benchmark measures it alone against the same call sent beside a
// D-STAR transmission.
#ifndef VESPERON_BENCH_DMRCALLSENDER_H
#define VESPERON_BENCH_DMRCALLSENDER_H

#include "dmr/DMRCall.h"
#include "net/UDPReaderWriter.h"

#include <cstddef>
#include <netinet/in.h>

class CDMRCallSender {
public:
    CDMRCallSender();
    ~CDMRCallSender();
    CDMRCallSender(const CDMRCallSender&) = delete;
    CDMRCallSender& operator=(const CDMRCallSender&) = delete;

    bool isOpen() const { return m_open; }
    // The whole call to `address`:`port`; the number of packets written. The thread's timer
    // slack is lowered as the D-STAR pacer lowers it, so that both modes sleep alike.
    size_t send(const CDMRCall& call, const in_addr& address, unsigned int port);

private:
    CUDPReaderWriter m_socket;
    bool m_open;
};

#endif
