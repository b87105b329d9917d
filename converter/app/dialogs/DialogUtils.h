#pragma once
// What the application's dialogs share: trimmed edit texts, popup menus of
// value lists, and the frame of the dialogs that edit a private copy of the
// output settings.

#include <memory>
#include <string>

#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/ValueList.h"

namespace framemill {

std::string TrimmedText(const std::string& text);
// A popup menu of the list's texts at the mouse: the chosen row, or -1.
LONG ChooseRow(const QVList& list);
// The frame-rate presets' popup menu: true with the chosen rate.
bool ChooseFrameRate(double& rate);

// Runs `body` (which shows the dialog and answers true on OK) on a private
// copy of the settings inside a catching monitored block named `trace`.
// The copy goes back whole only on OK without an error; an error recorded
// meanwhile is shown once the form is gone, and gives false.
template <class Body> bool EditOutSetCopy(const char* trace, QOutSet& settings, Body&& body) {
    TraceScope scope(trace);
    bool result = false;
    auto copy = std::make_unique<QOutSet>(settings);
    MonitoredCatch(trace, [&] { result = body(*copy); });
    if (result && ErrNone())
        settings = *copy;
    else
        result = false;
    ShowPendingError();
    return result;
}

} // namespace framemill
