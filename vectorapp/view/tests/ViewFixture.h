// The vector program started in a test with documents made in code and
// shown in drawing views.
#pragma once

#include <vector>

#include "platform/gdi/Surface.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxView.h"

class ViewTest : public VxAppTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A new document of the size in a new view; the view is current.
    CVxView* NewView(int w, int h, double pasteboard = 1.0);
    // Another view of the same document (New Window).
    CVxView* NewWindow(CVxView* view);
    // The child frame resized so that the view's client is cw x ch.
    void SetClientSize(CVxView* view, int cw, int ch);
    // Pumps until the display queue is drained.
    void Drain();
    // The view's client pixels (0x00RRGGBB).
    kn::Surface Client(CVxView* view);

    // The reference picture of the whole canvas at the view's zoom (the
    // background and the objects rendered at actual size in one call,
    // enlarged or reduced), indexed by zoomed frame pixels from (left, top).
    struct Reference {
        CRect frame;                // canvas in zoomed frame pixels
        std::vector<uint32_t> rgb;  // 0x00RRGGBB
        uint32_t at(int fx, int fy) const { return rgb[(fy - frame.top) * frame.Width() + (fx - frame.left)]; }
    };
    Reference PreviewReference(CVxView* view);
    // The pixels the objects' outlines cover at the view's zoom, 1 each.
    Reference OutlineReference(CVxView* view);

    // Six styled shapes (fill, border, drop shadow, transparency) and a
    // text object, centred on the document origin.
    void AddSampleObjects(CVxDoc* doc);
};
