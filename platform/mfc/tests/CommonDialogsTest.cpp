// The class library's common dialogs driven as a user would: Explorer-style
// and old-style file dialogs with the sample's templates, the font dialog
// within its size limits, and the modeless find dialog talking to its owner.

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/kernel/Files.h"
#include "platform/mfc/tests/SampleFixture.h"
#include "platform/mfc/tests/sample/SampleCommonDialogs.h"
#include "tests/TestSupport.h"

namespace {

// Runs file, font and find dialogs from the keyboard and mouse and checks their results and the
// calls their owners saw. DoModal doesn't return until the dialog closes, so a test first gives
// its steps to driver.OnModal; they run inside the dialog's loop, and the last one closes it. The
// fixture makes a scratch folder with known files the current directory, which fixes the names and
// paths. SampleLog holds what the sample's dialogs and frame recorded, in order. Items reads list
// boxes by default and combo boxes when given their messages.
std::vector<std::string> Items(HWND list, UINT count = LB_GETCOUNT, UINT get = LB_GETTEXT) {
    std::vector<std::string> out;
    int n = static_cast<int>(::SendMessage(list, count, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {0};
        ::SendMessage(list, get, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// Holds up to 511 characters; a longer text is cut.
std::string Text(HWND w) {
    char text[512] = {0};
    ::GetWindowTextA(w, text, sizeof(text));
    return text;
}

} // namespace

class CommonDialogsTest : public SampleTest {
public:
    // Saves the current directory before changing it, so that TearDown can put it back and later
    // tests don't start in the scratch folder.
    void SetUp() override {
        SampleTest::SetUp();
        folder = kntest::ScratchFolder("dialogs");
        // Two videos and one text file, so a filter for *.avi has something to leave out.
        for (const char* name : {"a.avi", "b.avi", "notes.txt"})
            std::ofstream(folder + "/" + name) << "x";
        ::CreateDirectory((folder + "/clips").c_str(), nullptr);
        std::ofstream(folder + "/clips/c.avi") << "x";
        ::GetCurrentDirectory(sizeof(cwd), cwd);
        ::SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override {
        ::SetCurrentDirectory(cwd);
        SampleTest::TearDown();
    }
    // Types into a field of a dialog and presses a button.
    void TypeAndPress(HWND dlg, int field, const std::string& text, int button = IDOK) {
        // The field may be an edit or a combo box, so the selection is set with the message of
        // either kind. With the focus there and the old text selected, typing replaces it.
        HWND edit = ::GetDlgItem(dlg, field);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        ::SendMessage(edit, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        driver.Type(text);
        driver.Click(::GetDlgItem(dlg, button));
    }
    // Clicks 4 pixels from the item's left edge at half its height, from the rectangle the list
    // reports, so the font's size doesn't matter. The item has to be in view.
    void ClickItem(HWND list, int index, bool twice = false) {
        RECT r;
        ::SendMessage(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        if (twice)
            driver.DoubleClick(list, r.left + 4, (r.top + r.bottom) / 2);
        else
            driver.Click(list, r.left + 4, (r.top + r.bottom) / 2);
    }
    std::string folder;
    char cwd[1024] = {0};
};

TEST_F(CommonDialogsTest, AnExplorerChildRefusesANameAndTakesTheNext) {
    // Filters are pairs of description and pattern, parted by bars and ended by two.
    CSampleFileDlg dlg(TRUE, "Video (*.avi)|*.avi|All files|*.*||", frame);
    bool stayed = false;
    // Here the object's window is a child inside the Explorer dialog, so the note is looked up in
    // dlg.m_hWnd but the standard fields in its parent.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        ASSERT_NE(dlg.m_hWnd, nullptr);
        EXPECT_EQ(::GetParent(dlg.m_hWnd), explorer) << "the object is the child";
        EXPECT_EQ(dlg.m_parent.m_hWnd, explorer);
        EXPECT_EQ(Text(::GetDlgItem(dlg.m_hWnd, IDC_FILE_NOTE)), "note");
        EXPECT_TRUE(driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/mfc-file-explorer.png"));
        ::SetWindowTextA(::GetDlgItem(dlg.m_hWnd, IDC_FILE_NOTE), "typed");
        ::SetFocus(::GetDlgItem(explorer, cmb1));
        // Moves the type list from the first filter to the second; this is the "type 2" of the log
        // and the filter index 2 below.
        driver.PressKey(VK_DOWN);
        TypeAndPress(explorer, edt1, "notes.txt");
        // The refused name must leave the dialog open, and the path asked for meanwhile is already
        // that of the new name.
        stayed = ::IsWindow(explorer) && dlg.GetPathName() == CString((folder + "/notes.txt").c_str());
        TypeAndPress(explorer, edt1, "a.avi");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    // Both names pass through the same two calls, the first refused and the second taken. The
    // closing word is the text put into the note above.
    EXPECT_EQ(SampleLog(), (std::vector<std::string>{
                               "init child 1", "init done 1", "folder " + folder, "name change", "type 2",
                               "parent OK", "name ok notes.txt typed", "parent OK", "name ok a.avi typed"}));
    EXPECT_EQ(std::string(dlg.GetPathName()), folder + "/a.avi");
    EXPECT_STREQ(dlg.GetFileName(), "a.avi");
    EXPECT_STREQ(dlg.GetFileExt(), "avi");
    EXPECT_STREQ(dlg.GetFileTitle(), "a");
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    // Both objects have let go of their windows, so the names above were read without a dialog.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_parent.m_hWnd, nullptr);
}

TEST_F(CommonDialogsTest, AMultipleSelectionGivesThePathsInTheOrderChosen) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    "All files|*.*||", frame);
    // Room for several names in place of the dialog's own buffer. It must live as long as the
    // paths are read, since GetNextPathName takes them from it.
    char names[1024] = {0};
    dlg.m_ofn.lpstrFile = names;
    dlg.m_ofn.nMaxFile = sizeof(names);
    driver.OnModal(
        [&](kn::ModalLoop& loop) { TypeAndPress(loop.window, edt1, "\"notes.txt\" \"a.avi\" \"b.avi\""); });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::vector<std::string> paths;
    // Each call gives one full path and advances the position, which becomes null after the last.
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        paths.push_back(std::string(dlg.GetNextPathName(pos)));
    // The order is the one typed, not the alphabetical one.
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/notes.txt", folder + "/a.avi", folder + "/b.avi"}));

    // One name is the whole path.
    CFileDialog one(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, nullptr, frame);
    driver.OnModal([&](kn::ModalLoop& loop) { TypeAndPress(loop.window, edt1, "b.avi"); });
    ASSERT_EQ(one.DoModal(), IDOK);
    // With a single name there is no separate folder entry to join, and the position is null after
    // the first call.
    POSITION pos = one.GetStartPosition();
    EXPECT_EQ(std::string(one.GetNextPathName(pos)), folder + "/b.avi");
    EXPECT_EQ(pos, nullptr);
}

TEST_F(CommonDialogsTest, AnOldStyleTemplateIsTheWholeDialogAndItsFolderListReachesTheHook) {
    CSampleOldFileDlg dlg(frame);
    // Tells the dialog which module holds its template.
    dlg.m_ofn.hInstance = AfxGetResourceHandle();
    // The first OK will be refused and the second taken, which is why OK is clicked twice and
    // logged twice.
    dlg.m_nRefusals = 1;
    std::vector<std::string> files, folders;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND hDlg = loop.window;
        EXPECT_EQ(dlg.m_hWnd, hDlg) << "the object is the dialog";
        EXPECT_EQ(Text(hDlg), "Sample Old Open");
        EXPECT_EQ(Text(::GetDlgItem(hDlg, IDC_FILE_NOTE)), "Sample folders:");
        EXPECT_TRUE(driver.SaveSnapshot(hDlg, kntest::ScratchFolder() + "/mfc-file-old.png"));
        // Both lists are read before the double click changes the folder.
        files = Items(::GetDlgItem(hDlg, lst1));
        HWND list = ::GetDlgItem(hDlg, lst2);
        folders = Items(list);
        // Into the sub-folder, then a file of it.
        ClickItem(list, static_cast<int>(folders.size()) - 1, true);
        ClickItem(::GetDlgItem(hDlg, lst1), 0);
        driver.Click(::GetDlgItem(hDlg, IDOK));
        driver.Click(::GetDlgItem(hDlg, IDOK));
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(files, (std::vector<std::string>{"a.avi", "b.avi"}));
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders.front(), "/");
    EXPECT_EQ(folders.back(), "clips");
    const std::string clips = folder + "/clips";
    const int depth = static_cast<int>(folders.size()) - 1; // the index of clips once opened
    // The folder list reports twice, first with the old folder when the row is selected and then
    // with the new one once it is opened. 1121 is lst2, the folders, and 1120 is lst1, the files.
    EXPECT_EQ(SampleLog(), (std::vector<std::string>{
                               "init old 1", "sel 1121 " + std::to_string(depth) + " 0 " + folder,
                               "sel 1121 " + std::to_string(depth) + " 0 " + clips, "sel 1120 0 0 " + clips,
                               "OK", "name ok " + clips + "/c.avi", "OK", "name ok " + clips + "/c.avi"}));
    EXPECT_EQ(std::string(dlg.GetPathName()), clips + "/c.avi");
    EXPECT_STREQ(dlg.GetFileName(), "c.avi");
}

TEST_F(CommonDialogsTest, TheFontDialogKeepsSizesWithinItsLimits) {
    // The first face the platform lists.
    LOGFONT all{};
    all.lfCharSet = DEFAULT_CHARSET;
    std::string face;
    CClientDC dc(frame);
    ::EnumFontFamiliesExA(
        dc.m_hDC, &all,
        [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam) -> int {
            *reinterpret_cast<std::string*>(lParam) = lf->lfFaceName;
            // Zero stops the enumeration, so the first face is kept.
            return 0;
        },
        reinterpret_cast<LPARAM>(&face), 0);
    ASSERT_FALSE(face.empty());
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);

    LOGFONT initial{};
    // A negative height is the character height in pixels: 10 points at 96 dots per inch give -13.
    initial.lfHeight = -MulDiv(10, dpi, 72);
    initial.lfItalic = TRUE;
    lstrcpyn(initial.lfFaceName, face.c_str(), LF_FACESIZE);
    CFontDialog dlg(&initial, CF_SCREENFONTS | CF_LIMITSIZE, nullptr, frame);
    // The limits count because CF_LIMITSIZE is set above.
    dlg.m_cf.nSizeMin = 6;
    dlg.m_cf.nSizeMax = 18;
    // A null refusal marks the size that is accepted and closes the dialog, so it has to be the
    // last row.
    const struct {
        const char* size;
        const char* refusal;
    } typed[] = {
        {"5", "Size must be between 6 and 18 points."},
        {"19", "Size must be between 6 and 18 points."},
        {"big", "Size must be a number."},
        {"18", nullptr},
    };
    std::vector<std::string> sizes;
    std::string shownFace, shownSize;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND hDlg = loop.window;
        EXPECT_EQ(dlg.m_hWnd, hDlg);
        sizes = Items(::GetDlgItem(hDlg, cmb3), CB_GETCOUNT, CB_GETLBTEXT);
        shownFace = Text(::GetDlgItem(hDlg, cmb1));
        shownSize = Text(::GetDlgItem(hDlg, cmb3));
        EXPECT_EQ(::SendDlgItemMessage(hDlg, cmb2, CB_GETCURSEL, 0, 0), 1) << "italic";
        EXPECT_TRUE(driver.SaveSnapshot(hDlg, kntest::ScratchFolder() + "/mfc-font.png"));
        // Bold italic, then the sizes in turn.
        ::SetFocus(::GetDlgItem(hDlg, cmb2));
        // The style list runs regular, italic, bold, bold italic: two steps down from index 1
        // reach index 3.
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_DOWN);
        for (const auto& t : typed) {
            // Counted before the attempt, so that exactly one new message box is expected for each
            // refusal.
            size_t boxes = driver.MessageBoxes().size();
            TypeAndPress(hDlg, cmb3, t.size);
            if (!t.refusal)
                break;
            SCOPED_TRACE(t.size);
            ASSERT_TRUE(::IsWindow(hDlg));
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, t.refusal);
            // After a refusal the focus is back in the size field, either on the combo box or on
            // the edit inside it.
            EXPECT_TRUE(::IsChild(::GetDlgItem(hDlg, cmb3), ::GetFocus()) ||
                        ::GetFocus() == ::GetDlgItem(hDlg, cmb3));
        }
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The offered sizes end at the upper limit of 18.
    EXPECT_EQ(sizes, (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "18"}));
    EXPECT_EQ(shownFace, face);
    EXPECT_EQ(shownSize, "10");
    // GetSize counts in tenths of a point, so 18 points are 180; hence 720 and not 72 in the next
    // line. At 96 dots per inch the height is -24.
    EXPECT_EQ(dlg.GetSize(), 180);
    EXPECT_EQ(dlg.m_lf.lfHeight, -MulDiv(180, dpi, 720));
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_TRUE(dlg.IsItalic());
    EXPECT_EQ(std::string(dlg.GetFaceName()), face);
    EXPECT_EQ(initial.lfHeight, dlg.m_lf.lfHeight) << "the caller's record gets the choice";

    // Cancel leaves the caller's record.
    LOGFONT before = initial;
    // The 30 differs from the 18 in the record, so a cancelled dialog that wrote its choice back
    // would be noticed by the byte comparison.
    CFontDialog cancelled(&initial, CF_SCREENFONTS, nullptr, frame);
    driver.OnModal([&](kn::ModalLoop& loop) { TypeAndPress(loop.window, cmb3, "30", IDCANCEL); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &initial, sizeof(LOGFONT)), 0);
}

TEST_F(CommonDialogsTest, TheFindDialogsRequestsReachTheOwnerAndItsClosingIsSeen) {
    // Made with new because this dialog deletes itself once its window is destroyed; the test must
    // not delete it.
    auto* pFind = new CFindReplaceDialog;
    pFind->m_fr.hInstance = AfxGetResourceHandle();
    pFind->m_fr.lpTemplateName = MAKEINTRESOURCE(IDD_SEARCH);
    pFind->m_fr.Flags |= FR_ENABLETEMPLATE;
    ASSERT_TRUE(pFind->Create(TRUE, "", nullptr, FR_DOWN, frame));
    // The frame has to know the dialog, as its handler clears this pointer when the closing
    // request comes.
    frame->m_pFind = pFind;
    // Kept apart because pFind can't be used after the dialog closes, while the handle can still
    // be tested.
    HWND hDlg = pFind->m_hWnd;
    ASSERT_TRUE(::IsWindowVisible(hDlg));
    EXPECT_EQ(Text(hDlg), "Search");
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDlg, IDOK))) << "nothing to find yet";
    EXPECT_TRUE(driver.SaveSnapshot(hDlg, kntest::ScratchFolder() + "/mfc-find.png"));
    // The dialog is modeless, so it is driven directly without OnModal. This also presses the find
    // button, which gives the "find cat down" entry.
    TypeAndPress(hDlg, edt1, "cat");
    // Switches the direction to up, so the next press of the button is logged as "find cat up".
    driver.Click(::GetDlgItem(hDlg, rad1));
    driver.Click(::GetDlgItem(hDlg, IDOK));
    driver.Click(::GetDlgItem(hDlg, IDCANCEL));
    EXPECT_FALSE(::IsWindow(hDlg));
    EXPECT_EQ(frame->m_pFind, nullptr);
    EXPECT_EQ(SampleLog(), (std::vector<std::string>{"find cat down", "find cat up", "find closing"}));
}
