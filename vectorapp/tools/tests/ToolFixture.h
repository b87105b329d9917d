// The vector program started in a test with the document the tool tests
// share: 320 x 240 with three stacked rectangles A, B and C and a group of
// two squares, shown in wireframe in a view that is current.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Surface.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/tests/ViewFixture.h"

class ToolTest : public ViewTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Objects 0, 1, 2 are A (bottom), B and C: overlapping rectangles whose
    // outlines all cross the point StackPoint(). Objects 3 and 4 are a group.
    void BuildDocument();
    CPoint StackPoint() const;
    // A client point of the document point.
    CPoint At(double x, double y) const { return view->fnDocToClient(CPointd(x, y)); }
    // The view's client pixels, the display queue drained first.
    kn::Surface Shot();
    static bool Same(const kn::Surface& a, const kn::Surface& b);
    // Indices of the selected objects.
    std::vector<int> Selection() const;
    void Select(const std::vector<int>& indices);
    // The name ids of the undo records, oldest first.
    std::vector<UINT> UndoIds() const;
    // Texts of the message boxes shown since the last call.
    std::vector<std::string> Boxes();
    // Every object's full record with its selected flag, then the guides
    // by position: what undo must give back exactly.
    std::vector<std::vector<BYTE>> State();
    // Mouse input on the view in client pixels.
    void Press(CPoint p, UINT keys = 0);
    void MoveTo(CPoint p, UINT keys = 0);
    void Release(CPoint p, UINT keys = 0);

    static VxSetTimerFn s_realSetTimer;
    CVxView* view = nullptr;
    CVxDoc* doc = nullptr;
    size_t boxesSeen = 0;
};
