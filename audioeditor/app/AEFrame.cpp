// The frame window: its creation with the MDI client and the bars, the
// client-area layout, the window procedure and the routers that hand every
// command to the code that carries it out, help, web pages and tiling.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Drops.h"
#include "platform/user/Mdi.h"

// Builds the main window, keeps its parts laid out and turns its messages into work.
// AEFrameWndProc offers each message to AEPlaybackMessage first, then passes command ids below
// Z32CFG_FIRST_COMMAND to AEDispatchCommand, which picks the file, edit, effect, play, zoom or
// window code by id. The MDI client is made inside WM_CREATE and the bars only after the frame is
// shown, so the layout code copes with windows that do not exist yet. AELastCommandRefused tells
// how the latest command fared: -1 for not refused, 0 or a message number for refused, -2 for one
// given to z32Cfg.
int AELastCommandRefused = 0;
// The size AELayoutFrame last gave the MDI client; the height is 1 when the bars leave it no room.
SIZE AEMdiClientSize = {0, 0};

namespace {

// The window after this one in the clipboard viewer chain, null at the chain's end. Clipboard
// messages have to be passed on to it, or the viewers behind it miss them.
HWND gNextViewer = nullptr;
int gInChain = 0;
WNDPROC gClientProc = nullptr;
// The y position of a bar that is switched off. It lies above the client area: the ribbon, 36
// high, then ends at -64.
constexpr int kHidden = -100;

// The MDI client's own procedure, subclassed: a right-button release goes
// to the ribbon, dropped files to the frame.
LRESULT CALLBACK ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The release is only copied to the ribbon and still reaches the client's own procedure below.
    // A drop is passed on whole, and the frame's WM_DROPFILES handler frees the drop handle.
    if (message == WM_RBUTTONUP && AEhwndRibbon)
        PostMessageA(AEhwndRibbon, message, wParam, lParam);
    else if (message == WM_DROPFILES) {
        PostMessageA(AEhwndFrame, message, wParam, lParam);
        return 0;
    }
    return CallWindowProcA(gClientProc, hwnd, message, wParam, lParam);
}

// Returns 0 on failure, which WM_CREATE turns into -1 so that the frame is not created.
// AEhwndFrame is set here already, because CreateWindowExA has not yet returned the handle to
// AECreateFrameWindow.
int OnCreate(HWND hwnd) {
    AEhwndFrame = hwnd;
    if (!AEAllocTransferSets())
        return 0; // no MDI client: the start fails
    AEInitEditing();
    CLIENTCREATESTRUCT ccs{};
    // The MDI client lists its child windows in this menu and numbers them from 5105.
    // AEHelpContext and AEMenuHelp count on the same first id.
    ccs.hWindowMenu = GetSubMenu(GetMenu(hwnd), 5);
    ccs.idFirstChild = 5105;
    AEhwndMDIClient =
        CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL,
                        0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(1), AEhInstance, &ccs);
    if (!AEhwndMDIClient) {
        AEFreeTransferSets();
        return 0;
    }
    ShowWindow(AEhwndMDIClient, SW_SHOW);
    // This changes the window class, not just this window. Without CS_DBLCLKS a second quick click
    // would arrive as a plain button press.
    SetClassLongPtrA(AEhwndMDIClient, GCL_STYLE, GetClassLongPtrA(AEhwndMDIClient, GCL_STYLE) | CS_DBLCLKS);
    DragAcceptFiles(AEhwndMDIClient, TRUE);
    // The previous procedure is kept because ClientProc hands its messages on to it.
    gClientProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(AEhwndMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ClientProc)));
    AEReadRecentKeep();
    gNextViewer = SetClipboardViewer(hwnd);
    // Set only after SetClipboardViewer returns: a WM_DRAWCLIPBOARD that arrives during the call
    // finds 0 and leaves the menus alone, as AECreateFrameWindow has not fetched them yet.
    gInChain = 1;
    return 1;
}

void Refuse(int reason) {
    AELastCommandRefused = reason;
}

bool Busy() {
    return AEPlaying || AERecording;
}

// Drops the selection of the current document. A selStart of -1 alone means that nothing is
// selected; selEnd keeps its old value and must not be read then.
void SelectNone() {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d)
        return;
    MSG msg;
    // Waiting paints are carried out first, so that the inversion below meets an up-to-date
    // picture. The loop ends only when the windows validate what they paint, since PM_REMOVE does
    // not take an unhandled WM_PAINT off the queue.
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
    if (d->selStart >= 0)
        AEInvertViewRange(AECurDoc, std::min(d->selStart, d->selEnd), std::max(d->selStart, d->selEnd));
    d->selStart = -1;
    AERedrawCaret();
    SetCursor(AEDraw.arrowCursor);
    AEShowDocStatus(AECurDoc);
}

void SelectAll() {
    AEDocSlot* d = AEDoc(AECurDoc);
    const DWORD frames = AEDocFrames(AECurDoc);
    if (!d || !frames)
        return;
    // Both ends belong to the selection: 1000 frames give 0 to 999. An empty document has no last
    // frame and was turned away above.
    d->selStart = 0;
    d->selEnd = static_cast<int>(frames) - 1;
    SetCursor(AEDraw.arrowCursor);
    if (HWND wave = AEWaveWindow(AECurDoc))
        InvalidateRect(wave, nullptr, FALSE);
    AEShowDocStatus(AECurDoc);
}

// The client and the overview stay hidden while the children move, so the steps in between are not
// drawn.
void Arrange(UINT message, WPARAM how) {
    ShowWindow(AEhwndMDIClient, SW_HIDE);
    if (AEhwndOverview)
        ShowWindow(AEhwndOverview, SW_HIDE);
    SendMessageA(AEhwndMDIClient, message, how, 0);
    ShowWindow(AEhwndMDIClient, SW_SHOW);
    if (AEhwndOverview)
        ShowWindow(AEhwndOverview, SW_SHOW);
}

// Closes from the end of AEDocOrder and stops at the first document whose save question is not
// passed; those closed before it stay closed. The loop relies on WM_MDIDESTROY lowering
// AEDocCount, otherwise it would ask about the same slot again.
void CloseAllInTurn() {
    while (AEDocCount > 0) {
        const int slot = AEDocOrder[AEDocCount - 1];
        const AEDocSlot* d = AEDoc(slot);
        if (!d || !d->hwnd || !AEAskSave(slot))
            return;
        SendMessageA(AEhwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d->hwnd), 0);
    }
}

bool IsRecentCommand(int id) {
    return id >= 1101 && id <= 1109;
}

} // namespace

// Gives the dialogs their light grey. The result is a brush for the colour messages and 0 for
// others, so a dialog procedure can return it at once when it is not 0. A stock brush needs no
// deleting.
INT_PTR AEDialogColour(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    default:
        return 0;
    }
}

// AEDialogOpen is a count and not a flag, so it stays above 0 when a dialog opened from another
// one closes.
INT_PTR AEShowDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM lParam) {
    ++AEDialogOpen;
    const INT_PTR result = DialogBoxParamA(instance, name, owner, proc, lParam);
    --AEDialogOpen;
    return result;
}

// Asks the devices to stop and handles every message until the flag
// falls (the devices report the stop through the frame's messages).
static void WaitUntilClear(const int& flag, WPARAM stopCommand) {
    if (!flag)
        return;
    SendMessageA(AEhwndFrame, WM_COMMAND, stopCommand, 0);
    MSG msg;
    // The flag is a reference to the global and is read anew after each message. A handler run
    // from this loop has to clear it, or the wait never ends. Other commands can run here too, so
    // callers must not assume that the rest of the state stood still.
    while (flag) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            // Sleeps until something new is queued instead of spinning.
            WaitMessage();
        }
    }
}

void AEWaitRecordStop() {
    WaitUntilClear(AERecording, 4020);
}

void AEWaitPlayStop() {
    WaitUntilClear(AEPlaying, 4003);
}

// Stacks the ribbon and the overview from the top, puts the status bar at the bottom and gives the
// MDI client the rest. With a height of 600, both upper bars shown and a status bar of 20, the
// client runs from 70 to 580 and is 510 high. Bars that are switched off still get the full width,
// but at kHidden.
void AELayoutFrame() {
    if (!AEhwndFrame)
        return;
    RECT client{};
    GetClientRect(AEhwndFrame, &client);
    const int W = client.right, H = client.bottom;
    if (AEhwndSampleInfo)
        ShowWindow(AEhwndSampleInfo, SW_HIDE);
    int top = 0;
    if (AEhwndRibbon) {
        MoveWindow(AEhwndRibbon, 0, AERibbonShown ? 0 : kHidden, W, 36, FALSE);
        if (AERibbonShown)
            top = 36;
    }
    if (AEhwndOverview) {
        MoveWindow(AEhwndOverview, 0, AEOverviewShown ? top : kHidden, W, 34, FALSE);
        if (AEOverviewShown)
            top += 34;
    }
    int bottom = H;
    if (AEhwndStatus) {
        const int height = AEStatusBarHeight();
        MoveWindow(AEhwndStatus, 0, AEStatusShown ? H - height : kHidden, W, height, FALSE);
        if (AEStatusShown)
            bottom = H - height;
    }
    if (AEhwndMDIClient) {
        if (bottom - top > 0) {
            MoveWindow(AEhwndMDIClient, 0, top, W, bottom - top, TRUE);
            AEMdiClientSize = {W, bottom - top};
        } else {
            // With no room left the client is moved out of sight at a height of 1, which avoids a
            // zero or negative size.
            MoveWindow(AEhwndMDIClient, 0, kHidden, W, 1, TRUE);
            AEMdiClientSize = {W, 1};
        }
    }
    if (AEhwndSampleInfo && AESampleInfoShown)
        ShowWindow(AEhwndSampleInfo, SW_SHOWNA);
    // Each bar goes on top in turn, so the last one, the sample info, ends above the others.
    for (HWND bar : {AEhwndOverview, AEhwndRibbon, AEhwndSampleInfo})
        if (bar)
            SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (HWND bar : {AEhwndRibbon, AEhwndStatus})
        if (bar)
            InvalidateRect(bar, nullptr, TRUE);
}

HWND AECreateFrameWindow(int show) {
    AEhMenu = LoadMenuA(AEhResources, MAKEINTRESOURCEA(997));
    HWND frame = CreateWindowExA(0, "AEClass", AECaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, AEhMenu, AEhInstance, nullptr);
    // WM_CREATE has already run inside CreateWindowExA, so the MDI client must exist by now.
    if (!frame || !AEhwndMDIClient) {
        if (frame)
            DestroyWindow(frame);
        AEhwndFrame = nullptr;
        return nullptr;
    }
    AEhwndFrame = frame;
    // The positions here are the ones PopupContext and AEMenuHelp use to find a menu's help
    // context and hint.
    for (int i = 0; i < 7; ++i)
        AEhTopMenus[i] = GetSubMenu(AEhMenu, i);
    AEUpdateTopMenus();
    AECfgHelpId = z32CfgAddMenuItems(frame, AEhInstance, frame, AEhMenu);
    {
        char text[160];
        // The string is used as the format, so it must take exactly one text argument, the product
        // name.
        std::snprintf(text, sizeof text, AEString(1055).c_str(), AEProductName);
        ModifyMenuA(AEhMenu, 5303, MF_BYCOMMAND | MF_STRING, 5303, text);
    }
    ShowWindow(frame, show);
    // On failure DestroyWindow runs the whole WM_DESTROY cleanup, including the quit message,
    // before null is returned.
    if (!AECreateBars()) {
        DestroyWindow(frame);
        AEhwndFrame = nullptr;
        return nullptr;
    }
    AELayoutFrame();
    UpdateWindow(frame);
    return frame;
}

// Puts the open children one below another at full width. A maximised child is restored first, so
// that it can take its strip, and minimised ones are only counted and lined up as icons.
void AETileHorizontally() {
    if (!AEDocCount)
        return;
    BOOL maximised = FALSE;
    HWND active = reinterpret_cast<HWND>(SendMessageA(AEhwndMDIClient, WM_MDIGETACTIVE, 0,
                                                      reinterpret_cast<LPARAM>(&maximised)));
    if (maximised && active) {
        ShowWindow(AEhwndMDIClient, SW_HIDE);
        SendMessageA(AEhwndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(active), 0);
        ShowWindow(AEhwndMDIClient, SW_SHOW);
    }
    std::vector<HWND> open;
    int minimised = 0;
    for (HWND child = GetWindow(AEhwndMDIClient, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Owned windows in the list are icon titles, not documents.
        if (GetWindow(child, GW_OWNER))
            continue;
        if (IsIconic(child))
            ++minimised;
        else
            open.push_back(child);
    }
    if (open.empty())
        return;
    RECT client{};
    GetClientRect(AEhwndMDIClient, &client);
    // One row is kept free for icons, however many there are. A client 600 high with an icon
    // spacing of 75 and three open children gives (600 - 75) / 3 = 175, so the tops are 0, 175 and
    // 350. The early return for an empty list also prevents a division by zero.
    int height = client.bottom;
    if (minimised)
        height -= GetSystemMetrics(SM_CYICONSPACING);
    height = std::max(1, height / static_cast<int>(open.size()));
    ShowWindow(AEhwndMDIClient, SW_HIDE);
    if (AEhwndOverview)
        ShowWindow(AEhwndOverview, SW_HIDE);
    ArrangeIconicWindows(AEhwndMDIClient);
    // In the order the children stand, the first on top.
    for (size_t i = 0; i < open.size(); ++i)
        MoveWindow(open[i], 0, static_cast<int>(i) * height, client.right, height, TRUE);
    ShowWindow(AEhwndMDIClient, SW_SHOW);
    if (AEhwndOverview)
        ShowWindow(AEhwndOverview, SW_SHOW);
}

// Nothing is opened, made or saved while sound plays or is recorded. Where a message is shown, its
// number is also what Refuse records, so a caller can tell the reasons apart.
void AEFileCommand(int id) {
    if (Busy() && id != 1003)
        return Refuse(0);
    switch (id) {
    case 1000:
        if (AEDocCount >= AE_MAX_DOCS) {
            AEMsg(2024, MB_ICONEXCLAMATION, 6004, 9, 1);
            return Refuse(2024);
        }
        if (AENewDocument(AEhwndFrame, 0)) {
            AEShowDocStatus(AECurDoc);
            AERefreshOverview();
        }
        break;
    case 1001:
        if (AEDocCount >= AE_MAX_DOCS) {
            AEMsg(2024, MB_ICONEXCLAMATION, 6004, 9, 2);
            return Refuse(2024);
        }
        if (AEOpenFile(AEhwndFrame, nullptr) == 1 && AEOverviewShown)
            AERefreshOverview();
        break;
    case 1004:
        if (AEDocCount)
            AESaveDoc(AECurDoc, 1);
        break;
    case 1005:
        if (AEDocCount)
            AESaveDocAs(AECurDoc);
        break;
    case 1007:
        AEPreferencesDialog();
        AEShowDocStatus(AECurDoc ? AECurDoc : -1);
        break;
    default:
        if (IsRecentCommand(id)) {
            if (AEDocCount >= AE_MAX_DOCS) {
                AEMsg(2024, MB_ICONEXCLAMATION, 6004, 9, 4);
                return Refuse(2024);
            }
            char path[AE_MAX_PATH] = {0};
            AERecentPath(id, path);
            // A recent entry may be empty, may begin with an asterisk or may name a file that has
            // gone; all three end in message 2001.
            if (!path[0] || path[0] == '*' || GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) {
                AEMsg(2001, MB_ICONEXCLAMATION, 6004, 9, 3, path);
                return Refuse(2001);
            }
            if (AEOpenFile(AEhwndFrame, path) == 1 && AEOverviewShown)
                AERefreshOverview();
        }
        break;
    }
}

void AEEditCommand(int id) {
    if (Busy())
        return Refuse(0);
    // 2045 works with no document open but needs a free slot, so it is handled before the test for
    // an open document.
    if (id == 2045) {
        if (AEDocCount >= AE_MAX_DOCS) {
            AEMsg(2024, MB_ICONEXCLAMATION, 6004, 9, 5);
            return Refuse(2024);
        }
        return AEAppEditCommand(2045);
    }
    if (!AEDocCount)
        return Refuse(0);
    switch (id) {
    case 2150: SelectAll(); break;
    case 2160: SelectNone(); break;
    default: AEAppEditCommand(id); break;
    }
}

// Turns a menu id into a help context, or 0 when there is none. The special ranges come before the
// table.
int AEHelpContext(int item) {
    if (item >= 60000)
        return 900;
    if (item >= 5105 && item <= 5205)
        return 15009;
    if (AECfgHelpId && item == AECfgHelpId)
        return 1086;
    struct Range {
        int from, to, context; // context of `from`, growing with the id
        bool same;             // every id of the range gives the one context
    };
    // Within a range the context grows with the id: 4006 lies in 4004 to 4011 and gives 1054 + 2 =
    // 1056. The recent files, 1101 to 1109, all give 1010.
    static const Range ranges[] = {
        {1000, 1005, 1001, false}, {1007, 1007, 1008, false}, {1008, 1008, 1009, false}, {1101, 1109, 1010, true},
        {2010, 2010, 1012, false}, {2020, 2020, 1013, false}, {2030, 2030, 1014, false}, {2041, 2041, 1028, false},
        {2042, 2042, 1029, false}, {2043, 2043, 1031, false}, {2044, 2044, 1030, false}, {2045, 2045, 1210, false},
        {2050, 2050, 1016, false}, {2060, 2060, 1017, false}, {2070, 2070, 1018, false}, {2075, 2075, 1019, false},
        {2080, 2080, 1020, false}, {2081, 2081, 1401, false}, {2090, 2090, 1023, false}, {2100, 2100, 1021, false},
        {2110, 2110, 1022, false}, {2120, 2120, 1024, false}, {2130, 2130, 1027, false}, {2150, 2150, 1025, false},
        {2160, 2160, 1026, false}, {3001, 3016, 1033, false}, {4001, 4001, 1050, false}, {4002, 4002, 1052, false},
        {4003, 4003, 1051, false}, {4004, 4011, 1054, false}, {4021, 4021, 1053, false}, {4031, 4031, 1201, false},
        {4032, 4032, 1202, false}, {5001, 5008, 1063, false}, {5100, 5100, 1076, false}, {5101, 5101, 1212, false},
        {5102, 5102, 1077, false}, {5103, 5103, 1078, false}, {5104, 5104, 1079, false}, {5300, 5303, 1081, false},
    };
    for (const Range& r : ranges)
        if (item >= r.from && item <= r.to)
            return r.same ? r.context : r.context + (item - r.from);
    return 0;
}

// The help context of a top-level pop-up by its position, 0 for another menu.
static int PopupContext(HMENU popup) {
    static const int contexts[7] = {1000, 1011, 1032, 1049, 1062, 1075, 1080};
    // The test for a null popup keeps it from matching a top menu entry that is itself still null.
    for (int i = 0; i < 7; ++i)
        if (popup && popup == AEhTopMenus[i])
            return contexts[i];
    return 0;
}

// Shows a hint for the highlighted menu entry and leaves AEMenuItem and AEMenuIsSystem behind for
// MenuF1, which has no menu information of its own.
void AEMenuHelp(UINT item, UINT flags, HMENU menu) {
    // This pair of values means that the menu has closed.
    if (flags == 0xFFFF && !menu) {
        AESetStatusPanesMode();
        return;
    }
    AEMenuIsSystem = (flags & MF_SYSMENU) ? 1 : 0;
    if (flags & MF_POPUP) {
        // For a pop-up, item is a position and not an id. Its context is stored negated to keep it
        // apart from command ids: the third top menu becomes -1032, and MenuF1 turns the sign
        // back.
        HMENU popup = GetSubMenu(menu, static_cast<int>(item));
        AEMenuItem = PopupContext(popup) ? -static_cast<int>(PopupContext(popup)) : 0;
        if (popup && popup == AEhPasteMenu) {
            AESetStatusHint(AEString(5909));
            return;
        }
        for (int i = 0; i < 7; ++i)
            if (popup && popup == AEhTopMenus[i]) {
                AESetStatusHint(AEString(5900 + i).substr(0, 128));
                return;
            }
        char text[256] = {0};
        // A pop-up that is none of the known menus counts as z32Cfg's own when its first entry has
        // an id from that range.
        if (z32CfgGetMenuHelp(static_cast<UINT>(AECfgHelpId), text, sizeof text) > 0 && popup &&
            GetMenuItemID(popup, 0) >= Z32CFG_FIRST_COMMAND) {
            AESetStatusHint(text);
            return;
        }
        AESetStatusPanesMode();
        return;
    }
    AEMenuItem = static_cast<int>(item);
    char text[AE_MAX_PATH + 160] = {0};
    // The z32Cfg ids are taken out first, because the last branch would look up a string for
    // whatever id is left. That string's number is the id plus 5000, so 2010 shows string 7010.
    if (item > 6000 && item >= Z32CFG_FIRST_COMMAND) {
        z32CfgGetMenuHelp(item, text, sizeof text);
    } else if (item == 5303) {
        std::snprintf(text, sizeof text, AEString(10303).c_str(), AEProductName);
    } else if (IsRecentCommand(static_cast<int>(item))) {
        char path[AE_MAX_PATH] = {0};
        AERecentPath(static_cast<int>(item), path);
        std::snprintf(text, sizeof text, AEString(static_cast<int>(item) + 5000).c_str(), path);
    } else if (item >= 5105 && item <= 5299) {
        std::snprintf(text, sizeof text, "%s", AEString(5104 + 5000).c_str());
    } else {
        std::snprintf(text, sizeof text, "%s", AEString(static_cast<int>(item) + 5000).c_str());
    }
    AESetStatusHint(text);
}

// F1 while a menu is open.
static void MenuF1() {
    if (AEMenuIsSystem)
        return;
    AEHelpOpened = 1;
    if (AEMenuItem < 0) {
        WinHelpA(AEhwndFrame, AEHelpMain.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(-AEMenuItem));
        return;
    }
    // While the paste menu exists, its four commands share one help page instead of their own
    // contexts.
    if (AEhPasteMenu && AEMenuItem >= 2041 && AEMenuItem <= 2044) {
        WinHelpA(AEhwndFrame, AEHelpSecondary.c_str(), HELP_CONTEXT, 1015);
        return;
    }
    // Without a context the main help opens its finder. Ids from 60000 and the z32Cfg entry have
    // their pages in the main help, the others in the secondary one.
    const int context = AEHelpContext(AEMenuItem);
    if (context == 0)
        WinHelpA(AEhwndFrame, AEHelpMain.c_str(), HELP_FINDER, 0);
    else if (AEMenuItem >= 60000 || AEMenuItem == AECfgHelpId)
        WinHelpA(AEhwndFrame, AEHelpMain.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
    else
        WinHelpA(AEhwndFrame, AEHelpSecondary.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

void AEHelp() {
    AEHelpOpened = 1;
    if (AEPlaying) {
        WinHelpA(AEhwndFrame, AEHelpContents.c_str(), HELP_FINDER, 0);
        return;
    }
    // Until the bars have contexts of their own, help opens its contents.
    WinHelpA(AEhwndFrame, AEHelpMain.c_str(), HELP_FINDER, 0);
}

// The address is a value in the running program's version data, looked up by key. If it is not
// there or is empty, nothing opens and no message appears.
void AEOpenWebPage(int command) {
    const char* key = command == 5305 ? "ZLHOME" : command == 5306 ? "PDHOME" : "TSURL";
    char program[AE_MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, program, sizeof program);
    char address[1024] = {0};
    if (!z32CfgGetVersionValue(program, key, address, sizeof address) || !address[0])
        return;
    // The address goes to the desktop's opener as one argument: no command
    // is built from it and no shell sees it.
    if (!kn::ShellOpen(address, {}, ""))
        AEMsg(7706, MB_ICONEXCLAMATION, 6021, 0, 1);
}

INT_PTR CALLBACK AEToolPanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG:
        AEInitDialog(dialog, 1);
        CheckDlgButton(dialog, 100, AERibbonShown ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, 101, AEOverviewShown ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, 102, AEStatusShown ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, 103, AESampleInfoShown ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, 104, AEPrefs.toolTipsOff ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 100:
        case 101:
        case 102:
        case 103:
            // The boxes act at once by posting the frame's own toggle commands: 100 to 103 become
            // 5009 to 5012. OK and Cancel therefore both just close the panel.
            PostMessageA(AEhwndFrame, WM_COMMAND, 5009 + (LOWORD(wParam) - 100), 0);
            return TRUE;
        case 104:
            // The preference says that tips are off while the box says they are on, so the value
            // is turned round here and at the start.
            AEPrefs.toolTipsOff = IsDlgButtonChecked(dialog, 104) ? 0 : 1;
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case 9:
            WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1111);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Routes one command by its id. Single ids such as 1002, 1003 and 1008 stand before the range 1000
// to 1007 and the others, because the first match wins. Commands sent from here pass through this
// function again and reset AELastCommandRefused.
LRESULT AEDispatchCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    AELastCommandRefused = -1;
    if (id == AE_CMD_CLOSE_SPLASH) {
        // The timer carries the same number as the command. It is stopped even if the splash
        // window is already gone.
        KillTimer(hwnd, AE_CMD_CLOSE_SPLASH);
        if (AEhwndSplash) {
            DestroyWindow(AEhwndSplash);
            AEhwndSplash = nullptr;
        }
    } else if (id == AE_CMD_OPEN_INIT) {
        char line[4096] = {0};
        GetPrivateProfileString("AE_BUFFER", "INIT_OPEN", "", line, sizeof line, AEIniPath);
        AEOpenCommandLine(line);
    } else if (id == AE_CMD_OPEN_HANDED) {
        AEOpenHandedOver();
    } else if (id == 1002) {
        if (Busy())
            return 0;
        if (AERevertDoc()) {
            AEDocSlot* d = AEDoc(AECurDoc);
            // The old zoom need not fit the reverted sound, so it is cleared before the new
            // layout. Command 5004 follows only when there are frames; an empty document is just
            // repainted.
            d->framesPerPixel = 0;
            AELayoutDocWindow(d->hwnd, AECurDoc, 1);
            if (AEDocFrames(AECurDoc))
                SendMessageA(hwnd, WM_COMMAND, 5004, 0);
            else
                InvalidateRect(AEWaveWindow(AECurDoc), nullptr, TRUE);
            AERefreshOverview();
            AEShowDocStatus(AECurDoc);
        }
    } else if (id == 1003) {
        // Posted, so the child closes after this command has returned.
        if (AEhwndActiveChild)
            PostMessageA(AEhwndActiveChild, WM_CLOSE, 0, 0);
    } else if (id == 1008) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
    } else if ((id >= 1000 && id <= 1007) || IsRecentCommand(id)) {
        AEFileCommand(id);
    } else if (id == AE_CMD_DESTROY_DOC) {
        if (const AEDocSlot* d = AEDoc(static_cast<int>(lParam)))
            if (d->hwnd)
                SendMessageA(AEhwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d->hwnd), 0);
    } else if (id >= 2010 && id <= 2160) {
        AEEditCommand(id);
    } else if (id >= 3001 && id <= 3016) {
        if (Busy())
            Refuse(0);
        else if (AEDocCount)
            AEApplyEffect(hwnd, id);
    } else if (id >= 4001 && id <= 4032) {
        AEPlayCommand(id);
    } else if ((id >= 5001 && id <= 5007) || (id >= 5009 && id <= 5013)) {
        AEZoomCommand(hwnd, id);
    } else if (id == 5008) {
        AEShowDialog(AEhResources, "ToolPanel", hwnd, AEToolPanelDlgProc);
    } else if (id == 5100) {
        if (AEDocCount)
            Arrange(WM_MDICASCADE, 0);
    } else if (id == 5101) {
        AETileHorizontally();
    } else if (id == 5102) {
        if (AEDocCount)
            Arrange(WM_MDITILE, MDITILE_VERTICAL);
    } else if (id == 5103) {
        SendMessageA(AEhwndMDIClient, WM_MDIICONARRANGE, 0, 0);
    } else if (id == 5104) {
        CloseAllInTurn();
    } else if (id == 5200) {
        SendMessageA(hwnd, WM_COMMAND, 5012, 0);
    } else if (id == 5300) {
        AEHelp();
    } else if (id == 5303) {
        z32CfgAbout(AEhInstance, AEhInstance, hwnd);
    } else if (id >= 5305 && id <= 5307) {
        AEOpenWebPage(id);
    } else {
        // The children listed in the window menu have ids from 5105 that no branch above takes;
        // DefFrameProcA activates the chosen one.
        return DefFrameProcA(hwnd, AEhwndMDIClient, message, wParam, lParam);
    }
    return 0;
}

// Cases that return have dealt with the message for good; those that break still go to
// DefFrameProcA, which an MDI frame needs in place of DefWindowProcA.
LRESULT CALLBACK AEFrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (AEPlaybackMessage(hwnd, message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_CREATE:
        if (!OnCreate(hwnd))
            return -1;
        return 0;
    case WM_DESTROY:
        if (AEHelpOpened)
            WinHelpA(hwnd, AEHelpMain.c_str(), HELP_QUIT, 0);
        // Settings and recent files are written before the resources and buffers are released.
        AEWriteSettings();
        AEWriteRecentFiles();
        AEReleaseResources();
        AEFreeBufferPool();
        // The window must leave the viewer chain while its handle is still valid, so that the
        // viewer before it is linked to the next one.
        if (gInChain)
            ChangeClipboardChain(hwnd, gNextViewer);
        gInChain = 0;
        AEhwndMDIClient = nullptr;
        AEhwndFrame = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        AELayoutFrame();
        return 0;
    case WM_CLOSE:
        if (AEDocCount) {
            // AEClosing is set only while the devices are stopping. If the save questions are
            // broken off, the frame stays open with its documents.
            AEClosing = 1;
            AEWaitRecordStop();
            AEWaitPlayStop();
            AEClosing = 0;
            if (!AEAskSaveAll())
                return 0;
            AECloseAllDocs();
        }
        if (AEhwndToolTip) {
            DestroyWindow(AEhwndToolTip);
            AEhwndToolTip = nullptr;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        if (!AEDocCount)
            return 1;
        AEWaitRecordStop();
        AEWaitPlayStop();
        // The answer tells the system whether the session may end. Documents are closed only in
        // WM_ENDSESSION, as another program can still prevent the end.
        return AEAskSaveAll();
    case WM_ENDSESSION:
        if (wParam)
            AECloseAllDocs();
        return 0;
    case WM_ACTIVATEAPP:
        AEAppActive = wParam ? 1 : 0;
        if (!wParam && AEhwndSplash)
            PostMessageA(hwnd, WM_COMMAND, AE_CMD_CLOSE_SPLASH, 0);
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = AEDraw.screenWidth / 2;
        info->ptMinTrackSize.y = AEDraw.screenHeight / 2;
        return 0;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        // Ids above Z32CFG_LAST_COMMAND match neither test and go on to DefFrameProcA.
        if (id >= Z32CFG_FIRST_COMMAND && id <= Z32CFG_LAST_COMMAND) {
            z32CfgMenuCommand(AEhInstance, id);
            AELastCommandRefused = -2;
            return 0;
        }
        if (id < Z32CFG_FIRST_COMMAND)
            return AEDispatchCommand(hwnd, message, wParam, lParam);
        break;
    }
    case WM_COPYDATA: {
        // A later start hands its command line over; it is opened from the
        // queue once this message has returned.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!data || data->dwData != AE_COPYDATA_COMMANDLINE || !data->lpData || data->cbData == 0)
            return FALSE;
        // The text need not end in a zero, so the length stops at cbData. It is copied because the
        // sender's data is valid only during this message.
        std::string line(static_cast<const char*>(data->lpData),
                         strnlen(static_cast<const char*>(data->lpData), data->cbData));
        AEQueueHandedOver(line.c_str());
        PostMessageA(hwnd, WM_COMMAND, AE_CMD_OPEN_HANDED, 0);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == AE_CMD_CLOSE_SPLASH) {
            PostMessageA(hwnd, WM_COMMAND, AE_CMD_CLOSE_SPLASH, 0);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Closing then takes the same way as command 1008.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PostMessageA(hwnd, WM_COMMAND, 1008, 0);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the system menu, which needs no preparing.
        if (!HIWORD(lParam))
            AEInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        break;
    case WM_MENUSELECT:
        AEMenuHelp(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        break;
    case WM_ENTERIDLE:
        // This message keeps coming while a menu waits for input. The high bit says that F1 is
        // down at that moment.
        if (wParam == MSGF_MENU && (GetKeyState(VK_F1) & 0x8000))
            MenuF1();
        break;
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        // Recording and playing have to end before the files are opened. The index 0xFFFFFFFF used
        // below asks for the number of files, and the drop handle must stay valid until the last
        // path is read.
        AEWaitRecordStop();
        AEWaitPlayStop();
        if (IsIconic(hwnd))
            ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char path[AE_MAX_PATH] = {0};
            DragQueryFileA(drop, i, path, sizeof path);
            AEOpenFile(hwnd, path);
        }
        if (AEOverviewShown)
            AERefreshOverview();
        DragFinish(drop);
        return 0;
    }
    case WM_DRAWCLIPBOARD:
        if (gNextViewer)
            SendMessageA(gNextViewer, message, wParam, lParam);
        if (gInChain)
            AEUpdateTopMenus();
        return 0;
    case WM_CHANGECBCHAIN:
        // If the leaving window is the next one, its successor takes its place; otherwise the news
        // travels on to the viewer it concerns.
        if (reinterpret_cast<HWND>(wParam) == gNextViewer)
            gNextViewer = reinterpret_cast<HWND>(lParam);
        else if (gNextViewer)
            SendMessageA(gNextViewer, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefFrameProcA(hwnd, AEhwndMDIClient, message, wParam, lParam);
}
