// The file and colour dialogs, driven as a user would: typing names,
// choosing types, pressing OK, answering their questions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Finds the module by the address of this very function, so the dialogs look for templates among
// the test's own resources.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Pairs of shown text and pattern, each ended by a NUL. The literal's own NUL behind the last one
// ends the list. Filters count from 1: 1 is *.avi, 2 is *.*.
const char kFilter[] = "Video (*.avi)\0*.avi\0All files (*.*)\0*.*\0";

// LB_GETTEXT is given no buffer size, so an entry must fit in 256 bytes with its NUL; the names
// made in SetUp are far shorter.
std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {0};
        SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

class CommonDialogsTest : public ::testing::Test {
protected:
    // Builds a folder with two videos, a text file and a sub-folder holding a third video. The
    // current folder belongs to the whole process and a dialog may change it, so it is noted here
    // and put back in TearDown.
    void SetUp() override {
        owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480);
        folder = kntest::ScratchFolder("files");
        for (const char* name : {"a.avi", "b.avi", "notes.txt"})
            std::ofstream(folder + "/" + name) << "x";
        CreateDirectory((folder + "/clips").c_str(), nullptr);
        std::ofstream(folder + "/clips/c.avi") << "x";
        GetCurrentDirectory(sizeof(cwd), cwd);
    }
    void TearDown() override {
        SetCurrentDirectory(cwd);
        DestroyAllWindows();
    }
    // The record points into the fixture (file, folder), so it is good for the length of one test.
    // The file buffer is not cleared here: a second dialog in the same test starts with what the
    // first one left in it.
    OPENFILENAME Ofn(DWORD flags) {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = kFilter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof(file);
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = flags;
        return ofn;
    }
    // Types a name into the dialog's name field and presses OK.
    void Enter(HWND dlg, const std::string& name) {
        HWND edit = GetDlgItem(dlg, edt1);
        SetFocus(edit);
        // Selects the old text so that typing replaces it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(name);
        // The click can bring up a message box or close the dialog before it returns, so callers
        // check dlg with IsWindow before they rely on it.
        driver.Click(GetDlgItem(dlg, IDOK));
    }
    kn::TestDriver driver;
    HWND owner = nullptr;
    std::string folder;
    char file[512] = {0};
    char cwd[1024] = {0};
};

TEST_F(CommonDialogsTest, OpenListsTheFilterAndRefusesMissingFiles) {
    OPENFILENAME ofn = Ofn(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    std::vector<std::string> videos, all;
    bool stillOpen = false;
    // The handler is set before the call because GetOpenFileName returns after the dialog has
    // closed. What it sees is kept in the locals above and checked afterwards.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        char title[64] = {0};
        GetWindowText(dlg, title, sizeof(title));
        EXPECT_STREQ(title, "Open");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, chx1)));
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, edt1));
        videos = ListItems(GetDlgItem(dlg, lst1));
        EXPECT_TRUE(driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/open.png"));
        // Another type, chosen with the keyboard.
        SetFocus(GetDlgItem(dlg, cmb1));
        // Moves from *.avi to *.*; the list must be filled again at once, without OK.
        driver.PressKey(VK_DOWN);
        all = ListItems(GetDlgItem(dlg, lst1));
        SetFocus(GetDlgItem(dlg, cmb1));
        // Back to the first type, which is why nFilterIndex is still 1 at the end.
        driver.PressKey(VK_UP);
        // No handler is set for the message box this brings up; the driver answers it and keeps
        // its text for the checks below.
        Enter(dlg, "missing.avi");
        stillOpen = IsWindow(dlg) && IsWindowVisible(dlg);
        // Into the sub-folder by a double click, and a file chosen in the list.
        HWND list = GetDlgItem(dlg, lst1);
        std::vector<std::string> items = ListItems(list);
        int clips = static_cast<int>(std::find(items.begin(), items.end(), "[clips]") - items.begin());
        RECT r;
        // The row's rectangle is in the list's own coordinates, which are also what the driver's
        // clicks take.
        SendMessage(list, LB_GETITEMRECT, clips, reinterpret_cast<LPARAM>(&r));
        driver.DoubleClick(list, r.left + 5, (r.top + r.bottom) / 2);
        EXPECT_EQ(ListItems(list), (std::vector<std::string>{"[..]", "c.avi"}));
        // Row 0 is now "[..]", so the video is row 1.
        SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        driver.Click(list, r.left + 5, (r.top + r.bottom) / 2);
        char name[64] = {0};
        // Choosing a row writes its name into the field, and OK then takes the name from the
        // folder the dialog has moved to.
        GetDlgItemText(dlg, edt1, name, sizeof(name));
        EXPECT_STREQ(name, "c.avi");
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // Folders come first, in brackets, and the pattern does not filter them.
    EXPECT_EQ(videos, (std::vector<std::string>{"[..]", "[clips]", "a.avi", "b.avi"}));
    EXPECT_EQ(all, (std::vector<std::string>{"[..]", "[clips]", "a.avi", "b.avi", "notes.txt"}));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text,
              "missing.avi\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Open");
    std::string want = folder + "/clips/c.avi";
    EXPECT_EQ(std::string(file), want);
    // Both offsets count from the start of the path: "c.avi" is its last 5 characters and "avi"
    // its last 3.
    EXPECT_EQ(ofn.nFileOffset, want.size() - 5);
    EXPECT_EQ(ofn.nFileExtension, want.size() - 3);
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // OFN_NOCHANGEDIR kept the current folder.
    char now[1024] = {0};
    GetCurrentDirectory(sizeof(now), now);
    EXPECT_STREQ(now, cwd);
}

// A pattern typed after a folder moves into the folder and lists what the
// pattern takes; one after a folder that does not exist is refused.
TEST_F(CommonDialogsTest, APatternAfterAFolderMovesThere) {
    OPENFILENAME ofn = Ofn(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    std::vector<std::string> listed;
    std::string field;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        // The refused pattern must leave the dialog open, or the entries that follow would have no
        // window to go to.
        Enter(dlg, "nowhere/*.avi");
        Enter(dlg, folder + "/clips/*.av?");
        listed = ListItems(GetDlgItem(dlg, lst1));
        char name[64] = {0};
        GetDlgItemText(dlg, edt1, name, sizeof(name));
        field = name;
        // A bare name counts from the folder the pattern led to, so this gives clips/c.avi.
        Enter(dlg, "c.avi");
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(listed, (std::vector<std::string>{"[..]", "c.avi"}));
    // The folder part is used up by the move; the pattern alone stays in the field.
    EXPECT_EQ(field, "*.av?");
    EXPECT_EQ(std::string(file), folder + "/clips/c.avi");
    // One box for three entries: the second and third went through without a question.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "nowhere/*.avi\nPath does not exist.\nCheck the path and try again.");
}

TEST_F(CommonDialogsTest, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    OPENFILENAME ofn = Ofn(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    // Given without a dot. It is added to typed names that have no extension, as "a" and "fresh"
    // below.
    ofn.lpstrDefExt = "avi";
    ofn.lpstrTitle = "Save Clip";
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        char ok[32] = {0};
        GetDlgItemText(dlg, IDOK, ok, sizeof(ok));
        EXPECT_STREQ(ok, "&Save");
        // "a" is a.avi, which exists: the user keeps it.
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDNO)); });
        // The box opens inside this call, so its handler had to be set first. The answer No must
        // bring the user back to the dialog.
        Enter(dlg, "a");
        EXPECT_TRUE(IsWindow(dlg));
        // The folder is missing, which OFN_PATHMUSTEXIST refuses with the second box.
        Enter(dlg, "nowhere/x");
        // No fresh.avi exists, so nothing is asked and the dialog closes.
        Enter(dlg, "fresh");
    });
    ASSERT_TRUE(GetSaveFileName(&ofn));
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    // The name in the question already has its extension: it is added before the dialog looks for
    // an existing file. A check for plain "a" would have found nothing.
    EXPECT_EQ(driver.MessageBoxes()[0].text, "a.avi already exists.\nDo you want to replace it?");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Save Clip");
    EXPECT_EQ(driver.MessageBoxes()[0].answer, IDNO);
    EXPECT_EQ(driver.MessageBoxes()[1].text,
              "nowhere/x\nPath does not exist.\nCheck the path and try again.");
    EXPECT_EQ(std::string(file), folder + "/fresh.avi");
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    // Without OFN_NOCHANGEDIR the current folder is the chosen one.
    char now[1024] = {0};
    GetCurrentDirectory(sizeof(now), now);
    EXPECT_EQ(std::string(now), folder);
}

// What FileHook saw, and how many times it is still to refuse OK. With refusals = 1 the first OK
// is turned down and the second goes through.
struct HookLog {
    std::vector<UINT> codes;
    std::string pathAtOk;
    int refusals = 1;
    LPARAM custData = 0;
    HWND child = nullptr;
};
// The hook is a plain function, so it reaches its log through this pointer. It points at a local
// of the test and must be set before the dialog opens and cleared when it has closed.
HookLog* g_hook = nullptr;

// Runs for the child dialog made from the template, not for the file dialog around it.
// WM_INITDIALOG brings the caller's record in lParam; later news comes as WM_NOTIFY. FALSE leaves
// a message to the usual handling.
UINT_PTR CALLBACK FileHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hook->custData = reinterpret_cast<OPENFILENAME*>(lParam)->lCustData;
        g_hook->child = child;
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    auto* n = reinterpret_cast<OFNOTIFY*>(lParam);
    g_hook->codes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_FILEOK) {
        char path[512] = {0};
        // The child sits inside the file dialog, and it is the dialog that knows the path, so the
        // question goes to the parent.
        SendMessage(GetParent(child), CDM_GETFILEPATH, sizeof(path), reinterpret_cast<LPARAM>(path));
        g_hook->pathAtOk = path;
        if (g_hook->refusals > 0) {
            --g_hook->refusals;
            // A refusal takes both steps: the nonzero message result says no, and TRUE says that
            // the result is to be used. With FALSE alone the dialog would close.
            SetWindowLongPtr(child, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return FALSE;
}

TEST_F(CommonDialogsTest, ExplorerChildTemplateWithAHook) {
    HookLog log;
    g_hook = &log;
    OPENFILENAME ofn = Ofn(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST |
                           OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    ofn.hInstance = Self();
    ofn.lpTemplateName = MAKEINTRESOURCE(IDD_FILE_EXTRA);
    ofn.lpfnHook = FileHook;
    ofn.lCustData = 1234;
    bool childBelow = false, refusedStayed = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        // Both the log and the child are ready by now: the hook had its WM_INITDIALOG before the
        // modal loop reached this handler. A failed ASSERT leaves the handler, not the test.
        ASSERT_NE(log.child, nullptr);
        EXPECT_EQ(GetParent(log.child), dlg);
        // The child's controls sit below the standard ones, inside the dialog.
        RECT name, frames, dialog;
        GetWindowRect(GetDlgItem(dlg, edt1), &name);
        GetWindowRect(GetDlgItem(log.child, IDC_FRAMES), &frames);
        GetClientRect(dlg, &dialog);
        // The window rectangles are in screen coordinates and the client rectangle is not, so its
        // bottom edge is converted before they are compared.
        POINT bottom{0, dialog.bottom};
        ClientToScreen(dlg, &bottom);
        childBelow = frames.top > name.bottom && frames.bottom <= bottom.y && IsWindowVisible(log.child);
        SetFocus(GetDlgItem(dlg, cmb1));
        // Chooses the second type, which gives CDN_TYPECHANGE in the log and nFilterIndex 2 in the
        // record.
        driver.PressKey(VK_DOWN);
        Enter(dlg, "b.avi");
        refusedStayed = IsWindow(dlg) != FALSE;
        // The name is still in the field after the refusal, so OK alone is enough the second time.
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    g_hook = nullptr;
    EXPECT_TRUE(childBelow);
    EXPECT_TRUE(refusedStayed);
    EXPECT_EQ(log.custData, 1234);
    // The order counts too. Typing the name adds no code between the change of type and the first
    // OK, and the refused OK is followed straight by the second.
    EXPECT_EQ(log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_TYPECHANGE,
                                            CDN_FILEOK, CDN_FILEOK}));
    EXPECT_EQ(log.pathAtOk, folder + "/b.avi");
    EXPECT_EQ(std::string(file), folder + "/b.avi");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(CommonDialogsTest, SeveralNamesBufferSizeAndErrors) {
    OPENFILENAME ofn = Ofn(OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    // Several names are typed with quotes around each, so that a space inside a name would not
    // split it.
    driver.OnModal([&](kn::ModalLoop& loop) { Enter(loop.window, "\"a.avi\" \"b.avi\""); });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The answer is the folder, a NUL, two names of 5 letters with a NUL each, and one more NUL:
    // folder.size() + 14 in total. The length is given because a string made from the pointer
    // would stop behind the folder.
    std::string got(file, folder.size() + 1 + 6 + 6 + 1);
    EXPECT_EQ(got, folder + std::string("\0a.avi\0b.avi\0\0", 14));
    // With several names the offset leads to the first name, just past the NUL that ends the
    // folder.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

    // A buffer too small for the answer.
    char tiny[8] = {0};
    OPENFILENAME small = Ofn(OFN_HIDEREADONLY);
    small.lpstrFile = tiny;
    small.nMaxFile = sizeof(tiny);
    driver.OnModal([&](kn::ModalLoop& loop) { Enter(loop.window, "a.avi"); });
    EXPECT_FALSE(GetOpenFileName(&small));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // When the buffer is too small, its first two bytes hold the size needed: the folder, a slash,
    // 5 letters of "a.avi" and the NUL, so folder.size() + 7.
    WORD need = 0;
    std::memcpy(&need, tiny, 2);
    EXPECT_EQ(need, folder.size() + 7);

    // Cancel is no error; bad records are.
    OPENFILENAME plain = Ofn(0);
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_FALSE(GetOpenFileName(&plain));
    // Both Cancel and a failure return FALSE; the error code of 0 is what tells them apart.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Each case spoils one thing in a fresh, good record, so the error can be traced to that one
    // change. The lambdas capture nothing, which lets them turn into plain function pointers.
    struct Case {
        void (*spoil)(OPENFILENAME&);
        DWORD error;
    } cases[] = {
        {[](OPENFILENAME& o) { o.lStructSize = 12; }, CDERR_STRUCTSIZE},
        {[](OPENFILENAME& o) { o.Flags |= OFN_ENABLEHOOK; }, CDERR_NOHOOK},
        {[](OPENFILENAME& o) {
             o.Flags |= OFN_ENABLETEMPLATE;
             // The instance is a good one, so the failure comes from the number, which no template
             // has.
             o.hInstance = Self();
             o.lpTemplateName = MAKEINTRESOURCE(9999);
         },
         CDERR_FINDRESFAILURE},
        {[](OPENFILENAME& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
    };
    for (const Case& c : cases) {
        OPENFILENAME bad = Ofn(0);
        c.spoil(bad);
        // No handler is waiting here: a bad record must be refused before a dialog opens. The two
        // counts at the end confirm it.
        EXPECT_FALSE(GetOpenFileName(&bad));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(CommonDialogsTest, ColourDialogFullOpenWithInitialAndCustomColours) {
    // White in every cell, so that the one the dialog fills stands out.
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(255, 255, 255);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.rgbResult = RGB(10, 20, 30);
    cc.lpCustColors = custom;
    // CC_RGBINIT makes rgbResult the starting colour, read back as red 10 below; CC_FULLOPEN shows
    // the number fields from the start.
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    UINT red = 0;
    bool mixEnabled = true;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        red = GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, COLOR_BLUE)));
        // The button opens the right half, which is already open, so it must be disabled.
        mixEnabled = IsWindowEnabled(GetDlgItem(dlg, COLOR_MIX)) != FALSE;
        HWND edit = GetDlgItem(dlg, COLOR_RED);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type("200");
        // The exact value is 103.53, so the result is rounded, not cut. It must be up to date
        // right after typing, before another field or button is used.
        EXPECT_EQ(GetDlgItemInt(dlg, COLOR_LUM, nullptr, FALSE), 104u); // (200 + 20) / 2 / 255 * 240
        driver.Click(GetDlgItem(dlg, COLOR_ADD));
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(red, 10u);
    EXPECT_FALSE(mixEnabled);
    // Green and blue keep their starting values; typing changed red alone.
    EXPECT_EQ(cc.rgbResult, RGB(200, 20, 30));
    // The added colour goes into the first custom cell and reaches the caller's array with OK.
    EXPECT_EQ(custom[0], RGB(200, 20, 30));
    EXPECT_EQ(custom[1], RGB(255, 255, 255));
}

TEST_F(CommonDialogsTest, ColourDialogBasicCellsAndCancel) {
    COLORREF custom[16] = {};
    // A colour that appears nowhere else, to show that OK leaves the other custom cells as they
    // were.
    custom[3] = RGB(1, 2, 3);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.rgbResult = RGB(9, 9, 9);
    cc.lpCustColors = custom;
    COLORREF shown = 0;
    bool rightHidden = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        rightHidden = !IsWindowVisible(GetDlgItem(dlg, COLOR_RED));
        HWND cells = GetDlgItem(dlg, COLOR_BOX1);
        RECT rc;
        // The box is a grid of 8 columns and 6 rows, and the point is the middle of a cell. In a
        // box of 160 x 120 that is x = 20 + 10 = 30 and y = 40 + 10 = 50.
        GetClientRect(cells, &rc);
        // The cell in the third row, second column: its colour as painted.
        int x = rc.right / 8 + rc.right / 16, y = 2 * rc.bottom / 6 + rc.bottom / 12;
        // Taken before the click, so that a mark on the chosen cell cannot change the pixel.
        kn::Surface shot = driver.Snapshot(cells);
        uint32_t px = shot.Row(y)[x];
        // A pixel has red in its high byte, a COLORREF in its low one, so the channels are taken
        // apart and put together anew: 0xFF8000 becomes RGB(255, 128, 0).
        shown = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
        driver.Click(cells, x, y);
        EXPECT_TRUE(driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/colour.png"));
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_TRUE(rightHidden);
    EXPECT_EQ(cc.rgbResult, shown);
    EXPECT_EQ(custom[3], RGB(1, 2, 3));
    // A custom cell, then Cancel: nothing changes.
    cc.rgbResult = RGB(7, 7, 7);
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        // Without CC_FULLOPEN the right half is hidden, and this button has to open it before Add
        // can be reached.
        driver.Click(GetDlgItem(dlg, COLOR_MIX));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, COLOR_RED)));
        driver.Click(GetDlgItem(dlg, COLOR_ADD));
        driver.Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(7, 7, 7));
    // Add came before Cancel, yet the caller's array is as it was: the dialog hands its custom
    // colours over with OK.
    EXPECT_EQ(custom[0], 0u);
    // Has its size but no array for the custom colours, and is refused before a dialog opens.
    CHOOSECOLOR bad{};
    bad.lStructSize = sizeof(bad);
    EXPECT_FALSE(ChooseColor(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

TEST_F(CommonDialogsTest, FontFindAndOldStyleDialogsRefuseWhatTheyCannotRun) {
    char what[32] = "";
    struct Case {
        const char* name;
        std::function<bool()> run; // true when the call failed as it should
        DWORD error;
    };
    // Makes a test step from one change to a good record. The change is captured by value because
    // the argument is gone by the time the step runs; the record is built anew on each run.
    auto font = [&](auto change) {
        return [&, change] {
            CHOOSEFONT cf{};
            cf.lStructSize = sizeof(cf);
            cf.hwndOwner = owner;
            change(cf);
            return !ChooseFont(&cf);
        };
    };
    // The same for FindText, which returns a window instead of a truth value, so null is the
    // refusal.
    auto find = [&](auto change) {
        return [&, change] {
            FINDREPLACE fr{};
            fr.lStructSize = sizeof(fr);
            fr.hwndOwner = owner;
            fr.lpstrFindWhat = what;
            fr.wFindWhatLen = sizeof(what);
            change(fr);
            return FindText(&fr) == nullptr;
        };
    };
    const Case cases[] = {
        {"font record size", font([](CHOOSEFONT& cf) { cf.lStructSize = 8; }), CDERR_STRUCTSIZE},
        {"font limits crossed", font([](CHOOSEFONT& cf) {
             cf.Flags = CF_LIMITSIZE;
             cf.nSizeMin = 20;
             cf.nSizeMax = 10;
         }),
         CFERR_MAXLESSTHANMIN},
        {"font hook missing", font([](CHOOSEFONT& cf) { cf.Flags = CF_ENABLEHOOK; }), CDERR_NOHOOK},
        {"font template missing", font([](CHOOSEFONT& cf) {
             cf.Flags = CF_ENABLETEMPLATE;
             cf.hInstance = Self();
             cf.lpTemplateName = MAKEINTRESOURCE(9999);
         }),
         CDERR_FINDRESFAILURE},
        {"font without its record", font([](CHOOSEFONT& cf) { cf.Flags = CF_INITTOLOGFONTSTRUCT; }),
         CDERR_INITIALIZATION},
        {"find buffer empty", find([](FINDREPLACE& fr) { fr.wFindWhatLen = 0; }), FRERR_BUFFERLENGTHZERO},
        {"find without owner", find([](FINDREPLACE& fr) { fr.hwndOwner = nullptr; }), CDERR_DIALOGFAILURE},
        {"find template missing", find([](FINDREPLACE& fr) {
             fr.Flags = FR_ENABLETEMPLATE;
             fr.hInstance = Self();
             fr.lpTemplateName = MAKEINTRESOURCE(9999);
         }),
         CDERR_FINDRESFAILURE},
        {"old-style template missing",
         [&] {
             // Without OFN_EXPLORER the template stands for the whole dialog instead of a child
             // inside it; a missing one must be reported just the same.
             OPENFILENAME ofn = Ofn(OFN_ENABLETEMPLATE);
             ofn.hInstance = Self();
             ofn.lpTemplateName = MAKEINTRESOURCE(9999);
             return !GetOpenFileName(&ofn);
         },
         CDERR_FINDRESFAILURE},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the checks share their lines.
        SCOPED_TRACE(c.name);
        // Has to run before the error is read, since the error code belongs to the last dialog
        // call.
        EXPECT_TRUE(c.run());
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(CommonDialogsTest, TheFindDialogReportsWordCaseAndDirection) {
    // Static, as is the list below, so that the handler can use them without capturing. The list
    // therefore outlives a run and is cleared before use.
    static UINT findMessage = RegisterWindowMessage(FINDMSGSTRING);
    static std::vector<std::pair<DWORD, std::string>> requests;
    requests.clear();
    // Sees the owner's messages. Returning false leaves those that are not the find message to
    // their usual handling.
    SetHandler([](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message != findMessage)
            return false;
        auto* fr = reinterpret_cast<FINDREPLACE*>(lParam);
        // Keeps the flags under test and copies the text at once, because the dialog writes later
        // requests into the same buffer.
        requests.emplace_back(fr->Flags &
                                  (FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE | FR_FINDNEXT | FR_DIALOGTERM),
                              fr->lpstrFindWhat);
        *result = 0;
        return true;
    });
    char what[8] = "old";
    // The dialog stays open after FindText returns and goes on using this record and its buffer,
    // so both must live until it closes.
    FINDREPLACE fr{};
    fr.lStructSize = sizeof(fr);
    fr.hwndOwner = owner;
    fr.lpstrFindWhat = what;
    fr.wFindWhatLen = sizeof(what);
    fr.Flags = FR_DOWN | FR_MATCHCASE;
    // This dialog is not modal, so the test works it directly, without OnModal.
    HWND dlg = FindText(&fr);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(IsDlgButtonChecked(dlg, chx2), static_cast<UINT>(BST_CHECKED));
    // The text is kept within the caller's buffer.
    HWND edit = GetDlgItem(dlg, edt1);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, -1);
    // The buffer has 8 bytes, so 7 characters and a NUL fit: "a longer text" is reported as "a
    // longe".
    driver.Type("a longer text");
    // Turns whole words on for the first request; case and the downward direction come from the
    // starting flags.
    driver.Click(GetDlgItem(dlg, chx1));
    driver.Click(GetDlgItem(dlg, IDOK));
    driver.Click(GetDlgItem(dlg, chx2));
    // Chooses upwards. Together with the case box just cleared, that leaves FR_WHOLEWORD as the
    // one option in the second request.
    driver.Click(GetDlgItem(dlg, rad1));
    driver.Click(GetDlgItem(dlg, IDOK));
    EXPECT_TRUE(driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/find.png"));
    // Closing sends a last request with FR_DIALOGTERM in place of FR_FINDNEXT, so the handler must
    // stay set until after this click.
    driver.Click(GetDlgItem(dlg, IDCANCEL));
    SetHandler(nullptr);
    EXPECT_FALSE(IsWindow(dlg));
    using R = std::pair<DWORD, std::string>;
    EXPECT_EQ(requests, (std::vector<R>{R{FR_FINDNEXT | FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE, "a longe"},
                                        R{FR_FINDNEXT | FR_WHOLEWORD, "a longe"},
                                        R{FR_DIALOGTERM | FR_WHOLEWORD, "a longe"}}));
}

} // namespace
