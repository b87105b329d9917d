#pragma once
// The frame view's frame, navigation and play commands: what their dialogs
// return (each dialog is a hook; without one the command does nothing) and
// the media play window of a range rendered into one file.

#include <functional>
#include <string>

#include "paintapp/document/FrbOnion.h"
#include "platform/base/Color.h"
#include "platform/user/UserTypes.h"

class CFrbView;

struct FrbPlayDialogs {
    // 33321: the frame to go to (in: the current one). FALSE: cancelled.
    std::function<BOOL(CFrbView&, int& nFrame)> goTo;
    // 33322: the cue list; the dialog does the work.
    std::function<void(CFrbView&)> cueList;
    // 33333: the frame and name of a new cue point.
    std::function<BOOL(CFrbView&, int& nFrame, std::string& name)> addCue;
    // 33323: the onion-skin settings; `apply` is the dialog's apply button.
    std::function<BOOL(CFrbView&, COnionSkin&, const std::function<void(const COnionSkin&)>& apply)> onion;
    // 33324: the area-play settings.
    std::function<BOOL(CFrbView&, CPlayAroundRange&)> area;
    // 33325: the layer transparency and whether it is for every frame.
    std::function<BOOL(CFrbView&, int& nValue, int& bAllFrames)> layerTransparency;
    // 33326: the document's background colour.
    std::function<BOOL(CFrbView&, COLORREF&)> background;
    // 33332: the play range (in: the range or the play range).
    std::function<BOOL(CFrbView&, int& nIn, int& nOut)> playRange;
};
FrbPlayDialogs& FrbPlayDialogHooks();

// The media play window of the last play into one file, null when none.
HWND FrbPlayWindow();
// Destroys it when it shows and forgets it.
void FrbClosePlayWindow();
