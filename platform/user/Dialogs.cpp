// Dialog boxes: templates, creation with the dialog font's units, the
// default dialog procedure, the modal loop and the dialog item helpers.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Errors.h"
#include "platform/user/DialogInternal.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Controls.h"

using namespace kn::user;

namespace {

// Template bytes are assembled low byte first, so records can sit at odd addresses and the result
// doesn't depend on the machine's byte order.
uint16_t Rd16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Rd32(const BYTE* p) {
    // The top byte is widened to unsigned before the shift. As a plain int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads template records inside a known size.
class Reader {
public:
    Reader(const BYTE* base, size_t size) : base_(base), size_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    // Rounds the offset, not the address, up to a multiple of 4: 18 becomes 20 and 20 stays 20.
    // This may step past the end, and the next read then fails in Need.
    void Align4() { pos_ = (pos_ + 3) & ~static_cast<size_t>(3); }
    WORD Word() {
        if (!Need(2))
            return 0;
        WORD v = Rd16(base_ + pos_);
        pos_ += 2;
        return v;
    }
    DWORD Dword() {
        if (!Need(4))
            return 0;
        DWORD v = Rd32(base_ + pos_);
        pos_ += 4;
        return v;
    }
    BYTE Byte() {
        if (!Need(1))
            return 0;
        return base_[pos_++];
    }
    // Moves only if all n bytes are there. Otherwise the position stays put and the reader is
    // marked as failed.
    void Skip(size_t n) {
        if (Need(n))
            pos_ += n;
    }
    const BYTE* Here() const { return base_ + pos_; }
    // A UTF-16 text up to its terminator, as UTF-8.
    std::string Text() {
        std::string out;
        for (;;) {
            WORD u = Word();
            // Running out of data ends the text just as a terminator does, so a caller must look
            // at ok() to tell a complete text from a cut one.
            if (!ok_ || u == 0)
                return out;
            uint32_t c = u;
            if (u >= 0xD800 && u < 0xDC00) {
                WORD lo = Word();
                // A surrogate pair joins into one code point: 0xD83D 0xDE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
                if (lo >= 0xDC00 && lo < 0xE000)
                    c = 0x10000 + ((u - 0xD800u) << 10) + (lo - 0xDC00u);
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    // A text or a number (0xFFFF followed by the number); 0 / "" for none.
    void TextOrOrdinal(std::string* text, WORD* ordinal) {
        *ordinal = 0;
        text->clear();
        if (!Need(2))
            return;
        // The first unit is only peeked at. When it is neither 0 nor 0xFFFF it is already the
        // first character, and Text() has to read it again.
        WORD first = Rd16(base_ + pos_);
        if (first == 0) {
            pos_ += 2;
        } else if (first == 0xFFFF) {
            pos_ += 2;
            *ordinal = Word();
        } else {
            *text = Text();
        }
    }

private:
    // Failure is sticky: after one read beyond the end, every later read yields 0 or an empty text
    // and moves nothing. Parsers can therefore read a whole record and test ok() once at the end.
    bool Need(size_t n) {
        if (!ok_ || pos_ + n > size_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const BYTE* base_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Maps the predefined class numbers a template may use in place of a class name. Any other number
// gives null, which makes CreateDialogFromTemplate give up with ERROR_CANNOT_FIND_WND_CLASS.
const char* ClassForAtom(WORD atom) {
    switch (atom) {
    case 0x0080:
        return "Button";
    case 0x0081:
        return "Edit";
    case 0x0082:
        return "Static";
    case 0x0083:
        return "ListBox";
    case 0x0084:
        return "ScrollBar";
    case 0x0085:
        return "ComboBox";
    default:
        return nullptr;
    }
}

// Asks the control itself instead of reading its style or class, so any control that answers with
// one of the two push button codes takes part in the default button handling.
bool IsPushButton(HWND h) {
    return (SendMessageA(h, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Records the focus only while it is inside the dialog. If it has already moved elsewhere, the
// control remembered earlier is kept.
void SaveFocus(HWND dialog, DialogState* st) {
    HWND f = GetFocus();
    if (f && IsChild(dialog, f))
        st->savedFocus = f;
}

// The remembered control may have been destroyed or moved to another parent since, so it is
// checked before use. Failing that, the first tab stop gets the focus, and with no tab stop
// nothing changes.
void RestoreFocus(HWND dialog, DialogState* st) {
    HWND target = st->savedFocus && IsWindow(st->savedFocus) && IsChild(dialog, st->savedFocus)
                      ? st->savedFocus
                      : nullptr;
    if (!target)
        target = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (target)
        DlgSetFocus(target);
}

} // namespace

namespace kn::user {

// Null both for an invalid handle and for a window that carries no dialog state, so callers use it
// as the test for "is this still a dialog".
DialogState* DialogOf(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? w->dialog.get() : nullptr;
}

// The search starts at the parent, so a dialog passed in is never its own answer. With nested
// dialogs the innermost one around the control is returned.
HWND DialogOfControl(HWND control) {
    Window* w = Get(control);
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w->dialog)
            return w->hwnd;
    return nullptr;
}

// The window must already have its dialog state, since it is used here without a test. Any index
// other than the two named ones reads the user value.
LONG_PTR DialogGetLong(Window* w, int index) {
    DialogState* st = w->dialog.get();
    switch (index) {
    case DWLP_MSGRESULT:
        return st->msgResult;
    case DWLP_DLGPROC:
        return reinterpret_cast<LONG_PTR>(st->proc);
    default:
        return st->user;
    }
}

LONG_PTR DialogSetLong(Window* w, int index, LONG_PTR value) {
    DialogState* st = w->dialog.get();
    // Read before the switch overwrites the field, because the caller gets the previous value
    // back.
    LONG_PTR old = DialogGetLong(w, index);
    switch (index) {
    case DWLP_MSGRESULT:
        st->msgResult = value;
        break;
    case DWLP_DLGPROC:
        st->proc = reinterpret_cast<DLGPROC>(value);
        break;
    default:
        st->user = value;
        break;
    }
    return old;
}

// Frees only a font the dialog made for itself. Stock fonts and fonts received through WM_SETFONT
// have ownsFont false and stay untouched.
void DialogWindowDestroyed(Window* w) {
    if (w->dialog && w->dialog->ownsFont && w->dialog->font) {
        DeleteObject(w->dialog->font);
        w->dialog->font = nullptr;
    }
}

// Controls that report DLGC_HASSETSEL, such as edit fields, get their whole text selected first,
// so typing after a move by keyboard replaces the old content.
void DlgSetFocus(HWND control) {
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

void NotifyFocusChangeInDialog(HWND oldFocus, HWND newFocus) {
    // The default push button follows the focus: a focused push button is
    // the default; otherwise the dialog's own default button is.
    HWND dialog = newFocus ? DialogOfControl(newFocus) : nullptr;
    // When the focus leaves for a window outside any dialog, the dialog it came from is still
    // updated, so its own default button gets the default look back.
    if (!dialog && oldFocus)
        dialog = DialogOfControl(oldFocus);
    if (!dialog)
        return;
    DialogState* st = DialogOf(dialog);
    if (!st)
        return;
    // Stays null if the focus is not on a push button and no default id is set. The loop below
    // then turns every push button into a plain one.
    HWND effective = nullptr;
    if (newFocus && IsChild(dialog, newFocus) && IsPushButton(newFocus))
        effective = newFocus;
    else if (st->defId)
        effective = GetDlgItem(dialog, static_cast<int>(st->defId));
    // The buttons are gathered first and restyled afterwards, so no BM_SETSTYLE is sent while the
    // child windows are being walked.
    std::vector<HWND> buttons;
    EnumChildWindows(
        dialog,
        [](HWND h, LPARAM lp) -> BOOL {
            if (IsPushButton(h))
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&buttons));
    for (HWND b : buttons) {
        bool isDefault = (SendMessageA(b, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        bool want = b == effective;
        // Only buttons whose look is wrong get the message, which spares the others a needless
        // redraw.
        if (isDefault != want)
            SendMessageA(b, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Creates the font and measures it to get the dialog units. The caller owns the returned font and
// must delete it or hand it to a DialogState with ownsFont set. If creation fails, the font and
// units are whatever DialogFont starts with.
DialogFont MakeDialogFont(int points, const char* face, int weight, bool italic) {
    DialogFont f;
    HDC dc = GetDC(nullptr);
    // Points become pixels at 72 points to the inch: 8 points at 96 dpi is 10.67, rounded to 11.
    // The minus sign asks for that character height without internal leading. A device that
    // reports 0 dpi counts as 96.
    int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY) ? GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
    f.font = CreateFontA(height, 0, 0, 0, weight ? weight : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, face);
    if (f.font) {
        HGDIOBJ old = SelectObject(dc, f.font);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SIZE size{};
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        GetTextExtentPoint32A(dc, letters, 52, &size);
        if (tm.tmHeight > 0)
            f.baseY = tm.tmHeight;
        // The average width of the 52 letters, rounded to the nearest pixel. A total of 312 gives
        // 312 / 26 = 12, then 13 / 2 = 6; a total of 338 gives 13, then 14 / 2 = 7.
        if (size.cx > 0)
            f.baseX = (size.cx / 26 + 1) / 2;
        // The font must be out of the device context before that is released, because the font
        // lives on in the dialog.
        SelectObject(dc, old);
    }
    ReleaseDC(nullptr, dc);
    return f;
}

// The counterpart of Reader::Text: turns UTF-8 into little-endian UTF-16 with a closing zero unit.
// Null is written as an empty text, which is just the terminator.
void AppendTemplateText(std::string& out, const char* utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    while (*s) {
        uint32_t c = *s++;
        // Continuation bytes are tested from left to right, so the terminating zero stops the test
        // before anything beyond it is read. A byte that starts no complete sequence falls through
        // and is written as a unit of its own value.
        if (c >= 0xC0 && c < 0xE0 && (s[0] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (s[0] & 0x3F);
            s += 1;
        } else if (c >= 0xE0 && c < 0xF0 && (s[0] & 0xC0) == 0x80 && (s[1] & 0xC0) == 0x80) {
            c = ((c & 0x0F) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else if (c >= 0xF0 && (s[0] & 0xC0) == 0x80 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            c = ((c & 0x07) << 18) | ((s[0] & 0x3F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            s += 3;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            // Code points above 0xFFFF need two units: 0x1F600 less 0x10000 is 0xF600, giving
            // 0xD800 + 0x3D and 0xDC00 + 0x200.
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    put(0);
}

// Reads style, size and title without creating a window. The size stays in dialog units. On false,
// facts may already be partly filled in, so callers must not use it.
bool ReadTemplateFacts(const BYTE* data, size_t size, TemplateFacts& facts) {
    if (!data)
        return false;
    Reader r(data, size ? size : (1u << 20));
    // 18 bytes is the fixed part of the older header: two dwords and five words. A size of 0 means
    // the length is unknown, and the reader then gets a limit of 1 MiB.
    if (size != 0 && size < 18)
        return false;
    const bool ex = Rd16(data) == 1 && Rd16(data + 2) == 0xFFFF;
    if (ex) {
        // Passes over the version, the signature and the help id, 2 + 2 + 4 bytes. The extended
        // header has the extended style before the style, the older one has it after.
        r.Skip(8);
        r.Dword(); // extended style
    }
    facts.style = r.Dword();
    if (!ex)
        r.Dword();
    r.Word(); // items
    r.Word();
    r.Word();
    facts.cx = static_cast<short>(r.Word());
    facts.cy = static_cast<short>(r.Word());
    std::string name;
    WORD ordinal = 0;
    // The menu and the class have to be read to reach the title, but their values are dropped, so
    // both can share the same variables.
    r.TextOrOrdinal(&name, &ordinal);
    r.TextOrOrdinal(&name, &ordinal);
    facts.title = r.Text();
    return r.ok();
}

// Works in a fixed order: parse the header, make the font, size and place the window, create it
// hidden, attach the state, add the controls, send WM_INITDIALOG, then show it. Returns null if
// any step fails or if the dialog is destroyed on the way. A size of 0 means the caller doesn't
// know the template's length.
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC proc,
                              LPARAM param) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Reader r(data, size ? size : (1u << 20));
    // The two header layouts are told apart by their first four bytes: 1 followed by 0xFFFF marks
    // the extended one. The choice also decides the field order of every item below.
    bool ex = Rd16(data) == 1 && Rd16(data + 2) == 0xFFFF;
    DWORD style, exStyle;
    WORD count;
    if (ex) {
        r.Skip(4);
        r.Dword(); // help id
        exStyle = r.Dword();
        style = r.Dword();
    } else {
        style = r.Dword();
        exStyle = r.Dword();
    }
    count = r.Word();
    short x = static_cast<short>(r.Word()), y = static_cast<short>(r.Word());
    short cx = static_cast<short>(r.Word()), cy = static_cast<short>(r.Word());
    std::string menuName, className, title;
    WORD menuId = 0, classAtom = 0, unused = 0;
    r.TextOrOrdinal(&menuName, &menuId);
    r.TextOrOrdinal(&className, &classAtom);
    title = r.Text();
    DialogFont font;
    bool ownsFont = false;
    if (style & DS_SETFONT) {
        WORD points = r.Word();
        WORD weight = 0;
        bool italic = false;
        if (ex) {
            weight = r.Word();
            italic = r.Byte() != 0;
            r.Byte();
        }
        std::string face = r.Text();
        if (points == 0x7FFF) {
            // A stock font is not the dialog's to delete, so ownsFont stays false.
            font.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
        } else {
            font = MakeDialogFont(points, face.c_str(), weight, italic);
            ownsFont = font.font != nullptr;
        }
    } else {
        // Without DS_SETFONT the template holds no font fields, so none may be read here, or the
        // items would be parsed from the wrong place.
        LONG units = GetDialogBaseUnits();
        font.baseX = LOWORD(units);
        font.baseY = HIWORD(units);
        font.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    (void)unused;
    // One test covers the whole header because the reader stays failed. The font may exist by now
    // and no window owns it yet, so it is deleted here.
    if (!r.ok()) {
        if (ownsFont)
            DeleteObject(font.font);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Dialog units to pixels: with a baseX of 6, a width of 200 becomes 200 * 6 / 4 = 300 pixels.
    // Vertical units divide by 8 instead.
    auto px = [&](int v) { return MulDiv(v, font.baseX, 4); };
    auto py = [&](int v) { return MulDiv(v, font.baseY, 8); };

    HMENU menu = nullptr;
    if (menuId || !menuName.empty())
        menu = LoadMenuA(instance, menuId ? MAKEINTRESOURCE(menuId) : menuName.c_str());
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    // A dialog used as a control inside another one loses its caption and becomes a child.
    // WS_EX_CONTROLPARENT lets tabbing in the outer dialog reach its controls.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        style |= WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // The template gives the client size. The frame, caption and menu are added around it, which
    // leaves rect.left and rect.top at zero or below; the placement code uses them as offsets.
    RECT rect{0, 0, px(cx), py(cy)};
    AdjustWindowRectEx(&rect, style & ~WS_VISIBLE, menu != nullptr, exStyle);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int left = px(x), top = py(y);
    HWND ownerTop = owner;
    // A position is relative to a top-level window, even if the caller named a control as owner.
    // The window is still created with the owner as given.
    if (!(style & WS_CHILD) && owner)
        ownerTop = GetAncestor(owner, GA_ROOT);
    if (style & WS_CHILD) {
        // Child dialogs sit at their place in the parent's client area.
    } else if (style & (DS_CENTER | DS_CENTERMOUSE)) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (ownerTop && IsWindowVisible(ownerTop) && !IsIconic(ownerTop))
            GetWindowRect(ownerTop, &area);
        // Centers on the owner if that can be seen, otherwise on the screen. An area from 100 to
        // 900 and a width of 300 give 100 + (800 - 300) / 2 = 350.
        left = area.left + ((area.right - area.left) - width) / 2;
        top = area.top + ((area.bottom - area.top) - height) / 2;
    } else if (!(style & DS_ABSALIGN) && ownerTop) {
        POINT o{0, 0};
        ClientToScreen(ownerTop, &o);
        // Adding the frame offset puts the client corner, not the window corner, at the template's
        // position within the owner's client area.
        left += o.x + rect.left;
        top += o.y + rect.top;
    } else {
        left += rect.left;
        top += rect.top;
    }
    if (!(style & WS_CHILD)) {
        // Keep the dialog on the screen.
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // The lower limit is applied last, so a dialog larger than the screen keeps its top left
        // corner, with the caption, in view. On a 640 pixel screen a 200 wide dialog at 500 moves
        // to 440.
        left = std::max(0, std::min(left, sw - width));
        top = std::max(0, std::min(top, sh - height));
    }
    // A class number wins over a name, and with neither the standard dialog class is used.
    const char* cls = classAtom ? MAKEINTATOM(classAtom) : className.empty() ? WC_DIALOG : className.c_str();
    // WS_VISIBLE is held back so that the window doesn't appear before its controls exist and
    // WM_INITDIALOG has run. The flag is still in style and is honored at the end.
    HWND dialog = CreateWindowExA(exStyle, cls, title.c_str(), style & ~WS_VISIBLE, left, top, width, height,
                                  owner, menu, instance, nullptr);
    // No window took over the font and the menu, so both are released here. After this point the
    // font belongs to the dialog state.
    if (!dialog) {
        if (ownsFont)
            DeleteObject(font.font);
        if (menu)
            DestroyMenu(menu);
        return nullptr;
    }
    Window* w = Get(dialog);
    // The state is attached only after creation. Messages sent while the window was being created
    // therefore found no state in DefDlgProcA and went to DefWindowProcA, not to the dialog
    // procedure.
    w->dialog = std::make_unique<DialogState>();
    DialogState* st = w->dialog.get();
    st->proc = proc;
    st->font = font.font;
    st->ownsFont = ownsFont;
    st->baseX = font.baseX;
    st->baseY = font.baseY;
    // st->font already holds this handle, so the default WM_SETFONT handling sees no change and
    // leaves ownsFont as it is. The message still tells the dialog procedure about the font.
    if (style & DS_SETFONT)
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font.font), FALSE);

    // Creating a control runs window procedures that may destroy the dialog, so its existence is
    // tested before each item.
    for (WORD i = 0; i < count && IsWindow(dialog); ++i) {
        r.Align4();
        DWORD itemStyle, itemEx, id;
        if (ex) {
            r.Dword(); // help id
            itemEx = r.Dword();
            itemStyle = r.Dword();
        } else {
            itemStyle = r.Dword();
            itemEx = r.Dword();
        }
        short ix = static_cast<short>(r.Word()), iy = static_cast<short>(r.Word());
        short icx = static_cast<short>(r.Word()), icy = static_cast<short>(r.Word());
        // The id is 32 bits wide in extended items and 16 bits in the older ones. Reading the
        // wrong width would shift everything after it.
        id = ex ? r.Dword() : r.Word();
        std::string itemClass, itemText;
        WORD itemAtom = 0, textOrdinal = 0;
        r.TextOrOrdinal(&itemClass, &itemAtom);
        r.TextOrOrdinal(&itemText, &textOrdinal);
        WORD extra = r.Word();
        const BYTE* extraData = r.Here();
        r.Skip(extra);
        // The dialog exists by now, so destroying it also takes care of its controls and of the
        // state.
        if (!r.ok()) {
            DestroyWindow(dialog);
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        const char* controlClass = itemAtom ? ClassForAtom(itemAtom) : itemClass.c_str();
        if (!controlClass) {
            DestroyWindow(dialog);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        LPCSTR text = textOrdinal ? MAKEINTRESOURCE(textOrdinal) : itemText.c_str();
        // Dialogs have the 3-D look: a plain border becomes a sunken edge.
        if (itemStyle & WS_BORDER) {
            itemStyle &= ~WS_BORDER;
            itemEx |= WS_EX_CLIENTEDGE;
        }
        // The creation data starts at the count word, two bytes before the data itself, so that
        // the control can see the length. An item without extra data gets null.
        HWND control = CreateWindowExA(itemEx | WS_EX_NOPARENTNOTIFY, controlClass, text,
                                       itemStyle | WS_CHILD, px(ix), py(iy), px(icx), py(icy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance,
                                       extra ? const_cast<BYTE*>(extraData - 2) : nullptr);
        if (!control) {
            // A control that can't be created normally fails the whole dialog. With
            // DS_NOFAILCREATE it is left out and the rest goes on.
            if (!(style & DS_NOFAILCREATE)) {
                DestroyWindow(dialog);
                return nullptr;
            }
            continue;
        }
        // The first default push button in the template gives the dialog its default id. Later
        // ones don't replace it.
        if ((itemStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            (_stricmp(controlClass, "Button") == 0 || itemAtom == 0x0080) && !st->defId)
            st->defId = id;
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.font), FALSE);
    }
    if (!IsWindow(dialog))
        return nullptr;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A nonzero answer leaves the focus to the dialog; zero means the procedure has set it itself.
    // The first tab stop is looked up again because the handler may have hidden, disabled or added
    // controls.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param)) {
        first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (first)
            DlgSetFocus(first);
    }
    // EndDialog may have been called during WM_INITDIALOG, and such a dialog must never flash up.
    // The window test comes first because the state is gone once the window is.
    if (IsWindow(dialog) && (style & WS_VISIBLE) && !DialogOf(dialog)->ended)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return IsWindow(dialog) ? dialog : nullptr;
}

// Runs until EndDialog marks the state as ended, the window disappears or WM_QUIT arrives, then
// destroys the dialog. The owner is disabled only if it was enabled, so an owner that was disabled
// before stays that way afterwards.
INT_PTR RunModalDialog(HWND dialog, HWND owner, kn::ModalLoop& loop) {
    bool ownerDisabled = false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        ownerDisabled = true;
        if (DialogState* st = DialogOf(dialog))
            st->disabledOwner = owner;
    }
    loop.window = dialog;
    loop.owner = owner;
    kn::BeginModalLoop(loop);
    // Read once up front, since the window may be gone by the time the idle branch needs the
    // style.
    DWORD style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    bool idleTold = false;
    for (;;) {
        // The state is looked up afresh on each round, because any dispatched message may destroy
        // the window. A dialog that ended during WM_INITDIALOG leaves here before handling a
        // single message.
        DialogState* st = DialogOf(dialog);
        if (!st || st->ended)
            break;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsWindowVisible(dialog)) {
                // The dialog shows itself when its queue first runs dry.
                ShowWindow(dialog, SW_SHOWNORMAL);
                UpdateWindow(dialog);
                continue;
            }
            // The owner hears of idle time once each time the queue runs dry.
            if (!idleTold) {
                idleTold = true;
                if (!(style & DS_NOIDLEMSG) && owner) {
                    SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
                    // The owner's handler may have posted messages or ended the dialog, so the
                    // queue and the state are checked again before waiting.
                    continue;
                }
            }
            if (kn::ModalLoopIdle(loop))
                continue;
            // ModalLoopIdle may have ended or destroyed the dialog. Waiting then could block with
            // nothing left to wake the loop.
            st = DialogOf(dialog);
            if (st && !st->ended)
                WaitMessage();
            continue;
        }
        idleTold = false;
        if (msg.message == WM_QUIT) {
            // The quit message is posted again so that the outer message loop sees it too and the
            // program can end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Hooks see the message first, then the dialog keyboard handling. Only what neither takes
        // is translated and dispatched normally.
        if (!CallMsgFilterA(&msg, MSGF_DIALOGBOX) && !IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DialogState* st = DialogOf(dialog);
    // -1 reports a dialog that was destroyed without leaving a result. The result has to be read
    // before DestroyWindow below removes the state.
    INT_PTR result = st ? st->result : -1;
    loop.ended = true;
    // Must come before the dialog is destroyed, since a disabled owner can't take over the
    // activation. After EndDialog the owner is usually enabled already and this does nothing.
    if (ownerDisabled && IsWindow(owner) && !IsWindowEnabled(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) {
        if (owner && IsWindow(owner) && GetActiveWindow() == dialog)
            SetActiveWindow(owner);
        DestroyWindow(dialog);
    }
    kn::EndModalLoop(loop, result);
    return result;
}

void RegisterDialogClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The system's well-known class name for dialogs, by which programs recognize them.
    wc.lpszClassName = "#32770";
    RegisterSystemClass(wc);
}

} // namespace kn::user

// The dialog procedure sees each message first, and the defaults below run only if it returns 0.
// Windows without dialog state go straight to DefWindowProcA.
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* st = DialogOf(hwnd);
    if (!st)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Cleared for every message, including nested ones. A dialog procedure should therefore set
    // DWLP_MSGRESULT last, after any message it sends to its own dialog.
    st->msgResult = 0;
    INT_PTR handled = st->proc ? st->proc(hwnd, message, wParam, lParam) : 0;
    // The procedure may have destroyed the dialog, so the earlier pointer can't be used any more.
    st = DialogOf(hwnd);
    if (!st)
        return handled;
    if (handled) {
        switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            // For these messages the procedure's return value is itself the answer, for example a
            // brush. For all others it only means "handled", and the answer comes from msgResult.
            return handled;
        default:
            return st->msgResult;
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself for the brush, so its procedure can choose the background by
        // answering WM_CTLCOLORDLG. Without a brush the button face color is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_SHOWWINDOW:
        // The focus is noted when the dialog is being hidden, so that it can return to the same
        // control later.
        if (!wParam)
            SaveFocus(hwnd, st);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            SaveFocus(hwnd, st);
        else
            RestoreFocus(hwnd, st);
        return 0;
    case WM_SETFOCUS:
        RestoreFocus(hwnd, st);
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        // Closing acts as a click on Cancel and destroys nothing by itself. If a Cancel button
        // exists but is disabled, the request is ignored; without such a button the command is
        // sent with a null handle.
        if (!cancel || IsWindowEnabled(cancel))
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means wParam is the target window. Otherwise wParam is a
        // direction: nonzero goes to the previous tab stop, zero to the next.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hwnd, GetFocus(), wParam ? TRUE : FALSE);
        if (target)
            DlgSetFocus(target);
        return 0;
    }
    case DM_GETDEFID:
        return st->defId ? MAKELONG(static_cast<WORD>(st->defId), DC_HASDEFID) : 0;
    case DM_SETDEFID: {
        HWND oldButton = st->defId ? GetDlgItem(hwnd, static_cast<int>(st->defId)) : nullptr;
        HWND newButton = GetDlgItem(hwnd, static_cast<int>(wParam));
        if (oldButton && oldButton != newButton && IsPushButton(oldButton))
            SendMessageA(oldButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        st->defId = static_cast<UINT>(wParam);
        HWND focus = GetFocus();
        // While another push button has the focus, that one keeps the default look. The new id is
        // stored all the same and shows once the focus moves off the buttons.
        if (newButton && IsPushButton(newButton) && !(focus && IsChild(hwnd, focus) && IsPushButton(focus)))
            SendMessageA(newButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case DM_REPOSITION: {
        RECT r;
        GetWindowRect(hwnd, &r);
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        int l = std::max<int>(0, std::min<int>(r.left, sw - (r.right - r.left)));
        int t = std::max<int>(0, std::min<int>(r.top, sh - (r.bottom - r.top)));
        SetWindowPos(hwnd, nullptr, l, t, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_SETFONT:
        // A replaced font is deleted only if the dialog made it. The new one stays the sender's
        // property, so ownsFont is cleared. Setting the same handle again must not delete it.
        if (st->font != reinterpret_cast<HFONT>(wParam)) {
            if (st->ownsFont)
                DeleteObject(st->font);
            st->ownsFont = false;
            st->font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // A window that still holds the mouse capture would keep the mouse input away from the dialog.
    if (GetCapture())
        ReleaseCapture();
    HWND dialog = CreateDialogFromTemplate(instance, reinterpret_cast<const BYTE*>(dialogTemplate), 0, owner,
                                           proc, param);
    if (!dialog)
        return -1;
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Dialog;
    // The top-level window, not the control the caller named, is disabled and gets the activation
    // back, because disabling only a child would leave the rest of the owner usable.
    return RunModalDialog(dialog, top, loop);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    HRSRC r = FindResourceA(instance, templateName, RT_DIALOG);
    if (!r)
        return -1;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (GetCapture())
        ReleaseCapture();
    HWND dialog = CreateDialogFromTemplate(instance, data, SizeofResource(instance, r), owner, proc, param);
    if (!dialog)
        return -1;
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Dialog;
    return RunModalDialog(dialog, top, loop);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
    return CreateDialogFromTemplate(instance, reinterpret_cast<const BYTE*>(dialogTemplate), 0, owner, proc,
                                    param);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    HRSRC r = FindResourceA(instance, templateName, RT_DIALOG);
    if (!r)
        return nullptr;
    return CreateDialogFromTemplate(instance,
                                    static_cast<const BYTE*>(LockResource(LoadResource(instance, r))),
                                    SizeofResource(instance, r), owner, proc, param);
}

// Doesn't destroy the window. It stores the result and hides the dialog; RunModalDialog destroys
// it after seeing the ended flag. A modeless dialog is only hidden and still needs DestroyWindow.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* st = DialogOf(dialog);
    if (!st) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    st->ended = true;
    st->result = result;
    // The owner comes back before the dialog goes, so activation returns to it.
    if (st->disabledOwner && IsWindow(st->disabledOwner)) {
        EnableWindow(st->disabledOwner, TRUE);
        // Forgotten once enabled, so a second EndDialog call doesn't enable an owner that
        // something else has disabled since.
        st->disabledOwner = nullptr;
    }
    if (IsWindowVisible(dialog))
        ShowWindow(dialog, SW_HIDE);
    // The modal loop may be sitting in WaitMessage. An empty message wakes it so that it notices
    // the ended flag.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

// Uses the units of this dialog's own font. With a baseX of 6 and a baseY of 13, the point 10, 8
// becomes 15, 13.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* st = DialogOf(dialog);
    if (!st || !rect)
        return FALSE;
    rect->left = MulDiv(rect->left, st->baseX, 4);
    rect->right = MulDiv(rect->right, st->baseX, 4);
    rect->top = MulDiv(rect->top, st->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, st->baseY, 8);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing item leaves an empty text in the buffer, so the caller doesn't read stale
        // content.
        if (text && size > 0)
            text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char buf[32];
    if (isSigned)
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(value));
    else
        std::snprintf(buf, sizeof(buf), "%u", value);
    return SetDlgItemTextA(dialog, id, buf);
}

// Returns 0 on failure, but 0 is also a valid number; only the translated flag tells them apart.
// Blanks around the number are accepted, so " 42 " gives 42, while "42x" fails.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return 0;
    char buf[64];
    GetWindowTextA(item, buf, sizeof(buf));
    const char* p = buf;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    // A minus sign is accepted only in signed mode. In unsigned mode it fails the digit test
    // below.
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Tested after every digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit value can't overflow however many digits follow.
        if (v > 0xFFFFFFFFull)
            return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return 0;
    if (isSigned) {
        // The negative range reaches one further than the positive: -2147483648 is accepted,
        // 2147483648 is not.
        if ((!negative && v > 0x7FFFFFFFull) || (negative && v > 0x80000000ull))
            return 0;
        if (translated)
            *translated = TRUE;
        long long s = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
        return static_cast<UINT>(static_cast<int>(s));
    }
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button and clears the others in the id range. Ids without a control are skipped, and
// a check value outside the range clears them all. The bounds may come in either order.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (first > last)
        std::swap(first, last);
    for (int id = first; id <= last; ++id)
        if (HWND item = GetDlgItem(dialog, id))
            SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
