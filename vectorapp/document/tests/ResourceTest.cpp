// The program's own pictures, cursor and menus in its resource module, and
// the Properties and timer-warning dialogs as the user sees them.

#include <filesystem>

#include "platform/mfc/CDialog.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxNewDlg.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/document/tests/VxTestApp.h"

namespace {

// Loads bitmaps, a cursor and menus by their ids from the resource module and checks sizes,
// command ids and texts, then opens two dialogs and saves a picture of each. Both dialog handlers
// read the shared path in saved by reference, so it has to be set before the dialog is opened.
class ResourceTest : public VxLibraryTest {};

TEST_F(ResourceTest, PicturesHaveTheirCellsAndTheCursorLoads) {
    const HINSTANCE module = VxRcGetModule();
    // The standard strips are 18 cells wide, 432 pixels large and 288 small. The tool strips come
    // to 312 and 208, which is thirteen times 24 and 16.
    struct Case {
        UINT id;
        int width, height;
    } cases[] = {
        {IDB_STD_LARGE, 18 * 24, 22},      {IDB_STD_SMALL, 18 * 16, 15},
        {IDB_STD_LARGE_GREY, 18 * 24, 22}, {IDB_STD_SMALL_GREY, 18 * 16, 15},
        {IDB_TOOLS_LARGE, 288 + 24, 22},   {IDB_TOOLS_SMALL, 194 + 14, 15},
        {IDB_TOOLS_LARGE_GREY, 288 + 24, 22}, {IDB_TOOLS_SMALL_GREY, 194 + 14, 15},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = ::LoadBitmapA(module, MAKEINTRESOURCEA(c.id));
        ASSERT_NE(bitmap, nullptr) << c.id;
        BITMAP info{};
        ::GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width) << c.id;
        EXPECT_EQ(info.bmHeight, c.height) << c.id;
        ::DeleteObject(bitmap);
    }
    // A cursor from LoadCursor is shared, so unlike the bitmaps it is not destroyed.
    EXPECT_NE(::LoadCursorA(module, MAKEINTRESOURCEA(IDC_VX_PIPETTE)), nullptr);
}

TEST_F(ResourceTest, TheZoomListRunsFromAnEighthToEightTimes) {
    HMENU menu = ::LoadMenuA(VxRcGetModule(), MAKEINTRESOURCEA(IDR_ZOOM_LIST));
    ASSERT_NE(menu, nullptr);
    // The loaded menu is only a holder for the popup at position 0. Destroying the holder destroys
    // the popup too.
    HMENU list = ::GetSubMenu(menu, 0);
    ASSERT_EQ(::GetMenuItemCount(list), 15);
    char text[64] = {0};
    // Factor f has the command f + 33349 up to -2 and f + 33347 from 1.
    const int factors[] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8};
    // Factors 0 and -1 do not occur, and the two offsets close that gap: -8 gives 33341, -2 gives
    // 33347, 1 gives 33348 and 8 gives 33355, fifteen ids in a row.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(::GetMenuItemID(list, i), static_cast<UINT>(factors[i] + (factors[i] <= 0 ? 33349 : 33347)));
    ::GetMenuStringA(list, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "1/&8x\tCtrl+8");
    ::GetMenuStringA(list, 14, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&8x\tCtrl+Shift+8");
    ::DestroyMenu(menu);

    menu = ::LoadMenuA(VxRcGetModule(), MAKEINTRESOURCEA(IDR_STYLE_SAMPLE_POPUP));
    ASSERT_NE(menu, nullptr);
    HMENU sample = ::GetSubMenu(menu, 0);
    ASSERT_EQ(::GetMenuItemCount(sample), 2);
    ::GetMenuStringA(sample, ID_VX_SAMPLE_APPLY, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Apply to Selected Objects");
    ::GetMenuStringA(sample, ID_VX_SAMPLE_PROPERTIES, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Propert&ies...");
    ::DestroyMenu(menu);
}

TEST_F(ResourceTest, SnapshotsOfThePropertiesAndTimerWarningDialogs) {
    const std::string shots = kntest::ScratchFolder("shots");
    std::string saved;
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, saved));
        // Cancel is clicked where the dialog has it, otherwise OK, so the modal loop ends either
        // way.
        driver.Click(::GetDlgItem(loop.window, IDCANCEL) ? ::GetDlgItem(loop.window, IDCANCEL)
                                                         : ::GetDlgItem(loop.window, IDOK));
    });
    // Set after the handler is queued but before the dialog runs, which is when the handler reads
    // it.
    saved = shots + "/properties.png";
    CVxFramePropsDlg props;
    props.fnDoModal(720, 576, 1.5, 250, 25.0);
    EXPECT_TRUE(std::filesystem::exists(saved));

    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, saved));
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    saved = shots + "/timer-warning.png";
    CDialog warning(IDD_DELAYTIMER_WARN);
    warning.DoModal();
    EXPECT_TRUE(std::filesystem::exists(saved));
}

} // namespace
