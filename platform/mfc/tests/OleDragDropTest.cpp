// Drag and drop through the class library in the sample program: a drag
// of data rendered when asked onto a drop target, effects chosen by the
// keys, cancelling, auto-scrolling, and shell files.

#include <cstring>

#include "platform/com/DragTesting.h"
#include "platform/mfc/tests/SampleFixture.h"
#include "platform/mfc/tests/sample/SampleDrag.h"

namespace {

using Strings = std::vector<std::string>;

// The log without the repeated "over" entries, and the number of them.
Strings Collapse(const Strings& log, int* overs = nullptr) {
    Strings out;
    int n = 0;
    for (const std::string& e : log) {
        if (e == "over") {
            ++n;
            if (!out.empty() && out.back() == "over")
                continue;
        }
        out.push_back(e);
    }
    if (overs)
        *overs = n;
    return out;
}

} // namespace

class OleDragDropTest : public SampleTest {
public:
    HWND Source() { return frame->m_pSource->m_hWnd; }
    HWND Drop() { return frame->m_pDrop->m_hWnd; }
    CSampleDropTarget& Target() { return frame->m_pDrop->m_target; }

    // Presses on the drag source and drives the drag: out of the start
    // rectangle, then along the path to a drop or a cancel.
    void DragFromSource(const std::vector<kn::DragPoint>& path, bool drop) {
        driver.OnModal([this](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::DragDrop);
            driver.MouseMove(Source(), 60, 30); // out of the start rectangle
        });
        driver.OnModal([this, path, drop](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::DragDrop);
            kn::ContinueDrag(driver, path, drop);
        });
        driver.Skip(GetDoubleClickTime() + 1); // a press, not a double click
        driver.MouseDown(Source(), 20, 20);
        if (GetAsyncKeyState(VK_LBUTTON) < 0) // a cancelled drag leaves the button down
            driver.MouseUp(Source(), 20, 20);
    }
};

TEST_F(OleDragDropTest, ADragRendersItsFormatsWhenTheTargetAsksAndTheSourceLearnsTheEffect) {
    DragFromSource({{Drop(), 40, 40}, {Drop(), 60, 50}, {Drop(), 80, 60}}, true);
    int overs = 0;
    Strings expected = {"drag begins", "enter", "over", "drop 2", "drag ends 2"};
    EXPECT_EQ(Collapse(SampleLog(), &overs), expected);
    EXPECT_GE(overs, 2);
    EXPECT_EQ(frame->m_pSource->m_lastEffect, static_cast<DROPEFFECT>(DROPEFFECT_MOVE));
    // The archives the source wrote on request come back whole.
    EXPECT_EQ(Target().m_nValue, 4711);
    EXPECT_STREQ(Target().m_strText, "dragged clip");
    EXPECT_STREQ(Target().m_strHeader, "dragged clip");
    // The third format is offered but never gives data.
    EXPECT_TRUE(Target().m_promiseOffered);
    EXPECT_FALSE(Target().m_promiseGaveData);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}

TEST_F(OleDragDropTest, ShiftAndControlChooseTheEffect) {
    const struct {
        UINT keys;
        DROPEFFECT effect;
    } cases[] = {{0, DROPEFFECT_MOVE},
                 {kn::TestDriver::Control, DROPEFFECT_COPY},
                 {kn::TestDriver::Shift, DROPEFFECT_MOVE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        SampleLog().clear();
        DragFromSource({{Drop(), 40, 40}, {Drop(), 50, 50, c.keys}}, true);
        EXPECT_EQ(frame->m_pSource->m_lastEffect, c.effect);
        EXPECT_EQ(SampleLog().back(), "drag ends " + std::to_string(c.effect));
    }
}

TEST_F(OleDragDropTest, AReleaseInsideTheDragRectangleIsNoDrag) {
    driver.OnModal([this](kn::ModalLoop&) {
        driver.MouseMove(Source(), 21, 21); // still inside
        driver.MouseUp(Source(), 21, 21);
    });
    driver.MouseDown(Source(), 20, 20);
    Strings expected = {"drag begins", "drag ends 0"};
    EXPECT_EQ(SampleLog(), expected);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}

TEST_F(OleDragDropTest, EscapeLeavesTheTargetWithoutADrop) {
    DragFromSource({{Drop(), 40, 40}, {Drop(), 60, 60}}, false);
    Strings expected = {"drag begins", "enter", "over", "leave", "drag ends 0"};
    EXPECT_EQ(Collapse(SampleLog()), expected);
    EXPECT_EQ(Target().m_nValue, 0) << "nothing was dropped";
}

TEST_F(OleDragDropTest, ADragRestingAtTheEdgeScrollsAfterTheDelayAndThenEveryInterval) {
    driver.OnModal([this](kn::ModalLoop&) { driver.MouseMove(Source(), 60, 30); });
    driver.OnModal([&](kn::ModalLoop&) {
        driver.MouseMove(Drop(), 40, 40);
        CRect rc;
        ::GetClientRect(Drop(), &rc);
        driver.MouseMove(Drop(), 40, rc.bottom - 3); // in the bottom edge
        auto scrolls = [] {
            return std::count(SampleLog().begin(), SampleLog().end(), std::string("vscroll down"));
        };
        EXPECT_EQ(scrolls(), 0) << "not at once";
        driver.Advance(COleDropTarget::nScrollDelay - 10);
        EXPECT_EQ(scrolls(), 0) << "not before the delay";
        driver.Advance(20);
        EXPECT_EQ(scrolls(), 1) << "once the delay has passed";
        driver.Advance(COleDropTarget::nScrollInterval);
        EXPECT_EQ(scrolls(), 2) << "and again after the interval";
        EXPECT_TRUE(std::find(SampleLog().begin(), SampleLog().end(), "leave") != SampleLog().end())
            << "the edge is no drop place";
        driver.MouseMove(Drop(), 40, 40); // back inside: no more scrolling
        driver.Advance(3 * COleDropTarget::nScrollInterval);
        EXPECT_EQ(scrolls(), 2);
        kn::ContinueDrag(driver, {}, false);
    });
    driver.MouseDown(Source(), 20, 20);
    driver.MouseUp(Source(), 20, 20);
    EXPECT_TRUE(std::find(SampleLog().begin(), SampleLog().end(), "scroll area") != SampleLog().end());
}

TEST_F(OleDragDropTest, ShellFilesArriveAsAFileListOnADropTargetAndAsDropFilesElsewhere) {
    const std::vector<std::string> files = {"/data/clip one.avi", "/data/two.wav"};
    // From outside the program (no window at the press).
    DWORD effect =
        kn::DragFilesAlong(driver, files, {{nullptr, 5, 590}, {Drop(), 30, 30}, {Drop(), 40, 40}}, true);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(Target().m_files, files);

    effect = kn::DragFilesAlong(driver, files, {{nullptr, 5, 590}, {frame->m_pFiles->m_hWnd, 20, 25}}, true);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(frame->m_pFiles->m_files, files);
    EXPECT_EQ(frame->m_pFiles->m_point, CPoint(20, 25));

    // Cancelled: nothing arrives.
    frame->m_pFiles->m_files.clear();
    effect = kn::DragFilesAlong(driver, files, {{nullptr, 5, 590}, {frame->m_pFiles->m_hWnd, 20, 25}}, false);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(frame->m_pFiles->m_files.empty());
}

TEST_F(OleDragDropTest, DamagedDataOfferedToATargetIsRefusedWithinItsBlock) {
    const SampleFormats& f = SampleFormats::Get();
    // A record that claims a longer text than the block holds.
    const BYTE bytes[] = {0x67, 0x12, 0x00, 0x00, 0xF0, 'a', 'b'};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(bytes));
    std::memcpy(GlobalLock(block), bytes, sizeof(bytes));
    GlobalUnlock(block);
    IDataObject* data = kn::NewGlobalDataObject(f.record, block);
    DWORD effect = kn::DragAlong(driver, data, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                 {{nullptr, 5, 590}, {Drop(), 30, 30}, {Drop(), 40, 40}}, true);
    data->Release();
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(std::find(SampleLog().begin(), SampleLog().end(), "damaged") != SampleLog().end());
    EXPECT_EQ(Target().m_nValue, 0);

    // A file list whose names run past its block gives no names.
    HGLOBAL list = kn::MakeFileList({"/a", "/b"});
    SIZE_T size = GlobalSize(list);
    auto* p = static_cast<char*>(GlobalLock(list));
    std::memset(p + sizeof(DROPFILES), 'x', size - sizeof(DROPFILES)); // no terminators left
    GlobalUnlock(list);
    IDataObject* bad = kn::NewGlobalDataObject(CF_HDROP, list);
    kn::DragAlong(driver, bad, DROPEFFECT_COPY, {{nullptr, 5, 590}, {Drop(), 30, 30}}, true);
    bad->Release();
    EXPECT_TRUE(Target().m_files.empty());
}

TEST(OleDataTest, DataSourceCachesAndEnumeratesItsFormats) {
    COleDataSource source;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abc", 4);
    GlobalUnlock(h);
    source.CacheGlobalData(CF_TEXT, h);
    source.DelayRenderData(static_cast<CLIPFORMAT>(0xC123));

    COleDataObject data;
    data.Attach(source.GetDataObject(TRUE));
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    EXPECT_TRUE(data.IsDataAvailable(0xC123));
    EXPECT_FALSE(data.IsDataAvailable(CF_BITMAP));
    // A copy each time; the source keeps its own.
    HGLOBAL a = data.GetGlobalData(CF_TEXT);
    HGLOBAL b = data.GetGlobalData(CF_TEXT);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, h);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), "abc");
    GlobalUnlock(a);
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_EQ(data.GetGlobalData(0xC123), nullptr) << "nothing renders it";

    std::vector<CLIPFORMAT> formats;
    data.BeginEnumFormats();
    FORMATETC fmt;
    while (data.GetNextFormat(&fmt))
        formats.push_back(fmt.cfFormat);
    EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{CF_TEXT, 0xC123}));
}
