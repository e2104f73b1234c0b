// PLACEHOLDER: replaced by the transmission builder.
#include "announcer/VesperonThread.h"

bool CVesperonThread::send(const wxArrayString&, unsigned int, unsigned int) { return true; }
