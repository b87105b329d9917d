// Vector objects through time: evaluation of keys along the route, the
// time-0 geometry, rasters kept or rebuilt, fades, group centres, key
// edits, the document record and creation.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

KeySpec Key(double time, double len, double scale = 1.0, double angle = 0.0, uint32_t fade = 0,
            StyleBytes style = Filled(0x0000FF)) {
    return KeySpec{time, len, scale, scale, angle, fade, style};
}

// A filled square at (0, 0) of side 20 moving along a route from (0, 0) to
// (100, 0) with the keys.
std::unique_ptr<CvxObj> Mover(std::vector<KeySpec> keys, PathSpec route = Route(0, 0, 100, 0)) {
    return MakeObj(Obj({Square(0, 0, 20)}, Filled(0x0000FF), 0, route, std::move(keys)));
}

CPointd FirstNode(CvxObj& o) {
    return o.fnGetGraphics()->fnGetPath(0)->fnGetNode(0)->dptNode;
}

// Renders the raster so that a test can see whether it stays.
HBUF32 Render(CvxObj& o) {
    EXPECT_TRUE(o.fnGetGraphics()->fnUpdateRaster(1));
    return o.fnGetGraphics()->fnGetRaster()->m_bufImage;
}

} // namespace

TEST(VectorObject, Time) {
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"0 -> 0.37 -> 0 restores the time-0 paths bit for bit",
         [] {
             for (double scale : {1.0, 1.5}) {
                 SCOPED_TRACE(scale);
                 auto o = Mover({Key(0, 0), Key(1, 1, scale, 0.3)});
                 const std::vector<PathSpec> at0 = Describe(*o->fnGetGraphics());
                 ASSERT_TRUE(o->fnGoTo(0.37, TRUE));
                 EXPECT_EQ(o->fnGetCurTime(), 0.37);
                 ExpectPaths(*o->fnGetStartPaths(), at0);
                 ASSERT_TRUE(o->fnGoTo(0.0, TRUE));
                 ExpectPaths(*o->fnGetGraphics(), at0);
                 EXPECT_EQ(o->fnGetStartPaths()->fnGetPathNo(), 0);
                 // The same time within 1e-6 changes nothing.
                 EXPECT_TRUE(o->fnGoTo(5e-7, TRUE));
                 EXPECT_EQ(o->fnGetCurTime(), 0.0);
             }
         }},
        {"times outside 0..1 are refused",
         [] {
             auto o = Mover({});
             for (double t : {-0.1, 1.1}) {
                 c32ResetDLLErrInfo();
                 EXPECT_FALSE(o->fnGoTo(t, TRUE));
                 EXPECT_EQ(LastError(), (ErrorRecord{3200, 19332, 1, 0}));
             }
             EXPECT_EQ(o->fnGetCurTime(), 0.0);
         }},
        {"frame n of N",
         [] {
             auto o = Mover({});
             EXPECT_TRUE(o->fnGoTo(9, 10));
             EXPECT_EQ(o->fnGetCurTime(), 1.0);
             EXPECT_TRUE(o->fnGoTo(-3, 10));
             EXPECT_EQ(o->fnGetCurTime(), 0.0);
         }},
        {"one key and a two-node route gain the permanent key",
         [] {
             auto o = Mover({Key(0.5, 0.5, 2.0, 0.5)});
             EXPECT_TRUE(o->fnHaveAnimation());
             ASSERT_TRUE(o->fnGoTo(0.25, TRUE));
             const CzMotionKeySeq* keys = o->fnGetMotion()->fnGetKeySeq();
             ASSERT_EQ(keys->fnGetKeyNo(), 2);
             auto* perm = static_cast<const CzKeyParam*>(keys->fnGetKey(0));
             EXPECT_EQ(perm->fnGetTime(), 0.0);
             EXPECT_EQ(perm->fnGetSize(), CSized(1.0, 1.0));
             EXPECT_EQ(perm->fnGetAngle(), 0.0);
         }},
        {"keys of equal size and angle keep the raster and translate",
         [] {
             auto o = Mover({Key(0, 0), Key(1, 1)});
             const HBUF32 raster = Render(*o);
             ASSERT_NE(raster, nullptr);
             ASSERT_TRUE(o->fnGoTo(0.5, TRUE));
             EXPECT_EQ(static_cast<HBUF32>(o->fnGetGraphics()->fnGetRaster()->m_bufImage), raster);
             EXPECT_EQ(FirstNode(*o), CPointd(50, 0));
         }},
        {"keys of different size rebuild the raster and the geometry",
         [] {
             auto o = Mover({Key(0, 0), Key(1, 1, 3.0)});
             ASSERT_NE(Render(*o), nullptr);
             ASSERT_TRUE(o->fnGoTo(0.5, TRUE));
             EXPECT_EQ(static_cast<HBUF32>(o->fnGetGraphics()->fnGetRaster()->m_bufImage), nullptr);
             // Scaled 2 about the centre (10, 10), then moved 50 along the route.
             const CRectd rc = o->fnGetObjRect();
             EXPECT_NEAR(rc.left, 40, 1e-9);
             EXPECT_NEAR(rc.right, 80, 1e-9);
             EXPECT_NEAR(rc.top, -10, 1e-9);
         }},
        {"fades between keys round half away from zero",
         [] {
             auto o = Mover({Key(0, 0, 1, 0, 0), Key(1, 1, 1, 0, 100)});
             EXPECT_EQ(o->fnGetFadeValue(0.25), 25);
             auto p = Mover({Key(0, 0, 1, 0, 0), Key(1, 1, 1, 0, 1)});
             EXPECT_EQ(p->fnGetFadeValue(0.5), 1);
             ASSERT_TRUE(p->fnGoTo(0.5, TRUE));
             EXPECT_EQ(p->fnGetFadeValue(), 1);
             EXPECT_EQ(Mover({})->fnGetFadeValue(0.5), 0);
         }},
        {"the style between keys is interpolated, at the current time it is the object's",
         [] {
             auto o = Mover({Key(0, 0, 1, 0, 0, FilledBordered(0, 0, 2.0)),
                             Key(1, 1, 1, 0, 0, FilledBordered(0, 0, 6.0))});
             EXPECT_DOUBLE_EQ(o->fnGetStyle(0.5)->m_dLineWidth, 4.0);
             EXPECT_EQ(o->fnGetStyle(0.0), o->fnGetGraphics()->fnGetStyle());
         }},
        {"group members rotate about the group's time-0 centre",
         [] {
             OwnedObjs list;
             auto a =
                 MakeObj(Obj({Square(0, 0, 10)}, Filled(0xFF), 0, {}, {Key(0, 0), Key(1, 1, 1, kPi / 2)}));
             auto b = MakeObj(Obj({Square(90, 0, 10)}, Filled(0xFF), 0, {}, {}));
             CvxObj* pa = a.release();
             CvxObj* pb = b.release();
             list.Add(pa);
             list.Add(pb);
             auto* g = new CzGroupLink;
             g->fnGroup(pa);
             g->fnGroup(pb);
             ASSERT_TRUE(pa->fnGoTo(1.0, TRUE));
             // The group's bounds are (0, 0)-(100, 10): a quarter turn about
             // its centre (50, 5) carries the square's centre (5, 5) 45 away
             // from it, where the engine's rotation puts that point.
             CMatrix3 m;
             const tagRTXFORM rt{{50, 5}, kPi / 2};
             ASSERT_TRUE(zpathGetRotateMat(&rt, &m));
             tagDPOINT c{5, 5};
             ASSERT_TRUE(zpathApplyMatrixPT(&c, 1, &m));
             EXPECT_NEAR(std::fabs(c.y - 5), 45, 1e-9);
             const CRectd rc = pa->fnGetObjRect();
             EXPECT_NEAR(rc.left, c.x - 5, 1e-9);
             EXPECT_NEAR(rc.right, c.x + 5, 1e-9);
             EXPECT_NEAR(rc.top, c.y - 5, 1e-9);
             EXPECT_NEAR(rc.bottom, c.y + 5, 1e-9);
         }},
        {"writing an object with one key and no route stores no keys and keeps its time",
         [] {
             auto o = Mover({Key(0.0, 0.0)}, PathSpec{{}, 0, false});
             ASSERT_FALSE(o->fnHaveAnimation());
             ASSERT_TRUE(o->fnGoTo(0.3, TRUE));
             const mfctest::Bytes bytes = mfctest::Store([&](CArchive& ar) { o->Serialize(ar); });
             EXPECT_EQ(o->fnGetCurTime(), 0.3);
             EXPECT_EQ(o->fnGetMotion()->fnGetKeyNo(), 0);
             // Paths, style, hidden, an empty route, no keys, the reserved
             // motion and three zeros.
             const size_t paths = 4 + 4 + 4 * 72 + 4 + 32;
             EXPECT_EQ(bytes.size(), paths + 8728 + 4 + 4 + 2 + 4 + 2 + 12);
         }},
        {"a hidden object is never hit and merges without drawing",
         [] {
             auto o = Mover({});
             o->fnShowObj(FALSE);
             tagHITINFO hit{};
             EXPECT_FALSE(o->fnHitTest(CvxObj::HIT_PATHS, CPointd(5, 5), 1, &hit));
             BYTE pixels[4 * 4 * 3] = {};
             tagOUTLINEMEM target{pixels, RECT{0, 0, 4, 4}, 1.0, {0, 0}};
             EXPECT_TRUE(o->fnMergeRaster(&target));
             EXPECT_EQ(o->fnGetGraphics()->fnGetRaster()->m_bufImage.m_hBuf, nullptr);
             o->fnShowObj(TRUE);
             EXPECT_TRUE(o->fnHitTest(CvxObj::HIT_RASTER, CPointd(5, 5), 1, &hit));
         }},
        {"shapes and texts are created here, nothing else",
         [] {
             c32ResetDLLErrInfo();
             EXPECT_EQ(CvxObj::fnCreateObj(2), nullptr);
             EXPECT_EQ(LastError().code, 0);
             for (int type : {CvxObj::OBJ_SHAPE, CvxObj::OBJ_TEXT}) {
                 std::unique_ptr<CvxObj> obj(CvxObj::fnCreateObj(type));
                 ASSERT_NE(obj, nullptr);
                 EXPECT_EQ(obj->fnGetObjType(), type);
                 EXPECT_EQ(obj->fnGetGraphics()->fnGetPathNo(), 0);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(VectorObject, KeyEditsPassThroughTimeZero) {
    auto o = Mover({Key(0, 0), Key(1, 1, 2.0)});
    ASSERT_TRUE(o->fnGoTo(0.5, TRUE));
    const std::vector<PathSpec> atHalf = Describe(*o->fnGetGraphics());
    // A key added at the current time holds the interpolated values, so the
    // object stays as it is.
    ASSERT_TRUE(o->fnAddKey());
    ASSERT_EQ(o->fnGetMotion()->fnGetKeyNo(), 3);
    EXPECT_TRUE(o->fnHaveKey(0.5));
    auto* mid = static_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(1));
    EXPECT_DOUBLE_EQ(mid->fnGetSize().cx, 1.5);
    // Moving it changes what the object shows at 0.5 and leaves it there.
    ASSERT_TRUE(o->fnMoveKey(0.5, 0.25));
    EXPECT_EQ(o->fnGetCurTime(), 0.5);
    EXPECT_TRUE(o->fnHaveKey(0.25));
    EXPECT_FALSE(o->fnHaveKey(0.5));
    ASSERT_TRUE(o->fnDeleteKey(0.25));
    EXPECT_EQ(o->fnGetMotion()->fnGetKeyNo(), 2);
    ExpectPaths(*o->fnGetGraphics(), atHalf);
    // Deleting where there is no key is no failure.
    EXPECT_TRUE(o->fnDeleteKey(0.75));
    // Without keys the route alone carries the time-0 geometry along, at
    // an even pace; without the route too it stays where it was at time 0.
    ASSERT_TRUE(o->fnClearMotion(MOTION_KEYS));
    EXPECT_EQ(o->fnGetCurTime(), 0.5);
    EXPECT_EQ(FirstNode(*o), CPointd(50, 0));
    ASSERT_TRUE(o->fnClearMotion(MOTION_ROUTE));
    EXPECT_FALSE(o->fnHaveAnimation());
    EXPECT_EQ(FirstNode(*o), CPointd(0, 0));
}

TEST(VectorObject, ReversedMotionStartsWhereItEnded) {
    auto o = Mover({Key(0, 0), Key(1, 1, 2.0)});
    ASSERT_TRUE(o->fnGoTo(1.0, TRUE));
    const std::vector<PathSpec> atEnd = Describe(*o->fnGetGraphics());
    ASSERT_TRUE(o->fnReverseMotion());
    EXPECT_EQ(o->fnGetCurTime(), 0.0);
    ExpectPaths(*o->fnGetGraphics(), atEnd);
    // Sizes relative to the new time-0 geometry: the end is half of it, back
    // at the route's start.
    auto* last = static_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(o->fnGetMotion()->fnGetKeyNo() - 1));
    EXPECT_DOUBLE_EQ(last->fnGetSize().cx, 0.5);
    ASSERT_TRUE(o->fnGoTo(1.0, TRUE));
    const CRectd rc = o->fnGetObjRect();
    EXPECT_NEAR(rc.left, 0, 1e-9);
    EXPECT_NEAR(rc.right, 20, 1e-9);
}

TEST(VectorObject, CopiedMotionMovesTheObjectWithIt) {
    auto o = Mover({});
    ASSERT_TRUE(o->fnGoTo(0.5, TRUE));
    auto source = Mover({Key(0, 0), Key(1, 1)}, Route(0, 0, 0, 200));
    // Route only, not keeping the position: the object moves onto the new
    // route at its time.
    ASSERT_TRUE(o->fnCopyMotion(source->fnGetMotion(), MOTION_ROUTE, FALSE));
    EXPECT_EQ(FirstNode(*o), CPointd(0, 100));
    // Keys from a motion whose keys are only motion keys become object keys.
    CzMotionPath plain;
    ASSERT_TRUE(plain.fnAddKey(new CzMotionKey(0.0, 0.0)));
    ASSERT_TRUE(plain.fnAddKey(new CzMotionKey(1.0, 0.5)));
    ASSERT_TRUE(o->fnCopyMotion(&plain, MOTION_KEYS, FALSE));
    ASSERT_EQ(o->fnGetMotion()->fnGetKeyNo(), 2);
    EXPECT_NE(dynamic_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(1)), nullptr);
    EXPECT_EQ(FirstNode(*o), CPointd(0, 50));
}
