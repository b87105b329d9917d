// The document: frame format and pasteboard, the view hints, saving that
// never damages the last good file, the New dialog's rules and the child
// window's title.

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CView.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNewDlg.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/tests/VxTestApp.h"

namespace {

// Reads in binary so the comparison is byte for byte. A file that can't be opened gives an empty
// string, so a missing file fails any comparison with expected text instead of stopping the test.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lists what a save left behind. Hidden entries are skipped except those beginning with .vxtmp, so
// a forgotten temporary file shows up in the comparison. A folder that can't be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.' || std::strncmp(e->d_name, ".vxtmp", 6) == 0)
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
        closedir(dir);
    }
    // readdir promises no order, so the names are sorted before they are compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A document whose file holds `bytes`, or whose writing throws after
// `throwAt` of them.
class ScriptedDoc : public CVxDoc {
public:
    // Stands in for the real format. Loading reads nothing from the archive and just plays the
    // scripted outcome; storing writes one byte at a time so that a throw can fall in the middle
    // of a save.
    void Serialize(CArchive& ar) override {
        if (!ar.IsStoring()) {
            // What the progress's stop button and a damaged file do.
            if (cancelLoad)
                m_bLoadCancelled = 1;
            if (failLoad)
                AfxThrowArchiveException(CArchiveException::badSchema);
            return;
        }
        // The test for throwAt comes before the write: with throwAt 5, bytes 0 to 4 have gone to
        // the archive and byte 5 has not.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<long>(i) == throwAt)
                AfxThrowArchiveException(CArchiveException::generic);
            ar << static_cast<BYTE>(bytes[i]);
        }
    }
    // Answers the question for a new path from the script and counts how often it was put.
    CString fnAskSavePath() override {
        ++asked;
        return askPath.c_str();
    }
    std::string bytes = "VECTOR-DOCUMENT";
    // -1 matches no index, so by default all the bytes are written.
    long throwAt = -1;
    std::string askPath;
    int asked = 0;
    bool cancelLoad = false;
    bool failLoad = false;
};

// The smallest undo record that can be put in the history; the save test needs just something to
// be cleared.
class Recorder : public CUndoBase {
public:
    Recorder() : CUndoBase(20224) {}
};

class HintView : public CView {
public:
    void OnDraw(CDC*) override {}
    // Keeps the hints in order of arrival, since the tests check their sequence as well as their
    // values.
    void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(static_cast<int>(lHint)); }
    std::vector<int> hints;
};

class DocumentTest : public VxLibraryTest {
protected:
    std::string folder = kntest::ScratchFolder("docs");
};

TEST_F(DocumentTest, PasteboardGrowsTheFrameByTheFactor) {
    struct Case {
        int w, h;
        double factor;
        double left, top, right, bottom;
    } cases[] = {
        {720, 576, 1.0, -360, -288, 360, 288},  {720, 576, 0.5, -360, -288, 360, 288},
        {720, 576, 1.5, -540, -432, 540, 432},  {720, 576, 2.0, -720, -576, 720, 576},
        {321, 241, 1.0, -160, -120, 161, 121},  {321, 241, 1.5, -240, -180, 241, 181},
    };
    for (const Case& c : cases) {
        CVxDoc doc;
        doc.m_nFrameWidth = c.w;
        doc.m_nFrameHeight = c.h;
        doc.m_dPasteboard = c.factor;
        const CRectd r = doc.fnGetPasteboardRect();
        EXPECT_EQ(r.left, c.left) << c.w << " " << c.factor;
        EXPECT_EQ(r.top, c.top) << c.w << " " << c.factor;
        EXPECT_EQ(r.right, c.right) << c.w << " " << c.factor;
        EXPECT_EQ(r.bottom, c.bottom) << c.w << " " << c.factor;
    }
}

TEST_F(DocumentTest, FrameFormatTellsTheViewsSizeThenDone) {
    CVxDoc doc;
    // With auto-delete on, removing the last view would close the document and delete it, which
    // must not happen to a local object.
    doc.m_bAutoDelete = FALSE; // on the stack
    HintView view;
    doc.AddView(&view);
    doc.fnSetFrameFormat(640, 480, 1.25);
    EXPECT_EQ(view.hints, (std::vector<int>{VUH_SIZE_CHANGED, VUH_UPDATE_DONE}));
    EXPECT_EQ(doc.fnGetFrameSize(), CSize(640, 480));
    doc.RemoveView(&view);
}

TEST_F(DocumentTest, NewDocumentsTakeTheLastFormatAndOnePointFive) {
    // These settings are shared by the whole program, so the test sets each one it later expects
    // instead of relying on what an earlier test left.
    VxLastNewFrameFmt().m_nFrameCount = 250;
    VxLastNewFrameFmt().m_dFrameRate = 25.0;
    CVxDoc::s_nNewWidth = 720;
    CVxDoc::s_nNewHeight = 576;
    CVxDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nFrameWidth, 720);
    EXPECT_EQ(doc.m_nFrameHeight, 576);
    EXPECT_EQ(doc.m_nFrameCount, 250);
    EXPECT_EQ(doc.m_dFrameRate, 25.0);
    EXPECT_EQ(doc.m_dPasteboard, 1.5);
    CBuf image;
    ASSERT_TRUE(doc.fnGetFrameImage(image, 0, 250, 0));
    BYTE px[3] = {0, 0, 0};
    // Pixel (719, 575) is the last one of a 720 x 576 picture, so reading it white also shows that
    // the background reaches the far corner.
    image.bufGetMem(719, 575, 1, 1, px);
    // The AND of the three bytes is 255 just when each of them is 255.
    EXPECT_EQ(px[0] & px[1] & px[2], 255) << "a new background is white";
    image.bufFree();
}

TEST_F(DocumentTest, SavesNeverDamageTheLastGoodFile) {
    const std::string target = folder + "/title.zvx";
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the first save starts.
        std::ofstream(target) << "OLD GOOD FILE";
    }
    struct Case {
        const char* name;
        long throwAt;
        bool fileLimit;
    } failures[] = {{"a throw at byte 5", 5, false}, {"a full disk", -1, true}};
    // Both failures must end alike: old bytes in place, document still modified, no extra file and
    // a message shown.
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        ScriptedDoc doc;
        doc.SetPathName(target.c_str(), FALSE);
        doc.SetModifiedFlag(TRUE);
        doc.throwAt = c.throwAt;
        // 200000 bytes are far more than the 4096 the limit allows, so the limited save can't fit.
        doc.bytes = std::string(200000, 'v');
        struct rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails with an error instead, much as on a full disk.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileLimit) {
            struct rlimit small = old;
            // Lowering just the soft limit leaves the hard one alone, so the old value can be put
            // back without special rights.
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        doc.OnFileSave();
        // The limit and the signal handler belong to the whole process, so both are restored
        // before any check can leave the test.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(ReadAll(target), "OLD GOOD FILE");
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Names(folder), std::vector<std::string>{"title.zvx"}) << "no temporary file stays";
        ASSERT_FALSE(driver.MessageBoxes().empty());
    }

    // Success: the new bytes, not modified, the history cleared.
    ScriptedDoc doc;
    doc.SetPathName(target.c_str(), FALSE);
    doc.SetModifiedFlag(TRUE);
    // The history gets room and one record first, so that the count of 0 after the save proves it
    // was cleared.
    doc.m_undoMgr.fnSetUndoLevel(5);
    ASSERT_TRUE(doc.m_undoMgr.fnSetUndo(new Recorder, nullptr));
    doc.OnFileSave();
    EXPECT_EQ(ReadAll(target), "VECTOR-DOCUMENT");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"title.zvx"});
}

// A load the user stops says so to the queue of opens, with no error; a
// load that fails records -1.
TEST_F(DocumentTest, CancelledAndFailedOpens) {
    const std::string path = folder + "/in.zvx";
    std::ofstream(path) << "DOCUMENT";
    struct Case {
        const char* name;
        bool cancel, fail;
        int cancelled;
        DWORD error;
        size_t boxes;
    } cases[] = {{"cancelled", true, false, 1, 0, 0}, {"failed", false, true, 0, static_cast<DWORD>(-1), 1}};
    for (const Case& c : cases) {
        ScriptedDoc doc;
        doc.cancelLoad = c.cancel;
        doc.failLoad = c.fail;
        g_vxOpenCancelled = 0;
        ::SetLastError(5);
        // Boxes are counted as a difference, so those of the earlier case don't matter.
        const size_t before = driver.MessageBoxes().size();
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str())) << c.name;
        EXPECT_EQ(g_vxOpenCancelled, c.cancelled) << c.name;
        EXPECT_EQ(::GetLastError(), c.error) << c.name;
        EXPECT_EQ(driver.MessageBoxes().size() - before, c.boxes) << c.name;
        // The document's own flag is back at 0 even after a cancelled load; the news of it travels
        // in g_vxOpenCancelled.
        EXPECT_EQ(doc.m_bLoadCancelled, 0) << c.name;
    }
    // The flag is global and would otherwise carry over into later tests.
    g_vxOpenCancelled = 0;
}

TEST_F(DocumentTest, ReadOnlyTargetsAndMissingFolders) {
    const std::string target = folder + "/locked.zvx";
    {
        std::ofstream(target) << "LOCKED";
    }
    chmod(target.c_str(), 0444);
    ScriptedDoc doc;
    doc.SetPathName(target.c_str(), FALSE);
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    // rfind with position 0 can match just at the start, so this checks that the text begins with
    // the phrase.
    EXPECT_EQ(driver.MessageBoxes()[0].text.rfind("Unable to save file.\n", 0), 0u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("read-only"), std::string::npos);
    EXPECT_EQ(ReadAll(target), "LOCKED");
    EXPECT_TRUE(doc.IsModified());
}

// The save goes on after the message: it asks once for a path, writes there and clears the
// modified flag. The upper-case extension is kept as given, with no second one added.
TEST_F(DocumentTest, AMissingFolderSaysSoAndAsksForANewName) {
    ScriptedDoc doc;
    doc.SetPathName((folder + "/gone/title.zvx").c_str(), FALSE);
    doc.SetModifiedFlag(TRUE);
    doc.askPath = folder + "/chosen.ZVX";
    doc.OnFileSave();
    ASSERT_GE(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "The folder " + folder + "/gone does not exist.");
    EXPECT_EQ(doc.asked, 1);
    EXPECT_EQ(ReadAll(folder + "/chosen.ZVX"), "VECTOR-DOCUMENT");
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocumentTest, SaveModifiedAnswersAndTwoViewsCloseWithoutAsking) {
    struct Case {
        int answer;
        BOOL result;
        bool saved;
    } cases[] = {{IDYES, TRUE, true}, {IDNO, TRUE, false}, {IDCANCEL, FALSE, false}};
    for (const Case& c : cases) {
        // Each answer has its own target, so the file's existence tells whether that answer saved.
        const std::string target = folder + "/ask" + std::to_string(c.answer) + ".zvx";
        ScriptedDoc doc;
        doc.SetPathName(target.c_str(), FALSE);
        doc.SetModifiedFlag(TRUE);
        // SaveModified blocks in its message box, so the click has to be queued beforehand. The
        // answer doubles as the control id of the button.
        driver.OnModal([this, &c](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, c.answer)); });
        EXPECT_EQ(doc.SaveModified(), c.result);
        ASSERT_FALSE(driver.MessageBoxes().empty());
        EXPECT_EQ(driver.MessageBoxes().back().text, "Save changes to " + target + "?");
        EXPECT_EQ(access(target.c_str(), F_OK) == 0, c.saved);
    }
    const size_t asked = driver.MessageBoxes().size();
    ScriptedDoc doc;
    doc.m_bAutoDelete = FALSE; // on the stack
    doc.SetModifiedFlag(TRUE);
    HintView one, two;
    doc.AddView(&one);
    doc.AddView(&two);
    // With two views attached the close is allowed without a question, although the document is
    // modified; the box count stays as it was.
    EXPECT_TRUE(doc.CanCloseFrame(nullptr));
    EXPECT_EQ(driver.MessageBoxes().size(), asked);
    doc.RemoveView(&one);
    doc.RemoveView(&two);
    doc.SetModifiedFlag(FALSE);
}

TEST_F(DocumentTest, FrameDialogRules) {
    struct Rate {
        double rate;
        const char* text;
        int ceil;
    } rates[] = {{30.0, "30", 30}, {29.97, "29.97", 30}, {23.976, "23.976", 24}, {0.0, "0", 1}, {25.5, "25.5", 26}};
    for (const Rate& r : rates) {
        EXPECT_EQ(VxRateText(r.rate), r.text);
        EXPECT_EQ(VxCeilRate(r.rate), r.ceil) << r.rate;
    }
    // The limit uses the rounded-up rate: 29.97 counts as 30, giving 53970 frames.
    EXPECT_EQ(VxMaxFrames(29.97), 30 * 1799);
    EXPECT_EQ(VxMaxFrames(23.976), 24 * 1799);
    struct Change {
        long frames;
        double from, to;
        long newFrames;
        int remainder;
    } changes[] = {{60, 29.97, 25.0, 50, 0}, {10, 29.97, 25.0, 25, 10}, {75, 25.0, 30.0, 90, 0},
                   {100, 29.97, 30.0, 100, 10}};
    for (const Change& c : changes) {
        long frames = 0;
        int remainder = -1;
        VxRateChange(c.frames, c.from, c.to, &frames, &remainder);
        EXPECT_EQ(frames, c.newFrames) << c.frames << " " << c.from << "->" << c.to;
        EXPECT_EQ(remainder, c.remainder) << c.frames << " " << c.from << "->" << c.to;
    }
    // The ratio is 4:3 and the second argument is a lower bound: 20 wide would give 15 high, but a
    // minimum of 30 wins.
    EXPECT_EQ(VxRatioHeight(40, 1), 30);
    EXPECT_EQ(VxRatioHeight(1, 1), 1);
    EXPECT_EQ(VxRatioHeight(20, 30), 30);
    EXPECT_EQ(VxRatioWidth(1536, 1), 2048);
}

TEST_F(DocumentTest, ChildTitleShowsWindowTimeCodeAndZoom) {
    CVxDoc doc;
    doc.m_nFrameCount = 51;
    doc.m_dFrameRate = 25.0;
    ASSERT_TRUE(doc.m_objs.fnGoTo(0.5)); // frame round(0.5 x 50) = 25
    // Frame 25 at 25 frames per second is exactly one second. Window numbers of 0 or below add no
    // suffix and leave one space before the bracket, positive ones add ":n" and two spaces. A
    // negative zoom reads as a fraction, -2 as 1/2x.
    EXPECT_EQ(VxChildTitle("Vector1", -1, doc, 1), "Vector1 [00:00:01:00]  (1x)");
    EXPECT_EQ(VxChildTitle("Vector1", 1, doc, 1), "Vector1:1  [00:00:01:00]  (1x)");
    EXPECT_EQ(VxChildTitle("Vector1", 2, doc, -2), "Vector1:2  [00:00:01:00]  (1/2x)");
    EXPECT_EQ(VxChildTitle("Vector1", 0, doc, 4), "Vector1 [00:00:01:00]  (4x)");
}

} // namespace
