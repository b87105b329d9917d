// The hosts' registrations per item-type bit, and thumbnail fitting.

#include "gallery/core/ItemTypes.h"

namespace {

// One table of each for the whole module; all empty at start.
GalleryProc g_itemProcs[32];
// Indexed by bit number, as g_itemProcs is, and not by the position of a type in g_hwItemTypes.
CString g_fileTypes[32];
CString g_dropFormats[3];

} // namespace

// Menu order is not quite bit order: HW_ITEMTYPE_FRB (bit 14) stands at index 13 and
// HW_ITEMTYPE_FILEPATH (bit 13) at index 14. Find an entry by its bit field, not by indexing with
// ItemTypeBitIndex.
const HWNamedBit g_hwItemTypes[32] = {
    {HW_ITEMTYPE_VIDEO, "HW_ITEMTYPE_VIDEO"},
    {HW_ITEMTYPE_AUDIO, "HW_ITEMTYPE_AUDIO"},
    {HW_ITEMTYPE_IMAGE, "HW_ITEMTYPE_IMAGE"},
    {HW_ITEMTYPE_SILENCE, "HW_ITEMTYPE_SILENCE"},
    {HW_ITEMTYPE_TITLE, "HW_ITEMTYPE_TITLE"},
    {HW_ITEMTYPE_COLOR, "HW_ITEMTYPE_COLOR"},
    {HW_ITEMTYPE_TX, "HW_ITEMTYPE_TX"},
    {HW_ITEMTYPE_VIDEO_FILTER, "HW_ITEMTYPE_VIDEO_FILTER"},
    {HW_ITEMTYPE_AUDIO_FILTER, "HW_ITEMTYPE_AUDIO_FILTER"},
    {HW_ITEMTYPE_MOVEPATH, "HW_ITEMTYPE_MOVEPATH"},
    {HW_ITEMTYPE_VX, "HW_ITEMTYPE_VX"},
    {HW_ITEMTYPE_IMAGESEQ, "HW_ITEMTYPE_IMAGESEQ"},
    {HW_ITEMTYPE_VIRTUALCLIP, "HW_ITEMTYPE_VIRTUALCLIP"},
    {HW_ITEMTYPE_FRB, "HW_ITEMTYPE_FRB"},
    {HW_ITEMTYPE_FILEPATH, "HW_ITEMTYPE_FILEPATH"},
    {HW_ITEMTYPE_OVERLAY, "HW_ITEMTYPE_OVERLAY"},
    {HW_ITEMTYPE_VX1, "HW_ITEMTYPE_VX1"},
    {HW_ITEMTYPE_VX2, "HW_ITEMTYPE_VX2"},
    {HW_ITEMTYPE_VX3, "HW_ITEMTYPE_VX3"},
    {HW_ITEMTYPE_VX4, "HW_ITEMTYPE_VX4"},
    {HW_ITEMTYPE_FRB1, "HW_ITEMTYPE_FRB1"},
    {HW_ITEMTYPE_FRB2, "HW_ITEMTYPE_FRB2"},
    {HW_ITEMTYPE_FRB3, "HW_ITEMTYPE_FRB3"},
    {HW_ITEMTYPE_FRB4, "HW_ITEMTYPE_FRB4"},
    {HW_ITEMTYPE_PROJECT_VIDEO, "HW_ITEMTYPE_PROJECT_VIDEO"},
    {HW_ITEMTYPE_PROJECT_AUDIO, "HW_ITEMTYPE_PROJECT_AUDIO"},
    {HW_ITEMTYPE_PROJECT_IMAGE, "HW_ITEMTYPE_PROJECT_IMAGE"},
    {HW_ITEMTYPE_PROJECT_TITLE, "HW_ITEMTYPE_PROJECT_TITLE"},
    {HW_ITEMTYPE_PROJECT_COLOR, "HW_ITEMTYPE_PROJECT_COLOR"},
    {HW_ITEMTYPE_PROJECT_SILENCE, "HW_ITEMTYPE_PROJECT_SILENCE"},
    {HW_ITEMTYPE_PROJECT_TX, "HW_ITEMTYPE_PROJECT_TX"},
    {HW_ITEMTYPE_RESERVE8, "HW_ITEMTYPE_RESERVE8"},
};

// The permission bits have gaps, and HW_TRUSTY_PASTE_FOLDER sits beside the copy entry instead of
// in value order, so here too the position says nothing about the bit.
const HWNamedBit g_hwTrustyBits[16] = {
    {HW_TRUSTY_RENAME_FOLDER, "HW_TRUSTY_RENAME_FOLDER"},
    {HW_TRUSTY_ADD_FOLDER, "HW_TRUSTY_ADD_FOLDER"},
    {HW_TRUSTY_DELETE_FOLDER, "HW_TRUSTY_DELETE_FOLDER"},
    {HW_TRUSTY_ONE2ONE, "HW_TRUSTY_ONE2ONE"},
    {HW_TRUSTY_COPY_FOLDER, "HW_TRUSTY_COPY_FOLDER"},
    {HW_TRUSTY_PASTE_FOLDER, "HW_TRUSTY_PASTE_FOLDER"},
    {HW_TRUSTY_ADD_ITEM, "HW_TRUSTY_ADD_ITEM"},
    {HW_TRUSTY_DELETE_ITEM, "HW_TRUSTY_DELETE_ITEM"},
    {HW_TRUSTY_MODIFY_ITEM, "HW_TRUSTY_MODIFY_ITEM"},
    {HW_TRUSTY_COPY_ITEM, "HW_TRUSTY_COPY_ITEM"},
    {HW_TRUSTY_RENAME_ITEM, "HW_TRUSTY_RENAME_ITEM"},
    {HW_TRUSTY_REANNOTATION_ITEM, "HW_TRUSTY_REANNOTATION_ITEM"},
    {HW_TRUSTY_REDESCRIPTION_ITEM, "HW_TRUSTY_REDESCRIPTION_ITEM"},
    {HW_TRUSTY_LOAD, "HW_TRUSTY_LOAD"},
    {HW_TRUSTY_SAVE, "HW_TRUSTY_SAVE"},
    {HW_TRUSTY_MULTISELECTED_ITEM, "HW_TRUSTY_MULTISELECTED_ITEM"},
};

// Counts the right shifts needed to bring the word down to 1. For 0x14 the values run 10, 5, 2, 1,
// giving index 4; 0x80000000 gives 31, the last slot of the tables.
int ItemTypeBitIndex(DWORD itemType) {
    int index = 0;
    while (itemType > 1 && index < 31) {
        itemType >>= 1;
        ++index;
    }
    return index;
}

// The first registration wins; replacing a procedure takes an UnregisterItemProc first. A word
// with several bits uses the slot of its highest bit alone: 0x3 registers for bit 1 and leaves bit
// 0 empty.
int RegisterItemProc(DWORD itemType, GalleryProc proc) {
    if (itemType == 0)
        return 0;
    GalleryProc& slot = g_itemProcs[ItemTypeBitIndex(itemType)];
    if (slot)
        return 0;
    slot = proc;
    return 1;
}

int UnregisterItemProc(DWORD itemType) {
    if (itemType == 0)
        return 0;
    // Clears the slot whichever procedure is in it; the result is 1 even if it was already empty.
    g_itemProcs[ItemTypeBitIndex(itemType)] = nullptr;
    return 1;
}

GalleryProc GetItemProc(DWORD itemType) {
    return itemType ? g_itemProcs[ItemTypeBitIndex(itemType)] : nullptr;
}

int RegisterFileType(DWORD itemType, CString text) {
    if (itemType == 0)
        return 0;
    g_fileTypes[ItemTypeBitIndex(itemType)] = text;
    return 1;
}

// Takes a bit index, unlike RegisterFileType, which takes the type word. An index outside 0 to 31
// gives an empty text.
CString GetFileTypeText(int bitIndex) {
    return bitIndex >= 0 && bitIndex < 32 ? g_fileTypes[bitIndex] : CString();
}

// Replaces all three names together; an empty argument clears its entry.
int RegisterDropFormat(const CString& first, const CString& second, const CString& third) {
    g_dropFormats[0] = first;
    g_dropFormats[1] = second;
    g_dropFormats[2] = third;
    return 1;
}

CString GetDropFormatName(int which) {
    return which >= 0 && which < 3 ? g_dropFormats[which] : CString();
}

void FitImageRect(RECT& rect, LONG w, LONG h) {
    // Leaves rect alone for an image without area, and keeps the divisions below from dividing by
    // zero.
    if (w <= 0 || h <= 0)
        return;
    const LONGLONG W = rect.right - rect.left, H = rect.bottom - rect.top;
    // Compares the proportions by cross-multiplying, which avoids fractions; 64 bits hold products
    // that could overflow a LONG. Equal products mean the image already has the shape of rect,
    // which then stays unchanged.
    const LONGLONG across = H * w, down = W * h;
    // The image is narrower than rect, so it takes the full height. For 50 by 100 in 60 by 60,
    // across is 3000 and down 6000; the width becomes 3000 / 100 = 30, from 15 to 45.
    if (across < down) {
        const LONG width = static_cast<LONG>(across / h);
        rect.left += static_cast<LONG>((W - width) / 2);
        rect.right = rect.left + width;
    } else if (down < across) {
        const LONG height = static_cast<LONG>(down / w);
        rect.top += static_cast<LONG>((H - height) / 2);
        rect.bottom = rect.top + height;
    }
}
