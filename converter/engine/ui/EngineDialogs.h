#pragma once
// Puts the engine's dialogs behind its hooks: the effect dialogs that
// FnDialog opens, the format option dialogs of FFSaveDlg and the AVI video
// format dialog of AviSelectVC; and registers the converter's own controls
// and components, so that form descriptions can name them. The program
// calls it at start-up, before its main form; until then every dialog
// answers as if cancelled.

namespace framemill {

void InstallEngineDialogs();

} // namespace framemill
