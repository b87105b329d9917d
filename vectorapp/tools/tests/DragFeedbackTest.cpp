// Drag feedback drawn in XOR over the picture: each step erases the one
// before, so a gesture that ends without changing the document leaves the
// view's pixels exactly as they were, in wireframe and in preview. One
// table over the tools' bands, strokes and guide lines.

#include <functional>

#include "vectorapp/tools/ShapeTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

class DragFeedbackTest : public ToolTest {
public:
    // Pressed at the first point, moved through the others, then ended by
    // `end` at the last one; the whole view repainted half way, as when a
    // window uncovers it, must show the same feedback again.
    void Gesture(const std::vector<CPoint>& points, const std::function<void()>& end) {
        Press(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            MoveTo(points[i]);
            if (i == 2) {
                const kn::Surface during = Shot();
                view->fnInvalidate(nullptr, FALSE, FALSE);
                EXPECT_TRUE(Same(Shot(), during)) << "the repaint draws what was there";
            }
        }
        end();
        Drain();
    }
    void EscThenRelease(CPoint at) {
        ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
        driver.PumpUntilIdle();
        Release(at);
    }
};

TEST_F(DragFeedbackTest, GesturesThatChangeNothingLeaveThePictureAsItWas) {
    // The steps cross the stack's outlines and each other; each gesture
    // ends where it changes nothing.
    const struct {
        const char* name;
        int tool;
        int kind; // the Shape tool's kind
        bool esc; // ended by Esc, else by the release alone
        std::vector<int> selected; // kept throughout
    } cases[] = {
        {"ellipse band", VXTOOL_SHAPE, SHAPE_ELLIPSE, true, {}},
        {"rectangle band", VXTOOL_SHAPE, SHAPE_RECT, true, {}},
        {"polygon band", VXTOOL_SHAPE, SHAPE_POLYGON, true, {}},
        {"star band", VXTOOL_SHAPE, SHAPE_STAR, true, {}},
        {"freehand samples", VXTOOL_FREEHAND, 0, true, {}},
        {"selection band over nothing", VXTOOL_OBJECT, 0, false, {}},
        {"guide line back to its place", VXTOOL_OBJECT, 0, false, {}},
        {"guide line with the handles on", VXTOOL_OBJECT, 0, false, {2}},
    };
    view->m_bShowGuides = TRUE;
    ASSERT_TRUE(doc->m_guides.fnAddGuide(1, 0, 0, -100.0)); // horizontal at y -100
    for (int mode : {VXMODE_WIREFRAME, VXMODE_PREVIEW}) {
        view->fnSetDisplayMode(mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            ASSERT_TRUE(VxTools().fnSelectTool(c.tool));
            if (c.tool == VXTOOL_SHAPE)
                dynamic_cast<CShapeTool*>(VxTools().fnGetCurTool())->fnSetKind(c.kind);
            Select(c.selected);
            view->fnInvalidate(nullptr, TRUE, FALSE);
            const kn::Surface clean = Shot();
            const int objects = doc->m_objs.fnGetObjNo();
            std::vector<CPoint> points;
            if (c.name[0] == 'g')
                points = {At(0, -100), At(7, -41), At(-13, 3), At(5, 37), At(0, -100)};
            else if (c.tool == VXTOOL_OBJECT)
                // From an empty corner over the stack and back: the last
                // band holds no object whole.
                points = {At(60, -90), At(-20, 10), At(100, 70), At(-70, -20), At(100, -70)};
            else
                points = {At(-100, -90), At(3, 2), At(51, 33), At(-61, -47), At(17, -5)};
            Gesture(points, [&] {
                if (c.esc)
                    EscThenRelease(points.back());
                else
                    Release(points.back());
            });
            EXPECT_EQ(doc->m_objs.fnGetObjNo(), objects);
            EXPECT_EQ(Selection(), c.selected);
            ASSERT_EQ(doc->m_guides.fnGetHorzCount(), 1);
            EXPECT_NEAR(doc->m_guides.fnGetHorz(0).dPos, -100.0, 1e-9);
            EXPECT_TRUE(Same(Shot(), clean));
        }
    }
}
