// Opening a project, its header and texts, the path queries and the calling
// order.

#include <cstring>
#include <memory>

#include "media/projects/projreader/tests/ReaderTestSupport.h"
#include "tests/TestSupport.h"

namespace dvptest {
namespace {

// Writes small project files built from nodes and opens them through the zve functions, checking
// the results and the last recorded error. The reader keeps one open project and one last error
// between calls, so many tests call ClearError just before the step they judge. The expected order
// is zveBegin, then zveOpenDSPrj, then the sections, then zveEnd. Damaged, missing and misplaced
// parts are made by changing one piece of an otherwise ordinary file.
TEST(ProjectContainer, OnlyRiffFilesOfTheProjectFormOpen) {
    // The header is an ordinary one, so only the form type can be the reason for the refusal.
    Node otherForm = Form({Header(0x50000)});
    otherForm.type = "AVI ";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"not riff", Cat({Bytes{'J', 'U', 'N', 'K'}, Le32(4), Bytes{'Z', 'L', 'V', 'E'}})},
        {"other form", Serialize(otherForm)},
        {"too short", Bytes{'R', 'I', 'F', 'F'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(c.bytes);
        ClearError();
        DVPSECTIONS sections{};
        EXPECT_EQ(zveBegin(path.c_str(), 0, &sections), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(LastError().module, 19651);
        EXPECT_EQ(sections.project, nullptr);
        // A file that is not a project gives 0 here, whereas a missing file or an unknown version
        // word gives -1.
        EXPECT_EQ(zveCheckDVPVersion(path.c_str()), 0);
    }
}

// The whole word counts, not just its upper half: 0x40000 is version 40 but 0x40001 is unknown.
TEST(ProjectContainer, VersionWords) {
    const struct {
        uint32_t word;
        int version;
    } cases[] = {{0x50000, 40}, {0x40000, 40}, {0x30005, 35}, {0x30006, -1}, {0x40001, -1}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string path = Write(Form(Basic40(c.word)));
        ClearError();
        EXPECT_EQ(zveCheckDVPVersion(path.c_str()), c.version);
        OpenProject open(path);
        // zveBegin succeeds even for an unknown version; the word is only refused by zveOpenDSPrj.
        ASSERT_TRUE(open.begun());
        if (c.version < 0) {
            EXPECT_EQ(zveOpenDSPrj(), 0);
            EXPECT_EQ(LastError().code, 4020);
            EXPECT_EQ(LastError().module, 19652);
            EXPECT_EQ(LastError().function, 5);
            EXPECT_EQ(LastError().place, 1);
        }
    }
}

TEST(ProjectContainer, MissingPathFailsEveryQuery) {
    const std::string path = kntest::RootFolder() + "/none/missing.dvp";
    ClearError();
    // The version check reports a missing file as 4003, while zveBegin at the end of this test
    // reports 4020.
    EXPECT_EQ(zveCheckDVPVersion(path.c_str()), -1);
    EXPECT_EQ(LastError().code, 4003);
    EXPECT_EQ(LastError().module, 19653);
    BYTE header[20];
    DWORD size = 0;
    EXPECT_EQ(zveGetDVPInfo(path.c_str(), &size, header, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zveGetDVPPrev(path.c_str()), nullptr);
    DVPSECTIONS sections{};
    EXPECT_EQ(zveBegin(path.c_str(), 0, &sections), 0);
    // The error is not cleared in between, so 4020 shows that a later call has replaced the 4003.
    EXPECT_EQ(LastError().code, 4020);
}

TEST(ProjectContainer, InfoGivesSizeHeaderAndTexts) {
    const Bytes pinf = {1, 2, 3, 4, 5};
    std::vector<Node> lists = Basic40();
    lists[0] = Header(0x50000, pinf, Bytes{9, 8, 7});
    // The serialized bytes are kept because the reported size must be that of the whole file.
    const Bytes file = Serialize(Form(lists));
    const std::string path = WriteBytes(file);

    BYTE header[20];
    std::vector<BYTE> pinfOut(DVP_MAX_PINF, 0xEE);
    char subject[128], comment[512];
    DWORD size = 0;
    ASSERT_EQ(zveGetDVPInfo(path.c_str(), &size, header, pinfOut.data(), subject, comment), 1);
    EXPECT_EQ(size, file.size());
    // The version word is little-endian at offset 4, so 0x50000 has its 5 in byte 6, and 5 shifted
    // by 16 gives the word back.
    EXPECT_EQ(header[4] | (header[6] << 16), 0x50000);
    EXPECT_EQ(std::memcmp(pinfOut.data(), pinf.data(), pinf.size()), 0);
    EXPECT_STREQ(subject, "subject");
    EXPECT_STREQ(comment, "comment");
    // Null buffers: the size still comes back.
    size = 0;
    ASSERT_EQ(zveGetDVPInfo(path.c_str(), &size, header, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(size, file.size());

    // The caller owns the returned block and releases it as an array.
    std::unique_ptr<BYTE[]> prev(zveGetDVPPrev(path.c_str()));
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev[0], 9);
    EXPECT_EQ(prev[2], 7);
}

// The subject is looked for first and the comment from there on. A comment stored ahead of the
// subject has already been passed and comes back empty, as the third case shows.
TEST(ProjectContainer, TextsAreSearchedInOrder) {
    struct Case {
        const char* name;
        std::vector<Node> chunks;
        const char* subject;
        const char* comment;
    };
    const Bytes s = {'s', 0}, c = {'c', 0};
    const Case cases[] = {
        {"both", {Chunk("ISBJ", s), Chunk("ICMT", c)}, "s", "c"},
        {"no subject", {Chunk("ICMT", c)}, "", "c"},
        {"comment first", {Chunk("ICMT", c), Chunk("ISBJ", s)}, "s", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Node> lists = Basic40();
        lists[1] = List("INFO", k.chunks);
        const std::string path = Write(Form(lists));
        BYTE header[20];
        char subject[128], comment[512];
        // The size pointer may be null as well as the buffers.
        ASSERT_EQ(zveGetDVPInfo(path.c_str(), nullptr, header, nullptr, subject, comment), 1);
        EXPECT_STREQ(subject, k.subject);
        EXPECT_STREQ(comment, k.comment);
    }
}

TEST(ProjectContainer, WithoutInfoNothingOpens) {
    std::vector<Node> lists = Basic40();
    // The second list of the basic project is the INFO list, and its absence fails the query even
    // when no texts are asked for.
    lists.erase(lists.begin() + 1);
    const std::string path = Write(Form(lists));
    BYTE header[20];
    EXPECT_EQ(zveGetDVPInfo(path.c_str(), nullptr, header, nullptr, nullptr, nullptr), 0);
    OpenProject open(path);
    ASSERT_TRUE(open.begun());
    // The query above has failed too, so the error is cleared to make sure the next one comes from
    // zveOpenDSPrj.
    ClearError();
    EXPECT_EQ(zveOpenDSPrj(), 0);
    EXPECT_EQ(LastError().code, 4020);
    EXPECT_EQ(LastError().module, 19652);
}

TEST(ProjectContainer, NoPreviewGivesNullAndNoError) {
    const std::string path = Write(Form(Basic40()));
    ClearError();
    // A missing preview is an ordinary state: the result is null as in a failure, but the error
    // stays 0.
    EXPECT_EQ(zveGetDVPPrev(path.c_str()), nullptr);
    EXPECT_EQ(LastError().code, 0);
}

// Stored blocks longer than their buffers are cut; the texts stay
// terminated inside their blocks and the chunks behind are still found.
TEST(ProjectContainer, LongBlocksAreCutAtTheirBuffers) {
    std::vector<Node> lists = Basic40();
    // The head is 60 bytes long where 20 are wanted. The pinf behind it is found only if the
    // reader goes on from the chunk's stored end and not from the last byte it copied.
    lists[0] = List(
        "vehd", {Chunk("head", Record(60).U32(4, 0x50000).Fill(20, 40, 0xAB)), Chunk("pinf", Bytes{5, 6})});
    lists[1] = List("INFO", {Chunk("ISBJ", Bytes(300, 'x')), Chunk("ICMT", Bytes(900, 'y'))});
    const std::string path = Write(Form(lists));
    BYTE header[40];
    // The buffer is larger than needed and filled with 0x11, so a write past the 20 bytes would
    // show at byte 20.
    std::memset(header, 0x11, sizeof header);
    std::vector<BYTE> pinf(DVP_MAX_PINF, 0);
    char subject[128], comment[512];
    ASSERT_EQ(zveGetDVPInfo(path.c_str(), nullptr, header, pinf.data(), subject, comment), 1);
    EXPECT_EQ(header[19], 0);    // the stored head's byte 19
    EXPECT_EQ(header[20], 0x11); // nothing written behind the 20 bytes
    EXPECT_EQ(pinf[1], 6);
    // 300 characters go into a block of 128, which leaves 127 and the closing zero; the comment's
    // 900 are cut to 511 in the same way.
    EXPECT_EQ(std::strlen(subject), 127u);
    EXPECT_EQ(std::strlen(comment), 511u);

    // The project reader has to cut the subject at the same place as the query does.
    OpenProject open(path);
    ASSERT_EQ(zveOpenDSPrj(), 1);
    EXPECT_EQ(std::strlen(open.s().project->info->subject), 127u);
}

TEST(ProjectContainer, OversizedBlocksAreRefused) {
    struct Case {
        const char* name;
        Node vehd;
    };
    // The first case is a single byte over the buffer limit. The second stores two bytes but
    // claims 1000, more than the file has.
    const Case cases[] = {
        {"pinf past the limit", Header(0x50000, Bytes(DVP_MAX_PINF + 1, 1))},
        {"pinf past the file",
         List("vehd", {Chunk("head", Record(20).U32(4, 0x50000)), Sized(Chunk("pinf", Bytes{1, 2}), 1000)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header list is the last thing in the file.
        const std::string path = Write(Form({Info(std::string("s"), {}), c.vehd}));
        std::vector<BYTE> pinf(DVP_MAX_PINF, 0);
        BYTE header[20];
        ClearError();
        EXPECT_EQ(zveGetDVPInfo(path.c_str(), nullptr, header, pinf.data(), nullptr, nullptr), 0);
    }
    // A preview that claims more than the file holds gives null.
    const std::string path =
        Write(Form({List("vehd", {Chunk("head", Record(20).U32(4, 0x50000)),
                                  Sized(Chunk("prev", Bytes{1, 2, 3, 4}), 0x7FFFFFF0)})}));
    // Four bytes are stored under a claimed size of 0x7FFFFFF0.
    EXPECT_EQ(zveGetDVPPrev(path.c_str()), nullptr);
}

TEST(ProjectContainer, CallingOrderIsChecked) {
    const std::string path = Write(Project40({List("scue", {})}));
    // No file open: the readers refuse, zveEnd does nothing.
    zveEnd();
    ClearError();
    EXPECT_EQ(zveOpenCue(), 0);
    EXPECT_EQ(LastError().code, 3200);
    EXPECT_EQ(zveOpenDSPrj(), 0);
    EXPECT_EQ(LastError().code, 3200);

    OpenProject open(path);
    ASSERT_TRUE(open.begun());
    // Walks the structure as a row of 11 pointers, since zveBegin has to supply a record for each
    // section before any of them is read.
    for (int slot = 0; slot < 11; ++slot)
        EXPECT_NE(reinterpret_cast<void**>(&open.s())[slot], nullptr) << slot;
    // A second project while one is open leaves the open one alone.
    DVPSECTIONS other{};
    ClearError();
    EXPECT_EQ(zveBegin(path.c_str(), 0, &other), 0);
    EXPECT_EQ(LastError().code, 3200);
    EXPECT_EQ(other.project, nullptr);
    // Sections before the project's header has fixed the version.
    ClearError();
    EXPECT_EQ(zveOpenCue(), 0);
    EXPECT_EQ(LastError().code, 3200);
    // Once the project is read, the same zveOpenCue call that was just refused succeeds.
    ASSERT_EQ(zveOpenDSPrj(), 1);
    EXPECT_EQ(zveOpenCue(), 1);
    // Each section once.
    ClearError();
    EXPECT_EQ(zveOpenCue(), 0);
    EXPECT_EQ(LastError().code, 3200);
}

// Lists are found from where the last reader stopped; only the file list is
// found wherever it stands.
TEST(ProjectContainer, SectionsBeforeTheReadOnesAreNotFound) {
    // Both insertions are made at index 2, so the file list ends up ahead of the cue list and both
    // stand before the lists that zveOpenDSPrj still has to read.
    std::vector<Node> lists = Basic40();
    lists.insert(lists.begin() + 2, List("scue", {}));
    lists.insert(lists.begin() + 2, List("sfil", {Chunk("vioh", Record(28).U32(0, 28).U16(4, 64))}));
    const std::string path = Write(Form(lists));
    OpenProject open(path);
    ASSERT_EQ(zveOpenDSPrj(), 1);
    ClearError();
    // The cue list exists but lies behind the current position, so the error is 4020 for a bad
    // project and not 3200 for a wrong order.
    EXPECT_EQ(zveOpenCue(), 0);
    EXPECT_EQ(LastError().code, 4020);
    // The file list lies just as far back and is found all the same, even after the failed search
    // for the cue list.
    EXPECT_EQ(zveOpenFiles(), 1);
}

TEST(ProjectContainer, EndRightAfterBeginFreesTheEmptyRecords) {
    const std::string path = Write(Form(Basic40()));
    // The second round can only begin if zveEnd has really closed the first project.
    for (int i = 0; i < 2; ++i) {
        DVPSECTIONS sections{};
        ASSERT_EQ(zveBegin(path.c_str(), 0, &sections), 1);
        EXPECT_EQ(sections.files->videoFiles, nullptr);
        zveEnd();
        // The pointers are left as they were.
        EXPECT_NE(sections.project, nullptr);
    }
}

} // namespace
} // namespace dvptest
