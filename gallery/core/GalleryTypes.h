#pragma once
// The vocabulary of the gallery library: item-type bits, folder permission
// bits, the host's callback and the codes the library raises with it.

#include "platform/base/Types.h"

// Item types: every item carries one of these bits; a folder's accepted
// types (its adopt word) are a set of them.
#define HW_ITEMTYPE_VIDEO 0x00000001u
#define HW_ITEMTYPE_AUDIO 0x00000002u
#define HW_ITEMTYPE_IMAGE 0x00000004u
#define HW_ITEMTYPE_SILENCE 0x00000008u
#define HW_ITEMTYPE_TITLE 0x00000010u
#define HW_ITEMTYPE_COLOR 0x00000020u
#define HW_ITEMTYPE_TX 0x00000040u
#define HW_ITEMTYPE_VIDEO_FILTER 0x00000080u
#define HW_ITEMTYPE_AUDIO_FILTER 0x00000100u
#define HW_ITEMTYPE_MOVEPATH 0x00000200u
#define HW_ITEMTYPE_VX 0x00000400u
#define HW_ITEMTYPE_IMAGESEQ 0x00000800u
#define HW_ITEMTYPE_VIRTUALCLIP 0x00001000u
#define HW_ITEMTYPE_FILEPATH 0x00002000u
#define HW_ITEMTYPE_FRB 0x00004000u
#define HW_ITEMTYPE_OVERLAY 0x00008000u
#define HW_ITEMTYPE_VX1 0x00010000u
#define HW_ITEMTYPE_VX2 0x00020000u
#define HW_ITEMTYPE_VX3 0x00040000u
#define HW_ITEMTYPE_VX4 0x00080000u
#define HW_ITEMTYPE_FRB1 0x00100000u
#define HW_ITEMTYPE_FRB2 0x00200000u
#define HW_ITEMTYPE_FRB3 0x00400000u
#define HW_ITEMTYPE_FRB4 0x00800000u
#define HW_ITEMTYPE_PROJECT_VIDEO 0x01000000u
#define HW_ITEMTYPE_PROJECT_AUDIO 0x02000000u
#define HW_ITEMTYPE_PROJECT_IMAGE 0x04000000u
#define HW_ITEMTYPE_PROJECT_TITLE 0x08000000u
#define HW_ITEMTYPE_PROJECT_COLOR 0x10000000u
#define HW_ITEMTYPE_PROJECT_SILENCE 0x20000000u
#define HW_ITEMTYPE_PROJECT_TX 0x40000000u
#define HW_ITEMTYPE_RESERVE8 0x80000000u

// Items of these types keep their host id when added or copied.
#define HW_ITEMTYPE_KEEPID_MASK 0x00F00000u

// Folder permissions (the trusty word).
#define HW_TRUSTY_RENAME_FOLDER 0x00000001u
#define HW_TRUSTY_ADD_FOLDER 0x00000002u
#define HW_TRUSTY_DELETE_FOLDER 0x00000004u
#define HW_TRUSTY_ONE2ONE 0x00000010u
#define HW_TRUSTY_COPY_FOLDER 0x00000020u
#define HW_TRUSTY_ADD_ITEM 0x00000040u
#define HW_TRUSTY_DELETE_ITEM 0x00000080u
#define HW_TRUSTY_MODIFY_ITEM 0x00000200u
#define HW_TRUSTY_COPY_ITEM 0x00000400u
#define HW_TRUSTY_RENAME_ITEM 0x00000800u
#define HW_TRUSTY_REANNOTATION_ITEM 0x00001000u
#define HW_TRUSTY_REDESCRIPTION_ITEM 0x00002000u
#define HW_TRUSTY_LOAD 0x00004000u
#define HW_TRUSTY_SAVE 0x00008000u
#define HW_TRUSTY_MULTISELECTED_ITEM 0x00010000u
#define HW_TRUSTY_PASTE_FOLDER 0x00080000u

// A named bit of one of the two words.
struct HWNamedBit {
    DWORD bit;
    const char* name;
};

// The 32 item types and the 16 named permissions, in the order in which the
// window's flag menus list them.
KN_EXPORT extern const HWNamedBit g_hwItemTypes[32];
KN_EXPORT extern const HWNamedBit g_hwTrustyBits[16];

// The host's callback, and the form of an item-type procedure: a code, a
// gallery (the address of a CZGallery, 0 for none), a value and a pointer.
// The gallery and the value are wide enough for an address.
typedef int (*GalleryProc)(unsigned long code, unsigned long gallery, long param, void* data);

// Codes raised with the global callback by this library's model and files.
#define HW_CODE_ITEM_EDIT 0x10u
#define HW_CODE_ITEM_SHOWINFO 0x20u
#define HW_CODE_ITEM_MENU 0x40u
#define HW_CODE_ITEM_FIND 0x100u
#define HW_CODE_COMPARE 0x200u
#define HW_CODE_ENUM_ITEM 0x1000u
#define HW_CODE_ENUM_BEGIN 0x1001u
#define HW_CODE_ENUM_END 0x1002u
#define HW_CODE_ENUM_FOLDER 0x2000u
#define HW_CODE_COPY_ONE2ONE 0x10000u
#define HW_CODE_ITEM_DBCLICK 0x200000u
#define HW_CODE_MODAL_BOX 0x800000u
#define HW_CODE_ITEM_INFO 0x10000000u

// The private message that tells the description and list views to drop
// their references to an item (wParam: the item, 0 for every item).
#define HW_MSG_ITEM_GOING 0x1234u
