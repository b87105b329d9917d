/*
 * Turns the records of an enhanced metafile into a list of vector objects. GDI feeds the records
 * one at a time to fnRecord through fnEnumProc. Most drawing records become paths there, and the
 * pen, brush and fill mode records update one running style that each new object is given. A
 * record is normally played into a small memory DC after it has been converted, so the DC still
 * holds the position and modes the record started from. Between a begin-path and an end-path
 * record most figures are collected in a bracket and become one object, which a later fill or
 * stroke record restyles. When the enumeration has ended, the list is shrunk to the frame,
 * mirrored if the mapping mode asked for it, and handed to the caller.
 */
#include "vector/objects/import/CzEmfConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/Zur.h"
#include "vector/paths/Transform.h"

namespace {

constexpr int kModule = 19301;

// Records the failure and returns nothing, unlike zvx::Fail, so the caller must still end the
// conversion itself by clearing ok or returning 0.
void Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
}

// Fields of the style record by their stored offsets.
template <class T> void SetAt(CzStyle& s, size_t offset, T value) {
    // The size written is that of T, so callers name T explicitly: SetAt<double> writes 8 bytes
    // and SetAt<DWORD> 4. The offset counts bytes from the start of the record and is not checked.
    std::memcpy(reinterpret_cast<BYTE*>(&s) + offset, &value, sizeof value);
}
template <class T> T* At(CzStyle& s, size_t offset) {
    // Points into the record itself, so whatever is written through the result changes the style
    // in place.
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&s) + offset);
}

int32_t I32(const BYTE* p, size_t at) {
    int32_t v;
    // Copied byte by byte, so the field needs no alignment. The caller must have checked the range
    // with Has first.
    std::memcpy(&v, p + at, 4);
    return v;
}
float F32(const BYTE* p, size_t at) {
    float v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// A record's point arrays, checked against its size.
struct Record {
    const BYTE* p;
    size_t size;
    // The subtraction comes after the first test, so nothing can wrap as off + n could. With a
    // size of 28, Has(24, 4) holds because 4 <= 4, while Has(24, 8) fails.
    bool Has(size_t off, size_t n) const { return off <= size && n <= size - off; }
    int32_t I(size_t off) const { return I32(p, off); }
    // As an unsigned value a count with its top bit set becomes very large and fails the size
    // checks, where a negative one could pass them.
    uint32_t U(size_t off) const { return static_cast<uint32_t>(I32(p, off)); }
};

std::string PlugInPath() {
    char module[MAX_PATH] = {0};
    // The address of a function of this library finds the module that holds it, so the folder is
    // that of the library and not that of the host program.
    GetModuleFileNameA(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zfnConvertEnhMetaFile)), module,
                       sizeof module);
    std::string folder(module);
    size_t slash = folder.find_last_of("/\\");
    // The separator stays at the end of the folder. A module name without one gives an empty
    // folder, and the names below are then relative.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    std::string inPlugins = folder + "VFT_PLUG\\GFILL.ZPL";
    if (GetFileAttributes(inPlugins.c_str()) != INVALID_FILE_ATTRIBUTES)
        return inPlugins;
    // Returned without a test that it exists; just the copy in the subfolder is looked for.
    return folder + "GFILL.ZPL";
}

CzPath* NewPath() {
    return new CzPath();
}

// A node with both control points in use, as the Bezier records make them.
CzNode CurveNode(const CPointd& prev, const CPointd& anchor, const CPointd& next) {
    // A control point equal to the anchor is still marked as in use but adds no bend. Two
    // neighbours that meet with such controls are joined by a straight line, which RoundRectPath
    // relies on for its sides.
    CzNode n;
    n.dptNode = anchor;
    n.dptCtlPrev = prev;
    n.dptCtlNext = next;
    n.nNodeType = NODE_CUSP;
    n.bCtlPrev = n.bCtlNext = 1;
    return n;
}

// The last node takes `c` as its outgoing control and becomes a curve node.
void SetOutgoing(CzPath& path, const CPointd& c) {
    // The path must hold at least one node, since the index is the node count less one. The
    // callers append a start node first. The changed copy then replaces the last node, so the node
    // count stays the same.
    CzNode n = *path.fnGetNode(path.fnGetNodeNo() - 1);
    n.dptCtlNext = c;
    n.bCtlNext = 1;
    n.bCtlPrev = 1;
    n.nNodeType = NODE_CUSP;
    path.fnDeleteNode(path.fnGetNodeNo() - 1);
    path.fnAppendNode(n);
}

// Appends a Bezier chain: groups of three points after the path's last node.
bool AppendBeziers(CzPath& path, const std::vector<CPointd>& pts, size_t from) {
    // A group with fewer than three points left is dropped. With 7 points from index 1 the groups
    // start at 1 and 4 and give two curves; an eighth point would be ignored.
    for (size_t i = from; i + 2 < pts.size(); i += 3) {
        SetOutgoing(path, pts[i]);
        // The outgoing control is set to the anchor for now; the next group replaces it through
        // SetOutgoing.
        if (!path.fnAppendNode(CurveNode(pts[i + 1], pts[i + 2], pts[i + 2])))
            return false;
    }
    return true;
}

// The four-corner polygon of a box, or with rounded corners four quarter
// ellipses joined by straight sides.
bool RoundRectPath(CzPath& path, const CRectd& box, double cornerW, double cornerH) {
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    // The corner sizes are full widths of the ellipse, so they are halved, and no radius exceeds
    // half the box. In a box 100 wide a corner of 40 gives 20, and a corner of 300 gives 50
    // instead of 150.
    double rx = std::min(std::abs(cornerW) / 2, (r - l) / 2);
    double ry = std::min(std::abs(cornerH) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0)
        return path.fnCreatePolygon(CRectd(l, t, r, b), 4, 0.0) != 0;
    const double k = 0.5522847498307936; // control distance of a quarter ellipse
    // A radius of 20 puts the control about 11.05 from the end of the straight side, towards the
    // box's corner.
    double kx = rx * k, ky = ry * k;
    path.fnReclaimAllNodes();
    // Clockwise on the screen from the top edge's left end.
    struct Corner {
        CPointd a, c1, c2, b;
    } corners[4] = {
        {{r - rx, t}, {r - rx + kx, t}, {r, t + ry - ky}, {r, t + ry}},
        {{r, b - ry}, {r, b - ry + ky}, {r - rx + kx, b}, {r - rx, b}},
        {{l + rx, b}, {l + rx - kx, b}, {l, b - ry + ky}, {l, b - ry}},
        {{l, t + ry}, {l, t + ry - ky}, {l + rx - kx, t}, {l + rx, t}},
    };
    // Each corner adds two nodes, eight in all. The first node's incoming control and the previous
    // node's outgoing one lie on their own anchors, so the side between the corners is straight.
    for (const Corner& c : corners) {
        // Straight side into the corner, then the quarter ellipse.
        if (!path.fnAppendNode(CurveNode(c.a, c.a, c.c1)))
            return false;
        if (!path.fnAppendNode(CurveNode(c.c2, c.b, c.b)))
            return false;
    }
    // Closing supplies the last side, the top edge from (l + rx, t) back to the first node at (r -
    // rx, t).
    path.fnClosePath();
    return true;
}

} // namespace

CzEmfConverter::CzEmfConverter() = default;

// The converter owns the open bracket and the list. After a successful conversion objs is null,
// because zfnConvertEnhMetaFile has passed the list on; on the other ways out the partly built
// list is destroyed here.
CzEmfConverter::~CzEmfConverter() {
    delete figure;
    delete figures;
    if (objs) {
        objs->fnDeleteAll();
        delete objs;
    }
}

CPointd CzEmfConverter::fnPoint16(const BYTE* p) const {
    // The coordinates are signed 16-bit values, so they must be read as int16_t for negative
    // positions to survive the widening.
    int16_t x, y;
    std::memcpy(&x, p, 2);
    std::memcpy(&y, p + 2, 2);
    return fnPoint(x, y);
}

CPointd CzEmfConverter::fnPoint(LONG x, LONG y) const {
    // fnRecord sets both factors to 1.0 at the header record, so the points stay in the metafile's
    // logical units.
    return CPointd(x * scaleX, y * scaleY);
}

double CzEmfConverter::fnOnePixel(HDC dc) const {
    // Two device points one pixel apart are mapped to logical units; the difference cancels the
    // origin and abs removes the direction of the axis. If a pixel covers 26 units the result is
    // 26, and if both points round to the same unit it is 1 and not 0.
    POINT p[2] = {{0, 0}, {1, 0}};
    DPtoLP(dc, p, 2);
    return std::max(1, std::abs(static_cast<int>(p[1].x - p[0].x)));
}

// Reads either kind of GDI pen into the running style; any other object, or one that cannot be
// read, leaves the style as it was. Apart from the null style, the line styles are not told apart,
// so a dashed pen comes in like a solid one.
void CzEmfConverter::fnPenToStyle(HDC dc, HGDIOBJ pen) {
    DWORD type = GetObjectType(pen);
    if (type == OBJ_PEN) {
        LOGPEN lp{};
        if (!GetObject(pen, sizeof lp, &lp))
            return;
        if ((lp.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
            // Type 0 turns the line off. The colour is left alone, as it has no effect until a
            // later pen sets the type to 1 and brings its own colour.
            style.m_LineColor.m_nType = 0;
            style.m_dLineWidth = 0;
            return;
        }
        style.m_LineColor.m_nType = 1;
        style.m_LineColor.m_PureColor = CzPureColor(lp.lopnColor);
        int w = lp.lopnWidth.x;
        // A width of 0 means one device pixel in GDI, so it is worked out from the DC. Otherwise
        // 150 becomes 99, -3 becomes 1 and 5 stays 5.
        style.m_dLineWidth = w > 99 ? 99 : w < 0 ? 1 : w == 0 ? fnOnePixel(dc) : w;
    } else if (type == OBJ_EXTPEN) {
        EXTLOGPEN ep{};
        if (!GetObject(pen, sizeof ep, &ep))
            return;
        if ((ep.elpPenStyle & PS_STYLE_MASK) == PS_NULL) {
            style.m_LineColor.m_nType = 0;
            style.m_dLineWidth = 0;
        } else {
            style.m_LineColor.m_nType = 1;
            // This width is unsigned, so just the upper limit of 99 is needed.
            style.m_dLineWidth = std::min<DWORD>(ep.elpWidth, 99);
        }
        // Joint, cap and colour are taken for a null pen too. The default branches stand for the
        // round join and round cap.
        switch (ep.elpPenStyle & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            style.m_nLineJoint = 1;
            break;
        case PS_JOIN_MITER:
            style.m_nLineJoint = 2;
            break;
        default:
            style.m_nLineJoint = 0;
        }
        switch (ep.elpPenStyle & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            style.m_nLineCap = 1;
            break;
        case PS_ENDCAP_FLAT:
            style.m_nLineCap = 2;
            break;
        default:
            style.m_nLineCap = 0;
        }
        style.m_LineColor.m_PureColor = CzPureColor(ep.elpColor);
    }
}

void CzEmfConverter::fnBrushToStyle(HDC dc, HGDIOBJ brush) {
    LOGBRUSH lb{};
    if (GetObjectType(brush) != OBJ_BRUSH || !GetObject(brush, sizeof lb, &lb))
        return;
    // A null brush turns the fill off and any other brush turns it on, but a colour is taken from
    // a solid one alone. A hatched or patterned brush therefore fills with the colour already in
    // the style.
    if (lb.lbStyle == BS_NULL) {
        style.m_FillColor.m_nType = 0;
    } else {
        style.m_FillColor.m_nType = 1;
        if (lb.lbStyle == BS_SOLID)
            style.m_FillColor.m_PureColor = CzPureColor(lb.lbColor);
    }
    // The fill rule belongs to the DC and not to the brush, so it is read from the mode that the
    // records played so far have set.
    style.m_bEvenOdd = GetPolyFillMode(dc) == WINDING ? 0 : 1;
}

void CzEmfConverter::fnStockToStyle(HDC dc, DWORD index) {
    // In the order of the GDI stock brush numbers, from WHITE_BRUSH at 0 to BLACK_BRUSH at 4, so
    // that the number is the index: GRAY_BRUSH is 2 and gives 0x808080. Other stock objects, such
    // as the fonts, match no branch below and leave the style as it is.
    static const COLORREF brushes[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (index <= BLACK_BRUSH) {
        style.m_FillColor.m_nType = 1;
        style.m_FillColor.m_PureColor = CzPureColor(brushes[index]);
    } else if (index == NULL_BRUSH) {
        style.m_FillColor.m_nType = 0;
    } else if (index == WHITE_PEN || index == BLACK_PEN) {
        style.m_LineColor.m_nType = 1;
        style.m_LineColor.m_PureColor = CzPureColor(index == WHITE_PEN ? 0xFFFFFF : 0);
        style.m_dLineWidth = fnOnePixel(dc);
    } else if (index == NULL_PEN) {
        style.m_LineColor.m_nType = 0;
        style.m_dLineWidth = 0;
    }
    // The numbers up to NULL_BRUSH are the brushes; the stock pens lie above it and do not touch
    // the fill rule.
    if (index <= NULL_BRUSH)
        style.m_bEvenOdd = GetPolyFillMode(dc) == WINDING ? 0 : 1;
}

// Gives the style its starting values before the first record is read. plugInPath must be set by
// then, since the option calls take it.
void CzEmfConverter::fnInitStyle(HDC dc) {
    const char* path = plugInPath.c_str();
    fnPenToStyle(dc, GetCurrentObject(dc, OBJ_PEN));
    SetAt<DWORD>(style, 6420, 0);
    SetAt<DWORD>(style, 6424, 1);
    SetAt<DWORD>(style, 6428, 0);
    zurGetGradOption(path, At<GradOption>(style, 2164), ZUR_OPTION_DEFAULT);
    zurGetTextureOption(path, At<TextureOption>(style, 4292), ZUR_OPTION_DEFAULT);
    SetAt<DWORD>(style, 2152, 0);
    zurGetGradOption(path, At<GradOption>(style, 24), ZUR_OPTION_DEFAULT);
    // Offsets 28 and 44 lie 4 and 20 bytes past the start of the block passed to the call just
    // above, so these two writes have to follow it.
    SetAt<DWORD>(style, 28, 0);
    SetAt<DWORD>(style, 44, 0);
    SetAt<DWORD>(style, 6432, 0);
    SetAt<DWORD>(style, 6436, 0);
    style.m_Trans.m_GradFill.fnSetDefault();
    SetAt<double>(style, 6512, 3.0);
    SetAt<double>(style, 6520, 1.0);
    SetAt<DWORD>(style, 6440, 0xFFFFFF);
    SetAt<DWORD>(style, 6444, 0);
    SetAt<DWORD>(style, 6504, 0);
    SetAt<DWORD>(style, 6528, 0);
    SetAt<DWORD>(style, 6532, 20);
    SetAt<DWORD>(style, 6536, 0);
    SetAt<double>(style, 6568, 3.0);
    SetAt<double>(style, 6576, 1.0);
    SetAt<DWORD>(style, 6584, 4);
    SetAt<DWORD>(style, 6588, 0xFFFF00);
    SetAt<DWORD>(style, 8720, 1);
    zurGetGradOption(path, At<GradOption>(style, 6592), ZUR_OPTION_DEFAULT);
    SetAt<double>(style, 6552, 10.0);
    SetAt<DWORD>(style, 6544, 0xFFFF);
    SetAt<DWORD>(style, 6560, 20);
    SetAt<DWORD>(style, 6564, 0);
    // Again 4 and 20 bytes past the start of a block, the one at 6592, so they stay after the call
    // that was given it.
    SetAt<DWORD>(style, 6596, 0);
    SetAt<DWORD>(style, 6612, 0);
}

// Returns 1 to go on and 0 to stop; without a callback the work goes on. An answer of -1 also sets
// cancelled, which makes the whole conversion return -1, while any other answer than 1 stops it as
// a failure with 0.
int CzEmfConverter::fnProgress(int message, DWORD value) {
    if (!progressProc)
        return 1;
    int answer = progressProc(message, value, progressValue);
    if (answer == 1)
        return 1;
    if (answer == -1) {
        cancelled = 1;
        // The closing message is sent on a cancel as well, so the callback gets it although the
        // end record will not be reached. The answer is ignored.
        progressProc(60, static_cast<DWORD>(recordCount), progressValue);
    }
    return 0;
}

// Makes one object of all the given paths, with the running style. An empty list counts as success
// and adds nothing.
bool CzEmfConverter::fnAddObject(CzPaths& paths, bool fillOff) {
    if (paths.fnGetPathNo() == 0)
        return true;
    // The metafile fills only closed shapes: open lines and curves (and
    // open arcs) come without fill.
    bool anyClosed = false;
    // One closed path is enough to keep the fill for the whole object.
    for (int i = 0; i < paths.fnGetPathNo(); ++i)
        anyClosed = anyClosed || paths.fnGetPath(i)->fnIsClosed();
    // The fill is turned off for this object only.
    const bool noFill = fillOff || !anyClosed;
    // Slot 1 holds the style without fill and slot 0 the full one. The slot is set again for each
    // object, so a pen or brush selected since the last object takes effect here.
    CzStyleRef& shared = objectStyle[noFill ? 1 : 0];
    if (noFill) {
        CzStyle open = style;
        open.m_FillColor.m_nType = 0;
        shared = open;
    } else {
        shared = style;
    }
    auto* obj = new CvxObj(objs->fnGetCurTime());
    // This has to leave the caller's list empty: fnRecord adds whatever remains in paths at its
    // end, and a record that has already called fnAddObject would otherwise give two objects.
    obj->fnGetGraphics()->fnInsertPaths(0, &paths, TRUE);
    obj->fnGetGraphics()->fnShareStyle(shared);
    // Added at the end, which keeps the drawing order of the metafile and lets a fill or stroke
    // record find the newest object last.
    const int inserted = objs->fnInsertObj(objs->fnGetObjNo(), obj, nullptr);
    if (!inserted) {
        // The list has not taken the object, so it must be freed here.
        delete obj;
        Fail(1001, 4, 1);
        return false;
    }
    return true;
}

// Turns the collected figures into one object and leaves the bracket closed. Without an open
// bracket it does nothing, so a stray end-path record is harmless.
void CzEmfConverter::fnEndPathBracket() {
    if (!figures)
        return;
    CzPaths paths;
    paths.fnInsertPaths(0, figures, TRUE);
    if (figure && figure->fnGetNodeNo() >= 2) {
        paths.fnAddPath(figure);
        // The list now owns the figure; without this the delete below would free a path still in
        // use.
        figure = nullptr;
    }
    delete figure;
    figure = nullptr;
    delete figures;
    figures = nullptr;
    if (paths.fnGetPathNo() > 0)
        fnAddObject(paths, false);
}

namespace {

// Reads the points of a POLY* record: count at 24, points from 28.
bool Points(const CzEmfConverter& c, const Record& r, bool small, std::vector<CPointd>& out) {
    if (!r.Has(24, 4))
        return false;
    // Has(24, 4) makes the size at least 28, so the subtraction below cannot wrap. Dividing the
    // room by the point size avoids a product that could overflow: a record of 60 bytes has room
    // for 32 / 4 = 8 small points or 32 / 8 = 4 large ones.
    uint64_t n = r.U(24);
    size_t each = small ? 4 : 8;
    if (n > (r.size - 28) / each)
        return false;
    out.clear();
    for (size_t i = 0; i < n; ++i)
        out.push_back(small ? c.fnPoint16(r.p + 28 + i * 4) : c.fnPoint(r.I(28 + i * 8), r.I(32 + i * 8)));
    return true;
}

// The same for records of several polygons: their number at 24, the total of points at 28, one
// count for each polygon from 32, then the points.
bool PolyPoints(const CzEmfConverter& c, const Record& r, bool small, std::vector<uint32_t>& counts,
                std::vector<CPointd>& pts) {
    if (!r.Has(24, 8))
        return false;
    uint64_t polys = r.U(24), n = r.U(28);
    if (polys > (r.size - 32) / 4)
        return false;
    // The points follow the counts, so with two polygons they start at 32 + 2 * 4 = 40.
    size_t at = 32 + static_cast<size_t>(polys) * 4, each = small ? 4 : 8;
    if (n > (r.size - at) / each)
        return false;
    uint64_t sum = 0;
    counts.clear();
    for (size_t i = 0; i < polys; ++i) {
        counts.push_back(r.U(32 + i * 4));
        sum += counts.back();
    }
    // fnRecord walks through the points by these counts, so a larger sum would take it past the
    // end of pts. The sum has 64 bits so that it cannot wrap round to a matching total.
    if (sum != n)
        return false;
    pts.clear();
    for (size_t i = 0; i < n; ++i)
        pts.push_back(small ? c.fnPoint16(r.p + at + i * 4) : c.fnPoint(r.I(at + i * 8), r.I(at + 4 + i * 8)));
    return true;
}

CPointd CurrentPosition(HDC dc, const CzEmfConverter& c) {
    // The current record has not been played yet, so this is the point where the previous records
    // left the pen.
    POINT p{0, 0};
    GetCurrentPositionEx(dc, &p);
    return c.fnPoint(p.x, p.y);
}

} // namespace

// Converts one record and returns 1 to go on or 0 to end the enumeration. Cases that break out go
// on to the common end, which adds the collected paths as an object and plays the record; cases
// that return 1 themselves have already done what the DC needs.
int CzEmfConverter::fnRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles) {
    Record r{reinterpret_cast<const BYTE*>(record), record->nSize};
    DWORD type = record->iType;
    auto play = [&] { PlayEnhMetaFileRecord(dc, table, record, handles); };
    // A record whose counts do not fit it ends the conversion.
    auto damaged = [&] {
        Fail(3000, 2, 0);
        ok = 0;
        return 0;
    };

    if (type == EMR_HEADER) {
        scaleX = scaleY = 1.0;
        recordCount = 0;
        // The number of records as stored in the header, given to the callback as the total. A
        // header too short to hold it reports 0.
        DWORD count = r.Has(52, 4) ? r.U(52) : 0;
        if (!fnProgress(40, count))
            return 0;
        play();
        return 1;
    }
    if (type == EMR_EOF) {
        // The answer is not looked at, as nothing is left to cancel.
        if (progressProc)
            progressProc(60, static_cast<DWORD>(recordCount), progressValue);
        play();
        return 1;
    }
    if (!fnProgress(50, static_cast<DWORD>(recordCount)))
        return 0;
    // Counted after the report, so the first record after the header is reported as 0. The header
    // and the end record are not counted.
    ++recordCount;

    std::vector<CPointd> pts;
    std::vector<uint32_t> counts;
    CzPaths paths;
    // Taken once, before a case below can open or close the bracket. While figures is set, figure
    // is set too and may be empty, so the cases use it without a test.
    const bool bracket = figures != nullptr;

    // A figure for the bracket or the paths of a new object.
    auto closedShape = [&](CzPath* path) {
        // In a bracket the shape is filed beside the current figure, which stays open and can be
        // continued by a later record.
        if (bracket) {
            figures->fnAddPath(path);
            return true;
        }
        paths.fnAddPath(path);
        return true;
    };
    auto finishFigure = [&] {
        // As a move inside the bracket: a figure of 2 nodes or more is kept.
        if (figure && figure->fnGetNodeNo() >= 2) {
            figures->fnAddPath(figure);
            figure = NewPath();
        } else if (figure) {
            figure->fnReclaimAllNodes();
        }
    };

    switch (type) {
    case EMR_POLYLINE:
    case EMR_POLYGON:
    case EMR_POLYLINETO:
    case EMR_POLYLINE16:
    case EMR_POLYGON16:
    case EMR_POLYLINETO16: {
        // Of the types handled here the 16-bit forms are numbered from EMR_POLYBEZIER16 upwards
        // and the 32-bit forms lie below it, so one comparison tells them apart.
        bool small = type >= EMR_POLYBEZIER16;
        bool to = type == EMR_POLYLINETO || type == EMR_POLYLINETO16;
        bool closed = type == EMR_POLYGON || type == EMR_POLYGON16;
        if (!Points(*this, r, small, pts))
            return damaged();
        if (to)
            pts.insert(pts.begin(), CurrentPosition(dc, *this));
        if (bracket && !closed) {
            if (!to)
                finishFigure();
            // A continued figure already ends at the first point, so that point is skipped unless
            // the figure is empty. After a line from (0,0) to (10,0), a polyline-to with (10,5)
            // and (0,5) adds just those two and makes four nodes.
            for (size_t i = 0; i < pts.size(); ++i)
                if (i > 0 || figure->fnGetNodeNo() == 0)
                    figure->fnAppendLineNode(pts[i]);
        } else if (!pts.empty()) {
            CzPath* path = NewPath();
            for (const CPointd& p : pts)
                path->fnAppendLineNode(p);
            if (closed)
                path->fnClosePath();
            closedShape(path);
        }
        break;
    }
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIER16:
    case EMR_POLYBEZIERTO16: {
        bool small = type >= EMR_POLYBEZIER16;
        bool to = type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16;
        if (!Points(*this, r, small, pts))
            return damaged();
        if (to)
            pts.insert(pts.begin(), CurrentPosition(dc, *this));
        // Possible just for the forms that bring their own start; the others have at least the
        // current position.
        if (pts.empty())
            break;
        CzPath* target;
        if (bracket) {
            if (!to)
                finishFigure();
            target = figure;
        } else {
            target = NewPath();
        }
        if (target->fnGetNodeNo() == 0)
            target->fnAppendNode(CurveNode(pts[0], pts[0], pts[0]));
        // Point 0 is the start, either appended above or already the end of the continued figure,
        // so the groups begin at 1. Four points give one curve with two nodes.
        AppendBeziers(*target, pts, 1);
        if (!bracket)
            paths.fnAddPath(target);
        break;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: {
        bool small = type >= EMR_POLYBEZIER16;
        bool closed = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
        if (!PolyPoints(*this, r, small, counts, pts))
            return damaged();
        // Index of the current polygon's first point. PolyPoints has checked that the counts add
        // up to the size of pts, so at + k stays inside it.
        size_t at = 0;
        for (uint32_t n : counts) {
            CzPath* path = NewPath();
            for (uint32_t k = 0; k < n; ++k)
                path->fnAppendLineNode(pts[at + k]);
            at += n;
            if (closed)
                path->fnClosePath();
            // A polygon with a count of 0 has no nodes and is dropped.
            if (path->fnGetNodeNo() == 0)
                delete path;
            else
                paths.fnAddPath(path);
        }
        // Never part of a bracket: an object of its own.
        if (!fnAddObject(paths, false)) {
            ok = 0;
            return 0;
        }
        break;
    }
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16: {
        bool small = type == EMR_POLYDRAW16;
        if (!r.Has(24, 4))
            return damaged();
        uint64_t n = r.U(24);
        size_t each = small ? 4 : 8;
        // Each point also has one type byte, stored after all the points, hence each + 1. Three
        // small points take 12 bytes, so their types start at 28 + 12 = 40.
        if (n > (r.size - 28) / (each + 1))
            return damaged();
        const BYTE* types = r.p + 28 + n * each;
        // Poly-draw points are taken as they stand.
        auto pointAt = [&](size_t i) {
            if (small) {
                int16_t x, y;
                std::memcpy(&x, r.p + 28 + i * 4, 2);
                std::memcpy(&y, r.p + 30 + i * 4, 2);
                return CPointd(x, y);
            }
            return CPointd(r.I(28 + i * 8), r.I(32 + i * 8));
        };
        POINT cp{0, 0};
        GetCurrentPositionEx(dc, &cp);
        CPointd pen(cp.x, cp.y);
        struct Fig {
            CzPath* path;
            bool closed;
        };
        // The last entry is the figure being drawn. Each end() marks it and opens an empty one
        // behind it, so figs.back() is valid throughout the loop.
        std::vector<Fig> figs{{NewPath(), false}};
        bool firstEnded = false;
        auto end = [&](bool closed) {
            Fig& f = figs.back();
            f.closed = closed;
            if (figs.size() == 1)
                firstEnded = true;
            figs.push_back({NewPath(), false});
        };
        for (size_t i = 0; i < n; ++i) {
            // The close flag shares the byte with the type, so it is taken off before the
            // comparison.
            BYTE t = types[i] & ~PT_CLOSEFIGURE;
            bool close = types[i] & PT_CLOSEFIGURE;
            CzPath* cur = figs.back().path;
            if (t == PT_MOVETO) {
                if (cur->fnGetNodeNo() < 2 && !(figs.size() == 1 && bracket))
                    cur->fnReclaimAllNodes();
                end(false);
                pen = pointAt(i);
                continue;
            }
            if (t == PT_LINETO) {
                // A move just sets pen, and the start node is added when something is drawn from
                // it. Moves in a row therefore leave empty figures, which are deleted at the end.
                if (cur->fnGetNodeNo() == 0)
                    cur->fnAppendLineNode(pen);
                cur->fnAppendLineNode(pointAt(i));
                pen = pointAt(i);
            } else if (t == PT_BEZIERTO && i + 2 < n) {
                if (cur->fnGetNodeNo() == 0)
                    cur->fnAppendNode(CurveNode(pen, pen, pen));
                SetOutgoing(*cur, pointAt(i));
                cur->fnAppendNode(CurveNode(pointAt(i + 1), pointAt(i + 2), pointAt(i + 2)));
                pen = pointAt(i + 2);
                // A Bezier step uses three entries; the loop's own increment accounts for the
                // third.
                i += 2;
            } else {
                continue; // an unknown type, or a Bezier step cut short
            }
            if (close)
                end(true);
        }
        (void)firstEnded;
        if (bracket) {
            // The first figure continues the bracket's figure.
            Fig& first = figs.front();
            // Node 0 is the position the bracket's figure has already reached, so it is copied
            // just when that figure is empty.
            for (int k = 0; k < first.path->fnGetNodeNo(); ++k)
                if (k > 0 || figure->fnGetNodeNo() == 0)
                    figure->fnAppendNode(*first.path->fnGetNode(k));
            // Its nodes have been copied into figure, so this path is no longer needed.
            delete first.path;
            if (first.closed) {
                // Must come before finishFigure, which files this path and puts a new empty one in
                // its place.
                figure->fnClosePath();
                finishFigure();
            } else if (figs.size() > 1) {
                finishFigure();
            }
            for (size_t k = 1; k < figs.size(); ++k) {
                // A figure with fewer than two nodes draws nothing and is deleted, as is the empty
                // one that the last end() left behind.
                if (figs[k].path->fnGetNodeNo() >= 2) {
                    if (figs[k].closed)
                        figs[k].path->fnClosePath();
                    figures->fnAddPath(figs[k].path);
                } else {
                    delete figs[k].path;
                }
            }
        } else {
            for (Fig& f : figs) {
                if (f.path->fnGetNodeNo() >= 2) {
                    if (f.closed)
                        f.path->fnClosePath();
                    paths.fnAddPath(f.path);
                } else {
                    delete f.path;
                }
            }
        }
        break;
    }
    case EMR_LINETO: {
        if (!r.Has(8, 8))
            return damaged();
        CPointd from = CurrentPosition(dc, *this), to = fnPoint(r.I(8), r.I(12));
        if (bracket) {
            if (figure->fnGetNodeNo() == 0)
                figure->fnAppendLineNode(from);
            figure->fnAppendLineNode(to);
        } else {
            // Outside a bracket each line-to record gives an object of its own with two nodes;
            // lines that follow one another are not joined.
            CzPath* path = NewPath();
            path->fnAppendLineNode(from);
            path->fnAppendLineNode(to);
            paths.fnAddPath(path);
        }
        break;
    }
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
    case EMR_ELLIPSE: {
        // A rounded rectangle has 8 more bytes than the others, the corner width at 24 and the
        // corner height at 28.
        if (!r.Has(8, type == EMR_ROUNDRECT ? 24 : 16))
            return damaged();
        CPointd a = fnPoint(r.I(8), r.I(12)), b = fnPoint(r.I(16), r.I(20));
        CRectd box(a.x, a.y, b.x, b.y);
        CzPath* path = NewPath();
        if (type == EMR_ELLIPSE)
            path->fnCreateEllipse(box, 4);
        else if (type == EMR_ROUNDRECT)
            RoundRectPath(*path, box, r.I(24) * scaleX, r.I(28) * scaleY);
        else
            path->fnCreatePolygon(box, 4, 0.0);
        closedShape(path);
        break;
    }
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE: {
        if (!r.Has(8, 32))
            return damaged();
        CPointd a = fnPoint(r.I(8), r.I(12)), b = fnPoint(r.I(16), r.I(20));
        CRectd box(a.x, a.y, b.x, b.y);
        CPointd s = fnPoint(r.I(24), r.I(28)), e = fnPoint(r.I(32), r.I(36));
        // The direction is a mode of the DC, kept up to date because records without a case here
        // are still played.
        int ccw = GetArcDirection(dc) == AD_COUNTERCLOCKWISE;
        CzPath* path = NewPath();
        if (type == EMR_CHORD)
            path->fnCreateChord(box, s, e, ccw);
        else if (type == EMR_PIE)
            path->fnCreatePie(box, s, e, ccw);
        else
            path->fnCreateArc(box, s, e, ccw);
        if (bracket) {
            figures->fnAddPath(path);
        } else {
            paths.fnAddPath(path);
            // Added here and not at the common end, so that the fill can be turned off for open
            // arcs; chords and pies keep it.
            if (!fnAddObject(paths, type == EMR_ARC || type == EMR_ARCTO)) {
                ok = 0;
                return 0;
            }
        }
        break;
    }
    case EMR_ANGLEARC: {
        if (!r.Has(8, 20))
            return damaged();
        CzPath* path = NewPath();
        // The centre is at 8, the radius at 16 and the start and sweep angles at 20 and 24 as
        // floats. The radius is scaled by the horizontal factor alone.
        path->fnCreateAngleArc(fnPoint(r.I(8), r.I(12)), r.U(16) * scaleX, F32(r.p, 20), F32(r.p, 24));
        if (bracket) {
            figures->fnAddPath(path);
        } else {
            paths.fnAddPath(path);
            if (!fnAddObject(paths, true)) {
                ok = 0;
                return 0;
            }
        }
        break;
    }
    case EMR_BEGINPATH:
        // A bracket still open is finished as an object first; otherwise its figures would be lost
        // when the pointers are replaced.
        if (figures)
            fnEndPathBracket();
        figures = new CzPaths();
        figure = NewPath();
        break;
    case EMR_ENDPATH:
        fnEndPathBracket();
        break;
    case EMR_ABORTPATH:
        // The collected figures are thrown away and no object is made.
        delete figure;
        figure = nullptr;
        delete figures;
        figures = nullptr;
        break;
    case EMR_MOVETOEX:
        // No node is added for the new position. Playing the record moves the DC's position, and
        // the next line or curve takes its start from there.
        if (bracket)
            finishFigure();
        break;
    case EMR_CLOSEFIGURE:
        if (bracket) {
            if (figure->fnGetNodeNo() >= 2) {
                figures->fnAddPath(figure);
            } else {
                delete figure;
            }
            // Drawing after the close starts with an empty path, and figure stays set as long as
            // the bracket is open.
            figure = NewPath();
            for (int k = 0; k < figures->fnGetPathNo(); ++k)
                figures->fnGetPath(k)->fnClosePath();
        }
        break;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
        // The end-path record has already made the bracket into the last object, so filling or
        // stroking means restyling that object. With a bracket still open, or an empty list, there
        // is nothing to restyle.
        if (!bracket && objs->fnGetObjNo() > 0) {
            CvxObj* last = objs->fnGetObj(objs->fnGetObjNo() - 1);
            CzGraphics* g = last->fnGetGraphics();
            if (type != EMR_STROKEPATH)
                for (int k = 0; k < g->fnGetPathNo(); ++k)
                    g->fnGetPath(k)->fnClosePath();
            // Starts from the running style and not from the object's own, so a pen or brush
            // selected after the end-path record counts. A plain fill then loses its line and a
            // plain stroke its fill.
            CzStyle s = style;
            if (type == EMR_FILLPATH)
                s.m_LineColor.m_nType = 0;
            if (type == EMR_STROKEPATH)
                s.m_FillColor.m_nType = 0;
            g->fnSetStyle(&s, 0xFFFF);
        }
        break;
    case EMR_SELECTOBJECT: {
        if (!r.Has(8, 4))
            return damaged();
        DWORD index = r.U(8);
        // The top bit marks a stock object and the rest is its number: 0x80000007 is stock object
        // 7, the black pen.
        if (index & 0x80000000u) {
            DWORD stock = index & 0x7FFFFFFFu;
            if (stock > DC_PEN)
                return 1; // not a stock object: ignored
            fnStockToStyle(dc, stock);
            SelectObject(dc, GetStockObject(static_cast<int>(stock)));
            return 1;
        }
        // Entry 0 of the handle table belongs to the metafile itself, so drawing objects start at
        // 1. An empty entry is skipped as well.
        if (index < 1 || index >= handles || !table->objectHandle[index])
            return 1; // outside the table: ignored
        HGDIOBJ object = table->objectHandle[index];
        DWORD objType = GetObjectType(object);
        if (objType == OBJ_PEN || objType == OBJ_EXTPEN)
            fnPenToStyle(dc, object);
        else if (objType == OBJ_BRUSH)
            fnBrushToStyle(dc, object);
        // Selected here in place of playing the record, so the DC and the running style change
        // together. Fonts and other kinds are selected without touching the style.
        SelectObject(dc, object);
        return 1;
    }
    case EMR_SETPOLYFILLMODE:
        if (!r.Has(8, 4))
            return damaged();
        // Taken from the record, because the DC still has the old mode until the record is played
        // below.
        style.m_bEvenOdd = r.I(8) == WINDING ? 0 : 1;
        break;
    case EMR_RESTOREDC:
        // Played first, unlike most records, because the pen and brush wanted are those the DC has
        // after the restore.
        play();
        // The restored DC's pen and brush both draw from here on.
        fnPenToStyle(dc, GetCurrentObject(dc, OBJ_PEN));
        fnBrushToStyle(dc, GetCurrentObject(dc, OBJ_BRUSH));
        return 1;
    case EMR_SETMAPMODE: {
        if (!r.Has(8, 4))
            return damaged();
        mapMode = r.I(8);
        // In the modes from MM_LOMETRIC to MM_TWIPS y grows upwards, so the drawing must be turned
        // over at the end. The isotropic modes start without a flip, and the window extent then
        // decides.
        if (mapMode >= MM_LOMETRIC && mapMode <= MM_TWIPS) {
            flipX = 0;
            flipY = 1;
        } else if (mapMode == MM_ISOTROPIC || mapMode == MM_ANISOTROPIC) {
            flipX = flipY = 0;
        }
        break;
    }
    case EMR_SETWINDOWEXTEX: {
        if (!r.Has(8, 8))
            return damaged();
        if (mapMode == MM_TEXT) {
            flipX = flipY = 0;
        } else if (mapMode == MM_ISOTROPIC || mapMode == MM_ANISOTROPIC) {
            // A negative extent reverses its axis: (1000, -800) gives flipX 0 and flipY 1. The
            // flips are not applied to the points here; Mirror uses the last values on the
            // finished list.
            flipX = r.I(8) < 0;
            flipY = r.I(12) < 0;
        } else if (mapMode >= MM_LOMETRIC && mapMode <= MM_TWIPS) {
            flipX = 0;
            flipY = 1;
        }
        break;
    }
    default:
        break;
    }
    // Shapes collected outside a bracket become one object here, before the record is played.
    if (paths.fnGetPathNo() > 0 && !fnAddObject(paths, false)) {
        ok = 0;
        return 0;
    }
    // Comes last so that the code above saw the DC as it was before this record; the next record
    // then finds the new position and modes.
    play();
    return 1;
}

int CALLBACK CzEmfConverter::fnEnumProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                                        LPARAM data) {
    auto* c = reinterpret_cast<CzEmfConverter*>(data);
    // The caller is GDI's enumeration, so memory failures and MFC exceptions are turned into a
    // recorded error and a 0 that stops it. With ok cleared, zfnConvertEnhMetaFile does not record
    // a second error.
    try {
        return c->fnRecord(dc, table, record, static_cast<UINT>(handles));
    } catch (CException* e) {
        e->Delete();
        Fail(1001, 4, 0);
        c->ok = 0;
        return 0;
    } catch (const std::bad_alloc&) {
        Fail(1001, 4, 0);
        c->ok = 0;
        return 0;
    }
}

namespace {

// Shrinks the list to the frame when its drawing is larger.
void FitToFrame(CvxObjs& objs, int width, int height) {
    CRectd u;
    bool have = false;
    // Finds the union of the object rectangles, leaving out empty ones, which would otherwise pull
    // it towards their position.
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CRectd r = objs.fnGetObj(i)->fnGetObjRect();
        if (r.IsRectEmpty())
            continue;
        if (!have || u.IsRectEmpty()) {
            u = r;
            have = true;
        } else {
            u = CRectd(std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                       std::max(u.bottom, r.bottom));
        }
    }
    // The frame is one less than the size given, so 640 by 480 allows a drawing of 639 by 479. The
    // sizes alone are compared, so a drawing that fits but lies elsewhere is not moved.
    CRectd frame(0, 0, width - 1, height - 1);
    if (frame.Width() >= u.Width() && frame.Height() >= u.Height())
        return;
    // Paths, motion paths and line widths scaled about the origin, as the
    // list's rendering resize does, without making a key for every object
    // (fresh objects have none).
    const double ratio = objs.fnGetRenderingResizeRatio(CSize(width, height));
    CMatrix3 m;
    const tagRSXFORM2 xf{ratio, ratio, {0.0, 0.0}};
    if (std::fabs(ratio - 1.0) <= 1e-6 || !zpathGetResizeMat2(&xf, &m))
        return;
    // fnRemapStyle is given a reduction as a negative reciprocal: a ratio of 0.5 becomes -2, and a
    // ratio of 2 stays 2.
    const double remap = ratio < 1.0 ? -1.0 / ratio : ratio;
    // Objects that shared a style record share its remapped one: each
    // shared record, held here with its remapped one, is remapped once.
    std::map<const CzStyle*, std::pair<CzStyleRef, CzStyleRef>> remapped;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* o = objs.fnGetObj(i);
        CzGraphics* g = o->fnGetGraphics();
        g->fnClearRaster();
        g->fnApplyMatrix(&m, nullptr);
        o->fnGetMotion()->fnGetPath()->fnApplyMatrix(&m, nullptr);
        // Looked up by the address of the style record, which has to happen before this object's
        // style is remapped.
        const auto done = remapped.find(g->fnGetStyle());
        if (done != remapped.end()) {
            g->fnShareStyle(done->second.second);
        } else if (g->m_Style.fnIsShared()) {
            auto& entry = remapped[g->fnGetStyle()];
            // Holding the old record keeps its address from being reused while it serves as a key.
            // The reference must be taken before the remap gives the object another record.
            entry.first = g->m_Style;
            g->fnRemapStyle(remap, FALSE);
            entry.second = g->m_Style;
        } else {
            g->fnRemapStyle(remap, FALSE);
        }
    }
}

int Mirror(CvxObjs& objs, int flipX, int flipY) {
    if ((!flipX && !flipY) || objs.fnGetObjNo() == 0)
        return 1;
    // fnGetSelRect and fnResize work on the selection, so the whole list is selected for them and
    // deselected afterwards.
    objs.fnSelectAll();
    CRectd u = objs.fnGetSelRect();
    // Source and target are the same rectangle, and swapping two edges of the target mirrors the
    // drawing in place. With left 10 and right 110, x = 10 goes to 110 and x = 110 to 10.
    tagRSXFORM x{u, u};
    if (flipX)
        std::swap(x.rcDst.left, x.rcDst.right);
    if (flipY)
        std::swap(x.rcDst.top, x.rcDst.bottom);
    int result = objs.fnResize(&x);
    objs.fnDeselectAll();
    return result;
}

} // namespace

// Returns 1 with the new list in out, which the caller then owns, 0 on failure and -1 when the
// callback cancelled. Without success out is left as it was.
int zfnConvertEnhMetaFile(HENHMETAFILE metafile, int frameWidth, int frameHeight, CvxObjs*& out,
                          ZVXIMPORTPROC proc) {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    if (screen)
        DeleteDC(screen);
    if (!dc)
        return 0;
    // The bitmap can be tiny because its pixels are not read; the DC serves to keep the position,
    // modes and selected objects while the records are played.
    HBITMAP bitmap = CreateBitmap(10, 10, 1, 1, nullptr);
    HGDIOBJ oldBitmap = bitmap ? SelectObject(dc, bitmap) : nullptr;
    auto cleanDC = [&] {
        // GDI does not delete a bitmap that is selected into a DC, so the old one goes back first.
        if (oldBitmap)
            SelectObject(dc, oldBitmap);
        if (bitmap)
            DeleteObject(bitmap);
        DeleteDC(dc);
    };

    auto context = std::make_unique<CzEmfConverter>();
    context->plugInPath = PlugInPath();
    context->fnInitStyle(dc);
    context->progressProc = proc;
    try {
        context->objs = new CvxObjs();
    } catch (...) {
        context->objs = nullptr;
    }
    if (!context->objs) {
        Fail(1001, 7, 0);
        cleanDC();
        return 0;
    }

    RECT rect{0, 0, frameWidth, frameHeight};
    BOOL completed = EnumEnhMetaFile(dc, metafile, CzEmfConverter::fnEnumProc, context.get(), &rect);
    cleanDC();
    if (!completed) {
        // Tested first, since a cancel also ends the enumeration early and would otherwise be
        // recorded as an error.
        if (context->cancelled)
            return -1;
        // If ok has been cleared, the place that did so has already recorded the reason, which a
        // general error here would replace.
        if (context->ok == 1)
            Fail(3000, 7, 1);
        return 0;
    }
    try {
        FitToFrame(*context->objs, frameWidth, frameHeight);
        if (!Mirror(*context->objs, context->flipX, context->flipY))
            return 0;
    } catch (CException* e) {
        e->Delete();
        Fail(1001, 7, 0);
        return 0;
    }
    out = context->objs;
    // Must follow the handover, or the converter's destructor would delete the list the caller has
    // just received.
    context->objs = nullptr;
    return 1;
}
