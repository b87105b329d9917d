// The filter gallery: a gallery file with one folder per filter category and
// one item per filter (its thumbnail, preview film and item data), plus a
// "Custom" folder for the user's own settings. Opening it keeps it in step
// with the catalog: items of vanished plug-ins go, changed ones are drawn
// again and new ones are added.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/filtercatalog/CatalogState.h"
#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Resources.h"
#include "platform/suite/z32comm/CommonText.h"

using namespace vfcat;

namespace {

constexpr const char* kGalleryFile = "VDFilter.rsf";
constexpr const char* kGalleryTitle = "Video Filter";
constexpr const char* kCustom = "Custom";
constexpr DWORD kGalleryRights = 4130;
constexpr DWORD kFolderRights = 4128;
constexpr DWORD kCustomRights = 588007;
// Folders of user items: the synchronisation leaves them alone.
constexpr DWORD kUserFolderBit = 0x8000;
constexpr int kThumbResource = 3721;
constexpr int kThumbWidth = 80;
constexpr int kThumbHeight = 60;

struct Unmatched {
    CString path;
    DWORD number;
};

struct GalleryState {
    unsigned long video = 0;
    bool identify = false;
    std::vector<Unmatched> unmatched;
};

GalleryState& G() {
    static GalleryState state;
    return state;
}

bool IsAudio(const VFENTRY& e) {
    return (e.flags & VFKIND_AUDIO) != 0;
}

void SetThumbHeader(BITMAPINFOHEADER* h, int bits) {
    std::memset(h, 0, sizeof *h);
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = kThumbWidth;
    h->biHeight = kThumbHeight;
    h->biPlanes = 1;
    h->biBitCount = WORD(bits);
    h->biCompression = BI_RGB;
    h->biSizeImage = DWORD(((kThumbWidth * bits + 31) / 32) * 4 * kThumbHeight);
    h->biClrUsed = bits == 8 ? 256 : 0;
}

// The photo filter's thumbnail: the sample picture, run through the filter
// when its thumbnail flags say so, turned to 8 bits.
bool PhotoThumbnail(VFENTRY& entry, BITMAPINFOHEADER* thumb) {
    HMODULE module = kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfOpenGallery));
    HRSRC found = FindResourceA(module, MAKEINTRESOURCE(kThumbResource), RT_BITMAP);
    if (!found) {
        Fail(3002, kModPack, 1);
        return false;
    }
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) {
        Fail(3002, kModPack, 2);
        return false;
    }
    const auto* sample = static_cast<const BITMAPINFOHEADER*>(LockResource(loaded));
    BITMAPINFOHEADER h24;
    SetThumbHeader(&h24, 24);
    const size_t bytes = sizeof h24 + h24.biSizeImage;
    if (!sample || SizeofResource(module, found) < bytes || sample->biWidth != kThumbWidth ||
        sample->biHeight != kThumbHeight || sample->biBitCount != 24 || sample->biSize != sizeof h24) {
        Fail(3002, kModPack, 3);
        return false;
    }
    auto* work = static_cast<BITMAPINFOHEADER*>(kn::AllocLocked(bytes, false));
    if (!work) {
        Fail(1001, kModPack, 4);
        return false;
    }
    std::memcpy(work, sample, bytes);
    bool ok = !(entry.infoFlags & VFTHUMB_RUN) || vfGetApsThumb(&entry, work);
    if (ok && !To8Bits(work, thumb)) {
        Fail(1001, kModPack, 6);
        ok = false;
    }
    kn::FreeLocked(work);
    return ok;
}

// The 8-bit thumbnail of an entry and, for a video filter, its film (a block
// of std::malloc, or null). False when the entry has no thumbnail.
bool Thumbnail(VFENTRY& entry, BITMAPINFOHEADER* thumb, BYTE** film, UINT* filmSize) {
    *film = nullptr;
    *filmSize = 0;
    if ((entry.flags & VFKIND_OWNFILM) && !(entry.flags & VFKIND_APS)) {
        void* frames = nullptr;
        int size = 0;
        if (!vfGetPluginPreview(&entry, thumb, &frames, &size))
            return false;
        if (frames && size > 0) {
            // The gallery frees what it is given with std::free.
            *film = static_cast<BYTE*>(std::malloc(size_t(size)));
            if (*film) {
                std::memcpy(*film, frames, size_t(size));
                *filmSize = UINT(size);
            }
        }
        if (frames)
            kn::FreeLocked(frames);
        return true;
    }
    if (entry.flags & VFKIND_APS)
        return PhotoThumbnail(entry, thumb);
    return false;
}

constexpr UINT ThumbBytes() {
    return sizeof(BITMAPINFOHEADER) + 256 * 4 + ((kThumbWidth * 8 + 31) / 32) * 4 * kThumbHeight;
}
static_assert(ThumbBytes() == 5864, "a gallery thumbnail is 5,864 bytes");

// Gives the item the entry's thumbnail (its cache) and film; false (item
// unchanged) when the entry has none or memory is short.
bool Draw(VFENTRY& entry, CZItem* item, int place) {
    auto* thumb = static_cast<BITMAPINFOHEADER*>(std::calloc(1, ThumbBytes()));
    if (!thumb) {
        Fail(1001, kModPlugin, place);
        return false;
    }
    SetThumbHeader(thumb, 8);
    BYTE* film = nullptr;
    UINT filmSize = 0;
    if (!Thumbnail(entry, thumb, &film, &filmSize)) {
        std::free(thumb);
        return false;
    }
    if (film) {
        item->GetAttrib() = 1;
        item->ChangeFilm(film, filmSize, ThumbBytes());
    } else if (item->GetFilm()) {
        item->GetAttrib() &= ~1u;
        item->ChangeFilm(nullptr, 0, 0);
    }
    item->SetItemType(HW_ITEMTYPE_VIDEO_FILTER);
    item->ChangeCache(thumb, ThumbBytes());
    return true;
}

// The 44-byte item data of a catalog item (a block of std::malloc).
BYTE* CatalogItemData(int index) {
    const VFENTRY* e = Entry(index);
    BYTE* data = static_cast<BYTE*>(std::calloc(1, VFITEMDATA_PACKED));
    if (!data || !e)
        return data;
    int32_t words[2] = {index + 1, e->optionSize};
    std::memcpy(data, words, sizeof words);
    std::memcpy(data + 8, e->refName, sizeof e->refName);
    return data;
}

// Makes an item for the entry with the data block (taken over, freed on
// failure) and adds it: a catalog item into its category folder within the
// caller's add batch, a custom item into `folder` or, with none, into the
// folder the user picks. 1 when the gallery took the item.
int AddEntryItem(unsigned long gallery, unsigned long batch, int index, BYTE* data, UINT size, const char* name,
                 CZFolder* folder, bool custom) {
    VFENTRY* e = Entry(index);
    if (!data) {
        Fail(1001, kModPlugin, 19);
        return 0;
    }
    CZItem* item = nullptr;
    if (e) {
        try {
            item = new CZItem;
        } catch (CMemoryException* x) {
            x->Delete();
        }
    }
    if (!item) {
        if (e)
            Fail(1001, kModPlugin, 19);
        std::free(data);
        return 0;
    }
    if (!Draw(*e, item, 20)) {
        delete item;
        std::free(data);
        return 0;
    }
    item->ChangeBlackBox(data, size);
    item->GetItemName() = name;
    if (!custom) {
        CreateFolder(gallery, e->category, HW_ITEMTYPE_VIDEO_FILTER, kFolderRights, 0);
        if (AddItemEx(batch, e->category, item))
            return 1;
        delete item;
        return 0;
    }
    if (!folder)
        return AddItemToHW(gallery, nullptr, item, const_cast<char*>(kCustom), 0, nullptr) == 1 ? 1 : 0;
    if (!folder->AddItem(item, 1)) {
        delete item;
        return 0;
    }
    auto* g = reinterpret_cast<CZGallery*>(gallery);
    SaveGalleryFile(g, folder);
    ReloadGallery(gallery);
    return 1;
}

// A new gallery: "Custom" and one folder per category, sorted by name.
bool Build(unsigned long g) {
    std::vector<std::pair<std::string, int>> folders;
    for (size_t i = 0; i < S().categories.size(); ++i)
        folders.emplace_back(S().categories[i], int(i));
    folders.emplace_back(kCustom, -1);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    bool ok = true;
    for (const auto& [name, index] : folders) {
        if (index < 0) {
            ok = CreateFolder(g, kCustom, HW_ITEMTYPE_VIDEO_FILTER, kCustomRights, 0) && ok;
            continue;
        }
        std::vector<int> members;
        for (int i = 0; i < S().catalog->count; ++i) {
            const VFENTRY& e = VfCatalogEntries(S().catalog)[i];
            if (!IsAudio(e) && name == e.category)
                members.push_back(i);
        }
        std::stable_sort(members.begin(), members.end(), [](int a, int b) {
            return std::strcmp(Entry(a)->name, Entry(b)->name) < 0;
        });
        unsigned long batch = AddItemExBegin(g);
        CreateFolder(g, name.c_str(), HW_ITEMTYPE_VIDEO_FILTER, kFolderRights, 0);
        for (int i : members) {
            AddEntryItem(g, batch, i, CatalogItemData(i), VFITEMDATA_PACKED, Entry(i)->name, nullptr, false);
            Entry(i)->flags &= ~VFSTATE_NEW;
        }
        AddItemExEnd(batch, 0);
    }
    return ok;
}

// Brings a loaded gallery in step with the catalog; true when entries of
// vanished plug-ins were removed from the catalog.
bool Synchronise(unsigned long g) {
    // Without the host's callback no item can be told apart: the gallery and
    // the catalog stay as they are rather than drift apart.
    if (!GetGlobalProc())
        return false;
    GalleryState& gs = G();
    gs.unmatched.clear();
    gs.identify = true;
    EnumerateAllItems(g);
    gs.identify = false;

    std::vector<int> missing, changed, added;
    for (int i = 0; i < S().catalog->count; ++i) {
        VFENTRY& e = VfCatalogEntries(S().catalog)[i];
        if (IsAudio(e))
            continue;
        if (e.flags & VFSTATE_MISSING) {
            missing.push_back(i);
        } else if (e.flags & VFSTATE_CHANGED) {
            changed.push_back(i);
        } else if (e.flags & VFSTATE_NEW) {
            added.push_back(i);
            e.flags &= ~VFSTATE_NEW;
        }
    }
    if (missing.empty() && changed.empty() && added.empty() && gs.unmatched.empty())
        return false;
    // Items of missing and changed entries are marked with their ids.
    EnumerateAllItems(g);

    if (!gs.unmatched.empty()) {
        unsigned long batch = DeleteItemExBegin(g);
        for (const Unmatched& u : gs.unmatched)
            DeleteItemEx2(batch, u.path, u.number);
        DeleteItemExEnd(batch, 0);
        gs.unmatched.clear();
    }
    if (!missing.empty()) {
        unsigned long batch = DeleteItemExBegin(g);
        for (int i : missing)
            while (DeleteItemEx(batch, Entry(i)->category, i + 1)) {
            }
        DeleteItemExEnd(batch, 0);
        RemoveEntries(missing);
    }
    // Entries after the removed ones moved down.
    auto moved = [&](int i) {
        return i - int(std::lower_bound(missing.begin(), missing.end(), i) - missing.begin());
    };
    if (!changed.empty()) {
        unsigned long batch = UpdateItemExBegin(g);
        for (int old : changed) {
            int now = moved(old);
            VFENTRY* e = Entry(now);
            CZItem* item = UpdateItemEx(batch, e->category, old + 1);
            if (!item)
                continue;
            item->GetItemId() = 0;
            // The item data follows the entry: its id and, since a changed
            // plug-in may have changed it, its option size.
            auto* data = static_cast<int32_t*>(item->GetBlackBox());
            if (data && item->GetBlackBoxSize() == VFITEMDATA_PACKED) {
                data[0] = now + 1;
                data[1] = e->optionSize;
            }
            Draw(*e, item, 21);
            item->SetModified(1);
        }
        UpdateItemExEnd(batch, nullptr, 0);
    }
    if (!added.empty()) {
        unsigned long batch = AddItemExBegin(g);
        for (int old : added) {
            int now = moved(old);
            AddEntryItem(g, batch, now, CatalogItemData(now), VFITEMDATA_PACKED, Entry(now)->name, nullptr, false);
        }
        AddItemExEnd(batch, 0);
    }
    return !missing.empty();
}

// Whether the gallery is still one of the document's.
bool IsOpen(unsigned long g) {
    CZGalleryDoc* doc = FindGalleryDoc();
    return g && doc && doc->GetGalleries().Find(reinterpret_cast<CZGallery*>(g));
}

} // namespace

namespace vfcat {

void ForgetGallery() {
    G() = GalleryState{};
}

} // namespace vfcat

unsigned long vfOpenGallery(unsigned long* galleryOut) {
    if (galleryOut)
        *galleryOut = 0;
    if (!S().catalog) {
        Fail(3200, kModPlugin, 22);
        return 0;
    }
    char temp[MAX_PATH] = {};
    z32GetQuarroTempDir(temp);
    std::string path = temp;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kGalleryFile;

    unsigned long g = 0;
    if (!S().newGallery && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        g = LoadGallery(path.c_str());
        if (g) {
            G().video = g;
            if (Synchronise(g))
                RewriteCache();
        }
    }
    if (!g) {
        g = CreateGallery(kGalleryTitle, path.c_str(), HW_ITEMTYPE_VIDEO_FILTER, kGalleryRights, 0);
        if (!g || !Build(g))
            return 0;
        G().video = g;
        S().newGallery = false;
    }
    if (galleryOut)
        *galleryOut = g;
    return g;
}

int vfIdentify(unsigned long, CZItem* item, CZFolder* folder) {
    if (!item || !folder || !S().catalog || (folder->GetTrusty() & kUserFolderBit))
        return 1;
    const DWORD type = item->GetItemType();
    const char* category = folder->GetFolderName();
    const char* name = item->GetItemName();
    int found = -1;
    for (int i = 0; i < S().catalog->count && found < 0; ++i) {
        const VFENTRY& e = VfCatalogEntries(S().catalog)[i];
        if ((type == HW_ITEMTYPE_VIDEO_FILTER && IsAudio(e)) || (type == HW_ITEMTYPE_AUDIO_FILTER && !IsAudio(e)))
            continue;
        if (std::strcmp(e.category, category) == 0 && std::strcmp(e.name, name) == 0)
            found = i;
    }
    if (G().identify) {
        if (found >= 0) {
            VFENTRY& e = VfCatalogEntries(S().catalog)[found];
            if (e.flags & (VFKIND_APS | VFKIND_APSVALID)) {
                // A second item of the same photo filter has no entry of its own.
                if (e.flags & VFSTATE_NEW)
                    e.flags &= ~VFSTATE_NEW;
                else
                    found = -1;
            }
        }
        if (found < 0)
            G().unmatched.push_back({GenerateFolderPath2(folder), item->GetNumber()});
        return 1;
    }
    if (found >= 0) {
        VFENTRY& e = VfCatalogEntries(S().catalog)[found];
        if (e.flags & (VFSTATE_MISSING | VFSTATE_CHANGED)) {
            // Every item starts with id 0, so the mark is the index + 1.
            item->GetItemId() = DWORD(found + 1);
            item->SetModified(1);
            e.flags &= ~VFSTATE_CHANGED;
        }
    }
    return 1;
}

int vfAddHWItem(int id, const char* name, void* data, int dataSize, CZFolder* folder) {
    unsigned long g = G().video;
    if (!Entry(id) || !name || !data || dataSize <= 0 || !IsOpen(g)) {
        Fail(3200, kModPlugin, 23);
        return 0;
    }
    if (folder && (folder->GetFileRoot() != reinterpret_cast<CZFolder*>(g) ||
                   !folder->CanMatchAdopt(HW_ITEMTYPE_VIDEO_FILTER))) {
        Fail(3200, kModPlugin, 24);
        return 0;
    }
    BYTE* block = static_cast<BYTE*>(std::malloc(size_t(dataSize)));
    if (block)
        std::memcpy(block, data, size_t(dataSize));
    return AddEntryItem(g, 0, id, block, UINT(dataSize), name, folder, true);
}
