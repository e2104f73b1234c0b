// SPDX-License-Identifier: GPL-2.0-or-later
// Both modes from one loop, as the daemon sends them at a due minute: the D-STAR headers,
// then from that instant the frames on their 20 ms grid and the DMR call's bursts on their
// 60 ms grid, D-STAR first where the two fall due together, one absolute sleep to whichever
// is due next. The D-STAR datagrams are the announcer's own (sendHeaders(), sendFrame()) of
// the transmission it built last; the benchmark measures this loop beside each mode alone.
#ifndef VESPERON_BENCH_INTERLEAVEDSEND_H
#define VESPERON_BENCH_INTERLEAVEDSEND_H

#include "announcer/VesperonThread.h"
#include "dmr/DMRCall.h"
#include "net/UDPReaderWriter.h"

#include <netinet/in.h>

class CInterleavedSend {
public:
    // The frames of `dstar`'s last transmission again, with new stream ids, and the whole of
    // `call` to `address`:`port` from `dmrSocket`.
    static void send(CVesperonThread& dstar, const CDMRCall& call, CUDPReaderWriter& dmrSocket,
                     const in_addr& address, unsigned int port);
};

#endif
