// Enhanced metafiles: loading with every size checked, enumeration with
// the picture's frame mapped onto a rectangle, and playback of the records
// that keep or use the DC's state.

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Metafile.h"
#include "platform/gdi/MetafileData.h"

using namespace kn;

namespace kn {

// Walks the records and returns the offset just past EMR_EOF, or 0 when the buffer is null, too
// short or inconsistent. A 108-byte header record followed by a 20-byte EMR_EOF gives 128. The
// walk starts at offset 0, so the header's own size passes the same tests as the other records.
// EnumEnhMetaFile later steps through the stored bytes by record size without testing it again, so
// it depends on this check having passed.
size_t CheckEnhMetaFile(const BYTE* bits, size_t size) {
    if (!bits || size < sizeof(ENHMETAHEADER))
        return 0;
    ENHMETAHEADER h;
    std::memcpy(&h, bits, sizeof h);
    // nHandles counts slot 0 too; writers that create no object may leave
    // it 0, which reads as a table of that one slot.
    if (h.iType != EMR_HEADER || h.dSignature != ENHMETA_SIGNATURE)
        return 0;
    // A buffer longer than nBytes is accepted and its tail ignored. nBytes must cover the whole
    // structure, because SetEnhMetaFileBits keeps that many bytes and EnumEnhMetaFile copies a
    // full ENHMETAHEADER out of them.
    if (h.nBytes > size || h.nBytes < sizeof h || h.nSize < sizeof h)
        return 0;
    size_t at = 0;
    DWORD lastType = 0;
    while (at < h.nBytes) {
        // A record starts with a 4-byte type and a 4-byte size. The subtraction cannot wrap,
        // because the loop condition holds at below nBytes here.
        if (h.nBytes - at < 8)
            return 0;
        DWORD type, recSize;
        std::memcpy(&type, bits + at, 4);
        std::memcpy(&recSize, bits + at + 4, 4);
        // A size of 0 would keep the walk on the same record for good. Comparing with the bytes
        // that are left keeps at from passing nBytes.
        if (recSize < 8 || recSize % 4 != 0 || recSize > h.nBytes - at)
            return 0;
        lastType = type;
        at += recSize;
        if (type == EMR_EOF)
            break;
    }
    // The loop also ends when the records use up nBytes exactly. Without an end record as the last
    // one, the data counts as cut off.
    if (lastType != EMR_EOF)
        return 0;
    return at;
}

} // namespace kn

namespace {

std::shared_ptr<EnhMetaFileObject> LookupEmf(HENHMETAFILE handle) {
    return LookupGdiAs<EnhMetaFileObject>(reinterpret_cast<HGDIOBJ>(handle));
}

// A record's fields, read only inside its size.
struct Rec {
    const BYTE* p;
    size_t size;
    // Written as a subtraction so that a large off or n cannot wrap around. With size 28, Has(24,
    // 4) holds and Has(28, 4) does not. The readers below do no checking of their own, so a
    // successful Has or an equal bound must come before them.
    bool Has(size_t off, size_t n) const { return off <= size && n <= size - off; }
    // Copied with memcpy because a record's address need not be aligned for the type being read.
    int32_t I(size_t off) const {
        int32_t v;
        std::memcpy(&v, p + off, 4);
        return v;
    }
    uint32_t U(size_t off) const { return static_cast<uint32_t>(I(off)); }
    float F(size_t off) const {
        float v;
        std::memcpy(&v, p + off, 4);
        return v;
    }
    int16_t S(size_t off) const {
        int16_t v;
        std::memcpy(&v, p + off, 2);
        return v;
    }
    POINT Point(size_t off) const { return POINT{I(off), I(off + 4)}; }
    // The 16-bit coordinates are signed: the bytes FF FF read as -1, not 65535.
    POINT Point16(size_t off) const { return POINT{S(off), S(off + 2)}; }
    RECT Rect(size_t off) const { return RECT{I(off), I(off + 4), I(off + 8), I(off + 12)}; }
};

// The point array of a POLY* record: count at 24, points from 28.
bool ReadPoints(const Rec& r, bool small, std::vector<POINT>& out) {
    if (!r.Has(24, 4))
        return false;
    // Has(24, 4) has shown that size is at least 28, so the subtraction below cannot wrap. The
    // count is tested before resize, which keeps a false count from causing a huge allocation: a
    // 44-byte record has room for (44 - 28) / 4 = 4 small points or 2 large ones.
    uint64_t n = r.U(24);
    size_t each = small ? 4 : 8;
    if (n > (r.size - 28) / each)
        return false;
    out.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i)
        out[i] = small ? r.Point16(28 + i * each) : r.Point(28 + i * each);
    return true;
}

// POLYPOLY* records: polygon count at 24, point count at 28, the counts,
// then the points; the counts must sum to the point count.
bool ReadPolyPoints(const Rec& r, bool small, std::vector<DWORD>& counts, std::vector<POINT>& points) {
    if (!r.Has(24, 8))
        return false;
    uint64_t polys = r.U(24), n = r.U(28);
    if (polys > (r.size - 32) / 4)
        return false;
    // The points start where the counts end, so the number of polygons must be bounded first. In a
    // 60-byte record with 2 polygons, the points begin at 32 + 8 = 40, and the 20 bytes left hold
    // at most 5 small points; counts of 2 and 3 then match.
    size_t pointsAt = 32 + static_cast<size_t>(polys) * 4;
    size_t each = small ? 4 : 8;
    if (n > (r.size - pointsAt) / each)
        return false;
    // Summed in 64 bits so that large 32-bit counts cannot wrap to a matching total. The drawing
    // calls walk the points by these counts, and a larger sum would take them past the end of the
    // array.
    uint64_t sum = 0;
    counts.resize(static_cast<size_t>(polys));
    for (size_t i = 0; i < polys; ++i) {
        counts[i] = r.U(32 + i * 4);
        sum += counts[i];
    }
    if (sum != n)
        return false;
    points.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i)
        points[i] = small ? r.Point16(pointsAt + i * each) : r.Point(pointsAt + i * each);
    return true;
}

bool ReadPolyDraw(const Rec& r, bool small, std::vector<POINT>& points, std::vector<BYTE>& types) {
    if (!r.Has(24, 4))
        return false;
    uint64_t n = r.U(24);
    size_t each = small ? 4 : 8;
    // A point here costs its coordinates plus one type byte, and the type bytes follow after the
    // whole point array. A 64-byte record with small points thus holds at most 36 / 5 = 7 of them.
    if (n > (r.size - 28) / (each + 1))
        return false;
    points.resize(static_cast<size_t>(n));
    types.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i)
        points[i] = small ? r.Point16(28 + i * each) : r.Point(28 + i * each);
    std::memcpy(types.data(), r.p + 28 + n * each, static_cast<size_t>(n));
    return true;
}

// Slot 0 holds the metafile's own handle, so records may not create, select or delete an object
// there.
bool ValidObjectIndex(DWORD index, UINT handles) {
    return index >= 1 && index < handles;
}

// Stores a new object in the table, deleting an object the slot still held.
void Store(HANDLETABLE* table, DWORD index, HGDIOBJ object) {
    // The table owns the objects in slots 1 and up. A replaced object would be out of reach of the
    // clean-up at the end of EnumEnhMetaFile, so it is deleted here. The index must already have
    // passed ValidObjectIndex.
    if (table->objectHandle[index])
        DeleteObject(table->objectHandle[index]);
    table->objectHandle[index] = object;
}

// Plays EMR_RESTOREDC by turning the record's number into an absolute level on the DC's stack, and
// refuses levels that the caller of the playback had saved.
BOOL PlayRestore(HDC handle, int relative) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // A negative number counts back from the newest state, a positive one up from the start of
    // this playback. With 5 states saved and a base of 2, -1 gives level 5 and 1 gives level 3,
    // while -4 gives level 2 and is refused. Zero yields the base itself and is refused too.
    int level = relative < 0 ? count + 1 + relative : static_cast<int>(dc->playbackBase) + relative;
    // A metafile cannot restore the states saved before its playback.
    if (level <= static_cast<int>(dc->playbackBase) || level > count)
        return FALSE;
    // The playback transform belongs to the running enumeration and not to the metafile's state,
    // so the current one is put back whatever the restored state held.
    XFORM playback = dc->attr.playback;
    BOOL ok = RestoreDC(handle, level);
    dc->attr.playback = playback;
    return ok;
}

bool Invertible(const XFORM& x) {
    // A transform with a zero determinant flattens the plane and has no inverse. The products are
    // taken in double, where the product of two floats neither overflows nor vanishes. The finite
    // test comes first because a NaN determinant would compare as unequal to 0.
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
           std::isfinite(x.eDx) && std::isfinite(x.eDy) &&
           static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21 != 0;
}

XFORM ReadXform(const Rec& r, size_t off) {
    return XFORM{r.F(off), r.F(off + 4), r.F(off + 8), r.F(off + 12), r.F(off + 16), r.F(off + 20)};
}

} // namespace

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bits) {
    size_t n = CheckEnhMetaFile(bits, size);
    if (!n)
        return nullptr;
    auto mf = std::make_shared<EnhMetaFileObject>();
    ENHMETAHEADER h;
    std::memcpy(&h, bits, sizeof h);
    // Keeps the nBytes that the header states, not the size passed in, so bytes after the metafile
    // are dropped. The object has its own copy and the caller may free the buffer.
    mf->bytes.assign(bits, bits + h.nBytes);
    return reinterpret_cast<HENHMETAFILE>(RegisterGdiObject(mf));
}

HENHMETAFILE GetEnhMetaFileA(LPCSTR path) {
    if (!path)
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    size_t got;
    // Reading stops at the end of the file and on a read error alike. A file cut short this way
    // has fewer bytes than its header states, and CheckEnhMetaFile refuses it. An empty file
    // arrives there with size 0 and gives a null handle as well.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + got > 0x7FFFFFFF) {
            std::fclose(file);
            return nullptr;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

UINT GetEnhMetaFileBits(HENHMETAFILE handle, UINT size, BYTE* bits) {
    auto mf = LookupEmf(handle);
    if (!mf)
        return 0;
    // A null buffer asks for the size needed. Otherwise a short buffer receives the first part of
    // the metafile, and the result tells how many bytes were copied.
    UINT n = static_cast<UINT>(mf->bytes.size());
    if (!bits)
        return n;
    UINT copy = std::min(n, size);
    std::memcpy(bits, mf->bytes.data(), copy);
    return copy;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE handle, UINT size, ENHMETAHEADER* header) {
    auto mf = LookupEmf(handle);
    if (!mf)
        return 0;
    // The size field of the first record is the header's full length, which may exceed
    // ENHMETAHEADER when a description follows it. The load check has shown that this many bytes
    // are stored.
    DWORD headerSize;
    std::memcpy(&headerSize, mf->bytes.data() + 4, 4);
    if (!header)
        return headerSize;
    UINT copy = std::min<UINT>(headerSize, size);
    std::memcpy(header, mf->bytes.data(), copy);
    return copy;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE handle) {
    if (!LookupEmf(handle))
        return FALSE;
    return UnregisterGdiObject(reinterpret_cast<HGDIOBJ>(handle)) ? TRUE : FALSE;
}

// Hands the records to proc in file order until it returns 0 or EMR_EOF has been passed on. The DC
// may be null, in which case no state is saved or mapped. With a DC, its state is saved first and
// restored at the end, also when proc stops early. The result is FALSE if proc stopped the run or
// if a handle or the procedure is missing.
BOOL EnumEnhMetaFile(HDC handle, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data, const RECT* rect) {
    auto mf = LookupEmf(metafile);
    if (!mf || !proc)
        return FALSE;
    const std::vector<BYTE> bytes = mf->bytes; // the records stay while the procedure runs
    ENHMETAHEADER h;
    std::memcpy(&h, bytes.data(), sizeof h);
    auto dc = handle ? LookupDC(handle) : nullptr;
    if (handle && !dc)
        return FALSE;

    std::vector<HGDIOBJ> table(std::max<size_t>(h.nHandles, 1), nullptr);
    table[0] = reinterpret_cast<HGDIOBJ>(metafile);
    int saved = 0;
    size_t oldBase = 0;
    if (dc) {
        saved = SaveDC(handle);
        // The level of the state just saved becomes the floor that PlayRestore enforces. The
        // former floor is kept for a playback that this one runs inside of.
        oldBase = dc->playbackBase;
        dc->playbackBase = dc->saved.size();
        if (rect) {
            // The frame (0.01 mm) in the reference device's pixels, onto the
            // rectangle in this DC's device pixels.
            double pxPerHmmX = h.szlDevice.cx > 0 && h.szlMillimeters.cx > 0
                                   ? static_cast<double>(h.szlDevice.cx) / (h.szlMillimeters.cx * 100.0)
                                   : 96.0 / 2540.0;
            double pxPerHmmY = h.szlDevice.cy > 0 && h.szlMillimeters.cy > 0
                                   ? static_cast<double>(h.szlDevice.cy) / (h.szlMillimeters.cy * 100.0)
                                   : 96.0 / 2540.0;
            // Both factors are pixels per 0.01 mm. A device of 1920 pixels and 508 mm gives 1920 /
            // 50800, the same as the fallback of 96 / 2540, so a frame edge at 2540 lies at pixel
            // 96.
            double fx0 = h.rclFrame.left * pxPerHmmX, fx1 = h.rclFrame.right * pxPerHmmX;
            double fy0 = h.rclFrame.top * pxPerHmmY, fy1 = h.rclFrame.bottom * pxPerHmmY;
            // The rectangle is in the caller's logical units, so it must go through ToDevice
            // before the mapping is reset below.
            POINT a = dc->ToDevice(POINT{rect->left, rect->top});
            POINT b = dc->ToDevice(POINT{rect->right, rect->bottom});
            // An empty frame has no size to scale from and plays at scale 1.
            double sx = fx1 != fx0 ? (b.x - a.x) / (fx1 - fx0) : 1.0;
            double sy = fy1 != fy0 ? (b.y - a.y) / (fy1 - fy0) : 1.0;
            DCAttributes& at = dc->attr;
            at.mapMode = MM_TEXT;
            at.windowOrg = at.viewportOrg = POINT{0, 0};
            at.windowExt = at.viewportExt = SIZE{1, 1};
            at.world = XFORM{1, 0, 0, 1, 0, 0};
            // The offset places the frame's left top corner on a. With a frame from pixel 96 to
            // 192 and a rectangle from 10 to 202, sx is 2 and eDx is 10 - 192 = -182, so 96 maps
            // to 10 and 192 to 202. The metafile's own mapping starts from identity and is kept
            // apart from this transform.
            at.playback = XFORM{static_cast<FLOAT>(sx),        0, 0, static_cast<FLOAT>(sy),
                                static_cast<FLOAT>(a.x - fx0 * sx), static_cast<FLOAT>(a.y - fy0 * sy)};
            dc->ClipChanged();
        }
    }

    BOOL result = TRUE;
    size_t at = 0;
    while (at < bytes.size()) {
        auto record = reinterpret_cast<const ENHMETARECORD*>(bytes.data() + at);
        DWORD type, size;
        std::memcpy(&type, bytes.data() + at, 4);
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (!proc(handle, reinterpret_cast<HANDLETABLE*>(table.data()), record, static_cast<int>(table.size()),
                  reinterpret_cast<LPARAM>(data))) {
            result = FALSE;
            break;
        }
        at += size;
        if (type == EMR_EOF)
            break;
    }

    // Deletes objects that the records created and left behind. Slot 0 is skipped because the
    // metafile belongs to the caller.
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i])
            DeleteObject(table[i]);
    if (dc) {
        // A path that the records left open or unused is dropped before the caller's state comes
        // back.
        dc->pathOpen = dc->pathReady = dc->figureOpen = false;
        dc->path.clear();
        dc->playbackBase = 0;
        // The level comes from SaveDC and is not given as -1, so states that the records saved
        // without restoring do not shift it.
        RestoreDC(handle, saved);
        dc->playbackBase = oldBase;
    }
    return result;
}

// Plays one record on the DC and returns whether it succeeded. The memory behind record must hold
// as many bytes as its size field says, and table must have the given number of slots. Field reads
// are bounded by the record's size, so a record too short for its type returns FALSE without
// drawing.
BOOL PlayEnhMetaFileRecord(HDC handle, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles) {
    if (!record)
        return FALSE;
    DWORD type, size;
    std::memcpy(&type, record, 4);
    std::memcpy(&size, reinterpret_cast<const BYTE*>(record) + 4, 4);
    if (size < 8)
        return FALSE;
    Rec r{reinterpret_cast<const BYTE*>(record), size};
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    std::vector<POINT> pts;
    std::vector<DWORD> counts;
    std::vector<BYTE> types;
    switch (type) {
    case EMR_HEADER:
    case EMR_EOF:
        return TRUE;
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
        return ReadPoints(r, type == EMR_POLYBEZIER16, pts) &&
               PolyBezier(handle, pts.data(), static_cast<DWORD>(pts.size()));
    case EMR_POLYGON:
    case EMR_POLYGON16:
        return ReadPoints(r, type == EMR_POLYGON16, pts) && pts.size() <= 0x7FFFFFFF &&
               Polygon(handle, pts.data(), static_cast<int>(pts.size()));
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
        return ReadPoints(r, type == EMR_POLYLINE16, pts) && pts.size() <= 0x7FFFFFFF &&
               Polyline(handle, pts.data(), static_cast<int>(pts.size()));
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16:
        return ReadPoints(r, type == EMR_POLYBEZIERTO16, pts) &&
               PolyBezierTo(handle, pts.data(), static_cast<DWORD>(pts.size()));
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
        return ReadPoints(r, type == EMR_POLYLINETO16, pts) &&
               PolylineTo(handle, pts.data(), static_cast<DWORD>(pts.size()));
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16:
        return ReadPolyPoints(r, type == EMR_POLYPOLYLINE16, counts, pts) &&
               PolyPolyline(handle, pts.data(), counts.data(), static_cast<DWORD>(counts.size()));
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: {
        if (!ReadPolyPoints(r, type == EMR_POLYPOLYGON16, counts, pts) || counts.size() > 0x7FFFFFFF)
            return FALSE;
        std::vector<INT> c(counts.begin(), counts.end());
        for (DWORD n : counts)
            if (n > 0x7FFFFFFF)
                return FALSE;
        return PolyPolygon(handle, pts.data(), c.data(), static_cast<int>(c.size()));
    }
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        return ReadPolyDraw(r, type == EMR_POLYDRAW16, pts, types) && pts.size() <= 0x7FFFFFFF &&
               PolyDraw(handle, pts.data(), types.data(), static_cast<int>(pts.size()));
    case EMR_SETWINDOWEXTEX:
        return r.Has(8, 8) && SetWindowExtEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_SETWINDOWORGEX:
        return r.Has(8, 8) && SetWindowOrgEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_SETVIEWPORTEXTEX:
        return r.Has(8, 8) && SetViewportExtEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_SETVIEWPORTORGEX:
        return r.Has(8, 8) && SetViewportOrgEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_SETBRUSHORGEX:
        return r.Has(8, 8) && SetBrushOrgEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        // A zero divisor is refused here, before the divisions below.
        if (!r.Has(8, 16) || r.I(12) == 0 || r.I(20) == 0)
            return FALSE;
        SIZE e{};
        bool vp = type == EMR_SCALEVIEWPORTEXTEX;
        vp ? GetViewportExtEx(handle, &e) : GetWindowExtEx(handle, &e);
        // The product of two 32-bit values fits in 64 bits, so it is multiplied first and divided
        // afterwards: an extent of 1000 scaled by 3 / 2 becomes 1500, where dividing first would
        // give 1000.
        long long x = static_cast<long long>(e.cx) * r.I(8) / r.I(12);
        long long y = static_cast<long long>(e.cy) * r.I(16) / r.I(20);
        // An extent that rounds to 0 or leaves the int range fails, and the old extents stay in
        // force.
        if (x == 0 || y == 0 || std::llabs(x) > 0x7FFFFFFF || std::llabs(y) > 0x7FFFFFFF)
            return FALSE;
        return vp ? SetViewportExtEx(handle, static_cast<int>(x), static_cast<int>(y), nullptr)
                  : SetWindowExtEx(handle, static_cast<int>(x), static_cast<int>(y), nullptr);
    }
    case EMR_SETMAPMODE:
        return r.Has(8, 4) && SetMapMode(handle, r.I(8)) != 0;
    case EMR_SETBKMODE:
        return r.Has(8, 4) && SetBkMode(handle, r.I(8)) != 0;
    case EMR_SETPOLYFILLMODE:
        return r.Has(8, 4) && SetPolyFillMode(handle, r.I(8)) != 0;
    case EMR_SETROP2:
        return r.Has(8, 4) && SetROP2(handle, r.I(8)) != 0;
    case EMR_SETSTRETCHBLTMODE:
        return r.Has(8, 4) && SetStretchBltMode(handle, r.I(8)) != 0;
    case EMR_SETTEXTALIGN:
        // The former alignment may rightly be 0, so the result cannot be tested for failure as in
        // the cases above.
        return r.Has(8, 4) && (SetTextAlign(handle, r.U(8)), TRUE);
    case EMR_SETTEXTCOLOR:
        return r.Has(8, 4) && SetTextColor(handle, r.U(8)) != CLR_INVALID;
    case EMR_SETBKCOLOR:
        return r.Has(8, 4) && SetBkColor(handle, r.U(8)) != CLR_INVALID;
    case EMR_SETARCDIRECTION:
        return r.Has(8, 4) && SetArcDirection(handle, r.I(8)) != 0;
    case EMR_MOVETOEX:
        return r.Has(8, 8) && MoveToEx(handle, r.I(8), r.I(12), nullptr);
    case EMR_LINETO:
        return r.Has(8, 8) && LineTo(handle, r.I(8), r.I(12));
    case EMR_SAVEDC:
        return SaveDC(handle) != 0;
    case EMR_RESTOREDC:
        return r.Has(8, 4) && PlayRestore(handle, r.I(8));
    case EMR_SETWORLDTRANSFORM: {
        if (!r.Has(8, 24))
            return FALSE;
        // Written straight into the DC's attributes, after the inverse check. A refused transform
        // leaves the former one unchanged.
        XFORM x = ReadXform(r, 8);
        if (!Invertible(x))
            return FALSE;
        dc->attr.world = x;
        return TRUE;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
        if (!r.Has(8, 28))
            return FALSE;
        XFORM x = ReadXform(r, 8), out;
        switch (r.U(32)) {
        case MWT_IDENTITY:
            dc->attr.world = XFORM{1, 0, 0, 1, 0, 0};
            return TRUE;
        case MWT_LEFTMULTIPLY:
            // CombineTransform applies its first matrix first. A left multiply therefore runs the
            // record's matrix before the current world transform, and the right multiply below
            // runs it after.
            CombineTransform(&out, &x, &dc->attr.world);
            break;
        case MWT_RIGHTMULTIPLY:
            CombineTransform(&out, &dc->attr.world, &x);
            break;
        default:
            return FALSE;
        }
        if (!Invertible(out))
            return FALSE;
        dc->attr.world = out;
        return TRUE;
    }
    case EMR_SELECTOBJECT: {
        if (!r.Has(8, 4))
            return FALSE;
        DWORD index = r.U(8);
        HGDIOBJ object = nullptr;
        // The high bit marks a stock object: 0x80000007 selects stock object 7, the black pen.
        // Without that bit, the value is a slot of the table.
        if (index & 0x80000000u) {
            DWORD stock = index & 0x7FFFFFFFu;
            object = stock <= DC_PEN ? GetStockObject(static_cast<int>(stock)) : nullptr;
        } else if (table && ValidObjectIndex(index, handles)) {
            object = table->objectHandle[index];
        }
        return object && SelectObject(handle, object) != nullptr;
    }
    case EMR_DELETEOBJECT: {
        if (!r.Has(8, 4) || !table || !ValidObjectIndex(r.U(8), handles))
            return FALSE;
        HGDIOBJ& slot = table->objectHandle[r.U(8)];
        if (!slot)
            return FALSE;
        // The slot is cleared as well, so that the clean-up after the enumeration does not delete
        // the object twice and a later record can use the index again.
        DeleteObject(slot);
        slot = nullptr;
        return TRUE;
    }
    case EMR_CREATEPEN: {
        if (!r.Has(8, 20) || !table || !ValidObjectIndex(r.U(8), handles))
            return FALSE;
        LOGPEN lp{r.U(12), POINT{r.I(16), r.I(20)}, r.U(24)};
        HPEN pen = CreatePenIndirect(&lp);
        if (!pen)
            return FALSE;
        Store(table, r.U(8), pen);
        return TRUE;
    }
    case EMR_EXTCREATEPEN: {
        if (!r.Has(8, 44) || !table || !ValidObjectIndex(r.U(8), handles))
            return FALSE;
        // ihPen, offBmi, cbBmi, offBits, cbBits, then the pen: style, width,
        // brush style, colour, hatch, style entry count and entries.
        LOGBRUSH lb{r.U(36), r.U(40), r.U(44)};
        DWORD entries = r.U(48);
        std::vector<DWORD> style;
        // The limit of 16 entries is tested before entries is multiplied, so the product stays
        // small. A longer or truncated list is treated as no list.
        if (entries && (entries > 16 || !r.Has(52, entries * 4)))
            entries = 0;
        for (DWORD i = 0; i < entries; ++i)
            style.push_back(r.U(52 + i * 4));
        DWORD penStyle = r.U(28);
        // A user style needs its dash lengths; without them the pen becomes solid. The other
        // styles take no list, so theirs is emptied below.
        if ((penStyle & PS_STYLE_MASK) == PS_USERSTYLE && style.empty())
            penStyle = (penStyle & ~PS_STYLE_MASK) | PS_SOLID;
        if ((penStyle & PS_STYLE_MASK) != PS_USERSTYLE)
            style.clear();
        // Pattern brushes of a pen take their bitmap from the record; drawn solid.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
        HPEN pen = ExtCreatePen(penStyle, r.U(32), &lb, static_cast<DWORD>(style.size()),
                                style.empty() ? nullptr : style.data());
        if (!pen) {
            // When the extended pen cannot be made, a plain one with the same colour stands in,
            // with its width held to 0x7FFF. A null pen stays null, since a solid one would draw
            // outlines that the picture does not have.
            LOGPEN lp{PS_SOLID, POINT{static_cast<LONG>(std::min<DWORD>(r.U(32), 0x7FFF)), 0}, lb.lbColor};
            if ((penStyle & PS_STYLE_MASK) == PS_NULL)
                lp.lopnStyle = PS_NULL;
            pen = CreatePenIndirect(&lp);
        }
        if (!pen)
            return FALSE;
        Store(table, r.U(8), pen);
        return TRUE;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        if (!r.Has(8, 16) || !table || !ValidObjectIndex(r.U(8), handles))
            return FALSE;
        LOGBRUSH lb{r.U(12), r.U(16), r.U(20)};
        // Pattern styles need a bitmap that this record does not carry, so they become solid. A
        // hatch number out of range becomes a cross.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
        if (lb.lbStyle == BS_HATCHED && lb.lbHatch > HS_DIAGCROSS)
            lb.lbHatch = HS_CROSS;
        HBRUSH brush = CreateBrushIndirect(&lb);
        if (!brush)
            return FALSE;
        Store(table, r.U(8), brush);
        return TRUE;
    }
    case EMR_ANGLEARC:
        return r.Has(8, 20) && AngleArc(handle, r.I(8), r.I(12), r.U(16), r.F(20), r.F(24));
    case EMR_ELLIPSE:
    case EMR_RECTANGLE: {
        if (!r.Has(8, 16))
            return FALSE;
        RECT b = r.Rect(8);
        return type == EMR_ELLIPSE ? Ellipse(handle, b.left, b.top, b.right, b.bottom)
                                   : Rectangle(handle, b.left, b.top, b.right, b.bottom);
    }
    case EMR_ROUNDRECT: {
        if (!r.Has(8, 24))
            return FALSE;
        RECT b = r.Rect(8);
        return RoundRect(handle, b.left, b.top, b.right, b.bottom, r.I(24), r.I(28));
    }
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE: {
        if (!r.Has(8, 32))
            return FALSE;
        RECT b = r.Rect(8);
        POINT s = r.Point(24), e = r.Point(32);
        // The four functions take the same arguments: the bounding box, then the start and end
        // points.
        auto f = type == EMR_ARC ? Arc : type == EMR_ARCTO ? ArcTo : type == EMR_CHORD ? Chord : Pie;
        return f(handle, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
    }
    case EMR_SETPIXELV:
        return r.Has(8, 12) && SetPixelV(handle, r.I(8), r.I(12), r.U(16));
    case EMR_BEGINPATH:
        return BeginPath(handle);
    case EMR_ENDPATH:
        return EndPath(handle);
    case EMR_CLOSEFIGURE:
        return CloseFigure(handle);
    case EMR_ABORTPATH:
        return AbortPath(handle);
    case EMR_FILLPATH:
        return FillPath(handle);
    case EMR_STROKEPATH:
        return StrokePath(handle);
    case EMR_STROKEANDFILLPATH:
        return StrokeAndFillPath(handle);
    default:
        // Text, bitmaps, clipping, palettes and the rest: skipped.
        return TRUE;
    }
}

namespace {
// Returns 1 whether or not the record could be played, so one bad record does not stop the rest of
// the picture.
int CALLBACK PlayOne(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM) {
    PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handles));
    return 1;
}
} // namespace

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    // Enumeration accepts a null DC but playback needs a real one, so the DC is tested here first.
    if (!LookupDC(dc))
        return FALSE;
    return EnumEnhMetaFile(dc, metafile, PlayOne, nullptr, rect);
}
