#pragma once
// Internal: what the dialog units share (templates, the modal loop, focus).

#include <string>

#include "platform/user/DialogState.h"
#include "platform/user/Modal.h"

namespace kn::user {

DialogState* DialogOf(HWND hwnd);
// The dialog a control belongs to (its nearest ancestor with dialog state).
HWND DialogOfControl(HWND control);
// Creates a dialog from a template of `size` bytes (size 0: trusted memory
// of unknown size). Null when the template is damaged or creation fails.
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC proc,
                              LPARAM param);
// Runs the modal loop of a dialog created hidden; returns its EndDialog value.
INT_PTR RunModalDialog(HWND dialog, HWND owner, kn::ModalLoop& loop);
void DlgSetFocus(HWND control);

struct DialogFont {
    HFONT font = nullptr;
    int baseX = 8;
    int baseY = 16;
};
// The dialog font of a point size and face, with its base units.
DialogFont MakeDialogFont(int points, const char* face, int weight, bool italic);

// The size (dialog units) and caption of a template, read without making
// the dialog; false for a damaged template. size 0: trusted memory.
struct TemplateFacts {
    int cx = 0;
    int cy = 0;
    DWORD style = 0;
    std::string title;
};
bool ReadTemplateFacts(const BYTE* data, size_t size, TemplateFacts& facts);

// Appends UTF-16 text to a template under construction.
void AppendTemplateText(std::string& out, const char* utf8);

} // namespace kn::user
