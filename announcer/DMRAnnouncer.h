// SPDX-License-Identifier: GPL-2.0-or-later
// The DMR side of the announcer: the Homebrew session (a master that the hotspot's DMR
// gateway program logs in to, or a peer of a network master), the DMR voice pack of the
// language, and the group call of each due minute, a burst every 60 ms from the instant the
// loop starts it. Whatever is wrong on this side (no pack, no gateway, a master that does not
// answer) costs one warning at the due minute and never holds up the D-STAR transmission.
#ifndef VESPERON_ANNOUNCER_DMRANNOUNCER_H
#define VESPERON_ANNOUNCER_DMRANNOUNCER_H

#include "announcer/DMRPacer.h"
#include "announcer/ModeOutput.h"
#include "config/DMRSettings.h"
#include "dmr/DMRCall.h"
#include "dmr/DMRMasterSession.h"
#include "dmr/DMRPeerSession.h"
#include "net/DMRSessionLink.h"
#include "net/NameResolver.h"
#include "util/Defines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

class CVesperonThread;

class CDMRAnnouncer : public CModeOutput {
public:
    // A peer whose master's name does not resolve (or whose name server does not answer)
    // tries again this often, in the background.
    static const int64_t RESOLVE_RETRY_S = CNameResolver::RETRY_S;
    // A master whose port is taken (or whose address is not up yet) tries again this often.
    static const int64_t LISTEN_RETRY_S = 10;

    // `settings` must be on (CDMRSettings::isOn()); `packageId` goes into a peer's configuration.
    CDMRAnnouncer(const CDMRSettings& settings, const std::string& packageId);
    ~CDMRAnnouncer() override;

    CDMRAnnouncer(const CDMRAnnouncer&) = delete;
    CDMRAnnouncer& operator=(const CDMRAnnouncer&) = delete;

    // Opens the socket: a master listens, a peer sends its first login (or, while the master's
    // name does not resolve, tries again later). False, with a warning, when the socket
    // cannot be had: DMR then stays silent and says so at each due minute. A master that
    // cannot listen tries again every LISTEN_RETRY_S seconds and at every reload.
    bool open(int64_t now);
    // A reload: a master that does not listen tries again now.
    void retryListen(int64_t now);
    // For the summary: why a master is not listening, empty when it is (or for a peer).
    wxString listenProblem() const;
    // Where the pack is looked for: as the daemon's voice library does unless set.
    void setVoiceDirectories(const wxArrayString& directories, const wxString& systemDirectory);
    // Loads the DMR pack of the language; text has no voice, so it loads none.
    void setVoice(LANGUAGE language, FORMAT format);
    const CDMRSettings& getSettings() const { return m_settings; }
    // New settings of the call (talkgroup, source, colour code) for a link that sameLink()
    // finds unchanged.
    void setCallSettings(const CDMRSettings& settings) { m_settings = settings; }

    // Whether two settings need the same link: a reload that changes none of these keeps the
    // session, so that a gateway is not logged out by every reload (pure).
    static bool sameLink(const CDMRSettings& a, const CDMRSettings& b);
    // The words of a due minute as the call says them, pauses included (pure).
    static wxArrayString callWords(const wxArrayString& words);

    // The call of a due minute's `words` from the loaded pack, pauses added as callWords()
    // adds them, with the stream id `streamId`: the words one after another, as the D-STAR
    // transmission has them. `spoken` gets the words it says, `leftOut` those it cannot; null
    // when it would say none (or no pack is loaded). Needs no session.
    std::unique_ptr<CDMRCall> buildCall(const wxArrayString& words, uint32_t streamId, wxArrayString& spoken,
                                        wxArrayString& leftOut) const;

    // Why no call can go out now, for the due minute's warning; empty, with the address to
    // send to, when one can.
    wxString whyNotSending(int64_t now, SessionAddress& to) const;

    int descriptor() const override;
    void service(int64_t now) override;
    bool prepareCall(unsigned int hour, unsigned int minute, const wxArrayString& words,
                     int64_t now) override;
    bool startCall() override;
    bool sendDue() override;
    int64_t nextDueNs() const override;
    // Only the link: no name is looked up and no socket opened between two bursts.
    void serviceUntil(int64_t now, int64_t untilNs) override;
    void close(int64_t now) override;

private:
    CDMRSettings m_settings;
    std::string m_packageId;
    std::unique_ptr<CDMRMasterSession> m_master;
    std::unique_ptr<CDMRPeerSession> m_peer;
    std::unique_ptr<CDMRSessionLink> m_link;
    bool m_open;
    SessionAddress m_masterAddress;
    // A peer's master name, looked up away from the loop's thread.
    std::unique_ptr<CNameResolver> m_masterName;
    bool m_resolveReported;
    int64_t m_nextListen;
    bool m_listenReported;
    int m_listenError;

    wxArrayString m_voiceDirectories;
    wxString m_systemVoiceDirectory;
    std::unique_ptr<CVesperonThread> m_pack;
    LANGUAGE m_language;
    FORMAT m_format;
    bool m_packLoaded;

    std::unique_ptr<CDMRCall> m_call;
    std::unique_ptr<CDMRPacer> m_pacer;
    size_t m_next;
    size_t m_sendFailures;
    SessionAddress m_to;

    wxString endpointText() const;
    // A master tries to listen; says once that it cannot, and once that it does after all.
    bool listen(int64_t now);
    wxString listenReason() const;
    // A peer whose master resolves gets its session and sends the first login; never waits
    // for the name service.
    void startPeer(int64_t now);
    // Adds the frames of a word to the call; false when the pack lacks it.
    bool addWord(CDMRCall& call, const wxString& word, size_t& frames) const;
};

#endif
