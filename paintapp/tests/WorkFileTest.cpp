// Work files: what a save writes (checked with libgsf's tool), what an open
// reads back and when, updates in place, and damaged files.

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "platform/kernel/Files.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"

namespace {

// Runs the gsf tool and returns the raw bytes of one stream. A failed run gives the text
// "<missing>", so two absent streams would compare equal; a comparison of streams should first
// rule that text out, as the lazy reading test does.
std::string Cat(const std::string& file, const std::string& stream) {
    std::string out;
    if (kntest::RunTool({"gsf", "cat", file, stream}, &out) != 0)
        return "<missing>";
    return out;
}

// Formats the bytes of the half-open range from..to as lower-case hex. A range past the end is cut
// short, so too little data shows up as a shorter string. The BYTE cast matters: a negative char
// would widen to ffffffe8, and the three-byte buffer would keep "ff" instead of "e8".
std::string Hex(const std::string& bytes, size_t from, size_t to) {
    std::string s;
    char b[3];
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", unsigned(BYTE(bytes[i])));
        s += b;
    }
    return s;
}

// Reads a whole file in binary mode, for byte-for-byte comparison and for copying. A file that
// cannot be opened gives an empty vector, not an error.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Fixture for the save and open tests. Open builds a clip and starts the application on it, Paint
// fills frames with patterns that can be computed again later, and Reopen closes the documents and
// opens a work file through the command line. Reopen ends the life of earlier documents, so tests
// copy pixels and names out before calling it and then use just the pointer it returns.
class WorkFileTest : public FbAppTest {
protected:
    // A 32 x 32 clip of n frames, opened.
    CFrbDoc* Open(int n) {
        // An empty name means the clip could not be made; the null result lets the caller skip its
        // test. A failed Start, in contrast, is recorded as a failure here.
        const std::string clip = fbtest::MakeFfv1Clip("base.avi", 32, 32, n);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        CFrbView* v = FrbActiveView();
        return v ? v->GetDocument() : nullptr;
    }
    // Paints frame f: a pattern of its own in the image, mask rows by row.
    static void Paint(CFrbDoc* d, int f, int seed) {
        // The layer is loaded before it is painted, because its buffers are written directly
        // below. The function returns void since the ASSERT macros need that, so a failure ends
        // Paint but not the test that called it.
        CFrameLayer* L = d->fnGetLayer(f);
        ASSERT_TRUE(L && d->fnEnsureLoaded(L));
        // The image has three bytes per pixel, the mask one. Both patterns wrap at 256: with seed
        // 5, mask row 2 holds 2 * 10 + 5 = 25, and row 31 holds 315 - 256 = 59. Tests that rebuild
        // the expected mask repeat this formula, so the two must change together.
        std::vector<BYTE> img(32 * 32 * 3), msk(32 * 32);
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = BYTE(i * 7 + seed);
        for (size_t i = 0; i < msk.size(); ++i)
            msk[i] = BYTE((i / 32) * 10 + seed);
        buf32MergeMem(L->m_image, 0, 0, img.data(), 32, 32);
        buf32MergeMem(L->m_mask, 0, 0, msk.data(), 32, 32);
        // Writing into the buffers goes around the editing commands, so the layer's change mark
        // and the document's modified flag are set by hand. An update in place picks the frames to
        // rewrite by what has changed.
        L->fnMarkChanged(FRB_CHANGED_ALL);
        d->SetModifiedFlag(TRUE);
    }
    CFrbDoc* Reopen(const std::string& path) {
        for (CFrbDoc* d : FbDocuments(*app))
            d->OnCloseDocument();
        driver.PumpUntilIdle();
        // Reset after the closing has been pumped through and before the open, so the counter
        // holds just the frame reads of this open and what follows it.
        CFrbDoc::s_nFrameReads = 0;
        const std::string line = "/W " + path;
        if (!app->OpenFromCommandLine(line.c_str(), int(line.size())))
            return nullptr;
        driver.PumpUntilIdle();
        const auto docs = FbDocuments(*app);
        return docs.empty() ? nullptr : docs.back();
    }
    // The sub-storage of a frame as the document names it.
    static std::string Storage(CFrbDoc* d, int f) {
        char name[32];
        // The frame id is padded to ten digits, so id 4 gives "PL0000000004". The id, not the
        // frame's position, names the storage.
        std::snprintf(name, sizeof name, "PL%010u", unsigned(d->fnGetLayer(f)->m_nFrameId));
        return name;
    }
    // The same name must give the same path on repeated calls: tests build a path again to look at
    // a file that was written earlier.
    std::string Path(const std::string& name) { return kntest::ScratchFolder("work") + "/" + name; }
};

// Layers, a floating selection, cues, play range, onion settings and the
// background come back from a new work file; the header is the 176 bytes
// the format gives.
TEST_F(WorkFileTest, ANewWorkFileReopensWithEverything) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "no gsf";
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    Paint(doc, 1, 3);
    Paint(doc, 3, 9);
    CFrameLayer* L3 = doc->fnGetLayer(3);
    L3->m_pSel = new CSelection;
    // Right and bottom are exclusive: 14 - 4 = 10 wide and 11 - 5 = 6 high. The floating image
    // below gets the same 10 x 6, and its position is the rectangle's left top corner, 4, 5.
    const RECT sr{4, 5, 14, 11};
    ASSERT_TRUE(sel32RectMakeMask(&L3->m_pSel->m_info, 0, 0, &sr));
    BYTE c[3] = {9, 8, 7};
    ASSERT_TRUE(L3->m_pSel->m_floatImage.bufAllocCore(24, 10, 6, 1, c, nullptr, 0));
    L3->m_pSel->m_bFloating = 1;
    L3->m_pSel->m_nFloatX = 4;
    L3->m_pSel->m_nFloatY = 5;
    // The cues go in out of order on purpose. They are expected back as 3, 5, 7 after the reopen,
    // so the round trip has to sort them by frame.
    for (int f : {5, 3, 7}) {
        FrbCue cue;
        cue.nFrame = f;
        std::snprintf(cue.szName, sizeof cue.szName, "cue %d", f);
        doc->m_cues.push_back(cue); // stored order as given
    }
    doc->m_nPlayIn = 2;
    doc->m_nPlayOut = 6;
    doc->m_onion.m_nCount = 4;
    doc->m_onion.m_nOpacity = 55;
    doc->m_crBack = RGB(1, 2, 3);
    doc->m_fRate = 29.97f;
    // These are copies of the pixels, taken while the document is alive; Reopen closes it before
    // the comparison.
    const auto img1 = FbPixels(doc->fnGetLayer(1)->m_image, 3), msk3 = FbPixels(L3->m_mask, 1);
    const auto selMask = FbPixels(L3->m_pSel->m_info.hMask, 1);
    const auto floatImage = FbPixels(L3->m_pSel->m_floatImage, 3);

    const std::string path = Path("round.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(path.c_str()));
    EXPECT_FALSE(doc->IsModified());
    std::string list;
    ASSERT_EQ(kntest::RunTool({"gsf", "list", path}, &list), 0);
    // TS4 and TS5 are looked for under frame 3 because it is the frame that was given a selection.
    // Frame 1 has paint alone, so its image stream TS2 is enough.
    for (const std::string& s :
         {std::string("S1"), std::string("S2"), std::string("S4"), std::string("S5"),
          Storage(doc, 1) + "/TS2", Storage(doc, 3) + "/TS4", Storage(doc, 3) + "/TS5"})
        EXPECT_NE(list.find(s), std::string::npos) << s << "\n" << list;
    // Only frames with content have streams.
    EXPECT_EQ(list.find(Storage(doc, 2) + "/"), std::string::npos) << list;
    const std::string header = Cat(path, "S1");
    ASSERT_EQ(header.size(), 176u);
    // size 176, "zfrb", version 102, 29970/1000, 32 x 32, background, 3 cues,
    // 10 frames, 1..10, play 2..6, zero, 24 bits, zero, the last frame id, "PL".
    EXPECT_EQ(Hex(header, 0, 60), "b00000007a667262660000001275e80320000000200000000102030003000000"
                                  "0a000000010000000a00000002000000060000000000180000000000");
    // The expected id comes from the live layer of frame 10, since ids are handed out by the
    // document and a fixed number here would tie the test to that numbering.
    EXPECT_EQ(Hex(header, 60, 64),
              Hex(std::string(reinterpret_cast<const char*>(&doc->fnGetLayer(10)->m_nFrameId), 4), 0, 4));
    EXPECT_EQ(Hex(header, 64, 68), "504c0000");
    EXPECT_EQ(Hex(header, 92, 96), "04000000");  // onion frames
    EXPECT_EQ(Hex(header, 96, 100), "37000000"); // onion opacity
    EXPECT_EQ(Hex(header, 160, 176), std::string(32, '0'));

    CFrbDoc* back = Reopen(path);
    ASSERT_NE(back, nullptr);
    // First and last frame are both inside the range, hence the + 1.
    EXPECT_EQ(back->m_nLast - back->m_nFirst + 1, 10);
    EXPECT_EQ(FbPixels(back->fnGetLayer(1)->m_image, 3), img1);
    EXPECT_EQ(FbPixels(back->fnGetLayer(3)->m_mask, 1), msk3);
    CFrameLayer* B3 = back->fnGetLayer(3);
    ASSERT_NE(B3->m_pSel, nullptr);
    EXPECT_TRUE(B3->fnHasFloating());
    EXPECT_EQ(B3->m_pSel->m_nFloatX, 4);
    EXPECT_EQ(FbPixels(B3->m_pSel->m_info.hMask, 1), selMask);
    EXPECT_EQ(FbPixels(B3->m_pSel->m_floatImage, 3), floatImage);
    ASSERT_EQ(back->m_cues.size(), 3u);
    EXPECT_EQ(back->m_cues[0].nFrame, 3);
    EXPECT_EQ(back->m_cues[1].nFrame, 5);
    EXPECT_EQ(back->m_cues[2].nFrame, 7);
    EXPECT_STREQ(back->m_cues[2].szName, "cue 7");
    EXPECT_EQ(back->m_nPlayIn, 2);
    EXPECT_EQ(back->m_nPlayOut, 6);
    EXPECT_EQ(back->m_onion.m_nOpacity, 55);
    EXPECT_EQ(back->m_crBack, RGB(1, 2, 3));
    // The rate comes back as 29970 / 1000. Neighbouring floats near 30 lie about 1.9e-6 apart, and
    // the one nearest to 29.97 is off by about 0.7e-6, so the tolerance accepts that rounding and
    // little else.
    EXPECT_NEAR(back->m_fRate, 29.97, 1e-6);
}

// Opening reads seven frames; a later frame is read when first shown. A
// change on frame 2 saved in place rewrites only frame 2's streams.
TEST_F(WorkFileTest, FramesAreReadLazilyAndUpdatesTouchOnlyChangedFrames) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "no gsf";
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; ++f)
        Paint(doc, f, f);
    // The frame strip's thumbnails would read every frame they show.
    frame->ShowControlBar(&frame->m_wndFrameStrip, FALSE, FALSE);
    const std::string path = Path("lazy.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(path.c_str()));
    CFrbDoc* back = Reopen(path);
    ASSERT_NE(back, nullptr);
    // Ten frames are stored and painted, so a count of 7 shows that the open stopped early. Frame
    // 9 is beyond that limit and must still carry its pending mark.
    EXPECT_EQ(CFrbDoc::s_nFrameReads, 7);
    EXPECT_NE(back->fnGetLayer(9)->m_nPendingLoad, 0);
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetDocument(), back);
    // Frame 9 is loaded directly before the view goes to it, so that a failure can print the
    // error's code, module and place. The reset makes sure those values belong to this load.
    c32ResetDLLErrInfo();
    const int loaded = back->fnEnsureLoaded(back->fnGetLayer(9));
    int code = 0, module = 0, place = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, &place);
    ASSERT_TRUE(loaded) << code << " " << module << " " << place << " " << (const char*)back->GetPathName();
    ASSERT_TRUE(view->fnGoToFrame(9, FALSE)) << view->m_nCurFrame;
    driver.PumpUntilIdle();
    // Seven reads at the open and one for frame 9 make 8. Going to the frame after it was loaded
    // must not read it a second time, nor pull in its neighbours.
    EXPECT_EQ(CFrbDoc::s_nFrameReads, 8);
    EXPECT_EQ(back->fnGetLayer(9)->m_nPendingLoad, 0);

    // Storage names and stream contents are recorded before the save. Afterwards the unchanged
    // frames must match them byte for byte, while frame 2 must keep its name and differ in
    // content.
    const std::string s1 = Storage(back, 1), s2 = Storage(back, 2), s3 = Storage(back, 3);
    const std::string f1 = Cat(path, s1 + "/TS2"), f3 = Cat(path, s3 + "/TS3");
    const std::string f2 = Cat(path, s2 + "/TS2");
    // Without this check a missing stream would give the same text before and after the save, and
    // the comparison of frame 1 below would pass for nothing.
    ASSERT_NE(f1, "<missing>");
    Paint(back, 2, 77);
    const auto painted = FbPixels(back->fnGetLayer(2)->m_image, 3);
    ASSERT_TRUE(back->fnSaveWorkFile(path.c_str()));
    EXPECT_EQ(Storage(back, 2), s2) << "frame 2 keeps its storage";
    EXPECT_EQ(Cat(path, s1 + "/TS2"), f1);
    EXPECT_EQ(Cat(path, s3 + "/TS3"), f3);
    EXPECT_NE(Cat(path, s2 + "/TS2"), f2);
    CFrbDoc* again = Reopen(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FbPixels(again->fnGetLayer(2)->m_image, 3), painted);
    // Frame 10 is not among the frames read at the open, so it is loaded explicitly before its
    // mask is looked at.
    ASSERT_TRUE(again->fnEnsureLoaded(again->fnGetLayer(10)));
    std::vector<BYTE> want(32 * 32);
    // The mask Paint made for frame 10 with seed 10; row 3, for example, holds 3 * 10 + 10 = 40.
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = BYTE((i / 32) * 10 + 10);
    EXPECT_EQ(FbPixels(again->fnGetLayer(10)->m_mask, 1), want);
}

// An aborted save under an existing name leaves that file as it was, and
// the layers keep naming their own stored frames.
TEST_F(WorkFileTest, AnAbortedSaveLeavesTheTargetAndTheLayersAlone) {
    CFrbDoc* doc = Open(5);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 5; ++f)
        Paint(doc, f, f);
    // Two complete work files are made from the same document. It is then reopened from own.zfb,
    // so other.zfb is an existing target that the open document does not read from.
    const std::string own = Path("own.zfb"), other = Path("other.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(own.c_str()));
    ASSERT_TRUE(doc->fnSaveNewWorkFile(other.c_str()));
    CFrbDoc* back = Reopen(own);
    ASSERT_NE(back, nullptr);
    // The target's bytes and the layers' ids are both taken before the save. A save to a new name
    // could replace either one halfway, and the checks below compare against these.
    const std::vector<char> before = FileBytes(other);
    std::vector<int> ids;
    for (int f = 1; f <= 5; ++f)
        ids.push_back(back->fnGetLayer(f)->m_nFrameId);
    // Esc is pressed while frame 2 is written.
    static kn::TestDriver* s_driver;
    s_driver = &driver;
    FrbSetAbortTestProbe([](int step) {
        if (step == 2) {
            s_driver->KeyDown(VK_ESCAPE);
            s_driver->KeyUp(VK_ESCAPE);
        }
    });
    EXPECT_FALSE(back->fnSaveNewWorkFile(other.c_str()));
    // Removed right after the save, so that no later save gets an Escape at step 2.
    FrbSetAbortTestProbe(nullptr);
    EXPECT_EQ(FileBytes(other), before);
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(back->fnGetLayer(f)->m_nFrameId, ids[size_t(f - 1)]);
    // Right ids are not enough; the pixels must be reachable too. Frame 5 was painted with seed 5,
    // so its mask row 3 holds 35.
    ASSERT_TRUE(back->fnEnsureLoaded(back->fnGetLayer(5)));
    std::vector<BYTE> want(32 * 32);
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = BYTE((i / 32) * 10 + 5);
    EXPECT_EQ(FbPixels(back->fnGetLayer(5)->m_mask, 1), want);
}

// Frame rates keep their value in 16 bits; a requested start beyond the
// stored frames is refused; old and odd headers read their defaults.
TEST_F(WorkFileTest, HeaderEdgesReadBackSoundly) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "no gsf";
    CFrbDoc* doc = Open(5);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    // The bytes are the rate times a scale, then the scale, each in 16 bits, low byte first. 25
    // fps gives 25000 (a861) over 1000 (e803). 70 fps times 1000 would be 70000, more than the
    // 65535 that fit, so it is stored as 7000 (581b) over 100 (6400).
    struct Rate {
        float fps;
        const char* hex;
    } rates[] = {{70.0f, "581b6400"}, {29.97f, "1275e803"}, {25.0f, "a861e803"}};
    for (const Rate& r : rates) {
        doc->m_fRate = r.fps;
        const std::string p = Path("rate.zfb");
        ASSERT_TRUE(doc->fnSaveNewWorkFile(p.c_str()));
        EXPECT_EQ(Hex(Cat(p, "S1"), 12, 16), r.hex) << r.fps;
    }
    doc->m_fRate = 25.0f;
    // An opacity to tell a restored setting from a default one; it has to differ from what a new
    // COnionSkin holds for the checks below to mean something.
    doc->m_onion.m_nOpacity = 66;
    FrbCue cue;
    cue.nFrame = 2;
    doc->m_cues = {cue};
    const std::string path = Path("edges.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(path.c_str()));
    // The documents are closed before the file is changed underneath them, since patch opens and
    // rewrites the same work file on its own.
    for (CFrbDoc* d : FbDocuments(*app))
        d->OnCloseDocument();
    driver.PumpUntilIdle();

    // Reads the whole header, lets the caller change it and writes back its first size bytes. The
    // changes add up, because the same file is patched each time: the header with 70000 cues still
    // has bRestoreView 0 from the patch before it.
    auto patch = [&](auto change, unsigned size) {
        CZCFile f;
        ASSERT_TRUE(f.fnOpenZCFile(path.c_str(), 0));
        tagZCFHEADER h{};
        ASSERT_TRUE(f.fnLoadHeader(&h, sizeof h));
        change(h);
        ASSERT_TRUE(f.fnSaveHeader(&h, size));
        ASSERT_TRUE(f.fnCloseZCFile(1));
    };
    // Loads the file into a document of its own, outside the application. Null means the load was
    // refused, and the half-built document is deleted here; otherwise the caller owns the result.
    // Clearing the error first ties the code read afterwards to this load. A range of 0, 0 asks
    // for the stored one.
    auto load = [&](int start, int end) {
        auto* d = new CFrbDoc;
        c32ResetDLLErrInfo();
        const int ok = d->fnLoadWorkFile(path.c_str(), start, end);
        return std::unique_ptr<CFrbDoc>(ok ? d : (delete d, nullptr));
    };
    // The file holds frames 1..5. A start of 9 leaves nothing to load and is refused, while an end
    // of 50 is cut back to 5.
    EXPECT_EQ(load(9, 12), nullptr);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4005);
    auto part = load(2, 50);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_nFirst, 2);
    EXPECT_EQ(part->m_nLast, 5);
    auto whole = load(0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->m_onion.m_nOpacity, 66);
    EXPECT_EQ(whole->m_cues.size(), 1u);

    // With the flag at 0 the stored 66 must be ignored and the onion settings stay at their
    // defaults.
    patch([](tagZCFHEADER& h) { h.bRestoreView = 0; }, sizeof(tagZCFHEADER));
    auto plain = load(0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_onion.m_nOpacity, COnionSkin().m_nOpacity);
    // A cue count this far out of range costs the cues but not the document: the load still
    // succeeds, with an empty cue list.
    patch([](tagZCFHEADER& h) { h.nCueCount = 70000; }, sizeof(tagZCFHEADER));
    auto noCues = load(0, 0);
    ASSERT_NE(noCues, nullptr);
    EXPECT_TRUE(noCues->m_cues.empty());
    // A header of 88 bytes ends before the onion opacity, which lies at bytes 96 to 99. The
    // nonzero bRestoreView must therefore not bring the opacity back; the default applies, and the
    // frame range still reads as stored.
    patch(
        [](tagZCFHEADER& h) {
            h.nSize = 88;
            h.bRestoreView = 25000;
        },
        88);
    auto old = load(0, 0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_onion.m_nOpacity, COnionSkin().m_nOpacity);
    EXPECT_EQ(old->m_nLast, 5);
}

// Sizes a damaged file gives are refused with 4005 at the open or 4020 at
// the frame's load, never used.
TEST_F(WorkFileTest, DamagedSizesAreRefused) {
    // Eight frames, because an open reads seven. Frame 8 is left for later, so damage to its
    // streams appears when it is loaded and not at the open.
    CFrbDoc* doc = Open(8);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 8; ++f)
        Paint(doc, f, f);
    CFrameLayer* L8 = doc->fnGetLayer(8);
    // Frame 8 needs a selection so that there is selection information for the kind 2 cases to
    // damage.
    L8->m_pSel = new CSelection;
    const RECT sr{1, 1, 5, 5};
    ASSERT_TRUE(sel32RectMakeMask(&L8->m_pSel->m_info, 0, 0, &sr));
    const std::string good = Path("good.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(good.c_str()));
    // The id is kept because the document is closed before the file is patched, and the frame's
    // storage is found by id.
    const unsigned long id8 = (unsigned long)doc->fnGetLayer(8)->m_nFrameId;
    for (CFrbDoc* d : FbDocuments(*app))
        d->OnCloseDocument();
    driver.PumpUntilIdle();

    // One kind of damage. The change function receives all three structures so that the table can
    // hold a single function type; kind decides which of them is really read from the file and
    // written back, and the others are zeroed dummies.
    struct Hostile {
        const char* what;
        int kind; // 0 header, 1 layer information of frame 8, 2 selection information of frame 8
        void (*change)(tagZCFHEADER&, tagZCFLAYERINFO&, tagZCFSELECTINFO&);
        int code; // at the open (4005) or at frame 8's load (4020)
    } cases[] = {
        {"width 0", 0, [](tagZCFHEADER& h, tagZCFLAYERINFO&, tagZCFSELECTINFO&) { h.nWidth = 0; }, 4005},
        {"height 100000", 0, [](tagZCFHEADER& h, tagZCFLAYERINFO&, tagZCFSELECTINFO&) { h.nHeight = 100000; },
         4005},
        {"frames beyond the list", 0,
         [](tagZCFHEADER& h, tagZCFLAYERINFO&, tagZCFSELECTINFO&) { h.nFrames = h.nLastFrame = 20; }, 4005},
        {"frames negative", 0, [](tagZCFHEADER& h, tagZCFLAYERINFO&, tagZCFSELECTINFO&) { h.nFrames = -1; },
         4005},
        {"image stored size", 1,
         [](tagZCFHEADER&, tagZCFLAYERINFO& l, tagZCFSELECTINFO&) { l.dwImageStored = 0x7FFFFFF0; }, 4020},
        {"mask stored size", 1,
         [](tagZCFHEADER&, tagZCFLAYERINFO& l, tagZCFSELECTINFO&) {
             // An uncompressed mask has a known size, 32 * 32 = 1024 bytes. Switching compression
             // off makes the stored length of 5 contradict it.
             l.bMaskCompressed = 0;
             l.dwMaskStored = 5;
         },
         4020},
        {"selection size", 2,
         [](tagZCFHEADER&, tagZCFLAYERINFO&, tagZCFSELECTINFO& s) { s.nWidth = 1 << 20; }, 4020},
        {"selection mask size", 2,
         [](tagZCFHEADER&, tagZCFLAYERINFO&, tagZCFSELECTINFO& s) {
             // The same contradiction for the selection: even its 4 x 4 rectangle needs 16 bytes
             // at one byte per pixel, so 3 cannot be right.
             s.bMaskCompressed = 0;
             s.dwMaskStored = 3;
         },
         4020},
    };
    // Each case starts from a new copy of the good file, so the damage of one does not carry over
    // to the next.
    for (const Hostile& c : cases) {
        const std::string path = Path("bad.zfb");
        std::remove(path.c_str());
        {
            const std::vector<char> bytes = FileBytes(good);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before fnOpenZCFile opens it.
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        CZCFile f;
        ASSERT_TRUE(f.fnOpenZCFile(path.c_str(), 0));
        tagZCFHEADER h{};
        tagZCFLAYERINFO l{};
        tagZCFSELECTINFO s{};
        ASSERT_TRUE(f.fnLoadHeader(&h, sizeof h));
        if (c.kind == 0) {
            c.change(h, l, s);
            ASSERT_TRUE(f.fnSaveHeader(&h, sizeof h));
        } else {
            // Layer and selection information belong to one frame, so frame 8 is locked before
            // they are read and unlocked before the file is closed. The close comes before the
            // document's own open below.
            ASSERT_TRUE(f.fnLockFrame(id8, nullptr, 0));
            if (c.kind == 1) {
                ASSERT_TRUE(f.fnLoadLayerInfo(&l, sizeof l, nullptr));
                c.change(h, l, s);
                ASSERT_TRUE(f.fnSaveLayerInfo(&l, sizeof l, nullptr));
            } else {
                ASSERT_TRUE(f.fnLoadSelectInfo(&s, sizeof s, nullptr));
                c.change(h, l, s);
                ASSERT_TRUE(f.fnSaveSelectInfo(&s, sizeof s, nullptr));
            }
            f.fnUnlockFrame(1, nullptr);
        }
        ASSERT_TRUE(f.fnCloseZCFile(1));

        auto d = std::make_unique<CFrbDoc>();
        c32ResetDLLErrInfo();
        const int opened = d->fnLoadWorkFile(path.c_str(), 0, 0);
        if (c.code == 4005) {
            EXPECT_FALSE(opened) << c.what;
        } else {
            ASSERT_TRUE(opened) << c.what;
            // The document was loaded without the application, so its path is set by hand before
            // frame 8's delayed load goes back to the file. The error is cleared again so that
            // 4020 can come from that load alone.
            d->m_strPathName = path.c_str();
            c32ResetDLLErrInfo();
            EXPECT_FALSE(d->fnEnsureLoaded(d->fnGetLayer(8))) << c.what;
        }
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, c.code) << c.what;
    }
}

} // namespace

namespace {

// Save without a path asks Save As; a read-only work file is offered Save
// As under another name; a missing base stops the save either way and the
// document stays open and modified.
TEST_F(WorkFileTest, SaveCommandsAskWhereAndNeverReportALostSave) {
    CFrbDoc* doc = Open(3);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    Paint(doc, 1, 1);
    std::vector<int> asked;
    const std::string first = Path("first.zfb"), second = Path("second.zfb");
    // Stands in for the Save As dialog: it records the save mode of each request, answers the
    // first with first.zfb and later ones with second.zfb. It refers to locals of this test and is
    // therefore removed at the end.
    FrbSaveAsHook() = [&](CFrbDoc& d, std::string& path) {
        asked.push_back(d.m_nSaveMode);
        path = asked.size() == 1 ? first : second;
        return TRUE;
    };
    EXPECT_TRUE(doc->DoFileSave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::string((const char*)doc->GetPathName()), first);
    EXPECT_FALSE(doc->IsModified());

    ::chmod(first.c_str(), 0444);
    // The answer is set up before the save, because the message box runs its own modal loop and
    // DoFileSave does not return until it is closed.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDYES)); });
    Paint(doc, 2, 2);
    // Boxes are counted beforehand so that just those shown by this save are searched.
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(FbShowedBox(driver, boxes, "is read-only")) << ::testing::PrintToString(FbBoxTexts(driver));
    ASSERT_EQ(asked.size(), 2u);
    // The read-only file reaches Save As with mode 3, which is how the hook can tell this request
    // from a plain one. The document then carries the second name.
    EXPECT_EQ(asked[1], 3);
    EXPECT_EQ(std::string((const char*)doc->GetPathName()), second);

    // Both answers to the missing base must end the save. The seeds 4 and 5 put a new change on
    // frame 3 for each round, so the document is modified whichever answer came before.
    for (int answer : {1, 2}) {
        Paint(doc, 3, 3 + answer);
        FrbMissingFileHook() = [answer](CFrbDoc&) { return answer; };
        EXPECT_FALSE(doc->DoFileSave()) << answer;
        EXPECT_TRUE(doc->IsModified()) << answer;
        EXPECT_EQ(FbDocuments(*app).size(), 1u);
    }
    FrbMissingFileHook() = nullptr;
    FrbSaveAsHook() = nullptr;
    ::chmod(first.c_str(), 0644);
}

// Package copies the work file and its base into a folder, or moves them
// after listing exactly what it moves; a target that exists stops it, and
// a base in a folder the user may not write is copied, never deleted.
TEST_F(WorkFileTest, PackageCopiesOrMovesTheWorkFileAndItsBase) {
    const std::string clip = fbtest::MakeFfv1Clip("base.avi", 32, 32, 3);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    // The base and the work file get folders of their own, so that write permission can be taken
    // from the base's folder while the work file can still be moved.
    for (const char* f : {"ro", "wf", "copied", "moved", "last"})
        ::mkdir(Path(f).c_str(), 0755);
    const std::string base = Path("ro/base.avi"), work = Path("wf/w.zfb");
    ASSERT_TRUE(::CopyFile(clip.c_str(), base.c_str(), FALSE));
    ASSERT_TRUE(Start(base));
    CFrbDoc* doc = FrbActiveView()->GetDocument();
    Paint(doc, 1, 5);
    FrbSaveAsHook() = [&](CFrbDoc&, std::string& path) {
        path = work;
        return TRUE;
    };
    ASSERT_TRUE(doc->DoFileSave());
    auto pathOf = [&] { return std::string((const char*)doc->GetPathName()); };
    auto exists = [](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; };
    std::string folder;
    int keep = 1;
    // Stands in for the Package dialog and passes on whatever folder and keep hold at the time;
    // package below sets them before it sends the command.
    FrbPackageHook() = [&](CFrbDoc&, std::string& f, int& k) {
        f = folder;
        k = keep;
        return TRUE;
    };
    bool ok = true; // the answer to a move's question
    // Runs the Package command and returns the texts of the boxes it showed, without older ones.
    // With k 1 the files are copied; with 0 they are moved, which asks first, so a click on OK or
    // Cancel is prepared for that case.
    auto package = [&](const std::string& f, int k) {
        folder = f;
        keep = k;
        if (!k)
            driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, ok ? IDOK : IDCANCEL)); });
        const size_t before = driver.MessageBoxes().size();
        Command(33008);
        std::vector<std::string> texts = FbBoxTexts(driver);
        texts.erase(texts.begin(), texts.begin() + std::ptrdiff_t(before));
        return texts;
    };

    auto shown = package(Path("copied"), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("packaged into"), std::string::npos) << shown[0];
    EXPECT_TRUE(exists(Path("copied/w.zfb")) && exists(Path("copied/base.avi")));
    EXPECT_TRUE(exists(work) && exists(base));
    // After a copy the document stays with the original work file; it changes its path just for a
    // move.
    EXPECT_EQ(pathOf(), work);

    // The second run into the same folder meets the files of the first and shows one box, which
    // names the existing target.
    shown = package(Path("copied"), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], FrbFormat(24050, Path("copied/w.zfb").c_str()));

    // The base's folder may not be written: the work file moves, the base
    // is copied and stays; the question lists only the work file.
    ::chmod(Path("ro").c_str(), 0555);
    // With Cancel the question is the single box and the work file stays. With OK a second box
    // follows, which is why the next run expects two.
    ok = false;
    shown = package(Path("moved"), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(exists(work));
    ok = true;
    shown = package(Path("moved"), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], FrbFormat(24070, Path("moved").c_str(), (work + "\n").c_str()));
    EXPECT_FALSE(exists(work));
    EXPECT_TRUE(exists(base));
    EXPECT_TRUE(exists(Path("moved/w.zfb")) && exists(Path("moved/base.avi")));
    EXPECT_EQ(pathOf(), Path("moved/w.zfb"));
    // The document must use the copied base even though the original still exists.
    EXPECT_EQ(std::string(doc->m_pBase->m_szPath), Path("moved/base.avi"));
    ::chmod(Path("ro").c_str(), 0755);

    // A base that may be deleted moves with the work file: the one the
    // document uses, not the one the work file stored. The document follows
    // and still reads its frames.
    shown = package(Path("last"), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], FrbFormat(24070, Path("last").c_str(),
                                  (Path("moved/w.zfb") + "\n" + Path("moved/base.avi") + "\n").c_str()));
    EXPECT_FALSE(exists(Path("moved/w.zfb")) || exists(Path("moved/base.avi")));
    EXPECT_TRUE(exists(base)); // the file the work file still names is not the one moved
    EXPECT_EQ(pathOf(), Path("last/w.zfb"));
    EXPECT_EQ(std::string(doc->m_pBase->m_szPath), Path("last/base.avi"));
    // Reading a base frame shows that the document has the moved base open, beyond having its new
    // path.
    EXPECT_TRUE(doc->m_pBase->fnGetFrame(doc->fnGetLayer(2)->m_nBaseIndex, nullptr));
    FrbPackageHook() = nullptr;
    FrbSaveAsHook() = nullptr;
}

// Crop and Package first save a document that is no work file yet (24004)
// or one with changes (24003); Cancel stops the command before its dialog.
TEST_F(WorkFileTest, CropAndPackageSaveFirstOrStop) {
    CFrbDoc* doc = Open(4);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    // Both dialog hooks count their calls and return FALSE, so a command ends at its dialog.
    // Nothing is cropped or packaged, and the same document can serve the whole table.
    int dialogs = 0;
    FrbCropRangeHook() = [&](CFrbDoc&, int&, int&) {
        ++dialogs;
        return FALSE;
    };
    FrbPackageHook() = [&](CFrbDoc&, std::string&, int&) {
        ++dialogs;
        return FALSE;
    };
    int saves = 0;
    FrbSaveAsHook() = [&](CFrbDoc&, std::string& path) {
        ++saves;
        path = Path("first.zfb");
        return TRUE;
    };
    // The order of the cases matters, as the document carries over. The first two cancel and leave
    // it new, the third answers OK and makes it a work file, and the fifth saves its changes, so
    // the last two start clean. The fifth expects 0 for saves because the document has a path by
    // then and Save As is not asked.
    struct Case {
        UINT command;
        bool workFile, modified;
        int answer;
        UINT question; // 0: none asked
        int saves, dialogs;
    } cases[] = {
        {33007, false, true, IDCANCEL, 24004, 0, 0}, {33008, false, true, IDCANCEL, 24004, 0, 0},
        {33007, false, true, IDOK, 24004, 1, 1},     {33007, true, true, IDCANCEL, 24003, 0, 0},
        {33008, true, true, IDOK, 24003, 0, 1},      {33008, true, false, IDOK, 0, 0, 1},
        {33007, true, false, IDOK, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.command << (c.workFile ? " work file" : " new") << " answer "
                                          << c.answer);
        // Checks that the case before left the document in the state this row assumes.
        ASSERT_EQ(doc->m_bWorkFile != FALSE, c.workFile);
        if (c.modified)
            Paint(doc, 2, 9);
        ASSERT_EQ(doc->IsModified() != FALSE, c.modified);
        saves = dialogs = 0;
        // An answer is prepared just where a question is expected; otherwise it would wait for a
        // box that does not belong to this case.
        if (c.question)
            driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, c.answer)); });
        const size_t before = driver.MessageBoxes().size();
        Command(c.command);
        EXPECT_TRUE(FbShowedBox(driver, before, c.question ? FrbString(c.question) : ""));
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(dialogs, c.dialogs);
        // OK means saved first, so the changes must be gone even though the dialog was then
        // cancelled.
        if (c.answer == IDOK && c.question) {
            EXPECT_FALSE(doc->IsModified());
        }
    }
    FrbCropRangeHook() = nullptr;
    FrbPackageHook() = nullptr;
    FrbSaveAsHook() = nullptr;
}

// Crop to Range on a saved work file: frames 2..4 of 6 stay with their
// paint and the history is cleared; widening back to 1..6 reads the
// others again from the work file.
TEST_F(WorkFileTest, CropKeepsThePaintAndWideningReadsTheRestAgain) {
    CFrbDoc* doc = Open(6);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 6; ++f)
        Paint(doc, f, f);
    FrbSaveAsHook() = [&](CFrbDoc&, std::string& path) {
        path = Path("crop.zfb");
        return TRUE;
    };
    ASSERT_TRUE(doc->DoFileSave());
    CFrbView* view = FrbActiveView();
    ASSERT_TRUE(view->fnGoToFrame(2, FALSE));
    ASSERT_TRUE(view->fnGoToFrame(3, FALSE));
    Command(33112); // frame 3 takes frame 2's layer: one undo step
    ASSERT_EQ(doc->m_undo.fnGetUndoCount(), 1);
    // Saved again so that the file holds frame 3's new layer and the crop below finds a clean
    // document, which asks no question.
    ASSERT_TRUE(doc->DoFileSave());
    // Indexed by frame number from 1 to 6; entry 0 stays unused.
    std::vector<std::vector<BYTE>> masks(7);
    for (int f = 1; f <= 6; ++f)
        masks[size_t(f)] = FbPixels(doc->fnGetLayer(f)->m_mask, 1);
    ASSERT_EQ(masks[3], masks[2]);
    // The hook reads these two by reference, so a later crop gets another range by assigning to
    // them. It also checks that the dialog is offered the document's current range.
    int first = 2, last = 4;
    FrbCropRangeHook() = [&](CFrbDoc&, int& a, int& b) {
        EXPECT_EQ(a, doc->m_nFirst);
        EXPECT_EQ(b, doc->m_nLast);
        a = first;
        b = last;
        return TRUE;
    };
    Command(33007);
    EXPECT_EQ(doc->m_nFirst, 2);
    EXPECT_EQ(doc->m_nLast, 4);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 0);
    EXPECT_TRUE(doc->m_nChangeFlags & 16);
    for (int f = 2; f <= 4; ++f)
        EXPECT_EQ(FbPixels(doc->fnGetLayer(f)->m_mask, 1), masks[size_t(f)]) << f;

    // The crop is a change: widening asks to save it first.
    first = 1;
    last = 6;
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(33007);
    ASSERT_EQ(doc->m_nFirst, 1);
    ASSERT_EQ(doc->m_nLast, 6);
    // Frames 1, 5 and 6 left the document with the crop, and the cropped document was saved before
    // widening. They match just if that save kept their stored streams.
    for (int f = 1; f <= 6; ++f) {
        ASSERT_TRUE(doc->fnEnsureLoaded(doc->fnGetLayer(f)));
        EXPECT_EQ(FbPixels(doc->fnGetLayer(f)->m_mask, 1), masks[size_t(f)]) << f;
    }

    // Outside the base's frames the range is refused.
    ASSERT_TRUE(doc->DoFileSave());
    first = 0;
    const size_t before = driver.MessageBoxes().size();
    Command(33007);
    EXPECT_EQ(driver.MessageBoxes().size(), before + 1);
    EXPECT_EQ(doc->m_nFirst, 1);
    FrbCropRangeHook() = nullptr;
    FrbSaveAsHook() = nullptr;
}

// A work file laid out stream by stream by hand and packed by libgsf's own
// writer opens with each frame's layer as the streams hold it: a packed
// image and a plain mask, a plain image and a packed mask, a frame with no
// layer left blank, and transparency and base frames from the list.
TEST_F(WorkFileTest, AFileLaidOutByHandAndPackedByAnotherWriterOpens) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "no gsf";
    ASSERT_TRUE(Start());
    // Width and height differ so that swapped dimensions would show.
    constexpr int W = 16, H = 18, N = W * H;
    using Bytes = std::vector<BYTE>;
    // These write a number at a byte offset of a stream. memcpy is used because an offset need not
    // be aligned for the type.
    auto i32 = [](Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    auto u16 = [](Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    // Builds a packed stream: the compressed length in four bytes, then the zlib data.
    // compressBound gives the room needed at worst; compress then sets n to the real length and
    // the buffer is cut to 4 + n.
    auto pack = [&](const Bytes& raw) {
        uLongf n = compressBound(uLong(raw.size()));
        Bytes out(4 + n);
        EXPECT_EQ(compress(&out[4], &n, raw.data(), uLong(raw.size())), Z_OK);
        out.resize(4 + n);
        i32(out, 0, int32_t(n));
        return out;
    };
    auto write = [](const std::string& path, const Bytes& b) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    const std::string src = kntest::ScratchFolder("laid");
    Bytes s1(176, 0);
    std::memcpy(&s1[4], "zfrb", 4);
    // The offsets are those of the header checked in the first test. The rate is 12000 / 1000 =
    // 12, the range is frames 1..3 of 3, and the last id is 9. The cue count at 28 stays 0, and
    // both ends of the play range are -1.
    i32(s1, 0, 176), i32(s1, 8, 102), u16(s1, 12, 12000), u16(s1, 14, 1000), i32(s1, 16, W), i32(s1, 20, H);
    i32(s1, 24, 0x00405060), i32(s1, 32, 3), i32(s1, 36, 1), i32(s1, 40, 3), i32(s1, 44, -1), i32(s1, 48, -1);
    u16(s1, 54, 24), i32(s1, 60, 9);
    std::memcpy(&s1[64], "PL", 2);
    write(src + "/S1", s1);
    Bytes s2(284, 0);
    i32(s2, 0, 284), i32(s2, 4, ZCF_BASE_NONE);
    write(src + "/S2", s2);
    // Twenty bytes per frame: the id at 0, the base frame at 4, the transparency at 8 and a mark
    // at 12 that is set for the two frames with a layer. Frame 3 starts at 2 * 20 = 40, so its
    // transparency of 40 goes to offset 48.
    Bytes s4(60, 0); // frame 1: id 4; frame 2: no layer; frame 3: id 9, 40 % transparent
    i32(s4, 0, 4), i32(s4, 4, ZCF_BASE_NONE), i32(s4, 12, 1);
    i32(s4, 20, 0), i32(s4, 24, ZCF_BASE_NONE);
    i32(s4, 40, 9), i32(s4, 44, ZCF_BASE_NONE), i32(s4, 48, 40), i32(s4, 52, 1);
    write(src + "/S4", s4);
    // The storage names must match the ids in the frame list, 4 and 9, padded to ten digits. The
    // two frames are packed in opposite ways, so image and mask are each read once packed and once
    // plain.
    struct Frame {
        int frame;
        const char* storage;
        bool packedImage, packedMask;
        Bytes image, mask;
    } frames[] = {{1, "PL0000000004", true, false, Bytes(N * 3), Bytes(N)},
                  {3, "PL0000000009", false, true, Bytes(N * 3), Bytes(N)}};
    for (Frame& f : frames) {
        for (size_t i = 0; i < f.image.size(); ++i)
            f.image[i] = BYTE(i * 5 + f.frame);
        // The mask changes by column, 16 per step, and stays below 256: column 15 of frame 3 holds
        // 15 * 16 + 3 = 243.
        for (size_t i = 0; i < f.mask.size(); ++i)
            f.mask[i] = BYTE(i % W * 16 + f.frame);
        const Bytes img = f.packedImage ? pack(f.image) : f.image, msk = f.packedMask ? pack(f.mask) : f.mask;
        // The frame's layer information is four numbers: image packed, image length, mask packed,
        // mask length. For a packed stream the length counts the whole stream, with its four-byte
        // prefix.
        Bytes ts1(16, 0);
        i32(ts1, 0, f.packedImage), i32(ts1, 4, int32_t(img.size())), i32(ts1, 8, f.packedMask),
            i32(ts1, 12, int32_t(msk.size()));
        const std::string dir = src + "/" + f.storage;
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        write(dir + "/TS1", ts1);
        write(dir + "/TS2", img);
        write(dir + "/TS3", msk);
    }
    const std::string path = Path("laid.zfb");
    char cwd[4096];
    // The tool is run from inside the source folder so that the streams can be named by bare
    // relative names. The working directory belongs to the whole process, so it is restored before
    // the tool's result is checked; a failure there would otherwise leave later tests in the wrong
    // folder.
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(src.c_str()), 0);
    const int made = kntest::RunTool({"gsf", "createole", path, "S1", "S2", "S4", "PL0000000004", "PL0000000009"});
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_EQ(made, 0);

    CFrbDoc* doc = Reopen(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nWidth, W);
    EXPECT_EQ(doc->m_nHeight, H);
    EXPECT_EQ(doc->m_nFirst, 1);
    EXPECT_EQ(doc->m_nLast, 3);
    EXPECT_EQ(doc->m_crBack, COLORREF(0x405060));
    EXPECT_FLOAT_EQ(doc->m_fRate, 12.0f);
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.frame);
        CFrameLayer* L = doc->fnGetLayer(f.frame);
        ASSERT_TRUE(L && doc->fnEnsureLoaded(L));
        // Filled with zeros first and then read from the layer's buffers, to be compared with the
        // bytes written into the streams.
        Bytes img(N * 3), msk(N);
        ASSERT_TRUE(L->m_image && L->m_mask);
        buf32GetMem(L->m_image, 0, 0, W, H, img.data());
        buf32GetMem(L->m_mask, 0, 0, W, H, msk.data());
        EXPECT_EQ(img, f.image);
        EXPECT_EQ(msk, f.mask);
        EXPECT_EQ(L->m_nFrameId, f.frame == 1 ? 4 : 9);
    }
    EXPECT_EQ(doc->fnGetLayer(1)->m_nTransparency, 0);
    EXPECT_EQ(doc->fnGetLayer(3)->m_nTransparency, 40);
    // Frame 2 has id 0 in the list and no storage in the file. Loading it must still succeed and
    // give a blank layer, not an error.
    CFrameLayer* empty = doc->fnGetLayer(2);
    ASSERT_TRUE(empty && doc->fnEnsureLoaded(empty));
    EXPECT_TRUE(empty->fnIsBlank());
    for (int f = 1; f <= 3; ++f)
        EXPECT_EQ(doc->fnGetLayer(f)->m_nBaseIndex, ZCF_BASE_NONE) << f;
}

} // namespace
