// The font dialog: the platform's faces, their four styles, sizes (limited
// when asked), the effects and colour, and a sample in the chosen font.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/CommonDialogIds.h"
#include "platform/user/CommonDialogInternal.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"

using kn::user::g_commonDialogError;

namespace {

// The character set and pitch are those the enumeration reported; CurrentFont copies them into the
// LOGFONT once the name matches.
struct Face {
    std::string name;
    BYTE charSet = ANSI_CHARSET;
    BYTE pitchAndFamily = 0;
};

// Lives on ChooseFontA's stack while the modal dialog runs and is reached through DWLP_USER. `cf`
// is the caller's record; `sample` is a font this dialog owns and must delete.
struct FontDialog {
    CHOOSEFONTA* cf = nullptr;
    std::vector<Face> faces;
    int dpi = 96;
    HFONT sample = nullptr;
};

// The order carries meaning: bit 0 of the index is italic and bit 1 is bold, so index 3 is Bold
// Italic. CurrentFont, Initialise and Accept all rely on it.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColour {
    const char* name;
    COLORREF rgb;
};
const NamedColour kColours[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

// Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier must cope
// without it.
FontDialog* DialogData(HWND dlg) {
    return reinterpret_cast<FontDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// Called once per enumerated font. Returning 1 keeps the enumeration going, even for a font that
// is skipped.
int CALLBACK CollectFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam) {
    auto* d = reinterpret_cast<FontDialog*>(lParam);
    // The low two bits of lfPitchAndFamily hold the pitch; the rest is the family.
    if ((d->cf->Flags & CF_FIXEDPITCHONLY) && (lf->lfPitchAndFamily & 3) != FIXED_PITCH)
        return 1;
    // A face is enumerated once for each character set it supports. Only the first is kept, so the
    // list shows each name once, compared without regard to case.
    for (const Face& f : d->faces)
        if (lstrcmpi(f.name.c_str(), lf->lfFaceName) == 0)
            return 1;
    d->faces.push_back({lf->lfFaceName, lf->lfCharSet, lf->lfPitchAndFamily});
    return 1;
}

// The buffer has one byte more than the reported length for the terminator, so an empty control
// gives an empty string.
std::string ItemText(HWND dlg, int id) {
    HWND w = GetDlgItem(dlg, id);
    int n = GetWindowTextLengthA(w);
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    GetWindowTextA(w, buf.data(), n + 1);
    return buf.data();
}

// The result points into d->faces and is null for a typed name that is not in the list.
const Face* FindFace(const FontDialog* d, const std::string& name) {
    for (const Face& f : d->faces)
        if (lstrcmpi(f.name.c_str(), name.c_str()) == 0)
            return &f;
    return nullptr;
}

// Both limits are inclusive, and without CF_LIMITSIZE they are ignored.
bool SizeAllowed(const CHOOSEFONTA* cf, double points) {
    return !(cf->Flags & CF_LIMITSIZE) || (points >= cf->nSizeMin && points <= cf->nSizeMax);
}

// The size typed or chosen, in points; false when it is not a number.
bool TypedSize(HWND dlg, double* points) {
    std::string text = ItemText(dlg, cmb3);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Trailing blanks are skipped so that "12 " counts as a number; anything else left over, as in
    // "12pt", makes the size invalid.
    while (end && *end == ' ')
        ++end;
    // Written as !(v > 0) so that a NaN, which strtod accepts as text, fails too. On failure
    // *points is left alone.
    if (text.empty() || !end || *end || !(v > 0) || v > 1638)
        return false;
    *points = std::round(v * 10) / 10;
    return true;
}

// CB_GETCURSEL gives a negative value when nothing is selected; that counts as Regular, so the
// result can index kStyles.
int StyleIndex(HWND dlg) {
    int sel = static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0));
    return sel < 0 ? 0 : sel;
}

// The font the controls describe now (a size that is not a number leaves
// the height as it was).
void CurrentFont(HWND dlg, const FontDialog* d, LOGFONTA* lf) {
    std::string face = ItemText(dlg, cmb1);
    // Longer names are cut to fit the field, terminator included.
    lstrcpyn(lf->lfFaceName, face.c_str(), LF_FACESIZE);
    const Face* f = FindFace(d, face);
    // A typed name that was not enumerated gets the default character set and pitch, which leaves
    // the choice to the font mapper.
    lf->lfCharSet = f ? f->charSet : static_cast<BYTE>(DEFAULT_CHARSET);
    lf->lfPitchAndFamily = f ? f->pitchAndFamily : static_cast<BYTE>(DEFAULT_PITCH);
    int style = StyleIndex(dlg);
    // Takes the style index apart: 2 and 3 are bold, 1 and 3 are italic.
    lf->lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = (style & 1) ? TRUE : FALSE;
    double points = 0;
    if (TypedSize(dlg, &points)) {
        // Works in tenths of a point to keep halves: 10.5 points at 96 dpi is 105 * 96 / 720 = 14,
        // stored as -14. A negative height asks for the character height without internal leading,
        // and width 0 lets the mapper keep the face's proportions.
        lf->lfHeight = -MulDiv(static_cast<int>(std::lround(points * 10)), d->dpi, 720);
        lf->lfWidth = 0;
    }
    // Without CF_EFFECTS the check boxes are hidden, so underline and strikeout keep what the
    // caller of this function put in *lf.
    if (d->cf->Flags & CF_EFFECTS) {
        lf->lfUnderline = IsDlgButtonChecked(dlg, chx2) ? TRUE : FALSE;
        lf->lfStrikeOut = IsDlgButtonChecked(dlg, chx1) ? TRUE : FALSE;
    }
    lf->lfOutPrecision = OUT_STROKE_PRECIS;
    lf->lfClipPrecision = CLIP_STROKE_PRECIS;
    lf->lfQuality = DRAFT_QUALITY;
    lf->lfEscapement = lf->lfOrientation = 0;
}

// The colour travels as the item data that Initialise attached to each name; with no selection the
// result is black.
COLORREF CurrentColour(HWND dlg) {
    HWND combo = GetDlgItem(dlg, cmb4);
    int sel = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    return sel < 0 ? RGB(0, 0, 0) : static_cast<COLORREF>(SendMessageA(combo, CB_GETITEMDATA, sel, 0));
}

void ShowSample(HWND dlg, FontDialog* d) {
    LOGFONTA lf{};
    // A starting height of 10 points, which CurrentFont leaves in place while the size box holds
    // no valid number. At 96 dpi it is -13.
    lf.lfHeight = -MulDiv(10, d->dpi, 72);
    CurrentFont(dlg, d, &lf);
    HFONT font = CreateFontIndirectA(&lf);
    // The control gets the new font before the old one is deleted, so it is not left drawing with
    // a deleted font.
    SendDlgItemMessageA(dlg, stc5, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (d->sample)
        DeleteObject(d->sample);
    d->sample = font;
}

// Lists only the sizes within the caller's limits; with limits of 10 to 14 the list is 10, 11, 12
// and 14.
void FillSizes(HWND dlg, const FontDialog* d) {
    HWND combo = GetDlgItem(dlg, cmb3);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int s : kSizes)
        if (SizeAllowed(d->cf, s))
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(s).c_str()));
}

std::string SizeText(double points) {
    char text[32];
    if (std::fabs(points - std::round(points)) < 0.05)
        snprintf(text, sizeof(text), "%d", static_cast<int>(std::lround(points)));
    else
        snprintf(text, sizeof(text), "%.1f", points);
    return text;
}

// Starts the exact search at -1 to cover the whole list. A text that is not listed, such as size
// 13, goes into the edit field instead.
void SelectText(HWND combo, const std::string& text) {
    int i = static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text.c_str())));
    if (i >= 0)
        SendMessageA(combo, CB_SETCURSEL, i, 0);
    else
        SetWindowTextA(combo, text.c_str());
}

// Fills the controls from the caller's record.
void Initialise(HWND dlg, FontDialog* d) {
    CHOOSEFONTA* cf = d->cf;
    HWND faces = GetDlgItem(dlg, cmb1);
    for (const Face& f : d->faces)
        SendMessageA(faces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    HWND styles = GetDlgItem(dlg, cmb2);
    for (const char* s : kStyles)
        SendMessageA(styles, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    FillSizes(dlg, d);
    HWND colours = GetDlgItem(dlg, cmb4);
    for (const NamedColour& c : kColours) {
        // The item data is set at the index the combo box returned, which ties each colour to its
        // own name.
        int i = static_cast<int>(SendMessageA(colours, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name)));
        SendMessageA(colours, CB_SETITEMDATA, i, static_cast<LPARAM>(c.rgb));
    }
    // Only the low 24 bits are compared. A colour outside the table falls back to index 0, black.
    int colour = 0;
    for (size_t i = 0; i < std::size(kColours); ++i)
        if (kColours[i].rgb == (cf->rgbColors & 0xFFFFFF))
            colour = static_cast<int>(i);
    SendMessageA(colours, CB_SETCURSEL, colour, 0);
    // The controls are hidden, not destroyed, so code that addresses them by number still finds
    // them.
    if (!(cf->Flags & CF_EFFECTS))
        for (int id : {grp1, chx1, chx2, stc4, cmb4})
            ShowWindow(GetDlgItem(dlg, id), SW_HIDE);
    if (!(cf->Flags & CF_SHOWHELP))
        ShowWindow(GetDlgItem(dlg, pshHelp), SW_HIDE);
    if (!(cf->Flags & CF_APPLY))
        ShowWindow(GetDlgItem(dlg, psh3), SW_HIDE);
    int style = 0;
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && cf->lpLogFont) {
        const LOGFONTA& lf = *cf->lpLogFont;
        // One byte longer than lfFaceName, so a name that fills the whole field without a
        // terminator still ends in a zero.
        char face[LF_FACESIZE + 1] = {0};
        std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
        if (face[0])
            SelectText(faces, face);
        // Builds the style index from its two bits: weight 700 with italic gives 2 + 1 = 3.
        // Weights from FW_SEMIBOLD up count as bold.
        style = (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);
        // The sign of the height is dropped and pixels become points: -16 at 96 dpi gives 16 * 72
        // / 96 = 12. Height 0 means no particular size, so the box is left as it is.
        if (lf.lfHeight != 0)
            SelectText(GetDlgItem(dlg, cmb3), SizeText(MulDiv(std::abs(lf.lfHeight), 72, d->dpi)));
        CheckDlgButton(dlg, chx1, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, chx2, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    }
    // A style name from the caller overrides the style taken from the LOGFONT; an unknown name
    // changes nothing.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle)
        for (int i = 0; i < 4; ++i)
            if (lstrcmpi(cf->lpszStyle, kStyles[i]) == 0)
                style = i;
    SendMessageA(styles, CB_SETCURSEL, style, 0);
    // Must come last, because the sample is built from what the controls hold now.
    ShowSample(dlg, d);
}

int Box(HWND dlg, const char* text) {
    return MessageBoxA(dlg, text, "Font", MB_OK | MB_ICONINFORMATION);
}

// OK: checks the face and size and gives the caller the font.
void Accept(HWND dlg, FontDialog* d) {
    CHOOSEFONTA* cf = d->cf;
    std::string face = ItemText(dlg, cmb1);
    // Without CF_FORCEFONTEXIST any name that is not empty passes, listed or not. Each failed
    // check returns with the dialog open and the caller's record untouched.
    if (face.empty() || ((cf->Flags & CF_FORCEFONTEXIST) && !FindFace(d, face))) {
        Box(dlg, "There is no font with that name.\nChoose a font from the list of fonts.");
        SetFocus(GetDlgItem(dlg, cmb1));
        return;
    }
    double points = 0;
    if (!TypedSize(dlg, &points)) {
        Box(dlg, "Size must be a number.");
        SetFocus(GetDlgItem(dlg, cmb3));
        return;
    }
    if (!SizeAllowed(cf, points)) {
        std::string text = "Size must be between " + std::to_string(cf->nSizeMin) + " and " +
                           std::to_string(cf->nSizeMax) + " points.";
        Box(dlg, text.c_str());
        SetFocus(GetDlgItem(dlg, cmb3));
        return;
    }
    LOGFONTA lf{};
    // Starts from the caller's LOGFONT so that fields CurrentFont leaves alone keep their values.
    if (cf->lpLogFont)
        lf = *cf->lpLogFont;
    CurrentFont(dlg, d, &lf);
    if (cf->lpLogFont)
        *cf->lpLogFont = lf;
    // iPointSize is in tenths of a point, so 10.5 points is stored as 105.
    cf->iPointSize = static_cast<INT>(std::lround(points * 10));
    int style = StyleIndex(dlg);
    // Style 3 sets both the bold and italic bits; the regular bit is set only for style 0.
    WORD type = SCREEN_FONTTYPE;
    if (style & 2)
        type |= BOLD_FONTTYPE;
    if (style & 1)
        type |= ITALIC_FONTTYPE;
    if (!style)
        type |= REGULAR_FONTTYPE;
    cf->nFontType = type;
    if (cf->Flags & CF_EFFECTS)
        cf->rgbColors = CurrentColour(dlg);
    // The caller's buffer must have room for the longest style name, 11 characters and the
    // terminator.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle)
        lstrcpyn(cf->lpszStyle, kStyles[style], LF_FACESIZE);
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK FontDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    FontDialog* d = DialogData(dlg);
    LPCFHOOKPROC hook = d && (d->cf->Flags & CF_ENABLEHOOK) ? d->cf->lpfnHook : nullptr;
    // The caller's hook sees messages first, and a nonzero result ends their handling here.
    // WM_INITDIALOG is left out because its hook call comes after the controls are filled.
    if (hook && message != WM_INITDIALOG) {
        if (UINT_PTR r = hook(dlg, message, wParam, lParam))
            return static_cast<INT_PTR>(r);
        // The hook runs the caller's code, which may have changed the dialog, so the pointer is
        // read again.
        d = DialogData(dlg);
        if (!d)
            return FALSE;
    }
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FontDialog*>(lParam);
        // Stored before Initialise so that messages sent back while the controls are being filled
        // already find the data.
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        Initialise(dlg, d);
        SetFocus(GetDlgItem(dlg, cmb1));
        // The hook receives the caller's CHOOSEFONTA in lParam, not the internal FontDialog.
        if (d->cf->Flags & CF_ENABLEHOOK)
            d->cf->lpfnHook(dlg, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->cf));
        // FALSE tells the dialog manager to keep the focus set above.
        return FALSE;
    }
    // Lets a hook or template ask for the current choice before OK: the caller's font with the
    // state of the controls laid over it.
    case WM_CHOOSEFONT_GETLOGFONT:
        if (d && lParam) {
            auto* lf = reinterpret_cast<LOGFONTA*>(lParam);
            *lf = d->cf->lpLogFont ? *d->cf->lpLogFont : LOGFONTA{};
            CurrentFont(dlg, d, lf);
        }
        return TRUE;
    case WM_DESTROY:
        if (d && d->sample) {
            // The control lets go of the font before it is deleted. Clearing `sample` then stops
            // ChooseFontA from deleting it a second time.
            SendDlgItemMessageA(dlg, stc5, WM_SETFONT, 0, FALSE);
            DeleteObject(d->sample);
            d->sample = nullptr;
        }
        return FALSE;
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept(dlg, d);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case pshHelp:
            if (d->cf->hwndOwner)
                SendMessageA(d->cf->hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA),
                             reinterpret_cast<WPARAM>(dlg), reinterpret_cast<LPARAM>(d->cf));
            return TRUE;
        case cmb1:
        case cmb2:
        case cmb3:
            // CBN_EDITCHANGE covers typed names and sizes, CBN_SELCHANGE picks from the list.
            if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_EDITCHANGE)
                ShowSample(dlg, d);
            return TRUE;
        case chx1:
        case chx2:
            ShowSample(dlg, d);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

BOOL ChooseFontA(LPCHOOSEFONTA cf) {
    // Cleared first so that a FALSE result with error 0 means the user cancelled.
    g_commonDialogError = 0;
    // The arguments are evaluated before the call, so each one has to test cf for null itself.
    if (!kn::user::CheckDialogRecord(cf && cf->lStructSize == sizeof(CHOOSEFONTA),
                                     cf && (cf->Flags & CF_ENABLEHOOK),
                                     cf ? reinterpret_cast<const void*>(cf->lpfnHook) : nullptr))
        return FALSE;
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        g_commonDialogError = CFERR_MAXLESSTHANMIN;
        return FALSE;
    }
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && !cf->lpLogFont) {
        g_commonDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    kn::user::DialogTemplate tmpl;
    if (!kn::user::ChooseDialogTemplate((cf->Flags & CF_ENABLETEMPLATE) != 0, cf->hInstance,
                                        cf->lpTemplateName, IDD_KN_FONT, &tmpl))
        return FALSE;
    FontDialog d;
    d.cf = cf;
    HDC screen = GetDC(nullptr);
    // The caller's device context is only borrowed; the screen's is fetched here and released
    // after the enumeration.
    HDC dc = cf->hDC ? cf->hDC : screen;
    // At least 1, because Initialise divides by the resolution.
    d.dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    LOGFONTA all{};
    // DEFAULT_CHARSET with an empty face name enumerates the faces of every character set.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, CollectFace, reinterpret_cast<LPARAM>(&d), 0);
    ReleaseDC(nullptr, screen);
    if (d.faces.empty()) {
        g_commonDialogError = CFERR_NOFONTS;
        return FALSE;
    }
    // Blocks until the dialog ends, which is why a pointer to the local `d` can be handed over.
    INT_PTR r = DialogBoxParamA(tmpl.instance, tmpl.name, cf->hwndOwner, FontDialogProc,
                                reinterpret_cast<LPARAM>(&d));
    if (d.sample)
        DeleteObject(d.sample);
    // -1 means the dialog could not be created, as opposed to IDCANCEL.
    if (r == -1)
        g_commonDialogError = CDERR_DIALOGFAILURE;
    return r == IDOK;
}
