// SPDX-License-Identifier: GPL-2.0-or-later
// The announcer: holds the gateway and announcement settings, the voice library and the
// machinery that builds and sends a transmission, and runs the loop that announces the
// time at every due minute.
//
// The class is implemented in several source files, one per concern:
//   VesperonThread.cpp          construction, settings, the loop and its schedule
//   VesperonThreadPhrases.cpp   the phrase dispatch and the twelve phrase builders
//   VesperonThreadVoice.cpp     the voice library (data and index files, word lookup)
//   VesperonThreadSend.cpp      the transmission builder and its pacing
#ifndef VESPERON_ANNOUNCER_VESPERONTHREAD_H
#define VESPERON_ANNOUNCER_VESPERONTHREAD_H

#include "announcer/DueMinutes.h"
#include "announcer/FramePacer.h"
#include "announcer/HandledRecord.h"
#include "announcer/IndexEntry.h"
#include "announcer/ModeOutput.h"
#include "announcer/Schedule.h"
#include "announcer/VoiceData.h"
#include "announcer/VoiceIndex.h"
#include "announcer/VoiceMode.h"
#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"
#include "dstar/SlowDataEncoder.h"
#include "net/NameResolver.h"
#include "net/UDPReaderWriter.h"
#include "util/ClockWait.h"
#include "util/Defines.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

// Room for one minute of speech at 20 ms a frame, the end frame included.
const unsigned int FRAME_LIST_LENGTH = 3000U;

// A voice data file is mapped whole, so one far larger than any language needs is refused
// before it is mapped: a sparse or runaway file could otherwise claim more address space
// than the machine has. 2^20 frames is about 5.8 hours of speech, 9 MiB; it also keeps
// every shifted start within the 32 bits of an index entry. Tools that write packs use the same
// limit, so that they never write a pack the daemon refuses.
const unsigned int VOICE_DATA_MAX_FRAMES = 1048576U;

// The index is read whole as well; 1 MiB is far more than the index of any language needs.
const unsigned int VOICE_INDEX_MAX_BYTES = 1048576U;

// The voice library's entry for a single space is a pause of silence frames; an announcement
// opens and closes with this many of them, on D-STAR and on DMR alike.
const wxChar* const VOICE_PAUSE_WORD = wxT(" ");
const unsigned int VOICE_PAUSES_PER_SIDE = 4U;

// Repeater modules A to E. A module is enabled when its callsign is not empty.
const unsigned int MODULE_COUNT = 5U;

// Where voice files are looked for after the home directory.
const wxChar* const VOICE_SYSTEM_DIR = wxT("/etc/tallix/relaydeck");

class CVesperonThread {
public:
    CVesperonThread();
    virtual ~CVesperonThread();

    CVesperonThread(const CVesperonThread&) = delete;
    CVesperonThread& operator=(const CVesperonThread&) = delete;

    virtual bool setGateway(const wxString& callsign, bool sendA, bool sendB, bool sendC, bool sendD,
                            bool sendE, const wxString& address);
    virtual void setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval);
    // The hours to announce in, the delay into the due minute and the clock gating.
    void setSchedule(uint32_t hours, unsigned int delay, bool clockSync);
    CSchedule getSchedule() const { return CSchedule(m_interval, m_hours, m_delay, m_clockSync); }

    virtual void run();
    // Loads the voice files unless the format is text; without them the format becomes text
    // until the next setAnnouncements, with a warning. run() does this itself unless it has
    // been done since the settings were last given; a one-off announcement calls it before
    // sendTime().
    void prepare();
    // Safe to call from a signal handler: it stores the atomic stop flag and wakes the loop.
    virtual void stop();

    // Takes in what the background lookups of the gateway address have found, so that a name
    // that did not resolve at start-up (the name service not up yet) is reached once it does,
    // and one that stops resolving keeps its last good address. Never waits for the name
    // service. False while there has never been an address.
    bool refreshGateway();
    // Waits up to `timeoutMs` for the answer to setGateway's lookup of the gateway address,
    // for a start-up or reload that says whether it resolves; true when there is an address.
    bool waitForGateway(int timeoutMs);
    // The daemon's wait before its summary: as waitForGateway(GATEWAY_WAIT_MS), but never into
    // the last second before the next announcement starts.
    void waitForGatewayBeforeAnnouncing();
    // Asks the loop to call the reload handler between transmissions. Safe to call from a
    // signal handler: it stores an atomic flag and wakes the loop.
    void requestReload();
    // Called on the loop's thread, never during a transmission; it may give new settings.
    void setReloadHandler(const std::function<void()>& handler) { m_reloadHandler = handler; }

    bool hasModules() const;

    // Another mode that announces the same due minutes beside D-STAR (DMR), or null. The
    // caller keeps it alive while it is set; change it only between transmissions (the
    // reload handler runs there).
    void setModeOutput(CModeOutput* output) { m_output = output; }
    CModeOutput* getModeOutput() const { return m_output; }

    // Where the last handled due minute is kept across restarts of the daemon. It is read at
    // once, so that the start-up summary's next announcement already takes it into account;
    // a record that cannot be trusted is ignored with a warning. Empty: nothing is kept.
    void setHandledRecord(const std::string& path);

    // The last due minute the loop has handled (minutes since the epoch); before the loop
    // starts, the one it will start from at `now`.
    int64_t lastHandledMinute(int64_t now) const;
    // When the next announcement starts (seconds since the epoch), as the loop will decide
    // it from where its schedule stands at `now`; CDueMinutes::NO_MINUTE when none ever is.
    int64_t nextAnnouncement(int64_t now) const;

    // --- Schedule (pure) ---
    static bool isDue(INTERVAL interval, unsigned int minute);
    // Why due minutes were not announced in time, for the warning: the real-time clock set
    // forward (`stepNs`, how much more it moved than the time that passed), the machine
    // suspended (`suspendedNs`, how long), the daemon not yet running when the first of them
    // (`missedStart`) was to start, or the daemon held up.
    static wxString missedReason(int64_t now, int64_t stepNs, int64_t suspendedNs, int64_t startedAt,
                                 int64_t missedStart);
    // The line for due minutes whose time is not over but that count as announced already
    // (`minutes`, earliest first, at least one; see CDueMinutes::handledAhead): after the
    // clock was set back by `stepS` seconds to `now`, or, with `stepS` 0, at a start at `now`
    // on a record of the last announcement ahead of the clock.
    static wxString handledAheadText(const std::vector<int64_t>& minutes, int64_t now, int64_t stepS);

    // --- Phrases ---
    // The result of send(): whether the announcement reached the gateway.
    bool sendTime(unsigned int hour, unsigned int minute);
    // The word list that the dispatch hands on for a language setting; empty for an unknown one.
    static wxArrayString buildWords(LANGUAGE language, unsigned int hour, unsigned int minute);

    static wxArrayString sendTimeEnGB1(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeEnGB2(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeEnUS1(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeEnUS2(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeDeDE1(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeDeDE2(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeFrFR(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeNlNL(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeSeSE(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeEsES(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimeNoNO(unsigned int hour, unsigned int minute);
    static wxArrayString sendTimePtPT(unsigned int hour, unsigned int minute);

    // --- Voice library ---
    bool loadAMBE();
    bool readAMBE(const wxString& name);
    bool readIndex(const wxString& name);
    bool lookup(const wxString& word);
    // The voice frames of a word of the loaded pack, one after another as the data file keeps
    // them; false when the pack has no such word or its data can no longer be read.
    bool wordFrames(const wxString& word, std::vector<unsigned char>& frames) const;

    // The words that announcements in a language need and the index lacks, sorted (pure).
    static wxArrayString missingWords(LANGUAGE language, const CVoiceIndex& index);

    // The data and index file names of a language's voice pack of a kind (pure).
    static wxString voiceFileStem(LANGUAGE language, VOICE_MODE mode = VOICE_MODE_DSTAR);

    // The kind of pack loaded: its file names, data header and silence. D-STAR unless set;
    // the announcer itself sends D-STAR only.
    void setVoiceMode(VOICE_MODE mode);
    VOICE_MODE getVoiceMode() const { return m_voiceMode; }
    // Where a voice file of that name is found, looked for as the voice pack is: in the first
    // of the voice directories that has it readable. Logs nothing; false when none has it.
    bool findVoiceFile(const wxString& name, wxString& path) const;

    // Where the voice files are looked for, in this order. Empty, the default, means the
    // daemon's places: the home directory, then VOICE_SYSTEM_DIR. Operator tools set a
    // directory of their own to work on a pack before it is installed.
    void setVoiceDirectories(const wxArrayString& directories) { m_voiceDirectories = directories; }
    // The system directory of the daemon's places, VOICE_SYSTEM_DIR unless changed. Only tests
    // change it, so that what is installed on the machine never decides their results.
    void setSystemVoiceDirectory(const wxString& directory) { m_systemVoiceDirectory = directory; }

    // --- Transmission builder ---
    // False when nothing of the transmission reached the gateway: the header write failed for
    // every enabled module, or every frame write failed. getSendFailure() then says which.
    bool send(const wxArrayString& words, unsigned int hour, unsigned int minute);
    const wxString& getSendFailure() const { return m_sendFailure; }
    // Why a transmission did not reach the gateway, from the writes tried and those that
    // succeeded; empty when it did (pure).
    static wxString sendFailure(unsigned int headersTried, unsigned int headersWritten, uint64_t framesTried,
                                uint64_t framesWritten);
    // The header to every enabled module, five copies each, in module order, in one batch of
    // datagrams; how many modules got all their copies.
    unsigned int sendHeaders(CHeaderData& header, const unsigned int ids[MODULE_COUNT]);
    // Frame `index` of the list to every enabled module at once; how many copies were sent.
    unsigned int sendFrame(unsigned int index, const unsigned int ids[MODULE_COUNT]);
    // Sends the mode output's prepared call alone, paced as beside a transmission.
    void sendOutputOnly();
    void end();

    // Words as the log names them: the voice pack's spelling, underscores read as spaces (pure).
    static wxString spokenText(const wxArrayString& words);

    // The slow-data text and MY2 suffix of a language (pure).
    static wxString slowDataText(LANGUAGE language, unsigned int hour, unsigned int minute);
    static wxString myCall2(LANGUAGE language);

    // --- Read access for diagnostics and tests ---
    FORMAT getFormat() const { return m_format; }
    LANGUAGE getLanguage() const { return m_language; }
    unsigned int getFrameCount() const { return m_frameCount; }
    // Frame n of the list as a record, valid until the next call; null for a frame not in the
    // list or already sent.
    const CAMBEData* getFrame(unsigned int n) const;
    unsigned int getAMBEFrameCount() const { return m_ambeLength; }
    // The index as a map of entries, for tools that walk it; made on first use and kept
    // until the index changes. The announcer itself never needs it.
    const CIndexList_t& getIndex() const;
    // Words in the index, the pause not counted.
    size_t getWordCount() const;
    wxString getCallsign() const { return m_callsign; }
    wxString getGatewayCallsign() const { return m_gwyCallsign; }
    wxString getModuleCallsign(unsigned int module) const {
        return module < MODULE_COUNT ? m_moduleCallsign[module] : wxString();
    }
    in_addr getGatewayAddress() const { return m_address; }

private:
    CUDPReaderWriter m_socket;
    wxString m_callsign;
    wxString m_moduleCallsign[MODULE_COUNT];
    wxString m_gwyCallsign;
    in_addr m_address;
    wxString m_gatewayName;
    // The gateway's name, looked up in the background; null until setGateway.
    std::unique_ptr<CNameResolver> m_gateway;
    // Said already: that the name does not resolve (with no address), and that it stopped
    // resolving (with the last good address in use).
    bool m_gatewayFailureTold = false;
    bool m_gatewayLostTold = false;
    // The lookup setGateway started, whose answer a start-up or reload waits for.
    uint64_t m_gatewayLookup = 0U;
    // The announcement (its start, seconds since the epoch) that a gateway without an address
    // has been looked up for, a few seconds ahead of it.
    int64_t m_gatewayLookedUpFor = 0;
    LANGUAGE m_language;
    FORMAT m_format;
    INTERVAL m_interval;
    wxArrayString m_voiceDirectories;
    wxString m_systemVoiceDirectory;
    VOICE_MODE m_voiceMode = VOICE_MODE_DSTAR;
    CVoiceData m_ambe;
    unsigned int m_ambeLength;
    wxString m_ambePath;
    CVoiceIndex m_index;
    mutable CIndexList_t m_indexMap;
    mutable bool m_indexMapMade = false;
    unsigned int m_seqNo;
    // Whether the voice frames of the current superframe carry the header copy (else the text).
    // One choice runs through the whole transmission, flipped at every sync frame, so that each
    // superframe carries one whole buffer from its first byte whatever words it spans.
    bool m_slowHeader;
    unsigned int m_frameCount;
    CSlowDataEncoder m_encoder;
    // A frame of the list: all that is not the same for the whole transmission.
    struct ListFrame {
        unsigned char data[DV_FRAME_LENGTH_BYTES];
        unsigned char seq;
        bool end;
    };
    // The whole transmission in one buffer of FRAME_LIST_LENGTH frames, allocated once.
    std::vector<ListFrame> m_frames;
    // Frames below this have been sent and are no longer in the list.
    unsigned int m_framesSent = 0U;
    mutable CAMBEData m_frameView;
    std::atomic<bool> m_killed;
    std::atomic<bool> m_reload;
    std::function<void()> m_reloadHandler;
    uint32_t m_hours;
    unsigned int m_delay;
    bool m_clockSync;
    bool m_prepared;
    // An unsynchronised stretch has been reported; the next announcement says it is over.
    bool m_unsynchronised;
    // When the unsynchronised clock was last reported: it is reported again every hour.
    int64_t m_unsynchronisedReportedAt;
    CDueMinutes m_due;
    CClockWait m_wait;
    // The clocks as the loop last looked, to tell a clock set from a suspended machine and
    // from a daemon held up.
    int64_t m_lastRealNs;
    int64_t m_lastMonotonicNs;
    int64_t m_lastBoottimeNs;
    // When the loop started (seconds since the epoch): minutes before it were missed because
    // no daemon was running.
    int64_t m_startedAt;
    CHandledRecord m_record;
    PreviousRun m_previous;
    // The minute the record holds now; a failure to write it is reported once until it works.
    int64_t m_recordedMinute;
    bool m_recordFailureReported;
    bool m_clockUnknownReported;
    wxString m_sendFailure;
    CModeOutput* m_output = nullptr;
    // The frame writes of a transmission, to tell one that reached the gateway from one that did not.
    struct FrameTally {
        uint64_t tried = 0U;
        uint64_t written = 0U;
    };

    void clearIndex();
    // Takes in the gateway lookups' answers and says what changed; with `mayLookUp`, starts a
    // lookup when one is due (never right before a transmission: a thread start costs time).
    void followGateway(bool mayLookUp);
    // Whether the gateway has no address and is looked up ahead of each announcement.
    bool gatewayWanted() const;
    // At a due minute with no gateway address: one more lookup, waited for briefly.
    bool lastChanceForGateway();
    // Checks the opened data file's header and size and maps it; false with the message.
    bool mapAMBE(int fd, const wxString& path);
    // Appends a frame to the list; the caller has checked that there is room.
    void appendFrame(const unsigned char* data, unsigned int seq, bool end);
    void takeReload();
    // Waits, without polling, until something is given to do.
    bool waitForWork();
    // One pass of the loop: follows the clock and the time zone and acts on the latest due
    // minute before `before` (minutes since the epoch) that is not handled yet.
    void step(int64_t before);
    void announceDue(int64_t minute, int64_t now);
    void reportMissed(const DueDecision& decision, int64_t now, int64_t stepNs, int64_t suspendedNs);
    // Logs the due minutes the clock has not passed that count as announced already, if any
    // (`stepS` as for handledAheadText).
    void reportHandledAhead(int64_t now, int64_t stepS);
    // Writes the record when the last handled minute moved, or with `stopped` at the end.
    void keepRecord(bool stopped);
    // hh:mm:ss of an instant on the local clock.
    static wxString localTimeText(int64_t seconds);
    // The next instant the loop must look at the clock (nanoseconds since the epoch).
    int64_t nextWakeNs(int64_t nowNs) const;
    CLOCK_STATE clockState();
    // Gives the mode output its turn between transmissions.
    void serviceOutput();
    // Gives the mode output its turn during a transmission or call, after a send and up to
    // CModeOutput::SERVICE_MARGIN_NS before the next instant `nextNs` (monotonic), when that
    // leaves any time at all.
    void serviceOutputBefore(int64_t nextNs);
    // Every frame, each when it is due, beside the mode output's call, which
    // has started; both run to their ends.
    void paceBeside(CFramePacer& pacer, const unsigned int ids[MODULE_COUNT], unsigned int modules,
                    FrameTally& tally);
    // Sends the frames from `index` on that come before `due`; the next frame to send.
    unsigned int sendFramesBefore(uint64_t due, unsigned int index, const unsigned int ids[MODULE_COUNT],
                                  unsigned int modules, FrameTally& tally);
};

#endif
