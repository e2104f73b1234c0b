// SPDX-License-Identifier: GPL-2.0-or-later
// The real vesperon-voices program: check, list, build, extract and demo-pack, with their
// command lines and failures.
#include "announcer/Vocabulary.h"
#include "support/DaemonProcess.h"
#include "support/TempDir.h"
#include "tools/voices/DVToolFile.h"
#include "tools/voices/VoicePackBuilder.h"
#include "util/BuildVersion.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const std::string VOICES = std::string(VESPERON_BINARY_DIR) + "/vesperon-voices";

struct ToolRun {
    int status;
    // Standard output and standard error together.
    std::string output;
};

// Runs the program with HOME in its own temporary directory unless a home is given.
ToolRun voices(const std::vector<std::string>& args, const std::string& home = std::string()) {
    TempDir scratch;
    DaemonProcess::Options options;
    options.program = VOICES;
    options.args = args;
    options.home = home.empty() ? scratch.path() : home;
    options.stderrPath = scratch.file("output.txt");
    const int status = DaemonProcess::runToEnd(options, 20s);
    return {status, readFile(options.stderrPath)};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Removes the index line of one word.
void removeWord(const std::string& index, const std::string& word) {
    const std::string text = TempDir::read(index);
    const size_t at = text.find("\n" + word + " ");
    ASSERT_NE(at, std::string::npos) << word;
    const size_t end = text.find('\n', at + 1U);
    std::ofstream(index, std::ios::trunc) << text.substr(0U, at) + text.substr(end);
}

AMBEFrame frameOf(unsigned char value) {
    AMBEFrame frame;
    frame.fill(value);
    return frame;
}

AMBEFrame silence() {
    AMBEFrame frame;
    std::copy(NULL_AMBE_DATA_BYTES, NULL_AMBE_DATA_BYTES + VOICE_FRAME_LENGTH_BYTES, frame.begin());
    return frame;
}

// A recording as a DV dongle makes it: header, the frames in sequence, the end frame.
void writeRecording(const std::string& path, const AMBEFrames& voice) {
    CHeaderData header;
    header.setMyCall1("Q0REC");
    header.setId(0x4242U);
    CDVToolFile file;
    file.setHeader(header);
    unsigned int seq = 0U;
    for (const AMBEFrame& ambe : voice) {
        unsigned char data[DV_FRAME_LENGTH_BYTES] = {};
        std::copy(ambe.begin(), ambe.end(), data);
        CAMBEData frame;
        frame.setId(0x4242U);
        frame.setSeq(seq);
        frame.setData(data, DV_FRAME_LENGTH_BYTES);
        file.addFrame(frame);
        seq = (seq + 1U) % FRAMES_PER_SUPERFRAME;
    }
    CAMBEData end;
    end.setId(0x4242U);
    end.setSeq(seq);
    end.setEnd(true);
    end.setData(END_PATTERN_BYTES, DV_FRAME_LENGTH_BYTES);
    file.addFrame(end);

    wxString error;
    ASSERT_TRUE(file.write(path, error)) << error;
}

// A pack with the given words, each a few distinct frames, and one word much longer.
void writePack(const std::string& dir, const wxArrayString& words, const wxString& longWord = wxEmptyString,
               unsigned int longFrames = 0U, VOICE_MODE mode = VOICE_MODE_DSTAR) {
    CVoicePackBuilder builder(mode);
    for (const wxString& word : words) {
        AMBEFrames frames = CVoicePackBuilder::demoFrames(word);
        if (word == longWord)
            frames.resize(longFrames, frames.front());
        wxString error;
        ASSERT_TRUE(builder.add(word, frames, error)) << error;
    }
    wxString error;
    ASSERT_TRUE(builder.write(dir, mode == VOICE_MODE_DMR ? "DMR_en_GB" : "TIME_en_GB", error)) << error;
}

// A tmpfs of a few pages mounted on a new directory for one test, unmounted and removed
// afterwards. Mounting needs root (as in CI); `error` says why it could not be had.
class SmallFileSystem {
public:
    SmallFileSystem(const TempDir& parent, const std::string& size)
        : m_path(parent.file("small")), m_mounted(false), m_error() {
        if (::mkdir(m_path.c_str(), 0755) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        const std::string options = "size=" + size + ",mode=0755";
        m_mounted = ::mount("vesperon-test", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            options.c_str()) == 0;
        if (!m_mounted)
            m_error = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        ::rmdir(m_path.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    bool m_mounted;
    std::string m_error;
};

wxArrayString britishWords() {
    return CVocabulary::merge(CVocabulary::words(LANGUAGE_EN_GB_1), CVocabulary::words(LANGUAGE_EN_GB_2));
}
} // namespace

TEST(VoicesToolCheck, FindsAWordRemovedFromAPackAndPassesTheCompleteOne) {
    TempDir dir;
    const ToolRun demo = voices({"demo-pack", dir.path()});
    ASSERT_EQ(demo.status, 0) << demo.output;

    for (const char* language : {"0", "1", "all"}) {
        const ToolRun complete = voices({"check", "-dir", dir.path(), language});
        EXPECT_EQ(complete.status, language == std::string("all") ? 1 : 0) << complete.output;
        EXPECT_TRUE(contains(complete.output, "  Missing words: none\n")) << complete.output;
        EXPECT_TRUE(contains(complete.output, "  Reading " + dir.file("TIME_en_GB.indx") + "\n"))
            << complete.output;
        EXPECT_TRUE(contains(complete.output, "\n  Complete\n")) << complete.output;
    }

    removeWord(dir.file("TIME_en_GB.indx"), "twelve");
    const ToolRun one = voices({"check", "-dir", dir.path(), "0"});
    EXPECT_EQ(one.status, 1) << one.output;
    EXPECT_TRUE(contains(one.output, "Language 0 (TIME_en_GB, D-STAR)\n")) << one.output;
    EXPECT_TRUE(contains(one.output,
                         "  Missing words (1):\n    twelve: spoils 8 of 96 announcements: 00:00 00:15 "
                         "00:30 00:45 12:00 12:15 12:30 12:45\n"))
        << one.output;
    EXPECT_TRUE(contains(one.output, "\n  Incomplete\n")) << one.output;

    // Every pack: the British one is checked with the words of both British forms; the packs
    // that are not there are reported as not loaded.
    const ToolRun all = voices({"check", "-dir", dir.path(), "all"});
    EXPECT_EQ(all.status, 1) << all.output;
    EXPECT_TRUE(contains(all.output, "TIME_en_GB (D-STAR; languages 0, 1)\n")) << all.output;
    EXPECT_TRUE(contains(all.output,
                         "    twelve: spoils 15 of 192 announcements: language 0: 00:00 00:15 00:30 "
                         "00:45 12:00 12:15 12:30 12:45; language 1: 00:15 00:30 11:45 12:00 12:15 "
                         "12:30 23:45\n"))
        << all.output;
    EXPECT_TRUE(
        contains(all.output, "TIME_pt_PT (D-STAR; language 11)\n  File " + dir.file("TIME_pt_PT.ambe") +
                                 " not readable\n  Not loaded: the daemon would announce in text only\n"))
        << all.output;
}

TEST(VoicesToolCheck, ReadsThePackWhereTheDaemonWould) {
    TempDir home;
    writePack(home.path(), britishWords());

    const ToolRun found = voices({"check", "1"}, home.path());
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_TRUE(contains(found.output, "  Reading " + home.file("TIME_en_GB.ambe") + "\n")) << found.output;

    const ToolRun missing = voices({"check", "6"}, home.path());
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_TRUE(contains(missing.output, "  File " + home.file("TIME_fr_FR.ambe") + " not readable\n"))
        << missing.output;
    EXPECT_TRUE(contains(missing.output, "/etc/tallix/relaydeck/TIME_fr_FR.ambe")) << missing.output;
}

TEST(VoicesToolCheck, ReportsRejectedLinesUnusedWordsAndTheLongestTransmission) {
    TempDir dir;
    writePack(dir.path(), britishWords());
    std::ofstream(dir.file("TIME_en_GB.indx"), std::ios::app) << "bogus 99999 4\nhello 0 1\n";

    const ToolRun run = voices({"check", "-dir", dir.path(), "0"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output,
                         "  Rejected index lines (1):\n    The start or end for *bogus* is out of range, "
                         "start: 99999, end: 100003\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "  Words no announcement says (7): O_Clock a_quarter_past a_quarter_to "
                                     "half_past hello midnight noon\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output,
                         "  Longest transmission: 97 frames at 00:15, within the 3000 that the frame "
                         "list holds\n"))
        << run.output;

    // "It is twelve forty-five AM": 81 frames around the words, three words of 4 frames.
    writePack(dir.path(), britishWords(), "twelve", 3000U - 81U - 12U + 1U);
    const ToolRun tooLong = voices({"check", "-dir", dir.path(), "0"});
    EXPECT_EQ(tooLong.status, 1) << tooLong.output;
    EXPECT_TRUE(contains(tooLong.output, "  Missing words: none\n")) << tooLong.output;
    EXPECT_TRUE(contains(tooLong.output,
                         "  Longest transmission: 3001 frames at 00:15, more than the 3000 that the "
                         "frame list holds\n  Incomplete\n"))
        << tooLong.output;
}

TEST(VoicesToolCheck, UnreadableVoiceFilesFailWithTheLoadersReason) {
    TempDir dir;
    dir.write("TIME_en_GB.ambe", "AMBX");
    dir.write("TIME_en_GB.indx", "It_is 0 1\n");
    const ToolRun run = voices({"check", "-dir", dir.path(), "0"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, "  Reading " + dir.file("TIME_en_GB.ambe") + "\n  Invalid header from " +
                                         dir.file("TIME_en_GB.ambe") +
                                         "\n  Not loaded: the daemon would announce in text only\n"))
        << run.output;
}

// A language may have a D-STAR and a DMR pack: check and list report each kind there is, by
// its name, and say so when a data file's header is the other kind's.
TEST(VoicesToolCheck, TellsDStarAndDMRPacksApartByNameAndHeader) {
    TempDir dir;
    writePack(dir.path(), britishWords());
    wxArrayString dmrWords = britishWords();
    dmrWords.Remove(wxT("twelve"));
    writePack(dir.path(), dmrWords, wxT("one"), 7U, VOICE_MODE_DMR);

    const ToolRun both = voices({"check", "-dir", dir.path(), "0"});
    EXPECT_EQ(both.status, 1) << both.output;
    EXPECT_TRUE(
        contains(both.output, "Language 0 (TIME_en_GB, D-STAR)\n  Reading " + dir.file("TIME_en_GB.ambe")))
        << both.output;
    EXPECT_TRUE(contains(both.output, "Missing words: none\n")) << both.output;
    EXPECT_TRUE(contains(both.output, "  Complete\n\nLanguage 0 (DMR_en_GB, DMR)\n  Reading " +
                                          dir.file("DMR_en_GB.ambe") + "\n"))
        << both.output;
    EXPECT_TRUE(contains(both.output, "  Missing words (1):\n    twelve: ")) << both.output;
    EXPECT_FALSE(contains(both.output, "is named as")) << both.output;

    const ToolRun all = voices({"check", "-dir", dir.path(), "all"});
    EXPECT_TRUE(contains(all.output, "TIME_en_GB (D-STAR; languages 0, 1)\n")) << all.output;
    EXPECT_TRUE(contains(all.output, "\nDMR_en_GB (DMR; languages 0, 1)\n")) << all.output;
    // Languages with neither kind are reported as a missing D-STAR pack, as before.
    EXPECT_TRUE(contains(all.output, "TIME_pt_PT (D-STAR; language 11)\n")) << all.output;
    EXPECT_FALSE(contains(all.output, "DMR_pt_PT")) << all.output;

    const ToolRun list = voices({"list", "-dir", dir.path(), "0"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(contains(list.output, "Language 0 (TIME_en_GB, D-STAR)\nword ")) << list.output;
    EXPECT_TRUE(contains(list.output, "Language 0 (DMR_en_GB, DMR)\nword ")) << list.output;
    EXPECT_TRUE(contains(list.output, "\none                   7     0.14\n")) << list.output;
    EXPECT_TRUE(contains(list.output, "24 words, 96 frames, 1.92 seconds\n")) << list.output;
    EXPECT_TRUE(contains(list.output, "23 words, 95 frames, 1.90 seconds\n")) << list.output;

    // Each kind's data file under the other kind's name: refused, and said what it is.
    const struct {
        const char* name;
        std::string from; // the stem written
        std::string as;   // the stem it is renamed to
        std::string flag;
    } renamed[] = {
        {"a DMR pack named as a D-STAR one", "DMR_en_GB", "TIME_en_GB",
         " is named as a D-STAR pack but holds a DMR pack (its header is \"AMB2\", not \"AMBE\"): a DMR "
         "pack's "
         "files are named DMR_ll_CC.ambe and .indx\n"},
        {"a D-STAR pack named as a DMR one", "TIME_en_GB", "DMR_en_GB",
         " is named as a DMR pack but holds a D-STAR pack (its header is \"AMBE\", not \"AMB2\"): a D-STAR "
         "pack's files are named TIME_ll_CC.ambe and .indx\n"},
    };
    for (const auto& r : renamed) {
        SCOPED_TRACE(r.name);
        TempDir other;
        for (const char* extension : {".ambe", ".indx"})
            ASSERT_EQ(::rename(dir.file(r.from + extension).c_str(), other.file(r.as + extension).c_str()),
                      0);
        const std::string kind = r.as == "DMR_en_GB" ? "DMR" : "D-STAR";
        const std::string data = other.file(r.as + ".ambe");
        const ToolRun check = voices({"check", "-dir", other.path(), "0"});
        EXPECT_EQ(check.status, 1) << check.output;
        EXPECT_TRUE(contains(check.output, "Language 0 (" + r.as + ", " + kind + ")\n  Reading " + data +
                                               "\n  Invalid header from " + data + "\n  " + data + r.flag +
                                               "  Not loaded: the daemon would announce in text only\n"))
            << check.output;
        const ToolRun list = voices({"list", "-dir", other.path(), "0"});
        EXPECT_EQ(list.status, 1) << list.output;
        EXPECT_TRUE(contains(list.output, data + r.flag)) << list.output;
        EXPECT_TRUE(contains(list.output, "vesperon-voices: cannot load the voice files " + r.as + "\n"))
            << list.output;
        // Put back for the next case.
        for (const char* extension : {".ambe", ".indx"})
            ASSERT_EQ(::rename(other.file(r.as + extension).c_str(), dir.file(r.from + extension).c_str()),
                      0);
    }
}

TEST(VoicesToolList, ShowsEveryWordWithFramesAndSeconds) {
    TempDir dir;
    writePack(dir.path(), britishWords(), "twelve", 60U);
    const ToolRun run = voices({"list", "-dir", dir.path(), "0"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "word             frames  seconds\n"
                                     "It_is                 4     0.08\n"
                                     "twelve               60     1.20\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "24 words, 152 frames, 3.04 seconds\n")) << run.output;

    const ToolRun missing = voices({"list", "-dir", dir.file("nowhere"), "0"});
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_TRUE(contains(missing.output, "vesperon-voices: cannot load the voice files TIME_en_GB\n"))
        << missing.output;
}

TEST(VoicesToolBuild, BuildThenExtractRoundTripsAWordsFrames) {
    TempDir recordings, pack;
    const AMBEFrames itIs = {frameOf(1), frameOf(2), silence(), frameOf(3), frameOf(4), frameOf(5)};
    AMBEFrames withSilence = {silence(), silence()};
    withSilence.insert(withSilence.end(), itIs.begin(), itIs.end());
    withSilence.push_back(silence());
    writeRecording(recordings.file("It_is.dvtool"), withSilence);
    writeRecording(recordings.file("twelve.dvtool"), {frameOf(7), frameOf(8)});
    writeRecording(recordings.file("hello.dvtool"), {frameOf(9)});

    const ToolRun build = voices({"build", "-dir", pack.path(), "-trim", "0", recordings.file("It_is.dvtool"),
                                  recordings.file("twelve.dvtool"), recordings.file("hello.dvtool")});
    ASSERT_EQ(build.status, 0) << build.output;
    EXPECT_TRUE(contains(build.output, "Wrote " + pack.file("TIME_en_GB.ambe") + " and " +
                                           pack.file("TIME_en_GB.indx") + ": 3 words, 10 frames\n"))
        << build.output;
    EXPECT_TRUE(contains(build.output, "Note: no announcement from TIME_en_GB says \"hello\"\n"))
        << build.output;

    const std::string out = pack.file("It_is.dvtool");
    const ToolRun extract = voices({"extract", "-dir", pack.path(), "0", "It_is", out});
    ASSERT_EQ(extract.status, 0) << extract.output;
    EXPECT_TRUE(contains(extract.output, "Wrote " + out + ": \"It_is\", 6 voice frames and the end frame\n"))
        << extract.output;

    CDVToolFile extracted;
    wxString error;
    ASSERT_TRUE(extracted.read(out, error)) << error;
    EXPECT_EQ(extracted.getVoice(), itIs);
    EXPECT_EQ(extracted.getHeader().getMyCall2(), "TIME");
    ASSERT_EQ(extracted.getFrames().size(), 7U);
    for (unsigned int n = 0U; n < 7U; n++) {
        EXPECT_EQ(extracted.getFrames()[n].getSeq(), n);
        EXPECT_EQ(extracted.getFrames()[n].isEnd(), n == 6U);
        EXPECT_EQ(extracted.getFrames()[n].getId(), extracted.getHeader().getId());
    }
    unsigned char first[DV_FRAME_LENGTH_BYTES];
    extracted.getFrames()[0].getData(first, DV_FRAME_LENGTH_BYTES);
    EXPECT_EQ(std::vector<unsigned char>(first + 9, first + 12),
              (std::vector<unsigned char>{0x55, 0x2D, 0x16}));

    // Without trimming the silence around the word stays.
    const ToolRun untrimmed = voices({"build", "-dir", pack.path(), "0", recordings.file("It_is.dvtool")});
    ASSERT_EQ(untrimmed.status, 0) << untrimmed.output;
    ASSERT_EQ(voices({"extract", "-dir", pack.path(), "0", "It_is", out}).status, 0);
    ASSERT_TRUE(extracted.read(out, error)) << error;
    EXPECT_EQ(extracted.getVoice(), withSilence);
}

TEST(VoicesToolBuild, RefusesBadRecordingsAndWritesNothing) {
    TempDir recordings;
    writeRecording(recordings.file("one.dvtool"), {frameOf(1)});
    std::string good = TempDir::read(recordings.file("one.dvtool"));

    std::string badMagic = good;
    badMagic[0] = 'X';
    recordings.write("badmagic.dvtool", badMagic);
    recordings.write("short.dvtool", good.substr(0U, good.size() - 5U));
    std::string lying = good;
    lying[10] = 27; // the header record claims the length of a voice frame
    recordings.write("lying.dvtool", lying);
    recordings.write("silence.dvtool", "");
    writeRecording(recordings.file("silence.dvtool"), {silence(), silence()});
    ::mkdir(recordings.file("again").c_str(), 0700);
    writeRecording(recordings.file("again/one.dvtool"), {frameOf(2)});

    const struct {
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {{"badmagic.dvtool"}, "badmagic.dvtool: not a DVTOOL file: it does not begin with \"DVTOOL\""},
        {{"one.dvtool", "short.dvtool"},
         "short.dvtool: record 3 of 3: its length says 27 bytes, but only 22 are left in the file"},
        {{"lying.dvtool"},
         "lying.dvtool: record 1 of 3: its length says 27 bytes, but a header datagram is 56 bytes"},
        {{"missing.dvtool"}, "missing.dvtool: cannot open: No such file or directory"},
        {{"one.dvtool", "again/one.dvtool"}, "again/one.dvtool: the word \"one\" is given twice"},
        {{"-trim", "silence.dvtool"}, "silence.dvtool: the word \"silence\" has no voice frames"},
    };
    for (const auto& c : cases) {
        TempDir pack;
        std::vector<std::string> args = {"build", "-dir", pack.path(), "0"};
        for (const std::string& file : c.files)
            args.push_back(file == "-trim" ? file : recordings.file(file));
        const ToolRun run = voices(args);
        EXPECT_EQ(run.status, 1) << c.error << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "vesperon-voices: " + recordings.path() + "/" + c.error + "\n"))
            << c.error << "\n"
            << run.output;
        EXPECT_FALSE(TempDir::exists(pack.file("TIME_en_GB.ambe"))) << c.error;
        EXPECT_FALSE(TempDir::exists(pack.file("TIME_en_GB.indx"))) << c.error;
    }
}

// A build that runs out of space, in the data file or in the index after the data file was
// complete, fails with the reason, and the old pack stays as it was, with no file beside it.
TEST(VoicesToolBuild, AFullFileSystemLeavesTheOldPackIntact) {
    TempDir base;
    SmallFileSystem small(base, "64k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << small.error() << "); it needs root";

    // The old pack: a few words, well inside the file system.
    writeRecording(base.file("It_is.dvtool"), {frameOf(1), frameOf(2)});
    writeRecording(base.file("twelve.dvtool"), {frameOf(3)});
    const ToolRun old =
        voices({"build", "-dir", small.path(), "0", base.file("It_is.dvtool"), base.file("twelve.dvtool")});
    ASSERT_EQ(old.status, 0) << old.output;
    const std::string oldData = TempDir::read(small.file("TIME_en_GB.ambe"));
    const std::string oldIndex = TempDir::read(small.file("TIME_en_GB.indx"));
    ASSERT_FALSE(oldIndex.empty());

    // A data file larger than the file system.
    writeRecording(base.file("long.dvtool"), AMBEFrames(8000U, frameOf(4)));
    // A small data file whose index is larger than the file system: 400 words with long names.
    std::vector<std::string> manyWords;
    for (unsigned int n = 0U; n < 400U; n++) {
        const std::string name = base.file(std::string(200U, 'w') + std::to_string(n) + ".dvtool");
        writeRecording(name, {frameOf(5)});
        manyWords.push_back(name);
    }

    const struct {
        const char* what;
        std::vector<std::string> recordings;
        std::string failing;
    } cases[] = {
        {"the data file", {base.file("long.dvtool")}, "TIME_en_GB.ambe"},
        {"the index", manyWords, "TIME_en_GB.indx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"build", "-dir", small.path(), "0"};
        args.insert(args.end(), c.recordings.begin(), c.recordings.end());
        const ToolRun run = voices(args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(contains(run.output, "vesperon-voices: " + small.file(c.failing) +
                                             ": cannot write: No space left on device\n"))
            << run.output;
        EXPECT_EQ(TempDir::read(small.file("TIME_en_GB.ambe")), oldData);
        EXPECT_EQ(TempDir::read(small.file("TIME_en_GB.indx")), oldIndex);
        EXPECT_EQ(TempDir::names(small.path()),
                  (std::set<std::string>{"TIME_en_GB.ambe", "TIME_en_GB.indx"}));
    }

    // The old pack still loads with every word.
    const ToolRun list = voices({"list", "-dir", small.path(), "0"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(contains(list.output, "2 words, 3 frames, 0.06 seconds\n")) << list.output;
}

TEST(VoicesToolExtract, UnknownWordsAndMissingPacksFail) {
    TempDir dir;
    writePack(dir.path(), britishWords());

    const ToolRun unknown = voices({"extract", "-dir", dir.path(), "0", "nope", dir.file("nope.dvtool")});
    EXPECT_EQ(unknown.status, 1) << unknown.output;
    EXPECT_TRUE(contains(unknown.output, "vesperon-voices: TIME_en_GB has no word \"nope\"\n"))
        << unknown.output;
    EXPECT_FALSE(TempDir::exists(dir.file("nope.dvtool")));

    const ToolRun noPack = voices({"extract", "-dir", dir.path(), "6", "une", dir.file("une.dvtool")});
    EXPECT_EQ(noPack.status, 1) << noPack.output;
    EXPECT_TRUE(contains(noPack.output, "vesperon-voices: cannot load the voice files TIME_fr_FR\n"))
        << noPack.output;

    const ToolRun unwritable = voices({"extract", "-dir", dir.path(), "0", "one", dir.file("no/one.dvtool")});
    EXPECT_EQ(unwritable.status, 1) << unwritable.output;
    EXPECT_TRUE(contains(unwritable.output, dir.file("no/one.dvtool") + ": cannot create: "))
        << unwritable.output;
}

TEST(VoicesToolDemoPack, TheBuildsDemoPackIsCompleteForBothBritishForms) {
    const std::string demo = std::string(VESPERON_BINARY_DIR) + "/demo";
    ASSERT_TRUE(TempDir::exists(demo + "/TIME_en_GB.ambe")) << "the build writes the demo pack into " << demo;
    for (const char* language : {"0", "1"}) {
        const ToolRun run = voices({"check", "-dir", demo, language});
        EXPECT_EQ(run.status, 0) << run.output;
    }

    // Other packs on request.
    TempDir dir;
    const ToolRun german = voices({"demo-pack", dir.path(), "5"});
    EXPECT_EQ(german.status, 0) << german.output;
    EXPECT_TRUE(contains(german.output, "Wrote the demo pack " + dir.file("TIME_de_DE") + ": "))
        << german.output;
    EXPECT_EQ(voices({"check", "-dir", dir.path(), "4"}).status, 0);
}

TEST(VoicesToolCommandLine, ErrorsPrintUsageAndFail) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"check"},
        {"check", "12"},
        {"check", "-1"},
        {"check", "english"},
        {"check", "-x", "0"},
        {"check", "-dir"},
        {"check", "0", "1"},
        {"list"},
        {"list", "all"},
        {"build", "0"},
        {"build", "x", "a.dvtool"},
        {"extract", "0", "It_is"},
        {"extract", "0", "It_is", "a", "b"},
        {"demo-pack"},
        {"demo-pack", "/tmp", "12"},
        {"demo-pack", "-dir", "/tmp"},
        {"--check"},
    };
    for (const auto& args : cases) {
        const std::string name =
            args.empty() ? "(nothing)" : args[0] + (args.size() > 1U ? " " + args[1] : "");
        const ToolRun run = voices(args);
        EXPECT_EQ(run.status, 1) << name << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "Usage: vesperon-voices ")) << name << "\n" << run.output;
    }

    const ToolRun bad = voices({"check", "12"});
    EXPECT_TRUE(contains(bad.output, "vesperon-voices: invalid language \"12\": expected 0 to 11 or all\n"))
        << bad.output;
    const ToolRun unknown = voices({"bogus"});
    EXPECT_TRUE(contains(unknown.output, "vesperon-voices: unknown command \"bogus\"\n")) << unknown.output;
}

TEST(VoicesToolCommandLine, HelpForTheProgramAndEachCommand) {
    const ToolRun general = voices({"-h"});
    EXPECT_EQ(general.status, 0) << general.output;
    EXPECT_TRUE(contains(general.output, "  check [-dir DIR|-user USER] LANGUAGE|all\n")) << general.output;

    for (const char* command : {"check", "list", "build", "extract", "demo-pack"}) {
        const ToolRun run = voices({command, "-h"});
        EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, std::string("Usage: vesperon-voices ") + command + " [-h]"))
            << command << "\n"
            << run.output;
    }
}

TEST(VoicesToolWords, ListsEveryKeyOfALanguageWithItsTimes) {
    const ToolRun run = voices({"words", "1"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("Language 1 (TIME_en_GB): 19 words, one recording each, named WORD.dvtool\n"
                               "It_is           every announcement (96)\n",
                               0),
              0U)
        << run.output;
    EXPECT_TRUE(contains(run.output, "\nmidnight        00:00\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "\nnoon            12:00\n")) << run.output;

    const ToolRun bad = voices({"words", "12"});
    EXPECT_EQ(bad.status, 1) << bad.output;
    EXPECT_TRUE(contains(bad.output, "vesperon-voices: invalid language \"12\": expected 0 to 11\n"))
        << bad.output;
}

// A recording named after a key but for case or separators is built as it is named, and
// both build and check say which key it was meant to be.
TEST(VoicesToolBuild, SuggestsTheKeyOfAMisnamedRecording) {
    TempDir recordings, pack;
    wxArrayString words = britishWords();
    std::vector<std::string> args = {"build", "-dir", pack.path(), "0"};
    for (const wxString& word : words) {
        const std::string name = word == "It_is"        ? "it_is"
                                 : word == "forty-five" ? "Forty_Five"
                                                        : word.ToStdString();
        writeRecording(recordings.file(name + ".dvtool"), CVoicePackBuilder::demoFrames(word));
        args.push_back(recordings.file(name + ".dvtool"));
    }
    const ToolRun build = voices(args);
    EXPECT_EQ(build.status, 0) << build.output;
    EXPECT_TRUE(contains(build.output, "Note: no announcement from TIME_en_GB says \"it_is\"; did you mean "
                                       "\"It_is\"? Name the recording It_is.dvtool\n"))
        << build.output;
    EXPECT_TRUE(contains(build.output,
                         "Note: no announcement from TIME_en_GB says \"Forty_Five\"; did you mean "
                         "\"forty-five\"? Name the recording forty-five.dvtool\n"))
        << build.output;

    const ToolRun check = voices({"check", "-dir", pack.path(), "0"});
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_TRUE(contains(check.output,
                         "\n    It_is: spoils every announcement (96) (the index has \"it_is\": "
                         "name its recording It_is.dvtool)\n"))
        << check.output;
    EXPECT_TRUE(contains(check.output, "\n    forty-five: spoils 24 of 96 announcements: 00:45 "))
        << check.output;
    EXPECT_TRUE(contains(check.output, " 23:45 (the index has \"Forty_Five\": name its recording "
                                       "forty-five.dvtool)\n"))
        << check.output;
}

// -user reads where the daemon run as that user would: the user's home from the user
// database (not the caller's HOME), then the system directory.
TEST(VoicesToolCheck, FollowsTheSearchPathOfTheUserAskedAbout) {
    TempDir home;
    writePack(home.path(), britishWords());
    ASSERT_EQ(voices({"check", "0"}, home.path()).status, 0);

    const ToolRun nobody = voices({"check", "-user", "nobody", "0"}, home.path());
    EXPECT_EQ(nobody.status, 1) << nobody.output;
    EXPECT_FALSE(contains(nobody.output, home.path())) << nobody.output;
    EXPECT_TRUE(contains(nobody.output, "/etc/tallix/relaydeck/TIME_en_GB.ambe")) << nobody.output;

    const ToolRun unknown = voices({"check", "-user", "q0nosuchuser", "0"}, home.path());
    EXPECT_EQ(unknown.status, 1) << unknown.output;
    EXPECT_EQ(unknown.output, "vesperon-voices: there is no user \"q0nosuchuser\" in the user database\n");

    const ToolRun both = voices({"list", "-dir", home.path(), "-user", "nobody", "0"});
    EXPECT_EQ(both.status, 1) << both.output;
    EXPECT_EQ(both.output, "vesperon-voices: -dir and -user cannot be given together\n");
}

TEST(VoicesToolCommandLine, HelpGoesToStandardOutputAndVersionNamesTheProgram) {
    for (const char* help : {"-h", "--help"}) {
        const ToolRun run = voices({help});
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char* line : {"\n  words LANGUAGE ", "\n  -h, --help     show this help and exit",
                                 "\n  -version       show the program name and version and exit",
                                 "\n  -dir DIR       ", "\n  -user USER     ", "\n  -trim          "})
            EXPECT_TRUE(contains(run.output, line)) << line << "\n" << run.output;
    }
    const ToolRun version = voices({"-version"});
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output,
              std::string("vesperon-voices 20190621 (build ") + VESPERON_BUILD_VERSION + ")\n");

    // A command's help: its options each with a line that says what it does, on standard output.
    TempDir scratch;
    DaemonProcess::Options options;
    options.program = "/bin/sh";
    options.args = {"-c", "exec \"$0\" check --help 2>/dev/null", VOICES};
    options.home = scratch.path();
    options.stderrPath = scratch.file("out.txt");
    ASSERT_EQ(DaemonProcess::runToEnd(options, 20s), 0);
    const std::string out = readFile(options.stderrPath);
    EXPECT_TRUE(contains(out, "Usage: vesperon-voices check [-h] [-dir <str>] [-user <str>] LANGUAGE|all\n"))
        << out;
    EXPECT_TRUE(contains(out, "\n  -h, --help \tshow this help and exit\n")) << out;
    EXPECT_TRUE(
        contains(out, "\n  -user:<str>\tread the voice files where the daemon run as this user would"))
        << out;
}
