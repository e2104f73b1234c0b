// PLACEHOLDER: replaced by the phrase builders.
#include "announcer/VesperonThread.h"

void CVesperonThread::sendTime(unsigned int hour, unsigned int minute) {
    send(buildWords(m_language, hour, minute), hour, minute);
}

wxArrayString CVesperonThread::buildWords(LANGUAGE, unsigned int, unsigned int) { return wxArrayString(); }
