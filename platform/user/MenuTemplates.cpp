// Menu templates: the standard and the extended form, read with every
// record checked inside the template.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/Errors.h"
#include "platform/user/MenuState.h"
#include "platform/user/Menus.h"

using namespace kn::user;

namespace {

// Reads the bytes in pairs, low byte first, so p needs no alignment. The length is in 16-bit
// units, not bytes, and whatever out held before is dropped.
void Utf16ToUtf8(const BYTE* p, size_t units, std::string* out) {
    out->clear();
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = p[i * 2] | (p[i * 2 + 1] << 8);
        // A high surrogate is joined with the next unit only when that unit lies inside the text
        // and is a low surrogate; ++i then steps over it. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600, which takes the four-byte form below.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t lo = p[i * 2 + 2] | (p[i * 2 + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (u < 0x80) {
            *out += static_cast<char>(u);
        } else if (u < 0x800) {
            *out += static_cast<char>(0xC0 | (u >> 6));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *out += static_cast<char>(0xE0 | (u >> 12));
            *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (u >> 18));
            *out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// Reads a zero-terminated UTF-16 text; false past the end of the data.
bool ReadText(const BYTE* base, size_t size, size_t* pos, std::string* out) {
    size_t start = *pos;
    while (*pos + 2 <= size && (base[*pos] | base[*pos + 1]))
        *pos += 2;
    // The loop stops at a zero unit or when fewer than two bytes are left; this test tells the two
    // apart. On success pos ends just past the terminator.
    if (*pos + 2 > size)
        return false;
    Utf16ToUtf8(base + start, (*pos - start) / 2, out);
    *pos += 2;
    return true;
}

uint16_t Rd16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The top byte is widened to unsigned before the shift, since shifting a promoted int by 24 could
// run into its sign bit.
uint32_t Rd32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Appends one level of items to the menu and calls itself for each popup, whose items follow its
// text directly. pos is shared by all levels, so after a popup the parent goes on behind the
// popup's last item.
bool ParseStandard(const BYTE* base, size_t size, size_t* pos, HMENU menu, int depth) {
    // Bounds the recursion, so a template that nests endlessly fails instead of using up the
    // stack.
    if (depth > 16)
        return false;
    for (;;) {
        if (*pos + 2 > size)
            return false;
        WORD flags = Rd16(base + *pos);
        *pos += 2;
        UINT id = 0;
        // A popup record has no id word; its text comes straight after the flags.
        if (!(flags & MF_POPUP)) {
            if (*pos + 2 > size)
                return false;
            id = Rd16(base + *pos);
            *pos += 2;
        }
        std::string text;
        if (!ReadText(base, size, pos, &text))
            return false;
        // MF_END has the same value as MF_HILITE, so the last item would come out highlighted if
        // the bit were passed on.
        UINT itemFlags = flags & ~(MF_END | MF_POPUP);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!ParseStandard(base, size, pos, sub, depth + 1)) {
                // The sub-menu is not attached to its parent yet, so destroying the parent would
                // not reach it.
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (id == 0 && text.empty() && !(flags & ~MF_END)) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, itemFlags | MF_STRING, id, text.c_str());
        }
        if (flags & MF_END)
            return true;
    }
}

// Same scheme as ParseStandard with larger records. After the text pos is rounded up to a multiple
// of four from the template's start: 21 becomes 24, and 24 stays.
bool ParseExtended(const BYTE* base, size_t size, size_t* pos, HMENU menu, int depth) {
    if (depth > 16)
        return false;
    for (;;) {
        // The fixed part is three 32-bit values and one 16-bit value, 14 bytes in all; the text
        // follows it.
        if (*pos + 14 > size)
            return false;
        DWORD type = Rd32(base + *pos), state = Rd32(base + *pos + 4), id = Rd32(base + *pos + 8);
        WORD flags = Rd16(base + *pos + 12);
        *pos += 14;
        std::string text;
        if (!ReadText(base, size, pos, &text))
            return false;
        *pos = (*pos + 3) & ~static_cast<size_t>(3);
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.fType = type;
        mii.fState = state;
        mii.wID = id;
        mii.dwTypeData = const_cast<LPSTR>(text.c_str());
        if (flags & 0x01) {
            if (*pos + 4 > size)
                return false;
            *pos += 4; // help id
            HMENU sub = CreatePopupMenu();
            if (!ParseExtended(base, size, pos, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        if (type & MFT_SEPARATOR)
            mii.fMask &= ~MIIM_STRING;
        // Inserting by position at the present item count appends, which keeps the template's
        // order.
        Menu* m = GetMenuObject(menu);
        InsertMenuItemA(menu, static_cast<UINT>(m ? m->items.size() : 0), TRUE, &mii);
        if (flags & 0x80)
            return true;
    }
}

} // namespace

namespace kn::user {
// A menu template of `size` bytes; every record is checked inside it.
HMENU LoadMenuFromTemplate(const void* menuTemplate, size_t size) {
    if (!menuTemplate || size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BYTE* base = static_cast<const BYTE*>(menuTemplate);
    WORD version = Rd16(base), offset = Rd16(base + 2);
    HMENU menu = CreateMenu();
    // The offset counts from the end of the four-byte header. It may point past the data; the
    // parser's first size check catches that.
    size_t pos = 4 + offset;
    bool ok = version == 0 ? (offset == 0 && ParseStandard(base, size, &pos, menu, 0))
                           : version == 1 && ParseExtended(base, size, &pos, menu, 0);
    if (!ok) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}
} // namespace kn::user

HMENU LoadMenuIndirectA(const void* menuTemplate) {
    // Templates built in memory by the program come without their size.
    return kn::user::LoadMenuFromTemplate(menuTemplate, 1u << 20);
}
