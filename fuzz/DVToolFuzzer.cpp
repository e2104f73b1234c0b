// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target of the DVTOOL recording reader, which reads files from anywhere. The input is
// the file. The reader starts out holding a known recording: a refused input must leave it
// exactly as it was and say why; an accepted one must survive its own writer, re-read to the
// same records.
#include "FuzzSupport.h"

#include "tools/voices/DVToolFile.h"

#include <cstdint>
#include <vector>

namespace {

// A header and one end frame, as the voices tool writes them.
std::vector<unsigned char> knownRecording() {
    CDVToolFile file;
    CHeaderData header;
    header.setMyCall1(wxT("Q0FUZZ"));
    header.setId(0x1234U);
    file.setHeader(header);
    CAMBEData end;
    end.setId(0x1234U);
    end.setEnd(true);
    file.addFrame(end);
    return file.serialise();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<unsigned char> known = knownRecording();
    const std::vector<unsigned char> bytes(data, data + size);

    CDVToolFile file;
    wxString error;
    if (!file.parse(known, error))
        fuzz::fail("the known recording does not parse");

    if (!file.parse(bytes, error)) {
        if (error.empty())
            fuzz::fail("a refused recording has no reason");
        if (file.serialise() != known)
            fuzz::fail("a refused recording changed what the reader held");
        return 0;
    }

    if (file.getFrames().empty() &&
        size != DVTOOL_RECORDS_OFFSET + DVTOOL_RECORD_LENGTH_LENGTH + G2_HEADER_LENGTH_BYTES)
        fuzz::fail("a recording without frames was accepted with more than its header record");
    const std::vector<unsigned char> written = file.serialise();
    CDVToolFile copy;
    if (!copy.parse(written, error))
        fuzz::fail("a recording that was read does not read again once written");
    if (copy.getFrames().size() != file.getFrames().size() || copy.getVoice() != file.getVoice())
        fuzz::fail("writing and re-reading changed the frames");
    if (copy.serialise() != written)
        fuzz::fail("writing a re-read recording gives other bytes");
    return 0;
}
