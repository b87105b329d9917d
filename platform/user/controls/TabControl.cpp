// The tab control: one row of tabs (or buttons) along the top of a panel.

#include "platform/user/controls/TabControl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// Implements a control with a single row of tabs or buttons above a panel. TabProc owns a TabState
// from WM_NCCREATE to WM_NCDESTROY, and its messages edit the tabs, the selection and the metrics.
// Layout measures the tabs afresh whenever painting, hit testing or TCM_GETITEMRECT needs them, so
// edits just have to invalidate. Mouse and keyboard selection goes through Choose, which asks the
// parent first and reports afterwards, while TCM_SETCURSEL changes the selection silently. The
// control does not show or hide pages; the parent does that, using AdjustRect's result for their
// place.
constexpr int kPadX = 6;
constexpr int kPadY = 3;
constexpr int kFrame = 2;  // the panel's raised edge
constexpr int kMargin = 2; // between the edge and the display area
constexpr int kLift = 2;   // the selected tab stands this much higher

struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
    // Raw bytes copied from the caller's item, starting at its lParam. Empty until an item arrives
    // with TCIF_PARAM.
    std::vector<BYTE> extra;
};

// `sel` and `focusItem` are indexes into `tabs`, or -1 for none. Inserting and deleting must
// adjust both, or they would point at a different tab.
struct TabState {
    std::vector<Tab> tabs;
    int sel = -1;
    int focusItem = -1;
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    // Zero or less means not set, for the width and the height alike.
    int fixedWidth = 0;
    int fixedHeight = 0;
    // Negative means no minimum.
    int minWidth = -1;
    int padX = kPadX;
    int padY = kPadY;
    // Size of the caller's data per tab, counted from lParam and including it.
    size_t extraBytes = sizeof(LPARAM);
    bool focus = false;
};

TabState* StateOf(HWND hwnd) {
    return reinterpret_cast<TabState*>(GetWindowLongPtrA(hwnd, 0));
}

bool Buttons(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & TCS_BUTTONS) != 0;
}

// Both sizes are zero without an image list, so callers can add them without asking.
int ImageWidth(TabState* st, int* height = nullptr) {
    int cx = 0, cy = 0;
    if (st->images)
        ImageList_GetIconSize(st->images, &cx, &cy);
    if (height)
        *height = cy;
    return cx;
}

int RowHeight(HWND hwnd, TabState* st) {
    // A fixed height is used as it stands, with no padding or lift added.
    if (st->fixedHeight > 0)
        return st->fixedHeight;
    int imageHeight = 0;
    ImageWidth(st, &imageHeight);
    // A font line of 13, images 16 high and a padding of 3 give 16 + 6 + 2 = 24. The lift is
    // included so that the selected tab can rise inside the row.
    return std::max(FontLineHeight(hwnd, st->font), imageHeight) + 2 * st->padY + kLift;
}

// Each tab's rectangle, left to right in one row.
std::vector<RECT> Layout(HWND hwnd, TabState* st) {
    std::vector<RECT> out;
    HDC dc = GetDC(hwnd);
    // The widths depend on the font, so it has to be selected before the texts are measured.
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    // Leaves room at the left for the first tab, which Paint widens by kLift when it is selected.
    int x = Buttons(hwnd) ? 0 : kLift;
    int h = RowHeight(hwnd, st);
    // A width from TCM_SETITEMSIZE takes effect with TCS_FIXEDWIDTH alone; without that style the
    // texts decide.
    bool fixed = (GetWindowLongA(hwnd, GWL_STYLE) & TCS_FIXEDWIDTH) && st->fixedWidth > 0;
    for (const Tab& t : st->tabs) {
        int w;
        if (fixed) {
            w = st->fixedWidth;
        } else {
            SIZE sz{};
            GetTextExtentPoint32A(dc, t.text.c_str(), static_cast<int>(t.text.size()), &sz);
            // A text 40 wide with a padding of 6 makes a tab of 52. An image 16 wide adds 16 + 3,
            // which makes 71.
            w = sz.cx + 2 * st->padX;
            if (t.image >= 0 && st->images)
                w += ImageWidth(st) + st->padX / 2;
            if (st->minWidth >= 0)
                w = std::max(w, st->minWidth);
        }
        out.push_back({x, 0, x + w, h});
        // Buttons stand 3 pixels apart while tabs touch. Nothing wraps or stops at the client's
        // edge, so later tabs can lie outside it.
        x += w + (Buttons(hwnd) ? 3 : 0);
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return out;
}

int HitTest(HWND hwnd, TabState* st, POINT pt, UINT* flags) {
    std::vector<RECT> rects = Layout(hwnd, st);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) {
            if (flags) {
                // The icon zone includes the padding to its left: a tab starting at 2 with a
                // padding of 6 and an image 16 wide counts as icon up to x = 23.
                int iconRight = rects[i].left + st->padX + ImageWidth(st);
                *flags = (st->tabs[i].image >= 0 && st->images && pt.x < iconRight) ? TCHT_ONITEMICON
                                                                                    : TCHT_ONITEMLABEL;
            }
            return static_cast<int>(i);
        }
    if (flags)
        *flags = TCHT_NOWHERE;
    return -1;
}

// The display area inside a window rectangle, or (larger) the window
// rectangle around a display area.
void AdjustRect(HWND hwnd, TabState* st, BOOL larger, RECT* r) {
    // Row height 24 gives a top of 28 and sides of 4 for tabs, so a window rectangle {0, 0, 200,
    // 100} becomes the display area {4, 28, 196, 96}. Buttons have no panel edge, just a gap of 3
    // below the row.
    int top = RowHeight(hwnd, st) + (Buttons(hwnd) ? 3 : kFrame + kMargin);
    int side = Buttons(hwnd) ? 0 : kFrame + kMargin;
    if (larger) {
        r->left -= side;
        r->right += side;
        r->top -= top;
        r->bottom += side;
    } else {
        r->left += side;
        r->right -= side;
        r->top += top;
        r->bottom -= side;
        // A rectangle too small for the frame collapses to an empty one instead of turning inside
        // out. The larger direction cannot recover the original from that.
        if (r->right < r->left)
            r->right = r->left;
        if (r->bottom < r->top)
            r->bottom = r->top;
    }
}

// A change the user asks for: the parent may refuse it.
void Choose(HWND hwnd, TabState* st, int index) {
    // Choosing the current tab sends nothing. The range check also takes care of -1 from HitTest
    // and of key targets based on an outdated count.
    if (index < 0 || index >= static_cast<int>(st->tabs.size()) || index == st->sel)
        return;
    NMHDR nm{};
    // A nonzero answer is the parent's veto, and the selection stays as it was.
    if (SendNotify(hwnd, TCN_SELCHANGING, &nm))
        return;
    // The parent's handler may have destroyed the control or removed tabs, so the state is fetched
    // again and the index checked once more.
    if (!(st = StateOf(hwnd)) || index >= static_cast<int>(st->tabs.size()))
        return;
    // Set before TCN_SELCHANGE goes out, so that a handler asking for the current tab gets the new
    // one. The state is not touched after that notification, which could destroy the window.
    st->sel = st->focusItem = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    SendNotify(hwnd, TCN_SELCHANGE, &nm);
}

void Paint(HWND hwnd, TabState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC));
    std::vector<RECT> rects = Layout(hwnd, st);
    int rowHeight = RowHeight(hwnd, st);
    bool buttons = Buttons(hwnd);
    if (!buttons) {
        // Starts at the foot of the row and is drawn before the tabs, so the selected one can
        // paint over its top line.
        RECT panel{rc.left, rowHeight, rc.right, rc.bottom};
        DrawEdge(dc, &panel, EDGE_RAISED, BF_RECT);
    }
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    // The selected tab last: it overlaps its neighbours.
    std::vector<size_t> order;
    // Collects the drawing order: every tab but the selected one from left to right, then the
    // selected one if there is any.
    for (size_t i = 0; i < rects.size(); ++i)
        if (static_cast<int>(i) != st->sel)
            order.push_back(i);
    if (st->sel >= 0 && st->sel < static_cast<int>(rects.size()))
        order.push_back(static_cast<size_t>(st->sel));
    for (size_t i : order) {
        const Tab& t = st->tabs[i];
        bool selected = static_cast<int>(i) == st->sel;
        RECT r = rects[i];
        if (buttons) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            RECT e = r;
            DrawEdge(dc, &e, selected || (t.state & TCIS_BUTTONPRESSED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        } else {
            // The selected tab grows by kLift on both sides and keeps its full height; the others
            // start kLift lower, which makes it look raised.
            if (selected)
                InflateRect(&r, kLift, 0);
            else
                r.top += kLift;
            // Joined to the panel when selected: no bottom edge, covering the panel's top line.
            r.bottom += selected ? 1 : 0;
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            RECT e = r;
            DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        }
        int x = r.left + st->padX;
        if (t.image >= 0 && st->images) {
            int ih = 0;
            int iw = ImageWidth(st, &ih);
            ImageList_Draw(st->images, t.image, dc, x, r.top + (r.bottom - r.top - ih) / 2, ILD_TRANSPARENT);
            x += iw + st->padX / 2;
        }
        // What follows uses the adjusted rectangle, so the text of an unselected tab sits slightly
        // lower along with its top edge.
        RECT text{x, r.top, r.right - st->padX, r.bottom};
        SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextA(dc, t.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (st->focus && static_cast<int>(i) == st->focusItem) {
            // Based on the layout rectangle, not the widened one, so the focus frame stays clear
            // of the selected tab's edges. For an unselected tab the top follows the lowered edge.
            RECT f = rects[i];
            InflateRect(&f, -2, -2);
            f.top += selected || buttons ? 0 : kLift;
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

// Changes just the fields named in the mask, so TCM_SETITEMA can alter the text and leave image
// and data alone. Fails for a null item, before anything is written.
bool ReadItem(TabState* st, const TCITEMA* in, Tab* t) {
    if (!in)
        return false;
    if (in->mask & TCIF_TEXT)
        t->text = in->pszText ? in->pszText : "";
    if (in->mask & TCIF_IMAGE)
        t->image = in->iImage;
    if (in->mask & TCIF_PARAM) {
        // With TCM_SETITEMEXTRA the caller's item is followed by more bytes of
        // its own, which start where lParam does.
        t->extra.resize(st->extraBytes);
        // Reads extraBytes from lParam onwards, so after TCM_SETITEMEXTRA the caller's structure
        // must really be that long.
        std::memcpy(t->extra.data(), &in->lParam, st->extraBytes);
        t->param = in->lParam;
    }
    // Bits outside the state mask keep their value: state 1 with mask 2 and new bits 3 becomes 3.
    if (in->mask & TCIF_STATE)
        t->state = (t->state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
    return true;
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TabState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Taken before the message is handled, so the cases that add or remove tabs work with the old
    // number.
    int count = st ? static_cast<int>(st->tabs.size()) : 0;
    switch (message) {
    case WM_NCCREATE:
        st = new TabState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // Cleared before the delete, so that StateOf returns null from here on; Choose and the key
        // handling test for that after they notify the parent.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Asks a dialog to leave the arrow keys to the control; otherwise they would move the
        // focus and not reach WM_KEYDOWN.
        return DLGC_WANTARROWS;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        st->focus = message == WM_SETFOCUS;
        // Nothing focused yet: begin at the selected tab, so that the focus frame has a place.
        if (st->focusItem < 0)
            st->focusItem = st->sel;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        int hit = HitTest(hwnd, st, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // A click takes the keyboard focus just when TCS_FOCUSONBUTTONDOWN is set and
        // TCS_FOCUSNEVER is not; it selects the tab either way.
        if (hit >= 0 && !(style & TCS_FOCUSNEVER) && (style & TCS_FOCUSONBUTTONDOWN) && GetFocus() != hwnd)
            SetFocus(hwnd);
        Choose(hwnd, st, hit);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR nm{};
        // Zero means the parent did not deal with the click, so the default handling goes ahead.
        if (!SendNotify(hwnd, NM_RCLICK, &nm))
            return DefWindowProcA(hwnd, message, wParam, lParam);
        return 0;
    }
    case WM_KEYDOWN: {
        NMTCKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(wParam);
        kd.flags = static_cast<UINT>(HIWORD(lParam));
        SendNotify(hwnd, TCN_KEYDOWN, &kd.hdr);
        // The parent may have destroyed the control while handling the key notification.
        if (!(st = StateOf(hwnd)))
            return 0;
        // The arrows move from the selected tab and stop at the ends without wrapping round.
        if (wParam == VK_LEFT && st->sel > 0)
            Choose(hwnd, st, st->sel - 1);
        else if (wParam == VK_RIGHT && st->sel + 1 < count)
            Choose(hwnd, st, st->sel + 1);
        else if (wParam == VK_HOME)
            Choose(hwnd, st, 0);
        else if (wParam == VK_END)
            Choose(hwnd, st, count - 1);
        return 0;
    }

    case TCM_GETITEMCOUNT:
        return count;
    case TCM_INSERTITEMA: {
        Tab t;
        if (!ReadItem(st, reinterpret_cast<const TCITEMA*>(lParam), &t))
            return -1;
        // An index beyond the end appends and a negative one inserts at the front; the position
        // actually used is returned.
        int at = std::clamp(static_cast<int>(wParam), 0, count);
        st->tabs.insert(st->tabs.begin() + at, std::move(t));
        // Keeps the same tab selected as it shifts: with tab 1 selected, an insertion at 0 makes
        // it 2.
        if (st->sel >= at)
            st->sel++;
        // The first tab is selected as it arrives.
        if (st->sel < 0)
            st->sel = 0;
        if (st->focusItem >= at)
            st->focusItem++;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case TCM_SETITEMA: {
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
            return FALSE;
        if (!ReadItem(st, reinterpret_cast<const TCITEMA*>(lParam), &st->tabs[wParam]))
            return FALSE;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TCM_GETITEMA: {
        auto* item = reinterpret_cast<TCITEMA*>(lParam);
        if (!item || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
            return FALSE;
        const Tab& t = st->tabs[wParam];
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
            lstrcpyn(item->pszText, t.text.c_str(), item->cchTextMax);
        if (item->mask & TCIF_IMAGE)
            item->iImage = t.image;
        if (item->mask & TCIF_PARAM) {
            // Without extra data lParam is enough. Otherwise the whole block is written from
            // lParam on, so the caller's item needs the same room as when it was set. The stored
            // size matches extraBytes, which cannot change while there are tabs.
            if (st->extraBytes == sizeof(LPARAM) || t.extra.empty())
                item->lParam = t.param;
            else
                std::memcpy(&item->lParam, t.extra.data(), t.extra.size());
        }
        if (item->mask & TCIF_STATE)
            item->dwState = t.state & item->dwStateMask;
        return TRUE;
    }
    case TCM_DELETEITEM: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return FALSE;
        st->tabs.erase(st->tabs.begin() + i);
        // Deleting the selected tab leaves none selected, and the parent is not notified; choosing
        // a successor is up to the caller.
        if (st->sel == i)
            st->sel = -1;
        else if (st->sel > i)
            st->sel--;
        // Has to follow the update of `sel`, which a deleted focus tab falls back to. With both at
        // 2, deleting tab 1 moves both to 1, and deleting tab 2 sets both to -1.
        if (st->focusItem >= i)
            st->focusItem = st->focusItem == i ? st->sel : st->focusItem - 1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        st->tabs.clear();
        st->sel = st->focusItem = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TCM_GETCURSEL:
        return st->sel;
    // A change made by the program: no veto and no notifications, unlike Choose. The result is the
    // previous index, which is also -1 when nothing was selected.
    case TCM_SETCURSEL: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return -1;
        int old = st->sel;
        st->sel = st->focusItem = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS:
        return st->focusItem;
    case TCM_SETCURFOCUS:
        if (static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) < count) {
            // Buttons can carry the focus apart from the selection. For tabs, moving the focus
            // also selects, with the usual notifications.
            if (Buttons(hwnd)) {
                st->focusItem = static_cast<int>(wParam);
                InvalidateRect(hwnd, nullptr, TRUE);
            } else {
                Choose(hwnd, st, static_cast<int>(wParam));
            }
        }
        return 0;
    case TCM_GETITEMRECT: {
        // The result is the layout rectangle, without the widening Paint gives the selected tab.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
            return FALSE;
        *r = Layout(hwnd, st)[wParam];
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        return HitTest(hwnd, st, info->pt, &info->flags);
    }
    case TCM_ADJUSTRECT:
        if (lParam)
            AdjustRect(hwnd, st, static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
        return 0;
    case TCM_SETITEMSIZE: {
        // The old size is packed with the width in the low word and the height in the high word,
        // as in lParam. Zero or negative values switch back to measured sizes.
        LRESULT old = MAKELONG(st->fixedWidth, st->fixedHeight);
        st->fixedWidth = static_cast<SHORT>(LOWORD(lParam));
        st->fixedHeight = static_cast<SHORT>(HIWORD(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_SETMINTABWIDTH: {
        int old = st->minWidth;
        st->minWidth = static_cast<int>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_SETPADDING:
        st->padX = std::max(0, static_cast<int>(static_cast<SHORT>(LOWORD(lParam))));
        st->padY = std::max(0, static_cast<int>(static_cast<SHORT>(HIWORD(lParam))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TCM_GETROWCOUNT:
        return count ? 1 : 0;
    case TCM_SETITEMEXTRA:
        // The size is fixed once a tab exists, because the blocks already stored have the old
        // length. It must at least cover lParam itself.
        if (count || lParam < static_cast<LPARAM>(sizeof(LPARAM)) || lParam > 4096)
            return FALSE;
        st->extraBytes = static_cast<size_t>(lParam);
        return TRUE;
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(st->images);
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = st->images;
        st->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_REMOVEIMAGE: {
        int image = static_cast<int>(wParam);
        if (st->images)
            ImageList_Remove(st->images, image);
        // Removing an image moves the later ones down. After removing image 2, a tab showing 2
        // loses its image and one showing 5 now refers to 4.
        for (Tab& t : st->tabs)
            if (t.image == image)
                t.image = -1;
            else if (t.image > image)
                t.image--;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterTabControlClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // The panel's edge follows the client's right and bottom sides, so a change of size has to
    // repaint everything.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = TabProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_TABCONTROLA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
