// SPDX-License-Identifier: GPL-2.0-or-later
// Builds and reads the 264-bit (33-byte) bursts of a DMR voice call: voice LC header,
// terminator with LC, and voice bursts A to F of a superframe. Base-station syncs are sent
// (what a network puts in); a reader recognises the mobile ones as well. Pure functions on
// byte buffers of DMR_BURST_BYTES.
#ifndef VESPERON_DMR_BURST_H
#define VESPERON_DMR_BURST_H

#include "dmr/FullLC.h"

class CDMRBurst {
public:
    enum class Sync { None, BaseStationVoice, BaseStationData, MobileVoice, MobileData };
    enum class LCStatus { Clean, Corrected, BPTCFailed, RSFailed };

    struct EMB {
        unsigned int colourCode;
        bool pi;
        unsigned int lcss;
    };

    static void buildVoiceLCHeader(const CDMRFullLC& lc, unsigned int colourCode, unsigned char* burst);
    static void buildTerminatorWithLC(const CDMRFullLC& lc, unsigned int colourCode, unsigned char* burst);

    // Voice burst n of a superframe (0 = A ... 5 = F) with three AMBE frames (27 bytes):
    // A carries the voice sync, B to E the fragments of embedded (from CDMREmbeddedLC::encode)
    // and F null signalling.
    static void buildVoice(unsigned int n, const unsigned char* frames, const unsigned char* embedded,
                           unsigned int colourCode, unsigned char* burst);

    static Sync syncOf(const unsigned char* burst);
    static void extractFrames(const unsigned char* burst, unsigned char* frames);
    // False when the EMB is too damaged to trust.
    static bool readEMB(const unsigned char* burst, EMB& emb);
    static void extractEmbedded(const unsigned char* burst, unsigned char* bits);
    // False when the slot type is too damaged to trust.
    static bool readSlotType(const unsigned char* burst, unsigned int& colourCode, unsigned int& dataType);
    // The full LC of a header or terminator, checked by BPTC and then by Reed-Solomon with the
    // data type's mask; lc is filled whatever the status.
    static LCStatus readLC(const unsigned char* burst, unsigned int dataType, CDMRFullLC& lc);

private:
    static void buildData(const CDMRFullLC& lc, unsigned int colourCode, unsigned int dataType,
                          unsigned char mask, unsigned char* burst);
};

#endif
