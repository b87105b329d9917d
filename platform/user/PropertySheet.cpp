// Property sheets over the dialog manager: a frame dialog of the window
// layer's own resources with the tab control and the buttons, and one child
// dialog per page.

#include "platform/user/PropertySheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/CommonDialogIds.h"
#include "platform/user/DialogInternal.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TabControl.h"

// What an HPROPSHEETPAGE points to: a private copy of the caller's page description, allocated by
// CreatePropertySheetPageA and deleted by Release or DestroyPropertySheetPage.
struct _PSP {
    PROPSHEETPAGEA page{};
};

namespace {

// One page of a running sheet. MakePage passes the address of psp to the page's dialog, so the
// vector that holds the pages must not grow or move once the sheet's window exists.
struct Page {
    PROPSHEETPAGEA psp{};
    HPROPSHEETPAGE handle = nullptr; // made by CreatePropertySheetPage, released with the sheet
    HWND window = nullptr;
    std::string title;
    // Points into the resource or the caller's memory and is not freed here.
    const BYTE* templ = nullptr;
    size_t templSize = 0;
    kn::user::TemplateFacts facts;
};

// The state behind one sheet window, reached through DWLP_USER. PropertySheetA owns it for a modal
// sheet; a modeless sheet's window owns it and deletes it in WM_DESTROY.
struct Sheet {
    PROPSHEETHEADERA header{};
    std::vector<Page> pages;
    // Index into pages, -1 until the first Activate.
    int current = -1;
    bool applied = false; // an Apply or OK went through
    // Set when the sheet is finished. A modeless window lives on hidden after that, so commands
    // and WM_CLOSE check this flag before they act.
    bool ended = false;
    bool modeless = false;
    bool wizard = false;
    RECT area{};          // the page area in the sheet's client coordinates
    std::string caption;
};

// Finds the module through the address of this function itself, because the frame dialog's
// resource is looked up there and not in the calling program.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Null until WM_INITDIALOG has stored the pointer, and again after a modeless sheet has deleted
// its state, so SheetProc has to test the result.
Sheet* SheetOf(HWND sheet) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtrA(sheet, DWLP_USER));
}

// Loads a string resource, or takes the text, for the fields that accept
// either.
std::string TextOrId(HINSTANCE instance, LPCSTR text) {
    if (!text)
        return "";
    // An id is a small number in the pointer's place and must not be read as text. The buffer
    // starts zeroed, so a string that fails to load gives an empty text; a loaded one is cut to
    // 255 characters.
    if (IS_INTRESOURCE(text)) {
        char buffer[256] = {0};
        LoadStringA(instance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)), buffer, sizeof buffer);
        return buffer;
    }
    return text;
}

// Finds the page's dialog template and reads its facts. PropertySheetA does this for each page
// before a window exists, since the layout needs the size of pages that have not been made yet and
// the tab may take its title from the template.
bool FindTemplate(Page& p) {
    if (p.psp.dwFlags & PSP_DLGINDIRECT) {
        p.templ = static_cast<const BYTE*>(p.psp.pResource);
        // A template in memory comes without a length, so 0 is passed on in its place.
        p.templSize = 0;
    } else {
        HRSRC r = FindResourceA(p.psp.hInstance, p.psp.pszTemplate, RT_DIALOG);
        if (!r)
            return false;
        p.templ = static_cast<const BYTE*>(LockResource(LoadResource(p.psp.hInstance, r)));
        p.templSize = SizeofResource(p.psp.hInstance, r);
    }
    return p.templ && kn::user::ReadTemplateFacts(p.templ, p.templSize, p.facts);
}

// Sends a notification to a page and returns what it left in its
// DWLP_MSGRESULT.
LONG_PTR Notify(HWND sheet, const Page& p, UINT code, LPARAM lParam = 0) {
    // A page that was never shown has no window and counts as answering 0, which the callers take
    // as consent.
    if (!p.window)
        return 0;
    // Cleared first, so that a page which sets no result is not credited with its answer to an
    // earlier notification.
    SetWindowLongPtrA(p.window, DWLP_MSGRESULT, 0);
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    SendMessageA(p.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrA(p.window, DWLP_MSGRESULT);
}

// Makes the page's dialog the first time it is needed; later calls find the window and return at
// once. The sheet must be laid out before, because the page is fitted to s.area.
bool MakePage(HWND sheet, Sheet& s, Page& p) {
    if (p.window)
        return true;
    p.window = kn::user::CreateDialogFromTemplate(p.psp.hInstance, p.templ, p.templSize, sheet, p.psp.pfnDlgProc,
                                                  reinterpret_cast<LPARAM>(&p.psp));
    if (!p.window)
        return false;
    // A page is a plain child of the sheet whatever its template says (page
    // templates often carry a caption, to name the tab, and WS_DISABLED).
    const LONG style = GetWindowLongA(p.window, GWL_STYLE);
    const LONG pageStyle =
        (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED | DS_MODALFRAME)) | WS_CHILD;
    if (pageStyle != style)
        SetWindowLongA(p.window, GWL_STYLE, pageStyle);
    // SWP_FRAMECHANGED makes the changed style take effect on the frame, and HWND_TOP puts the
    // page above the tab control it lies on. Activate shows the page later.
    SetWindowPos(p.window, HWND_TOP, s.area.left, s.area.top, s.area.right - s.area.left,
                 s.area.bottom - s.area.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

// Centers by half the difference in size: an owner at 100 that is 800 wide and a window 400 wide
// give 100 + 200 = 300. A negative result becomes 0, as when a window 400 wide goes over an owner
// at 50 that is 200 wide: 50 - 100 = -50.
void CenterOver(HWND window, HWND owner) {
    RECT own{}, around{};
    GetWindowRect(window, &own);
    GetWindowRect(owner, &around);
    const int x = around.left + ((around.right - around.left) - (own.right - own.left)) / 2;
    const int y = around.top + ((around.bottom - around.top) - (own.bottom - own.top)) / 2;
    SetWindowPos(window, nullptr, std::max(0, x), std::max(0, y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The layout decides once whether the Help button is there; this greys it for a current page
// without PSP_HASHELP, so it has to run again after each change of page.
void EnableHelp(HWND sheet, const Sheet& s) {
    HWND help = GetDlgItem(sheet, IDHELP);
    const bool enabled = s.current >= 0 && (s.pages[s.current].psp.dwFlags & PSP_HASHELP);
    EnableWindow(help, enabled ? TRUE : FALSE);
}

// The wizard's buttons: Back, and Next or Finish in its place.
void SetWizardButtons(HWND sheet, DWORD flags) {
    HWND back = GetDlgItem(sheet, IDC_PS_BACK), next = GetDlgItem(sheet, IDC_PS_NEXT);
    HWND finish = GetDlgItem(sheet, IDC_PS_FINISH);
    EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE : FALSE);
    // PSWIZB_DISABLEDFINISH also puts Finish in Next's place, but the button stays grey because
    // only PSWIZB_FINISH enables it.
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    ShowWindow(next, finishing ? SW_HIDE : SW_SHOWNA);
    EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
    ShowWindow(finish, finishing ? SW_SHOWNA : SW_HIDE);
    EnableWindow(finish, (flags & PSWIZB_FINISH) ? TRUE : FALSE);
    // The default button follows the visible one, so that Enter does not go to a hidden button.
    SendMessageA(sheet, DM_SETDEFID, finishing ? IDC_PS_FINISH : IDC_PS_NEXT, 0);
}

// Page `index`, or -1.
int PageOfTemplate(const Sheet& s, LONG_PTR id) {
    for (size_t i = 0; i < s.pages.size(); ++i) {
        LPCSTR t = s.pages[i].psp.pszTemplate;
        // Only pages named by a resource id can match. An indirect page keeps a template pointer
        // in the same place, and a template named by text has no number to compare.
        if (!(s.pages[i].psp.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(t) &&
            reinterpret_cast<ULONG_PTR>(t) == static_cast<ULONG_PTR>(id))
            return static_cast<int>(i);
    }
    return -1;
}

bool Activate(HWND sheet, Sheet& s, int index);
bool LeaveCurrent(HWND sheet, Sheet& s);

// Back or Next: the page's answer picks where the wizard goes.
void PressStep(HWND sheet, Sheet& s, bool forward) {
    if (s.current < 0)
        return;
    // An answer of -1 keeps the page, 0 moves to the neighbour, and another value is the template
    // id of the page to go to. From page 1, Next with 0 leads to page 2, and with 105 to the page
    // made from template 105.
    const LONG_PTR answer = Notify(sheet, s.pages[s.current], forward ? PSN_WIZNEXT : PSN_WIZBACK);
    if (answer == -1)
        return;
    const int target = answer == 0 ? s.current + (forward ? 1 : -1) : PageOfTemplate(s, answer);
    // Covers Back on the first page, Next on the last, and an id that no page has (-1 from
    // PageOfTemplate): the wizard stays where it is.
    if (target < 0 || target >= static_cast<int>(s.pages.size()) || target == s.current)
        return;
    if (LeaveCurrent(sheet, s))
        Activate(sheet, s, target);
}

// Shows page `index`; false when it cannot be made.
bool Activate(HWND sheet, Sheet& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.pages.size()))
        return false;
    // The current page is not asked here whether it may be left. Callers that need its consent
    // call LeaveCurrent first.
    Page& p = s.pages[index];
    if (!MakePage(sheet, s, p))
        return false;
    const int previous = s.current;
    // Runs before PSN_SETACTIVE, so the page is already current when it handles that notification.
    // Wizard buttons it sets with PSM_SETWIZBUTTONS then replace the defaults chosen here instead
    // of being overwritten by them.
    auto select = [&](int page) {
        s.current = page;
        SendDlgItemMessageA(sheet, IDC_PS_TABCONTROL, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
        if (s.wizard) {
            const bool last = page + 1 == static_cast<int>(s.pages.size());
            // With three pages, page 0 gets Next alone, page 1 Back and Next, page 2 Back and
            // Finish.
            SetWizardButtons(sheet, (page > 0 ? PSWIZB_BACK : 0) | (last ? PSWIZB_FINISH : PSWIZB_NEXT));
        }
    };
    select(index);
    // A refusal counts only when another page with a window can stay in its place; the first page
    // of a new sheet is shown whatever it answers.
    if (Notify(sheet, p, PSN_SETACTIVE) == -1 && previous >= 0 && previous != index &&
        s.pages[previous].window) {
        // The page refused to be shown: the one that was stays, told again
        // that it is the active one.
        select(previous);
        Notify(sheet, s.pages[previous], PSN_SETACTIVE);
        EnableHelp(sheet, s);
        // Still true, since a page is showing; false is kept for a page that does not exist or
        // could not be made.
        return true;
    }
    if (previous >= 0 && previous != index && s.pages[previous].window)
        ShowWindow(s.pages[previous].window, SW_HIDE);
    ShowWindow(p.window, SW_SHOW);
    EnableHelp(sheet, s);
    return true;
}

// PSN_KILLACTIVE to the current page: true when it may be left.
bool LeaveCurrent(HWND sheet, Sheet& s) {
    return s.current < 0 || Notify(sheet, s.pages[s.current], PSN_KILLACTIVE) == 0;
}

// Applies every page made so far; false when one refused (it is then
// current, unless it asked not to change pages).
bool ApplyAll(HWND sheet, Sheet& s, bool ok) {
    // The current page checks its input before a page is told to apply, so a refusal here leaves
    // nothing applied.
    if (!LeaveCurrent(sheet, s))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        // Pages are asked in order and the first refusal stops the loop. If page 2 refuses, pages
        // 0 and 1 have already applied and are not told to undo it. The lParam tells OK (TRUE)
        // from Apply (FALSE).
        const LONG_PTR answer = Notify(sheet, s.pages[i], PSN_APPLY, ok ? TRUE : FALSE);
        if (answer == PSNRET_INVALID) {
            Activate(sheet, s, static_cast<int>(i));
            return false;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE)
            return false;
    }
    // Remembered until the sheet closes, because it changes what a later Cancel returns.
    s.applied = true;
    EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), FALSE);
    return true;
}

// A modal sheet leaves its dialog loop with the result. A modeless one is only hidden: its program
// sees PSM_GETCURRENTPAGEHWND return 0 and destroys the window itself, and the result is not used.
void End(HWND sheet, Sheet& s, INT_PTR result) {
    s.ended = true;
    if (s.modeless) {
        for (Page& p : s.pages)
            if (p.window)
                ShowWindow(p.window, SW_HIDE);
        ShowWindow(sheet, SW_HIDE);
    } else {
        EndDialog(sheet, result);
    }
}

// Only the current page can object, by a nonzero answer to PSN_QUERYCANCEL. After that, each page
// that has a window gets PSN_RESET. Returns 1 after an earlier Apply and 0 otherwise, so the
// caller learns that something changed even when the user ended with Cancel.
void PressCancel(HWND sheet, Sheet& s) {
    if (s.current >= 0 && Notify(sheet, s.pages[s.current], PSN_QUERYCANCEL) != 0)
        return;
    for (const Page& p : s.pages)
        Notify(sheet, p, PSN_RESET);
    End(sheet, s, s.applied ? 1 : 0);
}

// When a page refuses, the sheet stays open.
void PressOk(HWND sheet, Sheet& s) {
    if (ApplyAll(sheet, s, true))
        End(sheet, s, 1);
}

// Asks the current page alone, and a nonzero answer keeps the wizard open. No PSN_APPLY is sent on
// this path, so pages have to save their work on PSN_WIZFINISH.
void PressFinish(HWND sheet, Sheet& s) {
    if (s.current >= 0 && Notify(sheet, s.pages[s.current], PSN_WIZFINISH) != 0)
        return;
    End(sheet, s, 1);
}

// A wizard: the page area on top, a line, then Back, Next (or Finish),
// Cancel and Help.
void LayoutWizard(HWND sheet, Sheet& s) {
    // Starts from the width of four buttons of 50 units with three gaps of 4, which is 212; wider
    // pages raise it. Sizes are in dialog units until MapDialogRect turns them into pixels of the
    // sheet's font.
    int cx = 4 * 54 - 4, cy = 0;
    for (const Page& p : s.pages) {
        cx = std::max(cx, p.facts.cx);
        cy = std::max(cy, p.facts.cy);
    }
    // The area starts at the sheet's corner and is 14 units wider and 7 higher than the largest
    // page. MakePage stretches each page over the whole of it.
    RECT area{0, 0, cx + 14, cy + 7};
    MapDialogRect(sheet, &area);
    s.area = area;
    ShowWindow(GetDlgItem(sheet, IDC_PS_TABCONTROL), SW_HIDE);
    for (int id : {IDOK, IDC_PS_APPLYNOW})
        ShowWindow(GetDlgItem(sheet, id), SW_HIDE);
    RECT button{0, 0, 50, 14}, gap{0, 0, 4, 4};
    MapDialogRect(sheet, &button);
    MapDialogRect(sheet, &gap);
    const int bw = button.right, bh = button.bottom;
    HWND line = GetDlgItem(sheet, 0x3026);
    MoveWindow(line, gap.right, area.bottom, area.right - 2 * gap.right, 2, TRUE);
    ShowWindow(line, SW_SHOWNA);
    // One page with help is enough to give the sheet its Help button, which EnableHelp then greys
    // on pages without it.
    bool help = (s.header.dwFlags & PSH_HASHELP) != 0;
    for (const Page& p : s.pages)
        help = help || (p.psp.dwFlags & PSP_HASHELP);
    // Finish is left out because it takes the same rectangle as Next; counting it would shift the
    // row to the left.
    std::vector<int> ids = {IDC_PS_BACK, IDC_PS_NEXT, IDCANCEL};
    if (help)
        ids.push_back(IDHELP);
    else
        ShowWindow(GetDlgItem(sheet, IDHELP), SW_HIDE);
    // The 2 is the height of the line. With a gap of 8 pixels the buttons begin 2 + 8 + 4 = 14
    // pixels below the page area.
    const int top = area.bottom + 2 + gap.bottom + gap.bottom / 2;
    // With an area 452 wide, buttons of 100, a gap of 8 and three ids, the row starts at 452 - 324
    // - 8 = 120: Back at 120, Next at 220, Cancel at 328.
    int x = area.right - static_cast<int>(ids.size()) * (bw + gap.right) - gap.right;
    for (int id : ids) {
        MoveWindow(GetDlgItem(sheet, id), x, top, bw, bh, TRUE);
        if (id == IDC_PS_NEXT)
            MoveWindow(GetDlgItem(sheet, IDC_PS_FINISH), x, top, bw, bh, TRUE);
        // Back sits against Next; a gap follows Next.
        x += bw + (id == IDC_PS_BACK ? 0 : gap.right);
    }
    ShowWindow(GetDlgItem(sheet, IDC_PS_BACK), SW_SHOWNA);
    // The rectangle is the client area wanted; the style adds caption and borders around it. Only
    // its size is used, as the position is settled later by CenterOver.
    RECT client{0, 0, area.right, top + bh + gap.bottom};
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(sheet, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(sheet, GWL_EXSTYLE)));
    SetWindowPos(sheet, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places the tab control, the page area and the buttons for the largest
// page.
void Layout(HWND sheet, Sheet& s) {
    // At least as wide as the row of buttons (four of 50 units and their gaps).
    int cx = 4 * 54 - 4, cy = 0;
    for (const Page& p : s.pages) {
        cx = std::max(cx, p.facts.cx);
        cy = std::max(cy, p.facts.cy);
    }
    RECT dlu{4, 4, 4 + cx, 4 + cy};
    MapDialogRect(sheet, &dlu);
    HWND tab = GetDlgItem(sheet, IDC_PS_TABCONTROL);
    // The tab control's rectangle for a display area of that size.
    RECT tabRect = dlu;
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    // The tab control's rectangle grows outwards from the display area, past the margin. Both are
    // moved back together, so the control starts at the margin and the pages keep their place
    // inside it. If the display area is at 8 and the control comes out at 4, both move by 4, to 12
    // and 8.
    const int dx = dlu.left - tabRect.left, dy = dlu.top - tabRect.top;
    OffsetRect(&tabRect, dx, dy);
    OffsetRect(&dlu, dx, dy);
    MoveWindow(tab, tabRect.left, tabRect.top, tabRect.right - tabRect.left, tabRect.bottom - tabRect.top, TRUE);
    // Kept for MakePage, which places each page here later.
    s.area = dlu;
    RECT button{0, 0, 50, 14}, gap{0, 0, 4, 4};
    MapDialogRect(sheet, &button);
    MapDialogRect(sheet, &gap);
    const int bw = button.right, bh = button.bottom;
    std::vector<int> ids = {IDOK, IDCANCEL};
    if (!(s.header.dwFlags & PSH_NOAPPLYNOW))
        ids.push_back(IDC_PS_APPLYNOW);
    else
        ShowWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), SW_HIDE);
    bool help = (s.header.dwFlags & PSH_HASHELP) != 0;
    for (const Page& p : s.pages)
        help = help || (p.psp.dwFlags & PSP_HASHELP);
    if (help)
        ids.push_back(IDHELP);
    else
        ShowWindow(GetDlgItem(sheet, IDHELP), SW_HIDE);
    const int width = tabRect.right + gap.right;
    const int top = tabRect.bottom + gap.bottom + gap.bottom / 2;
    // Aligns the last button with the right edge of the tab control. With that edge at 400,
    // buttons of 100, a gap of 8 and three ids, x is 400 - 324 + 8 = 84; the buttons stand at 84,
    // 192 and 300, and the last ends at 400.
    int x = tabRect.right - static_cast<int>(ids.size()) * (bw + gap.right) + gap.right;
    for (int id : ids) {
        MoveWindow(GetDlgItem(sheet, id), x, top, bw, bh, TRUE);
        x += bw + gap.right;
    }
    RECT client{0, 0, width, top + bh + gap.bottom};
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(sheet, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(sheet, GWL_EXSTYLE)));
    SetWindowPos(sheet, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ends the life of the pages: the callback runs first, while the page data still exists, then the
// handle is deleted. A handle given to a sheet is used up by it and must not go to
// DestroyPropertySheetPage afterwards. Pages given as structures have a null handle, on which
// delete does nothing.
void Release(Sheet& s) {
    for (Page& p : s.pages) {
        if (p.psp.dwFlags & PSP_USECALLBACK && p.psp.pfnCallback)
            p.psp.pfnCallback(nullptr, PSPCB_RELEASE, &p.psp);
        delete p.handle;
        p.handle = nullptr;
    }
}

// Dialog procedure of the frame. TRUE means the message was handled; a message that has an answer
// leaves it in DWLP_MSGRESULT, because the return value does not carry it.
INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* s = SheetOf(sheet);
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Sheet*>(lParam);
        // Stored before anything else, since the steps below send messages that come back to this
        // procedure and look the state up through SheetOf.
        SetWindowLongPtrA(sheet, DWLP_USER, lParam);
        SetWindowTextA(sheet, s->caption.c_str());
        // Must come before Activate, which makes the first page to the size of the area computed
        // here.
        if (s->wizard)
            LayoutWizard(sheet, *s);
        else
            Layout(sheet, *s);
        HWND tab = GetDlgItem(sheet, IDC_PS_TABCONTROL);
        // Tabs go in by page index, because TCN_SELCHANGE uses the tab's index directly as the
        // page's.
        for (size_t i = 0; i < s->pages.size(); ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(s->pages[i].title.c_str());
            SendMessageA(tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
        }
        // Apply stays grey until a page reports a change with PSM_CHANGED.
        EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), FALSE);
        if (s->header.hwndParent)
            CenterOver(sheet, s->header.hwndParent);
        if (s->header.dwFlags & PSH_USECALLBACK && s->header.pfnCallback)
            s->header.pfnCallback(sheet, PSCB_INITIALIZED, 0);
        int start = 0;
        if (s->header.dwFlags & PSH_USEPSTARTPAGE) {
            // Looks for the start page by its title. If several pages share the title the last one
            // wins, and without a match the sheet opens on page 0, as it does for an nStartPage
            // out of range.
            const std::string wanted = TextOrId(s->header.hInstance, s->header.pStartPage);
            for (size_t i = 0; i < s->pages.size(); ++i)
                if (s->pages[i].title == wanted)
                    start = static_cast<int>(i);
        } else if (s->header.nStartPage < s->pages.size()) {
            start = static_cast<int>(s->header.nStartPage);
        }
        // Without a first page a modal sheet closes, and PropertySheetA returns -1.
        if (!Activate(sheet, *s, start)) {
            s->ended = true;
            if (!s->modeless)
                EndDialog(sheet, -1);
            return TRUE;
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        if (!s || h->idFrom != IDC_PS_TABCONTROL)
            break;
        if (h->code == TCN_SELCHANGING) {
            // TRUE as the result forbids the change of tab, so a page that refuses to be left
            // keeps its tab selected.
            SetWindowLongPtrA(sheet, DWLP_MSGRESULT, LeaveCurrent(sheet, *s) ? FALSE : TRUE);
            return TRUE;
        }
        if (h->code == TCN_SELCHANGE) {
            // The control has already moved to the new tab while s->current still names the old
            // page, which is how Activate knows what to hide.
            Activate(sheet, *s, static_cast<int>(SendMessageA(h->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        // A modeless sheet that has ended still has its window, and a late click must not apply or
        // cancel a second time.
        if (!s || s->ended)
            break;
        switch (LOWORD(wParam)) {
        case IDOK:
            PressOk(sheet, *s);
            return TRUE;
        case IDCANCEL:
            PressCancel(sheet, *s);
            return TRUE;
        case IDC_PS_APPLYNOW:
            ApplyAll(sheet, *s, false);
            return TRUE;
        case IDHELP:
            if (s->current >= 0)
                Notify(sheet, s->pages[s->current], PSN_HELP);
            return TRUE;
        case IDC_PS_BACK:
        case IDC_PS_NEXT:
            if (s->wizard)
                PressStep(sheet, *s, LOWORD(wParam) == IDC_PS_NEXT);
            return TRUE;
        case IDC_PS_FINISH:
            if (s->wizard)
                PressFinish(sheet, *s);
            return TRUE;
        }
        break;
    case WM_HELP:
        if (s && s->current >= 0)
            Notify(sheet, s->pages[s->current], PSN_HELP);
        return TRUE;
    case WM_CLOSE:
        // Closing the window counts as Cancel, so the current page may object and the pages get
        // their PSN_RESET.
        if (s && !s->ended)
            PressCancel(sheet, *s);
        return TRUE;
    case PSM_SETCURSEL: {
        if (!s)
            break;
        // A page handle in lParam takes precedence over the index in wParam. If no page has that
        // handle, the index is used.
        int index = static_cast<int>(wParam);
        for (size_t i = 0; lParam && i < s->pages.size(); ++i)
            if (s->pages[i].handle == reinterpret_cast<HPROPSHEETPAGE>(lParam))
                index = static_cast<int>(i);
        // The current page is asked first; if it refuses, the target page is neither made nor
        // notified.
        const BOOL done = LeaveCurrent(sheet, *s) && Activate(sheet, *s, index);
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, done);
        return TRUE;
    }
    case PSM_CHANGED:
        EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), TRUE);
        return TRUE;
    case PSM_UNCHANGED:
        EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), FALSE);
        return TRUE;
    case PSM_APPLY:
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, s ? ApplyAll(sheet, *s, false) : FALSE);
        return TRUE;
    case PSM_CANCELTOCLOSE:
        // For changes that can no longer be undone: OK is greyed, and the button that was Cancel
        // only closes.
        SetDlgItemTextA(sheet, IDCANCEL, "Close");
        EnableWindow(GetDlgItem(sheet, IDOK), FALSE);
        return TRUE;
    case PSM_QUERYSIBLINGS: {
        LONG_PTR answer = 0;
        // Asks the pages in order until one gives a nonzero answer. Pages not yet made are passed
        // over.
        for (size_t i = 0; s && i < s->pages.size() && !answer; ++i)
            if (s->pages[i].window)
                answer = SendMessageA(s->pages[i].window, PSM_QUERYSIBLINGS, wParam, lParam);
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    case PSM_SETTITLEA:
        if (s) {
            s->caption = TextOrId(s->header.hInstance, reinterpret_cast<LPCSTR>(lParam));
            // The flag puts the prefix before the new text: "Report" becomes "Properties for
            // Report".
            if (wParam & PSH_PROPTITLE)
                s->caption = "Properties for " + s->caption;
            SetWindowTextA(sheet, s->caption.c_str());
        }
        return TRUE;
    case PSM_SETWIZBUTTONS:
        if (s && s->wizard)
            SetWizardButtons(sheet, static_cast<DWORD>(lParam));
        return TRUE;
    case PSM_SETFINISHTEXTA:
        if (s && s->wizard) {
            HWND finish = GetDlgItem(sheet, IDC_PS_FINISH);
            SetWindowTextA(finish, TextOrId(s->header.hInstance, reinterpret_cast<LPCSTR>(lParam)).c_str());
            // Leaves Finish as the only way forward, with Cancel beside it. A later
            // PSM_SETWIZBUTTONS can bring Next back, but does not show Back again.
            ShowWindow(GetDlgItem(sheet, IDC_PS_BACK), SW_HIDE);
            ShowWindow(GetDlgItem(sheet, IDC_PS_NEXT), SW_HIDE);
            ShowWindow(finish, SW_SHOWNA);
            EnableWindow(finish, TRUE);
            SendMessageA(sheet, DM_SETDEFID, IDC_PS_FINISH, 0);
        }
        return TRUE;
    case PSM_PRESSBUTTON: {
        // The order is that of the PSBTN_ numbers, so wParam 1 presses Next and 5 Cancel. It must
        // not be rearranged.
        static const int ids[] = {IDC_PS_BACK, IDC_PS_NEXT, IDC_PS_FINISH, IDOK, IDC_PS_APPLYNOW, IDCANCEL, IDHELP};
        if (wParam < sizeof ids / sizeof ids[0] && ids[wParam]) {
            HWND button = GetDlgItem(sheet, ids[wParam]);
            // A disabled button is not pressed. The others take the same way through WM_COMMAND as
            // a click by the user.
            if (button && IsWindowEnabled(button))
                SendMessageA(sheet, WM_COMMAND, MAKEWPARAM(ids[wParam], BN_CLICKED), reinterpret_cast<LPARAM>(button));
        }
        return TRUE;
    }
    case PSM_GETTABCONTROL:
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(GetDlgItem(sheet, IDC_PS_TABCONTROL)));
        return TRUE;
    case PSM_GETCURRENTPAGEHWND:
        // 0 after the end is the signal on which the program that runs a modeless sheet destroys
        // it.
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT,
                          s && !s->ended && s->current >= 0 ? reinterpret_cast<LONG_PTR>(s->pages[s->current].window)
                                                            : 0);
        return TRUE;
    case PSM_ISDIALOGMESSAGE: {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        BOOL handled = FALSE;
        if (msg && s && !s->ended) {
            // The page is a dialog of its own inside the sheet, so it sees keys first; what it
            // does not use goes to the sheet and its buttons.
            if (s->current >= 0 && s->pages[s->current].window)
                handled = IsDialogMessageA(s->pages[s->current].window, msg);
            if (!handled)
                handled = IsDialogMessageA(sheet, msg);
        }
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, handled);
        return TRUE;
    }
    case WM_DESTROY:
        // A modal sheet is left alone here, as PropertySheetA still holds its state. For a
        // modeless one the pointer is cleared, so messages that arrive later find no sheet.
        if (s && s->modeless) {
            Release(*s);
            delete s;
            SetWindowLongPtrA(sheet, DWLP_USER, 0);
        }
        break;
    }
    return FALSE;
}

} // namespace

// Copies the caller's structure, so that structure may go away afterwards, though the strings and
// templates it points to are not copied. The callback works on the copy, and changes it makes are
// kept. If it returns 0 the page is dropped without a PSPCB_RELEASE call.
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
    if (!page || page->dwSize < sizeof(PROPSHEETPAGEA) || !page->pfnDlgProc)
        return nullptr;
    _PSP* handle = new _PSP;
    handle->page = *page;
    if (page->dwFlags & PSP_USECALLBACK && page->pfnCallback &&
        page->pfnCallback(nullptr, PSPCB_CREATE, &handle->page) == 0) {
        delete handle;
        return nullptr;
    }
    return handle;
}

// For a page that was not handed to a sheet; the sheet releases its own.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (!page)
        return FALSE;
    if (page->page.dwFlags & PSP_USECALLBACK && page->page.pfnCallback)
        page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
    delete page;
    return TRUE;
}

// Copies the header and the pages, then runs the frame dialog. Returns -1 for unusable input. A
// modal sheet gives 1 when something was applied or finished and 0 when not; a modeless one gives
// its window, or 0 if that could not be made.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
    if (!header || header->dwSize < sizeof(PROPSHEETHEADERA) || header->nPages == 0)
        return -1;
    auto s = std::make_unique<Sheet>();
    s->header = *header;
    s->modeless = (header->dwFlags & PSH_MODELESS) != 0;
    s->wizard = (header->dwFlags & PSH_WIZARD) != 0;
    for (UINT i = 0; i < header->nPages; ++i) {
        Page p;
        if (header->dwFlags & PSH_PROPSHEETPAGE) {
            const PROPSHEETPAGEA& given = header->ppsp[i];
            if (given.dwSize < sizeof(PROPSHEETPAGEA) || !given.pfnDlgProc)
                return -1;
            p.psp = given;
        } else {
            if (!header->phpage || !header->phpage[i])
                return -1;
            // The sheet works on its own copy; the handle is kept so that PSM_SETCURSEL can find
            // the page by it and Release can delete it.
            p.psp = header->phpage[i]->page;
            p.handle = header->phpage[i];
        }
        if (!FindTemplate(p))
            return -1;
        // Without PSP_USETITLE the tab is named by the caption in the page's template.
        p.title = (p.psp.dwFlags & PSP_USETITLE) ? TextOrId(p.psp.hInstance, p.psp.pszTitle) : p.facts.title;
        s->pages.push_back(std::move(p));
    }
    s->caption = TextOrId(header->hInstance, header->pszCaption);
    if (header->dwFlags & PSH_PROPTITLE)
        s->caption = "Properties for " + s->caption;
    HINSTANCE self = Self();
    if (s->modeless) {
        // WM_INITDIALOG runs inside this call and already uses the state, so ownership passes to
        // the window only once the call has succeeded.
        HWND sheet = CreateDialogParamA(self, MAKEINTRESOURCEA(IDD_KN_PROPSHEET), header->hwndParent, SheetProc,
                                        reinterpret_cast<LPARAM>(s.get()));
        if (!sheet)
            return 0;
        s.release(); // the sheet's window owns it now
        ShowWindow(sheet, SW_SHOW);
        return reinterpret_cast<INT_PTR>(sheet);
    }
    const INT_PTR result = DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_KN_PROPSHEET), header->hwndParent, SheetProc,
                                           reinterpret_cast<LPARAM>(s.get()));
    // The dialog has closed by now, so the callbacks run with no page window left; the state
    // itself goes when s leaves scope.
    Release(*s);
    return result;
}
