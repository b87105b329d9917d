#pragma once
// The Filter menu and filter runs: the catalog's video filters and photo
// filters applied to the document's selected frame range (or every frame),
// inside the selection or over the whole frame, on the current edit target,
// with the filter's options, an undo decision, progress and stop.
//
// What a filter changes on a frame (its region and state):
//   state 2  a floating selection: the floating image's pixels;
//   state 4  edit target 1 (the paint layer): the painted pixels (mask not
//            zero), inside the selection when there is one; the mask stays;
//   state 12 the composed frame (edit target 3) or the base (2): the
//            selection's rectangle blended through its mask, or without a
//            selection the whole frame, whose layer then becomes opaque;
//   state 1  nothing to filter on this frame (it is skipped).
// The filter always sees the whole frame as the target shows it.

#include <string>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

class CFrbView;
class CFrbDoc;
class CZFolder;
class CZItem;

// Commands 33701 + k run the filter of menu slot k.
constexpr UINT FRB_FILTER_FIRST = 33701;
constexpr UINT FRB_FILTER_LAST = 34000;

// Fills the Filter menu (sub-menu 4 of the documents' menu) with one pop-up
// per category, sorted, and the category's filters sorted by name. 0 (and
// message 28402) when the catalog has no filters.
int BuildFilterMenus();
// The catalog id of a menu command's slot, -1 when none.
int FrbFilterOfCommand(UINT nID);
// The filter's name (with its category when bCategory) in at most nLength
// bytes with its terminator; with bDoubleAmp every "&" written twice. 0 when
// the catalog does not know the id or the text does not fit.
int GetFilterMenuName(int nId, char* pszOut, int nLength, BOOL bCategory, BOOL bDoubleAmp);
// Copies a text with every "&" written twice into at most nLength bytes
// with the terminator; 0 when it does not fit.
int FrbDoubleAmpersands(const char* pszIn, char* pszOut, int nLength);
// Runs filter nId over the range (an item's settings when given). TRUE when
// the frames were filtered.
BOOL ApplyVideoFilter(CFrbView* pView, int nId, CZFolder* pFolder, CZItem* pItem);
// Changes the settings kept in a filter item of the gallery.
BOOL EditFilterItem(CZFolder* pFolder, CZItem* pItem);
int GetFilterHelpId(int nId);

// One frame's part of a run (exposed for tests).
struct FrbFilterFrame {
    RECT rc{};     // the region in frame coordinates
    int nState = 0; // 0 not computed, 1 nothing, 2, 4 or 12 (above)
};
// The region and state of a frame for the current edit target; with
// pImage (frame size, 24-bit rows) also what the region shows: the
// program's background with the region's pixels merged in.
BOOL FrbFilterRegion(CFrbDoc* pDoc, int nFrame, FrbFilterFrame& rec, BYTE* pImage);
