// In-place text editing: the session's start and end with its "Text
// Editing" step, the messages to the Text tool, the mapping at a reduced
// zoom, commits that fail half way, the keystroke records and the style
// record of the text being edited.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMemFile.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/style/ObjStylePage.h"
#include "vectorapp/style/ObjStylePal.h"
#include "vectorapp/text/TextUndo.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Filled by ToolProc and read through ToolMessages. It is global because a window procedure is a
// plain function and cannot reach the fixture.
std::vector<WPARAM> g_toolMessages;

// Stands in for the Text tool's window. It keeps just the wParam of each text message, which is
// the string id or 0, and then hands every message on to the default procedure.
LRESULT CALLBACK ToolProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_VX_TEXTMESSAGE)
        g_toolMessages.push_back(wParam);
    return DefWindowProcA(w, msg, wParam, lParam);
}

// The text at index 2 of the fixture document.
constexpr int kText = 2;

// Fixture with one editor registered as the program's editor and a popup window to receive its
// messages. SetUp and TearDown also save, restore or clear the global state the tests touch here:
// the undo preference, the tool link and the editor's failure counters.
class TextEditTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        g_toolMessages.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ToolProc;
        wc.lpszClassName = "TextEditTestTool";
        // Runs again for every test. Once the class name is registered a repeat fails, but the
        // first registration still serves, so the result is not looked at.
        RegisterClassA(&wc);
        toolWindow = CreateWindowExA(0, "TextEditTestTool", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                     nullptr);
        editor = std::make_unique<CVxViewTxt>();
        // The program gets a raw pointer only; the fixture keeps ownership.
        VxSetTextEditor(editor.get());
        // The lambda captures the fixture, so TearDown must replace the link before the fixture
        // goes away.
        VxTextTool().window = [this] { return toolWindow; };
        undoWas = VxPreferences().m_bUndo;
        font = texttest::Font("DejaVu Sans", 24.0);
    }
    void TearDown() override {
        // A test that stopped at a failed assertion can leave its session open. It is discarded
        // here while the document, the view and the tool window still exist.
        if (editor->fnGetEditObj())
            editor->fnFinishEdit(nullptr, TRUE, FALSE);
        editor.reset();
        VxTextTool() = VxTextToolLink();
        VxPreferences().m_bUndo = undoWas;
        // The counters are static, so one left armed by a stopped test would make a commit in the
        // next test fail.
        CVxViewTxt::s_nFailInsert = CVxViewTxt::s_nFailEndEdit = 0;
        DestroyWindow(toolWindow);
        UndoTest::TearDown();
    }
    std::vector<WPARAM> ToolMessages() {
        // The editor posts its messages instead of sending them, so the queue has to run before
        // the list is complete.
        driver.PumpUntilIdle();
        return g_toolMessages;
    }
    CObjText* Text(int i = kText) { return static_cast<CObjText*>(doc->m_objs.fnGetObj(i)); }
    // A new point text as the Text tool makes it on a click.
    CObjText* NewText(double x = 10.3, double y = 20.1) {
        // The tests never delete this object; each one passes it on to fnStartEdit.
        return new CObjText(CPointd(x, y), TXT_ALIGN_LEFT, 100, 0);
    }
    // Use ASCII strings only: where char is signed, a byte above 127 would turn into a huge UINT.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void Type(const std::string& s) {
        // As the Text tool types: the text is marked edited first, so that
        // a new text's session history starts with its first character.
        for (char c : s) {
            editor->fnMarkEdited();
            ASSERT_EQ(editor->fnOnChar(static_cast<UINT>(c), 1, 0, font, 0), 1);
            editor->fnOnCharPostProcess(FALSE, FALSE);
        }
    }
    // Serializes the text alone, not its object, so that two states of a text can be compared byte
    // by byte.
    static Bytes TextBytes(CObjText* t) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << *t->fnGetText();
            // The archive buffers its output. Unless it is closed first, the length and the bytes
            // read below could fall short.
            ar.Close();
        }
        Bytes out(static_cast<size_t>(file.GetLength()));
        // Writing left the file position at the end, so reading must start over from the
        // beginning.
        file.Seek(0, CFile::begin);
        file.Read(out.data(), static_cast<UINT>(out.size()));
        return out;
    }
    // Equal records but for the last bits of the text's bounding rectangle
    // (bytes 52..83: four doubles).
    static bool SameText(const Bytes& a, const Bytes& b) {
        // 84 is 52 + 4 * 8, the end of the four doubles; a shorter record could not be read at
        // those offsets.
        if (a.size() != b.size() || a.size() < 84)
            return false;
        for (int k = 0; k < 4; ++k) {
            double x = 0, y = 0;
            // The doubles start at byte 52, which is not a multiple of 8, so they are copied out
            // and not read through a cast pointer.
            std::memcpy(&x, &a[52 + 8 * k], 8);
            std::memcpy(&y, &b[52 + 8 * k], 8);
            if (std::fabs(x - y) > 1e-9)
                return false;
        }
        // Everything outside the rectangle, bytes 0..51 and 84 to the end, must still match
        // exactly.
        return std::equal(a.begin(), a.begin() + 52, b.begin()) && std::equal(a.begin() + 84, a.end(), b.begin() + 84);
    }
    // Lists the positions of all differing bytes, not just the first, for use in failure messages.
    // It stops at the end of the shorter record, so a difference in length does not show.
    static std::string FirstDiff(const Bytes& a, const Bytes& b) {
        std::string out;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                out += std::to_string(i) + " ";
        return out;
    }
    // Counts of the objects of the document that are the given one.
    int Occurrences(const CvxObj* o) {
        // Compares addresses, not contents: 0 means the document does not hold the object, and 2
        // would mean it was inserted twice.
        int n = 0;
        for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
            n += doc->m_objs.fnGetObj(i) == o;
        return n;
    }

    HWND toolWindow = nullptr;
    std::unique_ptr<CVxViewTxt> editor;
    int undoWas = 1;
    CzFont font;
};

TEST_F(TextEditTest, SessionsEndAsTheUserMeantThem) {
    // A new text then Esc: nothing changes.
    {
        const Bytes s0 = S();
        CObjText* t = NewText();
        // Index -1 marks a text that is not in the document yet; an index of 0 or more makes
        // fnIsEditingExisting true.
        ASSERT_TRUE(editor->fnStartEdit(t, view, -1));
        EXPECT_TRUE(VxTextSessionOpen());
        // The second argument discards the session, as Esc does.
        EXPECT_TRUE(editor->fnFinishEdit(nullptr, TRUE, FALSE));
        EXPECT_FALSE(VxTextSessionOpen());
        EXPECT_EQ(S(), s0);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
        EXPECT_FALSE(doc->IsModified());
    }
    // An existing text unchanged: no record, the source shown again.
    {
        const Bytes s0 = S();
        ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
        // The session works on a copy, so the source is hidden for as long as the copy is being
        // edited.
        EXPECT_TRUE(Text()->fnIsHidden());
        EXPECT_NE(doc->m_pTextUndoMgr, nullptr);
        // This is a commit, not a discard. As nothing was edited it must still leave the document
        // bytes and the history alone.
        EXPECT_TRUE(editor->fnFinishEdit(nullptr, FALSE, FALSE));
        EXPECT_FALSE(Text()->fnIsHidden());
        EXPECT_EQ(doc->m_pTextUndoMgr, nullptr);
        EXPECT_EQ(S(), s0);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    }
}

TEST_F(TextEditTest, CommitsAreOneTextEditingStepThatUndoesByteForByte) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    // The edits are stored as lambdas because each has to run after ResetDocument has made a fresh
    // document for its case.
    const std::vector<Case> cases = {
        {"a new text",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(NewText(), view, -1));
             Type("Hi");
         }},
        {"an existing text changed",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
             // Positions are halves: k + 0.5 lies behind character k, so 3.5 puts the next
             // character at index 4. Anchor and end at -1 mean no selection.
             editor->fnSetState(3.5f, -1.0f, -1.0f);
             Type("!");
         }},
        {"an existing text emptied",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
             CzText* t = editor->fnGetEditObj()->fnGetText();
             // fnRemoveChars takes characters out without deleting them, so their pointers are
             // gathered first and freed by the test afterwards.
             CObArray gone;
             for (int i = 0; i < t->fnGetCharNo(); ++i)
                 gone.Add(t->fnGetChar(i));
             ASSERT_TRUE(editor->fnRemoveChars(0, t->fnGetCharNo() - 1));
             for (INT_PTR i = 0; i < gone.GetSize(); ++i)
                 delete gone[i];
             // The removal did not go through the typing path, so the edit is marked by hand, as
             // Type does before each character.
             editor->fnMarkEdited();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        const Bytes s0 = S();
        const int objects = doc->m_objs.fnGetObjNo();
        c.edit();
        ASSERT_TRUE(editor->fnFinishEdit(nullptr, FALSE, TRUE));
        const Bytes s1 = S();
        EXPECT_NE(s1, s0);
        EXPECT_TRUE(doc->IsModified());
        ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
        EXPECT_EQ(MenuText(33101), "&Undo Text Editing\tCtrl+Z");
        // Each round ends with a redo, so the next one starts from the committed state. Repeating
        // it shows that the step survives being swapped back and forth.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(doc->m_undoMgr.fnDoUndo(view));
            EXPECT_EQ(S(), s0);
            EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects);
            ASSERT_TRUE(doc->m_undoMgr.fnDoRedo(view));
            EXPECT_EQ(S(), s1);
        }
        // The emptied text comes back at its index, selected and shown.
        if (std::string(c.name) == "an existing text emptied") {
            // The last round ended with a redo, so the emptied text is out of the document at this
            // point.
            EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects - 1);
            ASSERT_TRUE(doc->m_undoMgr.fnDoUndo(view));
            EXPECT_EQ(Text()->fnGetObjType(), CvxObj::OBJ_TEXT);
            EXPECT_TRUE(Text()->fnIsSelected());
            EXPECT_FALSE(Text()->fnIsHidden());
        }
    }
}

TEST_F(TextEditTest, TheToolHearsWhyACommitWasRefused) {
    // Replaces the edited text's characters by the string.
    auto retype = [&](const std::string& str) {
        CzText* t = editor->fnGetEditObj()->fnGetText();
        CObArray gone;
        // Selects the whole text: with 4 characters the selection runs from -0.5, before character
        // 0, to 3.5, behind character 3.
        editor->fnSetState(-0.5f, -0.5f, t->fnGetCharNo() - 0.5f);
        // Collected before the key acts, because the key takes the characters out without freeing
        // them and their pointers would be lost.
        ASSERT_TRUE(editor->fnCollectDeletedChars(46, 1, &gone));
        ASSERT_TRUE(editor->fnOnDeleteKey(1, 0, TRUE));
        for (INT_PTR i = 0; i < gone.GetSize(); ++i)
            delete gone[i];
        Type(str);
    };
    auto shrinkFrame = [&] {
        textStyle style{};
        // Narrower than any character: none lies wholly inside.
        style.frame = CRectd(0.1, 0.1, 8.1, 300.1);
        ASSERT_TRUE(editor->fnGetEditObj()->fnGetText()->fnSetTextAction(TXT_ACTION_FRAME, style));
    };
    const struct {
        const char* name;
        std::function<void()> start;
        // Passed as bNoFrameCheck. When FALSE, a frame that is too small refuses the commit and
        // keeps the session open.
        BOOL leavingTool;
        // The expected return value. FALSE does not mean that the document is unchanged: the
        // existing text made blank returns FALSE, yet it is removed and one step is recorded.
        BOOL result;
        std::vector<WPARAM> heard;
        bool open;
        int added;   // objects more in the document
        int records; // steps in the document's history
    } cases[] = {
        {"a click with a frame too small",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(new CObjText(CRectd(0.1, 0.1, 200.3, 60.7), TXT_ALIGN_LEFT, 100, 0),
                                             view, -1));
             Type("Wide");
             shrinkFrame();
         },
         FALSE, FALSE, {IDS_TEXT_FRAME_SMALL}, true, 0, 0},
        {"a new framed text of blanks",
         [&] {
             // A new framed text of blanks is dropped and the tool is told why, unlike the new
             // point text of blanks below, which goes silently and returns TRUE.
             ASSERT_TRUE(editor->fnStartEdit(new CObjText(CRectd(0.1, 0.1, 200.3, 60.7), TXT_ALIGN_LEFT, 100, 0),
                                             view, -1));
             Type(" \t ");
         },
         TRUE, FALSE, {IDS_TEXT_NO_VALID}, false, 0, 0},
        {"an existing text made blank on two lines",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
             // The carriage return splits the blanks over two lines; neither line holds a valid
             // character.
             retype(" \r ");
         },
         FALSE, FALSE, {IDS_TEXT_NO_VALID}, false, -1, 1},
        {"a new point text of blanks",
         [&] {
             ASSERT_TRUE(editor->fnStartEdit(NewText(), view, -1));
             Type("  ");
         },
         FALSE, TRUE, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        g_toolMessages.clear();
        const int objects = doc->m_objs.fnGetObjNo();
        c.start();
        EXPECT_EQ(editor->fnFinishEdit(nullptr, FALSE, c.leavingTool), c.result);
        // The whole list is compared, so an extra message fails the case as well as a missing one.
        EXPECT_EQ(ToolMessages(), c.heard);
        EXPECT_EQ(VxTextSessionOpen() != FALSE, c.open);
        if (c.open) {
            // Leaving the tool ends the session; with no character inside
            // the frame there is no outline to keep, and the tool hears why.
            g_toolMessages.clear();
            EXPECT_FALSE(editor->fnFinishEdit(nullptr, FALSE, TRUE));
            EXPECT_EQ(ToolMessages(), std::vector<WPARAM>{IDS_TEXT_FRAME_SMALL});
            EXPECT_FALSE(VxTextSessionOpen());
        }
        EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects + c.added);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), c.records);
    }
}

TEST_F(TextEditTest, WithUndoOffNoSessionManagerAndNoRecord) {
    // Set before the session starts, because fnStartEdit decides whether there is a session
    // history.
    VxPreferences().m_bUndo = 0;
    ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
    EXPECT_EQ(doc->m_pTextUndoMgr, nullptr);
    EXPECT_FALSE(editor->m_bSessionUndo);
    editor->fnSetState(3.5f, -1.0f, -1.0f);
    Type("!");
    // Kept for its address only. The commit deletes the object, so it must not be dereferenced
    // afterwards.
    CvxObj* source = Text();
    ASSERT_TRUE(editor->fnFinishEdit(nullptr, FALSE, TRUE));
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_EQ(Occurrences(source), 0); // deleted with the commit
    // The text had 4 characters, and the typed one makes 5.
    EXPECT_EQ(Text()->fnGetText()->fnGetCharNo(), 5);
}

TEST_F(TextEditTest, AtZoomMinusFourTheMappingIsAQuarter) {
    view->fnSetZoom(-4);
    Drain();
    CObjText* t = NewText(40.0, 80.0);
    ASSERT_TRUE(editor->fnStartEdit(t, view, -1));
    const CPoint c = editor->fnDocToClient(CPointd(40.0, 80.0));
    const CPointd back = editor->fnClientToDoc(c);
    // One client pixel covers 4 document units at this zoom, so a round trip may be off by up to
    // that much.
    EXPECT_NEAR(back.x, 40.0, 4.0);
    EXPECT_NEAR(back.y, 80.0, 4.0);
    const CPoint c2 = editor->fnDocToClient(CPointd(44.0, 88.0));
    // 4 units to the right and 8 down are 1 and 2 whole pixels at a quarter, so rounding cannot
    // change the differences.
    EXPECT_EQ(c2.x - c.x, 1);
    EXPECT_EQ(c2.y - c.y, 2);
    const CRect caret = editor->fnGetTextoutRect();
    CClientDC dc(view);
    // The height comes from the tool's current font, not the fixture's. At 96 dpi, for example, 24
    // points give 32 pixels, and a quarter of that is 8.
    const int full = static_cast<int>(dc.GetDeviceCaps(LOGPIXELSY) * CTextTool::fnCurrentFont().pointSize / 72.0);
    EXPECT_EQ(caret.Width(), 1);
    EXPECT_EQ(caret.Height(), full / 4);
    editor->fnFinishEdit(nullptr, TRUE, FALSE);
}

TEST_F(TextEditTest, ACommitThatFailsHalfWayLosesNothing) {
    struct Case {
        const char* name;
        // Points to the static counter that makes one stage of the commit fail. It is set to 1
        // just before fnFinishEdit and back to 0 right after, so that nothing else fails.
        int* counter;
        bool undo;
    };
    const Case cases[] = {
        {"insert, undo on", &CVxViewTxt::s_nFailInsert, true},
        {"insert, undo off", &CVxViewTxt::s_nFailInsert, false},
        {"record", &CVxUndo::s_nFailNewNext, true},
        {"end edit, undo on", &CVxViewTxt::s_nFailEndEdit, true},
        {"end edit, undo off", &CVxViewTxt::s_nFailEndEdit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        VxPreferences().m_bUndo = c.undo ? 1 : 0;
        CvxObj* source = Text();
        ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
        editor->fnSetState(3.5f, -1.0f, -1.0f);
        Type("!");
        *c.counter = 1;
        EXPECT_FALSE(editor->fnFinishEdit(nullptr, FALSE, TRUE));
        *c.counter = 0;
        EXPECT_FALSE(VxTextSessionOpen());
        // The source is in the document once, or held by the one step that
        // took it out.
        const int in = Occurrences(source);
        // Two entries for one object would lead to deleting it twice.
        EXPECT_LE(in, 1);
        if (in == 0) {
            // With undo off no step could hold the source, so its absence from the document would
            // mean it was lost.
            ASSERT_TRUE(c.undo);
            ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
            ASSERT_TRUE(doc->m_undoMgr.fnDoUndo(view));
            EXPECT_EQ(Occurrences(source), 1);
        }
        EXPECT_FALSE(source->fnIsHidden());
        // A wParam of 0 asks the tool to show the last recorded error instead of a fixed string.
        EXPECT_EQ(ToolMessages().back(), 0u);
        // Clearing the history drops every record: nothing held is freed twice.
        doc->m_undoMgr.fnClearUndo();
        g_toolMessages.clear();
    }
}

TEST_F(TextEditTest, KeystrokesUndoToTheTextBeforeEachKey) {
    ASSERT_TRUE(editor->fnStartEdit(NewText(), view, -1));
    CObjText* t = editor->fnGetEditObj();
    // Types one key together with its undo record. The record is made before the key acts and
    // initialized after it, because undo must bring back the caret and selection as they were
    // before the key.
    auto typeKey = [&](char ch) {
        auto* rec = new CTypingUndo(editor.get(), t);
        CObArray replaced;
        const bool sel = editor->fnHaveSelection() != 0;
        // Typing replaces the selected characters, so they are collected for the record while they
        // are still in the text.
        if (sel)
            editor->fnCollectDeletedChars(46, 1, &replaced);
        // The new character lands at the start of a selection if there is one, otherwise at the
        // caret.
        const int at = sel ? editor->fnGetSelectStart() : editor->fnGetCaretPos();
        editor->fnMarkEdited();
        ASSERT_EQ(editor->fnOnChar(static_cast<UINT>(ch), 1, 0, font, 0), 1);
        editor->fnOnCharPostProcess(sel, FALSE);
        ASSERT_TRUE(rec->fnInit(&replaced, at, 1));
        // During a session fnGetUndoMgr gives the session's history; the document's own m_undoMgr
        // gets nothing until the commit.
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnAddUndo(rec, view));
    };
    // Entry i holds the text before key i, so undoing the last of three keys must give entry 2,
    // then 1, then 0.
    std::vector<Bytes> before;
    std::vector<float> carets;
    for (char ch : std::string("abc")) {
        before.push_back(TextBytes(t));
        carets.push_back(editor->fnGetCaretPosition());
        typeKey(ch);
    }
    ASSERT_NE(doc->m_pTextUndoMgr, nullptr);
    EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 3);
    EXPECT_EQ(MenuText(33101), "&Undo Typing\tCtrl+Z");
    const Bytes typed = TextBytes(t);
    for (int i = 2; i >= 0; --i) {
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        EXPECT_EQ(TextBytes(t), before[i]) << i;
        EXPECT_FLOAT_EQ(editor->fnGetCaretPosition(), carets[i]);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
    EXPECT_EQ(TextBytes(t), typed);
    // Typing over a selection of 5.
    Type("defgh");
    // From 0.5 to 5.5 covers characters 1 to 5 of the 8 now in the text. Type adds no records, so
    // the next undo concerns only the key typed over them.
    editor->fnSetState(2.5f, 0.5f, 5.5f);
    const Bytes overSelection = TextBytes(t);
    typeKey('Z');
    EXPECT_EQ(t->fnGetText()->fnGetCharNo(), 8 - 5 + 1);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(TextBytes(t), overSelection);
    EXPECT_FLOAT_EQ(editor->fnGetSelAnchor(), 0.5f);
    EXPECT_FLOAT_EQ(editor->fnGetSelEnd(), 5.5f);
    // The session's history goes with the session; one step remains.
    ASSERT_TRUE(editor->fnFinishEdit(nullptr, FALSE, TRUE));
    EXPECT_EQ(doc->m_pTextUndoMgr, nullptr);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
    EXPECT_EQ(MenuText(33101), "&Undo Text Editing\tCtrl+Z");
}

TEST_F(TextEditTest, DeletedCharactersAreCollectedByTheKeysRule) {
    ASSERT_TRUE(editor->fnStartEdit(NewText(), view, -1));
    Type("abcdef");
    const struct {
        int key, count;
        float caret;
        std::string expected;
    } cases[] = {
        {8, 4, 1.5f, "ab"},  // Backspace at caret 2 takes two
        {8, 3, 0.5f, "a"},   // at caret 1 only character 0
        {46, 3, 5.5f, "f"},  // Delete at the last character
        {46, 2, 1.5f, "cd"}, // Delete inside
    };
    CzText* t = editor->fnGetEditObj()->fnGetText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        editor->fnSetState(c.caret, -1.0f, -1.0f);
        // Collecting only borrows the pointers; the text still owns the characters, so they are
        // not deleted here.
        CObArray got;
        ASSERT_TRUE(editor->fnCollectDeletedChars(c.key, c.count, &got));
        std::string s;
        for (INT_PTR i = 0; i < got.GetSize(); ++i)
            s += static_cast<char>(static_cast<CzChar*>(got[i])->fnGetCode());
        EXPECT_EQ(s, c.expected);
        EXPECT_EQ(t->fnGetCharNo(), 6); // collected characters stay in the text
    }
    // Backspace of 4 at caret 2, then Undo puts both back at 0.
    editor->fnSetState(1.5f, -1.0f, -1.0f);
    const Bytes before = TextBytes(editor->fnGetEditObj());
    // Saved before the key, because this record is made after the deletion and has to be given the
    // old caret and selection.
    const VxTextState state{editor->fnGetCaretPosition(), editor->fnGetSelAnchor(), editor->fnGetSelEnd()};
    CObArray removed;
    ASSERT_TRUE(editor->fnCollectDeletedChars(8, 4, &removed));
    ASSERT_TRUE(editor->fnOnBackKey(4, 0, TRUE));
    // Four were asked for, but only two characters stand before the caret: 6 - 2 = 4.
    EXPECT_EQ(t->fnGetCharNo(), 4);
    auto* rec = new CBackspaceUndo(editor.get(), editor->fnGetEditObj());
    ASSERT_TRUE(rec->fnInit(&removed, 4, state.caret, state.anchor, state.end));
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnAddUndo(rec, view));
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(TextBytes(editor->fnGetEditObj()), before) << FirstDiff(TextBytes(editor->fnGetEditObj()), before) << " of " << before.size();
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
    EXPECT_EQ(t->fnGetCharNo(), 4);
    // A second undo after the redo shows that the record still has both characters to put back.
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(TextBytes(editor->fnGetEditObj()), before);
}

TEST_F(TextEditTest, FontSettingAndFrameChangesSwapBack) {
    ASSERT_TRUE(editor->fnStartEdit(NewText(), view, -1));
    Type("abcd");
    CObjText* t = editor->fnGetEditObj();
    CzText* text = t->fnGetText();
    // Counted before the font changes, so a font still held by a record would show as a higher
    // number at the end.
    const int pooled = gfnGetFontPool()->fnGetFontNo();
    const Bytes start = TextBytes(t);
    const CzFont serif = texttest::Font("DejaVu Serif", 30.0);
    // Two font changes of characters 1..2.
    for (const CzFont& f : {serif, texttest::Font("DejaVu Sans", 12.0)}) {
        editor->fnSetState(1.5f, 0.5f, 2.5f);
        auto* rec = new CChangeFontUndo(editor.get(), t);
        // Must come before fnSetFont, since it records the fonts the selected characters have now,
        // one entry for each character.
        ASSERT_TRUE(rec->fnInit());
        EXPECT_EQ(rec->m_fonts.GetSize(), 2);
        CClientDC dc(view);
        ASSERT_TRUE(text->fnSetFont(f, 1, 2, &dc, 0));
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnAddUndo(rec, view));
    }
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    // The characters are measured again on the view; the text's bounds
    // may differ from the bounds the typing left by rounding only.
    EXPECT_TRUE(SameText(TextBytes(t), start)) << FirstDiff(TextBytes(t), start);
    // A font change without a selection holds nothing.
    editor->fnSetState(1.5f, -1.0f, -1.0f);
    {
        // Never added to a history, so it lives on the stack and goes with the block.
        CChangeFontUndo none(editor.get(), t);
        ASSERT_TRUE(none.fnInit());
        EXPECT_EQ(none.m_fonts.GetSize(), 0);
    }
    // The settings swap back and forth.
    const struct {
        const char* name;
        std::function<CTextUndo*()> make;
        TextAction action;
        textStyle value;
    } settings[] = {
        {"align", [&] { return new CChangeAlignUndo(editor.get(), t); }, TXT_ACTION_ALIGN, {TXT_ALIGN_RIGHT}},
        {"leading", [&] { return new CChangeLeadingUndo(editor.get(), t); }, TXT_ACTION_LINESPACING,
         {TXT_ALIGN_LEFT, 180}},
        {"kerning", [&] { return new CChangeKerningUndo(editor.get(), t); }, TXT_ACTION_KERNING,
         {TXT_ALIGN_LEFT, 0, 1}},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.name);
        const Bytes b0 = TextBytes(t);
        // Made before the setting changes, so that it holds the old value to swap back.
        CTextUndo* rec = s.make();
        ASSERT_TRUE(text->fnSetTextAction(s.action, s.value));
        const Bytes b1 = TextBytes(t);
        // If the new value equalled the old one, the undo and redo checks below would prove
        // nothing.
        ASSERT_NE(b1, b0);
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnAddUndo(rec, view));
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        EXPECT_EQ(TextBytes(t), b0);
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
        EXPECT_EQ(TextBytes(t), b1);
    }
    editor->fnFinishEdit(nullptr, TRUE, FALSE);
    // Once the records are dropped the pool is back to its count.
    EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), pooled);
}

TEST_F(TextEditTest, StyleChangesOfTheEditedTextGoToTheSession) {
    CObjStylePal* pal = VxObjStylePal();
    ASSERT_NE(pal, nullptr);
    VxTools().fnSelectTool(VXTOOL_TEXT);
    ASSERT_TRUE(editor->fnStartEdit(Text(), view, kText));
    // The record in force is the text style record of the session.
    pal->m_style.m_nLineJoint = 2;
    // The caller owns the record returned here. It is made only to check its type and is then
    // deleted without being added to a history.
    CVxUndo* rec = pal->fnCreateStyleUndo(&pal->m_style, 0xFFFF);
    ASSERT_NE(dynamic_cast<CTextStyleUndo*>(rec), nullptr);
    delete rec;
    const int sessionRecords = editor->m_undoMgr.fnGetUndoCount();
    // SendMessage returns after the page change has been handled, so the results can be checked at
    // once.
    pal->SendMessage(WM_VX_PAGECHANGE, 0, 0);
    EXPECT_EQ(editor->m_undoMgr.fnGetUndoCount(), sessionRecords + 1);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_EQ(editor->fnGetEditObj()->fnGetStyle(0.0)->m_nLineJoint, 2);
    // A refused record applies nothing.
    pal->m_style.m_nLineJoint = 1;
    // Makes the next record be refused. The palette now says 1, but the text must keep 2, because
    // a change that cannot be undone is not applied.
    CVxUndo::s_nRefuseNext = 1;
    pal->SendMessage(WM_VX_PAGECHANGE, 0, 0);
    EXPECT_EQ(editor->fnGetEditObj()->fnGetStyle(0.0)->m_nLineJoint, 2);
    driver.PumpUntilIdle();
    // The refused change left no step, so this undoes the first change, from before the refusal.
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_NE(editor->fnGetEditObj()->fnGetStyle(0.0)->m_nLineJoint, 2);
    editor->fnFinishEdit(nullptr, TRUE, FALSE);
    // Outside a session the plain style record.
    rec = pal->fnCreateStyleUndo(&pal->m_style, 0xFFFF);
    EXPECT_NE(dynamic_cast<CSetStyleUndo*>(rec), nullptr);
    delete rec;
    // The selected tool is global, so the object tool is put back for the tests that follow.
    VxTools().fnSelectTool(VXTOOL_OBJECT);
}

} // namespace
