// capdesk's control bar: thirteen bitmap buttons in three kinds. Push
// buttons post their command to the main window when let go over them (the
// four step buttons at the press and every 250 ms while held with the
// cursor on them); the play button shows Play, Pause, Unfreeze or Freeze as
// the view and the transport are; the Repeat toggle shows the repeat flag.
// Each draws one row of its bitmap strip, in the look (small or large, grey
// or colour) the settings choose.

#include <algorithm>
#include <map>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"

using namespace capdesk;

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kRepeatMs = 250;

// Push buttons track the mouse in BitmapButtonProc, while Play and Toggle leave clicks to the
// window procedure the control had before. The numeric order matters too, because BitmapButtonRow
// takes the kind as a plain int.
enum class ButtonKind { Push, Play, Toggle };

// A button of the bar, its bitmaps by look: small grey, small colour,
// large grey, large colour.
struct ButtonSpec {
    // Both the control id used to find the button and the command that PostToMain sends.
    int id;
    ButtonKind kind;
    bool autoRepeat;
    int bitmaps[4];
};
constexpr ButtonSpec kButtons[] = {
    {kCmdStop, ButtonKind::Push, false, {287, 286, 358, 357}},
    {kCmdPlay, ButtonKind::Play, false, {273, 265, 283, 276}},
    {kCmdCaptureVideo, ButtonKind::Push, false, {290, 289, 349, 348}},
    {kCmdRewind, ButtonKind::Push, true, {321, 322, 355, 354}},
    {kCmdForward, ButtonKind::Push, true, {300, 301, 330, 331}},
    {kCmdPrevFrame, ButtonKind::Push, true, {315, 316, 346, 345}},
    {kCmdNextFrame, ButtonKind::Push, true, {310, 309, 340, 339}},
    {kCmdBegin, ButtonKind::Push, false, {293, 292, 325, 324}},
    {kCmdEnd, ButtonKind::Push, false, {295, 296, 328, 327}},
    {kCmdRepeat, ButtonKind::Toggle, false, {319, 318, 352, 351}},
    {kCmdMarkIn, ButtonKind::Push, false, {304, 303, 334, 333}},
    {kCmdMarkOut, ButtonKind::Push, false, {313, 312, 342, 343}},
};
struct PlayState {
    int command;
    const char* text;
};
// Indexed by play state, 0 to 3. The command doubles as the control id the play button carries in
// that state, so the order here must agree with kPlayGroup and with the numbers OnUpdateCmdUI
// picks.
constexpr PlayState kPlayStates[4] = {{kCmdPlay, "Play"}, {kCmdPause, "Pause"}, {kCmdUnfreeze, "Unfreeze"},
                                      {kCmdFreeze, "Freeze"}};

// Pushed with no bitmap when a template has it.
constexpr int kExtraPushButton = 42843;
// Where the layout leaves a gap: before the first step button, before
// Repeat and before Mark In.
bool GapBefore(int id) { return id == kCmdRewind || id == kCmdRepeat || id == kCmdMarkIn; }

// The state of one subclassed button.
struct BitmapButton {
    ButtonKind kind = ButtonKind::Push;
    bool autoRepeat = false;
    // The window procedure replaced by Subclass; messages not handled here are passed on to it.
    WNDPROC original = nullptr;
    // Owned by this entry: deleted when LoadButtonBitmap replaces it or when the window gets
    // WM_NCDESTROY.
    HBITMAP bitmap = nullptr;
    int rows = 1;
    SIZE row{0, 0};
    bool pressed = false;  // held down (push buttons)
    bool inside = false;   // the cursor over it while held
    bool down = false;     // the toggle's down mark
    int playState = 0;
};

// Shared by the window procedure and the bar's methods. An entry lives from Subclass until the
// button's WM_NCDESTROY, and std::map keeps references to it valid while other buttons are added
// or removed.
std::map<HWND, BitmapButton>& Buttons() {
    static std::map<HWND, BitmapButton> buttons;
    return buttons;
}

bool CursorOn(HWND button) {
    POINT p{};
    RECT r{};
    GetCursorPos(&p);
    GetWindowRect(button, &r);
    return PtInRect(&r, p) != FALSE;
}

// Posting lets the mouse or timer message finish before the command runs. The zero high word and
// zero lParam give it the form of a menu command.
void PostToMain(HWND button) {
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button)), 0);
}

// Push strips hold up, pressed and disabled. Play repeats those three for four groups, and Toggle
// has up, pressed, down, down and pressed, disabled.
int RowCount(ButtonKind kind) {
    return kind == ButtonKind::Play ? 12 : kind == ButtonKind::Toggle ? 5 : 3;
}

// The bitmap group of each play state: Play, Pause, Unfreeze, Freeze.
constexpr int kPlayGroup[4] = {0, 1, 3, 2};

}  // namespace

int BitmapButtonRow(int kind, bool disabled, bool pressed, bool down, int playState) {
    switch (static_cast<ButtonKind>(kind)) {
    case ButtonKind::Play:
        // The clamp keeps the table index valid. State 2 maps to group 3, so when pressed it takes
        // row 3 * 3 + 1 = 10.
        return kPlayGroup[std::clamp(playState, 0, 3)] * 3 + (disabled ? 2 : pressed ? 1 : 0);
    case ButtonKind::Toggle:
        // Disabled has a single row whatever the down mark. Otherwise the two flags add up, so
        // down and pressed gives 1 + 2 = 3.
        return disabled ? 4 : (pressed ? 1 : 0) + (down ? 2 : 0);
    default:
        return disabled ? 2 : pressed ? 1 : 0;
    }
}

namespace {

void PaintButton(HWND hwnd, const BitmapButton& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    // BeginPaint and EndPaint are still needed here, since without them the area stays invalid and
    // WM_PAINT keeps coming.
    if (!b.bitmap) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(hwnd, &ps);
        return;
    }
    const bool disabled = !IsWindowEnabled(hwnd);
    bool pressed = b.pressed && b.inside;
    // The original procedure tracks presses for Play and Toggle, so its state is asked for. This
    // re-enters BitmapButtonProc, which forwards the query.
    if (b.kind != ButtonKind::Push)
        pressed = (SendMessageA(hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    const int row = BitmapButtonRow(static_cast<int>(b.kind), disabled, pressed, b.down, b.playState);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, b.bitmap);
    // Rows are stacked downwards: with rows 16 pixels high, the disabled row 2 of a push button
    // starts at y = 32.
    BitBlt(dc, 0, 0, b.row.cx, b.row.cy, memory, 0, row * b.row.cy, SRCCOPY);
    // The bitmap must leave the memory DC before the DC goes, as one still selected cannot be
    // deleted or selected elsewhere.
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
}

void ShowBarMenuFrom(HWND button, LPARAM lParam) {
    // The casts to short keep negative coordinates, which LOWORD alone would turn into large
    // positive ones.
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(button, &p);
    if (CMainFrame* frame = MainFrame())
        frame->ShowBarMenu(p);
}

LRESULT CALLBACK BitmapButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = Buttons().find(hwnd);
    if (found == Buttons().end())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    BitmapButton& b = found->second;
    // Copied out because WM_NCDESTROY erases the entry, and b with it, before the original
    // procedure is called.
    const WNDPROC original = b.original;
    switch (message) {
    case WM_PAINT:
        PaintButton(hwnd, b);
        return 0;
    // Reports the background as erased, so the button does not flicker between an erase and
    // PaintButton.
    case WM_ERASEBKGND:
        return 1;
    case WM_RBUTTONUP:
        ShowBarMenuFrom(hwnd, lParam);
        return 0;
    case WM_NCDESTROY: {
        KillTimer(hwnd, kRepeatTimer);
        if (b.bitmap)
            DeleteObject(b.bitmap);
        Buttons().erase(found);
        return CallWindowProcA(original, hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    // From here on only push buttons are handled; Play and Toggle get their normal button
    // behaviour.
    if (b.kind != ButtonKind::Push)
        return CallWindowProcA(original, hwnd, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second of two quick clicks can arrive as a double click, and would be lost if it were
    // not treated as a press.
    case WM_LBUTTONDBLCLK:
        if (!IsWindowEnabled(hwnd))
            return 0;
        b.pressed = b.inside = true;
        // Capture keeps moves and the release coming here when the cursor leaves the button.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        // The first command goes out at once and the timer sends the rest: held for 600 ms, the
        // button posts at about 0, 250 and 500 ms.
        if (b.autoRepeat) {
            PostToMain(hwnd);
            SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
        }
        return 0;
    case WM_TIMER:
        if (wParam != kRepeatTimer)
            break;
        // The timer runs on while the cursor is off the button, so repeating resumes when it comes
        // back.
        if (CursorOn(hwnd) && IsWindowEnabled(hwnd))
            PostToMain(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (b.pressed && GetCapture() == hwnd) {
            const bool inside = CursorOn(hwnd);
            // Repaints only when the cursor crosses the edge, not on every move.
            if (inside != b.inside) {
                b.inside = inside;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE: {
        // Saved before the reset, because ReleaseCapture sends WM_CAPTURECHANGED straight back
        // into this case. That nested call finds pressed already cleared, while this one still
        // knows whether to post.
        const bool wasPressed = b.pressed;
        KillTimer(hwnd, kRepeatTimer);
        b.pressed = b.inside = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        // Losing the capture or a cancel ends the press without a command. Auto-repeat buttons
        // have already posted at the press.
        if (message == WM_LBUTTONUP && wasPressed && !b.autoRepeat && CursorOn(hwnd) && IsWindowEnabled(hwnd))
            PostToMain(hwnd);
        return 0;
    }
    case BM_SETSTATE:
    case BM_GETSTATE:
        break;
    default:
        break;
    }
    return CallWindowProcA(original, hwnd, message, wParam, lParam);
}

void Subclass(HWND button, ButtonKind kind, bool autoRepeat) {
    // Subclassing a button twice would store BitmapButtonProc as its own original, and it would
    // then call itself without end.
    if (!button || Buttons().count(button))
        return;
    BitmapButton b;
    b.kind = kind;
    b.autoRepeat = autoRepeat;
    b.rows = RowCount(kind);
    b.original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(button, GWLP_WNDPROC));
    // The entry must exist before the procedure is switched, since BitmapButtonProc gives windows
    // it cannot find to DefWindowProcA.
    Buttons()[button] = b;
    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BitmapButtonProc));
}

// Loads bitmap `id` into the button and sizes it to one row.
void LoadButtonBitmap(HWND button, int id) {
    auto found = Buttons().find(button);
    if (found == Buttons().end())
        return;
    BitmapButton& b = found->second;
    HBITMAP bitmap = LoadBitmapA(CapDeskResModule(), MAKEINTRESOURCEA(id));
    BITMAP info{};
    // On failure the button keeps its old bitmap and size. A strip with fewer pixel lines than
    // rows is refused because its row height would come out as 0.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info) || info.bmHeight < b.rows) {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    if (b.bitmap)
        DeleteObject(b.bitmap);
    b.bitmap = bitmap;
    b.row = SIZE{info.bmWidth, info.bmHeight / b.rows};
    SetWindowPos(button, nullptr, 0, 0, b.row.cx, b.row.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(button, nullptr, FALSE);
}

// Gives null for a window that is not subclassed; the pointer is good until that button is
// destroyed.
BitmapButton* ButtonOf(HWND button) {
    auto found = Buttons().find(button);
    return found == Buttons().end() ? nullptr : &found->second;
}

}  // namespace

// Subclassing comes before the look, because LoadButtonBitmap ignores buttons without an entry.
// The play button is sought under kCmdPlay, so the first call must come while it still carries
// that id.
void CVCapControlBar::SetUpButtons() {
    for (const ButtonSpec& spec : kButtons)
        Subclass(::GetDlgItem(m_hWnd, spec.id), spec.kind, spec.autoRepeat);
    Subclass(::GetDlgItem(m_hWnd, kExtraPushButton), ButtonKind::Push, false);
    const CapDeskState& c = Cap();
    SetButtonLook(c.program.colorButton != 0, c.program.largeButton != 0);
}

void CVCapControlBar::SetButtonLook(bool colour, bool large) {
    m_colour = colour;
    m_large = large;
    // Matches the order of ButtonSpec::bitmaps: large and grey gives 2 + 0 = 2, which for Stop is
    // bitmap 358.
    const int look = (large ? 2 : 0) + (colour ? 1 : 0);
    for (const ButtonSpec& spec : kButtons) {
        // The play button carries the id of its state.
        const int id = spec.kind == ButtonKind::Play ? kPlayStates[m_playState].command : spec.id;
        LoadButtonBitmap(::GetDlgItem(m_hWnd, id), spec.bitmaps[look]);
    }
    // New bitmaps may have resized the buttons, so positions are worked out again afterwards.
    LayOut();
}

// Places the buttons from left to right in table order, using their current window widths, then
// derives the bar's size from the result.
void CVCapControlBar::LayOut() {
    const int gap = 2 * GetSystemMetrics(SM_CXFRAME);
    const int top = 3 * GetSystemMetrics(SM_CYFRAME) / 2;
    int x = gap, height = 0;
    for (const ButtonSpec& spec : kButtons) {
        const int id = spec.kind == ButtonKind::Play ? kPlayStates[m_playState].command : spec.id;
        HWND button = ::GetDlgItem(m_hWnd, id);
        // A button the template lacks takes up neither width nor its gap.
        if (!button)
            continue;
        if (GapBefore(spec.id))
            x += gap;
        RECT r{};
        ::GetWindowRect(button, &r);
        ::SetWindowPos(button, nullptr, x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        x += r.right - r.left;
        height = std::max<int>(height, r.bottom - r.top);
    }
    // With a frame height of 4, top is 6, so buttons 20 high give a bar of 20 + 12 - 2 = 30.
    m_sizeDefault = CSize(x + gap, height + 2 * top - 2);
    // Position and size are left alone; SWP_FRAMECHANGED only makes the floating frame recalculate
    // its client area.
    if (IsFloating())
        if (CWnd* floating = GetParentFrame())
            floating->SetWindowPos(nullptr, 0, 0, 0, 0,
                                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CVCapControlBar::SetRepeatState(bool on) {
    const bool previous = m_repeat;
    m_repeat = on;
    // The flag is stored even without a button, and the repaint is skipped when nothing changed,
    // as OnUpdateCmdUI calls this each time.
    if (BitmapButton* b = ButtonOf(::GetDlgItem(m_hWnd, kCmdRepeat)); b && b->down != on) {
        b->down = on;
        ::InvalidateRect(::GetDlgItem(m_hWnd, kCmdRepeat), nullptr, FALSE);
    }
    return previous;
}


// Returns the state before the call; a value outside 0 to 3 changes nothing.
int CVCapControlBar::SetPlayButtonState(int state) {
    const int previous = m_playState;
    if (state < 0 || state > 3 || state == previous)
        return previous;
    // The button still carries the id of the previous state, so it has to be looked up under that
    // one.
    if (HWND button = ::GetDlgItem(m_hWnd, kPlayStates[previous].command)) {
        // Changing the id changes the command a click sends. SetButtonLook and LayOut find the
        // button through m_playState, so id and m_playState must change together.
        SetWindowLongPtrA(button, GWLP_ID, kPlayStates[state].command);
        SetWindowTextA(button, kPlayStates[state].text);
        if (BitmapButton* b = ButtonOf(button))
            b->playState = state;
        ::InvalidateRect(button, nullptr, FALSE);
    }
    m_playState = state;
    return previous;
}

void CVCapControlBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    const CapDeskState& c = Cap();
    const bool transport = (c.modeFlags & kModePlayback) || c.deck.selected;
    // The button names what a click will do: a playing transport gives 1 (Pause), a stopped one 0
    // (Play). Without a transport, a frozen view gives 2 (Unfreeze) and a live one 3 (Freeze).
    SetPlayButtonState(transport ? (c.transportState == kCmdPlay ? 1 : 0) : (c.frozen ? 2 : 3));
    SetRepeatState(c.repeat);
    // Runs last because the base class enables or disables controls by their ids, and the play
    // button must already have its new one.
    CDialogBar::OnUpdateCmdUI(target, disableIfNoHandler);
}
