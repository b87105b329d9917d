#pragma once
// Cut, copy, paste and delete of the frame view's selection through the
// suite's image clip.

#include "platform/base/Types.h"

class CFrbView;

// Largest side of a clip's image or mask that a paste takes.
constexpr int kFrbClipMaxSide = 2048;

// 33104 cut, 33105 copy, 33106 paste, 33107 paste centred, 33108 paste the
// selection only, 33109 the same centred, 33110 delete, on the view's
// current frame; FALSE when the id is none of them.
BOOL FrbClipboardCommand(CFrbView& view, UINT nID);
