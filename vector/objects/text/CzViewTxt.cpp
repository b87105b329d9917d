// The in-place text editor: caret, selection, keys, typed characters, mouse
// and painting over the text's layout.

#include "vector/objects/text/CzViewTxt.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <string>

#include "platform/gdi/Text.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CView.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "vector/objects/text/CFontObj.h"
#include "vector/objects/text/TextInternal.h"

// Edits a CzText in place inside a view: key, character and mouse input moves the caret and
// selection or changes the text, and GDI calls paint the result. fnBeginEdit attaches the text and
// the view, which the other methods need, and fnEndEdit detaches them. Caret and selection
// positions are floats: -0.5 stands before the first character and i + 0.5 behind character i. A
// deletion records the old extent in repaintArea before the text shrinks, then recalculates and
// repaints; typed characters are inserted by fnOnChar and painted by fnOnCharPostProcess. The
// dirty flags of the lines tell fnTextOut what to draw, invertRgn holds the highlighted area, and
// paintEnabled blocks painting while the window is being invalidated.
IMPLEMENT_DYNAMIC(CzViewTxt, CObject)

namespace {

using vectext::kModuleEditor;

int EditorFail(int nCode, int nFunction) {
    return vectext::Fail(nCode, kModuleEditor, nFunction, 0);
}

// Numbers passed to vectext::Fail to tell which editor function failed.
enum EditorFunction { kBegin = 0, kEnd = 1, kRegion = 2, kTextOut = 3, kBand = 4, kTopLeft = 5, kFont = 6 };

// Halves away from zero.
int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// The character whose insertion failed and is still to be made (0: none).
// The editor forgets it at once: a failed keystroke must not replace the
// ones after it.
UINT g_pendingChar = 0;

// First and last character of a line; false for a line the text lacks.
bool LineChars(const CzText* t, int line, int* pFirst, int* pLast) {
    if (line < 0 || line >= t->fnGetTotalLines())
        return false;
    // A line stores word indices and a word stores character indices, so the range takes two
    // lookups: the first character of the first word and the last character of the last word.
    const CzLine* l = t->fnGetLine(line);
    *pFirst = t->fnGetWord(l->first)->first;
    *pLast = t->fnGetWord(l->last)->last;
    return true;
}

bool LineOf(const CzText* t, int i, int* pLine) {
    return t->fnWhichLine(pLine, i) != 0;
}

// The largest point size among the last characters of the lines (each
// truncated to whole points when asked), at least 40.
double LargestLineEndSize(const CzText* t, bool bTruncate) {
    // The floor of 40 also serves as the result for a null text or one without lines.
    double largest = 40.0;
    for (int l = 0; t && l < t->fnGetTotalLines(); ++l) {
        int first = 0, last = 0;
        if (!LineChars(t, l, &first, &last))
            continue;
        CzFont font;
        t->fnGetChar(last)->fnGetFont(&font);
        largest = std::max(largest, bTruncate ? std::trunc(font.pointSize) : font.pointSize);
    }
    return largest;
}

} // namespace

// Margin around the text area that fnPreTextOut records. With the floor of 40 points it is at
// least 14 units; a line ending in a 100-point character gives 35.
double gfnGetInflateRange(CzText* pText) {
    return 0.35 * LargestLineEndSize(pText, false);
}

CzViewTxt::CzViewTxt() {
    framePen.CreatePen(PS_SOLID, 1, RGB(0x7F, 0x7F, 0x7F));
}

CzViewTxt::~CzViewTxt() {
    // Ending without paths needs no device context, and it passes an empty rectangle on, so
    // nothing in the window is invalidated from here.
    if (text)
        fnEndEdit(nullptr, 1);
    text = nullptr;
    view = nullptr;
}

// Mapping --------------------------------------------------------------

CRectd CzViewTxt::fnClientToDoc(const CRect& rect) {
    // Windows rectangles exclude their right and bottom edge, document rectangles include them,
    // hence the minus 1. fnDocToClient adds it back: client 10..20 becomes 10..19 and returns as
    // 10 + 9 + 1 = 20.
    return CRectd(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
}

CPointd CzViewTxt::fnClientToDoc(const CPoint& pt) {
    return CPointd(pt.x, pt.y);
}

CRect CzViewTxt::fnDocToClient(const CRectd& rect) {
    // Width and height are rounded apart from the corner, so the pixel size does not depend on
    // where the rectangle lies. Because of the added 1, a rectangle of zero size still covers one
    // pixel.
    const int left = Round(rect.left), top = Round(rect.top);
    return CRect(left, top, left + Round(rect.Width()) + 1, top + Round(rect.Height()) + 1);
}

CPoint CzViewTxt::fnDocToClient(const CPointd& pt) {
    return CPoint(Round(pt.x), Round(pt.y));
}

int CzViewTxt::fnGetZoomRatio() {
    return 1;
}

// A ratio above 1 enlarges and one below -1 reduces: 3 turns 20 into 60, and -4 turns it into 5.
// Ratios from -1 to 1 leave the value as it is.
double CzViewTxt::Zoomed(double v) {
    const int r = fnGetZoomRatio();
    if (r > 1)
        return v * r;
    if (r < -1)
        return v / -r;
    return v;
}

// Leaves the font description unchanged; fnCreateFont calls it after scaling the height and before
// creating the font.
int CzViewTxt::fnTxformLF(LOGFONTA*) {
    return 1;
}

// Leaves the point unchanged; it is applied to a character's top left corner just before the
// conversion to client pixels.
int CzViewTxt::fnTxformBasePt(CPointd*) {
    return 1;
}

// Beginning and ending -------------------------------------------------

int CzViewTxt::fnBeginEdit(CzText* pText, CView* pView) {
    if (!pText || !pView)
        return EditorFail(vectext::kErrArgument, kBegin);
    // Must come before the view is replaced, because hiding the caret uses the window of the view
    // held so far.
    fnHideCaret();
    // Both pointers are borrowed: ending the edit clears them and deletes neither object.
    text = pText;
    view = pView;
    shiftAnchor = -1.0f;
    caretPos = -0.5f;
    repaintArea = CRectd();
    ::SetRectEmpty(&textoutClientRect);
    paintEnabled = 1;
    fnResetSelection();
    for (int l = 0; l < text->fnGetTotalLines(); ++l)
        text->fnGetLine(l)->dirty = 1;
    // Runs after the reset of repaintArea above, since fnPreTextOut stores the text's current
    // extent there for the first repaint.
    fnCalcTextoutRect();
    fnPreTextOut();
    return 1;
}

// Makes the text's paths unless bNoPaths is set, using the given context or a temporary one on the
// view. A failure to make them gives the result 0, but the edit is ended all the same.
int CzViewTxt::fnEndEdit(CDC* pDC, int bNoPaths) {
    if (!text)
        return EditorFail(vectext::kErrException, kEnd);
    fnHideCaret();
    int result = 1;
    if (!bNoPaths) {
        if (pDC) {
            result = text->fnGetPath(pDC) ? 1 : 0;
        } else {
            CClientDC dc(view);
            result = text->fnGetPath(&dc) ? 1 : 0;
        }
    }
    repaintArea = CRectd();
    fnResetSelection();
    invertRgn.DeleteObject();
    {
        CWaitCursor wait;
        // With bNoPaths the rectangle is empty and fnInvalidateRect returns at once. The call has
        // to precede the clearing of view, which it needs.
        RECT rect = bNoPaths ? RECT{0, 0, 0, 0} : textoutClientRect;
        fnInvalidateRect(&rect, 1, 1);
    }
    text = nullptr;
    view = nullptr;
    return result;
}

// Selection ------------------------------------------------------------

int CzViewTxt::fnHaveSelection() const {
    // An anchor of -1 means no selection. The two ends must also lie more than 0.4 apart, so the
    // smallest step of half a character counts.
    return text && N() > 0 && selAnchor != -1.0f && std::fabs(selAnchor - selEnd) > 0.4f;
}

int CzViewTxt::fnGetSelectStart() const {
    // Adding 0.5 and truncating turns a position into the index of the character behind it: -0.5
    // gives 0, and both 2.5 and 3.0 give 3.
    return static_cast<int>(std::min(selAnchor, selEnd) + 0.5f);
}

int CzViewTxt::fnGetSelectEnd() const {
    // The result is the last selected character, inclusive. Anchor -0.5 and end 2.5 give a = 0 and
    // b = 3, so characters 0 to 2 are selected; swapping the two ends gives the same range.
    const int a = static_cast<int>(std::min(selAnchor, selEnd) + 0.5f);
    const int b = static_cast<int>(std::max(selAnchor, selEnd) + 0.5f);
    return std::max(0, a == b ? b : b - 1);
}

// Builds the area covered by the selection from a to b as a union of one rectangle per line. The
// region exists afterwards even when it is empty, so callers can combine or invert it without a
// check.
int CzViewTxt::fnGetInvertRgn(CRgn& rgn, float a, float b) {
    rgn.DeleteObject();
    rgn.CreateRectRgn(0, 0, 0, 0);
    // The test against -0.5 also catches the -1 that marks a missing anchor.
    if (!text || a < -0.5f || a == b || N() == 0)
        return 1;
    const float lo = std::min(a, b), hi = std::max(a, b);
    const int s = static_cast<int>(lo + 0.5f);
    const int hiIndex = static_cast<int>(hi + 0.5f);
    // From -0.5 to 2.5, s is 0, hiIndex is 3 and e is 2, the last covered character. A range that
    // reaches the end of the text has hiIndex equal to N(), and e becomes N() - 1.
    const int e = std::min(N() - 1, std::max(0, hiIndex == s ? hiIndex : hiIndex - 1));
    if (s > e || s >= N())
        return 1;
    int lineS = 0, lineE = 0;
    if (!LineOf(text, s, &lineS) || !LineOf(text, e, &lineE))
        return 1;
    int from = s;
    for (int l = lineS; l <= lineE; ++l) {
        int first = 0, last = 0;
        if (!LineChars(text, l, &first, &last))
            break;
        // On the first line this keeps the start of the selection; on later lines it is the line's
        // first character.
        from = std::max(from, first);
        double ascent = 0, descent = 0;
        text->fnGetLineAscent(&ascent, l);
        text->fnGetLineDescent(&descent, l);
        const CzChar* start = text->fnGetChar(from);
        double right = 0, edgeY = 0;
        // Lines before the last one are covered up to the right edge of their final character; the
        // last line stops at the end of the selection.
        if (l < lineE) {
            const CzChar* lastCh = text->fnGetChar(last);
            right = lastCh->fnGetBasePoint().x + lastCh->fnGetWidth(0);
            edgeY = lastCh->fnGetBasePoint().y;
        } else {
            const CzChar* edge = text->fnGetChar(e);
            // The width is left out when hiIndex equals e, because both ends then fall before the
            // same character. The piece has no width in that case and is dropped below.
            right = edge->fnGetBasePoint().x + (hiIndex != e ? edge->fnGetWidth(0) : 0.0);
            edgeY = edge->fnGetBasePoint().y;
        }
        const CPoint tl = fnDocToClient(CPointd(start->fnGetBasePoint().x, start->fnGetBasePoint().y - ascent));
        const CPoint br = fnDocToClient(CPointd(right, edgeY + descent));
        if (br.x > tl.x && br.y > tl.y) {
            CRgn piece;
            piece.CreateRectRgn(tl.x, tl.y, br.x, br.y);
            rgn.CombineRgn(&rgn, &piece, RGN_OR);
        }
        from = last + 1;
    }
    return 1;
}

// Brings the highlight on screen in line with the current selection by inverting just the pixels
// that differ, which avoids flicker while dragging. invertRgn must match what is shown, or the
// difference would invert the wrong pixels.
int CzViewTxt::fnCalcSelectedRgn(CDC* pDC) {
    RECT shown{};
    // A highlight still on screen has to be removed even when nothing is selected any more, so the
    // early return needs both to be absent.
    const bool showing = invertRgn.m_hObject && invertRgn.GetRgnBox(&shown) != NULLREGION;
    if (!fnHaveSelection() && !showing)
        return 1;
    if (!pDC)
        return EditorFail(vectext::kErrArgument, kRegion);
    CRgn fresh;
    const int result = fnGetInvertRgn(fresh, selAnchor, selEnd);
    CRgn diff;
    diff.CreateRectRgn(0, 0, 0, 0);
    // Inverting twice restores a pixel, so the XOR of old and new suffices. If characters 0 to 2
    // are highlighted and 0 to 4 become selected, just the area of 3 and 4 is inverted.
    if (invertRgn.m_hObject)
        diff.CombineRgn(&fresh, &invertRgn, RGN_XOR);
    else
        diff.CopyRgn(&fresh);
    pDC->InvertRgn(&diff);
    invertRgn.DeleteObject();
    invertRgn.CreateRectRgn(0, 0, 0, 0);
    invertRgn.CopyRgn(&fresh);
    rgnZoom = fnGetZoomRatio();
    return result;
}

// Inverts the highlighted area a second time, which restores its pixels. This must happen before
// the selection is reset.
void CzViewTxt::Unhighlight() {
    if (invertRgn.m_hObject && view) {
        CClientDC dc(view);
        dc.InvertRgn(&invertRgn);
    }
    fnResetSelection();
    fnGetInvertRgn();
}

// Caret ------------------------------------------------------------------

int CzViewTxt::fnGetCharTopLeft(CPointd* pOut, int i, double* pHeight) {
    if (!pOut || !text || N() == 0)
        return EditorFail(vectext::kErrException, kTopLeft);
    // Positions outside the text are clamped, so index N() yields the corner of the last
    // character.
    i = std::clamp(i, 0, N() - 1);
    int line = 0;
    double ascent = 0, descent = 0;
    if (LineOf(text, i, &line)) {
        // The ascent and descent of the whole line are used, not those of the character, so the
        // caret spans the line even beside a small character.
        text->fnGetLineAscent(&ascent, line);
        text->fnGetLineDescent(&descent, line);
    }
    const CPointd& base = text->fnGetChar(i)->fnGetBasePoint();
    *pOut = CPointd(base.x, base.y - ascent);
    if (pHeight)
        *pHeight = ascent + descent;
    return 1;
}

// Works out where the caret belongs and creates a new one there, replacing the old. It also sets
// caretDocPoint, from which the up and down keys start their search.
void CzViewTxt::fnSetCaret() {
    if (!text || N() == 0 || !view)
        return;
    const int n = N();
    // Truncation keeps the two sides of a line break apart: 3.0 yields character 3 and its left
    // edge, while 2.5 yields character 2 and its right edge, which may lie on the line before.
    const int i = std::clamp(static_cast<int>(caretPos), 0, n - 1);
    double height = 0;
    fnGetCharTopLeft(&caretDocPoint, i, &height);
    if (i != fnGetCaretPos()) {
        const CzChar* ch = text->fnGetChar(i);
        if (ch->fnGetCode() != '\r') {
            caretDocPoint.x += ch->fnGetWidth(0);
        } else if (i == n - 1) {
            // The empty line after a closing carriage return.
            const CRectd frame = text->fnGetFrameRect();
            double width = 0;
            // A framed text is aligned within its frame; otherwise the widest line stands in for
            // the frame width.
            if (text->fnIsFrameTxt())
                width = frame.IsRectEmpty() ? 0.0 : frame.Width();
            else
                for (int l = 0; l < text->fnGetTotalLines(); ++l)
                    width = std::max(width, text->fnGetLineWidth(l));
            double left = text->fnIsFrameTxt() ? frame.left : text->fnGetBoundingRect().left;
            if (text->fnGetAlignment() == TXT_ALIGN_CENTER)
                left += 0.5 * width;
            else if (text->fnGetAlignment() == TXT_ALIGN_RIGHT)
                left += width;
            caretDocPoint.x = left;
            // Line spacing is a percentage: a height of 20 with a spacing of 150 puts the caret 30
            // units lower.
            caretDocPoint.y += text->fnGetLineSpacing() * 0.01 * height;
        } else {
            // A carriage return inside the text has no useful right edge, so the caret goes to the
            // start of the character after it.
            fnGetCharTopLeft(&caretDocPoint, i + 1, &height);
        }
    }
    caretHeight = Round(Zoomed(height));
    caretClientPoint = fnDocToClient(caretDocPoint);
    fnHideCaret();
    ::CreateCaret(view->m_hWnd, nullptr, 1, caretHeight);
    ::SetCaretPos(caretClientPoint.x, caretClientPoint.y);
    // Bit 1 records that a caret exists. Windows creates carets hidden, so bit 16, which calls for
    // HideCaret, is not set here.
    caretState = 1;
}

// Takes the caret away according to the bits in caretState and clears them, so calling it again
// does nothing.
void CzViewTxt::fnHideCaret() {
    if ((caretState & 16) && view)
        ::HideCaret(view->m_hWnd);
    if (caretState & 1)
        ::DestroyCaret();
    caretState = 0;
}

// Keys -------------------------------------------------------------------

int CzViewTxt::fnOnKeyDown(UINT nKey, UINT nRepeat, UINT nFlags) {
    if (!text || N() == 0)
        return 0;
    switch (nKey) {
    case VK_BACK:
        return fnOnBackKey(nRepeat, nFlags, 1);
    case VK_SHIFT:
        shiftDown = 1;
        // Remembers where Shift went down; a direction key pressed while it is held uses this
        // position as the selection's anchor.
        shiftAnchor = caretPos;
        return 1;
    case VK_DELETE:
        return fnOnDeleteKey(nRepeat, nFlags, 1);
    default:
        // The codes from VK_PRIOR to VK_DOWN are contiguous and cover the page, Home, End and
        // arrow keys.
        if (nKey >= VK_PRIOR && nKey <= VK_DOWN)
            return fnOnDirectionKey(nKey, nRepeat, nFlags);
        return 0;
    }
}

int CzViewTxt::fnOnKeyUp(UINT nKey, UINT, UINT) {
    if (nKey == VK_SHIFT) {
        shiftDown = 0;
        shiftAnchor = -1.0f;
    }
    return 0;
}

// Moves the caret position and then extends or drops the selection. It updates the highlight but
// does not place the caret on screen; that takes a call of fnSetCaret.
int CzViewTxt::fnOnDirectionKey(UINT nKey, UINT nRepeat, UINT) {
    if (nKey < VK_PRIOR || nKey > VK_DOWN || !text)
        return 0;
    if (shiftDown && selAnchor != shiftAnchor)
        selAnchor = shiftAnchor;
    const int n = N();
    const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int line = 0;
    LineOf(text, std::clamp(fnGetCaretPos(), 0, std::max(0, n - 1)), &line);
    // Moves the caret to the character nearest a point on the neighbouring line, or leaves it
    // alone if the hit test fails.
    auto probe = [&](const CPointd& pt) {
        float pos = caretPos;
        if (!text->fnHitTestChar(&pos, pt, 0))
            return;
        const int idx = static_cast<int>(pos);
        // A hit behind a carriage return would put the caret on the following line. With the
        // return at index 7, a position of 7.5 is pulled back to 6.5, in front of it.
        if (pos - idx > 0.25f && idx < n && text->fnGetChar(idx)->fnGetCode() == '\r')
            pos = idx - 0.5f;
        caretPos = pos;
    };
    // Percentage of extra spacing between lines, at least 1: a spacing of 150 gives 50, and 100 or
    // less gives 1. It pushes the probe point a little beyond the edge of the current line.
    const int p = std::max(101, text->fnGetLineSpacing()) - 100;
    switch (nKey) {
    case VK_LEFT:
    // The page keys act like the left and right arrows, moving by characters, not by screens.
    case VK_PRIOR:
        caretPos = std::max(-0.5f, caretPos - static_cast<float>(nRepeat));
        break;
    case VK_RIGHT:
    case VK_NEXT:
        caretPos = std::min(n - 0.5f, caretPos + static_cast<float>(nRepeat));
        break;
    case VK_HOME: {
        int first = 0, last = 0;
        if (ctrl)
            caretPos = -0.5f;
        else if (LineChars(text, line, &first, &last))
            caretPos = static_cast<float>(first);
        break;
    }
    case VK_END: {
        int first = 0, last = 0;
        if (ctrl)
            caretPos = n - 0.5f;
        else if (LineChars(text, line, &first, &last))
            caretPos = text->fnGetChar(last)->fnGetCode() == '\r' ? static_cast<float>(last) : last + 0.5f;
        break;
    }
    case VK_UP: {
        if (line == 0)
            return 0;
        double prevDescent = 0, height = 0;
        text->fnGetLineDescent(&prevDescent, line - 1);
        text->fnGetLineHeight(&height, line);
        // caretDocPoint is the top of the caret's line, so going up by the previous line's descent
        // and the extra share reaches into that line's characters.
        probe(CPointd(caretDocPoint.x, caretDocPoint.y - prevDescent - p * 0.01 * height));
        break;
    }
    case VK_DOWN: {
        if (line + 1 >= text->fnGetTotalLines())
            return 0;
        double height = 0, nextAscent = 0;
        text->fnGetLineHeight(&height, line);
        text->fnGetLineAscent(&nextAscent, line + 1);
        probe(CPointd(caretDocPoint.x, caretDocPoint.y + height + nextAscent + p * 0.01 * nextAscent));
        break;
    }
    default:
        break;
    }
    if (shiftDown) {
        // On the first line, Home sets the caret to 0. With the anchor at -0.5 that half step
        // would pass for a selection, so the selection is reset instead.
        if (nKey != VK_HOME || selAnchor > 0)
            selEnd = caretPos;
        else
            fnResetSelection();
    } else if (fnHaveSelection()) {
        Unhighlight();
    }
    if (view) {
        CClientDC dc(view);
        fnCalcSelectedRgn(&dc);
    }
    return 1;
}

int CzViewTxt::fnRemoveChar(int i) {
    return text ? text->fnDeleteChar(i) : 0;
}

// Accepts the two ends in either order; both characters are included in the deletion.
int CzViewTxt::fnRemoveChars(int a, int b) {
    return text ? text->fnDeleteString(std::min(a, b), std::max(a, b)) : 0;
}

// Deletes the selection, or nRepeat characters from the caret on. fnOnChar passes 0 for bRepaint,
// since the typed character that follows brings its own repaint.
int CzViewTxt::fnOnDeleteKey(UINT nRepeat, UINT, int bRepaint) {
    if (!text)
        return 0;
    // Must run before the deletion: afterwards the old, larger extent could no longer be read from
    // the text.
    fnPreTextOut();
    int ok = 0;
    if (fnHaveSelection()) {
        const int first = fnGetSelectStart(), last = fnGetSelectEnd();
        ok = fnRemoveChars(first, last);
        // Just a selection made forwards has the caret at its far end. With anchor 1.5 and end
        // 4.5, characters 2 to 4 go and the caret moves from 4.5 to 1.5; made backwards, it
        // already stands at the start.
        if (ok && selEnd > selAnchor)
            caretPos -= static_cast<float>(last - first + 1);
        caretPos = std::max(-0.5f, caretPos);
        fnResetSelection();
    } else {
        const int at = fnGetCaretPos();
        const int n = N();
        if (at >= n)
            return 0;
        // The count is cut off at the end of the text: position 3 with a count of 4 in a text of 5
        // deletes characters 3 and 4.
        const int last = std::min(at + static_cast<int>(nRepeat) - 1, n - 1);
        ok = at == last ? fnRemoveChar(at) : fnRemoveChars(at, last);
    }
    if (ok && bRepaint) {
        fnCalcTextoutRect();
        fnGetInvertRgn();
        fnTextOut(nullptr, fnGetCaretPos(), nullptr, 1);
    }
    return ok;
}

int CzViewTxt::fnOnBackKey(UINT nRepeat, UINT nFlags, int bRepaint) {
    if (!text)
        return 0;
    if (fnHaveSelection()) {
        // The count is 1 because a selection is removed as a whole, whatever the repeat count.
        fnOnKeyDown(VK_DELETE, 1, 0);
        return 1;
    }
    if (caretPos <= -0.5f)
        return 0;
    (void)nFlags;
    fnPreTextOut();
    // The characters between the new and the old caret: never one after
    // the old caret, also when fewer than the count stand before it.
    const int before = fnGetCaretPos();
    caretPos = std::max(-0.5f, caretPos - static_cast<float>(nRepeat));
    const int at = fnGetCaretPos();
    // With 2 characters before the caret and a count of 5, at is 0 and last is 1, so exactly those
    // two are deleted.
    const int last = std::min({at + static_cast<int>(nRepeat) - 1, before - 1, N() - 1});
    const int ok = at == last ? fnRemoveChar(at) : fnRemoveChars(at, last);
    if (ok) {
        fnCalcTextoutRect();
        // fnTextOut draws nothing for an empty text, so the old characters have to be erased by
        // invalidating the window.
        if (N() == 0)
            fnInvalidateDirty();
        else if (bRepaint)
            fnTextOut(nullptr, at, nullptr, 1);
    }
    return 1;
}

// Typed characters ---------------------------------------------------------

int CzViewTxt::fnOnChar(UINT nChar, UINT nRepeat, UINT nFlags, const CzFont& font, int) {
    if (!text)
        return 0;
    UINT code = nChar;
    if (g_pendingChar) {
        code = g_pendingChar;
    } else {
        // Backspace and other control keys also arrive as characters; fnOnKeyDown handles the
        // editing keys, so just return and tab pass here.
        if (code < 32 && code != '\r' && code != '\t')
            return 0;
        if (code == '\r' && N() == 0)
            return 0;
    }
    int line = 0;
    if (N() > 0 && !LineOf(text, std::clamp(fnGetCaretPos(), 0, N() - 1), &line))
        return 0;
    int at = 0;
    if (fnHaveSelection()) {
        // Read before the deletion, which resets the selection.
        at = fnGetSelectStart();
        fnOnDeleteKey(1, nFlags, 0);
    } else {
        if (font.fnIsAmbiguous())
            return 0;
        at = fnGetCaretPos();
    }
    g_pendingChar = code;
    const int repeat = std::max(1, static_cast<int>(nRepeat));
    if (!text->fnInsertChar(code, font, at, repeat, nullptr, 0)) {
        // Forgotten at once: a character that cannot be made would
        // otherwise stand in for every keystroke after it.
        g_pendingChar = 0;
        return -1;
    }
    g_pendingChar = 0;
    // The caret ends up behind the last new character: inserting 2 at index 3 gives 4.5.
    caretPos = at - 0.5f + static_cast<float>(repeat);
    return 1;
}

void CzViewTxt::fnOnCharPostProcess(int bSkipCheck, int bInvalidateFirst) {
    if (!text)
        return;
    fnGetInvertRgn();
    MSG msg;
    // While more typed characters wait in the queue the repaint is put off to the last of them, so
    // fast typing is not slowed by painting. The message itself stays queued.
    if (view && ::PeekMessageA(&msg, view->m_hWnd, WM_CHAR, WM_CHAR, PM_NOREMOVE))
        return;
    if (bInvalidateFirst)
        fnInvalidateDirty();
    if (!bSkipCheck) {
        const CRectd now = text->fnGetTextoutRect();
        if (std::fabs(now.left - repaintArea.left) < 1e-6 && std::fabs(now.top - repaintArea.top) < 1e-6 &&
            now.bottom == repaintArea.bottom) {
            fnTextOut(nullptr, fnGetCaretPos() - 1, nullptr, 0);
            fnCalcTextoutRect();
            return;
        }
    }
    if (!bInvalidateFirst)
        fnInvalidateDirty();
    fnTextOut(nullptr, 0, nullptr, 1);
    fnCalcTextoutRect();
}

// Mouse ------------------------------------------------------------------

int CzViewTxt::fnOnLButtonDown(UINT nFlags, CPoint point, CDC* pDC) {
    if (!text || !pDC)
        return 0;
    fnHideCaret();
    const CPointd pt = fnClientToDoc(point);
    int hit = 0;
    if (nFlags & MK_SHIFT) {
        // The hit test works on a copy, so a miss leaves the selection as it was.
        float end = selEnd;
        hit = text->fnHitTestChar(&end, pt, 1);
        if (hit) {
            // Without a selection, a Shift click selects from the caret to the clicked position.
            if (!fnHaveSelection())
                selAnchor = caretPos;
            selEnd = end;
            fnCalcSelectedRgn(pDC);
        }
    } else {
        // The old highlight must be inverted away while invertRgn still describes it.
        if (invertRgn.m_hObject)
            pDC->InvertRgn(&invertRgn);
        fnResetSelection();
        invertRgn.DeleteObject();
        float anchor = selAnchor;
        hit = text->fnHitTestChar(&anchor, pt, 1);
        if (hit) {
            selAnchor = anchor;
            selEnd = caretPos = anchor;
        }
        fnGetInvertRgn();
    }
    tracking = 1;
    return hit;
}

// Drags the free end of the selection along with the mouse; the caret position follows it, and the
// anchor stays where the button went down.
int CzViewTxt::fnOnMouseMove(UINT, CPoint point, CDC* pDC) {
    if (!text || !tracking)
        return 0;
    float pos = caretPos;
    if (!text->fnHitTestChar(&pos, fnClientToDoc(point), 0))
        return 0;
    const float before = selEnd;
    caretPos = selEnd = pos;
    if (before != selEnd && pDC)
        fnCalcSelectedRgn(pDC);
    return 1;
}

int CzViewTxt::fnOnLButtonUp(UINT, CPoint point, CDC* pDC) {
    if (!text || !tracking)
        return 0;
    float pos = caretPos;
    if (!text->fnHitTestChar(&pos, fnClientToDoc(point), 0))
        return 1;
    caretPos = pos;
    tracking = 0;
    selEnd = caretPos;
    if (pDC)
        fnCalcSelectedRgn(pDC);
    // Ends such as 2.5 and 3.0 lie before the same character, so a click with hardly any movement
    // leaves no selection behind.
    if (static_cast<int>(selAnchor + 0.5f) == static_cast<int>(selEnd + 0.5f))
        fnResetSelection();
    // The caret was taken away when the button went down and is created again here.
    fnSetCaret();
    return 1;
}

// Painting ---------------------------------------------------------------

void CzViewTxt::fnPreTextOut() {
    if (!text)
        return;
    CRectd r = text->fnGetTextoutRect();
    const double m = gfnGetInflateRange(text);
    repaintArea = CRectd(r.left - m, r.top - m, r.right + m, r.bottom + m);
}

CRect CzViewTxt::fnGetTextoutRect() {
    return text ? CRect(textoutClientRect) : CRect(0, 0, 0, 0);
}

// The area of a line from its first character to the right edge of its last, with the line's full
// ascent and descent. A line that does not exist gives a default CRectd.
CRectd CzViewTxt::fnGetLineDRect(int nLine) {
    int first = 0, last = 0;
    double ascent = 0, descent = 0;
    if (!text || !LineChars(text, nLine, &first, &last) || !text->fnGetLineAscent(&ascent, nLine) ||
        !text->fnGetLineDescent(&descent, nLine))
        return CRectd();
    const CzChar* a = text->fnGetChar(first);
    const CzChar* b = text->fnGetChar(last);
    return CRectd(a->fnGetBasePoint().x, a->fnGetBasePoint().y - ascent, b->fnGetBasePoint().x + b->fnGetWidth(0),
                  a->fnGetBasePoint().y + descent);
}

void CzViewTxt::fnCalcTextoutRect() {
    ::SetRectEmpty(&textoutClientRect);
    if (!text || N() == 0)
        return;
    int lastLine = 0;
    LineOf(text, N() - 1, &lastLine);
    CRect all(0, 0, 0, 0);
    for (int l = 0; l <= lastLine; ++l) {
        const CRect r = fnDocToClient(fnGetLineDRect(l));
        // UnionRect ignores empty rectangles, so starting with zeros does not stretch the result
        // to the origin.
        all.UnionRect(&all, &r);
    }
    textoutClientRect = all;
}

// Takes left and right from the character's cell but top and bottom from its line, so the
// characters of a line share one height.
CRectd CzViewTxt::fnGetCharTextoutRect(int i) {
    int line = 0;
    double ascent = 0, descent = 0;
    if (!text || i < 0 || i >= N() || !LineOf(text, i, &line))
        return CRectd();
    text->fnGetLineAscent(&ascent, line);
    text->fnGetLineDescent(&descent, line);
    const CzChar* ch = text->fnGetChar(i);
    const CRectd cell = ch->fnGetCharRect();
    return CRectd(cell.left, ch->fnGetBasePoint().y - ascent, cell.right, ch->fnGetBasePoint().y + descent);
}

// Measures the character with its real font on the given device, starting from its own ascent
// instead of the line's.
CRect CzViewTxt::fnGetCharTextoutRect(CDC* pDC, int i) {
    if (!text || !pDC || i < 0 || i >= N())
        return CRect(0, 0, 0, 0);
    const CzChar* ch = text->fnGetChar(i);
    CPointd tl(ch->fnGetCharRect().left, ch->fnGetBasePoint().y - ch->fnGetAscent());
    fnTxformBasePt(&tl);
    const CPoint p = fnDocToClient(tl);
    CRect rect(p.x, p.y, p.x, p.y + Round(Zoomed(ch->fnGetAscent() + ch->fnGetDescent())));
    CFont* pFont = fnCreateFont(ch);
    if (pFont) {
        CFont* pOld = pDC->SelectObject(pFont);
        const std::string s = vectext::Utf8OfCode(vectext::LookupCode(ch->fnGetCode()));
        // DT_CALCRECT measures without drawing, and DT_NOPREFIX has an ampersand measured as a
        // character.
        pDC->DrawText(s.c_str(), static_cast<int>(s.size()), &rect, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        pDC->SelectObject(pOld);
        delete pFont;
    }
    return rect;
}

// Returns a new font scaled to the zoom ratio, which the caller must delete, or null after
// reporting a failure.
CFont* CzViewTxt::fnCreateFont(const CzChar* pChar) {
    if (!pChar || !pChar->fnGetFontObj()) {
        EditorFail(vectext::kErrFont, kFont);
        return nullptr;
    }
    // A copy, so the scaling does not reach the font description shared through the font object.
    LOGFONTA lf = pChar->fnGetFontObj()->fnGetCzFont()->logFont;
    lf.lfHeight = Round(Zoomed(lf.lfHeight));
    fnTxformLF(&lf);
    CFont* pFont = new CFont;
    if (!pFont->CreateFontIndirect(&lf)) {
        delete pFont;
        EditorFail(vectext::kErrFont, kFont);
        return nullptr;
    }
    return pFont;
}

// Paints the dirty lines: the lot when bFull is set or nFrom is not positive, otherwise the line
// of nFrom and others already marked. While paintEnabled is 0 it does nothing and reports success.
int CzViewTxt::fnTextOut(CDC* pDC, int nFrom, const CRect* pClip, int bFull) {
    if (!paintEnabled || !text)
        return 1;
    if (N() == 0) {
        ::SetRectEmpty(&textoutClientRect);
        return 1;
    }
    // Keeps a context made here alive until the function returns; a context passed in stays with
    // the caller.
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        if (!view)
            return EditorFail(vectext::kErrNoDC, kTextOut);
        own = std::make_unique<CClientDC>(view);
        if (!own->m_hDC)
            return EditorFail(vectext::kErrNoDC, kTextOut);
        pDC = own.get();
    }
    fnHideCaret();
    const int lines = text->fnGetTotalLines();
    int fromLine = 0;
    if (bFull || nFrom <= 0) {
        for (int l = 0; l < lines; ++l)
            text->fnGetLine(l)->dirty = 1;
    } else {
        LineOf(text, std::min(nFrom, N() - 1), &fromLine);
        for (int l = 0; l < fromLine; ++l)
            if (text->fnGetLine(l)->dirty) {
                fromLine = l;
                break;
            }
        text->fnGetLine(fromLine)->dirty = 1;
    }
    int result = 1;
    // Transparent, so that the background of one character does not wipe out parts of a neighbour
    // already drawn.
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    CBrush* white = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    for (int l = fromLine; l < lines && result; ++l) {
        if (!text->fnGetLine(l)->dirty)
            continue;
        const CRect lineRect = fnDocToClient(fnGetLineDRect(l));
        pDC->FillRect(&lineRect, white);
        int first = 0, last = 0;
        LineChars(text, l, &first, &last);
        CFont* pFont = nullptr;
        const CFontObj* fontOf = nullptr;
        int rightCut = INT_MAX;
        for (int i = last; i >= first; --i) {
            const CzChar* ch = text->fnGetChar(i);
            if (ch->fnGetCode() == '\r')
                continue;
            CRect cell = fnDocToClient(fnGetCharTextoutRect(i));
            CRect grown = cell;
            // Characters can reach beyond their cell, so those within 3 pixels of the clip
            // rectangle are drawn as well.
            grown.InflateRect(3, 3);
            if (pClip && !CRect().IntersectRect(&grown, pClip))
                continue;
            // The font is kept while neighbouring characters share a font object and is recreated
            // when that changes.
            if (!pFont || fontOf != ch->fnGetFontObj()) {
                if (pFont) {
                    // GDI cannot properly delete a font that is still selected, so a stock font
                    // replaces it first.
                    pDC->SelectStockObject(SYSTEM_FONT);
                    delete pFont;
                }
                pFont = fnCreateFont(ch);
                fontOf = ch->fnGetFontObj();
                if (!pFont) {
                    result = 0;
                    break;
                }
                pDC->SelectObject(pFont);
            }
            if (ch->fnGetCode() >= 128 && ch->fnGetFontObj()->fnGetCzFont()->logFont.lfCharSet == SYMBOL_CHARSET)
                continue;
            CPointd tl(ch->fnGetCharRect().left, ch->fnGetBasePoint().y - ch->fnGetAscent());
            fnTxformBasePt(&tl);
            const CPoint origin = fnDocToClient(tl);
            const std::string s = vectext::Utf8OfCode(vectext::LookupCode(ch->fnGetCode()));
            // Without given tab stops Windows uses its default spacing; passing origin.x makes a
            // tab expand from the character's own position.
            pDC->TabbedTextOut(origin.x, origin.y, s.c_str(), static_cast<int>(s.size()), 0, nullptr, origin.x);
            rightCut = origin.x;
        }
        (void)rightCut;
        if (pFont) {
            pDC->SelectStockObject(SYSTEM_FONT);
            delete pFont;
        }
    }
    pDC->SetBkMode(oldMode);
    for (int l = 0; l < lines; ++l)
        text->fnGetLine(l)->dirty = 0;
    if (bFull) {
        fnGetInvertRgn();
        // Filling the lines with white erased the highlight, so a full repaint has to invert the
        // selected area again.
        pDC->InvertRgn(&invertRgn);
        repaintArea = CRectd();
    }
    // A caret belongs to the window with the keyboard focus, so it is not created when another
    // window has it.
    if (view && ::GetFocus() == view->m_hWnd)
        fnSetCaret();
    return result;
}

// Clears a white band behind each dirty line from nFromLine on, as wide as repaintArea reaches.
// The dirty flags stay set, so fnTextOut can still draw the lines.
int CzViewTxt::fnBrushDirtyRgn(CDC* pDC, int nFromLine) {
    if (!pDC)
        return EditorFail(vectext::kErrArgument, kBand);
    if (!text)
        return 0;
    CBrush* white = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // An empty repaintArea makes both edges 0, which leaves the bands without width.
    const double left = repaintArea.IsRectEmpty() ? 0.0 : std::min(repaintArea.left, 0.0);
    const double right = repaintArea.IsRectEmpty() ? 0.0 : std::max(repaintArea.right, 0.0);
    for (int l = std::max(0, nFromLine); l < text->fnGetTotalLines(); ++l) {
        if (!text->fnGetLine(l)->dirty)
            continue;
        int first = 0, last = 0;
        double ascent = 0, descent = 0;
        LineChars(text, l, &first, &last);
        text->fnGetLineAscent(&ascent, l);
        text->fnGetLineDescent(&descent, l);
        const double y = text->fnGetChar(first)->fnGetBasePoint().y;
        double top = y - ascent;
        if (l > 0)
            top -= (ascent + descent) * (text->fnGetLineSpacing() * 0.01 - 1);
        const CPoint a = fnDocToClient(CPointd(left, top));
        const CPoint b = fnDocToClient(CPointd(right, y + descent));
        const CRect band(a.x, a.y, b.x, b.y);
        pDC->FillRect(&band, white);
    }
    return 1;
}

// Draws the outline of a framed text, 2 units wider on each side. It is drawn by XOR, so a second
// call at the same place removes it again.
void CzViewTxt::fnDrawCurRect(CDC* pDC, const CRect*) {
    if (!pDC || !text || !text->fnIsFrameTxt())
        return;
    CRectd frame = text->fnGetFrameRect();
    frame.left -= 2;
    frame.right += 2;
    const CRect r = fnDocToClient(frame);
    CPen* oldPen = pDC->SelectObject(&framePen);
    // The null brush keeps the inside of the frame untouched.
    CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
    const int oldRop = pDC->SetROP2(R2_XORPEN);
    pDC->Rectangle(&r);
    pDC->SetROP2(oldRop);
    pDC->SelectObject(oldPen);
    if (oldBrush)
        pDC->SelectObject(oldBrush);
}

// Invalidates the recorded old area together with the present one and has the window erased at
// once. repaintArea is used up by this.
void CzViewTxt::fnInvalidateDirty() {
    paintEnabled = 0;
    fnHideCaret();
    CRect area(0, 0, 0, 0);
    bool took = false;
    if (!repaintArea.IsRectEmpty()) {
        area = fnDocToClient(repaintArea);
        repaintArea = CRectd();
        took = true;
    }
    // If the text is now empty and an old area was recorded, erasing that area is enough.
    if (text && (N() > 0 || !took)) {
        const double largest = LargestLineEndSize(text, true);
        const int r = fnGetZoomRatio();
        const double z = r > 1 ? 20.0 * r : r < -1 ? std::round(20.0 / -r) : 20.0;
        // The margin grows with the zoom ratio: for size 40 it is 40 * 0.025 * 20 = 20 at ratio 1,
        // 40 at ratio 2, and 7 at ratio -3, where 20 / 3 rounds to 7.
        const double m = std::trunc(largest * 0.025 * z);
        const CRectd t = text->fnGetTextoutRect();
        const CRect grown = fnDocToClient(CRectd(t.left - m, t.top - m, t.right + m, t.bottom + m));
        area.UnionRect(&area, &grown);
    }
    RECT rect = area;
    fnInvalidateRect(&rect, 1, 1);
    // Needed here as well, because fnInvalidateRect returns before restoring the flag when the
    // rectangle is empty.
    paintEnabled = 1;
}

void CzViewTxt::fnInvalidateRect(RECT* pRect, int bErase, int bUpdateNow) {
    if (!view || !pRect || ::IsRectEmpty(pRect))
        return;
    // UpdateWindow sends the paint message straight away, so a paint handler that calls fnTextOut
    // would run inside this call; the flag makes such a call return without drawing.
    paintEnabled = 0;
    view->InvalidateRect(pRect, bErase);
    if (bUpdateNow)
        view->UpdateWindow();
    paintEnabled = 1;
}
