// SPDX-License-Identifier: GPL-2.0-or-later
// The voice part of D-STAR frames as the voice tools handle it: 9 AMBE bytes per frame, in
// speaking order, without sequence numbers or slow data.
#ifndef VESPERON_TOOLS_VOICES_AMBEFRAMES_H
#define VESPERON_TOOLS_VOICES_AMBEFRAMES_H

#include "dstar/DStarDefines.h"

#include <array>
#include <vector>

typedef std::array<unsigned char, VOICE_FRAME_LENGTH_BYTES> AMBEFrame;
typedef std::vector<AMBEFrame> AMBEFrames;

#endif
