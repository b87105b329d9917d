// Two programs over the library: items another program adds appear in this
// program's gallery window.

#include "gallery/windows/tests/WindowFixture.h"

#include <chrono>
#include <thread>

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
