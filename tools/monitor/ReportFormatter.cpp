// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/ReportFormatter.h"

#include "tools/monitor/JsonWriter.h"

#include <cstdio>

namespace {
std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string hexFlags(const CRadioHeaderFields& fields) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02X %02X %02X", static_cast<unsigned int>(fields.flag1),
                  static_cast<unsigned int>(fields.flag2), static_cast<unsigned int>(fields.flag3));
    return text;
}

std::string callsigns(const CRadioHeaderFields& fields) {
    return "MY1 " + CJsonWriter::quote(fields.myCall1) + "  MY2 " + CJsonWriter::quote(fields.myCall2) +
           "  YOUR " + CJsonWriter::quote(fields.yourCall) + "  RPT1 " + CJsonWriter::quote(fields.rptCall1) +
           "  RPT2 " + CJsonWriter::quote(fields.rptCall2);
}

std::string line(const char* label, const std::string& value) {
    char padded[32];
    std::snprintf(padded, sizeof(padded), "  %-16s", label);
    return padded + value + "\n";
}

std::string ms(double value) {
    return format("%.1f ms", value);
}

std::string frameLine(const CTransmissionSummary& summary) {
    std::string text =
        std::to_string(summary.frames) + " (sequence gaps " + std::to_string(summary.sequenceGaps);
    if (summary.missingFrames > 0U)
        text += ", " + std::to_string(summary.missingFrames) + " frames missing";
    text += summary.endSeen ? ", end frame seen)" : ", no end frame)";
    if (summary.framesKept < summary.frames)
        text += "; timing and words of the first " + std::to_string(summary.framesKept);
    return text;
}

std::string wordLine(const CTransmissionSummary& summary) {
    std::string text;
    for (size_t i = 0U; i < summary.words.GetCount(); i++)
        text += (i > 0U ? " " : "") + utf8(summary.words[i]);
    if (text.empty())
        text = "none recognised";
    if (summary.unknownFrames > 0U)
        text += " (" + std::to_string(summary.unknownFrames) + " frames not recognised)";
    return text;
}

void addHeaderFields(CJsonWriter& json, const CRadioHeaderFields& fields) {
    json.addString("my1", fields.myCall1);
    json.addString("my2", fields.myCall2);
    json.addString("your", fields.yourCall);
    json.addString("rpt1", fields.rptCall1);
    json.addString("rpt2", fields.rptCall2);
    json.beginArray("flags");
    json.addNumber(nullptr, fields.flag1);
    json.addNumber(nullptr, fields.flag2);
    json.addNumber(nullptr, fields.flag3);
    json.endArray();
}
} // namespace

std::string CReportFormatter::text(const CTransmissionSummary& summary, unsigned int number) {
    char title[96];
    std::snprintf(title, sizeof(title), "transmission %u: stream id %u (0x%04X) from ", number,
                  summary.streamId, summary.streamId);
    std::string text = title + utf8(summary.source) + "\n";

    if (summary.hasHeader) {
        text += line("header:", callsigns(summary.header));
        text += line("flags:", hexFlags(summary.header));
        text += line("header check:", summary.headerCheckValid ? "valid" : "INVALID");
    } else {
        text += line("header:", "none received");
    }
    text += line("header repeats:", std::to_string(summary.headerRepeats));
    text += line("frames:", frameLine(summary));
    text += line("text:", summary.hasText ? CJsonWriter::quote(summary.text) : "none");
    if (summary.hasSlowHeader)
        text +=
            line("slow header:", callsigns(summary.slowHeader) + "  flags " + hexFlags(summary.slowHeader) +
                                     (summary.slowHeaderCheckValid ? "  check valid" : "  check INVALID"));
    else
        text += line("slow header:", "none");
    text += line("duration:", ms(summary.durationMs));
    if (summary.lateness.valid)
        text += line("lateness:", "median " + ms(summary.lateness.median) + ", p99 " +
                                      ms(summary.lateness.p99) + ", max " + ms(summary.lateness.max) +
                                      ", early frames " + std::to_string(summary.lateness.early));
    else
        text += line("lateness:", "no frames");
    if (summary.hasWords)
        text += line("words:", wordLine(summary));
    text += line("malformed:", std::to_string(summary.malformed));
    text += "\n";
    return text;
}

std::string CReportFormatter::json(const CTransmissionSummary& summary) {
    CJsonWriter json;
    json.beginObject();
    json.addNumber("stream_id", summary.streamId);
    json.addString("source", summary.source);

    if (summary.hasHeader) {
        addHeaderFields(json, summary.header);
        json.addBool("header_check_valid", summary.headerCheckValid);
    } else {
        for (const char* key : {"my1", "my2", "your", "rpt1", "rpt2", "flags", "header_check_valid"})
            json.addNull(key);
    }
    json.addNumber("header_repeats", summary.headerRepeats);

    json.addNumber("frames", summary.frames);
    json.addNumber("frames_kept", summary.framesKept);
    json.addNumber("sequence_gaps", summary.sequenceGaps);
    json.addNumber("missing_frames", summary.missingFrames);
    json.addBool("end_seen", summary.endSeen);

    if (summary.hasText)
        json.addString("text", summary.text);
    else
        json.addNull("text");

    if (summary.hasSlowHeader) {
        json.beginObject("slow_header");
        addHeaderFields(json, summary.slowHeader);
        json.addBool("check_valid", summary.slowHeaderCheckValid);
        json.endObject();
    } else {
        json.addNull("slow_header");
    }

    json.addDecimal("duration_ms", summary.durationMs);
    if (summary.lateness.valid) {
        json.beginObject("lateness_ms");
        json.addDecimal("median", summary.lateness.median);
        json.addDecimal("p99", summary.lateness.p99);
        json.addDecimal("max", summary.lateness.max);
        json.addNumber("early", summary.lateness.early);
        json.endObject();
    } else {
        json.addNull("lateness_ms");
    }

    if (summary.hasWords) {
        json.beginArray("words");
        for (size_t i = 0U; i < summary.words.GetCount(); i++)
            json.addString(nullptr, summary.words[i]);
        json.endArray();
        json.addNumber("unknown_frames", summary.unknownFrames);
    } else {
        json.addNull("words");
        json.addNull("unknown_frames");
    }

    json.addNumber("malformed", summary.malformed);
    json.endObject();
    return json.str();
}

std::string CReportFormatter::malformedLine(unsigned int length, const wxString& source,
                                            const wxString& reason) {
    return "malformed datagram of " + std::to_string(length) + " bytes from " + utf8(source) + ": " +
           utf8(reason);
}
