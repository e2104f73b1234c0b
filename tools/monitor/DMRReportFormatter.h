// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the summary of a DMR call into what the monitor prints: a block of labelled lines in
// the layout of the D-STAR block, or one JSON object on one line, marked "mode":"dmr".
#ifndef VESPERON_TOOLS_MONITOR_DMRREPORTFORMATTER_H
#define VESPERON_TOOLS_MONITOR_DMRREPORTFORMATTER_H

#include "tools/monitor/DMRCallSummary.h"

#include <string>

class CDMRReportFormatter {
public:
    CDMRReportFormatter() = delete;

    // The block of the call numbered `number` (from 1), ending with an empty line.
    static std::string text(const CDMRCallSummary& summary, unsigned int number);
    // One JSON object, without the line feed.
    static std::string json(const CDMRCallSummary& summary);
    // "clean", "corrected", "bptc_failed" or "rs_failed".
    static const char* checkName(CDMRBurst::LCStatus status);
};

#endif
