// PNG snapshots of every sample form, for a person to look at (copied into
// $KINOVIA_SNAPSHOT_DIR when that is set).

#include "platform/vcl/tests/VclTest.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

namespace {

TEST_F(VclTest, SnapshotsOfTheSampleForms) {
    std::string folder = kntest::ScratchFolder("snapshots");
    auto* main = Make<TfrmSample>();
    main->Show();
    // Handles the waiting messages, painting among them, before the picture is taken.
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.SaveSnapshot(main->Handle(), folder + "/vcl-sample-main.png"));

    auto* dialog = Make<TfrmSampleDialog>();
    dialog->Show();
    // Puts the focus on the edit, so the picture shows the dialog as it looks while a value is
    // typed.
    dialog->edValue->SetFocus();
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.SaveSnapshot(dialog->Handle(), folder + "/vcl-sample-dialog.png"));

    auto* preview = Make<TfrmSamplePreview>();
    preview->Show();
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.SaveSnapshot(preview->Handle(), folder + "/vcl-sample-preview.png"));

    auto* onTop = Make<TfrmSampleOnTop>();
    onTop->Show();
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.SaveSnapshot(onTop->Handle(), folder + "/vcl-sample-ontop.png"));
    // fsStayOnTop does not show in a picture of one window, so the window's extended style is
    // checked instead.
    EXPECT_TRUE(GetWindowLongA(onTop->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

} // namespace
