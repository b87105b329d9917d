#pragma once
// What the DV recording plug-in asks of the capture manager, the device
// manager and the video file library, as a log of lines in call order
// ("zvcSetMode(3)", "zdevExecute(1)" ...), for tests that check the order.
//
// The test program defines those entry points itself and exports them, so
// the plug-in's calls bind to these before the libraries' own. Each one
// made from the plug-in's code is written to the log and passed on to the
// library that defines it; calls from anywhere else pass through unlogged.

#include <functional>
#include <string>
#include <vector>

#include "capture/plugins/devif/DevIf.h"

namespace spy {

// The plug-in's calls since the last Clear, with the test's own notes.
const std::vector<std::string>& Log();
void Clear();
// A line of the test's own, in order with the calls (a box it answered).
void Note(const std::string& line);
// The index of the first line equal to `line` at or after `from`, or -1.
int Find(const std::string& line, int from = 0);
// The log as one text, a line each, for failure messages.
std::string Text();

// Runs inside the plug-in's zdevTransmit call before the transmission
// starts (while the plug-in waits on it), then is forgotten.
void BeforeTransmit(std::function<void()> action);
// While set, the plug-in's zdevInit calls fail without reaching the manager.
void RefuseDeviceInit(bool refuse);
// The last record the plug-in handed to zdevInit.
const DEVMGRINITREC& LastDeviceInit();

} // namespace spy
