#pragma once
// Puts the application's dialogs behind the hooks of the processing road
// (progress window, matrix, session options, text viewer) and into the
// main window's dialogs table, in place of their headless defaults.

namespace framemill {

void InstallAppDialogs();

} // namespace framemill
