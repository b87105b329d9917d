/*
 * Keeps the process-wide window state and live settings, each reached through one accessor. The
 * setters store derived values along with their source, so a thumbnail index always brings its
 * width and height, and a new item font its name line height. HWEnsureItemFont makes the font on
 * first need and leaves the work to HWReplaceItemFont.
 */
#include "gallery/windows/HWState.h"

#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryTypes.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/user/Messages.h"

namespace {

// The window's folder-at-point request and the item-going message carry
// pointers: another program may not send them.
const bool s_refused = [] {
    // Runs during static initialisation; the returned value only gives the constant something to
    // hold.
    kn::RefuseFromOtherPrograms(HW_MSG_FOLDER_AT_POINT);
    kn::RefuseFromOtherPrograms(HW_MSG_ITEM_GOING);
    return true;
}();

} // namespace

HWState& GetHWState() {
    static HWState state;
    return state;
}

CzHWSetting& GetLiveSettings() {
    static CzHWSetting settings;
    return settings;
}

SIZE HWThumbnailSize(int index) {
    static const SIZE sizes[4] = {{40, 30}, {60, 45}, {80, 60}, {100, 75}};
    return sizes[index >= 0 && index < 4 ? index : 0];
}

void HWSetThumbnail(int index) {
    HWState& s = GetHWState();
    s.thumbIndex = index >= 0 && index < 4 ? index : 0;
    SIZE size = HWThumbnailSize(s.thumbIndex);
    s.thumbWidth = size.cx;
    s.thumbHeight = size.cy;
}

void HWReplaceItemFont(const LOGFONTA& lf) {
    HWState& s = GetHWState();
    s.itemFont.DeleteObject();
    s.itemFont.CreateFontIndirect(&lf);
    // The line height follows the font really made, or the requested height if that cannot be
    // read: -11 gives 12 + 11 = 23.
    LOGFONTA made{};
    if (s.itemFont.m_hObject && s.itemFont.GetLogFont(&made))
        s.nameLineHeight = HWNameLineHeight(made.lfHeight);
    else
        s.nameLineHeight = HWNameLineHeight(lf.lfHeight);
}

void HWEnsureItemFont() {
    HWState& s = GetHWState();
    if (s.itemFont.m_hObject)
        return;
    CzHWSetting& live = GetLiveSettings();
    if (live.m_logFont.lfHeight != 0) {
        HWReplaceItemFont(live.m_logFont);
        return;
    }
    LOGFONTA lf = GetGalleryDefaultFont();
    lf.lfHeight = -11;
    HWReplaceItemFont(lf);
    if (s.itemFont.m_hObject)
        s.itemFont.GetLogFont(&live.m_logFont);
}
