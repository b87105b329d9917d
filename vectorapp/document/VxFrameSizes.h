#pragma once
// What every document, view and dialog of the vector program shares: the
// standard frame sizes, the gradient plug-in's path, the clipboard formats
// and the screen resolution.

#include <string>
#include <vector>

#include "platform/base/Types.h"

struct VxFrameSize {
    std::string name;
    int width;
    int height;
};

// The frame-size list: the 20 built-in sizes, then up to ten from
// "quarro32.ini".
const std::vector<VxFrameSize>& VxFrameSizes();
// Two decimal numbers separated by a comma; (-1, -1) when the text is
// empty, has no comma, or either number is negative or missing.
void ParseSizePair(const char* pszText, int* pnWidth, int* pnHeight);
// Builds the list afresh; 0 when the Windows folder cannot be read (only
// the built-in sizes are then in it).
int BuildFrameSizeList();

// "GFILL.ZPL" in the "VFT_PLUG" folder beside the program (the folder's
// name in any case), else beside the program; empty when neither exists.
const std::string& VxGradientPluginPath();
void FindGradientPlugin(const char* pszProgramFolder = nullptr);

// The program's clipboard formats: 0 when any cannot be registered.
int RegisterVxClipboardFormats();
UINT VxHoardFormat();
UINT VxHoardHeaderFormat();
UINT VxObjectFormat();
BOOL IsObjectClipboardAvailable();

// LOGPIXELSY of the screen (96 when it cannot be read).
int VxScreenLogPixelsY();
void VxReadScreenResolution();
