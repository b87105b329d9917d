// The second program of the gallery window's two-program tests:
//   add-to-library FOLDER NAME...   adds one item per NAME to the library's
//                                   folder (made when missing) and exits 0
//                                   when the library took them.
//   show-window GALLERY [POINTFILE [X Y]]
//                                   makes a gallery file with a few items,
//                                   shows the gallery window on it (at X, Y),
//                                   writes the screen points of the tree's
//                                   "Stills" folder and of the first
//                                   thumbnail into POINTFILE ("x y" lines),
//                                   prints "ready" and runs until it is
//                                   stopped (WM_QUIT).

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cstdio>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/CZItemView.h"
#include "gallery/windows/CZTreeView.h"
#include "gallery/windows/HWState.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/windows/CHoardWnd.h"
#include "platform/user/User.h"
#include "gallery/core/GalleryLibrary.h"

namespace {

// A packed 24-bit bitmap of one colour.
BYTE* SolidDib(int w, int h, BYTE r, BYTE g, BYTE b, UINT* size) {
    int stride = (w * 3 + 3) & ~3;
    *size = static_cast<UINT>(sizeof(BITMAPINFOHEADER) + stride * h);
    BYTE* block = static_cast<BYTE*>(std::calloc(1, *size));
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block);
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = w;
    bih->biHeight = h;
    bih->biPlanes = 1;
    bih->biBitCount = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = block + sizeof(BITMAPINFOHEADER) + y * stride + x * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return block;
}

// Writes "x y" of the folder's tree item and of the first thumbnail on the
// screen to `file` (whole or not at all: written aside, then renamed).
bool WritePoints(CHoardWnd* wnd, CZFolder* folder, const std::string& file) {
    CTreeCtrl& tree = wnd->GetTree()->GetTreeCtrl();
    HTREEITEM item = wnd->GetTree()->FindItem(folder);
    CRect r;
    CZItemView* thumbs = GetHWState().thumbView;
    if (!item || !tree.GetItemRect(item, &r, TRUE) || !thumbs)
        return false;
    CPoint p = r.CenterPoint();
    tree.ClientToScreen(&p);
    thumbs->LayoutItems();
    if (thumbs->m_rects.GetSize() == 0)
        return false;
    CPoint t = thumbs->m_rects[0].CenterPoint();
    thumbs->ClientToScreen(&t);
    std::string aside = file + ".part";
    FILE* f = std::fopen(aside.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "%ld %ld\n%ld %ld\n", static_cast<long>(p.x), static_cast<long>(p.y),
                 static_cast<long>(t.x), static_cast<long>(t.y));
    std::fclose(f);
    return std::rename(aside.c_str(), file.c_str()) == 0;
}

int ShowWindow(const char* path, const char* pointFile, int x, int y) {
    // The drag formats the two-program tests use.
    RegisterDropFormat("Kinovia_Test_Hoard", "Kinovia_Test_Hoard_Header", "Quarro_Hoard_Internal");
    unsigned long g = CreateGallery("Production", path, 0xFFFFFFFF, 0xFFFFFFFF & ~0x60000u, 0);
    if (!g)
        return 3;
    unsigned long h = AddItemExBegin(g);
    const char* names[] = {"Intro", "Sunset", "Credits"};
    for (int i = 0; i < 3; ++i) {
        auto* item = new CZItem(names[i]);
        item->GetItemType() = HW_ITEMTYPE_IMAGE;
        UINT size = 0;
        BYTE* dib =
            SolidDib(40, 30, static_cast<BYTE>(60 + 60 * i), 120, static_cast<BYTE>(200 - 60 * i), &size);
        item->ChangeCache(dib, size);
        AddItemEx(h, "Clips", item);
    }
    AddItemExEnd(h, 0);
    CreateFolder(g, "Stills", HW_ITEMTYPE_IMAGE, 0xFFFFFFFF & ~0x60000u, 0);
    SetCurrentGallery(g, "Clips");
    CHoardWnd* wnd = nullptr;
    if (!CreateHW(wnd, "Production Library", x, y, 420, 260, 120, nullptr, 1))
        return 4;
    if (pointFile) {
        CString name("Stills");
        CZFolder* stills = reinterpret_cast<CZGallery*>(g)->GetSubFolder(name, nullptr);
        if (!stills || !WritePoints(wnd, stills, pointFile))
            return 5;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4 || argc == 6) && std::strcmp(argv[1], "show-window") == 0)
        return ShowWindow(argv[2], argc >= 4 ? argv[3] : nullptr, argc == 6 ? std::atoi(argv[4]) : 40,
                          argc == 6 ? std::atoi(argv[5]) : 40);
    if (argc < 4 || std::strcmp(argv[1], "add-to-library") != 0)
        return 2;
    std::vector<CZItem*> items;
    for (int i = 3; i < argc; ++i) {
        auto* item = new CZItem(argv[i]);
        item->GetItemType() = HW_ITEMTYPE_IMAGE;
        BYTE* host = static_cast<BYTE*>(std::malloc(4));
        std::memcpy(host, "HOST", 4);
        item->ChangeBlackBox(host, 4);
        items.push_back(item);
    }
    return AddItemsToLibrary2(items.data(), static_cast<int>(items.size()), argv[2]) ? 0 : 1;
}
