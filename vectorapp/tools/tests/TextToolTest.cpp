// The Text tool editing in place: a click on empty canvas starts a text at
// the click, typed characters and Backspace go to it with their own undo
// steps, Esc throws a new text away, finishing the tool puts it into the
// document as one step, and a click on a text object edits it again.

#include <string>

#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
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
