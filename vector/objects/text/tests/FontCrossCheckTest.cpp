// Every metric the text library takes from the platform's fonts, checked
// against FreeType reading the same font file.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using texttest::Font;
using texttest::FtFont;

// Each row runs every parameterised test below. The flags pick what is expected of the face: kerns
// must agree with whether FreeType finds any pair, and cubic decides how the curves of a glyph are
// compared.
struct Face {
    const char* asked;
    bool kerns;    // the file has a kerning table ('kern')
    bool cubic;    // CFF outlines
};

const Face kFaces[] = {
    {"DejaVu Sans", true, false},
    {"DejaVu Sans Mono", false, false},
    {"Arial", true, false}, // served by Liberation Sans
    {"Liberation Sans", true, false},
    {"FreeSans", false, true}, // kerns through GPOS only
};

// Holds two readings of one face side by side: ft_ gives the file's values in design units, font_
// is the pool's object made through the platform.
class FontCrossCheck : public ::testing::TestWithParam<Face> {
protected:
    void SetUp() override {
        ft_ = std::make_unique<FtFont>(GetParam().asked);
        // Skipping here returns before anything is registered, so font_ is still null when
        // TearDown runs.
        if (!ft_->ok())
            GTEST_SKIP() << "fontconfig names no file of " << GetParam().asked << "; scripts/setup installs it";
        // Only 1 will do: the pool answers 2 when the system served another face, and the
        // comparison would then be between two different fonts.
        ASSERT_EQ(gfnGetFontPool()->fnRegister(Font(GetParam().asked, 12.0), font_, nullptr), 1);
    }
    // Runs after a skipped or failed SetUp too. Unregistering a null font would record an error,
    // hence the test.
    void TearDown() override {
        if (font_)
            gfnUnregisterFont1(font_);
    }
    // Design units at 12 points (16 pixels).
    double At12(double units) const { return units * 16.0 / ft_->unitsPerEm(); }

    std::unique_ptr<FtFont> ft_;
    // One reference in the pool, taken by SetUp and given back by TearDown.
    CFontObj* font_ = nullptr;
};

TEST_P(FontCrossCheck, MetricsAtDesignHeight) {
    const OUTLINETEXTMETRICA* otm = font_->fnGetOutlineMetrics();
    ASSERT_NE(otm, nullptr);
    EXPECT_EQ(static_cast<int>(otm->otmEMSquare), ft_->unitsPerEm());
    // A negative height asks for the em square rather than the cell. At exactly one em, a pixel is
    // a design unit, so the metrics below compare with the file's integers without scaling.
    EXPECT_EQ(font_->fnGetOrgDesignHeight(), -ft_->unitsPerEm());
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, negative for the same reason.
    EXPECT_EQ(font_->fnGetHeight(), -16);
    EXPECT_EQ(otm->otmTextMetrics.tmAscent, ft_->winAscent());
    EXPECT_EQ(otm->otmTextMetrics.tmDescent, ft_->winDescent());
    EXPECT_EQ(otm->otmTextMetrics.tmAveCharWidth, ft_->avgCharWidth());
}

TEST_P(FontCrossCheck, KerningPairsAreTheFontsOwn) {
    std::map<std::pair<uint32_t, uint32_t>, int> expected, got;
    const std::vector<uint32_t> chars = texttest::WesternCharacters();
    // Takes ordered pairs, since (A, V) and (V, A) may differ. Pairs with no kerning are left out,
    // so the pool must not list zero amounts either.
    for (uint32_t a : chars)
        for (uint32_t b : chars)
            if (int k = ft_->Kerning(a, b))
                expected[{a, b}] = k;
    for (int i = 0; i < font_->fnGetKerningPairNo(); ++i) {
        const KERNINGPAIR& p = font_->fnGetKerningPairs()[i];
        // The map would swallow a repeated pair silently; emplace reports it by returning false.
        EXPECT_TRUE(got.emplace(std::pair<uint32_t, uint32_t>(p.wFirst, p.wSecond), p.iKernAmount).second)
            << "pair " << p.wFirst << " " << p.wSecond << " twice";
    }
    EXPECT_EQ(got, expected);
    // Without this, two empty maps would pass for a face that should kern.
    EXPECT_EQ(!expected.empty(), GetParam().kerns);
    // Checks the lookup by characters as well as the list. The first wrong pair ends the test
    // instead of reporting each one.
    for (const auto& [pair, amount] : expected)
        ASSERT_EQ(font_->fnGetKernAmount(pair.first, pair.second), amount);
}

TEST_P(FontCrossCheck, CharacterMetricsAt12Points) {
    for (UINT ch : {UINT('A'), UINT('g'), UINT(' '), 0xE9u, 0x80u}) {
        SCOPED_TRACE(ch);
        CzChar c(ch, Font(GetParam().asked, 12.0), nullptr);
        // Ascent and descent belong to the face, so the same values are expected for each
        // character, the space included.
        EXPECT_NEAR(c.fnGetAscent(), At12(ft_->winAscent()), 1e-9);
        EXPECT_NEAR(c.fnGetDescent(), At12(ft_->winDescent()), 1e-9);
        EXPECT_NEAR(c.fnGetAdvance(), At12(ft_->Advance(kn::WesternCharacter(ch))), 1e-9);
    }
    // Carriage returns and tabs take the average width, once and four times.
    CzChar cr(13, Font(GetParam().asked, 12.0), nullptr), tab(9, Font(GetParam().asked, 12.0), nullptr);
    EXPECT_NEAR(cr.fnGetAdvance(), At12(ft_->avgCharWidth()), 1e-9);
    EXPECT_NEAR(tab.fnGetAdvance(), 4 * At12(ft_->avgCharWidth()), 1e-9);
}

// The path's nodes in the glyph's units, sorted; and its active controls.
struct PathPoints {
    std::vector<std::pair<double, double>> nodes;
    std::vector<std::pair<double, double>> controls;
    // Starts true and is cleared by the first curve that fails, so a path of straight lines alone
    // counts as quadratic.
    bool allQuadratic = true;
};

// Typesets one character, takes its path back to design units and compares it with the file's
// outline. Contours must come in the file's order, but nodes are sorted, so the starting node and
// direction within a contour are not checked.
TEST_P(FontCrossCheck, GlyphPathsAreTheOutlinesNodes) {
    const CPointd base(100.0, 50.0);
    for (UINT ch : {UINT('A'), UINT('g'), UINT('O'), 0xE9u, 0x80u}) {
        SCOPED_TRACE(ch);
        CzText text(base, TXT_ALIGN_LEFT, 100, 0);
        const char s[2] = {static_cast<char>(ch), 0};
        // Bytes of 128 and more are Latin-1 when they are no UTF-8.
        ASSERT_EQ(text.fnInsertString(CString(s, 1), Font(GetParam().asked, 12.0), 0, nullptr), 1);
        ASSERT_EQ(text.fnGetCharNo(), 1);
        const CzChar* c = text.fnGetChar(0);
        ASSERT_EQ(c->fnGetCode(), ch);
        const CPointd origin = c->fnGetBasePoint();
        const std::vector<FtFont::Contour> contours = ft_->Outline(kn::WesternCharacter(ch));
        const CzPaths* paths = c->fnGetPaths();
        ASSERT_EQ(paths->fnGetPathNo(), static_cast<int>(contours.size()));
        for (int p = 0; p < paths->fnGetPathNo(); ++p) {
            SCOPED_TRACE(p);
            const CzPath* path = paths->fnGetPath(p);
            PathPoints got;
            for (int k = 0; k < path->nNodeNo; ++k) {
                const tagZNODE& n = path->pNode[k];
                // Wraps round, so the last node's piece closes the contour: with 4 nodes, node 3
                // is followed by node 0.
                const tagZNODE& next = path->pNode[(k + 1) % path->nNodeNo];
                // Undoes placement and scale. Page y grows downward and font y upward, hence the
                // minus: at 2048 units per em, a point 8 pixels above the base point has y
                // difference -8 and becomes 1024.
                auto units = [&](const tagDPOINT& q) {
                    return std::pair<double, double>((q.x - origin.x) * ft_->unitsPerEm() / 16.0,
                                                     -(q.y - origin.y) * ft_->unitsPerEm() / 16.0);
                };
                got.nodes.push_back(units(n.dptNode));
                // Set when the piece leaving this node is a curve. Its second control is stored
                // with the next node; straight pieces add no controls.
                if (n.bCtlNext) {
                    got.controls.push_back(units(n.dptCtlNext));
                    got.controls.push_back(units(next.dptCtlPrev));
                    // A quadratic piece raised to a cubic: both controls
                    // agree on one quadratic control point.
                    const double qx1 = 3 * n.dptCtlNext.x - n.dptNode.x, qx2 = 3 * next.dptCtlPrev.x - next.dptNode.x;
                    const double qy1 = 3 * n.dptCtlNext.y - n.dptNode.y, qy2 = 3 * next.dptCtlPrev.y - next.dptNode.y;
                    // Each side is twice the quadratic control. Ends 0 and 12 with control 3 give
                    // cubic controls 2 and 6: 3 * 2 - 0 = 6 and 3 * 6 - 12 = 6.
                    if (std::fabs(qx1 - qx2) > 1e-9 || std::fabs(qy1 - qy2) > 1e-9)
                        got.allQuadratic = false;
                }
            }
            std::vector<std::pair<double, double>> want = contours[p].nodes;
            std::sort(want.begin(), want.end());
            std::sort(got.nodes.begin(), got.nodes.end());
            ASSERT_EQ(got.nodes.size(), want.size());
            // A billionth of a pixel, expressed in design units because the nodes were scaled up.
            const double tolerance = 1e-9 * ft_->unitsPerEm() / 16.0;
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_NEAR(got.nodes[k].first, want[k].first, tolerance) << k;
                EXPECT_NEAR(got.nodes[k].second, want[k].second, tolerance) << k;
            }
            // Cubic controls are compared with the file's own; for the other faces only the
            // quadratic form is checked.
            if (GetParam().cubic) {
                std::vector<std::pair<double, double>> cw = contours[p].cubicControls;
                std::sort(cw.begin(), cw.end());
                std::sort(got.controls.begin(), got.controls.end());
                ASSERT_EQ(got.controls.size(), cw.size());
                for (size_t k = 0; k < cw.size(); ++k) {
                    EXPECT_NEAR(got.controls[k].first, cw[k].first, tolerance);
                    EXPECT_NEAR(got.controls[k].second, cw[k].second, tolerance);
                }
            } else {
                EXPECT_TRUE(got.allQuadratic);
            }
        }
    }
}

TEST_P(FontCrossCheck, UnderlinedSpaceIsOneBar) {
    const CPointd base(10.0, 20.0);
    CzText text(base, TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(text.fnInsertString(" ", Font(GetParam().asked, 12.0, 0, 0, 1), 0, nullptr), 1);
    const CzChar* c = text.fnGetChar(0);
    ASSERT_EQ(c->fnGetPaths()->fnGetPathNo(), 1);
    const CRectd bar = c->fnGetPaths()->fnGetPath(0)->fnGetBoundingRect();
    const double y = c->fnGetBasePoint().y;
    // The position is the bar's top edge, negative below the baseline. At 2048 units per em,
    // position -128 and thickness 64 put the top at y + 1 and the bottom at y + 1.5.
    EXPECT_NEAR(bar.top, y - At12(ft_->underlinePosition()), 1e-9);
    EXPECT_NEAR(bar.bottom, y - At12(ft_->underlinePosition() - ft_->underlineThickness()), 1e-9);
    EXPECT_NEAR(bar.left, c->fnGetBasePoint().x, 1e-9);
    EXPECT_NEAR(bar.right, c->fnGetBasePoint().x + At12(ft_->Advance(' ')), 1e-9);
    // A plain space has no outline and is not built.
    CzText plain(base, TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(plain.fnInsertString(" ", Font(GetParam().asked, 12.0), 0, nullptr), 1);
    EXPECT_EQ(plain.fnGetChar(0)->fnGetPaths()->fnGetPathNo(), 0);
    EXPECT_EQ(plain.fnGetChar(0)->fnIsPathsBuilt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontCrossCheck, ::testing::ValuesIn(kFaces),
                         [](const ::testing::TestParamInfo<Face>& info) {
                             std::string name = info.param.asked;
                             // GoogleTest allows no spaces in test names. Names must also stay
                             // unique, so two faces may not differ in spaces alone.
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST(Kerning, AVInDejaVuSansSplitsIntoTwoHalves) {
    FtFont ft("DejaVu Sans");
    if (!ft.ok())
        GTEST_SKIP() << "DejaVu Sans is not installed; scripts/setup installs it";
    // The odd amount matters: it shows how the halves are rounded.
    ASSERT_EQ(ft.Kerning('A', 'V'), -131);
    CzText text(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 1);
    ASSERT_EQ(text.fnInsertString("AV", Font("DejaVu Sans", 12.0), 0, nullptr), 1);
    const CzChar* a = text.fnGetChar(0);
    const CzChar* v = text.fnGetChar(1);
    // -131 / 2 truncates toward zero to -65, so the two halves add up to -130 and one unit is
    // dropped.
    EXPECT_EQ(a->fnGetKernAfter(), -65);
    EXPECT_EQ(v->fnGetKernBefore(), -65);
    // The outer sides have no neighbour and take no kerning.
    EXPECT_EQ(a->fnGetKernBefore(), 0);
    EXPECT_EQ(v->fnGetKernAfter(), 0);
    // The V moves left by both halves, in the font's scale.
    const double scale = 16.0 / ft.unitsPerEm();
    // The advance itself excludes kerning; the shift appears in the base point and, below, in the
    // word's width.
    EXPECT_NEAR(v->fnGetBasePoint().x, a->fnGetAdvance() - 130 * scale, 1e-9);
    EXPECT_NEAR(text.fnGetWordWidth(0), a->fnGetAdvance() + v->fnGetAdvance() - 130 * scale, 1e-9);
}

} // namespace
