// The work file's information sheet: the Project page's numbers, rates and
// sizes as texts, the partial-edit range, and the Source Video page of each
// kind of base.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "files/framestore/ZCFInfoSheet.h"
#include "files/framestore/ZCFile.h"
#include "platform/kernel/Profile.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads a control's text into a zeroed 512-byte buffer. If the call writes nothing, for instance
// because the page has no such control, the result is an empty string and the comparison in the
// test fails. A text of 512 characters or more would come back cut short.
std::string Text(HWND page, int id) {
    char text[512] = {0};
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

// Builds a record with no work file behind it. First and last frame span the whole 1500 frames,
// which counts as no partial edit; a test that wants a range narrows them afterwards. The file
// size matters beyond its own text, since a size of 0 changes how the path is shown.
tagZCFSHEETINFO Record(float rate, int size) {
    tagZCFSHEETINFO r {};
    r.nFrames = 1500;
    r.fRate = rate;
    r.nWidth = 720;
    r.nHeight = 576;
    r.nFileSize = size;
    r.nFirstFrame = 1;
    r.nLastFrame = 1500;
    r.nFilmColor = 0x30201F; // red 31, green 32, blue 48
    std::snprintf(r.szPath, sizeof r.szPath, "/work/clip.zfb");
    return r;
}

class ZCFInfoSheetTest : public testing::Test {
protected:
    // Shows the sheet; inside gets the sheet and its current (Project) page.
    void Show(const tagZCFSHEETINFO& info, int kind, int partial, const std::function<void(HWND, HWND)>& inside) {
        // Set inside the callback, so a sheet that did not open fails the test instead of passing
        // with none of its checks run.
        bool ran = false;
        // Registered before the sheet is shown, because the show call returns after the sheet has
        // ended; the checks have to run from within its modal loop.
        driver.OnModal([&](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            HWND page = reinterpret_cast<HWND>(SendMessage(loop.window, PSM_GETCURRENTPAGEHWND, 0, 0));
            ran = true;
            inside(loop.window, page);
            // Ends the sheet after the checks. The show call's result of 1 below depends on this
            // click.
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        EXPECT_EQ(zcfShowFileInfoSheet(&info, kind, nullptr, partial), 1);
        EXPECT_TRUE(ran);
        EXPECT_EQ(driver.UnhandledDialogs(), 0); // OK ended it
    }
    // The second page, after switching to it.
    HWND SourcePage(HWND sheet) {
        // Pages count from 0, so 1 selects the second. The page handle is fetched after the switch
        // has been processed; asked for earlier, it could still be that of the Project page.
        SendMessage(sheet, PSM_SETCURSEL, 1, 0);
        driver.PumpUntilIdle();
        return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    kn::TestDriver driver;
};

TEST_F(ZCFInfoSheetTest, TheProjectPageShowsRatesSizesAndCountsAsTexts) {
    struct Case {
        float rate;
        int size;
        const char* rateText;
        const char* sizeText;
    } cases[] = {
        {29.97f, 101376, "29.97 Frames/Sec", "101,376 Bytes"},
        {23.976f, 101377, "23.976 Frames/Sec", "99 KB"},
        {25.0f, 5000000, "25 Frames/Sec", "4,883 KB"},
        {12.5f, 10, "12.500 Frames/Sec", "10 Bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateText);
        Show(Record(c.rate, c.size), ZCF_BASE_NONE, 0, [&](HWND sheet, HWND page) {
            EXPECT_EQ(Text(page, 1883), c.rateText);
            EXPECT_EQ(Text(page, 1886), c.sizeText);
            EXPECT_EQ(Text(page, 1882), "1,500 Frames");
            // The running time depends on the rate, so it is checked for one rate: 1500 frames /
            // 25 = 60 seconds, shown as one minute and 0 frames.
            if (c.rate == 25.0f) {
                EXPECT_EQ(Text(page, 1881), "00:01:00:00");
            }
            EXPECT_EQ(Text(page, 1884), "720 Pixels");
            EXPECT_EQ(Text(page, 1887), "R:31, G:32, B:48");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1921))); // not a partial edit
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, IDOK)));
            HWND none = SourcePage(sheet);
            EXPECT_EQ(Text(none, 1960), "No Source Video");
        });
    }
    // The grouping symbol comes from win.ini.
    WriteProfileString("intl", "sThousand", ".");
    // Runs after the loop, whose texts expect the comma. The size is again the largest one shown
    // in bytes, so that both the size and the frame count have a group to separate.
    Show(Record(25.0f, 101376), ZCF_BASE_NONE, 0, [&](HWND, HWND page) {
        EXPECT_EQ(Text(page, 1886), "101.376 Bytes");
        EXPECT_EQ(Text(page, 1882), "1.500 Frames");
    });
}

TEST_F(ZCFInfoSheetTest, APartialEditShowsItsRangeAndAnEmptyFileHidesItsPath) {
    tagZCFSHEETINFO r = Record(25.0f, 0);
    // Frames count from 1 here, so a position is the frame number less one: 26 gives 25 frames, or
    // 1 second, and 76 gives 75 frames, or 3 seconds, at 25 frames a second.
    r.nFirstFrame = 26, r.nLastFrame = 76;
    Show(r, ZCF_BASE_NONE, 1, [&](HWND, HWND page) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1921)));
        EXPECT_EQ(Text(page, 1897), "00:00:01:00");
        EXPECT_EQ(Text(page, 1898), "00:00:03:00");
        // Control 1941 holds the work file's path. It is hidden because the record's file size is
        // 0, although the record does carry a path.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1941)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1951)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1952)));
    });
    // The whole file is no partial edit, whatever the flag.
    r = Record(25.0f, 10);
    // The rebuilt record runs from 1 to 1500 again, so the range group stays hidden even with the
    // partial flag at 1.
    Show(r, ZCF_BASE_NONE, 1, [&](HWND, HWND page) { EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1921))); });
}

TEST_F(ZCFInfoSheetTest, AnImageBaseShowsItsTypeAndFormat) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    const std::string base = kntest::ScratchFolder() + "/base.png";
    // The PNG24 prefix forces 24-bit colour. Without it a picture of a single colour may be
    // written with a palette, and the True Color text expected below would not fit.
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "6x4", "xc:red", "PNG24:" + base}), 0);
    // Through the work file: its record is filled from the file.
    const std::string work = kntest::ScratchFolder("work") + "/w.zfb";
    {
        // The scope ends the writer before the sheet reads the file; the close with 1 commits what
        // was saved.
        CZCFile f;
        ASSERT_EQ(f.fnCreateZCFile(work.c_str()), 1);
        tagZCFHEADER h {};
        h.nSize = 176;
        std::memcpy(h.szMagic, "zfrb", 4);
        h.nVersion = 102, h.nWidth = 6, h.nHeight = 4, h.wBits = 24, h.nFrames = 3, h.wRateNum = 25000,
        h.wRateDen = 1000, h.nFirstFrame = 1, h.nLastFrame = 3;
        std::memcpy(h.szPrefix, "PL", 2);
        ASSERT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
        tagZCFBVINFO bv {284, ZCF_BASE_IMAGE, 0, 0, 6, 4, ""};
        std::snprintf(bv.szPath, sizeof bv.szPath, "%s", base.c_str());
        ASSERT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
    }
    bool ran = false;
    // Show() is not used here, because it takes a ready record, while this test enters through the
    // path and lets the sheet fill the record itself.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        ran = true;
        HWND page = reinterpret_cast<HWND>(SendMessage(loop.window, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(Text(page, 1941), work);
        EXPECT_EQ(Text(page, 1882), "3 Frames");
        HWND source = SourcePage(loop.window);
        EXPECT_EQ(Text(source, 1941), base);
        EXPECT_EQ(Text(source, 1889), "RGB True Color (24-bit)");
        EXPECT_EQ(Text(source, 1888), "Portable Network Graphics Files");
        // Taken before the click on OK, while the sheet window still exists.
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, kntest::ScratchFolder() + "/work-file-sheet.png"));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(zcfShowFileInfoEx(work.c_str(), 0), 1);
    EXPECT_TRUE(ran);
    // Nothing to show: no path, no file, an empty file, a file that is no work file.
    const std::string empty = kntest::ScratchFolder("bad") + "/empty.zfb";
    std::ofstream(empty).close();
    const std::string text = kntest::ScratchFolder("bad") + "/text.zfb";
    std::ofstream(text) << "not a work file";
    // Each of these returns 0 without a sheet or a message box. No callback is queued for them, so
    // a dialog would show up in the two checks that follow.
    for (const std::string& bad : {std::string(), std::string("/nowhere/w.zfb"), empty, text})
        EXPECT_EQ(zcfShowFileInfoEx(bad.c_str(), 0), 0) << bad;
    for (const auto& box : driver.MessageBoxes())
        ADD_FAILURE() << box.text;
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

} // namespace
