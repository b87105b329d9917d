#pragma once
// A test with the gallery window: a gallery document holding a gallery in
// a file of the test's own, the window made by CreateHW, and the test
// driver that feeds it input. The host callback is a recorder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZItemView.h"
#include "gallery/windows/CZSplitView.h"
#include "gallery/windows/CZTreeView.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/HWState.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace galwin {

struct Call {
    unsigned long code, gallery;
    long param;
    void* data;
};

// What the host callback saw, and what it answers.
struct Recorder {
    std::vector<Call> calls;
    int answer = 1;
    // Filled into list display records: the start time of each item.
    bool fillRecords = false;
    int Count(unsigned long code) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.code == code;
        return n;
    }
};

inline Recorder& Host() {
    static Recorder r;
    return r;
}

inline int RecordingProc(unsigned long code, unsigned long gallery, long param, void* data) {
    Host().calls.push_back({code, gallery, param, data});
    if (code == HW_CODE_ITEM_INFO && Host().fillRecords && data) {
        auto* item = reinterpret_cast<CZItem*>(param);
        auto* info = static_cast<CzHWGetInfo*>(data);
        info->m_strText = item->GetItemName();
        info->m_nStartTime = 5; // all equal
        info->m_strStartTime = "00:00:05";
        info->m_nDuration = item->GetItemName().IsEmpty() ? 0 : item->GetItemName()[0];
        info->m_strFileName = item->GetFileName();
    }
    return Host().answer;
}

// A packed 24-bit bitmap of one colour.
inline std::vector<BYTE> SolidDib(int w, int h, COLORREF c) {
    int stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> b(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * h, 0);
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(b.data());
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = w;
    bih->biHeight = h;
    bih->biPlanes = 1;
    bih->biBitCount = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = b.data() + sizeof(BITMAPINFOHEADER) + y * stride + x * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return b;
}

inline CZItem* NewItem(const char* name, DWORD id = 0, COLORREF colour = RGB(200, 60, 60)) {
    auto* item = new CZItem(name);
    item->GetItemType() = HW_ITEMTYPE_IMAGE;
    item->GetItemId() = id;
    std::vector<BYTE> dib = SolidDib(40, 30, colour);
    BYTE* block = static_cast<BYTE*>(std::malloc(dib.size()));
    std::memcpy(block, dib.data(), dib.size());
    item->ChangeCache(block, static_cast<UINT>(dib.size()));
    // Some host data of its own.
    BYTE* host = static_cast<BYTE*>(std::malloc(8));
    for (int i = 0; i < 8; ++i)
        host[i] = static_cast<BYTE>(id * 16 + i);
    item->ChangeBlackBox(host, 8);
    return item;
}

// Every right, without the three-mode (0x20000) and list-only (0x40000) bits.
constexpr DWORD kTwoModes = 0xFFFFFFFF & ~0x60000u;

class WindowTest : public ::testing::Test {
public:
    void SetUp() override {
        DestroyGalleryDoc();
        Host() = Recorder{};
        RegisterGlobalProc(nullptr);
        GetHWState().selection.RemoveAll();
        GetHWState().animateAll = 1;
        GetHWState().playedItem = -1;
        GetHWState().frameCounter = 0;
        // Every test starts from the default display: 40 x 30 with names.
        GetLiveSettings().fnDeleteAllColumnInfo();
        GetLiveSettings().m_nThumbnail = 0;
        GetLiveSettings().m_nTitle = 1;
        GetLiveSettings().m_nBorder = 0;
        HWSetThumbnail(0);
        GetHWState().style = HW_STYLE_ALWAYS | HW_STYLE_NAMES;
    }
    void TearDown() override {
        if (wnd && ::IsWindow(wnd->m_hWnd))
            wnd->DestroyWindow();
        wnd = nullptr;
        driver.PumpUntilIdle();
        DestroyGalleryDoc();
        RegisterGlobalProc(nullptr);
    }

    // A gallery "name.gal" with every right and these folders and items,
    // current in the document.
    unsigned long NewGallery(const std::string& name, DWORD trusty = kTwoModes) {
        path = kntest::ScratchFolder() + "/" + name + ".gal";
        unsigned long g = CreateGallery(name.c_str(), path.c_str(), 0xFFFFFFFF, trusty, 0);
        return g;
    }
    void AddItems(unsigned long g, const char* folder, std::initializer_list<const char*> names) {
        unsigned long h = AddItemExBegin(g);
        DWORD id = 1;
        for (const char* n : names) {
            AddItemEx(h, folder, NewItem(n, id, RGB(40 * id % 255, 120, 200 - 20 * id % 200)));
            ++id;
        }
        AddItemExEnd(h, 0);
    }
    void MakeWindow(int cx = 420, int cy = 300) {
        ASSERT_EQ(CreateHW(wnd, "Production Library", 10, 10, cx, cy, 120, nullptr, 1), 1);
        ASSERT_NE(wnd, nullptr);
        driver.PumpUntilIdle();
    }
    CZGalleryDoc* Doc() const { return FindGalleryDoc(); }
    CZTreeView* Tree() const { return wnd->GetTree(); }
    CZItemView* Thumbs() const { return GetHWState().thumbView; }
    CZSplitView* Descriptions() const { return GetHWState().descView; }
    CzListView* List() const { return GetHWState().listView; }
    // Selects the folder at a backslash path in the tree.
    void SelectFolder(unsigned long g, const char* folderPath) {
        auto* gallery = reinterpret_cast<CZGallery*>(g);
        POSITION pos = SplitGalleryPath(folderPath);
        CZFolder* f = gallery;
        if (pos) {
            CString first = GalleryPathNames().GetNext(pos);
            f = gallery->GetSubFolder(first, pos);
        }
        ASSERT_NE(f, nullptr) << folderPath;
        HTREEITEM item = Tree()->FindItem(f);
        ASSERT_NE(item, nullptr);
        Tree()->GetTreeCtrl().SelectItem(item);
        driver.PumpUntilIdle();
    }
    std::vector<UINT> Selection() const {
        std::vector<UINT> s;
        const CUIntArray& sel = GetHWState().selection;
        for (INT_PTR i = 0; i < sel.GetSize(); ++i)
            s.push_back(sel[i]);
        return s;
    }
    // The middle of an item's cell in the thumbnail view.
    CPoint CellCentre(CZItemView* v, int index) const { return v->m_rects[index].CenterPoint(); }

    kn::TestDriver driver;
    CHoardWnd* wnd = nullptr;
    std::string path;
};

} // namespace galwin
