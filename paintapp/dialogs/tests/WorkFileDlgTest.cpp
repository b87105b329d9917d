// The work-file dialog over work files the test writes: the preview of a
// typed or selected name, hostile preview headers, the checks of a name on
// OK in both modes, the library box and Help.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbLibrary.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"
#include "tests/TestSupport.h"

namespace {

// Writes small work files into a scratch folder and works the open and save dialogs over them.
// WriteWorkFile turns a Preview into a stored picture and a header whose claims may differ from
// it, which is how the hostile files are made. The fixture makes the scratch folder the current
// directory, and the tests type names, click, and read the dialog's controls and the recorded
// message boxes. Answers to nested windows are queued with OnModal before the click that opens
// them. RelinkTest adds the video library for files whose base video has moved.
struct Preview {
    int width = 0, height = 0, bits = 24;
    int storedDelta = 0; // a stored size that lies by this much
    bool compressed = false;
};

// A work file of 10 frames of 32 x 32 with an optional preview picture and
// description, over the video at basePath when one is given.
void WriteWorkFile(const std::string& path, const Preview* preview, const char* title, const char* text,
                   const char* basePath) {
    CZCFile f;
    ASSERT_TRUE(f.fnCreateZCFile(path.c_str())) << path;
    tagZCFHEADER h{};
    h.nSize = sizeof h;
    std::memcpy(h.szMagic, "zfrb", 4);
    h.nVersion = 102;
    h.wRateNum = 25000;
    h.wRateDen = 1000;
    h.nWidth = 32;
    h.nHeight = 32;
    h.nFrames = 10;
    h.nFirstFrame = 1;
    h.nLastFrame = 10;
    h.wBits = 24;
    std::memcpy(h.szPrefix, "PL", 3);
    tagZCFBVINFO base{};
    base.nSize = sizeof base;
    base.nKind = basePath ? ZCF_BASE_VIDEO : ZCF_BASE_NONE;
    if (basePath) {
        // 9 is the last of ten frames counted from 0, whereas the header above numbers its frames
        // 1 to 10.
        base.nMarkOut = 9;
        base.nWidth = base.nHeight = 32;
        std::strncpy(base.szPath, basePath, sizeof base.szPath - 1);
    }
    ASSERT_TRUE(f.fnSaveBVInfo(&base, sizeof base));
    if (preview) {
        // Up to 8 bits, a palette of 2^bits entries of 4 bytes follows the header: 1024 bytes at 8
        // bits.
        const int palette = preview->bits <= 8 ? 4 << preview->bits : 0;
        const size_t row = ((size_t(preview->width) * preview->bits + 31) / 32) * 4;
        // A sane picture is written; the header may then claim another.
        const int w = std::min(preview->width, 64), hh = std::min(preview->height, 64);
        // DIB rows are padded to 4 bytes: 40 pixels of 24 bits are 960 bits, which is 30 units of
        // 32 bits or 120 bytes.
        const size_t realRow = ((size_t(w) * preview->bits + 31) / 32) * 4;
        // Cutting the sides to 64 keeps this buffer small; 60000 x 60000 at 24 bits would take
        // over 10 GB.
        std::vector<BYTE> dib(40 + palette + realRow * hh, 0x55);
        auto* b = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        std::memset(b, 0, 40);
        b->biSize = 40;
        b->biWidth = w;
        b->biHeight = hh;
        b->biPlanes = 1;
        b->biBitCount = WORD(preview->bits);
        unsigned stored = 0;
        int compressed = 0;
        ASSERT_TRUE(f.fnSavePreviewImage(dib.data(), unsigned(dib.size()), &stored, &compressed));
        h.bPreview = 1;
        // The claimed size, not the written one: in the 60000 x 60000 case the stored picture is
        // 64 x 64.
        h.nPreviewWidth = preview->width;
        h.nPreviewHeight = preview->height;
        h.wBits = WORD(preview->bits);
        h.bPreviewCompressed = compressed;
        // A storedDelta of 5 claims five bytes more than were stored; 0 tells the truth.
        h.nPreviewStored = int32_t(stored) + preview->storedDelta;
        (void)row;
    }
    if (title) {
        // Makes a zero-filled block of the size passed to fnSaveDescription, with the text cut so
        // that a final zero remains. Give a text whenever a title is given, since both are copied.
        auto block = [](const char* s, size_t size) {
            auto* p = static_cast<unsigned char*>(std::calloc(size, 1));
            std::strncpy(reinterpret_cast<char*>(p), s, size - 1);
            return p;
        };
        ASSERT_TRUE(f.fnSaveDescription(block(title, 260), 260, block(text, 1024), 1024));
    }
    // The header goes last because the preview's stored size and compression are known only after
    // fnSavePreviewImage has run.
    ASSERT_TRUE(f.fnSaveHeader(&h, sizeof h));
    ASSERT_TRUE(f.fnCloseZCFile(1));
}
void WriteWorkFile(const std::string& path, const Preview* preview, const char* title, const char* text) {
    WriteWorkFile(path, preview, title, text, nullptr);
}

class WorkFileDlgTest : public DialogTest {
protected:
    // The scratch folder becomes the current directory, so that names typed without a folder
    // resolve in it. That directory belongs to the whole process, so the old one is kept and
    // TearDown puts it back.
    void SetUp() override {
        DialogTest::SetUp();
        folder = kntest::ScratchFolder("work");
        GetCurrentDirectory(sizeof cwd, cwd);
        SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override {
        SetCurrentDirectory(cwd);
        DialogTest::TearDown();
    }
    std::string Path(const std::string& name) { return folder + "/" + name; }
    // The program's part of the open dialog.
    static HWND Part(CWorkFileDlg& d) { return d.m_hWnd; }
    // Selects the old name first so that the typed text replaces it. The text goes in through the
    // driver, after the edit has been given the focus, so the preview is tested against typing.
    void TypeName(HWND explorer, const std::string& text) {
        HWND edit = ::GetDlgItem(explorer, edt1);
        ::SetFocus(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    // A preview counts when its window exists, is visible and holds a picture, and the first-frame
    // button 1870 is hidden. The pointer is tested first because there may be no preview window at
    // all.
    bool Previewing(CWorkFileDlg& d) {
        return d.m_pPreview && ::IsWindowVisible(d.m_pPreview->m_hWnd) && d.m_pPreview->fnGetDIB() &&
               !::IsWindowVisible(::GetDlgItem(d.m_hWnd, 1870));
    }
    std::string folder;
    char cwd[1024] = {0};
};

TEST_F(WorkFileDlgTest, OpenModePreviewsTheNameTypedOrChosenAndRefusesHostileHeaders) {
    const Preview colour{40, 30, 24}, grey{16, 12, 8};
    WriteWorkFile(Path("clip.zfb"), &colour, "A title", "The description");
    WriteWorkFile(Path("eight.zfb"), &grey, nullptr, nullptr);
    WriteWorkFile(Path("plain.zfb"), nullptr, nullptr, nullptr);
    // In turn: a picture far too large, a depth no DIB has, a stored size five bytes too high, and
    // a width of 2049. None may be shown, though the work files are otherwise readable.
    const Preview hostile[] = {{60000, 60000, 24}, {40, 30, 7}, {40, 30, 24, 5}, {2049, 10, 24}};
    for (size_t i = 0; i < std::size(hostile); ++i)
        WriteWorkFile(Path("hostile" + std::to_string(i) + ".zfb"), &hostile[i], nullptr, nullptr);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog reads it.
    std::ofstream(Path("junk.zfb")) << "not a work file";

    CWorkFileDlg dialog(TRUE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                        "Work Files (*.zfb)|*.zfb|All Files (*.*)|*.*||", &main);
    const INT_PTR result = Run(dialog, [&](HWND explorer) {
        HWND part = Part(dialog);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(part, 1862)));
        TypeName(explorer, "clip");
        EXPECT_TRUE(Previewing(dialog)) << "\"clip\" previews clip.zfb";
        EXPECT_EQ(Text(part, 1831), "A title");
        EXPECT_EQ(Text(part, 1832), "The description");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1832)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1862)));
        driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/work-open.png");
        // A range chosen for this file goes when another is previewed.
        dialog.m_nRangeFirst = 3;
        dialog.m_nRangeLast = 7;
        TypeName(explorer, "eight");
        EXPECT_TRUE(Previewing(dialog)) << "an 8-bit preview";
        // 1 and -1 are the reset range; 3 to 7 was chosen for clip.zfb and means nothing for this
        // file.
        EXPECT_EQ(dialog.m_nRangeFirst, 1);
        EXPECT_EQ(dialog.m_nRangeLast, -1);
        EXPECT_EQ(Text(part, 1831), "");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(part, 1832)));
        TypeName(explorer, "plain");
        EXPECT_FALSE(Previewing(dialog));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1870))) << "the first-frame button instead";
        for (size_t i = 0; i < std::size(hostile); ++i) {
            TypeName(explorer, "hostile" + std::to_string(i));
            EXPECT_FALSE(Previewing(dialog)) << i;
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1862))) << "the file itself is read: " << i;
        }
        TypeName(explorer, "junk.zfb");
        // This file can't be read as a work file, so both the range and the first-frame button go
        // off, unlike with the hostile previews above.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(part, 1862)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(part, 1870)));

        // OK: an unreadable file is refused with its path.
        const size_t before = driver.MessageBoxes().size();
        // The refusal must leave the dialog open, because Help and a good name are tried in it
        // next.
        driver.Click(::GetDlgItem(explorer, IDOK));
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_NE(driver.MessageBoxes().back().text.find(Path("junk.zfb")), std::string::npos);
        // Help names the dialog's help id.
        driver.Click(::GetDlgItem(explorer, pshHelp));
        TypeName(explorer, "clip");
        driver.Click(::GetDlgItem(explorer, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), Path("clip.zfb"));
    ASSERT_FALSE(driver.HelpRequests().empty());
    // Command 1 is WinHelp's HELP_CONTEXT, whose data is the topic number, here 323.
    EXPECT_EQ(driver.HelpRequests().back().data, 323u);
    EXPECT_EQ(driver.HelpRequests().back().command, 1u);
    EXPECT_NE(driver.HelpRequests().back().file.find(">d"), std::string::npos);
}

TEST_F(WorkFileDlgTest, NamesTooLongAreRefusedWithTheirMessages) {
    // A path of exactly 259 characters is taken, 260 are not.
    const std::string base = folder + "/";
    // The folder's length differs between machines, so the fill is worked out: 4 characters for
    // .zfb and the rest up to 259. With its final zero that path takes 260 bytes, which is
    // MAX_PATH.
    const std::string ok = base + std::string(259 - base.size() - 4, 'a') + ".zfb";
    ASSERT_EQ(ok.size(), 259u);
    WriteWorkFile(ok, nullptr, nullptr, nullptr);
    const std::string tooLong = base + std::string(260 - base.size() - 4, 'b') + ".zfb";
    // This file exists too, so its length is the reason for the refusal and not its absence.
    WriteWorkFile(tooLong, nullptr, nullptr, nullptr);
    struct Case {
        // Names are given without the folder, yet the full path is what gets measured. With 256
        // letters the path is too long as well, but the message is about the name, so that check
        // wins. The accepted name comes last because it closes the dialog.
        std::string name;
        const char* message; // null: accepted
    } cases[] = {{tooLong.substr(base.size()), "The path is too long."},
                 {std::string(256, 'c'), "The file name is too long."},
                 {ok.substr(base.size()), nullptr}};
    CWorkFileDlg dialog(TRUE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                        "Work Files (*.zfb)|*.zfb||", &main);
    const INT_PTR result = Run(dialog, [&](HWND explorer) {
        for (const Case& c : cases) {
            const size_t before = driver.MessageBoxes().size();
            ::SetDlgItemTextA(explorer, edt1, c.name.c_str());
            driver.Click(::GetDlgItem(explorer, IDOK));
            if (c.message) {
                ASSERT_EQ(driver.MessageBoxes().size(), before + 1) << c.name.size();
                EXPECT_EQ(driver.MessageBoxes().back().text, c.message);
            }
        }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), ok);
}

int g_callbacks = 0;
// Plays the part of the library's folder choice: it reports a picked folder through the record and
// counts its calls, which come once from button 1865 and once more for the saved file.
int CountingCallback(LibrarySaveRecord* r, int, LibrarySaveRecord*) {
    ++g_callbacks;
    r->bPickFolder = 1; // the folder was chosen
    return 1;
}

TEST_F(WorkFileDlgTest, SaveModeAsksBeforeReplacingAndTakesTheDescriptionAndLibraryChoice) {
    WriteWorkFile(Path("old.zfb"), nullptr, nullptr, nullptr);
    LibrarySaveRecord record;
    record.pfnCallback = CountingCallback;
    g_callbacks = 0;
    CWorkFileDlg dialog(FALSE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                        "Work Files (*.zfb)|*.zfb||", &main);
    // Set before Run so that the dialog has the record from the start; the answers are read from
    // it after OK.
    dialog.m_pLibrary = &record;
    const INT_PTR result = Run(dialog, [&](HWND explorer) {
        HWND part = dialog.m_hWnd;
        // Two below the 260 and 1024 bytes that WriteWorkFile uses for the title and description
        // blocks.
        EXPECT_EQ(::SendDlgItemMessageA(part, 1831, EM_GETLIMITTEXT, 0, 0), 258);
        EXPECT_EQ(::SendDlgItemMessageA(part, 1832, EM_GETLIMITTEXT, 0, 0), 1022);
        ::SetDlgItemTextA(part, 1831, "Movie");
        ::SetDlgItemTextA(part, 1832, "Frames of a movie");
        // The callback sets bPickFolder, and the dialog answers by checking box 1811. The
        // description typed above must be available through FrbLibraryDescription by then.
        driver.Click(::GetDlgItem(part, 1865));
        EXPECT_EQ(g_callbacks, 1);
        EXPECT_EQ(::IsDlgButtonChecked(part, 1811), BST_CHECKED) << "a chosen folder checks the box";
        EXPECT_STREQ(FrbLibraryDescription(), "Frames of a movie");
        driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/work-save.png");
        // "old" exists: No keeps the dialog open, Yes goes on.
        driver.OnModal([&](kn::ModalLoop& box) {
            EXPECT_NE(box.text.find("old.zfb already exists"), std::string::npos) << box.text;
            driver.Click(::GetDlgItem(box.window, IDNO));
        });
        ::SetDlgItemTextA(explorer, edt1, "old");
        driver.Click(::GetDlgItem(explorer, IDOK));
        EXPECT_TRUE(::IsWindowVisible(explorer));
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDYES)); });
        driver.Click(::GetDlgItem(explorer, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), Path("old.zfb"));
    EXPECT_EQ(FrbNotesForSave().strTitle, "Movie");
    EXPECT_EQ(FrbNotesForSave().strText, "Frames of a movie");
    EXPECT_EQ(record.bAddOnSave, 1);
    EXPECT_EQ(record.bSaveToLibrary, 1);
    EXPECT_EQ(g_callbacks, 2) << "the callback runs again for the entry of the saved file";
    EXPECT_STREQ(record.szName, "&f");
    // The notes are shared, so they are emptied here to keep this title and text out of later
    // tests.
    FrbNotesForSave().fnClear();
}

TEST(WorkFileNames, FileExtensionsCompareInTheCaseOfTheOneWanted) {
    struct Case {
        const char* path;
        const char* ext;
        // The extension is what follows the last dot and is given without that dot: a.b.png is a
        // png and a.png.x isn't. A path of .jpg has no name before its dot, so it doesn't match.
        BOOL match;
    } cases[] = {{"PHOTO.JPG", "JPG", TRUE}, {"photo.jpg", "JPG", TRUE}, {"PHOTO.JPG", "jpg", TRUE},
                 {"a.jpg", "jpg", TRUE},     {".jpg", "jpg", FALSE},     {"photojpg", "jpg", FALSE},
                 {"a.b.png", "png", TRUE},   {"a.png.x", "png", FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(IsFileExtension(c.path, c.ext), c.match) << c.path << " " << c.ext;
}

// Browse: the suite's file browser picks the file, whose path becomes the
// dialog's file name; a cancelled browser leaves the name alone.
TEST_F(WorkFileDlgTest, BrowseFillsTheFileNameFromTheBrowser) {
    WriteWorkFile(Path("picked.zfb"), nullptr, "Picked", "By the browser");
    CWorkFileDlg dialog(TRUE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                        "Work Files (*.zfb)|*.zfb|All Files (*.*)|*.*||", &main);
    std::string named, cancelled;
    Run(dialog, [&](HWND explorer) {
        TypeName(explorer, "typed");
        // Each click on Browse opens its own browser, so each has its own answer queued first:
        // Cancel here, a picked file below.
        driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
        driver.Click(::GetDlgItem(Part(dialog), 1861));
        cancelled = Text(explorer, edt1);
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, edt1, Path("picked.zfb").c_str());
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
        driver.Click(::GetDlgItem(Part(dialog), 1861));
        named = Text(explorer, edt1);
        driver.Click(::GetDlgItem(explorer, IDCANCEL));
    });
    EXPECT_EQ(cancelled, "typed");
    EXPECT_EQ(named, Path("picked.zfb"));
}

// The Range button over a work file whose base video has moved: found again
// beside the work file, or chosen through the relink question and dialog;
// either way the range dialog follows at the work file's frame count.
class RelinkTest : public WorkFileDlgTest {
protected:
    // The video library is started after the base set-up and stopped before the base clean-up,
    // because these tests go on to open the base video.
    void SetUp() override {
        WorkFileDlgTest::SetUp();
        zVideoInit();
    }
    void TearDown() override {
        zVideoExit();
        WorkFileDlgTest::TearDown();
    }
    // Opens the work-file dialog on `name`, presses Range and reports the
    // range dialog's bounds (0 when none came).
    int RangeLastFor(const std::string& name, const std::function<void()>& queueBefore) {
        // Stays 0 when no range dialog appears, which is how the cancelled case is recognised.
        int last = 0;
        CWorkFileDlg dialog(TRUE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                            "Work Files (*.zfb)|*.zfb||", &main);
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
        Run(dialog, [&](HWND explorer) {
            HWND edit = ::GetDlgItem(explorer, edt1);
            ::SetFocus(edit);
            ::SendMessageA(edit, EM_SETSEL, 0, -1);
            driver.Type(name);
            // Handlers answer nested windows in the order they were queued, so those for the
            // relink question and the file dialog must come before the one for the range dialog.
            if (queueBefore)
                queueBefore();
            driver.OnModal([&](kn::ModalLoop& loop) {
                // FromHandlePermanent gives null for a window without a permanent CWnd, and the
                // cast gives null for another class. Either way the window is closed with its OK
                // button and last keeps its value.
                auto* range = dynamic_cast<CVideoRangeDlg*>(CWnd::FromHandlePermanent(loop.window));
                if (range)
                    last = range->m_nLast;
                // The range dialog is cancelled; an error box (none expected) is closed.
                if (HWND button = ::GetDlgItem(loop.window, range ? IDCANCEL : IDOK))
                    driver.Click(button);
            });
            driver.Click(::GetDlgItem(dialog.m_hWnd, 1862));
            driver.Click(::GetDlgItem(explorer, IDCANCEL));
        });
        return last;
    }
};

TEST_F(RelinkTest, AMovedBaseIsFoundBesideTheWorkFileOrRelinkedByTheUser) {
    const std::string clip = fbtest::MakeFfv1Clip("base.avi", 32, 32, 10, "25");
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    const std::string gone = kntest::RootFolder() + "/gone";
    // The base has moved from where the work file names it to beside it.
    std::filesystem::copy_file(clip, folder + "/base.avi");
    WriteWorkFile(folder + "/beside.zfb", nullptr, nullptr, nullptr, (gone + "/base.avi").c_str());
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_EQ(RangeLastFor("beside.zfb", nullptr), 10);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes) << "found without asking: "
                                                    << (driver.MessageBoxes().empty() ? "" : driver.MessageBoxes().back().text);

    // Nowhere to be found: the user is asked and points at it.
    WriteWorkFile(folder + "/lost.zfb", nullptr, nullptr, nullptr, (gone + "/lost.avi").c_str());
    std::string question;
    const int last = RangeLastFor("lost.zfb", [&] {
        driver.OnModal([&](kn::ModalLoop& box) {
            question = box.text;
            driver.Click(::GetDlgItem(box.window, IDOK));
        });
        driver.OnModal([&](kn::ModalLoop& open) {
            ::SetDlgItemTextA(open.window, edt1, clip.c_str());
            driver.Click(::GetDlgItem(open.window, IDOK));
        });
    });
    EXPECT_NE(question.find(gone + "/lost.avi"), std::string::npos) << question;
    EXPECT_EQ(last, 10);
    // The work file now names the chosen video.
    CZCFile f;
    // Reads the file anew, which shows that the chosen path was written to disk and not just kept
    // by the dialog.
    ASSERT_TRUE(f.fnOpenZCFile((folder + "/lost.zfb").c_str(), 1));
    EXPECT_STREQ(f.BVInfo().szPath, clip.c_str());
    f.fnCloseZCFile(0);

    // Cancelled: no range dialog.
    WriteWorkFile(folder + "/again.zfb", nullptr, nullptr, nullptr, (gone + "/again.avi").c_str());
    // Cancel ends the relink, so no range dialog comes to set last and the result is 0.
    EXPECT_EQ(RangeLastFor("again.zfb",
                           [&] {
                               driver.OnModal([&](kn::ModalLoop& box) {
                                   driver.Click(::GetDlgItem(box.window, IDCANCEL));
                               });
                           }),
              0);
}

} // namespace
