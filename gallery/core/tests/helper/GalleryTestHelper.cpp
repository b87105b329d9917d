// The second program of the gallery's two-program tests. The first
// argument names what to do; the exit code is the result.
//
//   hold-file PATH READY STOP   opens the gallery file (as the gallery's own
//                               code does, read-write and exclusive), creates
//                               READY, and keeps it open until STOP exists
//   open PATH                   reads the gallery: exit 0 read, 1 refused
//   library-holder READY STOP   holds the library in its gallery document
//                               with Clips\Intro current, gives the item
//                               "Old" there the annotation "from B" without
//                               saving it, and hands the gallery's change
//                               messages from a plain top-level window to
//                               the document (as the gallery window does)
//                               until STOP exists. Exit 0 when the folder
//                               stayed current and shows the item "New"
//                               beside "Old" with the annotation; else the
//                               step that failed (10 and up)

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "platform/kernel/Atoms.h"
#include "platform/user/User.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

void WaitFor(const std::string& path) {
    for (int i = 0; i < 2000 && !Exists(path); ++i) // at most 10 s
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int g_reloads = 0;

CString AtomText(WPARAM atom) {
    char name[MAX_PATH] = "";
    GlobalGetAtomName(static_cast<ATOM>(atom), name, sizeof name);
    return name;
}

LRESULT CALLBACK HolderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == GetLibraryWillUpdateMessage()) {
        CString path = AtomText(wParam);
        GetGalleryDoc()->UpdateRelatedGallery(path);
        return 0;
    }
    if (message == GetFileUpdateMessage()) {
        if (lParam) {
            CString path = AtomText(wParam);
            GetGalleryDoc()->TryReloadGallery(path, lParam);
            ++g_reloads;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

CZItem* ItemNamed(CZFolder* folder, const char* name) {
    CZItemArray* items = folder ? folder->GetItemArray() : nullptr;
    for (INT_PTR i = 0; items && i < items->GetSize(); ++i) {
        CZItem* item = items->GetAt(i);
        item->TryLoadBB();
        if (item->GetItemName() == name)
            return item;
    }
    return nullptr;
}

int HoldLibrary(const std::string& ready, const std::string& stop) {
    unsigned long g = LoadGallery(GetLibraryPath());
    if (!g)
        return 10;
    if (SetCurrentGallery(g, "Clips\\Intro") != 1)
        return 11;
    CZGalleryDoc* doc = GetGalleryDoc();
    CZItem* old = ItemNamed(doc->GetCurrentFolder(), "Old");
    if (!old)
        return 12;
    old->GetAnnotation() = "from B";
    old->SetModified(1);

    WNDCLASSA wc{};
    wc.lpfnWndProc = HolderProc;
    wc.lpszClassName = "GalleryTestHolder";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("GalleryTestHolder", "holder", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    if (!window)
        return 13;
    std::ofstream(ready) << "held";
    for (int i = 0; i < 5000 && !Exists(stop); ++i) { // at most 10 s
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    DestroyWindow(window);
    if (g_reloads == 0)
        return 14;
    CZFolder* current = doc->GetCurrentFolder();
    if (doc->GetCurrentGallery() != reinterpret_cast<CZGallery*>(g) || !current ||
        GenerateFolderPath2(current) != "\\Clips\\Intro")
        return 15;
    old = ItemNamed(current, "Old");
    if (!old || old->GetAnnotation() != "from B")
        return 16;
    if (!ItemNamed(current, "New"))
        return 17;
    DestroyGalleryDoc();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold-file" && argc == 5) {
        std::u16string name = kn::ToOle(argv[2]);
        IStorage* storage = nullptr;
        if (FAILED(StgOpenStorage(reinterpret_cast<const OLECHAR*>(name.c_str()), nullptr,
                                  STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0, &storage)))
            return 2;
        std::ofstream(argv[3]) << "held";
        WaitFor(argv[4]);
        storage->Release();
        return 0;
    }
    if (command == "open" && argc == 3) {
        CZGallery g;
        int ok = g.OpenFile(argv[2], 0);
        g.SetDeleteFlag();
        return ok ? 0 : 1;
    }
    if (command == "library-holder" && argc == 4)
        return HoldLibrary(argv[2], argv[3]);
    return 100;
}
