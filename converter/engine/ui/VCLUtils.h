#pragma once
// What every window of the converter uses for its boxes, file and colour
// dialogs and small control chores: the program title of the message boxes,
// the error, warning, information and question boxes (questions answer
// 'Y', 'N' or 'C'), the file-open, multiple file-open, file-save and colour
// dialogs, cursors, hints, sounds, filling a device context, enabling
// controls with their colours, and numbers, reals and times in edit fields.

#include <string>

#include "converter/engine/base/Basic.h"
#include "platform/base/Types.h"
#include "platform/vcl/Vcl.h"

namespace framemill {

// The title of the boxes; setting it also sets the application's title.
void SetDefaultTitle(const std::string& title);
// The title set, or the application's title when none was set.
std::string _GetAppTitle();

void ErrorBox(const std::string& message);
void WarningBox(const std::string& message);
void InfoBox(const std::string& message);
// 'Y' or 'N'; defaultButton 1 makes Yes the default, anything else No.
char YesNo(const std::string& message, LONG defaultButton);
// 'Y', 'N' or 'C' (any answer but Yes or No); defaultButton 1 is Yes, 2 No,
// anything else Cancel.
char YesNoCancel(const std::string& message, LONG defaultButton);

// The extension ("." and what follows) of the index-th pattern (from 1) of
// a filter of "description|pattern|..." pairs; empty when the pattern has
// no plain extension or the filter has no such pair.
std::string FilterToExt(const std::string& filter, LONG index);
// The name with the filter's extension when forced or when it has none.
void CompleteName(const std::string& fileName, const std::string& filter, LONG index, std::string& result,
                  bool force);
// The file dialogs: the chosen name (completed with the chosen filter's
// extension when it has none), its folder and the chosen filter index on
// OK; an empty name on Cancel, the rest unchanged.
void FileOpenDlg(const std::string& title, std::string& initialFolder, const std::string& filter,
                 LONG& filterIndex, std::string& fileName);
// Always a new list (the caller frees it): empty on Cancel.
TStringList* MultiFileOpenDlg(const std::string& title, std::string& initialFolder, const std::string& filter,
                              LONG& filterIndex);
void FileSaveDlg(const std::string& title, std::string& initialFolder, const std::string& proposedName,
                 const std::string& filter, LONG& filterIndex, std::string& fileName);
// Puts back in place the name a multiple choice moves to the front.
void _OrderProperly(TStrings* names);
// The colour dialog; with a file, the 16 custom colours come from and, on
// OK, go back to the keys "ColorA" ... "ColorP" of the section.
COLORREF ColorPickDlg(COLORREF colour, const std::string& iniFile, const std::string& section);

bool IsLowColorDisplay(HDC dc);
void ProcessMessages();
void CursorWait();
void CursorNormal();
void SetHint(TControl* control, const std::string& text);
// Plays a wave file without waiting; nothing for an empty name.
void PlayWave(const std::string& fileName);
void ClearDC(HDC dc, LONG x, LONG y, LONG width, LONG height, COLORREF colour);

// Enabling with the window colour, disabling with the button-face colour.
void TEdit_Enable(TCustomEdit* edit, bool enabled);
void TComboBox_Enable(TComboBox* combo, bool enabled);
void _TControl_Enable(TControl* control, bool enabled);
// The control when its state differs, then every child, down the tree.
void TWinControl_Enable(TControl* control, bool enabled);

void TEdit_SetInt(TCustomEdit* edit, LONG value);
LONG TEdit_GetInt(TCustomEdit* edit, LONG defaultValue);
// The shortest text that reads back as the same value, with at most
// `decimals` decimals (50 when not given); "." whatever the locale.
void TEdit_SetFloat(TCustomEdit* edit, double value, int decimals = 50);
double TEdit_GetFloat(TCustomEdit* edit, double defaultValue);
void TEdit_SetTime(TCustomEdit* edit, int flags, double seconds);
double TEdit_GetTime(TCustomEdit* edit, double defaultValue);
// The text TEdit_SetFloat writes.
std::string ShortestFloatToStr(double value, int decimals);

// Frees every item (made with new, as T) and the list, and clears the
// variable.
template <typename T> void TList_FreeAll_Dispose(TList*& list) {
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        delete static_cast<T*>(list->Items(i));
    FreeAndNil(list);
}
// The same for items that are tracked blocks.
inline void TList_FreeAll_MemFree(TList*& list) {
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        void* item = list->Items(i);
        MemFree(item);
    }
    FreeAndNil(list);
}

} // namespace framemill
