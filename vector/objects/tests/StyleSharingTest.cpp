// Objects copied from a list share their sources' style records until one
// side changes a style: whatever the change, the other side keeps its
// styles, the list record stores every style in full as an object that
// shares nothing does, and deleting one side leaves the other holding its
// records alone.

#include <functional>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

// Three objects with styles of their own; the second is animated by keys of
// other styles.
void Fill(OwnedObjs& list) {
    const std::vector<KeySpec> keys{KeySpec{0, 0, 1, 1, 0, 0, FilledBordered(0x0000FF, 0x202020, 3.0)},
                                    KeySpec{1, 1, 2, 2, 0.5, 0, FilledBordered(0x00FFFF, 0xFFFFFF, 6.0)}};
    for (const ObjSpec& spec :
         {Obj({Square(0, 0, 10)}, FilledBordered(0xFF0000, 0x00FF00, 2.0)),
          Obj({Triangle(20, 0, 10)}, keys[0].style, 0, Route(0, 0, 50, 0), keys),
          Obj({Blob(50, 50, 10)}, WithShadow(Filled(0x808080), 3, 3, 0x102030, 10, 50))})
        ASSERT_TRUE(list.fnAddObj(MakeObj(spec).release(), nullptr));
}

mfctest::Bytes Record(const CvxObjs& list) {
    return mfctest::Store([&](CArchive& ar) { ar << const_cast<CvxObjs&>(list); });
}

const CzStyleRef& StyleOf(const CvxObjs& list, int i) {
    return list.fnGetObj(i)->fnGetGraphics()->m_Style;
}

} // namespace

TEST(StyleSharing, ChangingACopyLeavesItsSourceAsItWas) {
    const CzStyle blue = ToStyle(Filled(0x0000FF));
    const struct {
        const char* what;
        std::function<void(CvxObjs&)> change;
    } cases[] = {
        {"nothing", [](CvxObjs&) {}},
        {"the selection's fill",
         [&](CvxObjs& l) {
             l.fnSelectObj(0, FALSE, FALSE);
             l.fnSelectObj(2, FALSE, FALSE);
             l.fnSelSetStyle(0.0, &blue, STYLE_FILL);
         }},
        {"the whole style of one object", [&](CvxObjs& l) { l.fnGetObj(2)->fnSetStyle(&blue, STYLE_ALL); }},
        {"a rendering resize to half", [](CvxObjs& l) { EXPECT_TRUE(l.fnRenderingResize(0.5, 0.5, TRUE)); }},
        {"a move to the last frame", [](CvxObjs& l) { EXPECT_TRUE(l.fnGoTo(1.0)); }},
        {"a move half way and back", [](CvxObjs& l) { EXPECT_TRUE(l.fnGoTo(0.5) && l.fnGoTo(0.0)); }},
        {"a shadow moved", [](CvxObjs& l) { l.fnGetObj(2)->fnGetGraphics()->fnMoveShadow(CPointd(5, -5)); }},
        {"a record read over an object",
         [](CvxObjs& l) {
             OwnedObjs other;
             ASSERT_TRUE(
                 other.fnAddObj(MakeObj(Obj({Square(1, 1, 5)}, Filled(0x00FF00))).release(), nullptr));
             const mfctest::Bytes full = mfctest::Store([&](CArchive& ar) { ar << *other.fnGetObj(0); });
             mfctest::Load(full, [&](CArchive& ar) { ar >> *l.fnGetObj(0); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<OwnedObjs>();
        Fill(*source);
        const mfctest::Bytes before = Record(*source);
        OwnedObjs copy, twin;
        ASSERT_TRUE(copy.fnCopyObjs(*source));
        Fill(twin);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(StyleOf(copy, i).fnShares(StyleOf(*source, i))) << i;
        EXPECT_EQ(Record(copy), before);

        c.change(copy);
        c.change(twin);
        EXPECT_EQ(Record(*source), before);
        EXPECT_EQ(Record(copy), Record(twin));

        source.reset();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(StyleOf(copy, i).fnIsShared()) << i;
        EXPECT_EQ(Record(copy), Record(twin));
    }
}

// Changing the source instead leaves the copy as the source was.
TEST(StyleSharing, ChangingTheSourceLeavesItsCopy) {
    OwnedObjs source;
    Fill(source);
    const mfctest::Bytes before = Record(source);
    auto copy = std::make_unique<OwnedObjs>();
    ASSERT_TRUE(copy->fnCopyObjs(source));
    CvxObj single;
    ASSERT_TRUE(single.fnCopyObj(source.fnGetObj(0)));
    EXPECT_TRUE(single.fnGetGraphics()->m_Style.fnShares(StyleOf(source, 0)));

    const CzStyle red = ToStyle(FilledBordered(0xFF0000, 0xFF0000, 9.0));
    for (int i = 0; i < 3; ++i)
        source.fnGetObj(i)->fnSetStyle(&red, STYLE_ALL);
    EXPECT_EQ(Record(*copy), before);
    EXPECT_EQ(single.fnGetStyle()->m_dLineWidth, 2.0);
    // The copy and the single object still share the first record until
    // the copy goes.
    EXPECT_TRUE(single.fnGetGraphics()->m_Style.fnShares(StyleOf(*copy, 0)));
    copy.reset();
    EXPECT_FALSE(single.fnGetGraphics()->m_Style.fnIsShared());
    EXPECT_EQ(single.fnGetStyle()->m_dLineWidth, 2.0);
}
