#pragma once
// Internal: the state the dialog manager keeps for every dialog window.

#include "platform/user/WindowManager.h"

namespace kn::user {

struct DialogState {
    DLGPROC proc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 4; // pixels per 4 horizontal dialog units
    int baseY = 8; // pixels per 8 vertical dialog units
    bool ended = false;
    INT_PTR result = 0;
    HWND savedFocus = nullptr;
    HWND disabledOwner = nullptr; // the owner a modal loop disabled
    UINT defId = 0;               // 0: none set, IDOK is assumed
};

LONG_PTR DialogGetLong(Window* w, int index);
LONG_PTR DialogSetLong(Window* w, int index, LONG_PTR value);

} // namespace kn::user
