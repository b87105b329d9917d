// The Text tool editing in place: a click on empty canvas starts a text at
// the click, typed characters and Backspace go to it with their own undo
// steps, Esc throws a new text away, finishing the tool puts it into the
// document as one step, and a click on a text object edits it again.

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

class TextToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_TEXT));
        tool = VxTextToolWnd();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(VxTextEditor(), nullptr);
        // The bar as a fresh program has it (other tests change it).
        tool->m_dSize = 40.0;
        tool->m_nSizeItem = 39;
        tool->m_nLeading = 100;
        tool->m_nTyped = 0;
        objects = doc->m_objs.fnGetObjNo();
    }
    void Click(CPoint p) {
        Press(p);
        Release(p);
        Drain();
    }
    void Type(const std::string& s) {
        for (char c : s)
            ::SendMessageA(view->m_hWnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
        Drain();
    }
    void Key(UINT key) {
        ::SendMessageA(view->m_hWnd, WM_KEYDOWN, key, 1);
        ::SendMessageA(view->m_hWnd, WM_KEYUP, key, 0xC0000001);
        Drain();
    }
    // The characters of a text as a string.
    static std::string Chars(CObjText* t) {
        std::string out;
        CzText* z = t->fnGetText();
        for (int i = 0; i < z->fnGetCharNo(); ++i)
            out += static_cast<char>(z->fnGetChar(i)->fnGetCode());
        return out;
    }
    // A point of the visible canvas, by fractions of its size.
    CPoint Spot(double fx, double fy) {
        const CRect c = view->fnCanvasRect();
        return CPoint(c.left + static_cast<int>(c.Width() * fx), c.top + static_cast<int>(c.Height() * fy));
    }
    CObjText* Edited() { return VxTextEditor()->fnGetEditObj(); }
    CObjText* Added() {
        return doc->m_objs.fnGetObjNo() == objects + 1 ? dynamic_cast<CObjText*>(doc->m_objs.fnGetObj(objects))
                                                        : nullptr;
    }
    CTextTool* tool = nullptr;
    int objects = 0;
};

// A click starts a text at the click point; what is typed is in it, and
// finishing the tool adds it to the document as one "Text Editing" step
// that undo takes away again.
TEST_F(TextToolTest, AClickStartsATextThatFinishingAdds) {
    const CPoint p = Spot(0.7, 0.75);
    Click(p);
    ASSERT_NE(Edited(), nullptr);
    EXPECT_EQ(VxTextEditor()->fnGetObjIndex(), -1);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects) << "not in the document while typed";
    Type("Hi!");
    EXPECT_EQ(Chars(Edited()), "Hi!");
    EXPECT_TRUE(tool->fnFinish(FALSE));
    EXPECT_EQ(Edited(), nullptr);
    CObjText* added = Added();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Chars(added), "Hi!");
    const CRectd frame = added->fnGetText()->fnGetFrameRect();
    const CPointd at = view->fnClientToDoc(p);
    EXPECT_NEAR(frame.left, at.x, 1.0);
    EXPECT_EQ(UndoIds().back(), 20308u);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    Drain();
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects);
}

// Each character and each Backspace is its own step of the edit; undoing
// them gives back the text before each key.
TEST_F(TextToolTest, KeysAreStepsOfTheEdit) {
    Click(Spot(0.7, 0.75));
    Type("abc");
    Key(VK_BACK);
    EXPECT_EQ(Chars(Edited()), "ab");
    ASSERT_NE(doc->m_pTextUndoMgr, nullptr);
    EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 4);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(Chars(Edited()), "abc");
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(Chars(Edited()), "ab");
    // Characters below a space other than tab and return are not typed.
    Type(std::string(1, '\x01'));
    EXPECT_EQ(Chars(Edited()), "ab");
}

// Esc ends a new text without adding it; a click elsewhere ends one and
// starts the next.
TEST_F(TextToolTest, EscThrowsANewTextAwayAndAClickElsewhereKeepsIt) {
    Click(Spot(0.7, 0.75));
    Type("gone");
    Type("\x1b");
    EXPECT_EQ(Edited(), nullptr);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects);

    Click(Spot(0.1, 0.85));
    Type("one");
    Click(Spot(0.7, 0.15));
    ASSERT_NE(Added(), nullptr);
    EXPECT_EQ(Chars(Added()), "one");
    ASSERT_NE(Edited(), nullptr);
    EXPECT_EQ(Chars(Edited()), "");
}

// A click on a text of the document edits it again: the typed characters
// join it and the document keeps one object for it.
TEST_F(TextToolTest, AClickOnATextEditsIt) {
    Click(Spot(0.7, 0.75));
    Type("Tx");
    ASSERT_TRUE(tool->fnFinish(FALSE));
    CObjText* added = Added();
    ASSERT_NE(added, nullptr);
    // A point the view's hit test gives to the text.
    CRect box = view->fnDocToClientRect(added->fnGetBoundingRect(1));
    box.IntersectRect(&box, &view->fnCanvasRect());
    CPoint on(-1, -1);
    for (int y = box.top; y < box.bottom && on.x < 0; ++y)
        for (int x = box.right - 1; x >= box.left && on.x < 0; --x) {
            tagHITINFO hit{};
            if (view->fnHitTestObj(added, CPoint(x, y), &hit))
                on = CPoint(x, y);
        }
    ASSERT_GE(on.x, 0);
    Click(on);
    ASSERT_NE(Edited(), nullptr) << testing::PrintToString(Boxes());
    EXPECT_EQ(VxTextEditor()->fnGetObjIndex(), objects);
    Type("t");
    ASSERT_TRUE(tool->fnFinish(FALSE));
    ASSERT_NE(Added(), nullptr);
    EXPECT_EQ(Chars(Added()).size(), 3u);
    EXPECT_NE(Chars(Added()).find('t'), std::string::npos);
}

// A drag of more than 10 pixels right or down draws a text box: the text
// edited has the box drawn. A drag of 10 or less, or up and to the left, is a
// click: a one-line text at the press point.
TEST_F(TextToolTest, ADragRightOrDownDrawsATextBox) {
    struct Case {
        CPoint by;
        bool box;
    };
    for (const Case c : {Case{CPoint(60, 40), true}, Case{CPoint(11, 0), true}, Case{CPoint(0, 11), true},
                         Case{CPoint(10, 10), false}, Case{CPoint(-60, -40), false}}) {
        SCOPED_TRACE(testing::Message() << c.by.x << ", " << c.by.y);
        const CPoint from = Spot(0.4, 0.4);
        const CPoint to(from.x + c.by.x, from.y + c.by.y);
        Press(from);
        MoveTo(CPoint(from.x + c.by.x / 2, from.y + c.by.y / 2));
        MoveTo(to);
        Release(to);
        Drain();
        ASSERT_NE(Edited(), nullptr);
        CzText* text = Edited()->fnGetText();
        EXPECT_EQ(text->fnIsFrameTxt() != 0, c.box);
        const CRectd frame = text->fnGetFrameRect();
        const CPointd press = view->fnClientToDoc(from);
        EXPECT_NEAR(frame.left, press.x, 3.0);
        if (c.box) {
            const CPointd end = view->fnClientToDoc(to);
            EXPECT_NEAR(frame.right, end.x, 3.0);
            EXPECT_NEAR(frame.bottom, end.y, 3.0);
        }
        Type("\x1b");
        ASSERT_EQ(Edited(), nullptr);
        ASSERT_EQ(doc->m_objs.fnGetObjNo(), objects);
    }
}

// Finishing with commit is refused; the tool never has a selection; Insert
// switches between inserting and overwriting even with nothing edited, the
// status bar showing which while the tool is current,
// and overwriting replaces the character after the caret.
TEST_F(TextToolTest, InsertSwitchesToOverwriting) {
    EXPECT_FALSE(tool->fnFinish(TRUE));
    EXPECT_FALSE(tool->fnHasSelection(view));
    ASSERT_TRUE(tool->fnIsInsertMode());
    CVxStatusBar* bar = VxStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_nLayout, 1) << "the insert pane while the tool is current";
    EXPECT_EQ(bar->m_bOverwrite, 0);
    Key(VK_INSERT);
    EXPECT_FALSE(tool->fnIsInsertMode());
    EXPECT_EQ(bar->m_bOverwrite, 1);
    Key(VK_INSERT);
    ASSERT_TRUE(tool->fnIsInsertMode());
    EXPECT_EQ(bar->m_bOverwrite, 0);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    EXPECT_EQ(bar->m_nLayout, 0);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_TEXT));

    Click(Spot(0.7, 0.75));
    Type("abcd");
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_INSERT);
    Type("X");
    EXPECT_EQ(Chars(Edited()), "aXcd");
    Key(VK_END);
    Type("Y");
    EXPECT_EQ(Chars(Edited()), "aXcdY") << "nothing after the caret to replace";
    Key(VK_INSERT);
    Key(VK_HOME);
    Type("Z");
    EXPECT_EQ(Chars(Edited()), "ZaXcdY");
}

namespace {

const char* const kWarnFont = "Warning! Cannot find the specified font";

// One character font-checked: the face, charset and number it is stored
// with, and whether it (and its text) is marked as not realised on reading.
struct StoredChar {
    UINT code;
    const char* face;
    int number; // -2: the installed item of the face
    bool pending;
};

// The text read back with every "DejaVu Sans" of its stored form renamed
// to a face of the same length: what a document made elsewhere holds.
CObjText* ReadRenamed(CObjText* pText, const char* pszFace) {
    mfctest::Bytes bytes = mfctest::Store([&](CArchive& ar) { pText->Serialize(ar); });
    const std::string from = "DejaVu Sans";
    EXPECT_EQ(std::strlen(pszFace), from.size());
    for (size_t i = 0; i + from.size() <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], from.data(), from.size()) == 0)
            std::memcpy(&bytes[i], pszFace, from.size());
    auto* read = new CObjText;
    mfctest::Load(bytes, [&](CArchive& ar) { read->Serialize(ar); });
    return read;
}

} // namespace

// Checking a text's fonts before it is edited: installed faces are left
// (renumbered when listed under another item), missing ones take the text
// state's face at their own size, a font not realised on reading takes its
// face's substitute, and one warning is posted whenever a character was
// given another face. Codes never change, whatever their script.
TEST_F(TextToolTest, TextFontsAreCheckedAndOnlyFontsChange) {
    const int dejavu = tool->fnFindFontIndex("DejaVu Sans", ANSI_CHARSET);
    ASSERT_GE(dejavu, 0);
    // The substitute of last resort.
    ASSERT_FALSE(tool->m_fonts.empty());
    const TextFontRecord& first = tool->m_fonts.front();
    const CzFont& state = tool->fnGetTextState().font;
    const std::string stateFace = state.logFont.lfFaceName;
    ASSERT_FALSE(stateFace.empty());
    struct Case {
        const char* what;
        std::vector<StoredChar> chars;
        BOOL changed;
        // The face each character has afterwards, and its number.
        std::vector<std::string> faces;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"an installed face", {{'A', "DejaVu Sans", -2, false}}, FALSE, {"DejaVu Sans"}, {dejavu}},
        {"Cyrillic in an installed face", {{0x041F, "DejaVu Sans", -2, false}, {0x0436, "DejaVu Sans", -2, false}},
         FALSE, {"DejaVu Sans", "DejaVu Sans"}, {dejavu, dejavu}},
        {"CJK in an installed face", {{0x6F22, "DejaVu Sans", -2, false}, {0x5B57, "DejaVu Sans", -2, false}}, FALSE,
         {"DejaVu Sans", "DejaVu Sans"}, {dejavu, dejavu}},
        {"a face that is not installed", {{'A', "No Such Face", 3, false}, {0x4E2D, "No Such Face", 3, false}}, TRUE,
         {stateFace, stateFace}, {state.fontNo, state.fontNo}},
        {"an installed face under another number", {{'B', "DejaVu Sans", 57, false}}, FALSE, {"DejaVu Sans"},
         {dejavu}},
        {"a font not realised on reading", {{'C', "DejaVu Sans", 9, true}, {'D', "DejaVu Sans", -2, false}}, TRUE,
         {"DejaVu Sans", "DejaVu Sans"}, {dejavu, dejavu}},
        {"a missing face not realised on reading", {{0x0416, "No Such Face", 9, true}}, TRUE,
         {first.lf.lfFaceName}, {first.nItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes();
        CObjText text(CPointd(10, 40), TXT_ALIGN_LEFT, 100, 0);
        CzText* z = text.fnGetText();
        int at = 0;
        for (const StoredChar& s : c.chars) {
            CzFont f = texttest::Font("DejaVu Sans", 30.0, 1, 0);
            f.fontNo = dejavu;
            ASSERT_EQ(text.fnInsertChar(s.code, f, at++, 1, nullptr), 1);
        }
        // The stored descriptions as another machine would have them; a
        // face that is not here cannot be realised.
        for (int i = 0; i < z->fnGetCharNo(); ++i) {
            const StoredChar& s = c.chars[i];
            CzFont f = texttest::Font("DejaVu Sans", 30.0, 1, 0);
            std::strncpy(f.logFont.lfFaceName, s.face, LF_FACESIZE - 1);
            f.fontNo = s.number == -2 ? dejavu : s.number;
            const bool installed = std::string(s.face) == "DejaVu Sans";
            ASSERT_EQ(z->fnGetChar(i)->fnSetFont(nullptr, f), installed ? 1 : 0);
            if (s.pending) {
                z->fnGetChar(i)->fnSetFontMissing(1);
                z->fnSetFontMissing(1);
            }
        }
        BOOL changed = 2;
        ASSERT_TRUE(tool->VerifyTextFonts(&text, &changed));
        EXPECT_EQ(changed, c.changed);
        EXPECT_FALSE(z->fnIsFontMissing());
        ASSERT_EQ(z->fnGetCharNo(), static_cast<int>(c.chars.size()));
        for (int i = 0; i < z->fnGetCharNo(); ++i) {
            CzChar* ch = z->fnGetChar(i);
            EXPECT_EQ(ch->fnGetCode(), c.chars[i].code) << i;
            EXPECT_FALSE(ch->fnIsFontMissing()) << i;
            CzFont f;
            ch->fnGetFont(&f);
            EXPECT_EQ(std::string(f.logFont.lfFaceName), c.faces[i]) << i;
            EXPECT_EQ(f.fontNo, c.numbers[i]) << i;
            // The character's own size and weight stay.
            EXPECT_EQ(f.pointSize, 30.0) << i;
            EXPECT_EQ(f.bold, 1) << i;
        }
        Drain();
        const std::vector<std::string> boxes = Boxes();
        if (c.changed) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(kWarnFont, 0), 0u) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
        }
    }
    // Only a text can be checked.
    CObjText* none = nullptr;
    BOOL changed = TRUE;
    EXPECT_FALSE(tool->VerifyTextFonts(none, &changed));
    EXPECT_FALSE(changed);
}

// Texts read from a document are edited with their fonts checked: a face
// that is not installed is replaced with one warning, and Cyrillic and CJK
// texts are edited and committed with their codes as they were.
TEST_F(TextToolTest, EditingChecksTheFontsAndKeepsEveryScript) {
    const int dejavu = tool->fnFindFontIndex("DejaVu Sans", ANSI_CHARSET);
    ASSERT_GE(dejavu, 0);
    struct Case {
        const char* what;
        std::vector<UINT> codes;
        const char* face; // as stored, 11 characters
        size_t warnings;
    } cases[] = {
        {"Cyrillic", {0x041A, 0x0438, 0x043D, 0x043E}, "DejaVu Sans", 0},
        {"CJK", {0x96FB, 0x5F71}, "DejaVu Sans", 0},
        {"a face that is not installed", {'Z', 0x0436}, "Nowhere Xyz", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes();
        CObjText made(CPointd(20, 60), TXT_ALIGN_LEFT, 100, 0);
        CzFont f = texttest::Font("DejaVu Sans", 24.0);
        f.fontNo = dejavu;
        for (size_t i = 0; i < c.codes.size(); ++i)
            ASSERT_EQ(made.fnInsertChar(c.codes[i], f, static_cast<int>(i), 1, nullptr), 1);
        CObjText* text = ReadRenamed(&made, c.face);
        const int index = doc->m_objs.fnAddObj(text, nullptr);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(VxTextEditor()->fnStartEdit(text, view, index)) << testing::PrintToString(Boxes());
        Drain();
        EXPECT_EQ(Boxes().size(), c.warnings);
        CzText* edited = Edited()->fnGetText();
        for (int i = 0; i < edited->fnGetCharNo(); ++i) {
            CzFont got;
            edited->fnGetChar(i)->fnGetFont(&got);
            EXPECT_TRUE(tool->fnFindFontIndex(got.logFont.lfFaceName, got.logFont.lfCharSet) >= 0)
                << got.logFont.lfFaceName;
            EXPECT_EQ(got.pointSize, 24.0);
        }
        // A change so that the commit writes the text back.
        Key(VK_END);
        Type("!");
        ASSERT_TRUE(tool->fnFinish(FALSE));
        auto* saved = dynamic_cast<CObjText*>(doc->m_objs.fnGetObj(index));
        ASSERT_NE(saved, nullptr);
        CzText* z = saved->fnGetText();
        ASSERT_EQ(z->fnGetCharNo(), static_cast<int>(c.codes.size()) + 1);
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(z->fnGetChar(static_cast<int>(i))->fnGetCode(), c.codes[i]) << i;
        EXPECT_EQ(z->fnGetChar(static_cast<int>(c.codes.size()))->fnGetCode(), static_cast<UINT>('!'));
    }
}
