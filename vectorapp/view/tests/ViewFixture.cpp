/*
 * Builds documents in a running application and turns what their views show, or ought to show,
 * into pixels that tests can compare. NewView and NewWindow drain the display queue before handing
 * back a view, so its first painting is done. Client reads what is really in the window, while the
 * two reference methods render the whole canvas straight from the document, in zoomed pixels
 * counted from the frame's top-left corner. SetUp has to succeed first, because the other methods
 * rely on the started application and its main frame.
 */
#include "vectorapp/view/tests/ViewFixture.h"

#include <cstring>

#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Scale.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/document/VxChild.h"

using namespace zvxtest;

void ViewTest::SetUp() {
    VxAppTest::SetUp();
    ASSERT_TRUE(Start());
    ASSERT_NE(frame, nullptr);
    // A main window large enough for the views the tests make.
    frame->SetWindowPos(nullptr, 0, 0, 1400, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
    driver.PumpUntilIdle();
}

void ViewTest::TearDown() {
    // Both counters are static, so a value left by one test would make renders or ruler setups
    // fail in the next.
    CVxView::s_nFailRenders = 0;
    CRulerPair::s_nRefuseSetups = 0;
    VxAppTest::TearDown();
}

CVxView* ViewTest::NewView(int w, int h, double pasteboard) {
    // OpenDocumentFile takes no size, so the statics must be set before the call.
    CVxDoc::s_nNewWidth = w;
    CVxDoc::s_nNewHeight = h;
    CDocument* doc = app->m_pTemplate->OpenDocumentFile(nullptr);
    driver.PumpUntilIdle();
    if (!doc)
        return nullptr;
    auto* vx = dynamic_cast<CVxDoc*>(doc);
    POSITION pos = vx->GetFirstViewPosition();
    auto* view = dynamic_cast<CVxView*>(vx->GetNextView(pos));
    // The view had its first update with the document's own pasteboard, so a different one needs
    // hint 6 to bring scroll sizes and ruler origin up to date.
    if (vx->m_dPasteboard != pasteboard) {
        vx->m_dPasteboard = pasteboard;
        vx->UpdateAllViews(nullptr, 6, nullptr);
    }
    Drain();
    return view;
}

CVxView* ViewTest::NewWindow(CVxView* view) {
    // The command names no view, so the one to duplicate is made active in its frame first.
    view->GetParentFrame()->SetActiveView(view);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(57648, 0), 0);
    Drain();
    return VxCurrentView();
}

void ViewTest::SetClientSize(CVxView* view, int cw, int ch) {
    CFrameWnd* child = view->GetParentFrame();
    CRect outer, client;
    child->GetWindowRect(&outer);
    view->GetClientRect(&client);
    // Borders and bars keep their size, so the outer size changes by what the client lacks: outer
    // 520 with client 500 and a wanted 300 gives 320.
    child->SetWindowPos(nullptr, 0, 0, outer.Width() + cw - client.Width(), outer.Height() + ch - client.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    Drain();
}

void ViewTest::Drain() {
    // Pumping can queue display work and dispatching can post messages, so the two alternate until
    // a pump leaves the queue empty. The limit of 100 rounds ends the wait if the queue keeps
    // refilling.
    for (int i = 0; i < 100; ++i) {
        driver.PumpUntilIdle();
        if (!d32QueueLength())
            break;
        while (d32DispatchQueue()) {
        }
    }
}

kn::Surface ViewTest::Client(CVxView* view) {
    const kn::Surface window = driver.Snapshot(view->m_hWnd);
    CRect outer, client;
    view->GetWindowRect(&outer);
    view->GetClientRect(&client);
    POINT origin{0, 0};
    view->ClientToScreen(&origin);
    // The snapshot covers the whole window, borders included, so client pixels lie this far inside
    // it. Pixels outside the snapshot stay 0.
    const int dx = origin.x - outer.left, dy = origin.y - outer.top;
    kn::Surface out(client.Width(), client.Height(), 0);
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            if (window.Contains(x + dx, y + dy))
                out.SetPixel(x, y, window.Pixel(x + dx, y + dy));
    return out;
}

namespace {
// The first byte becomes the high one: 0x12, 0x34, 0x56 gives 0x123456.
uint32_t Rgb(const BYTE* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
} // namespace

ViewTest::Reference ViewTest::PreviewReference(CVxView* view) {
    Reference ref;
    const int z = view->fnGetZoom();
    const CSize canvas = view->fnGetCanvasSize(z), m = view->fnGetPasteboardMargin(z);
    ref.frame = CRect(-m.cx, -m.cy, canvas.cx - m.cx, canvas.cy - m.cy);
    CRect actual = ref.frame;
    if (z >= 2) {
        // The canvas in whole actual pixels (the snapped edges).
        auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        // Edges round outwards: at zoom 2 a left edge of -5 becomes -3 and a right edge of 7
        // becomes 4. The frame then grows to -6 and 8, so the reference may be slightly larger
        // than the canvas.
        actual = CRect(floorDiv(ref.frame.left, z), floorDiv(ref.frame.top, z), -floorDiv(-ref.frame.right, z),
                       -floorDiv(-ref.frame.bottom, z));
        ref.frame = CRect(actual.left * z, actual.top * z, actual.right * z, actual.bottom * z);
    } else if (z <= -2) {
        // A zoom of -2 means half size, so each zoomed pixel stands for two actual ones and no
        // rounding is needed.
        actual = CRect(ref.frame.left * -z, ref.frame.top * -z, ref.frame.right * -z, ref.frame.bottom * -z);
    }
    std::vector<BYTE> pixels(static_cast<size_t>(actual.Width()) * actual.Height() * 3 + 32, 0xFF);
    CVxDoc* doc = view->GetDocument();
    tagOUTLINEMEM mem{pixels.data(), actual, 1.0, view->fnGetDocOrigin()};
    // The background goes first because the objects are drawn over it in the same buffer.
    EXPECT_TRUE(doc->m_background.fnDrawCell(&mem, 0));
    EXPECT_TRUE(doc->m_objs.fnGetRasterSP(&mem, 0));
    std::vector<BYTE> zoomed(static_cast<size_t>(ref.frame.Width()) * ref.frame.Height() * 3 + 32, 0xFF);
    if (z >= 2)
        EXPECT_TRUE(mem32EnlargeExt(zoomed.data(), pixels.data(), actual.Width(), actual.Height(), z, z, 3, 0));
    else if (z <= -2)
        EXPECT_TRUE(mem32ReduceExt(zoomed.data(), pixels.data(), actual.Width(), actual.Height(), -z, -z, 3, 0));
    else
        zoomed = pixels;
    ref.rgb.resize(static_cast<size_t>(ref.frame.Width()) * ref.frame.Height());
    for (size_t i = 0; i < ref.rgb.size(); ++i)
        ref.rgb[i] = Rgb(&zoomed[3 * i]);
    return ref;
}

ViewTest::Reference ViewTest::OutlineReference(CVxView* view) {
    Reference ref;
    const int z = view->fnGetZoom();
    const CSize canvas = view->fnGetCanvasSize(z), m = view->fnGetPasteboardMargin(z);
    ref.frame = CRect(-m.cx, -m.cy, canvas.cx - m.cx, canvas.cy - m.cy);
    // One byte per pixel here, and 0xFF marks a pixel that no outline touched.
    std::vector<BYTE> pixels(static_cast<size_t>(ref.frame.Width()) * ref.frame.Height() + 32, 0xFF);
    // The zoom goes to the renderer itself, so nothing is enlarged or reduced afterwards.
    tagOUTLINEMEM mem{pixels.data(), ref.frame, static_cast<double>(z), view->fnGetDocOrigin()};
    EXPECT_TRUE(view->GetDocument()->m_objs.fnGetOutlineImage(&mem, 1));
    ref.rgb.resize(static_cast<size_t>(ref.frame.Width()) * ref.frame.Height());
    for (size_t i = 0; i < ref.rgb.size(); ++i)
        ref.rgb[i] = pixels[i] != 0xFF ? 1 : 0;
    return ref;
}

namespace {
// The type of v decides how many bytes are written, so callers name it. The range from at to at
// plus that size must lie inside the style.
template <class T> void Poke(StyleBytes& s, size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
}
} // namespace

// A failed ASSERT leaves only this function, and the calling test carries on with fewer objects.
void ViewTest::AddSampleObjects(CVxDoc* doc) {
    StyleBytes half = Filled(0x00A0F0);
    Poke<int32_t>(half, 6436, 50);
    const std::vector<ObjSpec> specs = {
        Obj({Square(-90, -60, 50)}, Filled(0x2040E0)),
        Obj({Blob(20, -30, 28)}, FilledBordered(0x30C060, 0x101010, 3.0)),
        Obj({Triangle(-40, 0, 60)}, WithShadow(Filled(0xE0E020), 6, 4, 0x404040, 0, 30)),
        Obj({Square(30, 10, 40)}, WithShadow(FilledBordered(0xF02080, 0x000080, 2.0), -5, 7, 0x202020, 40, 0)),
        Obj({Blob(-60, 40, 20)}, half),
        Obj({Square(-10, -75, 120)}, FilledBordered(0, 0x0000FF, 1.0)),
    };
    for (const ObjSpec& spec : specs)
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(spec).release(), nullptr));
    auto text = std::make_unique<CObjText>(CPointd(-70, 20), TXT_ALIGN_LEFT, 100, 1);
    ASSERT_EQ(text->fnInsertString("Kino", texttest::Font("DejaVu Sans", 24.0), 0, nullptr), 1);
    ASSERT_TRUE(text->fnRelinkWholePath());
    ASSERT_TRUE(doc->m_objs.fnAddObj(text.release(), nullptr));
    // Hint 17 discards outline maps made before the objects were added, and only then does hint 1
    // ask for the repaint.
    doc->UpdateAllViews(nullptr, 17, nullptr);
    doc->UpdateAllViews(nullptr, 1, nullptr);
}
