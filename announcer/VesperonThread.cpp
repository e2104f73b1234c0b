// SPDX-License-Identifier: GPL-2.0-or-later
#include "announcer/VesperonThread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
// The longest the loop sleeps: once a minute it looks at the clock whatever happens.
const unsigned int MAX_SLEEP_MS = 60000U;
const int64_t NS_PER_S = 1000000000;
const int64_t NS_PER_MS = 1000000;
const int64_t SECONDS_PER_MINUTE = 60;
// A real-time clock that moved this much more or less than the monotonic one was set.
const int64_t CLOCK_STEP_TOLERANCE_NS = 2 * NS_PER_S;
// The loop's "no limit" for the minutes it decides on.
const int64_t ANY_MINUTE = INT64_MAX;
// How often an unsynchronised clock is reported while it lasts.
const int64_t UNSYNCHRONISED_REPORT_S = 3600;
const wxChar MODULE_LETTERS[] = wxT("ABCDE");
const unsigned int CALLSIGN_STEM_LENGTH = 7U;
// How long a start-up waits for the first answer about the gateway's name before it says
// whether it resolves: a name server that answers does so well within it.
const int GATEWAY_WAIT_MS = 500;
// What the loop never waits into for that answer.
const int64_t GATEWAY_WAIT_MARGIN_NS = NS_PER_S;
// A gateway without an address is looked up again this long before each announcement, as
// well as every CNameResolver::RETRY_S: a name that comes up just before it is used.
const int64_t GATEWAY_LOOKUP_AHEAD_S = 3;
// And at the due minute itself, when it still has none, for at most this long: a name that
// came up in the last seconds is used at once.
const int GATEWAY_DUE_WAIT_MS = 200;

wxString dottedText(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address, text, sizeof(text));
    return wxString::FromAscii(text);
}

int64_t monotonicSeconds() {
    return CClockWait::monotonicNs() / NS_PER_S;
}
} // namespace

CVesperonThread::CVesperonThread()
    : m_socket(wxEmptyString, 0U), m_callsign(), m_gwyCallsign(), m_address(), m_language(LANGUAGE_EN_GB_1),
      m_format(FORMAT_VOICE_1), m_interval(INTERVAL_15_MINUTES), m_voiceDirectories(),
      m_systemVoiceDirectory(VOICE_SYSTEM_DIR), m_ambe(), m_ambeLength(0U), m_index(), m_seqNo(0U),
      m_slowHeader(false), m_frameCount(0U), m_encoder(), m_frames(FRAME_LIST_LENGTH), m_killed(false),
      m_reload(false), m_reloadHandler(), m_hours(EVERY_HOUR_MASK), m_delay(0U), m_clockSync(false),
      m_prepared(false), m_unsynchronised(false), m_unsynchronisedReportedAt(0), m_due(), m_wait(),
      m_lastRealNs(0), m_lastMonotonicNs(0), m_lastBoottimeNs(0), m_startedAt(0), m_record(),
      m_previous(CDueMinutes::noPreviousRun()), m_recordedMinute(CDueMinutes::NO_MINUTE),
      m_recordFailureReported(false), m_clockUnknownReported(false), m_sendFailure() {
    m_address.s_addr = INADDR_NONE;
    m_encoder.reset();
}

CVesperonThread::~CVesperonThread() {
    clearIndex();
    m_encoder.reset();
}

void CVesperonThread::clearIndex() {
    m_index.clear();
    for (CIndexList_t::iterator it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        delete it->second;
    m_indexMap.clear();
    m_indexMapMade = false;
}

bool CVesperonThread::setGateway(const wxString& callsign, bool sendA, bool sendB, bool sendC, bool sendD,
                                 bool sendE, const wxString& address) {
    m_callsign = callsign;
    m_callsign.resize(CALLSIGN_STEM_LENGTH, wxT(' '));

    m_gwyCallsign = m_callsign + wxT("G");

    const bool enabled[MODULE_COUNT] = {sendA, sendB, sendC, sendD, sendE};
    for (unsigned int module = 0U; module < MODULE_COUNT; module++)
        m_moduleCallsign[module] = enabled[module] ? m_callsign + MODULE_LETTERS[module] : wxString();

    m_callsign.Append(wxT(' '));

    // The same name keeps its last good address across a reload, and is looked up again at
    // once: a reload is how an operator says that the name service has changed.
    if (!m_gateway || m_gateway->getName() != address) {
        m_gatewayName = address;
        m_gateway.reset(new CNameResolver(address));
        // Its first lookup, which followGateway starts.
        m_gatewayLookup = 1U;
        m_address.s_addr = INADDR_NONE;
        m_gatewayFailureTold = false;
        m_gatewayLostTold = false;
    } else {
        m_gatewayLookup = m_gateway->lookUpNow(monotonicSeconds());
    }
    followGateway(true);

    return m_socket.open();
}

void CVesperonThread::setAnnouncements(LANGUAGE language, FORMAT format, INTERVAL interval) {
    m_language = language;
    m_format = format;
    m_interval = interval;
    // New settings may need other voice files, or voice again after a fallback to text.
    m_prepared = false;
}

void CVesperonThread::setSchedule(uint32_t hours, unsigned int delay, bool clockSync) {
    m_hours = hours;
    m_delay = delay;
    m_clockSync = clockSync;
    if (!clockSync)
        m_unsynchronised = false;
}

bool CVesperonThread::isDue(INTERVAL interval, unsigned int minute) {
    return CSchedule::isDueMinute(interval, minute);
}

bool CVesperonThread::hasModules() const {
    for (unsigned int module = 0U; module < MODULE_COUNT; module++) {
        if (!m_moduleCallsign[module].IsEmpty())
            return true;
    }
    return false;
}

void CVesperonThread::requestReload() {
    m_reload.store(true);
    m_wait.wake();
}

void CVesperonThread::takeReload() {
    if (!m_reload.exchange(false) || !m_reloadHandler)
        return;
    if (!m_due.isStarted()) {
        m_reloadHandler();
        return;
    }
    // The minutes before the one under way came under the settings in force then: they are
    // judged by those, and new settings never make the past due. Only the minute under way
    // is decided by the new settings.
    const int64_t underWay = CDueMinutes::minuteOf(CClockWait::realtimeNs() / NS_PER_S);
    step(underWay);
    m_due.markHandled(underWay - 1);
    keepRecord(false);
    m_reloadHandler();
}

CLOCK_STATE CVesperonThread::clockState() {
    int error = 0;
    const CLOCK_STATE state = CClockState::read(error);
    if (state == CLOCK_UNKNOWN && !m_clockUnknownReported) {
        // Typically a sandbox that denies the call. Staying silent for good would be worse
        // than announcing a clock that may be wrong, so this counts as synchronised.
        wxLogWarning(wxT("Cannot read whether the clock is synchronised (ntp_adjtime: %s), announcing as if "
                         "it were"),
                     wxString(::strerror(error), wxConvLibc));
        m_clockUnknownReported = true;
    }
    return state;
}

wxString CVesperonThread::localTimeText(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm tm;
    // A record's minute far in the future has no year that fits.
    if (::localtime_r(&when, &tm) == nullptr)
        return wxT("?");
    return wxString::Format(wxT("%02d:%02d:%02d"), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void CVesperonThread::announceDue(int64_t minute, int64_t now) {
    const LocalMinute local = CDueMinutes::localMinute(minute);
    // The kernel is asked only when an announcement is about to be made; a state that
    // cannot be read counts as synchronised.
    if (m_clockSync && clockState() == CLOCK_UNSYNCHRONISED) {
        // Repeated while it lasts, so that a station silenced for days says why in every
        // day's log and not only on the day it began.
        if (!m_unsynchronised || now - m_unsynchronisedReportedAt >= UNSYNCHRONISED_REPORT_S) {
            wxLogWarning(wxT("The clock is not synchronised, not announcing %02u:%02u (%s)"), local.hour,
                         local.minute, CLOCK_UNSYNCHRONISED_ADVICE);
            m_unsynchronisedReportedAt = now;
        }
        m_unsynchronised = true;
        return;
    }
    if (m_unsynchronised)
        wxLogMessage(wxT("The clock is synchronised again"));
    m_unsynchronised = false;

    const wxArrayString words = buildWords(m_language, local.hour, local.minute);
    // The other mode's call is made ready first, so that it can start with the D-STAR headers.
    const bool beside = m_output != nullptr && m_output->prepareCall(local.hour, local.minute, words, now);

    // With no module there is no one to send to on D-STAR: nothing of it is built, paced or
    // logged.
    if (!hasModules()) {
        if (beside)
            sendOutputOnly();
        return;
    }
    if (refreshGateway() || lastChanceForGateway()) {
        send(words, local.hour, local.minute);
        return;
    }
    wxLogWarning(wxT("The gateway address \"%s\" does not resolve, not announcing %02u:%02u"), m_gatewayName,
                 local.hour, local.minute);
    m_gatewayFailureTold = true;
    if (beside)
        sendOutputOnly();
}

void CVesperonThread::serviceOutput() {
    if (m_output == nullptr) {
        m_wait.watch(-1);
        return;
    }
    m_output->service(CClockWait::realtimeNs() / NS_PER_S);
    // Watched anew each time: a reload may have given another socket.
    m_wait.watch(m_output->descriptor());
}

wxString CVesperonThread::missedReason(int64_t now, int64_t stepNs, int64_t suspendedNs, int64_t startedAt,
                                       int64_t missedStart) {
    if (missedStart < startedAt)
        return wxString::Format(wxT("the daemon was not running then, it started at %s"),
                                localTimeText(startedAt));
    if (stepNs > CLOCK_STEP_TOLERANCE_NS) {
        const int64_t before = now - stepNs / NS_PER_S;
        return wxString::Format(wxT("the clock was set forward from %s to %s"), localTimeText(before),
                                localTimeText(now));
    }
    // The monotonic clock stands still while the machine sleeps; the boot-time clock and the
    // real-time clock go on, so a resume is no clock set.
    if (suspendedNs > CLOCK_STEP_TOLERANCE_NS)
        return wxString::Format(wxT("the machine was suspended for %lld s, until about %s"),
                                static_cast<long long>(suspendedNs / NS_PER_S), localTimeText(now));
    return wxString::Format(wxT("the daemon could not act on it before %s"), localTimeText(now));
}

void CVesperonThread::reportMissed(const DueDecision& decision, int64_t now, int64_t stepNs,
                                   int64_t suspendedNs) {
    // One line for a whole stretch, earliest first: a clock set days ahead must not flood
    // the log.
    const int64_t missed = decision.passedOver + (decision.action == DUE_MISSED ? 1 : 0);
    const int64_t first = decision.passedOver > 0 ? decision.firstPassedOver : decision.minute;
    const LocalMinute local = CDueMinutes::localMinute(first);
    const int64_t firstStart = CDueMinutes::startOf(getSchedule(), first);
    const wxString reason = wxString::Format(wxT("%s, %lld s after its time"),
                                             missedReason(now, stepNs, suspendedNs, m_startedAt, firstStart),
                                             static_cast<long long>(now - firstStart));
    if (missed == 1)
        wxLogWarning(wxT("Missed the announcement of %02u:%02u (%s)"), local.hour, local.minute, reason);
    else
        wxLogWarning(wxT("Missed the announcement of %02u:%02u and %lld more after it (%s)"), local.hour,
                     local.minute, static_cast<long long>(missed - 1), reason);
}

wxString CVesperonThread::handledAheadText(const std::vector<int64_t>& minutes, int64_t now, int64_t stepS) {
    wxString list;
    for (size_t i = 0U; i < minutes.size(); i++) {
        if (i > 0U)
            list += i + 1U == minutes.size() ? wxT(" and ") : wxT(", ");
        const LocalMinute local = CDueMinutes::localMinute(minutes[i]);
        list += wxString::Format(wxT("%02u:%02u"), local.hour, local.minute);
    }
    const wxString counted = list + (minutes.size() == 1U ? wxT(" counts as announced already")
                                                          : wxT(" count as announced already"));
    if (stepS > 0)
        return wxString::Format(wxT("The clock was set back by %lld s to %s: %s"),
                                static_cast<long long>(stepS), localTimeText(now), counted);
    return wxString::Format(wxT("Started at %s on the record of the last announcement: %s"),
                            localTimeText(now), counted);
}

void CVesperonThread::reportHandledAhead(int64_t now, int64_t stepS) {
    // Once for each step back or start: the passes after it see no step.
    const std::vector<int64_t> minutes = CDueMinutes::handledAhead(getSchedule(), m_due.lastHandled(), now);
    if (!minutes.empty())
        wxLogMessage(wxT("%s"), handledAheadText(minutes, now, stepS));
}

int64_t CVesperonThread::lastHandledMinute(int64_t now) const {
    return m_due.isStarted() ? m_due.lastHandled()
                             : CDueMinutes::startingPoint(getSchedule(), now, m_previous);
}

void CVesperonThread::setHandledRecord(const std::string& path) {
    m_record = CHandledRecord(path);
    std::string problem;
    m_previous = m_record.load(problem);
    if (!problem.empty())
        wxLogWarning(wxT("Ignoring the record of the last announcement %s: %s"),
                     wxString::FromUTF8(path.c_str()), wxString::FromUTF8(problem.c_str()));
    const int64_t now = CClockWait::realtimeNs() / NS_PER_S;
    if (m_previous.known && !CDueMinutes::isPlausible(m_previous, now)) {
        wxLogWarning(wxT("Ignoring the record of the last announcement %s: its minute, %s, lies ahead of the "
                         "clock"),
                     wxString::FromUTF8(path.c_str()),
                     localTimeText(m_previous.lastHandled * SECONDS_PER_MINUTE));
        m_previous = CDueMinutes::noPreviousRun();
    }
}

void CVesperonThread::keepRecord(bool stopped) {
    if (!m_record.isEnabled() || !m_due.isStarted() || (!stopped && m_due.lastHandled() == m_recordedMinute))
        return;
    std::string problem;
    if (m_record.save(m_due.lastHandled(), stopped, CClockWait::realtimeNs() / NS_PER_S, problem)) {
        m_recordedMinute = m_due.lastHandled();
        m_recordFailureReported = false;
    } else if (!m_recordFailureReported) {
        // A restart could then repeat or lose an announcement; the daemon goes on all the same.
        wxLogWarning(wxT("Cannot keep the record of the last announcement: %s"),
                     wxString::FromUTF8(problem.c_str()));
        m_recordFailureReported = true;
    }
}

int64_t CVesperonThread::nextAnnouncement(int64_t now) const {
    return CDueMinutes::nextStart(getSchedule(), lastHandledMinute(now), now);
}

int64_t CVesperonThread::nextWakeNs(int64_t nowNs) const {
    // At least once a minute: the safety net for a clock set without the kernel telling
    // (a faked clock), and the look at the time zone and the clock's state.
    int64_t sleepMs = m_output != nullptr ? CModeOutput::SERVICE_INTERVAL_MS : MAX_SLEEP_MS;
    // A gateway without an address is looked up again now and then, and just before the next
    // due minute.
    const bool lookingUp = gatewayWanted();
    if (lookingUp)
        sleepMs = std::min<int64_t>(sleepMs, CNameResolver::RETRY_S * 1000);
    const int64_t latest = nowNs + sleepMs * NS_PER_MS;
    const int64_t next = nextAnnouncement(nowNs / NS_PER_S);
    if (next == CDueMinutes::NO_MINUTE)
        return latest;
    int64_t nextNs = next * NS_PER_S;
    const int64_t aheadNs = (next - GATEWAY_LOOKUP_AHEAD_S) * NS_PER_S;
    if (lookingUp && m_gatewayLookedUpFor != next && aheadNs > nowNs)
        nextNs = aheadNs;
    return nextNs < latest ? nextNs : latest;
}

void CVesperonThread::step(int64_t before) {
    const int64_t nowNs = CClockWait::realtimeNs();
    const int64_t monotonicNs = CClockWait::monotonicNs();
    const int64_t boottimeNs = CClockWait::boottimeNs();
    const int64_t now = nowNs / NS_PER_S;
    // How far the real-time clock moved beyond the time that passed, suspended time
    // included: a clock set.
    const int64_t stepNs = (nowNs - m_lastRealNs) - (boottimeNs - m_lastBoottimeNs);
    // How long the machine slept since the last pass.
    const int64_t suspendedNs = (boottimeNs - m_lastBoottimeNs) - (monotonicNs - m_lastMonotonicNs);

    // glibc reads the zone file again only when asked; a changed /etc/localtime (a new time
    // zone set by the operator) is then followed. It costs one stat(2).
    ::tzset();

    const CSchedule schedule = getSchedule();
    if (stepNs < -CLOCK_STEP_TOLERANCE_NS) {
        if (m_due.followBackwardStep(schedule, now))
            wxLogMessage(wxT("The clock was set back by %lld s, the schedule goes on from the new time"),
                         static_cast<long long>(-stepNs / NS_PER_S));
        else
            reportHandledAhead(now, -stepNs / NS_PER_S);
    }

    const DueDecision decision = m_due.decideBefore(schedule, now, before);
    if (decision.action == DUE_MISSED || decision.passedOver > 0)
        reportMissed(decision, now, stepNs, suspendedNs);
    if (decision.action != DUE_NONE)
        m_due.markHandled(decision.minute);
    // Before the transmission: a restart during it must not send the minute again.
    keepRecord(false);
    // Taken before acting, so that a clock set during a transmission shows at the next pass.
    m_lastRealNs = nowNs;
    m_lastMonotonicNs = monotonicNs;
    m_lastBoottimeNs = boottimeNs;

    if (decision.action == DUE_ANNOUNCE)
        announceDue(decision.minute, now);
}

bool CVesperonThread::waitForWork() {
    for (;;) {
        takeReload();
        if (m_address.s_addr != INADDR_NONE || hasModules() || m_output != nullptr)
            return true;
        if (m_killed.load())
            return false;
        // Only a reload can give something to do: no timer is needed.
        m_wait.waitForRequest(static_cast<int>(MAX_SLEEP_MS));
        if (m_killed.load())
            return false;
    }
}

void CVesperonThread::run() {
    if (m_killed.load())
        return;

    // Nothing to send to and nowhere to send it: wait until stopped, or until a reload
    // gives something to do.
    if (!waitForWork())
        return;

    if (!m_prepared)
        prepare();

    ::tzset();
    m_startedAt = CClockWait::realtimeNs() / NS_PER_S;
    if (!m_due.isStarted()) {
        m_due.start(getSchedule(), m_startedAt, m_previous);
        reportHandledAhead(m_startedAt, 0);
    }
    // From now on the record speaks of this daemon, which is running.
    keepRecord(false);
    m_lastRealNs = CClockWait::realtimeNs();
    m_lastMonotonicNs = CClockWait::monotonicNs();
    m_lastBoottimeNs = CClockWait::boottimeNs();
    // Once the loop's clocks are read: from here on a stall or a clock set is noticed.
    wxLogMessage(wxT("Starting the Vesperon thread"));

    while (!m_killed.load()) {
        // Between transmissions only: a transmission runs to its end on this thread first.
        takeReload();
        serviceOutput();
        step(ANY_MINUTE);
        if (m_killed.load())
            break;
        // After the pass, so that a lookup's thread never starts between a due instant and
        // its transmission.
        followGateway(true);
        // Woken by the instant, a clock set, a request, input for the other mode or the
        // bounded time alike: the next pass looks at the clock again whatever woke it.
        m_wait.waitUntil(nextWakeNs(CClockWait::realtimeNs()), static_cast<int>(MAX_SLEEP_MS));
    }

    wxLogMessage(wxT("Stopping the Vesperon thread"));
    if (m_output != nullptr)
        m_output->close(CClockWait::realtimeNs() / NS_PER_S);
    // Ending on request: a daemon started later does not take the minutes due while none
    // ran for missed ones.
    keepRecord(true);

    m_socket.close();
}

void CVesperonThread::prepare() {
    m_prepared = true;

    // Words of an earlier language must not outlive a reload.
    clearIndex();
    m_ambe.reset();
    m_ambeLength = 0U;

    if (m_format == FORMAT_TEXT)
        return;

    if (!loadAMBE()) {
        wxLogWarning(wxT("Cannot load the AMBE data, using text only time"));
        m_format = FORMAT_TEXT;
    }
}

bool CVesperonThread::refreshGateway() {
    followGateway(false);
    return m_address.s_addr != INADDR_NONE;
}

bool CVesperonThread::lastChanceForGateway() {
    // Only a gateway that has no address at all waits here, so no header is held up: without
    // an address there would be none to send. A name server that does not answer costs the
    // bound, once: a lookup that cannot start (too many hang already) is not waited for.
    if (!gatewayWanted())
        return false;
    const uint64_t lookup = m_gateway->lookUpNow(monotonicSeconds());
    if (lookup == 0U)
        return false;
    m_gateway->waitForAnswer(GATEWAY_DUE_WAIT_MS, lookup);
    followGateway(false);
    return m_address.s_addr != INADDR_NONE;
}

bool CVesperonThread::gatewayWanted() const {
    return m_gateway && m_address.s_addr == INADDR_NONE && hasModules() && !m_gateway->isFixed();
}

bool CVesperonThread::waitForGateway(int timeoutMs) {
    if (m_gateway)
        m_gateway->waitForAnswer(timeoutMs, m_gatewayLookup);
    followGateway(false);
    return m_address.s_addr != INADDR_NONE;
}

void CVesperonThread::waitForGatewayBeforeAnnouncing() {
    const int64_t nowNs = CClockWait::realtimeNs();
    int64_t waitMs = GATEWAY_WAIT_MS;
    const int64_t next = nextAnnouncement(nowNs / NS_PER_S);
    if (next != CDueMinutes::NO_MINUTE)
        waitMs = std::min(waitMs, (next * NS_PER_S - GATEWAY_WAIT_MARGIN_NS - nowNs) / NS_PER_MS);
    waitForGateway(static_cast<int>(std::max<int64_t>(waitMs, 0)));
}

// What is said about the gateway's name: an error when it does not resolve at first (a hung
// lookup counts once it has had RETRY_S), a line when it then resolves or comes to another
// address, and one warning, not one per announcement, when a name that resolved stops
// resolving: the last good address is used meanwhile, and a line says when it resolves again.
void CVesperonThread::followGateway(bool mayLookUp) {
    if (!m_gateway)
        return;
    const int64_t now = monotonicSeconds();
    if (mayLookUp) {
        m_gateway->update(now);
        // Once before each announcement, a few seconds ahead, whatever the retry schedule.
        const int64_t next = m_due.isStarted() ? nextAnnouncement(CClockWait::realtimeNs() / NS_PER_S)
                                               : CDueMinutes::NO_MINUTE;
        if (gatewayWanted() && next != CDueMinutes::NO_MINUTE && m_gatewayLookedUpFor != next &&
            next - CClockWait::realtimeNs() / NS_PER_S <= GATEWAY_LOOKUP_AHEAD_S) {
            m_gateway->lookUpNow(now);
            m_gatewayLookedUpFor = next;
        }
    } else {
        m_gateway->takeAnswers();
    }
    const bool failing =
        m_gateway->lastAnswer() == CNameResolver::ANSWER_FAILED || m_gateway->isUnanswered(now);

    in_addr good;
    if (!m_gateway->address(good)) {
        if (failing && !m_gatewayFailureTold) {
            wxLogError(wxT("Cannot find address for host %s"), m_gatewayName);
            m_gatewayFailureTold = true;
        }
        m_address.s_addr = INADDR_NONE;
        return;
    }

    if (m_address.s_addr == INADDR_NONE && m_gatewayFailureTold)
        wxLogMessage(wxT("The gateway address \"%s\" resolves to %s"), m_gatewayName, dottedText(good));
    else if (m_address.s_addr != INADDR_NONE && m_address.s_addr != good.s_addr)
        wxLogMessage(wxT("The gateway address \"%s\" now resolves to %s"), m_gatewayName, dottedText(good));
    m_gatewayFailureTold = false;
    m_address = good;

    if (failing && !m_gatewayLostTold) {
        wxLogWarning(
            wxT("The gateway address \"%s\" does not resolve any more, sending to its last address %s"),
            m_gatewayName, dottedText(good));
        m_gatewayLostTold = true;
    } else if (!failing && m_gatewayLostTold && m_gateway->lastAnswer() == CNameResolver::ANSWER_RESOLVED) {
        wxLogMessage(wxT("The gateway address \"%s\" resolves again, to %s"), m_gatewayName,
                     dottedText(good));
        m_gatewayLostTold = false;
    }
}

void CVesperonThread::stop() {
    m_killed.store(true);
    m_wait.wake();
}
