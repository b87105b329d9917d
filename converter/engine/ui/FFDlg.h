#pragma once
// The save-option dialogs of the output formats, one entry per format.
// Each edits the option fields it is given: they change only after OK,
// which answers true. An error inside is shown in an error box and counts
// as Cancel.

#include "platform/base/Types.h"

namespace framemill {

bool DlgTGA(LONG* rle);
bool DlgTIF(LONG* compression);
bool DlgSGI(LONG* rle);
bool DlgRAS(LONG* rle);
bool DlgPNM(LONG* ascii);
bool DlgJPG(LONG* quality);
bool DlgPNG(LONG* level);
bool DlgHAV(LONG* codec, LONG* keyFrames);
bool DlgMPG(LONG* format, LONG* bitRate);

} // namespace framemill
