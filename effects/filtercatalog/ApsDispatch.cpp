// Dispatch of photo filters through the photo-filter host, whose exports
// are looked up by name at every call.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/apshost/ApsHost.h"
#include "effects/filtercatalog/CatalogState.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32base/Buf32Dib.h"
#include "platform/user/Input.h"

using namespace vfcat;

namespace {

// An instance is built on the stack by the three entry points below and looks up its pointers as
// it is constructed. ApsProc gives null when the host module is not loaded, so every pointer is
// then null. The entry points check before using it: vfGetApsDefault and vfApsAction need All(),
// while vfGetApsThumb tests only action, since it passes no parameters handle.
struct Host {
    decltype(&z32Action) action = reinterpret_cast<decltype(&z32Action)>(ApsProc("z32Action"));
    decltype(&z32NewHandle) newHandle = reinterpret_cast<decltype(&z32NewHandle)>(ApsProc("z32NewHandle"));
    decltype(&z32CopyHandle) copyHandle = reinterpret_cast<decltype(&z32CopyHandle)>(ApsProc("z32CopyHandle"));
    decltype(&z32KillRecord) killRecord = reinterpret_cast<decltype(&z32KillRecord)>(ApsProc("z32KillRecord"));
    decltype(&aps32DisposeHandle) dispose =
        reinterpret_cast<decltype(&aps32DisposeHandle)>(ApsProc("aps32DisposeHandle"));
    bool All() const { return action && newHandle && copyHandle && killRecord && dispose; }
};

// The host's record of a photo-filter entry.
ApsRecord RecordOf(const VFENTRY& e) {
    ApsRecord r;
    // Cleared first so that the fields not set below reach the host as zero.
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.tag, APS_RECORD_TAG, 8);
    // For a photo filter this is the host's own number, stored by AddPhotoFilters, not the
    // position in the catalog.
    r.index = e.index;
    std::memcpy(r.name, e.name, sizeof r.name);
    std::memcpy(r.category, e.category, sizeof r.category);
    r.valid = (e.flags & VFKIND_APSVALID) ? APS_RECORD_VALID : 0;
    return r;
}

// The movable block of a locked pointer, or null.
HGLOBAL Movable(const void* p) {
    // The buffer layer takes a global handle while callers hold locked pointers, so a picture
    // outside a global block ends up as null and is refused by the callers.
    HGLOBAL h = p ? GlobalHandle(p) : nullptr;
    return h && kn::IsGlobalHandle(h) ? h : nullptr;
}

// Rows are padded to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, rounded down to 16; width 4
// gives 12 and needs no padding.
int RowBytes(int width) { return (width * 3 + 3) & ~3; }

// A result buffer's pixels into a 24-bit bitmap of its size (rows bottom up,
// padded); false when the sizes differ.
bool BufferToDib(HBUF32 buffer, BITMAPINFOHEADER* dib, int place1, int place2) {
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(buffer, &w, &h, &bpp);
    // Here bpp counts bytes per pixel. A mismatch returns false without reporting an error, unlike
    // the two failures further down.
    if (bpp != 3 || w != dib->biWidth || h != std::abs(dib->biHeight))
        return false;
    std::vector<BYTE> row, all;
    try {
        row.resize(size_t(w) * 3);
        all.resize(size_t(w) * 3 * size_t(h));
    } catch (const std::bad_alloc&) {
        Fail(1001, kModAps, place1);
        return false;
    }
    // Nothing has been written to the bitmap up to here, so a false result leaves its pixels as
    // they were.
    if (!buf32GetMem(buffer, 0, 0, w, h, all.data())) {
        Fail(1001, kModAps, place2);
        return false;
    }
    // A 24-bit picture has no colour table here; the pixels follow the header directly.
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + dib->biSize;
    for (int y = 0; y < h; ++y) {
        RGBToBGR(all.data() + size_t(y) * size_t(w) * 3, row.data(), w);
        // The buffer runs top down. With biHeight 4, buffer row 0 goes to bitmap row 3; with
        // biHeight -4 the order is kept.
        int target = dib->biHeight > 0 ? h - 1 - y : y;
        std::memcpy(bits + size_t(target) * size_t(RowBytes(w)), row.data(), row.size());
    }
    return true;
}

} // namespace

// Runs a photo filter with the given window and keeps the parameters it ends with in key 0 of the
// sequence. Returns 1 on success, 0 when a check or allocation fails, or the host's negative
// answer, in which case the whole sequence is emptied.
int vfGetApsDefault(HWND window, int id, DSKEYSEQ* seq, void* dib) {
    Host host;
    if (!host.All()) {
        Fail(4029, kModAps, 1);
        return 0;
    }
    VFENTRY* e = Entry(id);
    if (!dib || !seq || !e || !(e->flags & VFKIND_APS))
        return 0;
    HGLOBAL block = Movable(dib);
    HBUF32 source = nullptr;
    if (!block || !buf32DIBBufAlloc(&source, block)) {
        Fail(1001, kModAps, 2);
        return 0;
    }
    // The key pointer and count are reset as well, so that the caller does not go on using deleted
    // keys.
    auto empty = [&] {
        vfDeleteDsKeySeq(seq);
        seq->keys = nullptr;
        seq->keyCount = 0;
    };
    if (!seq->keys || seq->keyCount <= 0) {
        seq->keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY)));
        if (!seq->keys) {
            buf32DIBBufFree(source, &block);
            Fail(1001, kModAps, 3);
            seq->keyCount = 0;
            return 0;
        }
        seq->keyCount = 1;
    }
    ApsRecord record = RecordOf(*e);
    HANDLE parameters = nullptr;
    // Earlier options are offered to the host as starting values; without any, it gets a null
    // handle.
    if (e->optionSize > 0 && seq->keys[0].options)
        parameters = host.newHandle(S().apsContext, &record, seq->keys[0].options, e->optionSize);
    HBUF32 result = nullptr;
    int r = host.action(S().apsContext, &record, window, 4, parameters, 2, source, nullptr,
                        reinterpret_cast<void**>(&result), nullptr);
    if (r >= 0) {
        // The filter's parameters go into a new record for key 0.
        kn::FreeLocked(seq->keys[0].options);
        seq->keys[0].options = nullptr;
        int size = host.copyHandle(S().apsContext, &record, &seq->keys[0].options);
        // The size is kept in the catalog entry, because the next call reads options of that
        // length from the sequence.
        e->optionSize = size > 0 ? size : 0;
        host.killRecord(S().apsContext, &record);
        r = 1;
    } else {
        empty();
    }
    host.dispose(parameters);
    if (result)
        buf32Free(result);
    buf32DIBBufFree(source, &block);
    return r;
}

// Applies a photo filter to srcDib and writes the pixels into dstDib. Returns 1 when they were
// written, 5800 when the target does not fit the source, 0 on other failures, and the host's
// negative answer unchanged. The caller keeps ownership of both pictures and of the options.
int vfApsAction(void* srcDib, BITMAPINFOHEADER* dstDib, int id, int optionSize, void* options) {
    Host host;
    if (!host.All()) {
        Fail(4029, kModAps, 9);
        return 0;
    }
    VFENTRY* e = Entry(id);
    auto* src = static_cast<BITMAPINFOHEADER*>(srcDib);
    // The target must be a 24-bit picture of the source's size.
    if (!src || !dstDib || dstDib->biBitCount != 24 || dstDib->biWidth != src->biWidth ||
        std::abs(dstDib->biHeight) != std::abs(src->biHeight)) {
        Fail(3200, kModAps, 10);
        return 5800;
    }
    HGLOBAL block = Movable(srcDib);
    HBUF32 source = nullptr;
    // The buffer is allocated last in this chain, so a failed check leaves nothing to release.
    if (!block || !e || !(e->flags & VFKIND_APS) || !buf32DIBBufAlloc(&source, block)) {
        Fail(3200, kModAps, 11);
        return 0;
    }
    ApsRecord record = RecordOf(*e);
    HANDLE parameters = optionSize > 0 && options ? host.newHandle(S().apsContext, &record, options, optionSize) : nullptr;
    HBUF32 result = nullptr;
    int r = host.action(S().apsContext, &record, GetActiveWindow(), 2, parameters, 2, source, nullptr,
                        reinterpret_cast<void**>(&result), nullptr);
    if (r >= 0 && result)
        r = BufferToDib(result, dstDib, 15, 16) ? 1 : 0;
    host.dispose(parameters);
    if (result)
        buf32Free(result);
    buf32DIBBufFree(source, &block);
    return r;
}

// Filters the picture in place: dib is both the source and the target, and its pixels change only
// when 1 is returned. It takes the entry itself, not an id.
int vfGetApsThumb(VFENTRY* entry, BITMAPINFOHEADER* dib) {
    Host host;
    if (!host.action) {
        Fail(4029, kModAps, 4);
        return 0;
    }
    if (!entry || !dib || dib->biBitCount != 24 || dib->biWidth <= 0 || dib->biHeight == 0)
        return 0;
    // The filter runs over a movable copy of the picture.
    size_t bytes = dib->biSize + size_t(RowBytes(dib->biWidth)) * size_t(std::abs(dib->biHeight));
    void* copy = kn::AllocLocked(bytes, false);
    if (!copy) {
        Fail(1001, kModAps, 5);
        return 0;
    }
    std::memcpy(copy, dib, bytes);
    HGLOBAL block = GlobalHandle(copy);
    HBUF32 source = nullptr;
    if (!buf32DIBBufAlloc(&source, block)) {
        kn::FreeLocked(copy);
        Fail(1001, kModAps, 6);
        return 0;
    }
    HWND main = GetActiveWindow();
    ApsRecord record = RecordOf(*entry);
    HBUF32 result = nullptr;
    int r = host.action(S().apsContext, &record, main, 2, nullptr, 2, source, nullptr,
                        reinterpret_cast<void**>(&result), nullptr);
    int made = r >= 0 && result && BufferToDib(result, dib, 7, 8) ? 1 : 0;
    if (result)
        buf32Free(result);
    // The buffer was made from the copy's block, so it goes before the copy is freed.
    buf32DIBBufFree(source, &block);
    kn::FreeLocked(copy);
    return made;
}
