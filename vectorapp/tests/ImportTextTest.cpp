// Import text file: RTF and plain-text files made by the test become one
// text object on top of the document, at the visible canvas's centre,
// selected, in the default style; a file that cannot be read inserts
// nothing; the dialog remembers the file and the filter.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/mfc/CDocTemplate.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxView.h"

namespace {

// The fixture starts the program and keeps one new document with its view, so a test can call
// VxImportTextFile directly or go through the menu command. The input files are written by the
// tests themselves.
class ImportTextTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        doc = NewDoc();
        ASSERT_NE(doc, nullptr);
        view = VxCurrentView();
        ASSERT_NE(view, nullptr);
        folder = kntest::ScratchFolder("import");
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        // Binary mode keeps the line ends as given. The stream is a temporary, so the file is
        // flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    CVxDoc* doc = nullptr;
    CVxView* view = nullptr;
    std::string folder;
};

TEST_F(ImportTextTest, RtfAndPlainTextBecomeOneSelectedObjectOnTopAtTheVisibleCentre) {
    struct Case {
        const char* name;
        std::string file, text;
    } cases[] = {
        {"plain text", "note.txt", "Hello\nworld"},
        {"rich text", "note.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs48 Big {\\b bold} text\\par}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects are indexed from 0 with the topmost last, so the old count is also the index of
        // the imported text.
        const int before = doc->m_objs.fnGetObjNo();
        ASSERT_TRUE(VxImportTextFile(view, Write(c.file, c.text).c_str()));
        ASSERT_EQ(doc->m_objs.fnGetObjNo(), before + 1);
        auto* text = dynamic_cast<CObjText*>(doc->m_objs.fnGetObj(before));
        ASSERT_NE(text, nullptr) << "on top";
        EXPECT_TRUE(text->fnIsSelected());
        // In the second case the text of the first one, left selected, is among these objects, so
        // the loop shows that an import clears the older selection.
        for (int i = 0; i < before; ++i)
            EXPECT_FALSE(doc->m_objs.fnGetObj(i)->fnIsSelected()) << "the rest deselected";
        const CRectd r = text->fnGetObjRect();
        const CPointd centre = view->fnGetVisibleCenter();
        EXPECT_NEAR((r.left + r.right) / 2, centre.x, 1e-6);
        EXPECT_NEAR((r.top + r.bottom) / 2, centre.y, 1e-6);
        EXPECT_GT(r.Width(), 0);
        // The comparison covers the whole struct, so one differing member is enough to fail it.
        EXPECT_EQ(std::memcmp(text->fnGetStyle(), &VxDefaultStyle(), sizeof(CzStyle)), 0) << "the default style";
        EXPECT_TRUE(doc->IsModified());
    }
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(ImportTextTest, AFileThatCannotBeReadInsertsNothingAndShowsWhy) {
    const int before = doc->m_objs.fnGetObjNo();
    EXPECT_FALSE(VxImportTextFile(view, (folder + "/missing.txt").c_str()));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), before);
    // This must be an ASSERT, since back() on an empty list is undefined.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_FALSE(driver.MessageBoxes().back().text.empty());
}

TEST_F(ImportTextTest, TheDialogRemembersTheFileAndTheFilter) {
    const std::string path = Write("again.txt", "Remember me");
    // The handler is set before the command because the command returns only once its modal dialog
    // has closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        char title[64] = {0};
        ::GetWindowTextA(loop.window, title, sizeof title);
        // CB_SETCURSEL does not notify the dialog of a change, so the steps below send
        // CBN_SELCHANGE themselves.
        EXPECT_STREQ(title, "Import");
        ::SendDlgItemMessageA(loop.window, 0x0470, CB_SETCURSEL, 1, 0); // TXT
        ::SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(loop.window, 0x0470)));
        ::SetDlgItemTextA(loop.window, 0x0480, path.c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    const int before = doc->m_objs.fnGetObjNo();
    Command(ID_VX_IMPORT_TEXT);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), before + 1);
    EXPECT_EQ(std::string(VxImportTextName()), path);
    // The filter counts from 1 and the combo box from 0, so entry 1 is remembered as 2 and shown
    // as entry 1 again next time.
    EXPECT_EQ(VxImportTextFilter(), 2);
    // The next import offers them again.
    driver.OnModal([&](kn::ModalLoop& loop) {
        char name[512] = {0};
        ::GetDlgItemTextA(loop.window, 0x0480, name, sizeof name);
        EXPECT_NE(std::string(name).find("again.txt"), std::string::npos) << name;
        EXPECT_EQ(::SendDlgItemMessageA(loop.window, 0x0470, CB_GETCURSEL, 0, 0), 1);
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    Command(ID_VX_IMPORT_TEXT);
    // The second dialog was cancelled, so the count stays where the first import left it.
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), before + 1);
}

} // namespace
