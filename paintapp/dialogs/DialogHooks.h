#pragma once
// The document commands' dialogs: the picker of a preview picture and the
// range of Crop to Range are this area's dialogs. Installed once when the
// program starts; a hook already set (a test's) stays.

void FrbInstallDialogHooks();
