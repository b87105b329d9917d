/*
 * Builds a main window with child controls and an owned tool window, and turns what happens to
 * them into text lines for a log sink. Create has to run first: it stores the instance, sink and
 * drag files in file-level globals that the window procedures read, so a process has one current
 * set of windows. The main, pattern and tool procedures log a message before acting on it, and
 * menu commands go from MainProc to Command. Handles are logged as names and copied data as sizes
 * and hashes, which lets two runs be compared line by line.
 */
#include "platform/display/tests/SampleWindows.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/display/tests/SampleIds.h"

namespace sample {

namespace {

// Filled field by field while Create runs, so a message logged before its window's handle is
// stored here comes out as "other".
Windows g_windows;
LogSink g_log;
HINSTANCE g_instance = nullptr;
// The window after the main one in the clipboard viewer chain, or null at the end of the chain;
// MainProc has to forward to it.
HWND g_nextViewer = nullptr;
// Set in WM_INITDIALOG and cleared when DialogProc ends the dialog, so that NameOf can say
// "dialog" in between.
HWND g_dialog = nullptr;
std::vector<std::string> g_dragFiles;

void Log(const std::string& line) {
    if (g_log)
        g_log(line);
}

// Lower-case digits without prefix or leading zeros: 255 gives "ff". A 64-bit value needs at most
// 16 digits, so the buffer has room to spare.
std::string Hex(unsigned long long v) {
    char b[32];
    std::snprintf(b, sizeof b, "%llx", v);
    return b;
}

// The messages a window of the sample logs.
bool Logged(UINT m) {
    // Keyboard and mouse messages are taken as whole ranges, so some get here that MessageName has
    // no name for; those are logged by number.
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           m == WM_ACTIVATEAPP || m == WM_NCACTIVATE || m == WM_ACTIVATE || m == WM_SETFOCUS ||
           m == WM_KILLFOCUS || m == WM_CAPTURECHANGED || m == WM_CANCELMODE || m == WM_SYSCOMMAND ||
           m == WM_CLOSE || m == WM_MOVE || m == WM_SIZE || m == WM_PAINT || m == WM_DISPLAYCHANGE ||
           m == WM_ENTERSIZEMOVE || m == WM_EXITSIZEMOVE || m == WM_DROPFILES || m == WM_DRAWCLIPBOARD ||
           m == WM_QUERYENDSESSION || m == WM_ENDSESSION;
}

// A line reads "window message wParam lParam". A left press at (20, 20) in the pattern child gives
// "pattern WM_LBUTTONDOWN 1 140014", the y coordinate being in the high word of lParam.
void LogMessage(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    if (!Logged(m))
        return;
    // Only the low 32 bits of lParam are kept, because a negative value would be sign-extended
    // where LPARAM has 64 bits: -1 is logged as ffffffff.
    std::string w = Hex(wParam), l = Hex(static_cast<unsigned long long>(lParam) & 0xFFFFFFFFull);
    switch (m) {
    // Handle values differ from run to run, so the parameter that carries a window is replaced by
    // its name. The focus messages have it in wParam.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        w = NameOf(reinterpret_cast<HWND>(wParam));
        break;
    // These two have the other window in lParam; for WM_ACTIVATE, wParam still shows the
    // activation state.
    case WM_ACTIVATE:
    case WM_CAPTURECHANGED:
        l = NameOf(reinterpret_cast<HWND>(lParam));
        break;
    // wParam is a drop handle, whose value means nothing in a comparison; PatternProc logs the
    // contents of the drop on a line of its own.
    case WM_DROPFILES:
        w = "drop";
        break;
    case WM_PAINT:
        w = l = "0";
        break;
    default:
        break;
    }
    Log(NameOf(hwnd) + " " + MessageName(m) + " " + w + " " + l);
}

// Covers the whole client area, which matters because the class has no background brush. Cells are
// 10 pixels wide and dark where the column and row numbers add up to an even number: (0, 0) and
// (10, 10) are dark, (10, 0) is light. Cells reaching past the right or bottom edge are clipped by
// the DC.
void PaintPattern(HWND hwnd, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    for (int y = 0; y < rc.bottom; y += 10)
        for (int x = 0; x < rc.right; x += 10) {
            RECT cell{x, y, x + 10, y + 10};
            bool dark = ((x + y) / 10) % 2 == 0;
            HBRUSH b = CreateSolidBrush(dark ? RGB(40, 90, 160) : RGB(230, 200, 60));
            FillRect(dc, &cell, b);
            // A 200 x 150 client area takes 300 brushes per paint, so each is deleted at once to
            // keep GDI objects from piling up.
            DeleteObject(b);
        }
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 30, 30));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, rc.right, rc.bottom);
    // The pen has to leave the DC before it is deleted, as GDI objects must not be deleted while
    // selected.
    SelectObject(dc, old);
    DeleteObject(pen);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text{0, rc.bottom / 2 - 10, rc.right, rc.bottom / 2 + 10};
    DrawTextA(dc, "Kinovia", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The caller's size must count the terminating zero for CF_TEXT, which is why the text commands
// pass size() + 1. Nothing is put there when another window holds the clipboard open.
void PutOnClipboard(HWND owner, UINT format, const void* data, size_t size) {
    if (!OpenClipboard(owner))
        return;
    // Emptying also makes the opening window the clipboard's owner, which has to happen before
    // SetClipboardData.
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(mem), data, size);
    GlobalUnlock(mem);
    // Once this succeeds the system owns the block, so it must be neither freed nor written to
    // afterwards.
    SetClipboardData(format, mem);
    CloseClipboard();
}

// Logs one line whatever happens: "paste text closed" if the clipboard cannot be opened, "paste
// text none" if the format is absent, and otherwise a summary of the data.
void Paste(HWND owner, UINT format, const char* what) {
    std::string line = std::string("paste ") + what + " ";
    if (!OpenClipboard(owner)) {
        Log(line + "closed");
        return;
    }
    HANDLE h = GetClipboardData(format);
    if (!h) {
        Log(line + "none");
        CloseClipboard();
        return;
    }
    // The block stays the clipboard's property: it is read before CloseClipboard and not freed
    // here.
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    size_t size = GlobalSize(h);
    // GlobalSize counts the terminating zero and possibly some rounding, so text is cut at its
    // first zero byte. The block size bounds the search in case there is none.
    if (format == CF_TEXT)
        size = strnlen(reinterpret_cast<const char*>(p), size);
    // 40 bytes is the size of a BITMAPINFOHEADER; anything shorter takes the plain size and hash
    // form below. SamplePicture is logged as "64x48 24" and a hash that leaves the header out.
    if (format == CF_DIB && size >= 40) {
        // The picture by its size and pixels (24-bit DIBs as the layer makes them).
        BITMAPINFOHEADER bh;
        std::memcpy(&bh, p, sizeof bh);
        line += std::to_string(bh.biWidth) + "x" + std::to_string(bh.biHeight) + " " +
                std::to_string(bh.biBitCount) + " " + Hex(Hash(p + bh.biSize, size - bh.biSize));
    } else {
        line += std::to_string(size) + " " + Hex(Hash(p, size));
        // Text also shows up to its first 40 bytes in hex, which makes a changed line end or
        // character code visible where the hash would only differ. The 30 bytes of SampleText fit
        // completely and start with 5a65, for "Ze".
        if (format == CF_TEXT) {
            line += " ";
            for (size_t i = 0; i < std::min<size_t>(size, 40); ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02x", p[i]);
                line += b;
            }
        }
    }
    GlobalUnlock(h);
    CloseClipboard();
    Log(line);
}

// Follows the dialog procedure convention: FALSE leaves the message to the default dialog
// handling, and TRUE for WM_INITDIALOG lets the system set the initial focus.
INT_PTR CALLBACK DialogProc(HWND dlg, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == WM_INITDIALOG) {
        g_dialog = dlg;
        return TRUE;
    }
    LogMessage(dlg, m, wParam, lParam);
    if (m == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        char name[128] = {0};
        GetDlgItemTextA(dlg, IDC_DIALOG_NAME, name, sizeof name);
        Log(std::string("dialog ") + (LOWORD(wParam) == IDOK ? "ok " : "cancel ") + name);
        // The button's id becomes the result of DialogBoxParamA, so cancelling makes Command log
        // "dialog ended 2".
        EndDialog(dlg, LOWORD(wParam));
        g_dialog = nullptr;
        return TRUE;
    }
    return FALSE;
}

// Runs a menu command on behalf of the main window; ids it does not know are ignored. The file and
// dialog commands run modal loops, so lines from other messages can come between the choice and
// its result.
void Command(HWND hwnd, UINT id) {
    switch (id) {
    case ID_FILE_OPEN: {
        // Must start out empty, because GetOpenFileNameA also reads this buffer as the initial
        // file name.
        char file[512] = {0};
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        // The filter is a list of zero-terminated pairs closed by one more zero, and the literal's
        // own terminator supplies that last one.
        ofn.lpstrFilter = "All files\0*.*\0";
        ofn.Flags = OFN_HIDEREADONLY;
        bool ok = GetOpenFileNameA(&ofn) != FALSE;
        Log(std::string("open ") + (ok ? file : "cancelled"));
        break;
    }
    case ID_FILE_DIALOG: {
        INT_PTR r = DialogBoxParamA(g_instance, MAKEINTRESOURCE(IDD_SAMPLE), hwnd, DialogProc, 0);
        Log("dialog ended " + std::to_string(r));
        break;
    }
    case ID_FILE_TOOL:
        SetForegroundWindow(g_windows.tool);
        break;
    // Goes straight to WM_DESTROY, so unlike closing by the title bar it logs no WM_CLOSE.
    case ID_FILE_EXIT:
        DestroyWindow(hwnd);
        break;
    case ID_EDIT_COPY_TEXT: {
        std::string t = SampleText();
        PutOnClipboard(hwnd, CF_TEXT, t.c_str(), t.size() + 1);
        Log("copied text");
        break;
    }
    case ID_EDIT_COPY_BIG: {
        // 4 MiB of text in lines of 64.
        std::string t;
        t.reserve(4u << 20);
        // A line is 64 visible characters plus CR LF, 66 bytes in all, so the loop ends after
        // 63550 lines with 4194300 bytes, 4 short of 4 MiB. The running number makes each line
        // different, so lost or swapped pieces show up in the hash.
        for (int i = 0; t.size() + 64 <= (4u << 20); ++i) {
            char line[80];
            std::snprintf(line, sizeof line,
                          "%08d abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRS\r\n", i);
            t += line;
        }
        PutOnClipboard(hwnd, CF_TEXT, t.c_str(), t.size() + 1);
        Log("copied big " + std::to_string(t.size()));
        break;
    }
    case ID_EDIT_COPY_PICTURE: {
        std::vector<uint8_t> dib = SamplePicture();
        PutOnClipboard(hwnd, CF_DIB, dib.data(), dib.size());
        Log("copied picture");
        break;
    }
    // Logs the hash of the copied bytes with the same function Paste uses, so that a paste of
    // exactly these bytes ends in the same number.
    case ID_EDIT_COPY_SOUND: {
        std::vector<uint8_t> wave = SampleSound();
        PutOnClipboard(hwnd, CF_WAVE, wave.data(), wave.size());
        Log("copied sound " + Hex(Hash(wave.data(), wave.size())));
        break;
    }
    case ID_EDIT_PASTE_TEXT:
        Paste(hwnd, CF_TEXT, "text");
        break;
    case ID_EDIT_PASTE_PICTURE:
        Paste(hwnd, CF_DIB, "picture");
        break;
    case ID_EDIT_PASTE_SOUND:
        Paste(hwnd, CF_WAVE, "sound");
        break;
    // Confines the pointer to the pattern child's screen rectangle. It stays confined after the
    // command returns, until ID_EDIT_CURSOR_POS lifts it.
    case ID_EDIT_CLIP_CURSOR: {
        RECT r;
        GetWindowRect(g_windows.pattern, &r);
        ClipCursor(&r);
        Log("clip " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
            " " + std::to_string(r.bottom));
        break;
    }
    case ID_EDIT_XOR_FRAME: {
        // A drag rectangle on the screen: drawn twice, it is gone again.
        HDC screen = GetDC(nullptr);
        RECT r{700, 600, 800, 700};
        // DrawFocusRect inverts pixels, and each command draws once: the first shows the frame and
        // a second one removes it.
        DrawFocusRect(screen, &r);
        ReleaseDC(nullptr, screen);
        Log("xor frame");
        break;
    }
    case ID_EDIT_CURSOR_POS: {
        // Lifted before the move, since SetCursorPos keeps the pointer inside a clip rectangle
        // that is still in force.
        ClipCursor(nullptr);
        RECT r;
        GetWindowRect(g_windows.pattern, &r);
        SetCursorPos(r.left + 50, r.top + 40);
        Log("cursor " + std::to_string(r.left + 50) + " " + std::to_string(r.top + 40));
        break;
    }
    default:
        break;
    }
}

// The screen's size and work area as the program sees them.
void LogScreen() {
    // Zeroed first, so a failing query logs a work area of zeros and not stray values.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    Log("screen " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " " + std::to_string(GetSystemMetrics(SM_CYSCREEN)) +
        " work " + std::to_string(work.left) + " " + std::to_string(work.top) + " " + std::to_string(work.right) + " " +
        std::to_string(work.bottom));
}

// Each message is logged before it is handled, so the line for a message precedes the lines its
// handling causes.
LRESULT CALLBACK MainProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    LogMessage(hwnd, m, wParam, lParam);
    switch (m) {
    case WM_DISPLAYCHANGE:
        LogScreen();
        return 0;
    // Windows sends this during CreateWindowExA too, before Create has stored the main window's
    // handle, so the handler must not rely on g_windows.
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        mmi->ptMinTrackSize = {320, 240};
        return 0;
    }
    case WM_COMMAND:
        // A zero lParam means a menu command; controls send their own handle there. A test can
        // therefore send WM_COMMAND with lParam 0 to run a command without opening the menu.
        if (lParam == 0) {
            Command(hwnd, LOWORD(wParam));
            return 0;
        }
        if (LOWORD(wParam) == IDC_SAMPLE_BUTTON && HIWORD(wParam) == BN_CLICKED)
            Log("button clicked");
        return 0;
    // Each viewer has to pass this on, or the ones further down the chain would not hear of
    // clipboard changes.
    case WM_DRAWCLIPBOARD:
        if (g_nextViewer)
            SendMessageA(g_nextViewer, m, wParam, lParam);
        return 0;
    // wParam is the viewer that is leaving and lParam the one after it. If the leaver is our
    // neighbour, the link skips over it; otherwise the news travels on to whoever precedes it.
    case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(wParam) == g_nextViewer)
            g_nextViewer = reinterpret_cast<HWND>(lParam);
        else if (g_nextViewer)
            SendMessageA(g_nextViewer, m, wParam, lParam);
        return 0;
    case WM_DESTROY:
        // The window leaves the chain while its handle is still valid, so that the viewer before
        // it is linked to the one after it.
        ChangeClipboardChain(hwnd, g_nextViewer);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, m, wParam, lParam);
    }
}

LRESULT CALLBACK PatternProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    LogMessage(hwnd, m, wParam, lParam);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintPattern(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Capture keeps the moves and the release coming here when the pointer is dragged outside the
    // child.
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP:
        // The second press of a double-click arrives as WM_LBUTTONDBLCLK, which takes no capture
        // here, so the release first checks that there is one to give up.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    // Two files dropped at (20, 30) in the client area give "drop 2 20 30 client |a.txt |b.txt";
    // the bar sets names apart even if they contain spaces.
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files and not for a name.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        POINT p{};
        BOOL client = DragQueryPoint(drop, &p);
        std::string line = "drop " + std::to_string(n) + " " + std::to_string(p.x) + " " +
                           std::to_string(p.y) + (client ? " client" : " frame");
        for (UINT i = 0; i < n; ++i) {
            char name[1024] = {0};
            DragQueryFileA(drop, i, name, sizeof name);
            line += std::string(" |") + name;
        }
        // Frees the drop's memory, so it has to come after the last query.
        DragFinish(drop);
        Log(line);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, m, wParam, lParam);
    }
}

LRESULT CALLBACK DragProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The class has no background brush, so the paint handler fills the area itself before
        // drawing the text.
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        DrawTextA(dc, "Drag me", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The press alone starts the drag, with the files handed to Create. A result other than
        // copy, move or link is logged as "refused".
        kn::DropEffect e = kn::DragFilesOut(hwnd, g_dragFiles);
        Log(std::string("drag ") + (e == kn::DropEffect::Copy   ? "copy"
                                    : e == kn::DropEffect::Move ? "move"
                                    : e == kn::DropEffect::Link ? "link"
                                                                : "refused"));
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, m, wParam, lParam);
    }
}

LRESULT CALLBACK ToolProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    LogMessage(hwnd, m, wParam, lParam);
    if (m == WM_CLOSE) {
        // Hiding instead of destroying keeps the handle in g_windows.tool valid after the user
        // closes the window.
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(hwnd, m, wParam, lParam);
}

// When Create runs again in the same process the class name is already taken; RegisterClassA then
// fails and the earlier registration serves the new windows.
void Register(const char* name, WNDPROC proc, HCURSOR cursor, HBRUSH background, UINT style = 0) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = g_instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

} // namespace

Windows Create(HINSTANCE instance, LogSink log, const std::vector<std::string>& dragFiles, POINT origin,
               bool toolFirst) {
    // The globals are set before any window exists, because window procedures already run inside
    // CreateWindowExA. Resetting g_windows keeps handles of an earlier set from being given names.
    g_instance = instance;
    g_log = std::move(log);
    g_dragFiles = dragFiles;
    g_windows = Windows{};
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    Register("KnSampleMain", MainProc, arrow, face);
    // CS_DBLCLKS is needed for the child to get WM_LBUTTONDBLCLK; without it a double-click would
    // be two plain presses.
    Register("KnSamplePattern", PatternProc, LoadCursorA(instance, MAKEINTRESOURCE(IDC_SAMPLE_CURSOR)),
             nullptr, CS_DBLCLKS);
    Register("KnSampleDrag", DragProc, LoadCursorA(nullptr, IDC_HAND), nullptr);
    Register("KnSampleRefuse", DefWindowProcA, arrow, GetSysColorBrush(COLOR_WINDOW));
    Register("KnSampleTool", ToolProc, arrow, face);
    Windows& w = g_windows;
    LogScreen();
    w.main =
        CreateWindowExA(0, "KnSampleMain", "Kinovia X11 sample", WS_OVERLAPPEDWINDOW, origin.x, origin.y, 480,
                        360, nullptr, LoadMenuA(instance, MAKEINTRESOURCE(IDM_SAMPLE)), instance, nullptr);
    // For a child window the menu parameter carries the control id, hence the cast. w.main must
    // exist by now, as it is the parent.
    auto child = [&](DWORD ex, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy,
                     int id) {
        return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, w.main,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    w.edit = child(WS_EX_CLIENTEDGE, "EDIT", "edit me", WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 150, 24,
                   IDC_SAMPLE_EDIT);
    w.button = child(0, "BUTTON", "Press", WS_TABSTOP | BS_PUSHBUTTON, 10, 42, 80, 24, IDC_SAMPLE_BUTTON);
    w.check = child(0, "BUTTON", "Check", WS_TABSTOP | BS_AUTOCHECKBOX, 10, 72, 100, 20, IDC_SAMPLE_CHECK);
    w.list = child(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 10, 98, 150, 70,
                   IDC_SAMPLE_LIST);
    for (const char* s : {"One", "Two", "Three", "Four", "Five"})
        SendMessageA(w.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The height of 100 includes the dropped-down list, not just the closed box.
    w.combo = child(0, "COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 176, 150, 100,
                    IDC_SAMPLE_COMBO);
    for (const char* s : {"Red", "Green", "Blue"})
        SendMessageA(w.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(w.combo, CB_SETCURSEL, 0, 0);
    // The one window here created with WS_EX_ACCEPTFILES, so it takes file drops while its
    // neighbour w.refuse does not.
    w.pattern =
        child(WS_EX_ACCEPTFILES, "KnSamplePattern", "", WS_TABSTOP, 180, 10, 200, 150, IDC_SAMPLE_PATTERN);
    w.refuse = child(WS_EX_CLIENTEDGE, "KnSampleRefuse", "", 0, 180, 170, 100, 60, IDC_SAMPLE_REFUSE);
    w.drag = child(WS_EX_CLIENTEDGE, "KnSampleDrag", "", 0, 290, 170, 90, 60, IDC_SAMPLE_DRAG);
    // Owned by the main window, so it stays above it and is destroyed with it. It starts 500
    // pixels right of the origin, leaving 20 beside the main window's 480.
    w.tool =
        CreateWindowExA(WS_EX_TOOLWINDOW, "KnSampleTool", "Sample tools", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        origin.x + 500, origin.y, 160, 120, w.main, nullptr, instance, nullptr);
    g_nextViewer = SetClipboardViewer(w.main);
    // With toolFirst the tool window is already up when the main window appears maximized.
    // Otherwise the main window comes first, and SW_SHOWNOACTIVATE leaves it active when the tool
    // window follows.
    if (toolFirst) {
        ShowWindow(w.tool, SW_SHOW);
        ShowWindow(w.main, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(w.main, SW_SHOW);
        ShowWindow(w.tool, SW_SHOWNOACTIVATE);
    }
    // Makes pending painting happen now and not at the first turn of the message loop.
    UpdateWindow(w.main);
    UpdateWindow(w.tool);
    return w;
}

// Refers to the live set, which the next Create overwrites; Create itself returns a copy.
const Windows& Current() {
    return g_windows;
}

// Null is answered first, which also keeps it from matching a field that has not been filled yet.
std::string NameOf(HWND hwnd) {
    const Windows& w = g_windows;
    if (!hwnd)
        return "0";
    const std::pair<HWND, const char*> names[] = {
        {w.main, "main"}, {w.edit, "edit"},   {w.button, "button"},   {w.check, "check"},
        {w.list, "list"}, {w.combo, "combo"}, {w.pattern, "pattern"}, {w.refuse, "refuse"},
        {w.drag, "drag"}, {w.tool, "tool"},   {g_dialog, "dialog"}};
    for (const auto& [h, name] : names)
        if (h == hwnd)
            return name;
    return "other";
}

std::string MessageName(UINT m) {
    static const std::map<UINT, const char*> names = {{WM_MOUSEMOVE, "WM_MOUSEMOVE"},
                                                      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
                                                      {WM_LBUTTONUP, "WM_LBUTTONUP"},
                                                      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
                                                      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
                                                      {WM_RBUTTONUP, "WM_RBUTTONUP"},
                                                      {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
                                                      {WM_MBUTTONUP, "WM_MBUTTONUP"},
                                                      {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
                                                      {WM_KEYDOWN, "WM_KEYDOWN"},
                                                      {WM_KEYUP, "WM_KEYUP"},
                                                      {WM_CHAR, "WM_CHAR"},
                                                      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
                                                      {WM_SYSKEYUP, "WM_SYSKEYUP"},
                                                      {WM_SYSCHAR, "WM_SYSCHAR"},
                                                      {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
                                                      {WM_NCACTIVATE, "WM_NCACTIVATE"},
                                                      {WM_ACTIVATE, "WM_ACTIVATE"},
                                                      {WM_SETFOCUS, "WM_SETFOCUS"},
                                                      {WM_KILLFOCUS, "WM_KILLFOCUS"},
                                                      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
                                                      {WM_CANCELMODE, "WM_CANCELMODE"},
                                                      {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
                                                      {WM_CLOSE, "WM_CLOSE"},
                                                      {WM_MOVE, "WM_MOVE"},
                                                      {WM_SIZE, "WM_SIZE"},
                                                      {WM_PAINT, "WM_PAINT"},
                                                      {WM_DISPLAYCHANGE, "WM_DISPLAYCHANGE"},
                                                      {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
                                                      {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
                                                      {WM_DROPFILES, "WM_DROPFILES"},
                                                      {WM_DRAWCLIPBOARD, "WM_DRAWCLIPBOARD"},
                                                      {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
                                                      {WM_DEADCHAR, "WM_DEADCHAR"},
                                                      {WM_QUERYENDSESSION, "WM_QUERYENDSESSION"},
                                                      {WM_ENDSESSION, "WM_ENDSESSION"}};
    // A message without an entry is given by number: WM_RBUTTONDBLCLK is logged as "0x206".
    auto it = names.find(m);
    return it != names.end() ? it->second : "0x" + Hex(m);
}

// The text has CR LF line ends and one byte above 127, so both line-end and character set
// conversions on the clipboard would show in a paste.
std::string SampleText() {
    return "Zeile eins\r\nZeile zwei \xe4\r\nEnde";
}

std::vector<uint8_t> SamplePicture() {
    // DIB rows must be a multiple of 4 bytes long. 64 pixels of 3 bytes make 192, so no padding is
    // needed; another width might need it.
    const int w = 64, h = 48, stride = w * 3;
    std::vector<uint8_t> dib(40 + stride * h, 0);
    BITMAPINFOHEADER bh{};
    bh.biSize = 40;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = 24;
    bh.biCompression = BI_RGB;
    bh.biSizeImage = static_cast<DWORD>(stride * h);
    std::memcpy(dib.data(), &bh, sizeof bh);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A positive biHeight means the bottom row is stored first, so the top row, y = 0,
            // begins at 40 + 47 * 192 = 9064. The largest channel values are 252, 235 and 189, so
            // none wraps.
            uint8_t* p = dib.data() + 40 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
            p[0] = static_cast<uint8_t>(x * 4);       // blue
            p[1] = static_cast<uint8_t>(y * 5);       // green
            p[2] = static_cast<uint8_t>((x ^ y) * 3); // red
        }
    return dib;
}

// Builds a complete WAV file in memory: a 44-byte header and 1000 samples, an eighth of a second
// at 8000 Hz.
std::vector<uint8_t> SampleSound() {
    const uint32_t rate = 8000, samples = 1000;
    std::vector<uint8_t> w;
    // Writes the low byte first, as RIFF requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 1044 - 8 = 1036.
    u32(36 + samples);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A 16-byte format block follows: PCM, one channel, then sample rate and byte rate, which are
    // equal because a sample is a single byte.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(samples);
    // 8-bit samples are unsigned with silence at 128, so the 440 Hz tone swings between 28 and
    // 228. The first two samples are 128 and 161.
    for (uint32_t i = 0; i < samples; ++i)
        w.push_back(static_cast<uint8_t>(128 + 100 * std::sin(i * 2 * 3.14159265 * 440 / rate)));
    return w;
}

// 32-bit FNV-1a: the byte is mixed in before the multiplication, which wraps modulo 2^32. Empty
// input gives the start value, 811c9dc5 in hex. Changing it alters every hash in the logs.
uint32_t Hash(const void* data, size_t size) {
    uint32_t h = 2166136261u;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

} // namespace sample
