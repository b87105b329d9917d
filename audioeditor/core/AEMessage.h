#pragma once
// Message boxes, dialog placement and the two file functions every part of
// the editor uses. Every text is a string of the resource library (AERC);
// every box goes through the suite's message box with the module, site and
// code that tell where it came from.

#include <string>

#include "audioeditor/core/AEState.h"
#include "platform/suite/z32comm/MessageBox.h"

// The request of the last box shown (its texts point into the program-wide
// text buffers, valid until the next box).
extern C32MBREC AEMessageRequest;

// A resource string of AERC: the characters copied (cut to size - 1), 0 and
// an empty text when it does not exist.
int AELoadString(int id, char* buffer, int size);
// The same as a std::string ("" when missing).
std::string AEString(int id);

// Loads text id (and, when detailId is non-zero, appends a blank and that
// text), shows it and returns the button chosen (IDYES 6 ...). The instance
// is not used.
int AEMessage(HINSTANCE instance, int textId, int detailId, HWND owner, LPCSTR caption, UINT style, int module,
              int site, int code);
// Shows a ready text.
int AEMessageText(HWND owner, LPCSTR caption, LPCSTR text, UINT style, int module, int site, int code);
// Loads text id; with format 0 the insert (when given) is appended, with
// format 1 it replaces the text's one "%s"; without an insert the text
// stands alone.
int AEMessageFormat(HWND owner, LPCSTR caption, int textId, UINT style, int module, int site, int code,
                    LPCSTR insert, int format);
// The common case: owner the frame, caption the program's.
int AEMsg(int textId, UINT style, int module, int site, int code, LPCSTR insert = nullptr);

// Places a window: p 1 centred on its parent (the screen without one), 2
// at the parent's top-left corner, 3 its bottom-left, 4 the screen's
// top-right corner, 5 its bottom-right; always kept on the screen.
void AEInitDialog(HWND window, int p);

// Completes a file name in place (path holds AE_MAX_PATH characters): the
// default extension when the name has none; the default folder in front
// of a relative path. A Windows path from an old settings file is mapped
// to a native one first.
void AEQualifyPath(char* path, LPCSTR folder, LPCSTR extension);
// The size of a file: the low 32 bits, the high part into *high when given;
// 0 when the file does not exist.
DWORD AEFileSize(LPCSTR path, DWORD* high);
