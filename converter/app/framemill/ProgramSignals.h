#pragma once
// How the program ends when it is asked to from outside: SIGTERM and SIGINT
// close the main window as its close box would, so that a run is stopped
// first and shutdown writes the preferences.

namespace framemill {

// Call first in main, before any other thread starts: the two signals are
// then waited for by a thread of their own.
void CloseMainFormOnSignals();
// On the headless display without an input script, says on stderr how to
// see the windows.
void TellAboutTheDisplay();

} // namespace framemill
