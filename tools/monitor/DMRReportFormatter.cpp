// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/DMRReportFormatter.h"

#include "dmr/DMRDefines.h"
#include "tools/monitor/JsonWriter.h"

#include <cstdio>

namespace {
std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

std::string line(const char* label, const std::string& value) {
    char padded[32];
    std::snprintf(padded, sizeof(padded), "  %-16s", label);
    return padded + value + "\n";
}

std::string ms(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f ms", value);
    return text;
}

std::string count(unsigned int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1U ? one : many);
}

std::string lcText(const CDMRLCFields& lc) {
    const char* kind = lc.group                                 ? "group voice"
                       : lc.flco == DMR_FLCO_UNIT_TO_UNIT_VOICE ? "private voice"
                                                                : "other";
    return std::string(kind) + " (FLCO " + std::to_string(lc.flco) + ") " + std::to_string(lc.source) +
           " -> " + std::to_string(lc.destination);
}

std::string dataBurstLine(const CDMRLCFields& lc, unsigned int bursts, unsigned int failed, const char* one,
                          const char* many) {
    if (!lc.valid)
        return "none received";
    return lcText(lc) + ", check " + CDMRReportFormatter::checkName(lc.check) + "; " +
           count(bursts, one, many) + ", " + std::to_string(failed) + " failed";
}

std::string packetLine(const CDMRCallSummary& s) {
    const CDMRPacketFields& p = s.packet;
    return "peer " + std::to_string(p.peer) + ", slot " + std::to_string(p.slot) + ", " +
           (p.privateCall ? "private call " : "group call ") + std::to_string(p.source) + " -> " +
           std::to_string(p.destination) + " (" + count(s.fieldChanges, "packet", "packets") +
           " with other fields)" +
           (s.headerLC.valid ? (s.packetMatchesLC ? ", as the LC" : ", NOT as the LC") : "");
}

std::string sequenceLine(const CDMRCallSummary& s) {
    std::string text = std::to_string(s.packets) + " (first sequence " +
                       std::to_string(s.packet.firstSequence) + ", gaps " + std::to_string(s.sequenceGaps);
    if (s.missingPackets > 0U)
        text += ", " + count(s.missingPackets, "packet", "packets") + " missing";
    if (s.outOfOrder > 0U)
        text += ", " + std::to_string(s.outOfOrder) + " out of order";
    if (s.duplicates > 0U)
        text += ", " + std::to_string(s.duplicates) + " repeated";
    text += s.terminatorSeen ? ", terminator seen)" : ", no terminator)";
    if (s.packetsKept < s.packets)
        text += "; timing and words of the first " + std::to_string(s.packetsKept);
    return text;
}

std::string embeddedLine(const CDMRCallSummary& s) {
    std::string text =
        std::to_string(s.embeddedLCs) + " (" + std::to_string(s.embeddedLCDamaged) + " damaged";
    if (s.headerLC.valid)
        text += ", " + std::to_string(s.embeddedLCMismatches) + " not the header's";
    text += ")";
    if (s.embeddedLC.valid)
        text += "; first " + lcText(s.embeddedLC);
    return text;
}

std::string wordLine(const CDMRCallSummary& s) {
    std::string text;
    for (size_t i = 0U; i < s.words.GetCount(); i++)
        text += (i > 0U ? " " : "") + utf8(s.words[i]);
    if (text.empty())
        text = "none recognised";
    if (s.unknownFrames > 0U)
        text += " (" + std::to_string(s.unknownFrames) + " frames not recognised)";
    return text;
}

void addLC(CJsonWriter& json, const char* key, const CDMRLCFields& lc, bool withCheck) {
    if (!lc.valid) {
        json.addNull(key);
        return;
    }
    json.beginObject(key);
    json.addNumber("flco", lc.flco);
    json.addBool("group", lc.group);
    json.addNumber("source", lc.source);
    json.addNumber("destination", lc.destination);
    if (withCheck)
        json.addString("check", wxString::FromAscii(CDMRReportFormatter::checkName(lc.check)));
    json.endObject();
}

// A truth value that needs both sides received: null when one is missing.
void addAgreement(CJsonWriter& json, const char* key, bool known, bool value) {
    if (known)
        json.addBool(key, value);
    else
        json.addNull(key);
}
} // namespace

const char* CDMRReportFormatter::checkName(CDMRBurst::LCStatus status) {
    switch (status) {
    case CDMRBurst::LCStatus::Clean:
        return "clean";
    case CDMRBurst::LCStatus::Corrected:
        return "corrected";
    case CDMRBurst::LCStatus::BPTCFailed:
        return "bptc_failed";
    case CDMRBurst::LCStatus::RSFailed:
        return "rs_failed";
    }
    return "?";
}

std::string CDMRReportFormatter::text(const CDMRCallSummary& s, unsigned int number) {
    char title[96];
    std::snprintf(title, sizeof(title), "DMR call %u: stream id %u (0x%08X) from ", number, s.streamId,
                  s.streamId);
    std::string text = title + utf8(s.source) + "\n";
    text += line("DMRD:", packetLine(s));
    text +=
        line("header LC:", dataBurstLine(s.headerLC, s.headers, s.headerChecksFailed, "header", "headers"));
    text += line(
        "terminator LC:",
        dataBurstLine(s.terminatorLC, s.terminators, s.terminatorChecksFailed, "terminator", "terminators") +
            (s.terminatorLC.valid && s.headerLC.valid
                 ? (s.terminatorMatchesHeader ? ", same as the header" : ", NOT the header's")
                 : ""));
    text += line("colour code:", s.hasColourCode
                                     ? std::to_string(s.colourCode) + " (" +
                                           count(s.colourCodeMismatches, "burst", "bursts") + " with another)"
                                     : "none read");
    text += line("checks:", "slot type errors " + std::to_string(s.slotTypeErrors) + ", sync errors " +
                                std::to_string(s.syncErrors) + ", EMB errors " + std::to_string(s.embErrors));
    text += line("voice bursts:", std::to_string(s.voiceBursts) + " (" +
                                      count(s.superframes, "superframe", "superframes") + ", " +
                                      std::to_string(s.burstOrderErrors) + " out of A-F order)");
    text += line("embedded LC:", embeddedLine(s));
    text += line("packets:", sequenceLine(s));
    text += line("duration:", ms(s.durationMs));
    if (s.lateness.valid)
        text +=
            line("lateness:", "median " + ms(s.lateness.median) + ", p99 " + ms(s.lateness.p99) + ", max " +
                                  ms(s.lateness.max) + ", early packets " + std::to_string(s.lateness.early));
    else
        text += line("lateness:", "no packets after the first");
    if (s.hasWords)
        text += line("words:", wordLine(s));
    text += line("malformed:", std::to_string(s.malformed));
    text += "\n";
    return text;
}

std::string CDMRReportFormatter::json(const CDMRCallSummary& s) {
    CJsonWriter json;
    json.beginObject();
    json.addString("mode", wxT("dmr"));
    json.addNumber("stream_id", s.streamId);
    json.addString("source", s.source);

    json.addNumber("peer_id", s.packet.peer);
    json.addNumber("slot", s.packet.slot);
    json.addString("call_type", s.packet.privateCall ? wxT("private") : wxT("group"));
    json.addNumber("radio_source", s.packet.source);
    json.addNumber("destination", s.packet.destination);
    json.addNumber("field_changes", s.fieldChanges);

    json.addNumber("headers", s.headers);
    json.addNumber("header_checks_failed", s.headerChecksFailed);
    addLC(json, "header_lc", s.headerLC, true);
    json.addNumber("terminators", s.terminators);
    json.addNumber("terminator_checks_failed", s.terminatorChecksFailed);
    addLC(json, "terminator_lc", s.terminatorLC, true);
    addAgreement(json, "terminator_matches_header", s.headerLC.valid && s.terminatorLC.valid,
                 s.terminatorMatchesHeader);
    addAgreement(json, "dmrd_matches_lc", s.headerLC.valid, s.packetMatchesLC);

    if (s.hasColourCode)
        json.addNumber("colour_code", s.colourCode);
    else
        json.addNull("colour_code");
    json.addNumber("colour_code_mismatches", s.colourCodeMismatches);
    json.addNumber("slot_type_errors", s.slotTypeErrors);
    json.addNumber("sync_errors", s.syncErrors);
    json.addNumber("emb_errors", s.embErrors);

    json.addNumber("voice_bursts", s.voiceBursts);
    json.addNumber("superframes", s.superframes);
    json.addNumber("burst_order_errors", s.burstOrderErrors);
    json.addNumber("embedded_lcs", s.embeddedLCs);
    json.addNumber("embedded_lc_damaged", s.embeddedLCDamaged);
    json.addNumber("embedded_lc_mismatches", s.embeddedLCMismatches);
    addLC(json, "embedded_lc", s.embeddedLC, false);

    json.addNumber("packets", s.packets);
    json.addNumber("packets_kept", s.packetsKept);
    json.addNumber("first_sequence", s.packet.firstSequence);
    json.addNumber("sequence_gaps", s.sequenceGaps);
    json.addNumber("missing_packets", s.missingPackets);
    json.addNumber("out_of_order", s.outOfOrder);
    json.addNumber("duplicates", s.duplicates);
    json.addBool("terminator_seen", s.terminatorSeen);

    json.addDecimal("duration_ms", s.durationMs);
    if (s.lateness.valid) {
        json.beginObject("lateness_ms");
        json.addDecimal("median", s.lateness.median);
        json.addDecimal("p99", s.lateness.p99);
        json.addDecimal("max", s.lateness.max);
        json.addNumber("early", s.lateness.early);
        json.endObject();
    } else {
        json.addNull("lateness_ms");
    }

    if (s.hasWords) {
        json.beginArray("words");
        for (size_t i = 0U; i < s.words.GetCount(); i++)
            json.addString(nullptr, s.words[i]);
        json.endArray();
        json.addNumber("unknown_frames", s.unknownFrames);
    } else {
        json.addNull("words");
        json.addNull("unknown_frames");
    }
    json.addNumber("malformed", s.malformed);
    json.endObject();
    return json.str();
}
