#pragma once
// What the video I/O plug-ins share: their error routine, their message
// routine and movable memory.

#include <string>

#include "platform/base/Types.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/user/UserTypes.h"

namespace viocommon {

// The error routine: a code above 0 is recorded as it is (no text, the
// module, point / 100 as function and point % 100 as place) and code -
// 19000 returned; a code of 0 or below records string (code + 7999) of the
// plug-in's own table with message code (code + 20000) and is returned
// unchanged.
int Error(HINSTANCE plugin, int code, int module, int point);

// The message routine: a suite message box (kind 0 OK, 1 OK and Cancel, 4
// Yes and No) captioned with the text of the owner or of its nearest
// ancestor that has one; with showError and an error recorded, the error
// shows with the text. The record is reset afterwards. Returns the button.
int Message(HWND owner, UINT kind, const std::string& text, int module, int point, bool showError);

// A string of the plug-in's table (780 characters at most).
std::string Text(HINSTANCE plugin, int id);

// A plug-in's format record: zeroed, version 32, the class, capabilities,
// identifier, short name and description given. 0 for a null record.
int FormatInfo(LPVIOFORMATINFO info, DWORD formatClass, DWORD readCaps, DWORD saveCaps, DWORD identifier,
               const std::string& name, const std::string& description);

// Movable memory, allocated zero-filled and locked; freed by its pointer.
void* AllocLocked(size_t bytes);
void FreeLocked(void* pointer);

} // namespace viocommon
