// The object list's editing: time with rollback, insertion and ownership,
// the selection, the drawing order, hit tests and the handles of the
// selection.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

// Checks the list's editing calls on small lists of squares by comparing object pointers, times,
// selection flags and outlines before and after. The first test runs a table of named cases, each
// building its own list, and the second follows keys through a selection. Objects come as raw
// pointers that the caller owns until a successful insertion hands them to an OwnedObjs. A plain
// CvxObjs serves to carry objects in or out of a call, and must be emptied when something else
// owns them.
constexpr double kPi = 3.14159265358979323846;

// One scale serves both axes and the style is fixed, so keys made here differ in time, length,
// scale and angle alone.
KeySpec Key(double time, double len, double scale = 1.0, double angle = 0.0) {
    return KeySpec{time, len, scale, scale, angle, 0, Filled(0xFF0000)};
}

// The route runs from x 0 to x 100, which the tests of the handles and of reversed motion rely on.
// The pointer is released from its owner, so the caller has to give it to a list or wrap it again.
CvxObj* NewSquare(double x, double y, double size, std::vector<KeySpec> keys = {}) {
    return MakeObj(Obj({Square(x, y, size)}, Filled(0xFF0000), 0, Route(0, 0, 100, 0), std::move(keys)))
        .release();
}

// An object whose fnGoTo to 0.5 fails: its key there holds a fade no key
// may have, so the key at that time cannot be made from it.
CvxObj* NewBroken() {
    CvxObj* o = NewSquare(0, 0, 10, {Key(0, 0), Key(0.5, 0.5), Key(1, 1)});
    // Index 1 is the key at 0.5. The fade is set once the object is complete, so building it
    // succeeds and the trouble shows when it is moved to that time.
    static_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(1))->fnSetFade(150);
    return o;
}

// The pointers in drawing order, lowest object first, so the last one is on top.
std::vector<CvxObj*> Order(const CvxObjs& list) {
    std::vector<CvxObj*> v;
    for (int i = 0; i < list.fnGetObjNo(); ++i)
        v.push_back(list.fnGetObj(i));
    return v;
}

} // namespace

TEST(ObjectList, Editing) {
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"fnGoTo whose third object fails returns objects 0 to 2",
         [] {
             OwnedObjs list;
             // The broken object stands at index 2, with two objects before it that can move and
             // one behind it, so the rollback is checked on both sides of the failure.
             for (CvxObj* o : {NewSquare(0, 0, 10, {Key(0, 0), Key(1, 1, 2)}), NewSquare(0, 0, 10),
                               NewBroken(), NewSquare(0, 0, 10)})
                 ASSERT_TRUE(list.fnAddObj(o, nullptr));
             // Object 0 moves and grows between its keys, so its outlines at 0.5 differ from
             // these. Comparing them afterwards shows that the graphics came back and not just the
             // time.
             const std::vector<PathSpec> at0 = Describe(*list.fnGetObj(0)->fnGetGraphics());
             EXPECT_FALSE(list.fnGoTo(0.5));
             EXPECT_EQ(list.fnGetCurTime(), 0.0);
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(list.fnGetObj(i)->fnGetCurTime(), 0.0) << i;
             ExpectPaths(*list.fnGetObj(0)->fnGetGraphics(), at0);
             EXPECT_EQ(list.fnGetObj(1)->fnGetStartPaths()->fnGetPathNo(), 0);
         }},
        {"fnInsertObjs whose third insert fails leaves the list and the objects as they were",
         [] {
             // The list stands at 0.5, the time a broken object cannot be taken to, so inserting
             // one here fails. The case above could add it because that list stood at 0.
             OwnedObjs list(0.5);
             ASSERT_TRUE(list.fnAddObj(NewSquare(0, 0, 10), nullptr));
             ASSERT_TRUE(list.fnAddObj(NewSquare(20, 0, 10), nullptr));
             const std::vector<CvxObj*> before = Order(list);
             // Two ways for the third insert to fail. With -1 the index is a valid 4, the end of
             // the list once two objects have gone in, but the object is broken. With 9 the object
             // is good and the index lies past the end.
             for (int badIndex : {-1, 9}) {
                 SCOPED_TRACE(badIndex);
                 std::unique_ptr<CvxObj> a(NewSquare(0, 20, 5)), b(NewSquare(10, 20, 5)),
                     c(badIndex < 0 ? NewBroken() : NewSquare(20, 20, 5));
                 CvxObjs objs;
                 objs.Add(a.get());
                 objs.Add(b.get());
                 objs.Add(c.get());
                 CvxIndexArray at;
                 at.Add(0);
                 at.Add(2);
                 at.Add(badIndex < 0 ? 4 : badIndex);
                 EXPECT_FALSE(list.fnInsertObjs(at, objs, nullptr));
                 EXPECT_EQ(Order(list), before);
                 // The unique pointers still own the three objects, so the carrier list has to let
                 // go of them without deleting them.
                 objs.fnRemoveAll();
                 // A single insert that fails hands the object back too.
                 if (badIndex < 0) {
                     EXPECT_FALSE(list.fnInsertObj(1, c.get(), nullptr));
                     EXPECT_EQ(Order(list), before);
                 }
             }
             // Counts that differ are refused at once.
             CvxObjs one;
             CvxIndexArray two;
             two.Add(0);
             two.Add(1);
             // Clears the errors left by the failed inserts above, so the record compared below
             // comes from this call.
             c32ResetDLLErrInfo();
             EXPECT_FALSE(list.fnInsertObjs(two, one, nullptr));
             EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 6, 0}));
         }},
        {"fnGetSelObjList twice on one list deletes none of ours",
         [] {
             OwnedObjs list;
             for (int i = 0; i < 3; ++i)
                 ASSERT_TRUE(list.fnAddObj(NewSquare(i * 20.0, 0, 10), nullptr));
             list.fnSelectObj(0, FALSE, FALSE);
             list.fnSelectObj(2, FALSE, FALSE);
             CvxObjs out;
             out.Add(NewSquare(0, 0, 1)); // not ours: deleted by the first call
             ASSERT_TRUE(list.fnGetSelObjList(out));
             // Now out holds the list's own objects. If they were deleted like the foreign one,
             // list would be left with dangling pointers, and the path counts below would read
             // freed memory.
             ASSERT_TRUE(list.fnGetSelObjList(out));
             EXPECT_EQ(Order(out), (std::vector<CvxObj*>{list.fnGetObj(0), list.fnGetObj(2)}));
             for (CvxObj* o : Order(list))
                 EXPECT_EQ(o->fnGetGraphics()->fnGetPathNo(), 1);
             CvxIndexArray idx;
             ASSERT_TRUE(list.fnGetSelObjList(idx));
             EXPECT_TRUE(list.fnIsSameSelection(idx));
             EXPECT_TRUE(list.fnIsSameSelection(out));
             // These objects belong to list, so out gives them up before it goes out of scope.
             out.fnRemoveAll();
         }},
        {"rectangle selection touching an edge and wholly inside",
         [] {
             OwnedObjs list;
             ASSERT_TRUE(list.fnAddObj(NewSquare(10, 10, 10), nullptr));
             // The square spans 10 to 20 on both axes, so a rectangle starting at x 20 shares just
             // its right edge. That is enough with FALSE as the second argument; TRUE asks for the
             // whole object inside. Starting at 21 misses it either way.
             EXPECT_TRUE(list.fnSelectByRect(CRectd(20, 0, 30, 30), FALSE, FALSE));
             EXPECT_TRUE(list.fnIsObjSelected(0));
             list.fnDeselectAll();
             EXPECT_FALSE(list.fnSelectByRect(CRectd(20, 0, 30, 30), TRUE, FALSE));
             EXPECT_FALSE(list.fnSelectByRect(CRectd(21, 0, 30, 30), FALSE, FALSE));
             EXPECT_TRUE(list.fnSelectByRect(CRectd(0, 0, 30, 30), TRUE, FALSE));
             EXPECT_TRUE(list.fnIsObjSelected(0));
             // Already selected: selecting again changes nothing.
             EXPECT_FALSE(list.fnSelectAll());
             EXPECT_FALSE(list.fnSelectObj(0, FALSE, FALSE));
             // With TRUE the call toggles, so an object already selected is deselected and the
             // call reports a change.
             EXPECT_TRUE(list.fnSelectObj(0, TRUE, FALSE));
             EXPECT_FALSE(list.fnIsObjSelected(0));
         }},
        {"reversing the selection's order among its places",
         [] {
             OwnedObjs list;
             for (int i = 0; i < 8; ++i)
                 ASSERT_TRUE(list.fnAddObj(NewSquare(i, 0, 1), nullptr));
             std::vector<CvxObj*> expected = Order(list);
             for (int i : {1, 4, 6})
                 list.fnSelectObj(i, FALSE, FALSE);
             list.fnReverseSelOrder();
             // Places 1, 4 and 6 are selected. Reversing their contents leaves the middle one at 4
             // and swaps the outer two, while the unselected places keep their objects.
             std::swap(expected[1], expected[6]);
             EXPECT_EQ(Order(list), expected);
         }},
        {"moving forward at the top edge and back",
         [] {
             OwnedObjs list;
             for (int i = 0; i < 4; ++i)
                 ASSERT_TRUE(list.fnAddObj(NewSquare(i, 0, 1), nullptr));
             const std::vector<CvxObj*> o = Order(list);
             list.fnBringObjForward(1, 3); // 1 + 3 = count
             EXPECT_EQ(Order(list), o);
             // The result matches the number of places moved: 0 for an object already on top, and
             // 2 further down, where the selected object goes from index 2 to the back.
             EXPECT_EQ(list.fnBringObjToFront(3), 0);
             EXPECT_EQ(Order(list), o);
             list.fnBringObjForward(0, 2);
             EXPECT_EQ(Order(list), (std::vector<CvxObj*>{o[1], o[2], o[0], o[3]}));
             list.fnSelectObj(2, FALSE, FALSE);
             EXPECT_EQ(list.fnSendSelToBack(), 2);
             EXPECT_EQ(Order(list), o);
             // The bottom object is still selected from the step before, so the selection now
             // touches both ends. Whichever way it is sent, one member has no room, and the whole
             // selection stays put.
             list.fnSelectObj(3, FALSE, FALSE);
             EXPECT_EQ(list.fnBringSelToFront(), 0);
             list.fnSendSelBackward(1);
             list.fnBringSelForward(1);
             EXPECT_EQ(Order(list), o);
             // With the top object out of the selection, the bottom one is free to move up a
             // place.
             list.fnDeselectObj(3, FALSE);
             list.fnBringSelForward(1);
             EXPECT_EQ(Order(list), (std::vector<CvxObj*>{o[1], o[0], o[2], o[3]}));
         }},
        {"the hit test answers the top object",
         [] {
             OwnedObjs list;
             ASSERT_TRUE(list.fnAddObj(NewSquare(0, 0, 20), nullptr));
             ASSERT_TRUE(list.fnAddObj(NewSquare(10, 10, 20), nullptr));
             tagHITINFO hit{};
             // The squares cover 0 to 20 and 10 to 30, so (15, 15) lies in both and the higher
             // index wins. (5, 5) lies in the lower one alone, and -1 means that nothing was hit.
             EXPECT_EQ(list.fnHitTest(CvxObj::HIT_RASTER, CPointd(15, 15), 1, &hit), 1);
             EXPECT_EQ(list.fnHitTest(CvxObj::HIT_RASTER, CPointd(5, 5), 1, &hit), 0);
             EXPECT_EQ(list.fnHitTest(CvxObj::HIT_RASTER, CPointd(50, 50), 1, &hit), -1);
         }},
        {"the oriented handles of a scaled, rotated key lie on the object's corners",
         [] {
             OwnedObjs list;
             ASSERT_TRUE(list.fnAddObj(NewSquare(0, 0, 20, {Key(0, 0), Key(1, 1, 2.0, kPi / 3)}), nullptr));
             CPointd h[4];
             EXPECT_FALSE(list.fnSelGet4OrientedHandles(1.0, h));
             EXPECT_EQ(h[2], CPointd(0, 0));
             list.fnSelectObj(0, FALSE, FALSE);
             // The handles are asked for at time 1 while the list still stands at 0. Only
             // afterwards is the list moved there, so that the object's real nodes give the
             // expected corners.
             ASSERT_TRUE(list.fnSelGet4OrientedHandles(1.0, h));
             ASSERT_TRUE(list.fnGoTo(1.0));
             const CzPath* p = list.fnGetObj(0)->fnGetGraphics()->fnGetPath(0);
             for (int k = 0; k < 4; ++k) {
                 EXPECT_NEAR(h[k].x, p->fnGetNode(k)->dptNode.x, 1e-9) << k;
                 EXPECT_NEAR(h[k].y, p->fnGetNode(k)->dptNode.y, 1e-9) << k;
             }
             // Not merely the unturned box moved along the route.
             EXPECT_GT(std::fabs(h[0].x - 90), 1.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// Adds, moves and deletes a key on objects 0 and 2 while object 1, left unselected, has to stay
// without keys. An empty selection answers FALSE and -1 instead of failing.
TEST(ObjectList, KeysOfTheSelection) {
    OwnedObjs list;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(list.fnAddObj(NewSquare(i * 30.0, 0, 10), nullptr));
    EXPECT_FALSE(list.fnSelHaveKey(0.5));
    EXPECT_EQ(list.fnSelGetKeyOrder(0.5), -1);
    list.fnSelectObj(0, FALSE, FALSE);
    list.fnSelectObj(2, FALSE, FALSE);
    ASSERT_TRUE(list.fnGoTo(0.5));
    // No time is passed, so the key goes in at the list's current time; the fnGoTo before it is
    // what puts it at 0.5.
    ASSERT_TRUE(list.fnSelAddKey());
    EXPECT_TRUE(list.fnSelHaveKey());
    EXPECT_EQ(list.fnSelGetKeyOrder(), 1);
    EXPECT_EQ(list.fnGetObj(1)->fnGetMotion()->fnGetKeyNo(), 0);
    ASSERT_TRUE(list.fnSelMoveKey(0.75));
    EXPECT_TRUE(list.fnGetObj(0)->fnHaveKey(0.75));
    EXPECT_TRUE(list.fnGetObj(2)->fnHaveKey(0.75));
    ASSERT_TRUE(list.fnSelDeleteKey(0.75));
    EXPECT_FALSE(list.fnGetObj(2)->fnHaveKey(0.75));
    // Reversing the selection's motions leaves the others alone.
    ASSERT_TRUE(list.fnSelReverseMotion());
    // The route ran from x 0 to x 100, so a reversed one starts at 100.
    EXPECT_EQ(list.fnGetObj(0)->fnGetMotion()->fnGetPath()->fnGetNode(0)->dptNode.x, 100);
    EXPECT_EQ(list.fnGetObj(1)->fnGetMotion()->fnGetPath()->fnGetNode(0)->dptNode.x, 0);
    // Moving and deleting keys and reversing the route leave the current time where fnGoTo put it.
    EXPECT_EQ(list.fnGetObj(0)->fnGetCurTime(), 0.5);
}
