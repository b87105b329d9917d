/*
 * Turns plain descriptions of paths, styles, keys and routes into live vector objects, and checks
 * live objects against such descriptions. Node and shape builders make the path descriptions,
 * styles travel as raw byte images, and MakeObj feeds both through the objects' own setters. In
 * the other direction Describe takes a snapshot of paths and the Expect functions compare nodes
 * and styles byte by byte, so a test can describe an object, change it and demand the same bits
 * back. The rest reads back the last error and pixels, writes scratch files, lists the temp folder
 * and makes preview pixels.
 */
#include "vector/objects/tests/ZvxTestSupport.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "platform/kernel/Files.h"
#include "tests/TestSupport.h"

namespace zvxtest {

namespace {

// T decides how many bytes are overwritten, so callers name it explicitly: a double covers 8 bytes
// from the offset, an int32_t 4. Copying bytes avoids any demand on alignment. Nothing checks the
// range, so at + sizeof v must stay within the style.
template <class T> void Poke(StyleBytes& s, size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
}

} // namespace

// Both control points sit on the node itself, which makes the adjoining segments straight. Members
// not set here are zero, which matters because ExpectPath compares whole nodes.
tagZNODE LineNode(double x, double y) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = tagDPOINT{x, y};
    n.nNodeType = NODE_CUSP;
    n.nHitDetail = 9;
    return n;
}

tagZNODE CurveNode(double x, double y, double px, double py, double nx, double ny) {
    tagZNODE n = LineNode(x, y);
    n.dptCtlPrev = tagDPOINT{px, py};
    n.dptCtlNext = tagDPOINT{nx, ny};
    n.bCtlPrev = n.bCtlNext = 1;
    n.nNodeType = NODE_SMOOTH;
    return n;
}

// The nodes run (x, y), right, towards larger y, then back left. The fourth side has no node of
// its own; it exists because the path is closed.
PathSpec Square(double x, double y, double size) {
    return PathSpec{
        {LineNode(x, y), LineNode(x + size, y), LineNode(x + size, y + size), LineNode(x, y + size)},
        1,
        false};
}

PathSpec Triangle(double x, double y, double size) {
    return PathSpec{
        {LineNode(x + size / 2, y), LineNode(x + size, y + size), LineNode(x, y + size)}, 1, false};
}

PathSpec Blob(double cx, double cy, double r) {
    // Handles of about 0.55 r make four curves come close to a circle. With r = 10 the first node
    // lies at cx + 10 and its handles 5.5 before and after it in y.
    const double k = 0.55 * r;
    return PathSpec{{CurveNode(cx + r, cy, cx + r, cy - k, cx + r, cy + k),
                     CurveNode(cx, cy + r, cx + k, cy + r, cx - k, cy + r),
                     CurveNode(cx - r, cy, cx - r, cy + k, cx - r, cy - k),
                     CurveNode(cx, cy - r, cx - k, cy - r, cx + k, cy - r)},
                    1,
                    false};
}

// Unlike the shapes, a route is left open, so it ends at its second node instead of running back
// to the first.
PathSpec Route(double x0, double y0, double x1, double y1) {
    return PathSpec{{LineNode(x0, y0), LineNode(x1, y1)}, 0, false};
}

StyleBytes DefaultStyle() {
    const CzStyle s;
    StyleBytes b;
    // The copy includes whatever the constructor set, so the Poke calls of the other builders
    // change only their own fields and leave valid defaults around them.
    std::memcpy(b.data(), &s, b.size());
    return b;
}

StyleBytes Filled(COLORREF fill) {
    StyleBytes s = DefaultStyle();
    Poke<int32_t>(s, 2156, 1);
    Poke<uint32_t>(s, 2160, fill);
    return s;
}

StyleBytes FilledBordered(COLORREF fill, COLORREF line, double width) {
    StyleBytes s = Filled(fill);
    Poke<double>(s, 0, width);
    Poke<int32_t>(s, 16, 1);
    Poke<uint32_t>(s, 20, line);
    return s;
}

StyleBytes WithShadow(StyleBytes s, double dx, double dy, COLORREF colour, int soft, int transparency) {
    // The flag takes bytes 6504 to 6507 and the first double starts at 6512; the four bytes
    // between keep the value they had.
    Poke<int32_t>(s, 6504, 1);
    Poke<double>(s, 6512, dx);
    Poke<double>(s, 6520, dy);
    Poke<uint32_t>(s, 6528, colour);
    Poke<int32_t>(s, 6532, soft);
    Poke<int32_t>(s, 6536, transparency);
    return s;
}

CzStyle ToStyle(const StyleBytes& bytes) {
    CzStyle s;
    // The cast to void* marks the overwriting of a class object's bytes as intended. Bytes go over
    // unchanged, so a style taken from an object can later be compared with its description by
    // memcmp.
    std::memcpy(static_cast<void*>(&s), bytes.data(), bytes.size());
    return s;
}

void FillPaths(CzPaths& paths, const std::vector<PathSpec>& specs) {
    // Old paths go first, so the result holds exactly the described paths, in their order.
    paths.fnDeleteAll();
    for (const PathSpec& spec : specs) {
        auto* p = new CzPath;
        for (const tagZNODE& n : spec.nodes)
            p->fnAppendNode(CzNode(n));
        p->bClosed = spec.closed;
        p->fnSetLayer(spec.layer ? 1 : 0);
        paths.fnAddPath(p);
    }
}

ObjSpec Obj(std::vector<PathSpec> paths, StyleBytes style, uint32_t hidden, PathSpec route,
            std::vector<KeySpec> keys) {
    ObjSpec o;
    o.paths = std::move(paths);
    o.style = style;
    o.hidden = hidden;
    o.route = std::move(route);
    o.keys = std::move(keys);
    return o;
}

// Keys are added in the order given, and ExpectObj later compares them by index, so a description
// should list them in the order the motion keeps them.
std::unique_ptr<CvxObj> MakeObj(const ObjSpec& spec) {
    auto obj = std::make_unique<CvxObj>(0.0);
    CzGraphics* g = obj->fnGetGraphics();
    FillPaths(*g, spec.paths);
    const CzStyle style = ToStyle(spec.style);
    g->fnSetStyle(&style, STYLE_ALL);
    obj->fnShowObj(spec.hidden ? FALSE : TRUE);
    CzPath* route = obj->fnGetMotion()->fnGetPath();
    for (const tagZNODE& n : spec.route.nodes)
        route->fnAppendNode(CzNode(n));
    route->bClosed = spec.route.closed;
    for (const KeySpec& k : spec.keys) {
        auto* key = new CzKeyParam(k.time, k.len);
        key->fnSetSize(CSized(k.cx, k.cy));
        key->fnSetAngle(k.angle);
        key->fnSetFade(static_cast<int>(k.fade));
        const CzStyle ks = ToStyle(k.style);
        key->fnSetStyle(&ks, STYLE_ALL);
        EXPECT_TRUE(obj->fnGetMotion()->fnAddKey(key));
    }
    return obj;
}

std::vector<PathSpec> Describe(const CzPaths& paths) {
    std::vector<PathSpec> out;
    for (int i = 0; i < paths.fnGetPathNo(); ++i) {
        const CzPath* p = paths.fnGetPath(i);
        PathSpec s{{}, p->bClosed, p->fnGetLayer() != 0};
        for (int k = 0; k < p->fnGetNodeNo(); ++k)
            s.nodes.push_back(*p->fnGetNode(k));
        out.push_back(s);
    }
    return out;
}

void ExpectPath(const CzPath& path, const PathSpec& spec) {
    ASSERT_EQ(path.fnGetNodeNo(), static_cast<int>(spec.nodes.size()));
    // A description without nodes says nothing about closing: the flag is then compared with
    // itself and passes.
    EXPECT_EQ(path.bClosed, spec.nodes.empty() ? path.bClosed : spec.closed);
    EXPECT_EQ(path.fnGetLayer() != 0, spec.layer);
    for (size_t k = 0; k < spec.nodes.size(); ++k) {
        SCOPED_TRACE("node " + std::to_string(k));
        // Bit for bit, apart from the selection and the reserved word.
        tagZNODE a = *path.fnGetNode(static_cast<int>(k)), b = spec.nodes[k];
        // Both nodes are copies, so clearing these members touches neither the object nor the
        // description. If the printed positions look equal on a failure, the difference lies in
        // another member or beyond the printed digits.
        a.bSelected = b.bSelected = 0;
        a.nReserved = b.nReserved = 0;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
            << a.dptNode.x << "," << a.dptNode.y << " vs " << b.dptNode.x << "," << b.dptNode.y;
    }
}

void ExpectPaths(const CzPaths& paths, const std::vector<PathSpec>& specs) {
    ASSERT_EQ(paths.fnGetPathNo(), static_cast<int>(specs.size()));
    for (size_t j = 0; j < specs.size(); ++j) {
        SCOPED_TRACE("path " + std::to_string(j));
        ExpectPath(*paths.fnGetPath(static_cast<int>(j)), specs[j]);
    }
}

// Meant for an object at time 0, whose graphics hold the time-0 geometry and whose start paths are
// empty. Key values are compared exactly, without tolerance.
void ExpectObj(CvxObj& obj, const ObjSpec& spec) {
    EXPECT_EQ(obj.fnGetCurTime(), 0.0);
    EXPECT_FALSE(obj.fnIsSelected());
    EXPECT_FALSE(obj.fnIsHidden());
    EXPECT_EQ(obj.fnGetStartPaths()->fnGetPathNo(), 0);
    ExpectPaths(*obj.fnGetGraphics(), spec.paths);
    EXPECT_EQ(std::memcmp(obj.fnGetGraphics()->fnGetStyle(), spec.style.data(), spec.style.size()), 0);
    {
        SCOPED_TRACE("route");
        // For an empty route only the node count matters; ExpectPath would compare the layer as
        // well.
        if (spec.route.nodes.empty())
            EXPECT_EQ(obj.fnGetMotion()->fnGetPath()->fnGetNodeNo(), 0);
        else
            ExpectPath(*obj.fnGetMotion()->fnGetPath(), spec.route);
    }
    const CzMotionKeySeq* keys = obj.fnGetMotion()->fnGetKeySeq();
    ASSERT_EQ(keys->fnGetKeyNo(), static_cast<int>(spec.keys.size()));
    for (size_t k = 0; k < spec.keys.size(); ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        // A motion can also hold plain CzMotionKey objects. The cast gives null for those, and the
        // assertion stops before the key is used.
        auto* key = dynamic_cast<const CzKeyParam*>(keys->fnGetKey(static_cast<int>(k)));
        ASSERT_NE(key, nullptr);
        const KeySpec& ks = spec.keys[k];
        EXPECT_EQ(key->fnGetTime(), ks.time);
        EXPECT_EQ(key->fnGetLen(), ks.len);
        EXPECT_EQ(key->fnGetSize(), CSized(ks.cx, ks.cy));
        EXPECT_EQ(key->fnGetAngle(), ks.angle);
        EXPECT_EQ(key->fnGetFade(), static_cast<int>(ks.fade));
        EXPECT_EQ(std::memcmp(key->fnGetStyle(), ks.style.data(), ks.style.size()), 0);
    }
    const CzMotionPath* reserved = obj.fnGetReservedMotion();
    EXPECT_EQ(reserved->fnGetPath()->fnGetNodeNo(), 0);
    EXPECT_EQ(reserved->fnGetKeyNo(), 0);
}

ErrorRecord LastError() {
    ErrorRecord e{0, 0, 0, 0};
    int severity = 0;
    // The returned code is stored after the call, so it replaces whatever was written through
    // &e.code. The severity is fetched but not kept.
    e.code = c32GetDLLErrorInfo(nullptr, &e.code, &severity, &e.module, &e.function, &e.place);
    return e;
}

std::ostream& operator<<(std::ostream& os, const ErrorRecord& e) {
    return os << "{" << e.code << ", " << e.module << ", " << e.function << ", " << e.place << "}";
}

Bytes Pixels(const CBuf& buf) {
    int w = 0, h = 0, bpp = 0;
    if (!buf32GetWHU(buf, &w, &h, &bpp))
        return {};
    // Here bpp counts bytes per pixel. Widening the first factor makes the whole product size_t,
    // so it cannot overflow int.
    Bytes out(static_cast<size_t>(w) * h * bpp);
    EXPECT_TRUE(buf.bufGetMem(0, 0, w, h, out.data()));
    return out;
}

std::string WriteTestFile(const std::string& name, const Bytes& bytes) {
    const std::string path = kntest::ScratchFolder() + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes when the function returns, so the data is flushed before the caller opens
    // the path.
    return path;
}

std::vector<std::string> TempFolderEntries() {
    char folder[MAX_PATH] = "";
    GetTempPath(sizeof folder, folder);
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The order of entries is unspecified, so compare lists without relying on it.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

PreviewSpec PreviewPattern(int w, int h) {
    PreviewSpec p{w, h, Bytes(static_cast<size_t>(w) * h * 3)};
    // Values wrap at 256. The i / 240 term keeps the pattern from repeating every 256 bytes: byte
    // 0 is 0, while byte 256 is 1792 + 1, which wraps to 1.
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint8_t>(i * 7 + i / 240);
    return p;
}

} // namespace zvxtest
