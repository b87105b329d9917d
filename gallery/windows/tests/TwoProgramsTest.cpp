// Two programs: items another program adds to the library appear in this
// program's gallery window, and thumbnails dragged from this program's
// window onto another program's folder tree arrive there.

#include "gallery/windows/tests/WindowFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "gallery/core/ItemTypes.h"
#include "platform/com/DragTesting.h"

using namespace galwin;

TEST_F(WindowTest, ItemsAddedByAnotherProgramAppearInTheWindow) {
    // The library with Clips, shown by this program's window.
    CZItem* first = NewItem("Here");
    ASSERT_EQ(AddItemsToLibrary2(&first, 1, "Clips"), 1);
    unsigned long library = LoadGallery(GetLibraryPath());
    ASSERT_NE(library, 0u);
    SetCurrentGallery(library, "Clips");
    MakeWindow();
    SelectFolder(library, "Clips");
    auto count = [this] {
        CZFolder* f = Doc()->GetCurrentFolder();
        return f && f->GetItemArray() ? static_cast<int>(f->GetItemArray()->GetSize()) : 0;
    };
    ASSERT_EQ(count(), 1);

    int pid = kntest::SpawnProgram({kntest::TestBinFolder() + "/gallery_window_helper", "add-to-library",
                                    "Clips", "There", "Elsewhere"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(
                  pid, [this] { driver.PumpUntilIdle(); }, 60),
              0);
    // The other program's announcement may still be on its way: wait for
    // the reload itself, generously.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count() < 3 && std::chrono::steady_clock::now() < until) {
        driver.PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(count(), 3);
    CZFolder* clips = Doc()->GetCurrentFolder();
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < clips->GetItemArray()->GetSize(); ++i) {
        CZItem* item = clips->GetItemArray()->GetAt(i);
        item->TryLoadBB();
        names.emplace_back(item->GetItemName());
    }
    clips->CloseStorage(1);
    EXPECT_EQ(names, (std::vector<std::string>{"Here", "There", "Elsewhere"}));
    // The window shows them: the tree still has Clips, the view lays out
    // three cells.
    EXPECT_NE(Tree()->FindItem(clips), nullptr);
    Thumbs()->LayoutItems();
    EXPECT_EQ(Thumbs()->HitTest(Thumbs()->m_rects[2].CenterPoint()), 2);
}

namespace {

// The point another program wrote as "x y", waiting for the file.
bool WaitForPoint(kn::TestDriver& driver, const std::string& file, POINT* p) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (FILE* f = std::fopen(file.c_str(), "r")) {
            long x = 0, y = 0; // the first line: the "Stills" folder
            int n = std::fscanf(f, "%ld %ld", &x, &y);
            std::fclose(f);
            if (n == 2) {
                *p = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
                return true;
            }
        }
        driver.PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST_F(WindowTest, ThumbnailsDraggedOntoAnotherProgramsTreeArriveWithHostDataAndFilms) {
    RegisterDropFormat("Kinovia_Test_Hoard", "Kinovia_Test_Hoard_Header", "Quarro_Hoard_Internal");
    unsigned long g = NewGallery("source");
    std::vector<BYTE> frames(3 * 1200);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<BYTE>(i * 7);
    unsigned long h = AddItemExBegin(g);
    for (DWORD id : {1u, 2u, 3u}) {
        CZItem* item = NewItem(("take " + std::to_string(id)).c_str(), id);
        item->GetAttrib() = 1; // it has a film
        BYTE* film = static_cast<BYTE*>(std::malloc(frames.size()));
        std::memcpy(film, frames.data(), frames.size());
        item->ChangeFilm(film, static_cast<UINT>(frames.size()), 1200);
        AddItemEx(h, "Takes", item);
    }
    AddItemExEnd(h, 0);
    SetCurrentGallery(g, "Takes");
    MakeWindow();
    // This program's window on the right, the other's on the left: the
    // drag crosses from one to the other.
    wnd->SetWindowPos(nullptr, 760, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SelectFolder(g, "Takes");
    Thumbs()->LayoutItems();
    Thumbs()->SelectRange(1, 2, TRUE);

    std::string folder = kntest::ScratchFolder("other");
    std::string target = folder + "/target.gal", pointFile = folder + "/stills.point";
    int pid = kntest::SpawnProgram(
        {kntest::TestBinFolder() + "/gallery_window_helper", "show-window", target, pointFile});
    ASSERT_GT(pid, 0);
    POINT stills{};
    bool ready = WaitForPoint(driver, pointFile, &stills);
    if (!ready) {
        ::kill(pid, SIGTERM);
        kntest::WaitProgram(pid, [this] { driver.PumpUntilIdle(); });
        FAIL() << "the other program's window did not come up";
    }

    CPoint start = CellCentre(Thumbs(), 1);
    HWND view = Thumbs()->m_hWnd;
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::DragDrop);
        driver.MouseMove(view, start.x + 12, start.y + 12); // out of the start rectangle
    });
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::DragDrop);
        kn::ContinueDrag(driver, {{nullptr, stills.x - 2, stills.y}, {nullptr, stills.x, stills.y}}, true);
    });
    driver.Skip(GetDoubleClickTime() + 1);
    driver.MouseDown(view, start.x, start.y);
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        driver.MouseUp(view, start.x, start.y);
    driver.PumpUntilIdle();
    // A copy: the items stay here.
    EXPECT_EQ(Doc()->GetCurrentFolder()->GetItemArray()->GetSize(), 3);

    // The other program saved its folder as it took the drop.
    ::kill(pid, SIGTERM);
    kntest::WaitProgram(pid, [this] { driver.PumpUntilIdle(); });
    unsigned long other = LoadGallery(target.c_str());
    ASSERT_NE(other, 0u);
    CString name("Stills");
    CZFolder* arrived = reinterpret_cast<CZGallery*>(other)->GetSubFolder(name, nullptr);
    ASSERT_NE(arrived, nullptr);
    ASSERT_NE(arrived->GetItemArray(), nullptr);
    ASSERT_EQ(arrived->GetItemArray()->GetSize(), 2);
    for (INT_PTR i = 0; i < 2; ++i) {
        CZItem* item = arrived->GetItemArray()->GetAt(i);
        DWORD id = static_cast<DWORD>(i + 2);
        ASSERT_EQ(item->TryLoadBB(), 1);
        EXPECT_STREQ(item->GetItemName(), ("take " + std::to_string(id)).c_str());
        ASSERT_EQ(item->GetBlackBoxSize(), 8u);
        EXPECT_EQ(static_cast<const BYTE*>(item->GetBlackBox())[3], id * 16 + 3) << "host data";
        EXPECT_EQ(item->GetCacheSize(), SolidDib(40, 30, 0).size()) << "thumbnail";
        ASSERT_EQ(item->TryLoadFilm(), 1);
        ASSERT_EQ(item->GetFilmSize(), frames.size());
        EXPECT_EQ(item->GetFilmFrameSize(), 1200u);
        EXPECT_EQ(std::memcmp(item->GetFilm(), frames.data(), frames.size()), 0);
    }
    arrived->CloseStorage(1);
}
