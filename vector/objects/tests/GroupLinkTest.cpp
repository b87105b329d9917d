// Group links: building trees, their traversal, the group records they are
// written as, the rebuild from those records, and dissolving trees.

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

// G{A{o1, o2}, o3}, traversed o1, o2, o3: A is made by grouping o2 then
// o1, G by grouping o3 then o1 (which brings A).
struct ThreeInTwoLevels {
    OwnedObjs list;
    CvxObj *o1, *o2, *o3;
    CzGroupLink *A, *G;
    ThreeInTwoLevels() {
        for (CvxObj** o : {&o1, &o2, &o3}) {
            *o = new CvxObj;
            list.Add(*o);
        }
        A = new CzGroupLink;
        A->fnGroup(o2);
        A->fnGroup(o1);
        G = new CzGroupLink;
        G->fnGroup(o3);
        G->fnGroup(o1);
        for (int i = 0; i < 3; ++i)
            list.fnGetObj(i)->fnSetOrderNo(i + 1);
    }
};

std::vector<CzGroupLink*> Children(CzGroupLink* link) {
    std::vector<CzGroupLink*> v;
    for (CzGroupLink* c = link->fnGetChildLink(); c; c = c->fnGetSiblingLink())
        v.push_back(c);
    return v;
}

std::vector<CzGroupLink*> Traversal(CzGroupLink* any) {
    std::vector<CzGroupLink*> v;
    for (CzGroupLink* m = any->fnGetFirstGroupObj(); m; m = m->fnGetNextGroupObj())
        v.push_back(m);
    return v;
}

bool Ungrouped(CvxObj* o) {
    return !o->fnGetParentLink() && !o->fnGetChildLink() && !o->fnGetSiblingLink();
}

} // namespace

TEST(GroupLink, TreesRecordsAndTheirRebuild) {
    ThreeInTwoLevels t;
    EXPECT_EQ(Children(t.G), (std::vector<CzGroupLink*>{t.A, t.o3}));
    EXPECT_EQ(Children(t.A), (std::vector<CzGroupLink*>{t.o1, t.o2}));
    EXPECT_EQ(Traversal(t.o3), (std::vector<CzGroupLink*>{t.o1, t.o2, t.o3}));
    EXPECT_TRUE(t.G->fnIsTopParentLink());
    EXPECT_FALSE(t.A->fnIsTopParentLink());
    EXPECT_EQ(t.o2->fnGetTopParentLink(), t.G);
    EXPECT_EQ(t.o2->fnGetGroupLevel(), 2);
    EXPECT_EQ(t.A->fnGetNextGroupObj(), nullptr);

    const tagGROUPRECORD expected[3] = {{-1, 2, 2}, {1, 2, 3}, {2, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tagGROUPRECORD r = t.list.fnGetObj(i)->fnGetGroupRecord();
        EXPECT_EQ(r.nUpLevel, expected[i].nUpLevel);
        EXPECT_EQ(r.nLevel, expected[i].nLevel);
        EXPECT_EQ(r.nNext, expected[i].nNext);
    }

    // Fresh objects holding the records rebuild the tree with every child
    // list in the reverse order of attachment.
    OwnedObjs read;
    for (const tagGROUPRECORD& r : expected) {
        auto* o = new CvxObj;
        o->fnSetReadRecord(r);
        EXPECT_TRUE(Ungrouped(o));
        read.Add(o);
    }
    ASSERT_TRUE(read.fnBuildGroupLink());
    CvxObj *r1 = read.fnGetObj(0), *r2 = read.fnGetObj(1), *r3 = read.fnGetObj(2);
    CzGroupLink* top = r1->fnGetTopParentLink();
    ASSERT_NE(top, nullptr);
    const std::vector<CzGroupLink*> topChildren = Children(top);
    ASSERT_EQ(topChildren.size(), 2u);
    EXPECT_EQ(topChildren[0], r3);
    EXPECT_EQ(Children(topChildren[1]), (std::vector<CzGroupLink*>{r2, r1}));
    EXPECT_EQ(Traversal(r1), (std::vector<CzGroupLink*>{r3, r2, r1}));
    for (int i = 0; i < 3; ++i) {
        const tagGROUPRECORD rec = read.fnGetObj(i)->fnGetReadRecord();
        EXPECT_EQ(rec.nUpLevel | rec.nLevel | rec.nNext, 0);
    }

    // The archive carries the same tree through a list's record.
    const mfctest::Bytes bytes = mfctest::Store([&](CArchive& ar) { ar << t.list; });
    OwnedObjs back;
    mfctest::Load(bytes, [&](CArchive& ar) { ar >> back; });
    ASSERT_EQ(back.fnGetObjNo(), 3);
    CzGroupLink* backTop = back.fnGetObj(0)->fnGetTopParentLink();
    ASSERT_NE(backTop, nullptr);
    EXPECT_EQ(Children(backTop)[0], back.fnGetObj(2));
    EXPECT_EQ(Children(Children(backTop)[1]),
              (std::vector<CzGroupLink*>{back.fnGetObj(1), back.fnGetObj(0)}));
}

TEST(GroupLink, GroupingAMemberBringsItsTree) {
    ThreeInTwoLevels t;
    CzGroupLink* H = new CzGroupLink;
    auto* o4 = new CvxObj;
    t.list.Add(o4);
    H->fnGroup(o4);
    H->fnGroup(t.o2);
    EXPECT_EQ(Children(H), (std::vector<CzGroupLink*>{t.G, o4}));
    EXPECT_EQ(t.o1->fnGetTopParentLink(), H);
    // A node below the link already, and the link itself, change nothing.
    H->fnGroup(t.A);
    H->fnGroup(H);
    EXPECT_EQ(Children(H), (std::vector<CzGroupLink*>{t.G, o4}));
    // Only a top link ungroups.
    t.A->fnUngroup();
    EXPECT_EQ(Children(t.A), (std::vector<CzGroupLink*>{t.o1, t.o2}));
    H->fnUngroup();
    EXPECT_TRUE(Ungrouped(o4));
    EXPECT_TRUE(t.G->fnIsTopParentLink());
    delete H;
}

TEST(GroupLink, DestroyingOneMemberUngroupsAllOthers) {
    ThreeInTwoLevels t;
    t.list.fnDeleteObj(1);
    EXPECT_TRUE(Ungrouped(t.o1));
    EXPECT_TRUE(Ungrouped(t.o3));
    EXPECT_EQ(t.o1->fnGetFirstGroupObj(), nullptr);
    EXPECT_EQ(t.o3->fnGetNextGroupObj(), nullptr);
}

TEST(GroupLink, ListGroupingAndCopies) {
    OwnedObjs list;
    for (int i = 0; i < 4; ++i) {
        auto obj = MakeObj(Obj({Square(i * 20.0, 0, 10)}, Filled(0x0000FF), 0, Route(0, 0, 50, 0), {}));
        ASSERT_TRUE(list.fnAddObj(obj.release(), nullptr));
    }
    // One selected object does not group; two do, and lose their motions.
    list.fnSelectObj(0, FALSE, FALSE);
    EXPECT_FALSE(list.fnCanGroupSel());
    EXPECT_TRUE(list.fnGroupSel());
    EXPECT_FALSE(list.fnIsGroupObj(0));
    list.fnSelectObj(1, FALSE, FALSE);
    EXPECT_TRUE(list.fnCanGroupSel());
    EXPECT_TRUE(list.fnGroupSel());
    EXPECT_TRUE(list.fnIsGroupObj(0) && list.fnIsGroupObj(1));
    EXPECT_EQ(list.fnGetObj(0)->fnGetMotion()->fnGetPath()->fnGetNodeNo(), 0);
    EXPECT_EQ(list.fnGetObj(2)->fnGetMotion()->fnGetPath()->fnGetNodeNo(), 2);
    // Exactly the members selected: they can be ungrouped, not grouped again.
    EXPECT_TRUE(list.fnCanUngroupSel());
    EXPECT_FALSE(list.fnCanGroupSel());
    CzGroupLink* before = list.fnGetObj(0)->fnGetTopParentLink();
    EXPECT_TRUE(list.fnGroupSel());
    EXPECT_EQ(list.fnGetObj(0)->fnGetTopParentLink(), before);
    // Selecting one member with its group selects the other.
    list.fnDeselectAll();
    list.fnSelectObj(1, FALSE, TRUE);
    EXPECT_TRUE(list.fnIsObjSelected(0));
    // A member grouped with an ungrouped object nests its group.
    list.fnSelectObj(2, FALSE, FALSE);
    EXPECT_TRUE(list.fnGroupSel());
    EXPECT_EQ(list.fnGetObj(0)->fnGetGroupLevel(), 2);
    EXPECT_EQ(list.fnGetObj(2)->fnGetGroupLevel(), 1);

    // A copy has the same trees, and its own links.
    OwnedObjs copy;
    ASSERT_TRUE(copy.fnCopyObjs(list, 0.0));
    ASSERT_EQ(copy.fnGetObjNo(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy.fnGetObj(i)->fnGetGroupLevel(), list.fnGetObj(i)->fnGetGroupLevel()) << i;
    EXPECT_NE(copy.fnGetObj(0)->fnGetTopParentLink(), list.fnGetObj(0)->fnGetTopParentLink());
    EXPECT_EQ(copy.fnGetObj(0)->fnGetTopParentLink(), copy.fnGetObj(2)->fnGetTopParentLink());
    EXPECT_FALSE(copy.fnIsGroupObj(3));

    // Ungrouping the selection dissolves its top level only.
    EXPECT_TRUE(list.fnUngroupSel());
    EXPECT_FALSE(list.fnIsGroupObj(2));
    EXPECT_EQ(list.fnGetObj(0)->fnGetGroupLevel(), 1);
}
