#pragma once
// What the gallery window and its item views keep for the whole process:
// the live settings, the window and its three item views, the thumbnail
// size, the display style word, the item font, the shared selection of the
// thumbnail and description views, the animation state, the sort key order
// and the open Search dialog.

#include "gallery/windows/CzHWSetting.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CGdiObject.h"

class CHoardWnd;
class CZItemView;
class CZSplitView;
class CzListView;
class CDialog;

// Bits of the display style word.
#define HW_STYLE_ALWAYS 1u
#define HW_STYLE_NAMES 2u
#define HW_STYLE_BORDER 4u

struct KN_EXPORT HWState {
    // The one window and its item views; null while they do not exist.
    CHoardWnd* window = nullptr;
    CZItemView* thumbView = nullptr;
    CZSplitView* descView = nullptr;
    CzListView* listView = nullptr;
    // 1 when the display had 8 bits per pixel when the window was made.
    int is256Colours = 0;

    int thumbIndex = 0, thumbWidth = 40, thumbHeight = 30;
    DWORD style = HW_STYLE_ALWAYS;
    CFont itemFont;
    int nameLineHeight = 20;
    // Item indices, ascending, without duplicates.
    CUIntArray selection;
    int frameCounter = 0;
    int animateAll = 1;
    int playedItem = -1;
    CDialog* searchDialog = nullptr;
    // 1 while a drag started in the list display runs.
    int listDrag = 0;
    CUIntArray sortOrder;
    int sortFirstUse = 1;

    // Set while SetHWSetting applies a record.
    BOOL applying = FALSE;
    // The font the Preferences dialog's Font button chose.
    LOGFONTA chosenFont{};
};

KN_EXPORT HWState& GetHWState();
// The library's own settings record.
KN_EXPORT CzHWSetting& GetLiveSettings();

// Thumbnail sizes by index (any index outside 0..3 is taken as 0).
KN_EXPORT SIZE HWThumbnailSize(int index);
// Sets the module's thumbnail size index, width and height.
KN_EXPORT void HWSetThumbnail(int index);
// Makes the item font once: from the live settings' description when its
// height is not 0, else the default description with height -11 (stored
// back into the settings); sets the name line height.
KN_EXPORT void HWEnsureItemFont();
// Replaces the item font by one made from the description.
KN_EXPORT void HWReplaceItemFont(const LOGFONTA& lf);
namespace gallery {
// How SetHWSetting puts one column entry of a host's record into the live
// settings (the record's own insert unless a test put another here). Null
// brings the record's own back; the answer is the one replaced.
using ColumnInsert = int (*)(CzHWSetting& live, LPCSTR gallery, LONG kind, LONG format, LONG width, LONG order);
KN_EXPORT ColumnInsert SetColumnInsert(ColumnInsert insert);
} // namespace gallery

// The name line height that a font of this height gives.
inline int HWNameLineHeight(LONG lfHeight) {
    return lfHeight < 1 ? 12 - lfHeight : lfHeight;
}
