// The options dialog every video filter shows: the original and the
// filtered picture, a key-frame ruler under the original, a position slider
// under the preview, time codes, play and lock buttons, a playback-speed
// menu, Help and "&Add...". After its own handling a message goes on to the
// plug-in's dialog procedure, which owns the filter's option controls.
//
// One dialog at a time: its state is the library's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/filterhost/FilterHost.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32misc/Z32Misc.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/DueSources.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

// Runs the preview dialog on one shared state, g, so a second dialog is refused while one is open.
// PreviewDlgProc hands WM_INITDIALOG to Start, which fetches the first frame, begins the filter's
// pass and puts pane windows in place of the placeholders; WM_DESTROY leads to Finish, which ends
// the pass and frees the buffers. In between, the ruler, the slider, playback and the timer move
// the frame indexes or notice new options. RefreshOriginal and RefreshPreview then get the source
// picture, work out the options, run the filter and repaint.
constexpr char kPaneClass[] = "VFPREW";
constexpr char kLocked[] = "400,48,0,16,15;";
constexpr char kUnlocked[] = "400,32,0,16,15;";
constexpr UINT kTimerMs = 800;

// The initial values are the state of a newly opened dialog. Start and Finish both assign a fresh
// DialogState, so nothing carries over from one dialog to the next. The record behind dlg belongs
// to the caller; the brush, the menu and the panes' pictures are freed by Finish.
struct DialogState {
    VFPANE panes[2] = {}; // the original, the preview
    VFDLGPARAM* dlg = nullptr;
    HWND dialog = nullptr;
    HBRUSH face = nullptr;
    HMENU menu = nullptr;
    VFPANE* creating = nullptr; // the pane whose window is being created
    bool open = false;
    bool begun = false;      // the filter's pass began
    bool locked = true;      // the preview follows the original's position
    bool playAllowed = false; // the dialog is active
    int speed = 1;           // playback step, 1 ... 4
    bool renderNext = true;  // render the preview at the next tick
    bool keysEdited = false; // the ruler's keys changed
    bool suspended = false;  // the timer's polling is suspended
};

DialogState g;

VFPANE& Original() {
    return g.panes[0];
}
VFPANE& Preview() {
    return g.panes[1];
}

// The module that holds this code, which need not be the plug-in's: the speed menu is loaded from
// here, the plug-in's strings from dlg->module.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&PreviewDlgProc));
}

// Header and padded rows, with no colour table at 24 bits. A pane of 50 x 40 has rows of 150 bytes
// padded to 152, so it takes 40 + 152 * 40 = 6120 bytes.
size_t PictureBytes(const VFPANE& pane) {
    return sizeof(BITMAPINFOHEADER) + static_cast<size_t>(filterhostStride(pane.width, 3)) * pane.height;
}

size_t RowBytes(const VFPANE& pane) {
    return PictureBytes(pane) - sizeof(BITMAPINFOHEADER);
}

// Shows string id of the plug-in through the host.
void ShowText(int id) {
    VFDLGPARAM* dlg = g.dlg;
    if (!dlg || !dlg->param.hostProc)
        return;
    char text[512] = {0};
    LoadStringA(dlg->module, id, text, sizeof text);
    dlg->param.hostProc(VFHOST_MESSAGE, 0, text, 0);
}

// A frame of the clip at the pane's size from the host, or NULL: index is
// counted from the clip's first frame. The host's picture must have exactly
// the size asked for.
const BITMAPINFOHEADER* Fetch(int index, const VFPANE& pane) {
    VFDLGPARAM* dlg = g.dlg;
    if (!dlg || !dlg->param.hostProc || index < 0)
        return nullptr;
    // The header tells the host which size and format to deliver. The host answers by pointing
    // frame at its own picture.
    BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof wanted;
    wanted.biWidth = pane.width;
    wanted.biHeight = pane.height;
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    wanted.biCompression = BI_RGB;
    BITMAPINFOHEADER* frame = &wanted;
    // The host counts in its own time, so the clip's start is added: with a start of 100, index 5
    // asks for frame 105.
    const int answer = dlg->param.hostProc(VFHOST_GETFRAME, static_cast<int>(dlg->param.time) + index, &frame,
                                           dlg->param.hostCookie);
    // If frame still points at wanted, the host gave no picture. The size and format are checked
    // because CopyRows copies RowBytes(pane) without looking at the header.
    if (answer <= 0 || !frame || frame == &wanted || frame->biSize != sizeof(BITMAPINFOHEADER) ||
        frame->biWidth != pane.width || frame->biHeight != pane.height || frame->biBitCount != 24 ||
        frame->biCompression != BI_RGB)
        return nullptr;
    return frame;
}

void CopyRows(VFPANE& pane, const BITMAPINFOHEADER* frame) {
    std::memcpy(pane.pictureBits, reinterpret_cast<const BYTE*>(frame) + sizeof(BITMAPINFOHEADER), RowBytes(pane));
}

// Until a pane has a window of its own, pane.window is the dialog, which is not repainted.
// UpdateWindow paints at once, which playback needs because its loop dispatches no posted
// messages.
void Repaint(const VFPANE& pane) {
    if (pane.window && pane.window != g.dialog) {
        InvalidateRect(pane.window, nullptr, FALSE);
        UpdateWindow(pane.window);
    }
}

// The options at a frame: the key's own in a clip of one frame or at the
// first key, else interpolated between the keys around it.
void OptionsAt(unsigned index, void* out) {
    VFDLGPARAM* dlg = g.dlg;
    const DSKEYSEQ* seq = dlg->param.keySeq;
    if (!seq || !seq->keys || seq->keyCount <= 0)
        return;
    const unsigned count = static_cast<unsigned>(std::max(dlg->param.frameCount, 0));
    DSKEY* key = filterhostFindKey(seq, nullptr, count, index);
    if (!key)
        return;
    void* target = out;
    // Interpolation needs the key before this one, and key - 1 exists only when key is not the
    // first. If the plug-in declines to interpolate, the key's own options are copied.
    if (count < 2 || key == seq->keys || !dlg->optionProc(VFOPT_INTERPOLATE, index, &target, key - 1, key))
        dlg->optionProc(VFOPT_COPY, index, &target, key, nullptr);
}

// Leaves out unchanged when there is no current key.
void CurrentOptions(void* out) {
    VFDLGPARAM* dlg = g.dlg;
    if (dlg->currentKey && dlg->currentKey->options)
        std::memcpy(out, dlg->currentKey->options, dlg->optionSize);
}

// Makes lastOptions equal to the current key's options. The timer compares the two, so after this
// call the next tick sees no change and does not render again.
void RememberCurrent() {
    VFDLGPARAM* dlg = g.dlg;
    if (dlg && dlg->lastOptions && dlg->currentKey && dlg->currentKey->options)
        std::memcpy(dlg->lastOptions, dlg->currentKey->options, dlg->optionSize);
}

// Runs the filter on the shared apply record, from the preview's source into its filtered picture.
// A result of 2 or more is the id of an error string in the plug-in; lower values carry no
// message.
int RunPreview() {
    VFDLGPARAM* dlg = g.dlg;
    dlg->apply.action = VFACTION_FILTER;
    return dlg->filterProc(&dlg->apply);
}

void ShowError(int result) {
    if (result >= 2)
        ShowText(result);
}

// The index counts from the clip's first frame, so the clip's start is added; a negative index is
// shown as 0.
void ShowTimeCode(int id, int index) {
    char text[32];
    filterhostTimeCode(static_cast<unsigned>(g.dlg->param.time) + static_cast<unsigned>(std::max(index, 0)),
                       g.dlg->param.rateCode, text, sizeof text);
    SetDlgItemTextA(g.dialog, id, text);
}

// The original pane at its index; when locked the preview too. Options of
// the preview: the current key's, or interpolated at the preview's index.
int RefreshOriginal(bool interpolated) {
    VFDLGPARAM* dlg = g.dlg;
    const BITMAPINFOHEADER* frame = Fetch(dlg->originalFrame, Original());
    if (!frame)
        return 0;
    CopyRows(Original(), frame);
    Repaint(Original());
    // Both panes have the same size, so the one fetched frame serves as the source of both.
    if (g.locked) {
        CopyRows(Preview(), frame);
        if (interpolated)
            OptionsAt(static_cast<unsigned>(dlg->previewFrame), dlg->apply.options);
        else
            CurrentOptions(dlg->apply.options);
        const int result = RunPreview();
        // The preview is not repainted after an error, so the screen keeps its last good picture.
        if (result >= 2)
            return result;
        Repaint(Preview());
    }
    return 1;
}

// The preview at its index (fetching the source first when the preview
// moves by itself).
int RefreshPreview() {
    VFDLGPARAM* dlg = g.dlg;
    VFPANE& preview = Preview();
    // Without fetch the source is already in pictureBits. That is the timer's case, where only the
    // options have changed.
    if (preview.fetch) {
        const BITMAPINFOHEADER* frame = Fetch(dlg->previewFrame, preview);
        if (!frame)
            return 0;
        CopyRows(preview, frame);
    }
    // When unlocked and on the same frame, the preview uses the current key's options directly, so
    // an edit shows as it was made. Otherwise they are worked out for the preview's own index.
    if (!g.locked && dlg->originalFrame == dlg->previewFrame)
        CurrentOptions(dlg->apply.options);
    else
        OptionsAt(static_cast<unsigned>(dlg->previewFrame), dlg->apply.options);
    const int result = RunPreview();
    if (result >= 2)
        return result;
    Repaint(preview);
    // When the preview leads and the panes are locked, the original pane gets the same source
    // without a second fetch.
    if (g.locked && preview.fetch) {
        std::memcpy(Original().pictureBits, preview.pictureBits, RowBytes(preview));
        Repaint(Original());
    }
    return 1;
}

LRESULT CALLBACK PaneProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    // The pane's record is stored in the window's extra bytes at its first message; after that
    // g.creating is no longer needed to find it.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(g.creating));
    auto* pane = reinterpret_cast<VFPANE*>(GetWindowLongPtrA(hwnd, 0));
    VFDLGPARAM* dlg = g.dlg;
    auto hook = dlg ? dlg->paneHook : nullptr;
    if (msg == WM_CREATE) {
        if (hook)
            hook(hwnd, WM_CREATE, w, l);
        return 0;
    }
    if (msg == WM_PAINT && pane) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Until now x and y placed the pane in the dialog. From the first paint on they give the
        // picture's place inside the pane's window, one pixel in from the edge.
        pane->x = 1;
        pane->y = 1;
        RECT frame = {0, 0, pane->width + 2, pane->height + 2};
        DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
        EndPaint(hwnd, &ps);
        // vfDisplay gets its own DC, so it comes after EndPaint and draws the whole picture, not
        // just the invalid part.
        vfDisplay(pane, pane->kind == 1 && GetActiveWindow() == g.dialog);
        if (pane->kind == 0 && hook)
            hook(hwnd, WM_PAINT, w, reinterpret_cast<LPARAM>(pane));
        return 0;
    }
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(w), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    // Only the original pane offers its other messages to the plug-in's hook; -1 from the hook
    // means that the default handling should follow.
    if (pane && pane->kind == 0 && hook && msg != WM_NCCREATE && msg != WM_NCDESTROY) {
        const LRESULT r = hook(hwnd, msg, w, l);
        if (r != -1)
            return r;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// Ends the start of the dialog: result 0, the plug-in not told.
INT_PTR FailStart(HWND dialog, int text) {
    if (text)
        ShowText(text);
    // Destroying the dialog still brings WM_DESTROY, so Finish frees whatever Start had made by
    // then.
    EndDialog(dialog, 0);
    return TRUE;
}

INT_PTR Start(HWND dialog, VFDLGPARAM* dlg) {
    // dlg and dialog are set before the first step that can fail, because PreviewDlgProc passes
    // WM_DESTROY to Finish only when both are there.
    g = DialogState{};
    g.open = true;
    g.dlg = dlg;
    g.dialog = dialog;
    g.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));

    // Panes: the size of placeholder 220 for both, one DrawDib handle.
    HWND place[2] = {GetDlgItem(dialog, VFDLG_ORIGINAL), GetDlgItem(dialog, VFDLG_PREVIEW)};
    HDRAWDIB dd = DrawDibOpen();
    if (!dd || !place[0])
        return FailStart(dialog, 0);
    RECT size;
    GetClientRect(place[0], &size);
    HDC screen = GetDC(dialog);
    const int depth = std::max(24, GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(dialog, screen);
    for (int i = 0; i < 2; ++i) {
        VFPANE& pane = g.panes[i];
        pane.kind = i;
        pane.drawDib = dd;
        pane.depth = depth;
        pane.window = dialog;
        // The limits keep the size within a short and never below one pixel.
        pane.width = static_cast<short>(std::clamp<LONG>(size.right, 1, 4096));
        pane.height = static_cast<short>(std::clamp<LONG>(size.bottom, 1, 4096));
        RECT at{0, 0, 0, 0};
        if (place[i]) {
            GetWindowRect(place[i], &at);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
        }
        pane.x = static_cast<short>(at.left);
        pane.y = static_cast<short>(at.top);
    }
    const BITMAPINFOHEADER* first = Fetch(0, Original());
    if (!first)
        return FailStart(dialog, 0);
    VFPANE& original = Original();
    VFPANE& preview = Preview();
    const size_t bytes = PictureBytes(original);
    original.picture = static_cast<BITMAPINFOHEADER*>(kn::AllocLocked(bytes, false));
    // One block holds two pictures, the source and behind it the filtered one. Freeing
    // preview.picture therefore frees both, and preview.filtered must never be freed by itself.
    preview.picture = static_cast<BITMAPINFOHEADER*>(kn::AllocLocked(2 * bytes, false));
    // At least one byte, so that a filter without options still gets a valid pointer and a NULL
    // means no memory.
    dlg->apply.options = kn::AllocLocked(std::max(dlg->optionSize, 1), false);
    if (!original.picture || !preview.picture || !dlg->apply.options)
        return FailStart(dialog, IDS_VFT_NOMEMORY);
    std::memcpy(original.picture, first, bytes);
    std::memcpy(preview.picture, first, bytes);
    original.pictureBits = reinterpret_cast<BYTE*>(original.picture + 1);
    preview.pictureBits = reinterpret_cast<BYTE*>(preview.picture + 1);
    preview.filtered = reinterpret_cast<BITMAPINFOHEADER*>(reinterpret_cast<BYTE*>(preview.picture) + bytes);
    *preview.filtered = *preview.picture;
    preview.filteredBits = reinterpret_cast<BYTE*>(preview.filtered + 1);
    // The preview starts out showing the unfiltered frame; renderNext has the first timer tick run
    // the filter.
    std::memcpy(preview.filteredBits, preview.pictureBits, RowBytes(preview));
    dlg->pane = &preview;

    // The preview's record: the pass begins.
    VFAPPLY& apply = dlg->apply;
    CurrentOptions(apply.options);
    apply.srcBits = preview.pictureBits;
    apply.dstBits = preview.filteredBits;
    apply.srcRows = nullptr;
    apply.dstRows = nullptr;
    apply.width = preview.width;
    apply.rowBytes = preview.width * 3;
    apply.pixelBytes = 3;
    apply.height = preview.height;
    apply.fieldCode = 0;
    apply.flag = 0;
    apply.action = VFACTION_BEGIN;
    apply.work = nullptr;
    const int begun = dlg->filterProc(&apply);
    // begun is still false here, so Finish sends no VFACTION_END for a pass that did not begin.
    if (begun >= 2)
        return FailStart(dialog, begun);
    g.begun = true;
    apply.action = VFACTION_FILTER;

    // The pane windows, in place of the placeholders.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaneProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = dlg->module;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPaneClass;
    // A class of this name may be left from an earlier dialog, and registering it twice for one
    // module would fail.
    UnregisterClassA(kPaneClass, dlg->module);
    RegisterClassExA(&wc);
    for (int i : {1, 0}) {
        VFPANE& pane = g.panes[i];
        g.creating = &pane;
        HWND window = CreateWindowExA(0, kPaneClass, "", WS_CHILD | WS_VISIBLE, pane.x + 1, pane.y + 1,
                                      pane.width + 3, pane.height + 3, dialog, nullptr, dlg->module, dlg);
        g.creating = nullptr;
        // If the window could not be made, the pane keeps the dialog as its window and Repaint
        // skips it.
        if (window)
            pane.window = window;
        (i == 0 ? dlg->originalPane : dlg->previewPane) = window;
    }
    for (HWND p : place)
        if (p)
            DestroyWindow(p);

    EnableWindow(GetDlgItem(dialog, IDOK), dlg->param.enableOk != 0);
    EnableWindow(GetDlgItem(dialog, VFDLG_ADD), dlg->param.enableAdd != 0);
    // Posted, not sent: the ruler gets its keys only after WM_INITDIALOG is done, and with it the
    // plug-in's own start.
    PostMessageA(GetDlgItem(dialog, VFDLG_FRAMER), CFM_SETKEYSEQ, 0, reinterpret_cast<LPARAM>(dlg->param.keySeq));
    // The slider runs from 0, so its last position is frameCount - 1. With a single frame there is
    // nothing to move or play, and those controls are disabled.
    if (dlg->param.frameCount > 1) {
        SendDlgItemMessageA(dialog, VFDLG_MOVER, CMM_SETRANGE, 1, dlg->param.frameCount - 1);
    } else {
        for (int id : {VFDLG_TIME1, VFDLG_TIME2, VFDLG_MOVER, VFDLG_PLAY1, VFDLG_PLAY2, VFDLG_LOCK, VFDLG_SPEED})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    }
    SetTimer(dialog, VFDLG_TIMER, kTimerMs, nullptr);
    g.menu = LoadMenuA(Self(), MAKEINTRESOURCEA(FILTERHOST_SPEEDMENU));
    ShowTimeCode(VFDLG_TIME1, 0);
    ShowTimeCode(VFDLG_TIME2, 0);
    z32MiscDialogStart(dialog, 1);
    SetDlgItemTextA(dialog, VFDLG_LOCK, kLocked);
    CheckDlgButton(dialog, VFDLG_LOCK, BST_CHECKED);
    // The plug-in comes last, when the panes, the buffers and the controls are ready for it.
    return dlg->dlgProc ? dlg->dlgProc(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(dlg)) : TRUE;
}

void Finish(HWND dialog) {
    VFDLGPARAM* dlg = g.dlg;
    KillTimer(dialog, VFDLG_TIMER);
    if (dlg) {
        // The pass ends before the buffers are freed, since the apply record still points into
        // them.
        if (g.begun) {
            dlg->apply.action = VFACTION_END;
            ShowError(dlg->filterProc(&dlg->apply));
            dlg->apply.work = nullptr;
        }
        kn::FreeLocked(dlg->apply.options);
        dlg->apply.options = nullptr;
        // The child windows still exist during the parent's WM_DESTROY, so the ruler can still
        // hand over its keys, which become the dialog's result.
        if (HWND framer = GetDlgItem(dialog, VFDLG_FRAMER)) {
            if (auto* seq = reinterpret_cast<DSKEYSEQ*>(SendMessageA(framer, CFM_GETKEYSEQ, 0, 0)))
                dlg->param.keySeq = seq;
        }
        dlg->pane = nullptr;
    }
    kn::FreeLocked(Original().picture);
    kn::FreeLocked(Preview().picture);
    // Both panes share one DrawDib handle, so it is closed only once.
    if (Original().drawDib)
        DrawDibClose(Original().drawDib);
    if (g.menu)
        DestroyMenu(g.menu);
    if (g.face)
        DeleteObject(g.face);
    // Also clears open, which lets the next dialog start.
    g = DialogState{};
}

// Whether playback goes on: no left button press in the dialog, no key and,
// for the original, no press on any window's frame (which also ends playing).
bool KeepPlaying(bool frames) {
    MSG msg;
    // The key press is removed, so it only stops playback and does nothing else.
    if (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        return false;
    if (PeekMessageA(&msg, g.dialog, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
        return false;
    // These presses stay in the queue, so that moving or closing a window by its frame works as
    // usual once playback has stopped.
    if (frames && (PeekMessageA(&msg, nullptr, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_NOREMOVE) ||
                   PeekMessageA(&msg, nullptr, WM_NCRBUTTONDOWN, WM_NCRBUTTONDOWN, PM_NOREMOVE))) {
        g.playAllowed = false;
        return false;
    }
    return true;
}

// The time one frame is shown while playing.
DWORD FrameTime() {
    const int code = g.dlg->param.rateCode;
    // Code 2 gives 1000 / 25 = 40 ms and code 29970 gives 29 frames a second, so 34 ms. Codes
    // without a rate of their own count as 30, or 33 ms.
    const int fps = code == 2 ? 25 : code == 3 ? 24 : code >= 1000 ? std::max(1, code / 1000) : 30;
    return static_cast<DWORD>(1000 / fps);
}

// Playback wraps to frame 0. With 10 frames and a speed of 4 it shows 0, 4, 8, 0; started on the
// last frame, it begins again at 0.
int NextFrame(int index, bool first) {
    const int count = g.dlg->param.frameCount;
    if (first && index >= count - 1)
        return 0;
    const int next = index + g.speed;
    return next >= count ? 0 : next;
}

// Plays inside the command handler, without a message loop. KeepPlaying looks into the queue
// between frames, and g.playAllowed stops the loop when the dialog is deactivated.
void PlayOriginal(HWND dialog) {
    VFDLGPARAM* dlg = g.dlg;
    HWND framer = GetDlgItem(dialog, VFDLG_FRAMER);
    // The capture sends mouse presses to the dialog's own window, where KeepPlaying looks for
    // them.
    SetCapture(dialog);
    int f = NextFrame(dlg->originalFrame, true);
    while (g.playAllowed) {
        SendMessageA(framer, CFM_SETPOS, 1, f);
        UpdateWindow(framer);
        dlg->originalFrame = f;
        ShowTimeCode(VFDLG_TIME1, f);
        if (g.locked) {
            dlg->previewFrame = f;
            SendDlgItemMessageA(dialog, VFDLG_MOVER, CMM_SETPOS, 1, f);
            ShowTimeCode(VFDLG_TIME2, f);
        }
        // Playback passes frames between the keys, so the options are interpolated, not taken from
        // the current key.
        const int result = RefreshOriginal(true);
        if (result >= 2)
            ShowText(result);
        if (result != 1 || !KeepPlaying(true))
            break;
        kn::TickSleep(FrameTime());
        f = NextFrame(f, false);
    }
    // KeepPlaying may have cleared the flag; it is set again from the real state, or the next
    // press of a play button would do nothing.
    g.playAllowed = GetActiveWindow() == dialog;
    ReleaseCapture();
    // The ruler's notification shows the last frame played.
    dlg->originalFrame = f - 1;
    // originalFrame was put one below f on purpose: Command ignores a ruler position equal to
    // originalFrame, and the last frame would not be drawn again with the current key's options.
    SendMessageA(framer, CFM_SETPOS, CFM_SETPOS_NOTIFY, f);
    CheckDlgButton(dialog, VFDLG_PLAY1, BST_UNCHECKED);
    SetFocus(dialog);
}

void PlayPreview(HWND dialog) {
    VFDLGPARAM* dlg = g.dlg;
    HWND framer = GetDlgItem(dialog, VFDLG_FRAMER);
    SetCapture(dialog);
    // While the preview plays, each refresh must fetch its own source frame. The flag goes back to
    // 0 afterwards, so that the timer uses the picture already there.
    Preview().fetch = 1;
    int f = NextFrame(dlg->previewFrame, true);
    while (g.playAllowed) {
        dlg->previewFrame = f;
        SendDlgItemMessageA(dialog, VFDLG_MOVER, CMM_SETPOS, 1, f);
        ShowTimeCode(VFDLG_TIME2, f);
        if (g.locked) {
            dlg->originalFrame = f;
            SendMessageA(framer, CFM_SETPOS, 1, f);
            ShowTimeCode(VFDLG_TIME1, f);
        }
        const int result = RefreshPreview();
        if (result >= 2) {
            ShowText(result);
            break;
        }
        if (!KeepPlaying(false))
            break;
        kn::TickSleep(FrameTime());
        f = NextFrame(f, false);
    }
    Preview().fetch = 0;
    g.playAllowed = GetActiveWindow() == dialog;
    ReleaseCapture();
    // When locked, the ruler was moved along during playback; this last call makes it notify, so
    // that the current key fits the new position.
    if (g.locked)
        SendMessageA(framer, CFM_SETPOS, CFM_SETPOS_NOTIFY, dlg->previewFrame);
    CheckDlgButton(dialog, VFDLG_PLAY2, BST_UNCHECKED);
}

void ToggleLock(HWND dialog) {
    VFDLGPARAM* dlg = g.dlg;
    g.locked = !g.locked;
    SetDlgItemTextA(dialog, VFDLG_LOCK, g.locked ? kLocked : kUnlocked);
    CheckDlgButton(dialog, VFDLG_LOCK, g.locked ? BST_CHECKED : BST_UNCHECKED);
    // Unlocking changes no picture. Locking brings the preview to the original's frame, so nothing
    // is left to do when both are already there.
    if (!g.locked || dlg->previewFrame == dlg->originalFrame)
        return;
    dlg->previewFrame = dlg->originalFrame;
    SendDlgItemMessageA(dialog, VFDLG_MOVER, CMM_SETPOS, 1, dlg->previewFrame);
    ShowTimeCode(VFDLG_TIME2, dlg->previewFrame);
    // The original pane already holds this frame, so its rows are copied and the host is not
    // asked.
    std::memcpy(Preview().pictureBits, Original().pictureBits, RowBytes(Preview()));
    CurrentOptions(dlg->apply.options);
    const int result = RunPreview();
    if (result < 2)
        Repaint(Preview());
    else
        ShowText(result);
}

void ChooseSpeed(HWND dialog) {
    HMENU speeds = g.menu ? GetSubMenu(g.menu, 0) : nullptr;
    if (!speeds)
        return;
    CheckMenuItem(speeds, static_cast<UINT>(g.speed - 1), MF_BYPOSITION | MF_CHECKED);
    POINT at{0, 0};
    GetCursorPos(&at);
    // TPM_RETURNCMD gives the chosen command as the result, or 0 when the menu is dismissed.
    // Commands 501 to 504 stand for speeds 1 to 4, at menu positions 0 to 3.
    const int chosen = static_cast<int>(TrackPopupMenu(speeds, TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, 0, dialog, nullptr));
    if (chosen >= 501 && chosen <= 504 && chosen - 500 != g.speed) {
        CheckMenuItem(speeds, static_cast<UINT>(g.speed - 1), MF_BYPOSITION | MF_UNCHECKED);
        g.speed = chosen - 500;
    }
}

// The help file of the plug-in: its folder and its string 4.
std::string HelpPath() {
    char file[MAX_PATH] = {0};
    GetModuleFileNameA(g.dlg->module, file, sizeof file);
    std::string path = file;
    const size_t slash = path.find_last_of('/');
    // Keeps the slash at the end: "/a/b/x.vft" becomes "/a/b/". Without a slash the folder is
    // empty and the path is the bare file name.
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    char name[128] = {0};
    LoadStringA(g.dlg->module, IDS_VFT_HELPFILE, name, sizeof name);
    return path + name;
}

INT_PTR PassOn(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
    VFDLGPARAM* dlg = g.dlg;
    return dlg && dlg->dlgProc ? dlg->dlgProc(dialog, msg, w, l) : FALSE;
}

// Handles the dialog's own controls. Returning TRUE ends a command here; a case that breaks goes
// on to the plug-in's procedure, as the ruler's does, so that the plug-in can act on the new key.
INT_PTR Command(HWND dialog, WPARAM w, LPARAM l) {
    VFDLGPARAM* dlg = g.dlg;
    switch (LOWORD(w)) {
    case VFDLG_FRAMER: {
        auto* rec = reinterpret_cast<COOLFRAMERKEY*>(l);
        if (!rec)
            break;
        g.keysEdited = HIWORD(w) == CFN_KEYSEDITED;
        // lastOptions takes the new key's values, so that moving to another key does not look like
        // an edit to the timer.
        if (rec->key.options && dlg->lastOptions)
            std::memcpy(dlg->lastOptions, rec->key.options, dlg->optionSize);
        // Points into the ruler's record and copies nothing, so whoever changes the options
        // through currentKey changes them there.
        dlg->currentKey = &rec->key;
        dlg->param.keySeq = rec->seq;
        const int index = static_cast<int>(rec->key.time);
        if (index != dlg->originalFrame) {
            dlg->originalFrame = index;
            ShowTimeCode(VFDLG_TIME1, index);
            if (g.locked) {
                dlg->previewFrame = index;
                SendDlgItemMessageA(dialog, VFDLG_MOVER, CMM_SETPOS, 1, index);
                ShowTimeCode(VFDLG_TIME2, index);
            }
            ShowError(RefreshOriginal(false));
        }
        break;
    }
    case VFDLG_MOVER: {
        // The top bit of l is not part of the position: 0x80000005 means frame 5.
        const int index = static_cast<int>(static_cast<unsigned>(l) & 0x7FFFFFFFu);
        if (index == dlg->previewFrame)
            return TRUE;
        // When locked the ruler leads: it is moved, and its notification comes back through
        // VFDLG_FRAMER above and refreshes both panes.
        if (g.locked) {
            SendDlgItemMessageA(dialog, VFDLG_FRAMER, CFM_SETPOS, CFM_SETPOS_NOTIFY, index);
            return TRUE;
        }
        dlg->previewFrame = index;
        ShowTimeCode(VFDLG_TIME2, index);
        Preview().fetch = 1;
        ShowError(RefreshPreview());
        Preview().fetch = 0;
        // The picture is up to date now, so the next tick need not render it again.
        RememberCurrent();
        return TRUE;
    }
    case VFDLG_PLAY1:
        PlayOriginal(dialog);
        return TRUE;
    case VFDLG_PLAY2:
        PlayPreview(dialog);
        return TRUE;
    case VFDLG_LOCK:
        ToggleLock(dialog);
        return TRUE;
    case VFDLG_SPEED:
        ChooseSpeed(dialog);
        return TRUE;
    case VFDLG_HELP: {
        // The path must outlive the call, since the plug-in gets only a pointer to its text.
        const std::string path = HelpPath();
        return PassOn(dialog, WM_COMMAND, w, reinterpret_cast<LPARAM>(path.c_str()));
    }
    case VFDLG_ADD:
        // Both extra commands reach the plug-in through PassOn, one before the host takes the keys
        // and one after it.
        SendMessageA(dialog, WM_COMMAND, VFDLG_ADDING, 0);
        if (dlg->param.hostProc)
            dlg->param.hostProc(VFHOST_ADD, 0, dlg->param.keySeq, dlg->param.hostCookie);
        SendMessageA(dialog, WM_COMMAND, VFDLG_ADDED, 0);
        return TRUE;
    // Stops here and does not reach the plug-in.
    case 429:
        return TRUE;
    }
    return PassOn(dialog, WM_COMMAND, w, l);
}

void RealizePanes(bool previewForeground) {
    for (VFPANE* pane : {&Preview(), &Original()}) {
        if (!pane->drawDib || !pane->window)
            continue;
        HDC dc = GetDC(pane->window);
        // The last argument asks for a background palette. Only the preview may take the
        // foreground; the original is realized in the background in either case.
        DrawDibRealize(pane->drawDib, dc, !(pane == &Preview() && previewForeground));
        ReleaseDC(pane->window, dc);
    }
}

} // namespace

BOOL filterhostRegisterDialogClasses() {
    // Each result is stored first, so the second registration is tried even when the first one
    // fails.
    const BOOL cool = coolRegisterClasses();
    const BOOL icons = CIconBtn::Register();
    return cool && icons;
}

int filterhostDialogOpen() {
    return g.open ? 1 : 0;
}

void filterhostCloseTimer() {
    // The timer itself goes on; its ticks are answered without any work until filterhostOpenTimer
    // is called.
    g.suspended = true;
}

void filterhostOpenTimer(VFDLGPARAM* dlg) {
    g.suspended = false;
    // Edits made while polling was suspended count as already seen, so they alone cause no render
    // at the next tick.
    if (dlg && dlg->lastOptions && dlg->currentKey && dlg->currentKey->options)
        std::memcpy(dlg->lastOptions, dlg->currentKey->options, dlg->optionSize);
}

void filterhostTimeCode(unsigned f, int rateCode, char* out, int size) {
    if (!out || size <= 0)
        return;
    int fps = 0;
    // Codes of 1000 and more are the rate times 1000, cut to whole frames: 29970 counts as 29.
    if (rateCode == 1 || rateCode == 4)
        fps = 30;
    else if (rateCode == 2)
        fps = 25;
    else if (rateCode == 3)
        fps = 24;
    else if (rateCode >= 1000)
        fps = rateCode / 1000;
    if (fps <= 0) {
        // No rate to count time by: the frame number itself.
        std::snprintf(out, size, "%u", f);
        return;
    }
    unsigned hours, minutes, seconds, frames;
    if (rateCode == 4) {
        // Drop-frame time code: frames 0 and 1 of every minute but each
        // tenth are skipped, 17,982 frames in ten minutes.
        const unsigned tens = f / 17982, b = f % 17982;
        // An hour is six blocks of ten minutes: 6 * 17982 = 107892 frames.
        hours = f / 107892;
        // The first minute of each ten skips nothing and has 1800 frames; the other nine have
        // 1798, and 1800 + 9 * 1798 = 17982.
        if (b < 1800) {
            minutes = (tens * 10) % 60;
            seconds = b / 30;
            frames = b % 30;
        } else {
            // The 2 added to r steps over the skipped numbers: frame 1800 gives m = 1 and r = 2,
            // which reads 00:01:00:02.
            const unsigned m = (b - 1800) / 1798 + 1, r = (b - 1800) % 1798 + 2;
            minutes = (tens * 10 + m) % 60;
            seconds = r / 30;
            frames = r % 30;
        }
    } else {
        const unsigned rate = static_cast<unsigned>(fps);
        // At 25 frames a second, frame 90061 is 3602 seconds and 11 frames: 01:00:02:11. The hours
        // do not wrap at 24.
        hours = f / rate / 3600;
        minutes = f / rate / 60 % 60;
        seconds = f / rate % 60;
        frames = f % rate;
    }
    std::snprintf(out, size, "%02u:%02u:%02u:%02u", hours, minutes, seconds, frames);
}

INT_PTR CALLBACK PreviewDlgProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        auto* dlg = reinterpret_cast<VFDLGPARAM*>(l);
        // The filter, its option procedure and a key sequence are used later without a check, so
        // the dialog does not open without them.
        if (!dlg || !dlg->filterProc || !dlg->optionProc || !dlg->param.keySeq || g.open) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return Start(dialog, dlg);
    }
    // Windows sends some messages before WM_INITDIALOG, when there is no state yet. The test also
    // keeps a refused second dialog's WM_DESTROY from finishing the first one.
    if (!g.dlg || g.dialog != dialog)
        return FALSE;
    switch (message) {
    case WM_TIMER:
        if (w != VFDLG_TIMER)
            break;
        if (g.suspended)
            return TRUE;
        // The first tick always renders, as does one after the ruler's keys were edited. Otherwise
        // the current key's options are compared with the last ones seen, so a plug-in can change
        // them in place without telling anyone.
        if (g.renderNext || g.keysEdited) {
            g.renderNext = false;
            g.keysEdited = false;
            ShowError(RefreshPreview());
        } else if (g.dlg->currentKey && g.dlg->currentKey->options && g.dlg->lastOptions &&
                   std::memcmp(g.dlg->currentKey->options, g.dlg->lastOptions, g.dlg->optionSize) != 0) {
            ShowError(RefreshPreview());
            RememberCurrent();
        }
        return TRUE;
    case WM_COMMAND:
        return Command(dialog, w, l);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
        SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(g.face);
    case WM_QUERYNEWPALETTE:
        if (!IsIconic(dialog) && GetActiveWindow() == dialog) {
            RealizePanes(true);
            if (Preview().depth <= 8) {
                Repaint(Preview());
                Repaint(Original());
            }
        }
        return TRUE;
    case WM_PALETTECHANGED: {
        HWND by = reinterpret_cast<HWND>(w);
        // A change made by one of the panes is ignored; answering it would realize the palettes
        // again and could go round in circles.
        if (by == Original().window || by == Preview().window)
            return TRUE;
        RealizePanes(GetActiveWindow() == dialog);
        Repaint(Preview());
        Repaint(Original());
        return TRUE;
    }
    case WM_SYSCOLORCHANGE:
        IButtonAction(dialog, ZIB_RELOAD);
        IButtonAction(dialog, ZIB_REPAINT);
        SendDlgItemMessageA(dialog, VFDLG_FRAMER, WM_SYSCOLORCHANGE, 0, 0);
        SendDlgItemMessageA(dialog, VFDLG_MOVER, WM_SYSCOLORCHANGE, 0, 0);
        if (g.face)
            DeleteObject(g.face);
        // The old brush has the old colour, and WM_CTLCOLOR hands this one out for the dialog's
        // background.
        g.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        break;
    case WM_CANCELMODE:
        // Ends a running playback loop before its next frame.
        g.playAllowed = false;
        break;
    case WM_ACTIVATE:
        // Frees the cursor if it was confined to an area when the dialog loses activation.
        if (LOWORD(w) == WA_INACTIVE)
            ClipCursor(nullptr);
        g.playAllowed = LOWORD(w) != WA_INACTIVE;
        break;
    case WM_DESTROY:
        // Handled here alone: the plug-in's procedure is not sent WM_DESTROY.
        Finish(dialog);
        return TRUE;
    }
    return PassOn(dialog, message, w, l);
}
