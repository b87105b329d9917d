#pragma once
// A small text window: the execution log (read-only, not modal, so it can
// stay open beside the main window) and the file information text (modal,
// standard or delimited); it can also edit, open and save plain text files.

#include <string>

#include "converter/app/windows/wFormNormal.h"

namespace framemill {

class TfrmNotepad : public TFormNormal {
    VCL_CLASS(TfrmNotepad, TFormNormal)

    explicit TfrmNotepad(TComponent* owner);

    TMemo* txtInfo = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* mnuFile = nullptr;
    TMenuItem* mnuNew = nullptr;
    TMenuItem* mnuOpen = nullptr;
    TMenuItem* mnuSaveAs = nullptr;
    TMenuItem* mnuClose = nullptr;
    TMenuItem* mnuEdit = nullptr;
    TMenuItem* mnuCut = nullptr;
    TMenuItem* mnuCopy = nullptr;
    TMenuItem* mnuPaste = nullptr;
    TMenuItem* mnuSelectAll = nullptr;
    TMenuItem* mnuWordWrap = nullptr;
    TMenuItem* mnuInfo = nullptr;
    TMenuItem* mnuStandard = nullptr;
    TMenuItem* mnuDelimited = nullptr;
};

// Plain text, not modal; when not editable the cursor goes to the end.
void DlgNotepad(const std::string& caption, const std::string& text, bool editable, LONG scheme);
// The information text of the listed files, modal.
void DlgNotepadInfo(const std::string& caption, bool editable, LONG scheme);
// The window shown now, or null.
TfrmNotepad* NotepadForm();
// The window's size for a screen: two thirds of it, within 560 x 400 and
// 800 x 600.
SIZE NotepadSize(int screenWidth, int screenHeight);
// Saves `text` to `fileName`: replacing it (written to a temporary name in
// the same folder first, then put in its place, so that a failed write
// keeps the old file) or appending to it. False when it could not write.
bool NotepadWrite(const std::string& fileName, const std::string& text, bool append);

} // namespace framemill
