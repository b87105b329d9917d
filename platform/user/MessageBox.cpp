// Message boxes: a dialog with an icon, the text and the buttons of the
// style, run as a modal loop that the test driver can see.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/DialogInternal.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/Controls.h"

using namespace kn::user;

namespace {

// The id does double duty: it becomes the control id in the template, and BoxProc passes it to
// EndDialog, so it is also what the caller of MessageBoxExA gets back. Labels are string literals,
// so the pointers stay valid when the vector is copied.
struct BoxButton {
    int id;
    const char* label;
};

// The order of a list is the order from left to right on the screen, and also the order in which
// the default-button bits of the type count. A type with no case of its own gets a single OK, as
// MB_OK does.
std::vector<BoxButton> ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
    default:
        return {{IDOK, "OK"}};
    }
}

// The IDI values are small resource numbers dressed as pointers, not strings to read, which is why
// the caller can cut the result down to a WORD. Null means no icon, and the layout then leaves out
// the icon column.
LPCSTR IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

// The template writer: a DLGTEMPLATEEX built in memory.
void Put16(std::string& t, unsigned v) {
    t += static_cast<char>(v & 0xFF);
    t += static_cast<char>((v >> 8) & 0xFF);
}
// Low word first, which together with Put16 gives little-endian order: 0x11223344 becomes 44 33 22
// 11.
void Put32(std::string& t, unsigned v) {
    Put16(t, v & 0xFFFF);
    Put16(t, v >> 16);
}
// Pads to a multiple of four counted from the start of the string: a size of 10 grows to 12, a
// size of 12 stays.
void Align(std::string& t) {
    while (t.size() % 4)
        t += '\0';
}
// Appends one extended item record, whose fields must keep exactly this order. The text is read
// only when textOrdinal is 0; otherwise the ordinal takes its place, as for the icon.
void Item(std::string& t, DWORD style, int x, int y, int cx, int cy, DWORD id, WORD atom, const char* text,
          WORD textOrdinal) {
    // Item records start on a 4-byte boundary, and the variable-length text before this one can
    // end anywhere.
    Align(t);
    Put32(t, 0);
    Put32(t, 0);
    Put32(t, style);
    Put16(t, static_cast<unsigned>(x));
    Put16(t, static_cast<unsigned>(y));
    Put16(t, static_cast<unsigned>(cx));
    Put16(t, static_cast<unsigned>(cy));
    Put32(t, id);
    // 0xFFFF announces that a 16-bit number follows instead of a string; here it is the class
    // atom, below the ordinal of the item's resource.
    Put16(t, 0xFFFF);
    Put16(t, atom);
    if (textOrdinal) {
        Put16(t, 0xFFFF);
        Put16(t, textOrdinal);
    } else {
        AppendTemplateText(t, text);
    }
    // Size of the creation data: none follows.
    Put16(t, 0);
}

// Lives on the stack of MessageBoxExA. BoxProc keeps only a pointer to it, which holds because the
// modal loop ends before that function returns.
struct BoxData {
    UINT type;
    int defaultId;
    bool hasCancel;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* data = reinterpret_cast<BoxData*>(lParam);
        // Kept for WM_COMMAND, which does not carry the pointer. A command that comes before this
        // point reads null, hence the test of data below.
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        SendMessageA(hwnd, DM_SETDEFID, static_cast<WPARAM>(data->defaultId), 0);
        if (HWND b = GetDlgItem(hwnd, data->defaultId))
            SetFocus(b);
        // FALSE keeps the dialog manager from moving the focus to the first button after it was
        // set here.
        return FALSE;
    }
    case WM_COMMAND: {
        auto* data = reinterpret_cast<BoxData*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        int id = LOWORD(wParam);
        // Help leaves the box open and passes the request on to the owner, if there is one.
        if (id == IDHELP) {
            HWND owner = GetWindow(hwnd, GW_OWNER);
            if (owner)
                SendMessageA(owner, WM_HELP, 0, 0);
            return TRUE;
        }
        // The dialog manager turns Escape into IDCANCEL even if the box has no such button. In a
        // Yes/No box the command is swallowed here and the box stays open.
        if (id == IDCANCEL && data && !data->hasCancel) {
            // Escape closes a box with only OK as OK; otherwise it does nothing.
            if ((data->type & MB_TYPEMASK) == MB_OK)
                EndDialog(hwnd, IDOK);
            return TRUE;
        }
        // An id with no control behind it, such as IDOK in a Yes/No box, must not become the
        // result.
        if (GetDlgItem(hwnd, id))
            EndDialog(hwnd, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// Measures the text, writes a template sized to fit, then runs the dialog and returns the id of
// the button that closed it, or 0 if the dialog could not be created.
int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD) {
    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    std::vector<BoxButton> buttons = ButtonsFor(type);
    if (type & MB_HELP)
        buttons.push_back({IDHELP, "Help"});
    // MB_DEFBUTTON3 is 0x200 and gives index 2. An OK/Cancel box has only indexes 0 and 1, so it
    // falls back to the first button. Help was added before this test and can therefore be the
    // default.
    size_t defIndex = (type & MB_DEFMASK) >> 8;
    if (defIndex >= buttons.size())
        defIndex = 0;
    BoxData data{type, buttons[defIndex].id, false};
    for (const BoxButton& b : buttons)
        if (b.id == IDCANCEL)
            data.hasCancel = true;

    // Lay the box out in dialog units of its font.
    DialogFont font = MakeDialogFont(8, "MS Sans Serif", FW_NORMAL, false);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.font);
    // The wrapping width is 300 dialog units: with a baseX of 6 that is 450 pixels. DT_CALCRECT
    // then sets the rectangle to the size the text needs.
    RECT textRect{0, 0, MulDiv(300, font.baseX, 4), 0};
    DrawTextA(dc, body.c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    // The font has to leave the device context before it is deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font.font);
    // Both conversions round up. With a baseX of 6, 100 pixels become 67 units; 66 would be only
    // 99 pixels, and the last word of a line could wrap.
    auto toX = [&](int px) { return (px * 4 + font.baseX - 1) / font.baseX; };
    auto toY = [&](int px) { return (px * 8 + font.baseY - 1) / font.baseY; };
    LPCSTR icon = IconFor(type);
    int iconW = icon ? toX(GetSystemMetrics(SM_CXICON)) : 0;
    int iconH = icon ? toY(GetSystemMetrics(SM_CYICON)) : 0;
    int textX = icon ? 7 + iconW + 7 : 7;
    int textW = std::max(toX(textRect.right - textRect.left), 8);
    int textH = std::max(toY(textRect.bottom - textRect.top), 8);
    int buttonW = 50, buttonH = 14, gap = 4;
    // Gaps lie only between buttons: three buttons take 150 + 8 = 158 units, so such a box is at
    // least 172 wide.
    int buttonsW = static_cast<int>(buttons.size()) * buttonW + (static_cast<int>(buttons.size()) - 1) * gap;
    int width = std::max(textX + textW + 7, buttonsW + 14);
    int bodyH = std::max(textH, iconH);
    int height = 7 + bodyH + 7 + buttonH + 7;

    std::string t;
    // Version 1 followed by 0xFFFF marks the extended template format.
    Put16(t, 1);
    Put16(t, 0xFFFF);
    Put32(t, 0);
    Put32(t, (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    Put32(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_NOIDLEMSG);
    // Must equal the number of Item calls below: the buttons, the text and perhaps the icon. An OK
    // box with an icon has 3.
    Put16(t, static_cast<unsigned>(buttons.size() + 1 + (icon ? 1 : 0)));
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, static_cast<unsigned>(width));
    Put16(t, static_cast<unsigned>(height));
    Put16(t, 0); // menu
    Put16(t, 0); // class
    AppendTemplateText(t, title.c_str());
    // Size, weight, italic, character set and face have to be here because the style includes
    // DS_SETFONT.
    Put16(t, 8);
    Put16(t, FW_NORMAL);
    t += '\0';
    t += '\0';
    AppendTemplateText(t, "MS Sans Serif");
    if (icon)
        Item(t, WS_CHILD | WS_VISIBLE | SS_ICON, 7, 7, iconW, iconH, 0xFFFF, 0x0082, nullptr,
             static_cast<WORD>(reinterpret_cast<ULONG_PTR>(icon)));
    // Text shorter than the icon is centred beside it: with heights of 8 and 20 it starts at 7 + 6
    // = 13.
    Item(t, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX, 7 + (bodyH - textH) / 2, textW, textH,
         0xFFFF, 0x0082, body.c_str(), 0);
    int bx = (width - buttonsW) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // Only the first button opens a group, so the arrow keys move through the whole row.
        if (i == 0)
            style |= WS_GROUP;
        Item(t, style, bx, 7 + bodyH + 7, buttonW, buttonH, static_cast<DWORD>(buttons[i].id), 0x0080,
             buttons[i].label, 0);
        bx += buttonW + gap;
    }

    // An owner may be a child window; its top-level window is the one used as the dialog's parent.
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    std::vector<HWND> disabled;
    if (!top && (type & MB_TASKMODAL)) {
        // A task-modal box without owner disables the thread's windows.
        EnumThreadWindows(
            kn::user::CurrentThreadId(),
            [](HWND h, LPARAM lp) -> BOOL {
                // Windows already disabled are not recorded, so the loop at the end does not
                // enable them by mistake.
                if (IsWindowEnabled(h) && IsWindowVisible(h)) {
                    EnableWindow(h, FALSE);
                    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&disabled));
    }
    // Lets the active window drop a mouse capture or a menu before the box takes over.
    if (HWND active = GetActiveWindow())
        SendMessageA(active, WM_CANCELMODE, 0, 0);
    HWND box = CreateDialogFromTemplate(nullptr, reinterpret_cast<const BYTE*>(t.data()), t.size(), top,
                                        BoxProc, reinterpret_cast<LPARAM>(&data));
    int result = 0;
    if (box) {
        kn::ModalLoop loop;
        loop.kind = kn::ModalKind::MessageBox;
        loop.text = body;
        loop.caption = title;
        loop.style = type;
        result = static_cast<int>(RunModalDialog(box, top, loop));
    }
    // A recorded window may have been destroyed while the box was open.
    for (HWND h : disabled)
        if (IsWindow(h))
            EnableWindow(h, TRUE);
    return result;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxExA(owner, text, caption, type, 0);
}
