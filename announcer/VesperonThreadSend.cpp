// SPDX-License-Identifier: GPL-2.0-or-later
// The transmission builder of the announcer: fills the radio header and the frame list for
// one announcement and sends them to every enabled module at the D-STAR frame rate.
#include "announcer/VesperonThread.h"

#include "announcer/FramePacer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <wx/log.h>

namespace {
const wxChar* const YOUR_CALL = wxT("CQCQCQ  ");

const unsigned int END_FRAME_COUNT = 1U;
const int64_t NS_PER_SECOND = 1000000000;

const unsigned int HEADER_REPEATS = 5U;
const unsigned int HEADER_BUFFER_LENGTH = 60U;
const unsigned int FRAME_BUFFER_LENGTH = 40U;

// Sends datagrams that come in groups of `copies` (one group per module) and returns how many
// groups went out whole. A copy that fails ends its group, as a failed write ends the
// repetition of a header; the next group is still tried.
unsigned int sendGroups(CUDPReaderWriter& socket, const CUDPReaderWriter::Datagram* datagrams,
                        unsigned int groups, unsigned int copies) {
    const unsigned int total = groups * copies;
    unsigned int written = 0U;
    unsigned int next = 0U;
    while (next < total) {
        const unsigned int end = next + socket.writeBatch(datagrams + next, total - next);
        for (unsigned int i = next; i < end; i++) {
            if (i % copies == copies - 1U)
                written++;
        }
        next = end < total ? (end / copies + 1U) * copies : end;
    }
    return written;
}

// One absolute sleep on the monotonic clock, so that a late wake-up never adds to the next
// packet of either mode.
void sleepUntilMonotonic(int64_t instantNs) {
    const timespec deadline = CClockWait::toTimespec(instantNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

uint64_t wordLength(const CVoiceIndex& index, const wxString& word) {
    const CVoiceIndex::Entry* entry = index.find(word);
    return entry == nullptr ? 0U : entry->length;
}

wxString twelveHourText(unsigned int hour, unsigned int minute) {
    if (hour == 0U)
        return wxString::Format(wxT("It is 12:%02u AM"), minute);
    if (hour == 12U)
        return wxString::Format(wxT("It is 12:%02u PM"), minute);
    if (hour < 12U)
        return wxString::Format(wxT("It is %02u:%02u AM"), hour, minute);
    return wxString::Format(wxT("It is %02u:%02u PM"), hour - 12U, minute);
}
} // namespace

wxString CVesperonThread::slowDataText(LANGUAGE language, unsigned int hour, unsigned int minute) {
    switch (language) {
    case LANGUAGE_EN_GB_1:
    case LANGUAGE_EN_US_1:
        return twelveHourText(hour, minute);
    case LANGUAGE_DE_DE_1:
    case LANGUAGE_DE_DE_2:
        return wxString::Format(wxT("Es ist %02u:%02u Uhr"), hour, minute);
    case LANGUAGE_FR_FR:
        return wxString::Format(wxT("Il est %02u:%02u"), hour, minute);
    case LANGUAGE_NL_NL:
        return wxString::Format(wxT("Het is %02u:%02u"), hour, minute);
    case LANGUAGE_SE_SE:
        return wxString::Format(wxT("Klockan ar %02u:%02u"), hour, minute);
    case LANGUAGE_ES_ES:
        if (hour == 1U)
            return wxString::Format(wxT("Es la %02u:%02u"), hour, minute);
        return wxString::Format(wxT("Son las %02u:%02u"), hour, minute);
    case LANGUAGE_NO_NO:
        return wxString::Format(wxT("Klokken er %02u:%02u"), hour, minute);
    case LANGUAGE_PT_PT:
        if (hour == 1U)
            return wxString::Format(wxT("E %02u:%02u"), hour, minute);
        return wxString::Format(wxT("Sao %02u:%02u"), hour, minute);
    default:
        return wxString::Format(wxT("It is %02u:%02u"), hour, minute);
    }
}

wxString CVesperonThread::spokenText(const wxArrayString& words) {
    wxString voice;
    for (size_t i = 0U; i < words.GetCount(); i++) {
        if (i > 0U)
            voice.Append(wxT(' '));
        voice.Append(words[i]);
    }
    voice.Replace(wxT("_"), wxT(" "));
    return voice;
}

wxString CVesperonThread::myCall2(LANGUAGE language) {
    switch (language) {
    case LANGUAGE_DE_DE_1:
    case LANGUAGE_DE_DE_2:
        return wxT("ZEIT");
    case LANGUAGE_NL_NL:
        return wxT("TIJD");
    case LANGUAGE_SE_SE:
    case LANGUAGE_NO_NO:
        return wxT("TID ");
    case LANGUAGE_ES_ES:
    case LANGUAGE_PT_PT:
        return wxT("HORA");
    default:
        return wxT("TIME");
    }
}

bool CVesperonThread::send(const wxArrayString& words, unsigned int hour, unsigned int minute) {
    // Send errors are reported once per transmission, not once per datagram.
    m_socket.resetErrorReport();

    // Drawn for every module, enabled or not, so the draws do not depend on the settings.
    unsigned int ids[MODULE_COUNT];
    for (unsigned int module = 0U; module < MODULE_COUNT; module++)
        ids[module] = CHeaderData::createId();

    CHeaderData header;
    header.setMyCall1(m_callsign);
    header.setRptCall1(m_gwyCallsign);
    header.setRptCall2(m_callsign);
    header.setYourCall(YOUR_CALL);
    header.setDestination(m_address, G2_DV_PORT);
    header.setMyCall2(myCall2(m_language));

    const wxString text = slowDataText(m_language, hour, minute);

    // The encoder keeps its own copy: the slow data carries the station callsign as RPT2
    // whatever the per-module headers below say.
    m_encoder.setHeaderData(header);
    m_encoder.setTextData(text);

    m_frameCount = 0U;
    m_framesSent = 0U;

    if (m_format == FORMAT_TEXT) {
        wxLogMessage(wxT("Sending text \"%s\""), text);

        for (unsigned int seq = 0U; seq < FRAMES_PER_SUPERFRAME; seq++) {
            unsigned char data[DV_FRAME_LENGTH_BYTES];
            ::memcpy(data, NULL_AMBE_DATA_BYTES, VOICE_FRAME_LENGTH_BYTES);
            if (seq == 0U) {
                ::memcpy(data + VOICE_FRAME_LENGTH_BYTES, DATA_SYNC_BYTES, DATA_FRAME_LENGTH_BYTES);
                m_encoder.sync();
            } else {
                m_encoder.getTextData(data + VOICE_FRAME_LENGTH_BYTES);
            }
            appendFrame(data, seq, false);
        }

        m_seqNo = 0U;
        end();
    } else {
        // The first sync frame flips the choice to the header copy, so superframes carry the
        // header, the text, the header again and so on, each from its first byte.
        m_seqNo = 0U;
        m_slowHeader = false;

        for (unsigned int i = 0U; i < VOICE_PAUSES_PER_SIDE; i++)
            lookup(VOICE_PAUSE_WORD);

        // Room is kept for the closing pauses and the end frame, so the transmission always
        // ends properly however long the words are.
        const uint64_t closing =
            VOICE_PAUSES_PER_SIDE * wordLength(m_index, VOICE_PAUSE_WORD) + END_FRAME_COUNT;
        wxArrayString spoken;
        wxArrayString leftOut;
        for (size_t i = 0U; i < words.GetCount(); i++) {
            if (m_frameCount + wordLength(m_index, words[i]) + closing > FRAME_LIST_LENGTH) {
                wxLogWarning(wxT("The word *%s* does not fit in the transmission, leaving it out"), words[i]);
                leftOut.Add(words[i]);
            } else if (lookup(words[i])) {
                spoken.Add(words[i]);
            } else {
                leftOut.Add(words[i]);
            }
        }

        for (unsigned int i = 0U; i < VOICE_PAUSES_PER_SIDE; i++)
            lookup(VOICE_PAUSE_WORD);

        // Logged once the frames are built, so that it names only the words actually sent.
        if (leftOut.IsEmpty())
            wxLogMessage(wxT("Sending voice \"%s\", sending text \"%s\""), spokenText(spoken), text);
        else
            wxLogMessage(wxT("Sending voice \"%s\", sending text \"%s\", words left out: %s"),
                         spokenText(spoken), text, wxJoin(leftOut, wxT(' '), wxT('\0')));

        end();
    }

    // Counted so that a transmission that never reached the gateway is reported as such.
    unsigned int modules = 0U;
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (!m_moduleCallsign[module].IsEmpty())
            modules++;
    }
    const unsigned int headersWritten = sendHeaders(header, ids);
    FrameTally tally;

    // Paced against the time since the headers rather than by sleeping a frame period per
    // frame, so that time spent sending never accumulates as drift.
    CFramePacer pacer(CFramePacer::policy());
    // The other mode's call starts at the same instant as the frames' schedule.
    if (m_output != nullptr && m_output->startCall()) {
        paceBeside(pacer, ids, modules, tally);
    } else {
        unsigned int index = 0U;
        while (index < m_frameCount) {
            const uint64_t due = pacer.due(index);
            if (index >= due) {
                // An output with no call of its own (a peer still logging in) is served too.
                serviceOutputBefore(pacer.dueNs(index));
                pacer.wait(index);
                continue;
            }

            index = sendFramesBefore(due, index, ids, modules, tally);
        }
    }

    m_sendFailure = sendFailure(modules, headersWritten, tally.tried, tally.written);
    return m_sendFailure.IsEmpty();
}

unsigned int CVesperonThread::sendFramesBefore(uint64_t due, unsigned int index,
                                               const unsigned int ids[MODULE_COUNT], unsigned int modules,
                                               FrameTally& tally) {
    while (index < m_frameCount && index < due) {
        tally.tried += modules;
        tally.written += sendFrame(index, ids);
        index++;
        m_framesSent = index;
    }
    return index;
}

void CVesperonThread::paceBeside(CFramePacer& pacer, const unsigned int ids[MODULE_COUNT],
                                 unsigned int modules, FrameTally& tally) {
    unsigned int index = 0U;
    bool besideSending = true;
    while (index < m_frameCount || besideSending) {
        // D-STAR first at an instant both are due: its frames keep the timing they have alone.
        if (index < m_frameCount)
            index = sendFramesBefore(pacer.due(index), index, ids, modules, tally);
        if (besideSending)
            besideSending = m_output->sendDue();

        int64_t next = INT64_MAX;
        if (index < m_frameCount)
            next = pacer.dueNs(index);
        if (besideSending)
            next = std::min(next, m_output->nextDueNs());
        if (next == INT64_MAX)
            break;
        // Also once the call is out while frames remain: the session is kept to the end.
        serviceOutputBefore(next);
        sleepUntilMonotonic(next);
    }
}

void CVesperonThread::sendOutputOnly() {
    // The sleeps end on their due time, as beside a transmission (whose pacer sets this).
    ::prctl(PR_SET_TIMERSLACK, CFramePacer::DUE_TIME_TIMER_SLACK_NS, 0UL, 0UL, 0UL);
    if (m_output == nullptr || !m_output->startCall())
        return;
    while (m_output->sendDue()) {
        serviceOutputBefore(m_output->nextDueNs());
        sleepUntilMonotonic(m_output->nextDueNs());
    }
}

void CVesperonThread::serviceOutputBefore(int64_t nextNs) {
    // In the slack after a send only, and never into the next instant of either mode.
    const int64_t untilNs = nextNs - CModeOutput::SERVICE_MARGIN_NS;
    if (m_output == nullptr || CClockWait::monotonicNs() >= untilNs)
        return;
    m_output->serviceUntil(CClockWait::realtimeNs() / NS_PER_SECOND, untilNs);
}

wxString CVesperonThread::sendFailure(unsigned int headersTried, unsigned int headersWritten,
                                      uint64_t framesTried, uint64_t framesWritten) {
    if (headersTried > 0U && headersWritten == 0U)
        return wxString::Format(wxT("the header could not be written for any of the %u enabled modules"),
                                headersTried);
    if (framesTried > 0U && framesWritten == 0U)
        return wxString::Format(wxT("none of the %llu frame writes succeeded"),
                                static_cast<unsigned long long>(framesTried));
    return wxEmptyString;
}

unsigned int CVesperonThread::sendHeaders(CHeaderData& header, const unsigned int ids[MODULE_COUNT]) {
    unsigned char buffers[MODULE_COUNT][HEADER_BUFFER_LENGTH];
    CUDPReaderWriter::Datagram datagrams[MODULE_COUNT * HEADER_REPEATS];
    unsigned int modules = 0U;
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (m_moduleCallsign[module].IsEmpty())
            continue;
        header.setRptCall2(m_moduleCallsign[module]);
        header.setId(ids[module]);
        const unsigned int length = header.getG2Data(buffers[modules], HEADER_BUFFER_LENGTH, true);
        for (unsigned int i = 0U; i < HEADER_REPEATS; i++)
            datagrams[modules * HEADER_REPEATS + i] = {buffers[modules], length, header.getYourAddress(),
                                                       header.getYourPort()};
        modules++;
    }
    return sendGroups(m_socket, datagrams, modules, HEADER_REPEATS);
}

unsigned int CVesperonThread::sendFrame(unsigned int index, const unsigned int ids[MODULE_COUNT]) {
    const ListFrame& listed = m_frames[index];
    CAMBEData frame;
    frame.setDestination(m_address, G2_DV_PORT);
    frame.setSeq(listed.seq);
    frame.setEnd(listed.end);
    frame.setData(listed.data, DV_FRAME_LENGTH_BYTES);

    unsigned char buffers[MODULE_COUNT][FRAME_BUFFER_LENGTH];
    CUDPReaderWriter::Datagram datagrams[MODULE_COUNT];
    unsigned int modules = 0U;
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (m_moduleCallsign[module].IsEmpty())
            continue;
        frame.setId(ids[module]);
        const unsigned int length = frame.getG2Data(buffers[modules], FRAME_BUFFER_LENGTH);
        datagrams[modules] = {buffers[modules], length, frame.getYourAddress(), frame.getYourPort()};
        modules++;
    }
    return sendGroups(m_socket, datagrams, modules, 1U);
}

void CVesperonThread::appendFrame(const unsigned char* data, unsigned int seq, bool end) {
    ListFrame& frame = m_frames[m_frameCount++];
    ::memcpy(frame.data, data, DV_FRAME_LENGTH_BYTES);
    frame.seq = static_cast<unsigned char>(seq);
    frame.end = end;
}

const CAMBEData* CVesperonThread::getFrame(unsigned int n) const {
    if (n < m_framesSent || n >= m_frameCount || n >= FRAME_LIST_LENGTH)
        return nullptr;

    const ListFrame& listed = m_frames[n];
    m_frameView = CAMBEData();
    m_frameView.setDestination(m_address, G2_DV_PORT);
    m_frameView.setSeq(listed.seq);
    m_frameView.setEnd(listed.end);
    m_frameView.setData(listed.data, DV_FRAME_LENGTH_BYTES);
    return &m_frameView;
}

void CVesperonThread::end() {
    // The list is sized for a transmission with its end frame; never write past it.
    if (m_frameCount >= FRAME_LIST_LENGTH)
        return;

    // The sequence number first, then the flag, so that the flag survives.
    appendFrame(END_PATTERN_BYTES, m_seqNo, true);
}
