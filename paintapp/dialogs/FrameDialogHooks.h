#pragma once
// The frame view's selection, resize, rotate and fill commands ask their
// values through this area's dialogs. Installed with the other dialog hooks
// when the program starts; a hook already set (a test's) stays.

void FrbInstallFrameDialogHooks();
