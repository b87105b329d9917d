// Resource tables by module, and the loaders of strings, menus,
// accelerators, bitmaps and images.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace kn::user {
// LoadMenuA and LoadImageA below pass menus, icons and cursors on to these two; strings,
// accelerators and bitmaps are decoded in place.
HMENU LoadMenuFromTemplate(const void* data, size_t size);
HANDLE LoadIconImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
} // namespace kn::user

namespace {

struct Table {
    const kn::ResourceEntry* entries;
    size_t count;
};

// Guards g_tables. It is not recursive, so no caller's code may run while it is held.
std::mutex g_mutex;
// A module can register several tables; they are searched in the order they were registered, so
// the earlier one wins when both hold the same resource.
std::map<HINSTANCE, std::vector<Table>> g_tables;

// A null instance stands for the program's own module, so lookups and registrations agree on the
// key.
HINSTANCE Resolve(HINSTANCE instance) {
    return instance ? instance : GetModuleHandleA(nullptr);
}

// Matches an entry's type or name against the three forms callers use: a MAKEINTRESOURCE id,
// "#101" for id 101, or text compared without regard to case. An id of 0 marks an entry known by
// its text, so a null name or a "#" without a number matches nothing.
bool NameEquals(WORD id, const char* text, LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return id != 0 && id == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (!name)
        return false;
    if (name[0] == '#')
        return id != 0 && id == static_cast<WORD>(std::atoi(name + 1));
    return text && _stricmp(text, name) == 0;
}

// Finds an entry by type, name and language. Language 0 takes the first match; otherwise an exact
// language wins and the first match in another language is the fallback. The result points into
// the registered array, not to a copy, and *error is written only on failure.
const kn::ResourceEntry* Lookup(HINSTANCE instance, LPCSTR type, LPCSTR name, WORD language, DWORD* error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_tables.find(Resolve(instance));
    if (it == g_tables.end()) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    // Lets the failure say whether the type is absent altogether or only this name within it.
    bool typeFound = false;
    const kn::ResourceEntry* any = nullptr;
    for (const Table& t : it->second)
        for (size_t i = 0; i < t.count; ++i) {
            const kn::ResourceEntry& e = t.entries[i];
            if (!NameEquals(e.typeId, e.typeName, type))
                continue;
            typeFound = true;
            if (!NameEquals(e.nameId, e.nameText, name))
                continue;
            if (language == 0 || e.language == language)
                return &e;
            if (!any)
                any = &e;
        }
    if (any)
        return any;
    *error = typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
}


// A packed DIB checked against its size.
struct PackedDib {
    // Both pointers lead into the buffer that was parsed, so that buffer must outlive the
    // PackedDib.
    const BITMAPINFO* info = nullptr;
    const BYTE* bits = nullptr;
    int width = 0;
    // Row count, always positive; the sign that marks a top-down image stays in info.
    int height = 0;
};

// Accepts header, optional masks, colour table and pixels in one block, and fills *out only when
// all of it lies within size.
bool ParsePackedDib(const BYTE* data, size_t size, PackedDib* out) {
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return false;
    // Copied out because the data need not be aligned for a BITMAPINFOHEADER.
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof(h));
    // The lower bound on the height also keeps its negation further down from overflowing.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 32768 || h.biHeight > 32768 || h.biHeight < -32768 || h.biPlanes != 1)
        return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return false;
    // Up to 8 bits per pixel, a count that is zero or too large means the full table: 4 bits with
    // biClrUsed 0 gives 16 colours, 64 bytes. Deeper images have a table only if they declare one,
    // taken as 256 entries at most.
    size_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed <= (1u << bpp) ? h.biClrUsed : (1u << bpp))
                              : (h.biClrUsed <= 256 ? h.biClrUsed : 256);
    // The three 4-byte masks follow a plain 40-byte header; longer headers hold them inside biSize
    // already.
    size_t masks = (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
    size_t offset = h.biSize + masks + colours * 4;
    size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, giving a stride of 32 bytes.
    size_t stride = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
    // Testing offset first keeps size - offset from wrapping below zero.
    if (offset > size || stride * rows > size - offset)
        return false;
    out->info = reinterpret_cast<const BITMAPINFO*>(data);
    out->bits = data + offset;
    out->width = h.biWidth;
    out->height = static_cast<int>(rows);
    return true;
}

// Makes a bitmap with its own copy of the pixels, so the source buffer may go afterwards.
HBITMAP BitmapFromDib(const PackedDib& dib, bool dibSection) {
    if (dibSection) {
        void* bits = nullptr;
        // The section is made from the same header, so its rows have the source's stride and
        // direction and a plain copy fills it.
        HBITMAP bm = CreateDIBSection(nullptr, dib.info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bm || !bits)
            return bm;
        int bpp = dib.info->bmiHeader.biBitCount;
        size_t stride = ((static_cast<size_t>(dib.width) * bpp + 31) / 32) * 4;
        std::memcpy(bits, dib.bits, stride * static_cast<size_t>(dib.height));
        return bm;
    }
    HDC screen = GetDC(nullptr);
    // Here the bitmap takes the screen's format, and SetDIBits converts the pixels and colours to
    // it.
    HBITMAP bm = CreateCompatibleBitmap(screen, dib.width, dib.height);
    if (bm)
        SetDIBits(screen, bm, 0, static_cast<UINT>(dib.height), dib.bits, dib.info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bm;
}

HBITMAP LoadBitmapImage(HINSTANCE instance, LPCSTR name, UINT flags) {
    if (flags & LR_LOADFROMFILE) {
        std::ifstream in(name ? name : "", std::ios::binary);
        if (!in) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 14 bytes of file header plus the 40-byte info header make 54, the least that can be
        // read; this check must precede the reads at 10 to 13.
        if (file.size() < 14 + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M') {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // Stored low byte first. The top byte is widened to unsigned before the shift so that it
        // cannot land in an int's sign bit.
        uint32_t offBits =
            file[10] | (file[11] << 8) | (file[12] << 16) | (static_cast<uint32_t>(file[13]) << 24);
        PackedDib dib;
        // Past the file header, the rest has the same layout as a bitmap resource, so one parser
        // serves both.
        if (!ParsePackedDib(file.data() + 14, file.size() - 14, &dib)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // Honour the file's own offset to the bits when it is sane.
        if (offBits >= 14 && offBits < file.size()) {
            // The offset counts from the start of the file, not from the info header. It replaces
            // the computed position only if every row still fits behind it.
            const BYTE* bits = file.data() + offBits;
            int bpp = dib.info->bmiHeader.biBitCount;
            size_t stride = ((static_cast<size_t>(dib.width) * bpp + 31) / 32) * 4;
            if (stride * static_cast<size_t>(dib.height) <= file.size() - offBits)
                dib.bits = bits;
        }
        return BitmapFromDib(dib, (flags & LR_CREATEDIBSECTION) != 0);
    }
    HRSRC r = FindResourceA(instance, name, RT_BITMAP);
    if (!r)
        return nullptr;
    PackedDib dib;
    if (!ParsePackedDib(static_cast<const BYTE*>(LockResource(LoadResource(instance, r))),
                        SizeofResource(instance, r), &dib)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return BitmapFromDib(dib, (flags & LR_CREATEDIBSECTION) != 0);
}

} // namespace

namespace kn {

HINSTANCE InstanceOfAddress(const void* address) {
    return ModuleFromAddress(address);
}

// The module is worked out from an address inside it. The entries are not copied, so the array
// must stay in place while registered.
ResourceRegistration::ResourceRegistration(const void* addressInModule, const ResourceEntry* entries,
                                           size_t count)
    : instance_(InstanceOfAddress(addressInModule)), entries_(entries) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tables[instance_].push_back({entries, count});
}

ResourceRegistration::~ResourceRegistration() {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_tables.find(instance_);
    if (it == g_tables.end())
        return;
    auto& v = it->second;
    // The array's address identifies the table to remove.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Table& t) { return t.entries == entries_; }),
            v.end());
    // Dropping the empty list makes later lookups report a module without resources rather than a
    // missing type.
    if (v.empty())
        g_tables.erase(it);
}

} // namespace kn

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    DWORD error = 0;
    const kn::ResourceEntry* e = Lookup(module, type, name, language, &error);
    if (!e) {
        SetLastError(error);
        return nullptr;
    }
    // An HRSRC is the entry's own address; LoadResource and SizeofResource cast it back.
    return reinterpret_cast<HRSRC>(const_cast<kn::ResourceEntry*>(e));
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    // Name and type change places between the two calls.
    return FindResourceExA(module, type, name, 0);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The handle is simply the address of the data, which is why LockResource returns it unchanged
    // and nothing needs freeing.
    return const_cast<BYTE*>(reinterpret_cast<const kn::ResourceEntry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? reinterpret_cast<const kn::ResourceEntry*>(resource)->size : 0;
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
    if (!proc)
        return FALSE;
    // Matches are gathered under the lock and reported after its release, so proc may itself find
    // or load resources without deadlock.
    std::vector<const kn::ResourceEntry*> found;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_tables.find(Resolve(module));
        if (it == g_tables.end()) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return FALSE;
        }
        for (const Table& t : it->second)
            for (size_t i = 0; i < t.count; ++i)
                if (NameEquals(t.entries[i].typeId, t.entries[i].typeName, type))
                    found.push_back(&t.entries[i]);
    }
    if (found.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    for (const kn::ResourceEntry* e : found) {
        LPSTR name = e->nameId ? MAKEINTRESOURCE(e->nameId) : const_cast<LPSTR>(e->nameText);
        // A false answer ends the listing early, yet the call still returns TRUE.
        if (!proc(module, type, name, param))
            break;
    }
    return TRUE;
}

// Strings are stored in blocks of 16, each a 2-byte length in UTF-16 units followed by the text.
// Id 100 is in block (100 >> 4) + 1 = 7, after 4 others. The result is UTF-8, and the return value
// counts its bytes without the terminator, 0 on failure.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = 0;
    HRSRC r = FindResourceA(instance, MAKEINTRESOURCE((id >> 4) + 1), RT_STRING);
    if (!r)
        return 0;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    size_t left = SizeofResource(instance, r);
    // Walks over the strings ahead of the wanted one, checking each length against what is left so
    // that a short block ends the search.
    for (UINT i = 0; i < (id & 15); ++i) {
        if (left < 2)
            return 0;
        size_t len = static_cast<size_t>(p[0] | (p[1] << 8));
        if (left - 2 < len * 2)
            return 0;
        p += 2 + len * 2;
        left -= 2 + len * 2;
    }
    if (left < 2)
        return 0;
    size_t len = static_cast<size_t>(p[0] | (p[1] << 8));
    if (left - 2 < len * 2)
        return 0;
    // Blocks keep a zero length for ids that have no string.
    if (len == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    std::string text;
    const BYTE* c = p + 2;
    for (size_t i = 0; i < len; ++i) {
        uint32_t u = c[i * 2] | (c[i * 2 + 1] << 8);
        // Joins a surrogate pair into one character: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra increment skips the second half.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < len) {
            uint32_t lo = c[i * 2 + 2] | (c[i * 2 + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        kn::AppendUtf8(text, u);
    }
    // Cut on a character boundary.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    // A first dropped byte of the form 10xxxxxx means the cut splits a character, so it moves back
    // to that character's start. A two-byte character with size 2 gives n = 1, then 0.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    HRSRC r = FindResourceA(instance, name, RT_MENU);
    if (!r)
        return nullptr;
    return kn::user::LoadMenuFromTemplate(LockResource(LoadResource(instance, r)),
                                          SizeofResource(instance, r));
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    HRSRC r = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!r)
        return nullptr;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    size_t size = SizeofResource(instance, r);
    // Stored entries are 8 bytes: flags, key, command, padding; the last has 0x80 in its flags.
    std::vector<ACCEL> entries;
    for (size_t off = 0; off + 8 <= size; off += 8) {
        WORD flags = static_cast<WORD>(p[off] | (p[off + 1] << 8));
        // The end mark 0x80 is masked off so that it does not reach the accelerator's own flags.
        ACCEL a{static_cast<BYTE>(flags & 0x7F), static_cast<WORD>(p[off + 2] | (p[off + 3] << 8)),
                static_cast<WORD>(p[off + 4] | (p[off + 5] << 8))};
        entries.push_back(a);
        // Tested after the push, since the marked entry is itself a real one.
        if (flags & 0x80)
            break;
    }
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    // Without flags the name is a resource and the bitmap comes out in the screen's format.
    return LoadBitmapImage(instance, name, 0);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
    switch (type) {
    case IMAGE_BITMAP:
        return LoadBitmapImage(instance, name, flags);
    case IMAGE_ICON:
    case IMAGE_CURSOR:
        return kn::user::LoadIconImage(instance, name, type, width, height, flags);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}
