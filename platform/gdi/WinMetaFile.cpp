// Windows metafiles: loading with every size checked, and the translation
// into an enhanced metafile record by record.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Metafile.h"
#include "platform/gdi/MetafileData.h"

using namespace kn;

namespace {

// The handle is looked up as a general GDI object, so the result can be null; the functions below
// test it before they touch the bytes.
std::shared_ptr<MetaFileObject> LookupWmf(HMETAFILE handle) {
    return LookupGdiAs<MetaFileObject>(reinterpret_cast<HGDIOBJ>(handle));
}

// The length of a sound Windows metafile at the start of the bytes, 0 when
// it is not one.
size_t CheckWinMetaFile(const BYTE* bits, size_t size) {
    // Input shorter than the header is refused here, because the copy below reads a whole
    // METAHEADER.
    if (!bits || size < sizeof(METAHEADER))
        return 0;
    METAHEADER h;
    // Copied out instead of cast, since the caller's bytes need not be aligned for a METAHEADER.
    std::memcpy(&h, bits, sizeof h);
    // Types 1 and 2 are the memory and disk forms. The header size counts 16-bit words, so 9 means
    // 18 bytes.
    if ((h.mtType != 1 && h.mtType != 2) || h.mtHeaderSize != 9 ||
        (h.mtVersion != 0x100 && h.mtVersion != 0x300))
        return 0;
    // mtSize counts 16-bit words too: 12 means 24 bytes, the 18-byte header and one 6-byte end
    // record. Widening first keeps the doubling from wrapping at 32 bits. Bytes beyond the total
    // are tolerated and left out of the result.
    uint64_t total = static_cast<uint64_t>(h.mtSize) * 2;
    if (total < sizeof h || total > size)
        return 0;
    size_t at = sizeof h;
    while (at < total) {
        // A record opens with a 4-byte size and a 2-byte function number; with fewer than 6 bytes
        // left, those reads would pass the end.
        if (total - at < 6)
            return 0;
        DWORD words;
        WORD function;
        std::memcpy(&words, bits + at, 4);
        std::memcpy(&function, bits + at + 4, 2);
        // The size includes its own three header words. A smaller value would make the parameter
        // count in Translate wrap below zero, and a size of 0 would keep this loop in place for
        // ever.
        if (words < 3 || static_cast<uint64_t>(words) * 2 > total - at)
            return 0;
        at += static_cast<size_t>(words) * 2;
        // What follows the end record up to the total is not checked. Translate stops at the same
        // record, so it does not read that part either.
        if (function == META_EOF)
            break;
    }
    return static_cast<size_t>(total);
}

// Builds an enhanced metafile.
class EmfWriter {
public:
    // Room for the header is kept at the front; Finish fills it in once the totals are known.
    EmfWriter() { bytes_.resize(sizeof(ENHMETAHEADER)); }
    // Opens a record with its type and a size of 0 that End overwrites. Only one record can be
    // open at a time, because start_ remembers a single position.
    void Begin(DWORD type) {
        start_ = bytes_.size();
        Put(type);
        Put(0u);
    }
    void Put(uint32_t v) { Append(&v, 4); }
    void Put(int32_t v) { Append(&v, 4); }
    void Put16(int16_t v) { Append(&v, 2); }
    // Closes the open record: pads it to a multiple of four bytes, then writes the final size
    // behind the type. A line record has 8 bytes of type and size and two 4-byte values, so its
    // size becomes 16.
    void End() {
        while ((bytes_.size() - start_) % 4)
            bytes_.push_back(0);
        DWORD size = static_cast<DWORD>(bytes_.size() - start_);
        std::memcpy(bytes_.data() + start_ + 4, &size, 4);
        ++records_;
    }
    void Record(DWORD type, std::initializer_list<int32_t> values) {
        Begin(type);
        for (int32_t v : values)
            Put(v);
        End();
    }
    // Grows the overall bounds to include a point. The first point sets all four sides; otherwise
    // the starting zeros would pull the origin into every drawing.
    void Bound(int x, int y) {
        if (!bounded_) {
            bounds_ = RECT{x, y, x, y};
            bounded_ = true;
        }
        bounds_.left = std::min<LONG>(bounds_.left, x);
        bounds_.top = std::min<LONG>(bounds_.top, y);
        bounds_.right = std::max<LONG>(bounds_.right, x);
        bounds_.bottom = std::max<LONG>(bounds_.bottom, y);
    }
    // Points as a 16-bit POLY* record: bounds, count, points.
    void Poly16(DWORD type, const std::vector<POINTS>& points) {
        // Three points give 8 bytes of type and size, 16 of bounds, 4 of count and 12 of points:
        // 40 in all.
        Begin(type);
        PutBounds(points);
        Put(static_cast<uint32_t>(points.size()));
        for (POINTS p : points) {
            Put16(p.x);
            Put16(p.y);
        }
        End();
    }
    // The counts must add up to the number of points, as the caller ensures: the record holds all
    // counts first and then the points of all polygons in one run.
    void PolyPoly16(DWORD type, const std::vector<uint32_t>& counts, const std::vector<POINTS>& points) {
        Begin(type);
        PutBounds(points);
        Put(static_cast<uint32_t>(counts.size()));
        Put(static_cast<uint32_t>(points.size()));
        for (uint32_t c : counts)
            Put(c);
        for (POINTS p : points) {
            Put16(p.x);
            Put16(p.y);
        }
        End();
    }
    // Appends the end record and then writes the header over the space reserved at the front. Call
    // it once and last, since it moves the bytes out of the writer.
    std::vector<BYTE> Finish(WORD handles, RECT frameLogical, const RECT* frameHmm) {
        // The last value repeats the record's own size: 8 bytes of type and size plus three 4-byte
        // values make 20.
        Record(EMR_EOF, {0, 16, 20});
        ENHMETAHEADER h{};
        h.iType = EMR_HEADER;
        h.nSize = sizeof h;
        // With nothing drawn the bounds are empty, which inclusive coordinates express as right
        // and bottom lying below left and top.
        h.rclBounds = bounded_ ? bounds_ : RECT{0, 0, -1, -1};
        // The reference device: 10 pixels a millimetre, one pixel a logical unit.
        h.szlDevice = SIZE{2540, 2540};
        h.szlMillimeters = SIZE{254, 254};
        // The frame is in hundredths of a millimetre. At 10 pixels a millimetre one logical unit
        // is 0.1 mm, hence the factor 10: a window 300 units wide gives 3000, or 30 mm.
        h.rclFrame = frameHmm ? *frameHmm
                              : RECT{frameLogical.left * 10, frameLogical.top * 10, frameLogical.right * 10,
                                     frameLogical.bottom * 10};
        h.dSignature = ENHMETA_SIGNATURE;
        h.nVersion = 0x10000;
        h.nBytes = static_cast<DWORD>(bytes_.size());
        // End counted the records it closed; the header did not pass through it, so it is added
        // here.
        h.nRecords = static_cast<DWORD>(records_ + 1);
        h.nHandles = handles;
        std::memcpy(bytes_.data(), &h, sizeof h);
        return std::move(bytes_);
    }
    bool Bounded() const { return bounded_; }
    RECT Bounds() const { return bounds_; }

private:
    void Append(const void* p, size_t n) {
        auto b = static_cast<const BYTE*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Writes the bounds of one record's points and feeds the same points to the overall bounds. An
    // empty list writes the empty rectangle and leaves the overall bounds alone.
    void PutBounds(const std::vector<POINTS>& points) {
        RECT r{0, 0, -1, -1};
        for (size_t i = 0; i < points.size(); ++i) {
            if (i == 0)
                r = RECT{points[i].x, points[i].y, points[i].x, points[i].y};
            r.left = std::min<LONG>(r.left, points[i].x);
            r.top = std::min<LONG>(r.top, points[i].y);
            r.right = std::max<LONG>(r.right, points[i].x);
            r.bottom = std::max<LONG>(r.bottom, points[i].y);
            Bound(points[i].x, points[i].y);
        }
        Put(r.left);
        Put(r.top);
        Put(r.right);
        Put(r.bottom);
    }
    std::vector<BYTE> bytes_;
    size_t start_ = 0;
    int records_ = 0;
    RECT bounds_{0, 0, 0, 0};
    bool bounded_ = false;
};

// What an entry of the source's object table holds. Placeholder marks an object that is not
// translated but still occupies its index, so that later objects get the numbers the source
// expects.
enum class Slot { Free, Pen, Brush, Placeholder };

// The parameters of one record: words from the start of rdParm.
struct Params {
    const BYTE* p;
    size_t words;
    // Does not check the index: callers compare words with what they need first. The copy copes
    // with unaligned input.
    int16_t S(size_t i) const {
        int16_t v;
        std::memcpy(&v, p + i * 2, 2);
        return v;
    }
    uint16_t W(size_t i) const { return static_cast<uint16_t>(S(i)); }
    // The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678.
    uint32_t D(size_t i) const { return W(i) | (static_cast<uint32_t>(W(i + 1)) << 16); }
};

// Mapping state the offset records need, saved with SAVEDC.
struct Mapping {
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
};

// Walks the records and writes the enhanced counterpart of those it knows. The bytes must have
// passed CheckWinMetaFile, because record sizes are not checked again. A record too short for its
// fixed parameters is skipped, while a wrong point count, a full object table or an object index
// out of range gives up the whole translation. Parameters are stored in reverse order, y before x,
// which is why the indices below run downwards.
std::optional<std::vector<BYTE>> Translate(const BYTE* bits, size_t size, const METAFILEPICT* picture) {
    METAHEADER h;
    std::memcpy(&h, bits, sizeof h);
    EmfWriter out;
    std::vector<Slot> slots(h.mtNoObjects, Slot::Free);
    Mapping map;
    std::vector<Mapping> saved;
    std::optional<RECT> window; // logical units: the first window origin and extent
    // The origin last set by META_SETWINDOWORG, which the first window extent is combined with to
    // give the frame.
    POINT windowOrg{0, 0};
    bool haveExt = false;

    // Written before everything else because playback starts in MM_TEXT, where window and viewport
    // extents have no effect.
    LONG mode = picture ? picture->mm : MM_ANISOTROPIC;
    out.Record(EMR_SETMAPMODE, {mode});

    auto setupWindow = [&](POINT org, SIZE ext) {
        if (!window)
            window = RECT{org.x, org.y, org.x + ext.cx, org.y + ext.cy};
    };

    size_t at = sizeof h;
    while (at < size) {
        DWORD words;
        WORD function;
        std::memcpy(&words, bits + at, 4);
        std::memcpy(&function, bits + at + 4, 2);
        // Parameters start after the 6 header bytes. The subtraction cannot wrap, as sizes below 3
        // words were refused earlier.
        Params q{bits + at + 6, static_cast<size_t>(words) - 3};
        at += static_cast<size_t>(words) * 2;
        if (function == META_EOF)
            break;
        auto need = [&](size_t n) { return q.words >= n; };
        switch (function) {
        case META_SETBKCOLOR:
        case META_SETTEXTCOLOR:
            if (need(2))
                out.Record(function == META_SETBKCOLOR ? EMR_SETBKCOLOR : EMR_SETTEXTCOLOR,
                           {static_cast<int32_t>(q.D(0))});
            break;
        case META_SETBKMODE:
        case META_SETMAPMODE:
        case META_SETROP2:
        case META_SETPOLYFILLMODE:
        case META_SETSTRETCHBLTMODE:
        case META_SETTEXTALIGN: {
            if (!need(1))
                break;
            DWORD type = function == META_SETBKMODE         ? EMR_SETBKMODE
                         : function == META_SETMAPMODE      ? EMR_SETMAPMODE
                         : function == META_SETROP2         ? EMR_SETROP2
                         : function == META_SETPOLYFILLMODE ? EMR_SETPOLYFILLMODE
                         : function == META_SETSTRETCHBLTMODE ? EMR_SETSTRETCHBLTMODE
                                                              : EMR_SETTEXTALIGN;
            out.Record(type, {static_cast<int32_t>(q.W(0))});
            break;
        }
        case META_SETWINDOWORG:
            if (need(2)) {
                map.windowOrg = POINT{q.S(1), q.S(0)};
                windowOrg = map.windowOrg;
                out.Record(EMR_SETWINDOWORGEX, {q.S(1), q.S(0)});
            }
            break;
        case META_SETWINDOWEXT:
            if (need(2)) {
                if (!haveExt) {
                    // Only the first extent counts: origin (10, 20) with extent (300, 200) gives
                    // the window 10, 20, 310, 220. Later extents are still written out but do not
                    // move the frame.
                    setupWindow(windowOrg, SIZE{q.S(1), q.S(0)});
                    haveExt = true;
                }
                out.Record(EMR_SETWINDOWEXTEX, {q.S(1), q.S(0)});
            }
            break;
        case META_SETVIEWPORTORG:
            if (need(2)) {
                map.viewportOrg = POINT{q.S(1), q.S(0)};
                out.Record(EMR_SETVIEWPORTORGEX, {q.S(1), q.S(0)});
            }
            break;
        case META_SETVIEWPORTEXT:
            if (need(2))
                out.Record(EMR_SETVIEWPORTEXTEX, {q.S(1), q.S(0)});
            break;
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
            if (need(2)) {
                // The offset is resolved here against the tracked origin and written as an
                // absolute one: origin (10, 20) moved by (5, -5) becomes (15, 15).
                POINT& o = function == META_OFFSETWINDOWORG ? map.windowOrg : map.viewportOrg;
                o.x += q.S(1);
                o.y += q.S(0);
                out.Record(function == META_OFFSETWINDOWORG ? EMR_SETWINDOWORGEX : EMR_SETVIEWPORTORGEX,
                           {o.x, o.y});
            }
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            if (need(4))
                out.Record(function == META_SCALEWINDOWEXT ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
                           {q.S(3), q.S(2), q.S(1), q.S(0)});
            break;
        case META_LINETO:
        case META_MOVETO:
            if (need(2)) {
                out.Bound(q.S(1), q.S(0));
                out.Record(function == META_LINETO ? EMR_LINETO : EMR_MOVETOEX, {q.S(1), q.S(0)});
            }
            break;
        case META_RECTANGLE:
        case META_ELLIPSE:
            if (need(4)) {
                out.Bound(q.S(3), q.S(2));
                out.Bound(q.S(1), q.S(0));
                out.Record(function == META_RECTANGLE ? EMR_RECTANGLE : EMR_ELLIPSE,
                           {q.S(3), q.S(2), q.S(1), q.S(0)});
            }
            break;
        case META_ROUNDRECT:
            if (need(6)) {
                out.Bound(q.S(5), q.S(4));
                out.Bound(q.S(3), q.S(2));
                out.Record(EMR_ROUNDRECT, {q.S(5), q.S(4), q.S(3), q.S(2), q.S(1), q.S(0)});
            }
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            if (need(8)) {
                // Only the box counts towards the bounds; the two points that fix the start and
                // end of the curve may lie far outside it.
                out.Bound(q.S(7), q.S(6));
                out.Bound(q.S(5), q.S(4));
                DWORD type = function == META_ARC ? EMR_ARC : function == META_PIE ? EMR_PIE : EMR_CHORD;
                out.Record(type, {q.S(7), q.S(6), q.S(5), q.S(4), q.S(3), q.S(2), q.S(1), q.S(0)});
            }
            break;
        case META_SETPIXEL:
            if (need(4)) {
                out.Bound(q.S(3), q.S(2));
                out.Record(EMR_SETPIXELV, {q.S(3), q.S(2), static_cast<int32_t>(q.D(0))});
            }
            break;
        case META_POLYGON:
        case META_POLYLINE: {
            if (!need(1))
                break;
            size_t n = q.W(0);
            // Checked before the points are allocated and read: a count of 3 needs 7 words, the
            // count itself and three pairs.
            if (q.words < 1 + 2 * n)
                return std::nullopt;
            std::vector<POINTS> pts(n);
            for (size_t i = 0; i < n; ++i)
                pts[i] = POINTS{q.S(1 + 2 * i), q.S(2 + 2 * i)};
            out.Poly16(function == META_POLYGON ? EMR_POLYGON16 : EMR_POLYLINE16, pts);
            break;
        }
        case META_POLYPOLYGON: {
            if (!need(1))
                break;
            size_t polys = q.W(0);
            if (q.words < 1 + polys)
                return std::nullopt;
            std::vector<uint32_t> counts(polys);
            size_t total = 0;
            for (size_t i = 0; i < polys; ++i)
                total += counts[i] = q.W(1 + i);
            // Two checks are needed, since the counts must be readable before their sum is known.
            // Counts 3 and 4 need 1 + 2 + 14 = 17 words.
            if (q.words < 1 + polys + 2 * total)
                return std::nullopt;
            std::vector<POINTS> pts(total);
            for (size_t i = 0; i < total; ++i)
                pts[i] = POINTS{q.S(1 + polys + 2 * i), q.S(2 + polys + 2 * i)};
            out.PolyPoly16(EMR_POLYPOLYGON16, counts, pts);
            break;
        }
        case META_SAVEDC:
            saved.push_back(map);
            out.Record(EMR_SAVEDC, {});
            break;
        case META_RESTOREDC:
            if (need(1)) {
                int n = q.S(0);
                // A negative number counts back from the latest save. With three saved, -2 brings
                // back the second and leaves one; the state has to be copied before the list is
                // cut.
                if (n < 0 && static_cast<size_t>(-n) <= saved.size()) {
                    map = saved[saved.size() - static_cast<size_t>(-n)];
                    saved.resize(saved.size() - static_cast<size_t>(-n));
                }
                out.Record(EMR_RESTOREDC, {n});
            }
            break;
        case META_CREATEPENINDIRECT:
        case META_CREATEBRUSHINDIRECT:
        case META_CREATEFONTINDIRECT:
        case META_CREATEPALETTE:
        case META_CREATEREGION:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH: {
            // A new object takes the lowest free entry, the rule by which the source's later
            // select and delete records number their objects.
            auto free = std::find(slots.begin(), slots.end(), Slot::Free);
            if (free == slots.end())
                return std::nullopt;
            // Enhanced metafile handles start at 1, as 0 stands for the metafile itself; index 0
            // becomes handle 1.
            int32_t ih = static_cast<int32_t>(free - slots.begin()) + 1;
            if (function == META_CREATEPENINDIRECT && need(5)) {
                *free = Slot::Pen;
                // style, width (x, y), colour
                out.Record(EMR_CREATEPEN, {ih, q.W(0), q.S(1), q.S(2), static_cast<int32_t>(q.D(3))});
            } else if (function == META_CREATEBRUSHINDIRECT && need(4) &&
                       (q.W(0) == BS_SOLID || q.W(0) == BS_NULL || q.W(0) == BS_HATCHED)) {
                *free = Slot::Brush;
                out.Record(EMR_CREATEBRUSHINDIRECT, {ih, q.W(0), static_cast<int32_t>(q.D(1)), q.W(3)});
            } else {
                *free = Slot::Placeholder;
            }
            break;
        }
        case META_SELECTOBJECT:
        case META_DELETEOBJECT: {
            if (!need(1))
                break;
            size_t index = q.W(0);
            if (index >= slots.size())
                return std::nullopt;
            bool real = slots[index] == Slot::Pen || slots[index] == Slot::Brush;
            if (function == META_DELETEOBJECT) {
                // A placeholder has no object in the output, so nothing is written to delete it,
                // but its entry is freed for reuse all the same.
                if (real)
                    out.Record(EMR_DELETEOBJECT, {static_cast<int32_t>(index) + 1});
                slots[index] = Slot::Free;
            } else if (real) {
                out.Record(EMR_SELECTOBJECT, {static_cast<int32_t>(index) + 1});
            }
            break;
        }
        default:
            // Text, bitmaps, clipping, palettes, escapes: dropped.
            break;
        }
    }

    // Without a window extent the frame falls back to the bounds of what was drawn, and to an
    // empty rectangle when nothing was.
    RECT frame = window ? *window : out.Bounded() ? out.Bounds() : RECT{0, 0, 0, 0};
    // A negative extent leaves the sides reversed: origin (0, 200) with extent (300, -200) gives
    // top 200 and bottom 0, swapped here.
    if (frame.left > frame.right)
        std::swap(frame.left, frame.right);
    if (frame.top > frame.bottom)
        std::swap(frame.top, frame.bottom);
    RECT hmm{};
    const RECT* frameHmm = nullptr;
    // Positive extents from the caller take the place of the computed frame; if either is zero or
    // negative, the computed one stays.
    if (picture && picture->xExt > 0 && picture->yExt > 0) {
        hmm = RECT{0, 0, picture->xExt, picture->yExt};
        frameHmm = &hmm;
    }
    // The handle count includes handle 0 and must fit a WORD: 65535 objects would need 65536.
    if (slots.size() + 1 > 0xFFFF)
        return std::nullopt;
    return out.Finish(static_cast<WORD>(slots.size() + 1), frame, frameHmm);
}

} // namespace

// Keeps a copy cut to the length the header states, so trailing bytes are not stored. Returns null
// for anything CheckWinMetaFile refuses.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bits) {
    size_t n = CheckWinMetaFile(bits, size);
    if (!n)
        return nullptr;
    auto mf = std::make_shared<MetaFileObject>();
    mf->bytes.assign(bits, bits + n);
    return reinterpret_cast<HMETAFILE>(RegisterGdiObject(mf));
}

// With a null buffer it returns the size needed. A buffer that is too small gets nothing and the
// result is 0, the same as for an unknown handle.
UINT GetMetaFileBitsEx(HMETAFILE handle, UINT size, LPVOID bits) {
    auto mf = LookupWmf(handle);
    if (!mf)
        return 0;
    UINT n = static_cast<UINT>(mf->bytes.size());
    if (!bits)
        return n;
    if (size < n)
        return 0;
    std::memcpy(bits, mf->bytes.data(), n);
    return n;
}

BOOL DeleteMetaFile(HMETAFILE handle) {
    // The lookup comes first so that a handle which is not a metafile is refused and not
    // unregistered.
    if (!LookupWmf(handle))
        return FALSE;
    return UnregisterGdiObject(reinterpret_cast<HGDIOBJ>(handle)) ? TRUE : FALSE;
}

// The device context is ignored. The optional picture supplies the mapping mode and, with positive
// extents, the frame.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC, const METAFILEPICT* picture) {
    size_t n = CheckWinMetaFile(bits, size);
    if (!n)
        return nullptr;
    auto emf = Translate(bits, n, picture);
    if (!emf)
        return nullptr;
    return SetEnhMetaFileBits(static_cast<UINT>(emf->size()), emf->data());
}
