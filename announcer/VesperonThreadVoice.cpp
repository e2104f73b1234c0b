// PLACEHOLDER: replaced by the voice library.
#include "announcer/VesperonThread.h"

bool CVesperonThread::loadAMBE() { return false; }
