// SPDX-License-Identifier: GPL-2.0-or-later
// The transmission builder of the announcer: fills the radio header and the frame list for
// one announcement and sends them to every enabled module at the D-STAR frame rate.
#include "announcer/VesperonThread.h"

#include "announcer/FramePacer.h"

#include <cstdint>
#include <cstring>
#include <wx/log.h>

namespace {
const wxChar* const YOUR_CALL = wxT("CQCQCQ  ");

// The voice library's entry for a single space is a pause of silence frames.
const wxChar* const PAUSE_WORD = wxT(" ");
const unsigned int PAUSES_PER_SIDE = 4U;
const unsigned int END_FRAME_COUNT = 1U;

const unsigned int HEADER_REPEATS = 5U;
const unsigned int HEADER_BUFFER_LENGTH = 60U;
const unsigned int FRAME_BUFFER_LENGTH = 40U;

std::unique_ptr<CAMBEData> makeFrame(const in_addr& address, unsigned int seq, const unsigned char* data) {
    std::unique_ptr<CAMBEData> frame(new CAMBEData());
    frame->setDestination(address, G2_DV_PORT);
    frame->setSeq(seq);
    frame->setData(data, DV_FRAME_LENGTH_BYTES);
    return frame;
}

uint64_t wordLength(const CIndexList_t& index, const wxString& word) {
    CIndexList_t::const_iterator it = index.find(word);
    return it == index.end() ? 0U : it->second->getLength();
}

wxString voiceString(const wxArrayString& words) {
    wxString voice;
    for (size_t i = 0U; i < words.GetCount(); i++) {
        if (i > 0U)
            voice.Append(wxT(' '));
        voice.Append(words[i]);
    }
    voice.Replace(wxT("_"), wxT(" "));
    return voice;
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

    for (std::unique_ptr<CAMBEData>& slot : m_frames)
        slot.reset();
    m_frameCount = 0U;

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
            m_frames[m_frameCount++] = makeFrame(m_address, seq, data);
        }

        m_seqNo = 0U;
        end();
    } else {
        // The first sync frame flips the choice to the header copy, so superframes carry the
        // header, the text, the header again and so on, each from its first byte.
        m_seqNo = 0U;
        m_slowHeader = false;

        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            lookup(PAUSE_WORD);

        // Room is kept for the closing pauses and the end frame, so the transmission always
        // ends properly however long the words are.
        const uint64_t closing = PAUSES_PER_SIDE * wordLength(m_index, PAUSE_WORD) + END_FRAME_COUNT;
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

        for (unsigned int i = 0U; i < PAUSES_PER_SIDE; i++)
            lookup(PAUSE_WORD);

        // Logged once the frames are built, so that it names only the words actually sent.
        if (leftOut.IsEmpty())
            wxLogMessage(wxT("Sending voice \"%s\", sending text \"%s\""), voiceString(spoken), text);
        else
            wxLogMessage(wxT("Sending voice \"%s\", sending text \"%s\", words left out: %s"),
                         voiceString(spoken), text, wxJoin(leftOut, wxT(' '), wxT('\0')));

        end();
    }

    // Counted so that a transmission that never reached the gateway is reported as such.
    unsigned int headersTried = 0U;
    unsigned int headersWritten = 0U;
    uint64_t framesTried = 0U;
    uint64_t framesWritten = 0U;

    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (m_moduleCallsign[module].IsEmpty())
            continue;
        header.setRptCall2(m_moduleCallsign[module]);
        header.setId(ids[module]);
        headersTried++;
        if (sendHeader(header))
            headersWritten++;
    }

    // Paced against the time since the headers rather than by sleeping a frame period per
    // frame, so that time spent sending never accumulates as drift.
    CFramePacer pacer(CFramePacer::policy());
    unsigned int index = 0U;
    while (index < m_frameCount) {
        const uint64_t due = CFramePacer::framesDue(pacer.elapsedUs());
        if (index >= due) {
            pacer.wait(index);
            continue;
        }

        while (index < m_frameCount && index < due) {
            std::unique_ptr<CAMBEData> frame = std::move(m_frames[index]);
            for (unsigned int module = 0U; module < MODULE_COUNT && frame != nullptr; module++) {
                if (m_moduleCallsign[module].IsEmpty())
                    continue;
                frame->setId(ids[module]);
                framesTried++;
                if (sendData(*frame))
                    framesWritten++;
            }
            index++;
        }
    }

    m_sendFailure = sendFailure(headersTried, headersWritten, framesTried, framesWritten);
    return m_sendFailure.IsEmpty();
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

bool CVesperonThread::sendHeader(const CHeaderData& header) {
    unsigned char buffer[HEADER_BUFFER_LENGTH];
    const unsigned int length = header.getG2Data(buffer, HEADER_BUFFER_LENGTH, true);

    bool written = false;
    for (unsigned int i = 0U; i < HEADER_REPEATS; i++) {
        written = m_socket.write(buffer, length, header.getYourAddress(), header.getYourPort());
        if (!written)
            break;
    }
    return written;
}

bool CVesperonThread::sendData(const CAMBEData& data) {
    unsigned char buffer[FRAME_BUFFER_LENGTH];
    const unsigned int length = data.getG2Data(buffer, FRAME_BUFFER_LENGTH);

    return m_socket.write(buffer, length, data.getYourAddress(), data.getYourPort());
}

void CVesperonThread::end() {
    // The list is sized for a transmission with its end frame; never write past it.
    if (m_frameCount >= FRAME_LIST_LENGTH)
        return;

    std::unique_ptr<CAMBEData> frame = makeFrame(m_address, m_seqNo, END_PATTERN_BYTES);
    frame->setEnd(true);
    m_frames[m_frameCount++] = std::move(frame);
}
