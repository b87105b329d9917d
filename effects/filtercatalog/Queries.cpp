// The catalog's queries: categories, filters by kind and category, names.

#include <cstring>

#include "effects/filtercatalog/CatalogState.h"
#include "platform/base/Strings.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Resources.h"

using namespace vfcat;

namespace {

// The whole of kindMask must be set in the entry's flags, so a mask of 0 accepts every kind and
// leaves the choice to the category alone.
bool Matches(const VFENTRY& e, unsigned kindMask, int category) {
    return (e.flags & kindMask) == kindMask && e.categoryIndex == category;
}

// Copies text into dst when it fits with its terminator.
int CopyIfFits(const char* text, char* dst, int dstSize, int place) {
    int length = int(std::strlen(text));
    // strlen leaves out the terminator, so a buffer of 16 bytes takes at most 15 characters. A
    // longer text is refused with error 3200 and dst stays untouched; nothing is cut short.
    if (!dst || length >= dstSize) {
        Fail(3200, kModQuery, place);
        return 0;
    }
    std::memcpy(dst, text, size_t(length) + 1);
    return 1;
}

} // namespace

int vfGetNumOfCategory() {
    return int(S().categories.size());
}

int vfGetNextCategoryName(char* dst, int restart) {
    State& s = S();
    if (restart)
        s.categoryCursor = 0;
    if (s.categoryCursor < 0 || s.categoryCursor >= int(s.categories.size()))
        return 0;
    const std::string& name = s.categories[size_t(s.categoryCursor)];
    // Asking for the length does not move the cursor, so the next call with a buffer copies this
    // same name. The buffer needs one byte more than the length returned here.
    if (!dst)
        return int(name.size());
    std::memcpy(dst, name.c_str(), name.size() + 1);
    return s.categoryCursor++;
}

int vfGetNumOfFilter(unsigned kindMask, int category) {
    if (!S().catalog)
        return 0;
    // -1 stands for the whole catalog, and kindMask plays no part in that count.
    if (category == -1)
        return S().catalog->count;
    int n = 0;
    for (int i = 0; i < S().catalog->count; ++i)
        if (Matches(VfCatalogEntries(S().catalog)[i], kindMask, category))
            ++n;
    return n;
}

int vfGetNextFilterName(char* dst, unsigned kindMask, int category, int restart) {
    State& s = S();
    if (restart)
        s.filterCursor = 0;
    if (!s.catalog)
        return -1;
    // The cursor is an index into the whole catalog and lives in the shared state. A call with
    // another mask or category but without restart therefore goes on from where the last one
    // stopped.
    while (s.filterCursor < s.catalog->count &&
           !Matches(VfCatalogEntries(s.catalog)[s.filterCursor], kindMask, category))
        ++s.filterCursor;
    if (s.filterCursor >= s.catalog->count)
        return -1;
    const VFENTRY& e = VfCatalogEntries(s.catalog)[s.filterCursor];
    if (!dst)
        return int(std::strlen(e.name));
    std::strcpy(dst, e.name);
    // The result is the entry's index, which is also the id the other queries take. A match at
    // index 4 returns 4 and leaves the cursor at 5.
    return s.filterCursor++;
}

// Case is ignored and the first match in catalog order wins. A null name, an absent catalog and an
// unknown name all record 3200 and give -1.
int vfGetFilterIDByRefName(const char* refName) {
    if (refName && S().catalog)
        for (int i = 0; i < S().catalog->count; ++i)
            if (_stricmp(VfCatalogEntries(S().catalog)[i].refName, refName) == 0)
                return i;
    Fail(3200, kModQuery, 1);
    return -1;
}

int vfGetNameByFilterID(int id, char* dst, int dstSize, int wantCategory) {
    const VFENTRY* e = Entry(id);
    if (!e) {
        Fail(3200, kModQuery, 2);
        return 0;
    }
    return CopyIfFits(wantCategory ? e->category : e->name, dst, dstSize, 3);
}

int vfGetRefNameByFilterID(int id, char* dst, int dstSize) {
    const VFENTRY* e = Entry(id);
    if (!e) {
        Fail(3200, kModQuery, 4);
        return 0;
    }
    return CopyIfFits(e->refName, dst, dstSize, 5);
}

int vfIsAps(int id) {
    const VFENTRY* e = Entry(id);
    if (!e) {
        Fail(3200, kModQuery, 6);
        return 0;
    }
    // The result is the masked flag itself, so callers should test it against zero and not against
    // 1.
    return int(e->flags & VFKIND_APS);
}

int vfGetOptionSize(int id) {
    const VFENTRY* e = Entry(id);
    if (!e) {
        Fail(3200, kModQuery, 8);
        // An option size of 0 is valid, so failure needs a value of its own.
        return -1;
    }
    return e->optionSize;
}

// The id is not checked, as callers expect; a bad one gives null here.
const char* vfGetMenuItem(int id) {
    const VFENTRY* e = Entry(id);
    return e ? e->menuText : nullptr;
}

const char* vfGetMenuGroup(int id) {
    const VFENTRY* e = Entry(id);
    return e ? e->categoryMenu : nullptr;
}

int vfGetVideoSample(void** outDib) {
    if (!outDib)
        return 0;
    HMODULE module = kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfGetVideoSample));
    HRSRC found = FindResourceA(module, MAKEINTRESOURCE(3722), RT_BITMAP);
    if (!found) {
        Fail(3002, kModQuery, 10);
        return 0;
    }
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) {
        Fail(3002, kModQuery, 11);
        return 0;
    }
    const void* data = LockResource(loaded);
    DWORD size = SizeofResource(module, found);
    if (!data || size < sizeof(BITMAPINFOHEADER)) {
        Fail(3002, kModQuery, 12);
        return 0;
    }
    // The resource's memory belongs to the module, so the caller gets a block of its own from
    // kn::AllocLocked. outDib is written only once the copy is complete.
    void* copy = kn::AllocLocked(size, false);
    if (!copy) {
        Fail(1001, kModQuery, 13);
        return 0;
    }
    std::memcpy(copy, data, size);
    *outDib = copy;
    return 1;
}
