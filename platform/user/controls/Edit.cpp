// The edit control: one line of text, or several (ES_MULTILINE: rows cut
// at line breaks and, without ES_AUTOHSCROLL, wrapped at the right edge,
// tabs expanded, scrolled up and down with its scroll bars), selection and
// caret, typing with the number-only, case and length rules, password
// display, single-level undo and the change notifications.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/EditLayout.h"
#include "platform/user/controls/ScrollBar.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Clipboard.h"

using namespace kn::user;

namespace {

// Limits count bytes of UTF-8, not characters: 15000 two-byte letters fill the default.
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kMaxLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

// One edit's whole state, created in WM_NCCREATE and deleted in WM_NCDESTROY. Positions are byte
// offsets into text, not character numbers. The anchor and the caret bound the selection in either
// order, and equal values mean that nothing is selected.
struct EditState {
    std::string text;
    // The end of the selection that stays put while Shift or a drag moves the caret: dragging left
    // from 8 to 3 leaves anchor 8 and caret 3.
    size_t anchor = 0;
    size_t caret = 0;
    // Applied by ReplaceSelection only. WM_SETTEXT and the creation text may be longer, so code
    // that uses the limit must cope with a text already above it.
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focus = false;
    // True from a button press until the release or the loss of capture or focus; mouse moves
    // extend the selection only in that time.
    bool tracking = false;
    // Zero shows the text itself; another value is drawn once in place of each character.
    char password = 0;
    // The handle given by WM_SETFONT, which is not deleted here; null selects the system font
    // through ControlFont.
    HFONT font = nullptr;
    int scroll = 0;    // pixels of text scrolled off to the left
    size_t topRow = 0; // the first row shown (several lines)
    int leftMargin = kMargin;
    int rightMargin = kMargin;
    // A single undo step: while this is set, the three fields below hold the text and selection
    // from before the last undoable change.
    bool canUndo = false;
    std::string undoText;
    size_t undoAnchor = 0;
    size_t undoCaret = 0;
};

// The pointer lives in the window's extra bytes at offset 0. It is null before WM_NCCREATE and
// after WM_NCDESTROY, which EditProc checks before using it.
EditState* StateOf(HWND hwnd) {
    return reinterpret_cast<EditState*>(GetWindowLongPtrA(hwnd, 0));
}
LONG StyleOf(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE);
}

// SelStart and SelEnd put the two ends in order, so callers can cut the text without caring which
// way the selection was made.
size_t SelStart(const EditState* st) {
    return std::min(st->anchor, st->caret);
}
size_t SelEnd(const EditState* st) {
    return std::max(st->anchor, st->caret);
}

// Character boundaries of UTF-8 text.
size_t NextChar(const std::string& s, size_t i) {
    if (i >= s.size())
        return s.size();
    // Steps over the lead byte, then over continuation bytes, whose top two bits are 10. In the
    // bytes 61 C3 A9 (a, then e acute) position 1 goes to 3.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}
size_t PrevChar(const std::string& s, size_t i) {
    if (i == 0)
        return 0;
    // The mirror of NextChar: backs over continuation bytes until a lead byte is reached, so in 61
    // C3 A9 position 3 goes to 1.
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}
// Clamps an offset to the text and moves it back to the start of the character it falls in. In 61
// C3 A9 offset 2 becomes 1, while 3, the end, stays.
size_t Snap(const std::string& s, size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}
// Counts the characters that start before end. It turns byte offsets into offsets of the masked
// string, where a character takes one byte whatever its length in the text.
size_t CharCount(const std::string& s, size_t end) {
    size_t n = 0;
    for (size_t i = 0; i < end; i = NextChar(s, i))
        ++n;
    return n;
}

// What is shown: the text, or one password character per character.
std::string Shown(const EditState* st, size_t end) {
    // Here end is a byte offset into the text. The masked result can be shorter than end, so
    // offsets into it must be converted with CharCount first.
    if (!st->password)
        return st->text.substr(0, end);
    return std::string(CharCount(st->text, end), st->password);
}

// The pixel width from the start of the line that holds end up to end, as displayed. Only what
// follows the last line break is measured, so the result is an x position within that line.
int TextWidth(HWND hwnd, EditState* st, size_t end) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    std::string s = Shown(st, end);
    size_t line = s.rfind('\n');
    if (line != std::string::npos)
        s = s.substr(line + 1);
    SIZE size{};
    GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// The result must stay above 0, because Rows and MultiCharAt divide by it; 13 is used when no
// usable height comes back from the metrics.
int LineHeight(HWND hwnd, EditState* st) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 13;
}

int TextTop(HWND hwnd, EditState* st) {
    if (StyleOf(hwnd) & ES_MULTILINE)
        return 1;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A single line is centred vertically: a client height of 21 with a line height of 13 gives a
    // top of 4. A control lower than its text starts at 0 rather than above the window.
    return std::max(0, (rc.bottom - LineHeight(hwnd, st)) / 2);
}

bool Multi(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}

// The rows of a multi-line edit, laid out with its font; `dc` has the
// font selected while the object lives.
struct Rows {
    Rows(HWND hwnd, EditState* st)
        : hwnd(hwnd), dc(GetDC(hwnd)), old(SelectObject(dc, ControlFont(st->font))) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        int width = rc.right - st->leftMargin - st->rightMargin;
        bool wrap = !(StyleOf(hwnd) & ES_AUTOHSCROLL);
        // A width of 0 asks for no wrapping, so a wrapping edit squeezed to nothing passes 1
        // instead; otherwise a tiny window would suddenly show unwrapped rows.
        rows = LayoutEditRows(dc, st->text, wrap ? std::max(width, 1) : 0);
        // Counts whole rows only, and at least one, so that paging and caret following have a
        // usable step even in a window lower than one line.
        visible = std::max(1, static_cast<int>(rc.bottom) / LineHeight(hwnd, st));
    }
    // The old font goes back before the DC is released, so the edit's font is not left selected in
    // a DC this object no longer holds.
    ~Rows() {
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    // A copy would restore the font and release the same DC a second time.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    // The order of these members matters: they are initialised as declared, and old is obtained by
    // selecting a font into dc, which must exist by then.
    HWND hwnd;
    HDC dc;
    HGDIOBJ old;
    std::vector<EditRow> rows;
    int visible = 1;
};

void UpdateScrollBars(HWND hwnd, EditState* st, Rows& r) {
    LONG style = StyleOf(hwnd);
    if (style & WS_VSCROLL) {
        // The range is in rows. For 40 rows with 10 visible it is 0 to 39 with a page of 10, so
        // the last position is 30. SIF_DISABLENOSCROLL greys an unneeded bar instead of hiding it,
        // so the client width the rows were wrapped to does not change.
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                        0,
                        static_cast<int>(r.rows.size()) - 1,
                        static_cast<UINT>(r.visible),
                        static_cast<int>(st->topRow),
                        0};
        SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    }
    if (style & WS_HSCROLL) {
        int widest = 0;
        // The sideways range needs the widest row, so all rows are measured, not just those in
        // view.
        for (const EditRow& row : r.rows)
            widest = std::max(widest, EditRowWidth(r.dc, st->text, row, row.end));
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Here the units are pixels: the range covers the widest row plus both margins, and the
        // page is the client width.
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                        0,
                        widest + st->leftMargin + st->rightMargin,
                        static_cast<UINT>(rc.right),
                        st->scroll,
                        0};
        SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
    }
}

// Puts the caret of a multi-line edit where it belongs; with `follow` the
// rows and the sideways scroll move to keep it in view.
void PlaceMultiCaret(HWND hwnd, EditState* st, bool follow) {
    // The layout is made afresh from the current text, so a caller must set text and caret first.
    // The code below indexes the rows directly and needs at least one, for an empty text too.
    Rows r(hwnd, st);
    size_t row = EditRowOf(r.rows, st->caret);
    int x = EditRowWidth(r.dc, st->text, r.rows[row], st->caret);
    if (follow) {
        if (row < st->topRow)
            st->topRow = row;
        // Scrolls just far enough to make the caret's row the last whole one: row 12 with 5
        // visible rows gives a top row of 8, showing 8 to 12.
        if (row >= st->topRow + static_cast<size_t>(r.visible))
            st->topRow = row - static_cast<size_t>(r.visible) + 1;
        RECT rc;
        GetClientRect(hwnd, &rc);
        int visible = rc.right - st->leftMargin - st->rightMargin;
        // Past the right edge the text moves just enough: x 150 in a width of 100 gives scroll 50.
        // Past the left edge it moves further, leaving about a third of the width before the
        // caret, so that moving left does not scroll at each character.
        if (x - st->scroll > visible)
            st->scroll = x - visible;
        if (x - st->scroll < 0)
            st->scroll = std::max(0, x - visible / 3);
    }
    // The text may have become shorter or wrap into fewer rows since topRow was set. This also
    // bounds callers such as EM_LINESCROLL, which check only the lower end.
    st->topRow = std::min(st->topRow, r.rows.size() - 1);
    UpdateScrollBars(hwnd, st, r);
    // A caret on a row scrolled out of view is placed outside the window.
    if (st->focus)
        SetCaretPos(st->leftMargin + x - st->scroll,
                    1 + (static_cast<int>(row) - static_cast<int>(st->topRow)) * LineHeight(hwnd, st));
}

// The text position at a client point of a multi-line edit.
size_t MultiCharAt(HWND hwnd, EditState* st, int x, int y) {
    Rows r(hwnd, st);
    int line = y < 1 ? -1 : (y - 1) / LineHeight(hwnd, st);
    long row = std::clamp(static_cast<long>(st->topRow) + line, 0L, static_cast<long>(r.rows.size()) - 1);
    return EditPosAtX(r.dc, st->text, r.rows[static_cast<size_t>(row)], x - st->leftMargin + st->scroll);
}

// Up, Down, Page Up, Page Down, Home and End in a multi-line edit: the
// position they move the caret to.
size_t MultiKeyTarget(HWND hwnd, EditState* st, WPARAM key) {
    Rows r(hwnd, st);
    size_t row = EditRowOf(r.rows, st->caret);
    const EditRow& current = r.rows[row];
    // Home and End stay within the displayed row, which may be part of a wrapped line; with Ctrl
    // they go to the ends of the whole text.
    if (key == VK_HOME)
        return GetKeyState(VK_CONTROL) < 0 ? 0 : current.start;
    if (key == VK_END)
        return GetKeyState(VK_CONTROL) < 0 ? st->text.size() : current.end;
    // Vertical moves keep the pixel position rather than the character count, so the caret stays
    // in its column with a proportional font.
    int x = EditRowWidth(r.dc, st->text, current, st->caret);
    long step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -r.visible : r.visible;
    long target = std::clamp(static_cast<long>(row) + step, 0L, static_cast<long>(r.rows.size()) - 1);
    // Already at the first or last row: the caret stays where it is instead of being placed again
    // from its x.
    if (target == static_cast<long>(row))
        return st->caret;
    return EditPosAtX(r.dc, st->text, r.rows[static_cast<size_t>(target)], x);
}

// Call this after any change of text, caret or font. A multi-line edit is brought up to date even
// without focus, because its scroll bars depend on the rows; a single line has only the caret to
// follow and waits for the focus.
void UpdateCaret(HWND hwnd, EditState* st) {
    if (Multi(hwnd)) {
        PlaceMultiCaret(hwnd, st, true);
        return;
    }
    if (!st->focus)
        return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    int x = TextWidth(hwnd, st, st->caret);
    int visible = rc.right - st->leftMargin - st->rightMargin;
    if (x - st->scroll > visible)
        st->scroll = x - visible;
    if (x - st->scroll < 0)
        st->scroll = std::max(0, x - visible / 3);
    // Line breaks before the caret push it down one line height each, which matches how Paint
    // draws a text that contains breaks without ES_MULTILINE.
    size_t lines = static_cast<size_t>(
        std::count(st->text.begin(), st->text.begin() + static_cast<long>(st->caret), '\n'));
    SetCaretPos(st->leftMargin + x - st->scroll,
                TextTop(hwnd, st) + static_cast<int>(lines) * LineHeight(hwnd, st));
}

// Both notifications run the parent's code, which may destroy the control. The window is therefore
// tested between them, and callers must not touch the EditState after this returns unless they
// test it again.
void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd))
        return;
    NotifyParent(hwnd, EN_CHANGE);
}

// Must run before the text or selection is altered. It overwrites the earlier snapshot, so there
// is no history beyond one step.
void SaveUndo(EditState* st) {
    st->canUndo = true;
    st->undoText = st->text;
    st->undoAnchor = st->anchor;
    st->undoCaret = st->caret;
}

// Replaces the selection by `insert`, cut to the length limit. False when
// nothing could be inserted and nothing was selected.
bool ReplaceSelection(HWND hwnd, EditState* st, std::string insert, bool undoable) {
    // All editing by keys, clipboard and EM_REPLACESEL comes through here; deleting is a
    // replacement by an empty string. Read-only is not checked, so callers must decide that
    // themselves.
    size_t a = SelStart(st), b = SelEnd(st);
    // The selected bytes are about to go, so they count as free: limit 10, 8 bytes of text and 3
    // selected leave room for 5. The comparison comes first because the subtraction is unsigned
    // and would wrap for a text above its limit.
    size_t room = st->limit > st->text.size() - (b - a) ? st->limit - (st->text.size() - (b - a)) : 0;
    bool cut = insert.size() > room;
    // Snap keeps the cut from splitting a character: with room for 1 byte, a two-byte letter is
    // dropped whole.
    if (cut)
        insert = insert.substr(0, Snap(insert, room));
    // Nothing to insert and nothing to remove: the undo step and the modified flag stay as they
    // were, and the parent hears only of a refused text.
    if (insert.empty() && a == b) {
        if (cut)
            NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    LONG style = StyleOf(hwnd);
    if (!(style & ES_AUTOHSCROLL) && !(style & ES_MULTILINE)) {
        // Without horizontal scrolling the text must fit the control.
        std::string candidate = st->text.substr(0, a) + insert + st->text.substr(b);
        // Measures the candidate in a copy of the state, so font and password masking are taken
        // into account while the real text is untouched if it proves too wide.
        EditState probe = *st;
        probe.text = candidate;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Only insertions are refused. A deletion passes even if the rest is still too wide, or an
        // overlong text set by WM_SETTEXT could not be shortened.
        if (TextWidth(hwnd, &probe, candidate.size()) > rc.right - st->leftMargin - st->rightMargin &&
            !insert.empty()) {
            NotifyParent(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    if (undoable)
        SaveUndo(st);
    st->text = st->text.substr(0, a) + insert + st->text.substr(b);
    // The caret ends up behind the inserted text with no selection. State is complete before
    // Changed runs, because the parent may read the text from its handler.
    st->anchor = st->caret = a + insert.size();
    st->modified = true;
    UpdateCaret(hwnd, st);
    Changed(hwnd);
    // The parent may have destroyed the control in Changed, so from here on only the handle and
    // local values are used, not st.
    if (cut && IsWindow(hwnd))
        NotifyParent(hwnd, EN_MAXTEXT);
    return true;
}

size_t CharAtX(HWND hwnd, EditState* st, int x) {
    int target = x - st->leftMargin + st->scroll;
    size_t best = 0;
    int bestDistance = std::abs(target);
    // Measures the text up to each character boundary and keeps the nearest one. With boundaries
    // at 0, 10 and 20, a target of 14 lies 4 from the second and 6 from the third, so the second
    // wins; a tie keeps the earlier one.
    for (size_t i = NextChar(st->text, 0); i <= st->text.size();) {
        int d = std::abs(TextWidth(hwnd, st, i) - target);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        if (i == st->text.size())
            break;
        i = NextChar(st->text, i);
    }
    return best;
}

void CopyToClipboard(HWND hwnd, const std::string& text) {
    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    // Clipboard memory must be a movable block, and CF_TEXT ends with a zero byte, hence the extra
    // one.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (mem) {
        if (auto* p = static_cast<char*>(GlobalLock(mem))) {
            memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(mem);
            // From here the block belongs to the clipboard and must not be freed; only the branch
            // where it could not be locked frees it.
            SetClipboardData(CF_TEXT, mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

// The clipboard's text, read no further than its block's end.
bool TextFromClipboard(HWND hwnd, std::string* text) {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(hwnd))
        return false;
    bool ok = false;
    HANDLE mem = GetClipboardData(CF_TEXT);
    if (mem) {
        // The handle remains the clipboard's, so it is unlocked but not freed, and the text is
        // copied out before CloseClipboard. The size bounds strnlen in case the block holds no
        // terminating zero.
        SIZE_T size = GlobalSize(static_cast<HGLOBAL>(mem));
        if (const auto* p = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(mem)))) {
            *text = std::string(p, strnlen(p, size));
            GlobalUnlock(static_cast<HGLOBAL>(mem));
            ok = true;
        }
    }
    CloseClipboard();
    return ok;
}

bool IsWordChar(char c) {
    // Bytes from 0x80 up count as word characters, so a double click cannot stop in the middle of
    // a multi-byte character.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}

void Paint(HWND hwnd, EditState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = StyleOf(hwnd);
    bool readOnlyLook = (style & (ES_READONLY | WS_DISABLED)) != 0;
    // The parent may set the DC's colours while answering, so this must come before GetTextColor
    // is read below. Read-only and disabled edits ask with the message for static text, which lets
    // them look different.
    HBRUSH brush = ControlBrush(hwnd, dc, readOnlyLook ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &rc, brush);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    COLORREF textColour = (style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    SetBkMode(dc, TRANSPARENT);
    int top = TextTop(hwnd, st);
    int lineHeight = LineHeight(hwnd, st);
    std::string shown = Shown(st, st->text.size());
    size_t a = SelStart(st), b = SelEnd(st);
    // Without focus the selection is kept but not drawn, unless ES_NOHIDESEL asks for it.
    bool showSel = a != b && (st->focus || (style & ES_NOHIDESEL));
    // A masked string has one byte per character, so the selection must be converted before it can
    // index shown. For a plain text both counts agree.
    size_t sa = st->password ? CharCount(st->text, a) : a;
    size_t sb = st->password ? CharCount(st->text, b) : b;
    if (style & ES_MULTILINE) {
        // Laid out on the painting DC, with the same wrap width as in Rows. The two must stay
        // alike, or the caret and mouse positions would refer to other rows than those drawn.
        std::vector<EditRow> rows =
            LayoutEditRows(dc, st->text,
                           (style & ES_AUTOHSCROLL)
                               ? 0
                               : std::max(1, static_cast<int>(rc.right) - st->leftMargin - st->rightMargin));
        int x = st->leftMargin - st->scroll;
        // Starts at the first row in view and stops below the client area, so a last row that fits
        // only partly is still drawn.
        for (size_t i = st->topRow, y = static_cast<size_t>(top);
             i < rows.size() && static_cast<long>(y) < rc.bottom; ++i, y += static_cast<size_t>(lineHeight)) {
            const EditRow& row = rows[i];
            SetTextColor(dc, textColour);
            DrawEditRow(dc, x, static_cast<int>(y), st->text, row, row.start, row.end);
            if (showSel && b > row.start && a < row.next) {
                // The selection is clipped to this row. For a row from 10 to 20 and a selection
                // from 15 to 30, only 15 to 20 is filled and drawn again over the normal text.
                size_t s0 = std::max(a, row.start), s1 = std::min(b, row.end);
                int x0 = EditRowWidth(dc, st->text, row, s0), x1 = EditRowWidth(dc, st->text, row, s1);
                // A selected line break shows as a little room after the text.
                if (b > row.end && a <= row.end)
                    x1 += 4;
                RECT hi{x + x0, static_cast<int>(y), x + x1, static_cast<int>(y) + lineHeight};
                FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                DrawEditRow(dc, x, static_cast<int>(y), st->text, row, s0, s1);
            }
        }
        SelectObject(dc, oldFont);
        return;
    }
    // Without ES_MULTILINE the shown string is still split at line breaks, and from here all
    // offsets refer to that string, not to the stored text.
    size_t lineStart = 0;
    int y = top;
    for (;;) {
        size_t lineEnd = shown.find('\n', lineStart);
        size_t stop = lineEnd == std::string::npos ? shown.size() : lineEnd;
        std::string line = shown.substr(lineStart, stop - lineStart);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int x = st->leftMargin - st->scroll;
        SetTextColor(dc, textColour);
        TextOutA(dc, x, y, line.c_str(), static_cast<int>(line.size()));
        // The extra 1 lets a selection that starts at the line's end pass. The offsets then become
        // relative to the line: for "hello world" with 6 to 11 selected, "hello " gives the left
        // edge and "world" the width.
        if (showSel && sb > lineStart && sa < lineStart + line.size() + 1) {
            size_t s0 = std::max(sa, lineStart) - lineStart,
                   s1 = std::min(sb, lineStart + line.size()) - lineStart;
            SIZE pre{}, sel{};
            GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(s0), &pre);
            GetTextExtentPoint32A(dc, line.c_str() + s0, static_cast<int>(s1 - s0), &sel);
            RECT hi{x + pre.cx, y, x + pre.cx + sel.cx, y + lineHeight};
            FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc, hi.left, y, line.c_str() + s0, static_cast<int>(s1 - s0));
        }
        if (lineEnd == std::string::npos)
            break;
        lineStart = lineEnd + 1;
        y += lineHeight;
    }
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    EditState* st = StateOf(hwnd);
    // Messages can arrive before the state exists or after it is gone; the default procedure takes
    // those, so the cases below can use st freely.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        st = new EditState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The name may be a resource number instead of a pointer, and that must not be read as a
        // string.
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            st->text = cs->lpszName;
        if (cs->style & ES_PASSWORD)
            st->password = '*';
        return TRUE;
    }
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so a later message finds null and not a dangling
        // pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
        // DLGC_HASSETSEL lets the dialog manager select the whole text when the focus arrives by
        // Tab; the arrow flag keeps it from using the arrows to move between controls.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (StyleOf(hwnd) & ES_MULTILINE) {
            code |= DLGC_WANTALLKEYS;
            auto* msg = reinterpret_cast<MSG*>(lParam);
            // Escape and Tab still belong to the dialog, and Enter too unless
            // the edit wants it for new lines.
            if (msg && msg->message == WM_KEYDOWN &&
                (msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB ||
                 (msg->wParam == VK_RETURN && !(StyleOf(hwnd) & ES_WANTRETURN))))
                code &= ~DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // A new text starts afresh: the old positions may lie beyond its end, and the undo
        // snapshot belongs to the text replaced.
        st->text = text ? text : "";
        st->anchor = st->caret = 0;
        st->scroll = 0;
        st->modified = false;
        st->canUndo = false;
        UpdateCaret(hwnd, st);
        Changed(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // wParam counts the terminating zero: for "hello" and a buffer of 4, "hel" is copied and 3
        // returned.
        size_t n = std::min(st->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, st->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(st->text.size());
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        UpdateCaret(hwnd, st);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done, because Paint fills the whole client area itself; erasing
        // here as well would flicker.
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
        st->focus = true;
        // The order matters: the focus flag lets UpdateCaret place the caret, the caret must exist
        // before it can be placed, and a new caret stays hidden until ShowCaret.
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, st));
        UpdateCaret(hwnd, st);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        st->tracking = false;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus notifies the parent, which may destroy this control, so the state is fetched
        // again before use.
        if (!(st = StateOf(hwnd)))
            return 0;
        size_t at = Multi(hwnd) ? MultiCharAt(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
                                : CharAtX(hwnd, st, GET_X_LPARAM(lParam));
        st->caret = at;
        // With Shift the old anchor stays, and the click extends the selection from there.
        if (!(wParam & MK_SHIFT))
            st->anchor = at;
        st->tracking = true;
        // Capture keeps the moves and the release coming when the mouse leaves the control during
        // a drag.
        SetCapture(hwnd);
        UpdateCaret(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->tracking) {
            size_t at = Multi(hwnd) ? MultiCharAt(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
                                    : CharAtX(hwnd, st, GET_X_LPARAM(lParam));
            // The anchor is left alone, so the selection grows or shrinks with the mouse; an
            // unchanged position costs no repaint.
            if (at != st->caret) {
                st->caret = at;
                UpdateCaret(hwnd, st);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            st->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        size_t at = Multi(hwnd) ? MultiCharAt(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
                                : CharAtX(hwnd, st, GET_X_LPARAM(lParam));
        size_t a = at, b = at;
        // Grows in both directions from the click: in "foo bar" a click at 5 selects 4 to 7.
        // Between two non-word characters the result is empty.
        while (a > 0 && IsWordChar(st->text[a - 1]))
            --a;
        while (b < st->text.size() && IsWordChar(st->text[b]))
            ++b;
        st->anchor = a;
        st->caret = b;
        UpdateCaret(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        st->tracking = false;
        return 0;
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        size_t to = st->caret;
        switch (wParam) {
        case VK_LEFT:
            // With a selection and no Shift, the arrow only drops the selection and goes to its
            // near end; it does not move a character further.
            to = (!shift && st->anchor != st->caret) ? SelStart(st) : PrevChar(st->text, st->caret);
            break;
        case VK_RIGHT:
            to = (!shift && st->anchor != st->caret) ? SelEnd(st) : NextChar(st->text, st->caret);
            break;
        case VK_HOME:
            to = Multi(hwnd) ? MultiKeyTarget(hwnd, st, wParam) : 0;
            break;
        case VK_END:
            to = Multi(hwnd) ? MultiKeyTarget(hwnd, st, wParam) : st->text.size();
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            if (!Multi(hwnd))
                return 0;
            to = MultiKeyTarget(hwnd, st, wParam);
            break;
        case VK_DELETE:
            if (StyleOf(hwnd) & ES_READONLY)
                return 0;
            // Selects the next character so that ReplaceSelection removes it. At the end of the
            // text the selection stays empty and nothing happens.
            if (st->anchor == st->caret)
                st->caret = NextChar(st->text, st->caret);
            ReplaceSelection(hwnd, st, "", true);
            return 0;
        default:
            return 0;
        }
        st->caret = to;
        if (!shift)
            st->anchor = to;
        UpdateCaret(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_CHAR: {
        LONG style = StyleOf(hwnd);
        unsigned char c = static_cast<unsigned char>(wParam);
        if (c == 0x1A) { // Ctrl+Z
            SendMessageA(hwnd, EM_UNDO, 0, 0);
            return 0;
        }
        // These come before the read-only test, since copying is allowed there; WM_PASTE and
        // WM_CUT test the style themselves.
        if (c == 0x03 || c == 0x16 || c == 0x18) { // Ctrl+C, Ctrl+V, Ctrl+X
            SendMessageA(hwnd, c == 0x03 ? WM_COPY : c == 0x16 ? WM_PASTE : WM_CUT, 0, 0);
            return 0;
        }
        if (style & ES_READONLY) {
            MessageBeep(0);
            return 0;
        }
        if (c == '\b') {
            // Backspace selects the previous character and lets ReplaceSelection delete it; at
            // position 0 there is nothing to select and nothing changes.
            if (st->anchor == st->caret)
                st->anchor = PrevChar(st->text, st->caret);
            ReplaceSelection(hwnd, st, "", true);
            return 0;
        }
        if (c == '\r') {
            // Enter is stored as two bytes, carriage return and line feed. A child needs
            // ES_WANTRETURN for it, while an edit without a parent has no dialog to leave the key
            // to.
            if ((style & ES_MULTILINE) && (style & ES_WANTRETURN || !GetParent(hwnd)))
                ReplaceSelection(hwnd, st, "\r\n", true);
            return 0;
        }
        if (c < 0x20 && c != '\t')
            return 0;
        if (c == '\t' && !(style & ES_MULTILINE))
            return 0;
        if ((style & ES_NUMBER) && (c < '0' || c > '9')) {
            MessageBeep(0);
            return 0;
        }
        if (style & ES_UPPERCASE)
            c = static_cast<unsigned char>(std::toupper(c));
        else if (style & ES_LOWERCASE)
            c = static_cast<unsigned char>(std::tolower(c));
        ReplaceSelection(hwnd, st, std::string(1, static_cast<char>(c)), true);
        return 0;
    }
    case WM_SIZE:
        if (Multi(hwnd)) {
            // A new width can wrap the rows anew. The view is not moved to the caret, so resizing
            // does not undo the user's scrolling.
            PlaceMultiCaret(hwnd, st, false);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // A non-zero lParam means a separate scroll bar control sent this, not the window's own
        // bars.
        if (!Multi(hwnd) || lParam)
            return 0;
        bool vertical = message == WM_VSCROLL;
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &info);
        long pos = vertical ? static_cast<long>(st->topRow) : st->scroll;
        long line = vertical ? 1 : LineHeight(hwnd, st);
        // A vertical page keeps one row of the old view for orientation: 10 visible rows move by
        // 9. Sideways it is the full client width in pixels.
        long page = std::max<long>(1, static_cast<long>(info.nPage) - (vertical ? 1 : 0));
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            pos -= line;
            break;
        case SB_LINEDOWN:
            pos += line;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // Taken from the scroll info rather than from wParam, whose high word holds only 16
            // bits.
            pos = info.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = info.nMax;
            break;
        default:
            return 0;
        }
        // The last position still fills the page: nMax 9 and a page of 4 give 6, showing rows 6 to
        // 9. This also brings the SB_BOTTOM value down to a real position.
        long limit = std::max<long>(0, info.nMax - static_cast<long>(info.nPage) + 1);
        pos = std::clamp(pos, 0L, limit);
        if (vertical)
            st->topRow = static_cast<size_t>(pos);
        else
            st->scroll = static_cast<int>(pos);
        PlaceMultiCaret(hwnd, st, false);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_LINESCROLL:
        if (Multi(hwnd)) {
            // The count is signed, so a negative one scrolls up; the top stops at 0 here and at
            // the last row in PlaceMultiCaret.
            long top = static_cast<long>(st->topRow) + static_cast<long>(static_cast<int>(lParam));
            st->topRow = static_cast<size_t>(std::max(0L, top));
            PlaceMultiCaret(hwnd, st, false);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return Multi(hwnd) ? static_cast<LRESULT>(st->topRow) : 0;
    case EM_GETSEL: {
        DWORD a = static_cast<DWORD>(SelStart(st)), b = static_cast<DWORD>(SelEnd(st));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b;
        // The packed result has 16 bits for each end and stops at 0xFFFF, so a longer text needs
        // the two pointers, which receive the full offsets.
        return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        long a = static_cast<long>(static_cast<int>(wParam)), b = static_cast<long>(static_cast<int>(lParam));
        size_t len = st->text.size();
        // A negative start drops the selection and leaves the caret in place.
        if (a < 0) {
            st->anchor = st->caret;
        } else {
            size_t sa = Snap(st->text, static_cast<size_t>(a));
            // A negative end means the end of the text, so 0 and -1 select everything. The caret
            // goes to the second value even if it is the smaller.
            size_t sb = b < 0 ? len : Snap(st->text, static_cast<size_t>(b));
            st->anchor = sa;
            st->caret = sb;
        }
        UpdateCaret(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        ReplaceSelection(hwnd, st, text ? text : "", wParam != 0);
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. A text already longer is not cut; it only leaves no
        // room for insertions.
        st->limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(st->limit);
    case EM_GETMODIFY:
        return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        st->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        LONG style = StyleOf(hwnd);
        SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        st->password = static_cast<char>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(st->password);
    case EM_CANUNDO:
        return st->canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        if (st->canUndo) {
            // The snapshot is copied out first because SaveUndo overwrites it with the present
            // state. That makes a second undo a redo: from "ab" to "abc", undo gives "ab" and undo
            // again gives "abc".
            std::string text = st->undoText;
            size_t anchor = st->undoAnchor, caret = st->undoCaret;
            SaveUndo(st);
            st->text = text;
            st->anchor = std::min(anchor, text.size());
            st->caret = std::min(caret, text.size());
            st->modified = true;
            UpdateCaret(hwnd, st);
            Changed(hwnd);
            return TRUE;
        }
        return FALSE;
    case EM_EMPTYUNDOBUFFER:
        st->canUndo = false;
        return 0;
    case WM_CLEAR:
        if (!(StyleOf(hwnd) & ES_READONLY) && st->anchor != st->caret)
            ReplaceSelection(hwnd, st, "", true);
        return 0;
    case WM_COPY:
    case WM_CUT:
        // A password is never copied out.
        if (st->anchor == st->caret || (StyleOf(hwnd) & ES_PASSWORD))
            return 0;
        CopyToClipboard(hwnd, st->text.substr(SelStart(st), SelEnd(st) - SelStart(st)));
        // The text is copied first, since the removal discards it. On a read-only edit WM_CUT ends
        // up as a plain copy.
        if (message == WM_CUT && !(StyleOf(hwnd) & ES_READONLY))
            ReplaceSelection(hwnd, st, "", true);
        return 0;
    case WM_PASTE: {
        if (StyleOf(hwnd) & ES_READONLY)
            return 0;
        std::string text;
        if (!TextFromClipboard(hwnd, &text))
            return 0;
        // A single line takes the text up to its first line break.
        if (!(StyleOf(hwnd) & ES_MULTILINE)) {
            size_t end = text.find_first_of("\r\n");
            if (end != std::string::npos)
                text.resize(end);
        }
        ReplaceSelection(hwnd, st, text, true);
        return 0;
    }
    case EM_GETLINECOUNT:
        return 1 + std::count(st->text.begin(), st->text.end(), '\n');
    case EM_LINEINDEX: {
        long line = static_cast<long>(static_cast<int>(wParam));
        // A negative number asks for the caret's line, found by counting the breaks before it.
        if (line < 0)
            line = static_cast<long>(
                std::count(st->text.begin(), st->text.begin() + static_cast<long>(st->caret), '\n'));
        size_t pos = 0;
        for (long i = 0; i < line; ++i) {
            // Each round moves just past one more break; running out of breaks means there is no
            // such line, reported as -1.
            pos = st->text.find('\n', pos);
            if (pos == std::string::npos)
                return -1;
            ++pos;
        }
        return static_cast<LRESULT>(pos);
    }
    case EM_LINELENGTH: {
        size_t at = static_cast<int>(wParam) < 0 ? st->caret : std::min<size_t>(wParam, st->text.size());
        // Looks back from the byte before the position, so a position on a line feed still belongs
        // to the line it ends. In "ab\r\ncd" position 5 gives the start 4 and the length 2.
        size_t start = at == 0 ? std::string::npos : st->text.rfind('\n', at - 1);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = st->text.find('\n', start);
        if (end == std::string::npos)
            end = st->text.size();
        // The carriage return is part of the line break and not of the line's length.
        if (end > start && st->text[end - 1] == '\r')
            --end;
        return static_cast<LRESULT>(end - start);
    }
    case EM_GETLINE: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer)
            return 0;
        // The caller puts the buffer's size in its first two bytes. It must be read before the
        // text overwrites it, and memcpy does so without asking for alignment.
        WORD size;
        std::memcpy(&size, buffer, sizeof(size));
        size_t start = 0;
        for (WPARAM i = 0; i < wParam; ++i) {
            start = st->text.find('\n', start);
            if (start == std::string::npos)
                return 0;
            ++start;
        }
        size_t end = st->text.find('\n', start);
        if (end == std::string::npos)
            end = st->text.size();
        if (end > start && st->text[end - 1] == '\r')
            --end;
        size_t n = std::min<size_t>(end - start, size);
        // No terminating zero is written; the caller has to rely on the returned count.
        std::memcpy(buffer, st->text.data() + start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_SETMARGINS:
        // Each half counts only if its flag is set, and EC_USEFONTINFO gives the standard margin
        // back.
        if (wParam & EC_LEFTMARGIN)
            st->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? kMargin : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            st->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? kMargin : HIWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(st->leftMargin, st->rightMargin);
    case EM_POSFROMCHAR: {
        size_t at = Snap(st->text, static_cast<size_t>(wParam));
        return MAKELRESULT(st->leftMargin + TextWidth(hwnd, st, at) - st->scroll, TextTop(hwnd, st));
    }
    case EM_CHARFROMPOS:
        return static_cast<LRESULT>(CharAtX(hwnd, st, GET_X_LPARAM(lParam)));
    case EM_SCROLLCARET:
        UpdateCaret(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r) {
            GetClientRect(hwnd, r);
            r->left += st->leftMargin;
            r->right -= st->rightMargin;
        }
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterEditClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive, and a double click could not select a
    // word.
    wc.style = CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = EditProc;
    // Room for the EditState pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = WC_EDITA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
