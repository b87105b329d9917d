/*
 * Wraps the component library and Win32 for the converter's windows. Message boxes all pass
 * through Box, which takes its title from _GetAppTitle. The single-file dialogs share
 * RunFileDialog, which completes the chosen name by way of CompleteName and FilterToExt and
 * reports folder and filter back through reference parameters. The rest are small helpers for
 * colours, cursors, drawing, enabling controls and converting edit text, many of which accept a
 * null control and do nothing or return the default.
 */
#include "converter/engine/ui/VCLUtils.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Paths.h"
#include "platform/mm/PlaySound.h"
#include "platform/user/Dialogs.h"

namespace framemill {

namespace {

std::string g_defaultTitle;

// A box of the application with the title, owned by the active form.
int Box(const std::string& message, UINT flags) {
    return Application->MessageBox(message, _GetAppTitle(), flags);
}

// Strips spaces and tabs at both ends but no other white space; a text of nothing else becomes
// empty.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// What the open and save dialogs share: the chosen name completed with the
// chosen filter's extension, its folder and the chosen filter index.
bool RunFileDialog(TOpenDialog& dialog, const std::string& title, std::string& initialFolder,
                   const std::string& filter, LONG& filterIndex, std::string& fileName) {
    dialog.SetTitle(title);
    dialog.SetInitialDir(initialFolder);
    dialog.SetFilter(filter);
    dialog.SetFilterIndex(filterIndex);
    dialog.SetDefaultExt("");
    dialog.SetHelpContext(0);
    if (!dialog.Execute()) {
        // An empty name is how the callers learn of a Cancel, since the file functions return
        // nothing. Folder and filter index keep their old values.
        fileName.clear();
        return false;
    }
    // Uses the filter index read back from the dialog, because the user may have switched filters
    // since it was opened.
    CompleteName(dialog.FileName(), filter, dialog.FilterIndex(), fileName, false);
    initialFolder = kn::PathFolder(fileName);
    filterIndex = dialog.FilterIndex();
    return true;
}

// The COLORREF of a six-digit hexadecimal key of the colour dialog's list.
std::string HexColour(LONG value) {
    char text[16];
    // The mask drops the top byte, so the text always has six digits. A COLORREF holds red in its
    // low byte: pure red, 0x0000FF, gives "0000FF".
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value) & 0xFFFFFFu);
    return text;
}

} // namespace

void SetDefaultTitle(const std::string& title) {
    g_defaultTitle = title;
    Application->SetTitle(title);
}

std::string _GetAppTitle() {
    return g_defaultTitle.empty() ? Application->Title() : g_defaultTitle;
}

void ErrorBox(const std::string& message) {
    Box(message, MB_OK | MB_ICONERROR);
}

void WarningBox(const std::string& message) {
    Box(message, MB_OK | MB_ICONWARNING);
}

void InfoBox(const std::string& message) {
    Box(message, MB_OK | MB_ICONINFORMATION);
}

char YesNo(const std::string& message, LONG defaultButton) {
    UINT flags = MB_YESNO | MB_ICONQUESTION | (defaultButton == 1 ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
    // Whatever is not an explicit Yes counts as No.
    return Box(message, flags) == IDYES ? 'Y' : 'N';
}

char YesNoCancel(const std::string& message, LONG defaultButton) {
    UINT flags = MB_YESNOCANCEL | MB_ICONQUESTION;
    flags |= defaultButton == 1 ? MB_DEFBUTTON1 : defaultButton == 2 ? MB_DEFBUTTON2 : MB_DEFBUTTON3;
    switch (Box(message, flags)) {
    case IDYES:
        return 'Y';
    case IDNO:
        return 'N';
    // Closing the box or pressing Escape ends here as well.
    default:
        return 'C';
    }
}

std::string FilterToExt(const std::string& filter, LONG index) {
    if (index < 1)
        return std::string();
    // The pattern follows the (2 x index - 1)-th "|".
    size_t at = 0;
    // For "Bitmaps|*.bmp;*.dib|All|*.*", index 1 skips one bar and lands on "*.bmp;*.dib"; index 2
    // skips three and lands on "*.*". Too few bars mean that there is no such pair.
    for (LONG bars = 0; bars < 2 * index - 1; ++bars) {
        size_t bar = filter.find('|', at);
        if (bar == std::string::npos)
            return std::string();
        at = bar + 1;
    }
    // The last pattern has no closing bar, so it then runs to the end of the filter.
    size_t end = filter.find('|', at);
    std::string pattern = Trim(filter.substr(at, end == std::string::npos ? std::string::npos : end - at));
    size_t dot = pattern.find('.');
    if (dot == std::string::npos)
        return std::string();
    // Just the first of several patterns counts: "*.bmp;*.dib" is cut at the semicolon and gives
    // ".bmp".
    size_t stop = pattern.find_first_of("|;,", dot);
    std::string extension = pattern.substr(dot, stop == std::string::npos ? std::string::npos : stop - dot);
    // A wildcard is no usable extension: "*.*" yields ".*", which is answered as empty.
    return extension.find('*') == std::string::npos ? extension : std::string();
}

void CompleteName(const std::string& fileName, const std::string& filter, LONG index, std::string& result,
                  bool force) {
    // An extension the user typed is kept even when it differs from the filter's, unless force is
    // set.
    if (force || kn::PathExtension(fileName).empty())
        result = ForceFileExt(fileName, FilterToExt(filter, index));
    else
        result = fileName;
}

void FileOpenDlg(const std::string& title, std::string& initialFolder, const std::string& filter,
                 LONG& filterIndex, std::string& fileName) {
    // The deleter calls Free, the component library's way to destroy an object, and runs on every
    // way out of the function.
    std::unique_ptr<TOpenDialog, void (*)(TOpenDialog*)> dialog(new TOpenDialog(nullptr),
                                                                [](TOpenDialog* d) { d->Free(); });
    dialog->SetFileName("");
    dialog->SetOptions({ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist});
    RunFileDialog(*dialog, title, initialFolder, filter, filterIndex, fileName);
}

TStringList* MultiFileOpenDlg(const std::string& title, std::string& initialFolder, const std::string& filter,
                              LONG& filterIndex) {
    auto* names = new TStringList;
    std::unique_ptr<TOpenDialog, void (*)(TOpenDialog*)> dialog(new TOpenDialog(nullptr),
                                                                [](TOpenDialog* d) { d->Free(); });
    dialog->SetTitle(title);
    dialog->SetInitialDir(initialFolder);
    dialog->SetFilter(filter);
    dialog->SetFilterIndex(filterIndex);
    dialog->SetOptions({ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist, ofAllowMultiSelect});
    if (dialog->Execute()) {
        names->Assign(dialog->Files());
        // Ordered before the first name is read for the folder, so callers get the list in its
        // final order.
        _OrderProperly(names);
        if (names->Count() > 0)
            initialFolder = kn::PathFolder(names->Get(0));
        filterIndex = dialog->FilterIndex();
    }
    return names;
}

void FileSaveDlg(const std::string& title, std::string& initialFolder, const std::string& proposedName,
                 const std::string& filter, LONG& filterIndex, std::string& fileName) {
    std::unique_ptr<TSaveDialog, void (*)(TSaveDialog*)> dialog(new TSaveDialog(nullptr),
                                                                [](TSaveDialog* d) { d->Free(); });
    dialog->SetFileName(proposedName);
    // Unlike the open dialogs, ofFileMustExist is left out, because a save may name a new file.
    dialog->SetOptions({ofHideReadOnly, ofNoChangeDir, ofPathMustExist});
    RunFileDialog(*dialog, title, initialFolder, filter, filterIndex, fileName);
}

void _OrderProperly(TStrings* names) {
    if (!names)
        return;
    const int count = names->Count();
    if (count < 2)
        return;
    // Compares without regard to case, and by the rules of the user's locale rather than by byte
    // values.
    auto compare = [&](int a, int b) { return lstrcmpi(names->Get(a).c_str(), names->Get(b).c_str()); };
    auto exchange = [&](int a, int b) {
        std::string first = names->Get(a);
        names->Put(a, names->Get(b));
        names->Put(b, first);
    };
    const int last = count - 1;
    // With two or three names no direction is worked out: the ends are simply exchanged when the
    // first sorts after the last.
    if (count <= 3) {
        if (compare(0, last) > 0)
            exchange(0, last);
        return;
    }
    // Names 1 ... n - 1 in one direction, the first one out of place: it
    // belongs after the last (ascending) or before it (descending).
    const bool ascending = compare(1, 2) <= 0;
    // Checks the names between the first and the last. If they do not run in one direction, the
    // list is not the expected pattern and stays as it is.
    for (int i = 1; i < last - 1; ++i) {
        int c = compare(i, i + 1);
        if (ascending ? c > 0 : c < 0)
            return;
    }
    bool lastBeforeSecond = ascending ? compare(last, 1) <= 0 : compare(last, 1) >= 0;
    bool previousBeforeFirst = ascending ? compare(last - 1, 0) <= 0 : compare(last - 1, 0) >= 0;
    // Both tests must hold, so that the exchange puts both ends right. For d, b, c, a the middle
    // ascends, a belongs before b and c before d, and the exchange gives a, b, c, d.
    if (lastBeforeSecond && previousBeforeFirst)
        exchange(0, last);
}

// The file and section are chosen by PrefsPrepare, and the Prefs calls after it name just the key.
// An empty file name skips both loading and storing, and a Cancel returns the colour passed in
// without writing any key.
COLORREF ColorPickDlg(COLORREF colour, const std::string& iniFile, const std::string& section) {
    std::unique_ptr<TColorDialog, void (*)(TColorDialog*)> dialog(new TColorDialog(nullptr),
                                                                  [](TColorDialog* d) { d->Free(); });
    dialog->SetColor(static_cast<int>(colour));
    const bool stored = !iniFile.empty();
    if (stored) {
        PrefsPrepare(iniFile, section);
        for (char key = 'A'; key <= 'P'; ++key) {
            const std::string name = std::string("Color") + key;
            std::string text;
            PrefsReadStr(name, text, "FFFFFF");
            // The list holds "name=value" lines such as "ColorA=FFFFFF", the form that Values
            // looks up by name after the dialog. Going through a number and back brings the stored
            // text to six digits.
            dialog->CustomColors()->Add(name + "=" + HexColour(HexToInt(text, 0xFFFFFF)));
        }
    }
    if (!dialog->Execute())
        return colour;
    if (stored) {
        // Selected again because messages are handled while the dialog is open, and other code may
        // have turned the preferences to another file or section.
        PrefsPrepare(iniFile, section);
        for (char key = 'A'; key <= 'P'; ++key) {
            const std::string name = std::string("Color") + key;
            std::string value = dialog->CustomColors()->Values(name);
            PrefsWriteStr(name, HexColour(HexToInt(value, 0xFFFFFF)));
        }
    }
    return static_cast<COLORREF>(dialog->Color());
}

bool IsLowColorDisplay(HDC dc) {
    // Colour depth is bits per pixel times planes: 8 x 1 or 1 x 4 counts as low, while 15 and 16
    // bits do not.
    return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) < 15;
}

void ProcessMessages() {
    Application->ProcessMessages();
}

void CursorWait() {
    Screen->SetCursor(crHourGlass);
}

// Calls are not counted: one CursorNormal restores the default cursor however many CursorWait
// calls came before.
void CursorNormal() {
    Screen->SetCursor(crDefault);
}

void SetHint(TControl* control, const std::string& text) {
    if (!control)
        return;
    control->SetHint(text);
    // A hint text alone is not displayed; the control must also have its hints switched on.
    control->SetShowHint(true);
}

void PlayWave(const std::string& fileName) {
    // SND_NODEFAULT keeps a missing file silent instead of playing the system's default sound.
    if (!fileName.empty())
        PlaySoundA(fileName.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

void ClearDC(HDC dc, LONG x, LONG y, LONG width, LONG height, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, x, y, width, height, PATCOPY);
    // The brush has to leave the device context before it is deleted, as GDI objects must not be
    // deleted while selected.
    SelectObject(dc, old);
    DeleteObject(brush);
}

void TEdit_Enable(TCustomEdit* edit, bool enabled) {
    if (!edit)
        return;
    edit->SetEnabled(enabled);
    edit->SetColor(enabled ? clWindow : clBtnFace);
}

void TComboBox_Enable(TComboBox* combo, bool enabled) {
    if (!combo)
        return;
    combo->SetEnabled(enabled);
    combo->SetColor(enabled ? clWindow : clBtnFace);
}

// Edits and combo boxes go to their own functions so that the background colour follows the state;
// other controls just change state.
void _TControl_Enable(TControl* control, bool enabled) {
    if (auto* edit = As<TCustomEdit>(control))
        TEdit_Enable(edit, enabled);
    else if (auto* combo = As<TComboBox>(control))
        TComboBox_Enable(combo, enabled);
    else if (control)
        control->SetEnabled(enabled);
}

void TWinControl_Enable(TControl* control, bool enabled) {
    if (!control)
        return;
    // The test spares a needless change of the control itself. The children below are visited
    // either way, since their states may differ from the parent's.
    if (control->Enabled() != enabled)
        _TControl_Enable(control, enabled);
    if (auto* parent = As<TWinControl>(control))
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* child = parent->Controls(i);
            // A windowed child may have children of its own and is walked in turn; any other child
            // is a leaf.
            if (As<TWinControl>(child))
                TWinControl_Enable(child, enabled);
            else
                _TControl_Enable(child, enabled);
        }
}

void TEdit_SetInt(TCustomEdit* edit, LONG value) {
    if (edit)
        edit->SetText(std::to_string(value));
}

LONG TEdit_GetInt(TCustomEdit* edit, LONG defaultValue) {
    // Blanks around the number are removed before the conversion, and a missing edit gives the
    // default.
    return edit ? StrToIntDef(Trim(edit->Text()), defaultValue) : defaultValue;
}

std::string ShortestFloatToStr(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 50);
    // Large enough for fixed notation: the greatest double has 309 digits before the point, to
    // which a sign, the point and 50 decimals may be added.
    char buffer[400];
    // The shortest fixed text that reads back as the value...
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string();
    size_t point = text.find('.');
    // The shortest text is kept if its decimals fit: 0.5 with 2 allowed stays "0.5", while 1.23456
    // needs 5 and goes on to be rounded to "1.23".
    if (point == std::string::npos || text.size() - point - 1 <= static_cast<size_t>(decimals))
        return text;
    // ...or, when that needs more decimals than allowed, the value rounded
    // to them, without trailing zeros.
    auto [end2, ec2] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    text = ec2 == std::errc() ? std::string(buffer, end2) : std::string();
    // Zeros are cut just when there is a point, so that "100" keeps its own. 2.999 with 2 decimals
    // becomes "3.00", then "3.", then "3".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A small negative value can round to nothing: -0.001 with 2 decimals gives "-0.00", which is
    // trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

void TEdit_SetFloat(TCustomEdit* edit, double value, int decimals) {
    if (!edit)
        return;
    // Switches off the selecting of the whole text when the field gets the focus; it is not
    // switched on again here.
    edit->SetAutoSelect(false);
    edit->SetText(ShortestFloatToStr(value, decimals));
}

double TEdit_GetFloat(TCustomEdit* edit, double defaultValue) {
    return edit ? StrToFloatDef(edit->Text(), defaultValue) : defaultValue;
}

void TEdit_SetTime(TCustomEdit* edit, int flags, double seconds) {
    if (edit)
        edit->SetText(SecToStr(flags, seconds));
}

double TEdit_GetTime(TCustomEdit* edit, double defaultValue) {
    return edit ? StrToSec(edit->Text(), defaultValue) : defaultValue;
}

} // namespace framemill
