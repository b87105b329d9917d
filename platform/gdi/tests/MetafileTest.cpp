/*
 * Tests metafile loading, playback and translation, along with world transforms and path brackets,
 * against hand-built byte images. EmfWriter and WmfWriter lay out metafiles field by field, and
 * the library's loaders take or refuse the result. What comes back is judged in three ways: record
 * bytes as ParseEmf walks them, DC state as Model computes it from the same records, and pixels
 * read from a MemDC. Byte offsets into headers and records are written as plain numbers in the
 * tests, so a change to what a writer emits has to be carried through to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <variant>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

using Bytes = std::vector<BYTE>;

// Stores the low byte first whatever the host's byte order, so 0x12345678 goes out as 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
uint32_t Get32(const Bytes& b, size_t at) {
    // The top byte is cast before the shift because a BYTE promotes to int, and a value of 0x80 or
    // more shifted by 24 would run into the sign bit. The caller must see to it that four bytes
    // exist at the offset.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
int32_t GetI(const Bytes& b, size_t at) {
    return static_cast<int32_t>(Get32(b, at));
}
int16_t Get16(const Bytes& b, size_t at) {
    // The cast to a signed type matters for coordinates: bytes FF FF come back as -1, not 65535.
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t FloatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Writes enhanced metafiles record by record: the header first (frame 0,0 to
// 100,100 device pixels of a 100-pixel-per-millimetre... reference device of
// 1000 x 1000 pixels on 100 x 100 mm), then the records, then EMR_EOF.
struct EmfWriter {
    std::vector<Bytes> records;
    // Goes into the header as the size of the handle table. Slot 0 is counted but belongs to the
    // metafile itself, so 4 leaves indices 1 to 3 for created objects.
    uint16_t handles = 4;
    // The size field covers the type and size words too: two parameters give 8 + 4 * 2 = 16 bytes.
    void Rec(uint32_t type, std::initializer_list<uint32_t> params) {
        Bytes r;
        Put32(r, type);
        Put32(r, static_cast<uint32_t>(8 + 4 * params.size()));
        for (uint32_t p : params)
            Put32(r, p);
        records.push_back(r);
    }
    // Takes a finished record as it is, so its size field must already be right and its length a
    // multiple of 4.
    void Raw(Bytes r) { records.push_back(std::move(r)); }
    // With eof false the end record is left out, but the header still counts it, which gives the
    // loading test a metafile that stops short.
    Bytes Build(bool eof = true) const {
        Bytes out;
        Put32(out, EMR_HEADER);
        Put32(out, 88);
        for (int v : {0, 0, 99, 99}) // bounds
            Put32(out, static_cast<uint32_t>(v));
        for (int v : {0, 0, 1000, 1000}) // frame: 10 mm = 100 reference pixels
            Put32(out, static_cast<uint32_t>(v));
        Put32(out, ENHMETA_SIGNATURE);
        Put32(out, 0x10000);
        // The total length is not known until the records are in, so its place (byte 48) is
        // remembered and filled in last. The length has to include the end record.
        size_t nBytesAt = out.size();
        Put32(out, 0);
        // The two extra records are the header and EMR_EOF.
        Put32(out, static_cast<uint32_t>(records.size() + 2));
        Put16(out, handles);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 1000); // device pixels
        Put32(out, 1000);
        Put32(out, 100); // millimetres
        Put32(out, 100);
        for (const Bytes& r : records)
            out.insert(out.end(), r.begin(), r.end());
        if (eof) {
            Bytes e;
            Put32(e, EMR_EOF);
            Put32(e, 20);
            Put32(e, 0);
            Put32(e, 16);
            // The last word of an end record repeats its own size, so that a reader can find it
            // from the back.
            Put32(e, 20);
            out.insert(out.end(), e.begin(), e.end());
        }
        uint32_t n = static_cast<uint32_t>(out.size());
        std::memcpy(out.data() + nBytesAt, &n, 4);
        return out;
    }
};

// A POLY* record with 16-bit points.
Bytes Poly16(uint32_t type, std::vector<std::pair<int, int>> points) {
    Bytes r;
    Put32(r, type);
    // The size is a placeholder, written at byte 4 once the points are in. The four zero words
    // after it are the bounds, which puts the count at byte 24 and the first point at byte 28;
    // Model and the tests read from those offsets.
    Put32(r, 0);
    for (int i = 0; i < 4; ++i)
        Put32(r, 0);
    Put32(r, static_cast<uint32_t>(points.size()));
    for (auto [x, y] : points) {
        Put16(r, static_cast<uint16_t>(x));
        Put16(r, static_cast<uint16_t>(y));
    }
    while (r.size() % 4)
        r.push_back(0);
    uint32_t n = static_cast<uint32_t>(r.size());
    std::memcpy(r.data() + 4, &n, 4);
    return r;
}

// The point count sits at byte 24, the 32-bit points start at byte 28, and the type bytes follow
// at 28 + 8 * n, one for each point. Both vectors must therefore have the same length.
Bytes PolyDraw32(std::vector<std::pair<int, int>> points, std::vector<BYTE> types) {
    Bytes r;
    Put32(r, EMR_POLYDRAW);
    Put32(r, 0);
    for (int i = 0; i < 4; ++i)
        Put32(r, 0);
    Put32(r, static_cast<uint32_t>(points.size()));
    for (auto [x, y] : points) {
        Put32(r, static_cast<uint32_t>(x));
        Put32(r, static_cast<uint32_t>(y));
    }
    r.insert(r.end(), types.begin(), types.end());
    // Type bytes are single bytes, so the record may end off a 4-byte boundary: three points give
    // 28 + 24 + 3 = 55 bytes, padded to 56. The size is taken after the padding because the next
    // record starts there.
    while (r.size() % 4)
        r.push_back(0);
    uint32_t n = static_cast<uint32_t>(r.size());
    std::memcpy(r.data() + 4, &n, 4);
    return r;
}

// Our own reading of an enhanced metafile: the records as the format lays
// them out, walked by their sizes.
struct ParsedRecord {
    uint32_t type;
    Bytes bytes;
};
// Follows the size fields without checking them, so the input must be whole and well formed: it
// comes either straight from EmfWriter or from a metafile the library has already accepted.
std::vector<ParsedRecord> ParseEmf(const Bytes& b) {
    std::vector<ParsedRecord> out;
    uint32_t total = Get32(b, 48);
    size_t at = 0;
    while (at + 8 <= total) {
        uint32_t type = Get32(b, at), size = Get32(b, at + 4);
        out.push_back({type, Bytes(b.begin() + at, b.begin() + at + size)});
        at += size;
        // The end record is added to the list before the walk stops, so counts taken from the
        // result include it.
        if (type == EMR_EOF)
            break;
    }
    return out;
}

// The DC state the records set, as the format describes it.
struct Model {
    struct Pen {
        // The defaults of Pen, Brush and State are those of a fresh DC (solid black pen one wide,
        // white brush, MM_TEXT), so the comparison holds from the first record on without any
        // setup.
        UINT style = PS_SOLID;
        int width = 1;
        COLORREF colour = 0;
        bool operator==(const Pen&) const = default;
    };
    struct Brush {
        UINT style = BS_SOLID;
        COLORREF colour = 0xFFFFFF;
        bool operator==(const Brush&) const = default;
    };
    struct State {
        POINT pos{0, 0};
        Pen pen;
        Brush brush;
        int fill = ALTERNATE;
        int arc = AD_COUNTERCLOCKWISE;
        int mapMode = MM_TEXT;
        POINT winOrg{0, 0}, vpOrg{0, 0};
        SIZE winExt{1, 1}, vpExt{1, 1};
        XFORM world{1, 0, 0, 1, 0, 0};
    } s;
    // Saved states are whole copies, used as a stack by EMR_SAVEDC and EMR_RESTOREDC. The object
    // table is not part of them: a restore brings back the selected pen and brush, but does not
    // undo creations or deletions.
    std::vector<State> saved;
    std::map<uint32_t, std::variant<Pen, Brush>> table;

    // Advances the model by one record, reading parameters from byte 8 on, behind type and size.
    // Records that only draw, such as EMR_RECTANGLE, fall through to the default and leave the
    // state alone.
    void Apply(const Bytes& r) {
        uint32_t type = Get32(r, 0);
        auto I = [&](size_t at) { return GetI(r, at); };
        auto F = [&](size_t at) {
            float f;
            std::memcpy(&f, r.data() + at, 4);
            return f;
        };
        switch (type) {
        case EMR_MOVETOEX:
        case EMR_LINETO:
            s.pos = POINT{I(8), I(12)};
            break;
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO16: {
            uint32_t n = Get32(r, 24);
            // The last point becomes the current position. For the points (30,40) and (5,40) n is
            // 2, so x is read at byte 32 and y at byte 34, giving (5,40). The count must be at
            // least 1.
            s.pos = POINT{Get16(r, 28 + 4 * (n - 1)), Get16(r, 30 + 4 * (n - 1))};
            break;
        }
        case EMR_POLYDRAW: {
            uint32_t n = Get32(r, 24);
            // A figure that begins without PT_MOVETO starts at the current position, so that is
            // where closing it would lead back to.
            POINT start = s.pos;
            for (uint32_t i = 0; i < n; ++i) {
                POINT p{I(28 + 8 * i), I(32 + 8 * i)};
                BYTE t = r[28 + 8 * n + i];
                s.pos = p;
                // PT_CLOSEFIGURE is a flag added to the point type, so it is masked off before
                // comparing. In the fixture, (1,1) opens a figure, (9,9) closes it and sends the
                // position back to (1,1), and the last line then ends at (20,20).
                if ((t & ~PT_CLOSEFIGURE) == PT_MOVETO)
                    start = p;
                if (t & PT_CLOSEFIGURE)
                    s.pos = start;
            }
            break;
        }
        case EMR_ANGLEARC: {
            // The arc ends at start angle plus sweep. Angles run counterclockwise while y grows
            // downwards, hence the minus for y: centre (50,50), radius 10, start 0 and sweep 90
            // end at (50,40). Rounding absorbs the tiny remainder that cos leaves at 90 degrees.
            double a = (F(20) + F(24)) * 3.14159265358979323846 / 180.0;
            double x = I(8) + Get32(r, 16) * std::cos(a), y = I(12) - Get32(r, 16) * std::sin(a);
            s.pos = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
            break;
        }
        case EMR_SETPOLYFILLMODE:
            s.fill = I(8);
            break;
        case EMR_SETARCDIRECTION:
            s.arc = I(8);
            break;
        case EMR_SETMAPMODE:
            s.mapMode = I(8); // the fixtures switch between MM_TEXT and MM_ANISOTROPIC only
            // MM_TEXT has fixed extents of one to one, so going back to it discards those set
            // earlier. Switching to MM_ANISOTROPIC keeps the present ones until the extent records
            // arrive.
            if (s.mapMode == MM_TEXT)
                s.winExt = s.vpExt = SIZE{1, 1};
            break;
        case EMR_SETWINDOWEXTEX:
            s.winExt = SIZE{I(8), I(12)};
            break;
        case EMR_SETVIEWPORTEXTEX:
            s.vpExt = SIZE{I(8), I(12)};
            break;
        case EMR_SETWINDOWORGEX:
            s.winOrg = POINT{I(8), I(12)};
            break;
        case EMR_SETVIEWPORTORGEX:
            s.vpOrg = POINT{I(8), I(12)};
            break;
        case EMR_SETWORLDTRANSFORM:
            s.world = XFORM{F(8), F(12), F(16), F(20), F(24), F(28)};
            break;
        case EMR_MODIFYWORLDTRANSFORM: {
            // The current transform is copied first because CombineTransform needs a result
            // distinct from its operands. Its first operand is applied first, so MWT_LEFTMULTIPLY
            // puts the new matrix before the current one. In the fixture {0,1,-1,0,0,0} before
            // {2,0,0,2,3,4} gives {0,2,-2,0,3,4}; the other order would turn the offset into
            // (-4,3).
            XFORM x{F(8), F(12), F(16), F(20), F(24), F(28)}, w = s.world;
            if (Get32(r, 32) == MWT_IDENTITY)
                s.world = XFORM{1, 0, 0, 1, 0, 0};
            else if (Get32(r, 32) == MWT_LEFTMULTIPLY)
                CombineTransform(&s.world, &x, &w);
            else
                CombineTransform(&s.world, &w, &x);
            break;
        }
        case EMR_SAVEDC:
            saved.push_back(s);
            break;
        case EMR_RESTOREDC: {
            // The count is relative and negative: with one saved state, -1 picks index 0 and then
            // empties the stack. States saved after the restored one are dropped with it. The
            // value must not reach below the bottom of the stack.
            int n = I(8);
            s = saved[saved.size() + n];
            saved.resize(saved.size() + n);
            break;
        }
        case EMR_CREATEPEN:
            // Bytes 20 to 23 hold the y part of the pen's width, which is skipped because a
            // LOGPEN's width is its x part alone.
            table[Get32(r, 8)] = Pen{Get32(r, 12), I(16), Get32(r, 24)};
            break;
        case EMR_CREATEBRUSHINDIRECT:
            table[Get32(r, 8)] = Brush{Get32(r, 12), Get32(r, 16)};
            break;
        case EMR_DELETEOBJECT:
            table.erase(Get32(r, 8));
            break;
        case EMR_SELECTOBJECT: {
            // The top bit marks a stock object, with its index in the low bits; without the bit
            // the value is a slot of the table.
            uint32_t ih = Get32(r, 8);
            if (ih == (0x80000000u | NULL_PEN))
                s.pen = Pen{PS_NULL, 0, 0};
            else if (ih == (0x80000000u | BLACK_PEN))
                s.pen = Pen{PS_SOLID, 1, 0};
            else if (ih == (0x80000000u | GRAY_BRUSH))
                s.brush = Brush{BS_SOLID, 0x808080};
            else if (ih == (0x80000000u | NULL_BRUSH))
                s.brush = Brush{BS_NULL, 0};
            else if (table.count(ih)) {
                // The record does not say what kind of object it selects, so the variant decides
                // whether pen or brush changes. The selected object is copied into the state, so
                // erasing its table entry later leaves the state as it was.
                if (auto* p = std::get_if<Pen>(&table[ih]))
                    s.pen = *p;
                else
                    s.brush = std::get<Brush>(table[ih]);
            }
            break;
        }
        default:
            break;
        }
    }
};

// Compares the DC's state with the model after every played record.
struct Checked {
    Model model;
    std::vector<ParsedRecord> seen;
    bool stateOk = true;
};

// The trace adds the record type to each failure, which is what tells one record from another when
// the same checks run dozens of times.
void ExpectState(HDC dc, const Model::State& s, uint32_t type) {
    SCOPED_TRACE(::testing::Message() << "after record " << type);
    POINT pos;
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, s.pos.x);
    EXPECT_EQ(pos.y, s.pos.y);
    LOGPEN lp{};
    // A failed ASSERT leaves this function but not the enumeration, so the records after it are
    // still played and compared.
    ASSERT_EQ(GetObject(GetCurrentObject(dc, OBJ_PEN), sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, s.pen.style);
    // A null pen draws nothing, so its width and colour carry no meaning and are not compared. The
    // brush below is treated the same way unless it is solid.
    if (s.pen.style != PS_NULL) {
        EXPECT_EQ(lp.lopnWidth.x, s.pen.width);
        EXPECT_EQ(lp.lopnColor, s.pen.colour);
    }
    LOGBRUSH lb{};
    ASSERT_GT(GetObject(GetCurrentObject(dc, OBJ_BRUSH), sizeof lb, &lb), 0);
    EXPECT_EQ(lb.lbStyle, s.brush.style);
    if (s.brush.style == BS_SOLID) {
        EXPECT_EQ(lb.lbColor, s.brush.colour);
    }
    EXPECT_EQ(GetPolyFillMode(dc), s.fill);
    EXPECT_EQ(GetArcDirection(dc), s.arc);
    EXPECT_EQ(GetMapMode(dc), s.mapMode);
    SIZE e;
    POINT o;
    GetWindowExtEx(dc, &e);
    EXPECT_EQ(e.cx, s.winExt.cx);
    EXPECT_EQ(e.cy, s.winExt.cy);
    GetViewportExtEx(dc, &e);
    EXPECT_EQ(e.cx, s.vpExt.cx);
    EXPECT_EQ(e.cy, s.vpExt.cy);
    GetWindowOrgEx(dc, &o);
    EXPECT_EQ(o.x, s.winOrg.x);
    EXPECT_EQ(o.y, s.winOrg.y);
    GetViewportOrgEx(dc, &o);
    EXPECT_EQ(o.x, s.vpOrg.x);
    EXPECT_EQ(o.y, s.vpOrg.y);
    XFORM x;
    GetWorldTransform(dc, &x);
    EXPECT_FLOAT_EQ(x.eM11, s.world.eM11);
    EXPECT_FLOAT_EQ(x.eM12, s.world.eM12);
    EXPECT_FLOAT_EQ(x.eM21, s.world.eM21);
    EXPECT_FLOAT_EQ(x.eM22, s.world.eM22);
    EXPECT_FLOAT_EQ(x.eDx, s.world.eDx);
    EXPECT_FLOAT_EQ(x.eDy, s.world.eDy);
}

// The record is played into the DC first and applied to the model second, so both stand at the
// same point when they are compared. Returning nonzero keeps the enumeration going.
int CALLBACK CheckRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    auto* c = reinterpret_cast<Checked*>(data);
    const BYTE* p = reinterpret_cast<const BYTE*>(record);
    // nSize counts the type and size words as well, so this copy can be compared directly with
    // what ParseEmf cuts out.
    Bytes bytes(p, p + record->nSize);
    c->seen.push_back({record->iType, bytes});
    PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handles));
    c->model.Apply(bytes);
    ExpectState(dc, c->model.s, record->iType);
    return 1;
}

struct MemDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    MemDC(int w, int h) {
        // The bitmap is made to match the screen because a new memory DC holds a monochrome
        // bitmap, and one made compatible with it would be monochrome too. The tests read colours
        // back, so they need the screen's format.
        HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        DeleteDC(screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        // The white ground gives the pixel checks a known value: 0xFFFFFF means nothing was
        // painted there.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~MemDC() {
        // A bitmap cannot be deleted while it is selected into a DC, so the original goes back in
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

// A metafile that walks through every kind of state record.
EmfWriter StateFixture() {
    EmfWriter w;
    w.handles = 4;
    w.Rec(EMR_CREATEPEN, {1, PS_DASH, 1, 0, 0x0000FF});
    w.Rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x00FF00, 0});
    w.Rec(EMR_SELECTOBJECT, {1});
    w.Rec(EMR_SELECTOBJECT, {2});
    w.Rec(EMR_MOVETOEX, {10, 12});
    w.Rec(EMR_LINETO, {30, 12});
    w.Raw(Poly16(EMR_POLYLINETO16, {{30, 40}, {5, 40}}));
    w.Rec(EMR_SETPOLYFILLMODE, {WINDING});
    w.Rec(EMR_SETARCDIRECTION, {AD_CLOCKWISE});
    // What is set before this point (dashed pen, green brush, position (5,40), WINDING,
    // AD_CLOCKWISE) must come back at EMR_RESTOREDC. The mapping, the transform and the stock
    // objects set after it must be gone by then.
    w.Rec(EMR_SAVEDC, {});
    w.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    w.Rec(EMR_SETWINDOWEXTEX, {200, static_cast<uint32_t>(-200)});
    w.Rec(EMR_SETVIEWPORTEXTEX, {100, 100});
    w.Rec(EMR_SETWINDOWORGEX, {5, 6});
    w.Rec(EMR_SETVIEWPORTORGEX, {7, 8});
    w.Rec(EMR_SELECTOBJECT, {0x80000000u | NULL_PEN});
    w.Rec(EMR_SELECTOBJECT, {0x80000000u | GRAY_BRUSH});
    w.Rec(EMR_SETWORLDTRANSFORM, {FloatBits(2), 0, 0, FloatBits(2), FloatBits(3), FloatBits(4)});
    w.Rec(EMR_MODIFYWORLDTRANSFORM, {FloatBits(0), FloatBits(1), FloatBits(-1), FloatBits(0), 0, 0,
                                     MWT_LEFTMULTIPLY});
    w.Rec(EMR_RECTANGLE, {0, 0, 20, 20});
    w.Raw(PolyDraw32({{1, 1}, {9, 1}, {9, 9}, {20, 20}}, {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE,
                                                           PT_LINETO}));
    w.Rec(EMR_ANGLEARC, {50, 50, 10, FloatBits(0), FloatBits(90)});
    w.Rec(EMR_RESTOREDC, {static_cast<uint32_t>(-1)});
    w.Rec(EMR_CREATEPEN, {3, PS_SOLID, 4, 0, 0x123456});
    w.Rec(EMR_SELECTOBJECT, {3});
    // Pen 1 came back with the restore, so pen 3 is selected first; the pen deleted here is then
    // no longer in use.
    w.Rec(EMR_DELETEOBJECT, {1});
    // Moves and lines inside the bracket build the path but still move the current position, so
    // the model needs no special case for them. The triangle (2,2), (8,2), (8,8) is filled with
    // green brush 2, which the restore selected again.
    w.Rec(EMR_BEGINPATH, {});
    w.Rec(EMR_MOVETOEX, {2, 2});
    w.Rec(EMR_LINETO, {8, 2});
    w.Rec(EMR_LINETO, {8, 8});
    w.Rec(EMR_CLOSEFIGURE, {});
    w.Rec(EMR_ENDPATH, {});
    w.Rec(EMR_FILLPATH, {0, 0, 10, 10});
    return w;
}

TEST(EnhMetaFile, EnumerationHandsOutEveryRecordAndPlaybackKeepsTheModelsState) {
    Bytes bytes = StateFixture().Build();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    MemDC m(100, 100);
    Checked c;
    // The rectangle has the frame's own size of 100 reference pixels, so playback neither
    // stretches nor shrinks.
    RECT rect{0, 0, 100, 100};
    ASSERT_TRUE(EnumEnhMetaFile(m.dc, mf, CheckRecord, &c, &rect));
    std::vector<ParsedRecord> expected = ParseEmf(bytes);
    // The header and the end record are handed to the procedure as well and are counted here. The
    // sizes must agree before the loop, which indexes both lists.
    ASSERT_EQ(c.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.seen[i].type, expected[i].type) << i;
        EXPECT_EQ(c.seen[i].bytes, expected[i].bytes) << i;
    }
    // The filled path (logical 2..8 at one reference pixel a unit) is painted
    // green; the DC is back in its own state afterwards.
    EXPECT_EQ(m.At(6, 4), 0x00FF00u);
    EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    XFORM x;
    GetWorldTransform(m.dc, &x);
    EXPECT_EQ(x.eM11, 1.0f);
    EXPECT_EQ(x.eDx, 0.0f);
    DeleteEnhMetaFile(mf);
}

TEST(EnhMetaFile, FrameIsMappedOntoTheRectangle) {
    // The frame is 100 reference pixels wide; played into 50 pixels the
    // rectangle at 20..60 lands at 10..30.
    EmfWriter w;
    w.Rec(EMR_SELECTOBJECT, {0x80000000u | BLACK_BRUSH});
    // Without a pen no outline widens the rectangle, so its edges can be checked to the pixel.
    w.Rec(EMR_SELECTOBJECT, {0x80000000u | NULL_PEN});
    w.Rec(EMR_RECTANGLE, {20, 20, 60, 60});
    Bytes bytes = w.Build();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    MemDC m(100, 100);
    RECT rect{0, 0, 50, 50};
    ASSERT_TRUE(PlayEnhMetaFile(m.dc, mf, &rect));
    EXPECT_EQ(m.At(20, 20), 0u);
    EXPECT_EQ(m.At(9, 20), 0xFFFFFFu);
    EXPECT_EQ(m.At(31, 20), 0xFFFFFFu);
    // Unscaled, the rectangle would cover 20 to 60 and this pixel would be black; its being white
    // shows that the frame was scaled by half.
    EXPECT_EQ(m.At(40, 40), 0xFFFFFFu);
    DeleteEnhMetaFile(mf);
}

int CALLBACK StopAtThird(HDC, HANDLETABLE*, const ENHMETARECORD*, int, LPARAM data) {
    // Counts its calls through the data pointer and answers 1, 1, 0, so the third call is the one
    // that ends the enumeration.
    return ++*reinterpret_cast<int*>(data) < 3;
}

TEST(EnhMetaFile, ProcedureAnsweringZeroStopsTheEnumeration) {
    Bytes bytes = StateFixture().Build();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    int calls = 0;
    // No DC and no rectangle are needed here, since the procedure plays nothing.
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, mf, StopAtThird, &calls, nullptr));
    EXPECT_EQ(calls, 3);
    DeleteEnhMetaFile(mf);
}

TEST(EnhMetaFile, BitsAndHeaderComeBack) {
    Bytes bytes = StateFixture().Build();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    // A null buffer asks for the size, which then sizes the buffer for the call that copies.
    ASSERT_EQ(GetEnhMetaFileBits(mf, 0, nullptr), bytes.size());
    Bytes back(bytes.size());
    EXPECT_EQ(GetEnhMetaFileBits(mf, static_cast<UINT>(back.size()), back.data()), bytes.size());
    EXPECT_EQ(back, bytes);
    ENHMETAHEADER h{};
    EXPECT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), 88u);
    EXPECT_EQ(h.nHandles, 4);
    EXPECT_EQ(h.nBytes, bytes.size());
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
    // The second deletion must be refused, so the library has to recognise a handle that is no
    // longer live; the size query below checks the same.
    EXPECT_FALSE(DeleteEnhMetaFile(mf));
    EXPECT_EQ(GetEnhMetaFileBits(mf, 0, nullptr), 0u);
}

TEST(EnhMetaFile, LoadingRefusesDamagedMetafiles) {
    Bytes good = StateFixture().Build();
    // Overwrites one 32-bit field in a fresh copy, so each damaged header or record differs from a
    // good metafile in one place. Bytes 0, 40 and 48 are the header's type, signature and length;
    // first + 4 is the size field of the first record.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const size_t first = 88; // the first record after the header
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong header type", with(0, 2)},
        {"wrong signature", with(40, 0x12345678)},
        {"nBytes past the data", with(48, static_cast<uint32_t>(good.size() + 4))},
        {"nBytes below the header", with(48, 40)},
        {"record of size 0", with(first + 4, 0)},
        {"record of size 6", with(first + 4, 6)},
        {"record size not a multiple of 4", with(first + 4, 30)},
        {"record past the end", with(first + 4, 0x10000)},
        {"no end record", [&] {
             EmfWriter w = StateFixture();
             return w.Build(false);
         }()},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 60)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(c.bytes.size()), c.bytes.data()), nullptr) << c.what;
    // The untouched bytes must load, which shows that the refusals above come from the damage and
    // not from the fixture.
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(good.size()), good.data());
    EXPECT_NE(mf, nullptr);
    DeleteEnhMetaFile(mf);
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);

    // Writers that create no object may count no handles: the table is
    // slot 0 alone, and objects the records would create are not kept.
    Bytes none = good;
    // The handle count is the 16-bit field at byte 56.
    none[56] = none[57] = 0;
    mf = SetEnhMetaFileBits(static_cast<UINT>(none.size()), none.data());
    ASSERT_NE(mf, nullptr);
    std::vector<int> sizes;
    // A lambda without captures converts to the plain function pointer the call takes, so the
    // vector has to travel through the data parameter.
    EnumEnhMetaFile(
        nullptr, mf,
        [](HDC, HANDLETABLE* table, const ENHMETARECORD*, int handles, LPARAM data) -> int {
            reinterpret_cast<std::vector<int>*>(data)->push_back(handles);
            return table != nullptr;
        },
        &sizes, nullptr);
    // Without this check an enumeration that hands out nothing would pass, as the loop would have
    // nothing to compare.
    ASSERT_FALSE(sizes.empty());
    for (int n : sizes)
        EXPECT_EQ(n, 1);
    DeleteEnhMetaFile(mf);
}

TEST(EnhMetaFile, HostileRecordsChangeNothing) {
    MemDC m(20, 20);
    // An array of three handles serves as the HANDLETABLE, so slots 0 to 2 exist and the count
    // passed on playing is 3.
    std::vector<HGDIOBJ> table(3, nullptr);
    auto* t = reinterpret_cast<HANDLETABLE*>(table.data());
    auto play = [&](const Bytes& r) {
        return PlayEnhMetaFileRecord(m.dc, t, reinterpret_cast<const ENHMETARECORD*>(r.data()), 3);
    };
    auto rec = [](uint32_t type, std::initializer_list<uint32_t> params) {
        EmfWriter w;
        w.Rec(type, params);
        return w.records[0];
    };
    // A polygon claiming more points than its record holds.
    Bytes poly = Poly16(EMR_POLYGON16, {{0, 0}, {5, 0}, {5, 5}});
    // This is the low byte of the point count, raised from 3 to 200 while the record keeps its
    // size of 40 bytes.
    poly[24] = 200;
    EXPECT_FALSE(play(poly));
    // Polygon counts that do not sum to the point count.
    Bytes pp;
    Put32(pp, EMR_POLYPOLYGON16);
    Put32(pp, 48);
    for (int i = 0; i < 4; ++i)
        Put32(pp, 0);
    Put32(pp, 2);
    Put32(pp, 3);
    Put32(pp, 3);
    Put32(pp, 3);
    for (int i = 0; i < 3; ++i)
        Put32(pp, 0x00050005);
    EXPECT_FALSE(play(pp));
    // A poly-draw whose type array is cut short.
    Bytes pd = PolyDraw32({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO});
    // Four points make a record of 28 + 32 + 4 = 64 bytes, so cutting 4 removes the whole type
    // array. The size field is lowered to 60 to match, which leaves the missing types as the one
    // thing wrong.
    pd.resize(pd.size() - 4);
    uint32_t size = static_cast<uint32_t>(pd.size());
    std::memcpy(pd.data() + 4, &size, 4);
    EXPECT_FALSE(play(pd));
    // Handles outside the table and a stock index that does not exist.
    EXPECT_FALSE(play(rec(EMR_SELECTOBJECT, {0xFFFF})));
    EXPECT_FALSE(play(rec(EMR_SELECTOBJECT, {0x800000FF})));
    // Index 3 is one past the last slot of the table. The two lines after it try slot 0, which is
    // the metafile's own, and a restore with nothing saved.
    EXPECT_FALSE(play(rec(EMR_CREATEPEN, {3, PS_SOLID, 1, 0, 0})));
    EXPECT_FALSE(play(rec(EMR_DELETEOBJECT, {0})));
    EXPECT_FALSE(play(rec(EMR_RESTOREDC, {static_cast<uint32_t>(-1)})));
    // A record too short for its fields.
    EXPECT_FALSE(play(rec(EMR_RECTANGLE, {1, 2})));
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(m.At(2, 2), 0xFFFFFFu);
}

TEST(WorldTransform, MapsPointsForDrawingAndBothConversions) {
    MemDC m(60, 60);
    XFORM shift{1, 0, 0, 1, 10, 20};
    EXPECT_FALSE(SetWorldTransform(m.dc, &shift)); // GM_COMPATIBLE
    EXPECT_EQ(SetGraphicsMode(m.dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(m.dc, &shift));
    XFORM twice{2, 0, 0, 2, 0, 0};
    // The point (1,1) goes to ((1 + 10) * 2, (1 + 20) * 2) = (22,42). Scaling before shifting
    // would give (12,22), so the check below tells the two orders apart.
    ASSERT_TRUE(ModifyWorldTransform(m.dc, &twice, MWT_RIGHTMULTIPLY)); // shift, then scale
    POINT p{1, 1};
    LPtoDP(m.dc, &p, 1);
    EXPECT_EQ(p.x, 22);
    EXPECT_EQ(p.y, 42);
    DPtoLP(m.dc, &p, 1);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(m.dc, 0, 0, 5, 5); // device 20..30, 40..50
    EXPECT_EQ(SetGraphicsMode(m.dc, GM_COMPATIBLE), 0); // not with a transform in place
    // The transform must be back at identity before the mode can change, and also before the
    // pixels are read: GetPixel takes logical coordinates, so with the transform in place (25,45)
    // would mean device (70,130), outside the bitmap.
    ASSERT_TRUE(ModifyWorldTransform(m.dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(m.dc, GM_COMPATIBLE), GM_ADVANCED);
    EXPECT_EQ(m.At(25, 45), 0u);
    EXPECT_EQ(m.At(21, 41), 0u);
    EXPECT_EQ(m.At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(m.At(31, 45), 0xFFFFFFu);
}

TEST(PathBracket, FiguresPaintOnlyThroughThePathCalls) {
    MemDC m(40, 40);
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(BeginPath(m.dc));
    MoveToEx(m.dc, 5, 5, nullptr);
    LineTo(m.dc, 30, 5);
    LineTo(m.dc, 30, 30);
    LineTo(m.dc, 5, 30);
    // Adds the fourth side, from (5,30) back to (5,5).
    CloseFigure(m.dc);
    EXPECT_EQ(m.At(5, 5), 0xFFFFFFu); // nothing drawn inside the bracket
    EXPECT_FALSE(FillPath(m.dc));     // the bracket is still open
    ASSERT_TRUE(EndPath(m.dc));
    ASSERT_TRUE(FillPath(m.dc));
    EXPECT_EQ(m.At(15, 15), 0u);
    EXPECT_EQ(m.At(35, 35), 0xFFFFFFu);
    EXPECT_FALSE(FillPath(m.dc)); // the path went with the fill

    // A stroked path leaves the inside alone; an aborted one draws nothing.
    MemDC n(40, 40);
    BeginPath(n.dc);
    Rectangle(n.dc, 5, 5, 30, 30);
    EndPath(n.dc);
    // Stroking uses the DC's default black pen, so the left edge at x = 5 turns black while
    // (15,15) inside stays white.
    ASSERT_TRUE(StrokePath(n.dc));
    EXPECT_EQ(n.At(5, 15), 0u);
    EXPECT_EQ(n.At(15, 15), 0xFFFFFFu);
    BeginPath(n.dc);
    Ellipse(n.dc, 0, 0, 40, 40);
    AbortPath(n.dc);
    // AbortPath discards the path, so there is nothing left to stroke or fill and the call must
    // fail.
    EXPECT_FALSE(StrokeAndFillPath(n.dc));
}

// ---- Windows metafiles ------------------------------------------------------------

// Writes Windows metafiles; parameters are given as the format stores them
// (last to first).
struct WmfWriter {
    Bytes body;
    uint16_t objects = 4;
    // The header states the largest record in 16-bit words. It starts at 3, the size of the end
    // record, which is the smallest a record can be.
    uint32_t maxRecord = 3;
    void Rec(uint16_t function, std::initializer_list<int> params) {
        // Sizes count 16-bit words: two for the size itself, one for the function, then one per
        // parameter, so a rectangle with four parameters takes 7.
        uint32_t words = static_cast<uint32_t>(3 + params.size());
        Put32(body, words);
        Put16(body, function);
        for (int p : params)
            Put16(body, static_cast<uint16_t>(p));
        maxRecord = std::max(maxRecord, words);
    }
    Bytes Build(bool eof = true) {
        // The end record goes onto a copy, so Build can be called repeatedly on one writer without
        // piling up end records.
        Bytes b = body;
        if (eof) {
            Put32(b, 3);
            Put16(b, 0);
        }
        Bytes out;
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x300);
        // The length is in words and includes the 18-byte header and the end record.
        Put32(out, static_cast<uint32_t>((18 + b.size()) / 2));
        Put16(out, objects);
        Put32(out, maxRecord);
        Put16(out, 0);
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// Turns a Windows metafile into an enhanced one and parses the result. An empty list stands for a
// refused translation, since an accepted one holds at least a header. The MM_ISOTROPIC passed here
// shows up in the results as a map mode record right after the header.
std::vector<ParsedRecord> Translate(const Bytes& wmf) {
    METAFILEPICT pict{MM_ISOTROPIC, -1, -1, nullptr};
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &pict);
    if (!emf)
        return {};
    Bytes bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return ParseEmf(bytes);
}

std::vector<int32_t> Ints(const ParsedRecord& r) {
    std::vector<int32_t> v;
    for (size_t at = 8; at + 4 <= r.bytes.size(); at += 4)
        v.push_back(GetI(r.bytes, at));
    return v;
}

TEST(WinMetaFile, TranslatesRecordByRecordInOrder) {
    WmfWriter w;
    // Three objects need four handles in the translation: slot n of a Windows metafile becomes
    // handle n + 1, because handle 0 is taken. The pen in slot 0 is thus expected as handle 1.
    w.objects = 3;
    w.Rec(META_SETMAPMODE, {MM_ANISOTROPIC});
    w.Rec(META_SETWINDOWORG, {-20, -10});    // y, x
    w.Rec(META_SETWINDOWEXT, {-300, 400});   // y, x
    w.Rec(META_CREATEPENINDIRECT, {PS_DASH, 10, 0, 0x00FF, 0x0000});
    w.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0xFF00, 0x0000, 0});
    w.Rec(META_SELECTOBJECT, {0});
    w.Rec(META_SELECTOBJECT, {1});
    w.Rec(META_SETPOLYFILLMODE, {WINDING});
    // A colour takes two words, low one first: 0x3456 and 0x0012 make 0x00123456.
    w.Rec(META_SETBKCOLOR, {0x3456, 0x0012});
    w.Rec(META_SETTEXTCOLOR, {0x0001, 0x0000});
    w.Rec(META_SETROP2, {R2_XORPEN});
    w.Rec(META_SAVEDC, {});
    w.Rec(META_RECTANGLE, {40, 30, 20, 10});           // bottom, right, top, left
    w.Rec(META_ROUNDRECT, {6, 8, 40, 30, 20, 10});     // height, width, ...
    w.Rec(META_ELLIPSE, {4, 3, 2, 1});
    w.Rec(META_ARC, {9, 8, 7, 6, 4, 3, 2, 1});         // end, start, box
    w.Rec(META_MOVETO, {5, 6});
    w.Rec(META_LINETO, {7, 8});
    // Points are not reversed as other parameters are: the count comes first, then x and y of each
    // point in order.
    w.Rec(META_POLYGON, {3, 1, 2, 3, 4, 5, 6});
    w.Rec(META_POLYPOLYGON, {2, 3, 3, 0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6});
    w.Rec(META_TEXTOUT, {1, 'A', 0, 0});               // dropped
    w.Rec(META_RESTOREDC, {-1});
    w.Rec(META_DELETEOBJECT, {0});
    std::vector<ParsedRecord> r = Translate(w.Build());
    ASSERT_FALSE(r.empty());
    struct Want {
        uint32_t type;
        std::vector<int32_t> ints; // empty: not compared
    } want[] = {
        {EMR_HEADER, {}},
        {EMR_SETMAPMODE, {MM_ISOTROPIC}},
        {EMR_SETMAPMODE, {MM_ANISOTROPIC}},
        {EMR_SETWINDOWORGEX, {-10, -20}},
        {EMR_SETWINDOWEXTEX, {400, -300}},
        {EMR_CREATEPEN, {1, PS_DASH, 10, 0, 0xFF}},
        {EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0xFF00, 0}},
        {EMR_SELECTOBJECT, {1}},
        {EMR_SELECTOBJECT, {2}},
        {EMR_SETPOLYFILLMODE, {WINDING}},
        {EMR_SETBKCOLOR, {0x123456}},
        {EMR_SETTEXTCOLOR, {1}},
        {EMR_SETROP2, {R2_XORPEN}},
        {EMR_SAVEDC, {}},
        {EMR_RECTANGLE, {10, 20, 30, 40}},
        {EMR_ROUNDRECT, {10, 20, 30, 40, 8, 6}},
        {EMR_ELLIPSE, {1, 2, 3, 4}},
        {EMR_ARC, {1, 2, 3, 4, 6, 7, 8, 9}},
        {EMR_MOVETOEX, {6, 5}},
        {EMR_LINETO, {8, 7}},
        {EMR_POLYGON16, {}},
        {EMR_POLYPOLYGON16, {}},
        {EMR_RESTOREDC, {-1}},
        {EMR_DELETEOBJECT, {1}},
        {EMR_EOF, {}},
    };
    // The 23 records written lose the text record and gain the header, the opening map mode and
    // the end record, which makes 25. The fixed positions 20 and 21 used further down depend on
    // this list.
    ASSERT_EQ(r.size(), std::size(want));
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].type, want[i].type) << i;
        if (!want[i].ints.empty()) {
            EXPECT_EQ(Ints(r[i]), want[i].ints) << i;
        }
    }
    // Header: signature, size, record count and handle table.
    const Bytes& h = r[0].bytes;
    EXPECT_EQ(Get32(h, 40), ENHMETA_SIGNATURE);
    uint32_t total = 0;
    for (const auto& rec : r)
        total += static_cast<uint32_t>(rec.bytes.size());
    EXPECT_EQ(Get32(h, 48), total);
    EXPECT_EQ(Get32(h, 52), r.size());
    EXPECT_EQ(Get16(h, 56), 4);
    // 16-bit points in order.
    const Bytes& poly = r[20].bytes;
    EXPECT_EQ(Get32(poly, 24), 3u);
    EXPECT_EQ(Get16(poly, 28), 1);
    EXPECT_EQ(Get16(poly, 30), 2);
    EXPECT_EQ(Get16(poly, 36), 5);
    EXPECT_EQ(Get16(poly, 38), 6);
    const Bytes& pp = r[21].bytes;
    EXPECT_EQ(Get32(pp, 24), 2u);
    EXPECT_EQ(Get32(pp, 28), 6u);
    EXPECT_EQ(Get32(pp, 32), 3u);
    EXPECT_EQ(Get32(pp, 36), 3u);
    // The points follow the two polygon counts, at 32 + 4 * 2 = 40. The fourth point, (5,5), opens
    // the second polygon, and the y of the sixth, (6,6), is at 40 + 4 * 5 + 2.
    EXPECT_EQ(Get16(pp, 40 + 4 * 3), 5);
    EXPECT_EQ(Get16(pp, 40 + 4 * 5 + 2), 6);
}

TEST(WinMetaFile, ObjectsTakeTheLowestFreeSlotPlaceholdersIncluded) {
    WmfWriter w;
    w.objects = 2;
    // The font yields no record in the translation but still takes slot 0; otherwise the pen would
    // move down to it and later selections would reach the wrong object.
    w.Rec(META_CREATEFONTINDIRECT, {-12, 0, 0, 0, 400, 0, 0, 0, 0}); // slot 0: placeholder
    w.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 2, 0, 0xFF, 0});      // slot 1
    w.Rec(META_DELETEOBJECT, {0});
    w.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0xFF00, 0, 0});    // slot 0 again
    w.Rec(META_SELECTOBJECT, {1});
    w.Rec(META_SELECTOBJECT, {0});
    std::vector<ParsedRecord> r = Translate(w.Build());
    // Header, opening map mode, pen, brush, two selections and end record: neither the font nor
    // its deletion leaves a trace.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[2].type, static_cast<uint32_t>(EMR_CREATEPEN));
    EXPECT_EQ(Ints(r[2])[0], 2);
    EXPECT_EQ(r[3].type, static_cast<uint32_t>(EMR_CREATEBRUSHINDIRECT));
    EXPECT_EQ(Ints(r[3])[0], 1);
    EXPECT_EQ(Ints(r[4]), std::vector<int32_t>{2}); // the pen
    EXPECT_EQ(Ints(r[5]), std::vector<int32_t>{1}); // the brush

    // Played, the selections reach the pen and the brush.
    Bytes wmf = w.Build();
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    struct Seen {
        COLORREF pen = 0, brush = 0;
    } seen;
    // The temporary MemDC lives until the end of the whole call expression, so its DC stays valid
    // throughout the enumeration.
    EnumEnhMetaFile(
        MemDC(4, 4).dc, emf,
        [](HDC dc, HANDLETABLE* t, const ENHMETARECORD* rec, int n, LPARAM data) -> int {
            PlayEnhMetaFileRecord(dc, t, rec, n);
            LOGPEN lp{};
            LOGBRUSH lb{};
            GetObject(GetCurrentObject(dc, OBJ_PEN), sizeof lp, &lp);
            GetObject(GetCurrentObject(dc, OBJ_BRUSH), sizeof lb, &lb);
            // Overwritten after each record, so what remains is the pair of colours in force after
            // the last one.
            reinterpret_cast<Seen*>(data)->pen = lp.lopnColor;
            reinterpret_cast<Seen*>(data)->brush = lb.lbColor;
            return 1;
        },
        reinterpret_cast<LPVOID>(&seen), nullptr);
    EXPECT_EQ(seen.pen, 0xFFu);
    EXPECT_EQ(seen.brush, 0xFF00u);
    DeleteEnhMetaFile(emf);
}

TEST(WinMetaFile, LoadingAndTranslationRefuseDamagedMetafiles) {
    WmfWriter good;
    good.Rec(META_RECTANGLE, {4, 3, 2, 1});
    Bytes g = good.Build();
    // Patches a 16-bit field in a copy. In the header, bytes 0, 2 and 4 are type, header size and
    // version, and byte 6 the total length in words; the first record's size is at byte 18. A
    // length of 0x80000000 words would double to 0 bytes in 32-bit arithmetic, so that case tests
    // the conversion as well as the limit.
    auto with16 = [&](size_t at, uint16_t v) {
        Bytes b = g;
        std::memcpy(b.data() + at, &v, 2);
        return b;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        Bytes b = g;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"type 3", with16(0, 3)},
        {"header of 8 words", with16(2, 8)},
        {"version 0x200", with16(4, 0x200)},
        {"size 0x80000000 words", with32(6, 0x80000000u)},
        {"size below the header", with32(6, 4)},
        {"size past the bytes", with32(6, static_cast<uint32_t>(g.size() / 2 + 1))},
        {"record of 0 words", with32(18, 0)},
        {"record of 2 words", with32(18, 2)},
        {"record past the end", with32(18, 0x1000)},
        {"short", Bytes(g.begin(), g.begin() + 10)},
    };
    for (const Case& c : cases) {
        // Both entry points get the same bytes, so loading and translating have to refuse the same
        // damage.
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data()), nullptr) << c.what;
        EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(c.bytes.size()), c.bytes.data(), nullptr, nullptr), nullptr)
            << c.what;
    }
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(g.size()), g.data());
    ASSERT_NE(mf, nullptr);
    ASSERT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), g.size());
    Bytes back(g.size());
    EXPECT_EQ(GetMetaFileBitsEx(mf, 4, back.data()), 0u); // too small
    EXPECT_EQ(GetMetaFileBitsEx(mf, static_cast<UINT>(back.size()), back.data()), g.size());
    EXPECT_EQ(back, g);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteMetaFile(mf));

    // Objects past the table, and a point count beyond its record.
    WmfWriter full;
    // One slot for two pens: the second finds none free, and the whole translation is refused, not
    // just that record.
    full.objects = 1;
    full.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0});
    full.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0});
    EXPECT_TRUE(Translate(full.Build()).empty());
    WmfWriter past;
    past.objects = 1;
    past.Rec(META_SELECTOBJECT, {5});
    EXPECT_TRUE(Translate(past.Build()).empty());
    WmfWriter counts;
    counts.Rec(META_POLYGON, {50, 1, 2, 3, 4});
    EXPECT_TRUE(Translate(counts.Build()).empty());
    WmfWriter sums;
    // The polygon counts claim 3 + 30 = 33 points, but three points follow.
    sums.Rec(META_POLYPOLYGON, {2, 3, 30, 0, 0, 1, 0, 1, 1});
    EXPECT_TRUE(Translate(sums.Build()).empty());
}

} // namespace
