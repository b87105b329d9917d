// The in-place editor inside a view, driven headless as a user types,
// presses keys and clicks: caret, selection, deletion, painting, the end
// of an edit and its failures.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CView.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "vector/objects/text/CzViewTxt.h"
#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using texttest::Font;
using texttest::LastError;

// The editor with its repaint area open to the test, as a deriving view's
// own bookkeeping may set it.
class TestEditor : public CzViewTxt {
public:
    void SetRepaintArea(const CRectd& r) { repaintArea = r; }
};

// A view that hands its input to an editor, as the vector program's view
// does: every edit bracketed by the repaint area and the repaint after it.
class EditView : public CView {
public:
    TestEditor editor;
    CzFont font = Font("DejaVu Sans", 12);
    std::vector<int> charResults;
    std::vector<int> keyResults;
    int draws = 0;

    void OnDraw(CDC* pDC) override {
        ++draws;
        CRect client;
        GetClientRect(&client);
        pDC->FillSolidRect(&client, RGB(255, 255, 255));
        if (editor.fnGetText())
            editor.fnTextOut(pDC, 0, nullptr, 1);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        switch (message) {
        case WM_CHAR: {
            editor.fnPreTextOut();
            const int r = editor.fnOnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam), font, 0);
            charResults.push_back(r);
            if (r > 0)
                editor.fnOnCharPostProcess(0, 0);
            editor.fnSetCaret();
            return 0;
        }
        case WM_KEYDOWN:
            keyResults.push_back(editor.fnOnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)));
            editor.fnSetCaret();
            return 0;
        case WM_KEYUP:
            editor.fnOnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_LBUTTONDOWN: {
            CClientDC dc(this);
            editor.fnOnLButtonDown(static_cast<UINT>(wParam), pt, &dc);
            return 0;
        }
        case WM_MOUSEMOVE: {
            CClientDC dc(this);
            editor.fnOnMouseMove(static_cast<UINT>(wParam), pt, &dc);
            return 0;
        }
        case WM_LBUTTONUP: {
            CClientDC dc(this);
            editor.fnOnLButtonUp(static_cast<UINT>(wParam), pt, &dc);
            return 0;
        }
        default:
            return CView::WindowProc(message, wParam, lParam);
        }
    }
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = CreateWindowA("STATIC", "editor test", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 420, 240, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        view = new EditView; // deletes itself with its window
        ASSERT_TRUE(view->Create(nullptr, "text", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200),
                                 CWnd::FromHandle(parent), 1));
        view->SetFocus();
        ASSERT_EQ(view->editor.fnBeginEdit(&text, view), 1);
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        if (view && view->editor.fnGetText())
            view->editor.fnEndEdit(nullptr, 1);
        DestroyWindow(parent);
    }

    TestEditor& ed() { return view->editor; }
    int N() const { return text.fnGetCharNo(); }
    std::string Codes() const {
        std::string s;
        for (int i = 0; i < N(); ++i)
            s += static_cast<char>(text.fnGetChar(i)->fnGetCode());
        return s;
    }
    // The client point at the middle of character i.
    CPoint Middle(int i) const {
        const CRectd cell = text.fnGetChar(i)->fnGetCharRect();
        return CPoint(static_cast<int>((cell.left + cell.right) / 2), static_cast<int>((cell.top + cell.bottom) / 2));
    }
    // Where the caret of a position stands: after the character before it,
    // on the line's top.
    void ExpectCaretAfter(int i, const char* what) {
        double ascent = 0, height = 0;
        int line = 0;
        ASSERT_TRUE(text.fnWhichLine(&line, i));
        text.fnGetLineAscent(&ascent, line);
        text.fnGetLineHeight(&height, line);
        const CzChar* ch = text.fnGetChar(i);
        POINT caret{};
        ASSERT_TRUE(::GetCaretPos(&caret));
        EXPECT_EQ(caret.x, std::lround(ch->fnGetBasePoint().x + ch->fnGetWidth(0))) << what;
        EXPECT_EQ(caret.y, std::lround(ch->fnGetBasePoint().y - ascent)) << what;
        EXPECT_EQ(ed().fnGetCaretHeight(), std::lround(height)) << what;
    }
    kn::Surface Pixels() { return driver.Snapshot(view->m_hWnd); }
    static bool Same(const kn::Surface& a, const kn::Surface& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height())
            return false;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.Pixel(x, y) != b.Pixel(x, y))
                    return false;
        return true;
    }

    kn::TestDriver driver;
    HWND parent = nullptr;
    EditView* view = nullptr;
    CzText text{CPointd(20, 20), TXT_ALIGN_LEFT, 100, 0};
};

TEST_F(EditorTest, TypingMovesTheCaretAndTheKeysEditAroundIt) {
    driver.PressKey(VK_RETURN);
    EXPECT_EQ(N(), 0) << "a carriage return into an empty text is ignored";
    ASSERT_EQ(view->charResults, std::vector<int>{0});

    driver.Type("a");
    ASSERT_EQ(N(), 1);
    EXPECT_EQ(ed().fnGetCaretPosition(), 0.5f);
    ExpectCaretAfter(0, "after the first letter");

    driver.Type("bcdef");
    EXPECT_EQ(Codes(), "abcdef");
    EXPECT_EQ(ed().fnGetCaretPosition(), 5.5f);
    ExpectCaretAfter(5, "after six letters");

    driver.PressKey(VK_LEFT);
    driver.PressKey(VK_LEFT);
    EXPECT_EQ(ed().fnGetCaretPosition(), 3.5f);
    ExpectCaretAfter(3, "two to the left");
    // Right with a repeat of 5 stops after the last character.
    EXPECT_EQ(ed().fnOnKeyDown(VK_RIGHT, 5, 0), 1);
    EXPECT_EQ(ed().fnGetCaretPosition(), N() - 0.5f);

    // Delete three, two before the end: the last two go.
    driver.PressKey(VK_LEFT);
    driver.PressKey(VK_LEFT);
    EXPECT_EQ(ed().fnGetCaretPos(), 4);
    EXPECT_EQ(ed().fnOnDeleteKey(3, 0, 1), 1);
    EXPECT_EQ(Codes(), "abcd");

    // Backspace removes the character before the caret; at the start it
    // does nothing and says so.
    driver.PressKey(VK_BACK);
    EXPECT_EQ(Codes(), "abc");
    ExpectCaretAfter(2, "after a backspace");
    driver.PressKey(VK_HOME);
    EXPECT_EQ(ed().fnGetCaretPosition(), 0.0f) << "home goes to the line's first character";
    driver.PressKey(VK_HOME, kn::TestDriver::Control);
    EXPECT_EQ(ed().fnGetCaretPosition(), -0.5f);
    view->keyResults.clear();
    driver.PressKey(VK_BACK);
    EXPECT_EQ(view->keyResults, std::vector<int>{0});
    EXPECT_EQ(Codes(), "abc");

    // Typed at the start; end goes after the last character.
    driver.Type("X");
    EXPECT_EQ(Codes(), "Xabc");
    driver.PressKey(VK_END);
    EXPECT_EQ(ed().fnGetCaretPosition(), 3.5f);
    driver.SaveSnapshot(view->m_hWnd, "vectext-editor-typed.png");
}

TEST_F(EditorTest, LinesAndTheCaretOfAnEmptyLastLine) {
    driver.Type("ab");
    driver.PressKey(VK_RETURN);
    driver.Type("cd");
    ASSERT_EQ(text.fnGetTotalLines(), 2);
    EXPECT_EQ(Codes(), "ab\rcd");
    // Up lands on the first line, before its carriage return at most.
    driver.PressKey(VK_UP);
    int line = -1;
    text.fnWhichLine(&line, ed().fnGetCaretPos());
    EXPECT_EQ(line, 0);
    EXPECT_LE(ed().fnGetCaretPos(), 2);
    driver.PressKey(VK_DOWN);
    text.fnWhichLine(&line, std::min(ed().fnGetCaretPos(), N() - 1));
    EXPECT_EQ(line, 1);

    // A closing carriage return: the caret on the empty line below, at the
    // text's left.
    driver.PressKey(VK_END, kn::TestDriver::Control);
    driver.PressKey(VK_RETURN);
    ASSERT_EQ(text.fnGetChar(N() - 1)->fnGetCode(), static_cast<UINT>('\r'));
    POINT caret{};
    ASSERT_TRUE(::GetCaretPos(&caret));
    double height = 0;
    text.fnGetLineHeight(&height, 1);
    const CzChar* c = text.fnGetChar(3);
    double ascent = 0;
    text.fnGetLineAscent(&ascent, 1);
    EXPECT_EQ(caret.x, std::lround(text.fnGetChar(0)->fnGetBasePoint().x));
    EXPECT_EQ(caret.y, std::lround(c->fnGetBasePoint().y - ascent + height));
}

TEST_F(EditorTest, MouseSelectionShiftClickAndTheHighlight) {
    driver.Type("abcdefgh");
    driver.PumpUntilIdle();
    const kn::Surface plain = Pixels();

    // A click puts the caret; a release on the same index leaves no
    // selection.
    driver.Click(view->m_hWnd, Middle(1).x, Middle(1).y);
    EXPECT_EQ(ed().fnHaveSelection(), 0);
    EXPECT_EQ(ed().fnGetSelAnchor(), -1.0f);
    const float caret = ed().fnGetCaretPosition();
    EXPECT_NEAR(caret, 1.0f, 0.5f);

    // Shift+click extends from the caret.
    driver.KeyDown(VK_SHIFT);
    ed().fnOnLButtonDown(MK_SHIFT | MK_LBUTTON, Middle(5), nullptr); // no DC: nothing happens
    EXPECT_EQ(ed().fnHaveSelection(), 0);
    {
        CClientDC dc(view);
        EXPECT_NE(ed().fnOnLButtonDown(MK_SHIFT | MK_LBUTTON, Middle(5), &dc), 0);
        ed().fnOnLButtonUp(MK_SHIFT, Middle(5), &dc);
    }
    driver.KeyUp(VK_SHIFT);
    ASSERT_EQ(ed().fnHaveSelection(), 1);
    EXPECT_EQ(ed().fnGetSelAnchor(), caret);
    EXPECT_EQ(ed().fnGetSelectStart(), static_cast<int>(caret + 0.5f));
    EXPECT_GE(ed().fnGetSelectEnd(), 4);
    const kn::Surface selected = Pixels();
    EXPECT_FALSE(Same(plain, selected)) << "the selection is shown inverted";
    driver.SaveSnapshot(view->m_hWnd, "vectext-editor-selected.png");

    // A plain click un-highlights first: the pixels are as before.
    driver.Click(view->m_hWnd, Middle(7).x, Middle(7).y);
    EXPECT_EQ(ed().fnHaveSelection(), 0);
    EXPECT_TRUE(Same(plain, Pixels())) << "showing and hiding the selection changes no pixel";

    // A drag selects; typing replaces the selection.
    driver.DragAlong(view->m_hWnd, {Middle(1), Middle(2), Middle(3)});
    ASSERT_EQ(ed().fnHaveSelection(), 1);
    driver.Type("Z");
    EXPECT_EQ(Codes().substr(0, 2), "aZ");
    EXPECT_EQ(ed().fnHaveSelection(), 0);
}

TEST_F(EditorTest, AFailedInsertionIsForgottenAndTheNextKeyGoesInAsTyped) {
    driver.Type("abcd");
    // Select "bc" with Shift and the arrows, then type in a font that
    // cannot be made.
    driver.PressKey(VK_LEFT);
    driver.KeyDown(VK_SHIFT);
    driver.PressKey(VK_LEFT);
    driver.PressKey(VK_LEFT);
    driver.KeyUp(VK_SHIFT);
    ASSERT_EQ(ed().fnHaveSelection(), 1);
    EXPECT_EQ(ed().fnGetSelectStart(), 1);
    EXPECT_EQ(ed().fnGetSelectEnd(), 2);
    CzFont bad = view->font;
    bad.pointSize = 0;
    EXPECT_EQ(ed().fnOnChar('x', 1, 0, bad, 0), -1);
    EXPECT_EQ(Codes(), "ad") << "the selection went before the insertion failed";
    view->charResults.clear();
    driver.Type("y");
    EXPECT_EQ(view->charResults, std::vector<int>{1});
    EXPECT_EQ(Codes(), "ayd") << "the failed character does not stand in for the next key";
    // Without a selection an unspecified font is refused before anything
    // is made.
    EXPECT_EQ(ed().fnOnChar('z', 1, 0, bad, 0), 0);
    EXPECT_EQ(Codes(), "ayd");
}

TEST_F(EditorTest, EndingTheEditBuildsOutlinesAndDetaches) {
    driver.Type("Kin");
    EXPECT_FALSE(text.fnIsPathsValid());
    ASSERT_EQ(ed().fnEndEdit(nullptr, 0), 1);
    EXPECT_TRUE(text.fnIsPathsValid());
    for (int i = 0; i < N(); ++i)
        EXPECT_TRUE(text.fnGetChar(i)->fnIsPathsBuilt()) << i;
    EXPECT_EQ(ed().fnGetText(), nullptr);
    EXPECT_EQ(ed().fnGetTextoutRect(), CRect(0, 0, 0, 0));
    // Keys reach no text now.
    view->charResults.clear();
    driver.Type("x");
    EXPECT_EQ(view->charResults, std::vector<int>{0});
    EXPECT_EQ(N(), 3);
    // Ending again is an error.
    EXPECT_EQ(ed().fnEndEdit(nullptr, 0), 0);
    EXPECT_EQ(LastError(), (texttest::ErrorRecord{5800, 19346, 1, 0}));
}

TEST_F(EditorTest, DestroyingAnEditorMidEditLeavesTheTextToItsOwner) {
    driver.Type("abc");
    ed().fnEndEdit(nullptr, 1);
    auto other = std::make_unique<CzViewTxt>();
    ASSERT_EQ(other->fnBeginEdit(&text, view), 1);
    other->fnOnChar('d', 1, 0, view->font, 0);
    other.reset();
    // The text is the test's: still whole (the new edit typed at its
    // start), and still usable.
    EXPECT_EQ(Codes(), "dabc");
    EXPECT_EQ(text.fnInsertChar('e', view->font, 4, 1, nullptr, 0), 1);
    EXPECT_EQ(Codes(), "dabce");
}

// Lines 0 and 1 of "ab", CR, "cd" in the view, at line spacing 150.
TEST_F(EditorTest, DirtyLinesAreErasedInBandsAcrossTheRepaintArea) {
    driver.Type("ab");
    driver.PressKey(VK_RETURN);
    driver.Type("cd");
    textStyle spacing{};
    spacing.lineSpacing = 150;
    ASSERT_EQ(text.fnSetTextAction(TXT_ACTION_LINESPACING, spacing), 1);
    ASSERT_EQ(text.fnGetTotalLines(), 2);
    double a0 = 0, d0 = 0, a1 = 0, d1 = 0;
    text.fnGetLineAscent(&a0, 0);
    text.fnGetLineDescent(&d0, 0);
    text.fnGetLineAscent(&a1, 1);
    text.fnGetLineDescent(&d1, 1);
    const double base0 = text.fnGetChar(0)->fnGetBasePoint().y, base1 = text.fnGetChar(3)->fnGetBasePoint().y;
    ed().fnPreTextOut();
    const CRectd area = ed().fnGetRepaintArea();
    ASSERT_GT(area.left, 0.0) << "the band then starts at 0";

    CRect client;
    view->GetClientRect(&client);
    auto brush = [&](int fromLine, std::vector<int> dirty) {
        for (int l = 0; l < 2; ++l)
            text.fnGetLine(l)->dirty = dirty[static_cast<size_t>(l)];
        CClientDC dc(view);
        dc.FillSolidRect(&client, RGB(0, 0, 0));
        EXPECT_EQ(ed().fnBrushDirtyRgn(&dc, fromLine), 1);
        return Pixels();
    };
    const int right = static_cast<int>(std::lround(area.right));
    // The second line's band reaches up by half its height (the spacing's
    // gap), to the first line's bottom, and across from 0 to the area's right.
    const int top1 = static_cast<int>(std::lround(base1 - a1 - (a1 + d1) * 0.5));
    const int bottom1 = static_cast<int>(std::lround(base1 + d1));
    ASSERT_EQ(top1, std::lround(base0 + d0));
    struct Probe {
        int x, y;
        bool white;
    };
    const std::vector<Probe> second = {
        {0, top1, true},           {right - 1, bottom1 - 1, true}, {right + 1, (top1 + bottom1) / 2, false},
        {0, bottom1 + 1, false},   {0, top1 - 1, false},           {10, static_cast<int>(base0 - a0 / 2), false},
    };
    kn::Surface pixels = brush(0, {0, 1});
    for (const Probe& p : second)
        EXPECT_EQ(pixels.Pixel(p.x, p.y), p.white ? 0xFFFFFFu : 0u) << p.x << ", " << p.y;
    // The first line, dirty as well, has a band of its own from its top.
    pixels = brush(0, {1, 1});
    EXPECT_EQ(pixels.Pixel(0, static_cast<int>(std::lround(base0 - a0))), 0xFFFFFFu);
    EXPECT_EQ(pixels.Pixel(0, static_cast<int>(std::lround(base0 - a0)) - 1), 0u);
    // Lines before the first one asked for are left alone.
    pixels = brush(1, {1, 0});
    EXPECT_EQ(pixels.Pixel(10, static_cast<int>(base0)), 0u);
    // Without a repaint area the band runs from 0 to 0: nothing.
    ed().fnClearCacheDirtyRect();
    pixels = brush(0, {1, 1});
    EXPECT_EQ(pixels.Pixel(10, static_cast<int>(base1)), 0u);
    EXPECT_EQ(ed().fnBrushDirtyRgn(nullptr, 0), 0);
    EXPECT_EQ(LastError(), (texttest::ErrorRecord{3200, 19346, 4, 0}));
}

TEST_F(EditorTest, TheFrameOutlineOfAFrameTextIsDrawnInvertibly) {
    driver.Type("ab");
    // A point text has no frame to show.
    const kn::Surface before = Pixels();
    {
        CClientDC dc(view);
        ed().fnDrawCurRect(&dc, nullptr);
    }
    EXPECT_TRUE(Same(before, Pixels()));
    ed().fnEndEdit(nullptr, 1);

    CzText framed(CRectd(10, 10, 110, 60), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(framed.fnInsertString("Kin", view->font, 0, nullptr), 1);
    ASSERT_EQ(ed().fnBeginEdit(&framed, view), 1);
    CClientDC dc(view);
    CRect client;
    view->GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    const kn::Surface white = Pixels();
    const CRect ignored(0, 0, 1, 1);
    ed().fnDrawCurRect(&dc, &ignored);
    const kn::Surface outlined = Pixels();
    // The frame widened by 2 to the left and right, (8, 10) to (112, 60),
    // in the grey pen exclusive-or'd onto white; inside and outside unchanged.
    struct Probe {
        int x, y;
        uint32_t pixel;
    };
    for (const Probe& p : {Probe{8, 35, 0x808080}, Probe{112, 35, 0x808080}, Probe{60, 10, 0x808080},
                           Probe{60, 60, 0x808080}, Probe{7, 35, 0xFFFFFF}, Probe{113, 35, 0xFFFFFF},
                           Probe{60, 9, 0xFFFFFF}, Probe{60, 61, 0xFFFFFF}, Probe{60, 35, 0xFFFFFF}})
        EXPECT_EQ(outlined.Pixel(p.x, p.y), p.pixel) << p.x << ", " << p.y;
    // Drawn again it is gone.
    ed().fnDrawCurRect(&dc, nullptr);
    EXPECT_TRUE(Same(white, Pixels()));
    ed().fnEndEdit(nullptr, 1);
}

// A character typed at the end of the last line leaves the text's left,
// top and bottom where they were: when the repaint area says so, only the
// caret's line is painted again, without invalidating the view.
TEST_F(EditorTest, ACharacterThatKeepsTheTextsTopAndBottomRepaintsFromTheCaret) {
    driver.Type("ab");
    driver.PressKey(VK_RETURN);
    driver.Type("cd");
    driver.PumpUntilIdle();
    // Blank pixels near the top left of each line: above the ink of "a"
    // and of "c".
    double a0 = 0, a1 = 0, d1 = 0;
    text.fnGetLineAscent(&a0, 0);
    text.fnGetLineAscent(&a1, 1);
    text.fnGetLineDescent(&d1, 1);
    const int x = static_cast<int>(text.fnGetChar(0)->fnGetBasePoint().x) + 1;
    const int base1 = static_cast<int>(text.fnGetChar(3)->fnGetBasePoint().y);
    const int line0y = static_cast<int>(text.fnGetChar(0)->fnGetBasePoint().y - a0) + 2;
    const int line1y = static_cast<int>(base1 - a1) + 2;
    CRect client;
    view->GetClientRect(&client);
    auto scribble = [&] {
        CClientDC dc(view);
        dc.FillSolidRect(&client, RGB(0, 0, 0));
    };
    auto type = [&](UINT ch) {
        ASSERT_EQ(ed().fnOnChar(ch, 1, 0, view->font, 0), 1);
        ed().fnOnCharPostProcess(0, 0);
        driver.PumpUntilIdle();
    };

    scribble();
    ed().SetRepaintArea(text.fnGetTextoutRect());
    const int draws = view->draws;
    type('e');
    EXPECT_EQ(view->draws, draws) << "no invalidation";
    const kn::Surface quick = Pixels();
    EXPECT_EQ(quick.Pixel(x, line0y), 0u) << "the line above is not painted again";
    EXPECT_EQ(quick.Pixel(x, line1y), 0xFFFFFFu) << "the caret's line is";
    // The caret's line holds what a full repaint draws there.
    ed().fnTextOut(nullptr, 0, nullptr, 1);
    const kn::Surface full = Pixels();
    EXPECT_EQ(full.Pixel(x, line0y), 0xFFFFFFu);
    for (int y = static_cast<int>(base1 - a1) + 1; y < base1 + d1 - 1; ++y)
        for (int px = 0; px < client.Width(); ++px)
            ASSERT_EQ(quick.Pixel(px, y), full.Pixel(px, y)) << px << ", " << y;

    // The usual bracket grows the repaint area by the inflate range: the
    // text's rectangle differs from it, and the whole view is painted again.
    scribble();
    ed().fnPreTextOut();
    type('f');
    EXPECT_GT(view->draws, draws);
    EXPECT_EQ(Pixels().Pixel(x, line0y), 0xFFFFFFu);
    EXPECT_EQ(Codes(), "ab\rcdef");
}

TEST(EditorMapping, BaseMappingInflateRangeAndErrors) {
    CzViewTxt ed;
    EXPECT_EQ(ed.fnDocToClient(CRectd(0.4, 0.4, 10.6, 20.2)), CRect(0, 0, 11, 21));
    EXPECT_EQ(ed.fnDocToClient(CPointd(2.5, -2.5)), CPoint(3, -3)) << "halves away from zero";
    EXPECT_EQ(ed.fnClientToDoc(CRect(1, 2, 11, 22)), CRectd(1, 2, 10, 21));
    EXPECT_EQ(ed.fnGetZoomRatio(), 1);
    EXPECT_EQ(ed.fnGetTextoutRect(), CRect(0, 0, 0, 0));

    struct Case {
        double points;
        double want;
    };
    for (const Case c : {Case{12, 14.0}, Case{72, 0.35 * 72}, Case{40, 14.0}}) {
        CzText t;
        ASSERT_EQ(t.fnInsertString("ab\r\ncd", Font("DejaVu Sans", c.points), 0, nullptr), 1);
        EXPECT_DOUBLE_EQ(gfnGetInflateRange(&t), c.want) << c.points;
    }
    // The largest of the lines' last characters counts.
    CzText mixed;
    ASSERT_EQ(mixed.fnInsertString("a\r\nb", Font("DejaVu Sans", 10), 0, nullptr), 1);
    ASSERT_EQ(mixed.fnInsertString("c", Font("DejaVu Sans", 60), 4, nullptr), 1);
    EXPECT_DOUBLE_EQ(gfnGetInflateRange(&mixed), 0.35 * 60);

    CzText t;
    EXPECT_EQ(ed.fnBeginEdit(&t, nullptr), 0);
    EXPECT_EQ(LastError(), (texttest::ErrorRecord{3200, 19346, 0, 0}));
    EXPECT_EQ(ed.fnEndEdit(nullptr, 0), 0);
    EXPECT_EQ(LastError(), (texttest::ErrorRecord{5800, 19346, 1, 0}));
    EXPECT_EQ(ed.fnOnChar('a', 1, 0, Font("DejaVu Sans", 12), 0), 0) << "not editing";
    CPointd pt;
    EXPECT_EQ(ed.fnGetCharTopLeft(&pt, 0, nullptr), 0);
    EXPECT_EQ(LastError(), (texttest::ErrorRecord{5800, 19346, 5, 0}));
}

} // namespace
