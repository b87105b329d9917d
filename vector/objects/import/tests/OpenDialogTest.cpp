// The import's open dialog through the test driver's modal hook: the
// formats it lists, the request it fills, the type it remembers.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"
#include "vector/objects/import/MetafileImport.h"

namespace {

// Reads the entries from the combo box itself, in display order, so an index here is comparable
// with what Selected returns.
std::vector<std::string> Types(HWND dlg) {
    HWND combo = ::GetDlgItem(dlg, cmb1);
    std::vector<std::string> out;
    int n = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {0};
        ::SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// Zero-based index of the chosen type, or CB_ERR (-1) when nothing is selected.
int Selected(HWND dlg) {
    return static_cast<int>(::SendMessageA(::GetDlgItem(dlg, cmb1), CB_GETCURSEL, 0, 0));
}

// The class library's object of the running dialog.
CzOpenVectorFileDlg* DialogObject(HWND dlg) {
    // The object is attached to a direct child of the window the hook receives, not to that
    // window, so the children are searched. FromHandlePermanent makes no temporary wrapper: it
    // gives null for a child without an object, and the loop goes on.
    for (HWND child = ::GetWindow(dlg, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* w = CWnd::FromHandlePermanent(child);
        if (w && w->IsKindOf(RUNTIME_CLASS(CzOpenVectorFileDlg)))
            return static_cast<CzOpenVectorFileDlg*>(w);
    }
    return nullptr;
}

// Runs each test with a scratch folder as the current directory, so that a bare file name typed
// into the dialog resolves to one of the files made here.
class OpenVectorFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("import");
        // The files have to exist because the dialog asks for existing files. Their content is a
        // single letter, so success in these tests depends on names alone.
        for (const char* name : {"x.Emf", "y.svg", "z.wmf"})
            std::ofstream(folder + "/" + name) << "x";
        ::GetCurrentDirectory(sizeof cwd, cwd);
        ::SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override { ::SetCurrentDirectory(cwd); }

    // Selects all the text in the name field, so that typing replaces it, then presses OK. The
    // selection is sent in both the edit and the combo box form, as the field may be either
    // control.
    void Choose(HWND dlg, const std::string& name) {
        HWND edit = ::GetDlgItem(dlg, edt1);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        ::SendMessage(edit, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        driver.Type(name);
        driver.Click(::GetDlgItem(dlg, IDOK));
    }

    kn::TestDriver driver;
    std::string folder;
    // Saved before the folder changes, for TearDown to go back to.
    char cwd[1024] = {0};
};

// The three parts depend on their order: each run opens with the type the run before it left
// selected.
TEST_F(OpenVectorFileDialog, FillsTheRequestFromTheExtensionAndRemembersTheType) {
    // First run: every format listed, the first filter on; the user picks
    // the enhanced-metafile type and an ".Emf" file.
    bool ran = false;
    // The hook is set before the call that opens the dialog, since that call does not return until
    // the dialog has closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Without this flag, a hook that never ran would leave all the checks inside it silently
        // undone.
        ran = true;
        HWND dlg = loop.window;
        EXPECT_EQ(Types(dlg), (std::vector<std::string>{"All Formats", "Windows Metafile (*.WMF)",
                                                         "Enhanced Windows Metafile (*.EMF)"}));
        EXPECT_EQ(Selected(dlg), 0);
        CzOpenVectorFileDlg* object = DialogObject(dlg);
        ASSERT_NE(object, nullptr);
        // 4 + 2048 + 4096 = 6148, so all three flags must be on.
        EXPECT_EQ(object->m_ofn.Flags & (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST), 6148u);
        EXPECT_EQ(object->m_ofn.Flags & OFN_ENABLESIZING, 0u);
        // Another window modal over it disables the dialog for that time.
        CWnd* asWindow = object;
        asWindow->BeginModalState();
        EXPECT_FALSE(::IsWindowEnabled(dlg));
        asWindow->EndModalState();
        EXPECT_TRUE(::IsWindowEnabled(dlg));

        ::SetFocus(::GetDlgItem(dlg, cmb1));
        // Two steps down from index 0 reach index 2, the enhanced metafile type.
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_DOWN);
        EXPECT_EQ(Selected(dlg), 2);
        EXPECT_TRUE(driver.SaveSnapshot(dlg, kntest::ScratchFolder("snapshots") + "/import-open.png"));
        Choose(dlg, "x.Emf");
    });
    CzVectorFileData request;
    EXPECT_EQ(zfnShowOpenVectorFileDlg(&request, nullptr), 1);
    EXPECT_TRUE(ran);
    // The mixed case of ".Emf" does not hinder the match, and the file name comes back with its
    // case as typed.
    EXPECT_EQ(request.formatNo, ZVX_FORMAT_EMF);
    EXPECT_STREQ(request.formatName, "EMF");
    EXPECT_EQ(std::string(request.fileName), folder + "/x.Emf");

    // The type chosen last opens next; a Windows metafile is the file
    // library's format.
    int shown = -1;
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Read before the key press moves the selection from 2 to 1.
        shown = Selected(loop.window);
        ::SetFocus(::GetDlgItem(loop.window, cmb1));
        driver.PressKey(VK_UP);
        Choose(loop.window, "z.wmf");
    });
    CzVectorFileData wmf;
    EXPECT_EQ(zfnShowOpenVectorFileDlg(&wmf, nullptr), 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(wmf.formatNo, 6);
    EXPECT_STREQ(wmf.formatName, "WMF");

    // An extension no format claims; then a cancel, on the type left last.
    c32SetDLLErrInfo(nullptr, 0, 0, 0, 0, 0);
    // The error info has been cleared just above, so the values read after this run cannot be left
    // over from an earlier call. y.svg exists on disk, so it is the extension that fails and not
    // the check for the file.
    driver.OnModal([&](kn::ModalLoop& loop) {
        shown = Selected(loop.window);
        Choose(loop.window, "y.svg");
    });
    CzVectorFileData svg;
    // The results differ by outcome: 1 for a chosen file, -1 for an error, IDCANCEL for a cancel.
    // In the last two the request keeps its format number of 0.
    EXPECT_EQ(zfnShowOpenVectorFileDlg(&svg, nullptr), -1);
    // The run before moved up to index 1, and that is remembered even though the user typed a name
    // instead of picking from the list.
    EXPECT_EQ(shown, 1);
    int code = 0, module = 0, function = 0, place = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, &function, &place);
    EXPECT_EQ(code, 4005);
    EXPECT_EQ(module, 19306);
    EXPECT_EQ(function, 4);
    EXPECT_EQ(place, 1);
    EXPECT_EQ(svg.formatNo, 0);
    EXPECT_TRUE(svg.fileName.IsEmpty());

    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    CzVectorFileData cancelled;
    EXPECT_EQ(zfnShowOpenVectorFileDlg(&cancelled, nullptr), IDCANCEL);
    EXPECT_EQ(cancelled.formatNo, 0);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

} // namespace
