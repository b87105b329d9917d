// The Save As dialog: the name typed (extension by filter, a file open in
// another window, a read-only file, replacing), subject and description,
// and the file tests behind it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/mfc/CDocTemplate.h"
#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

constexpr int kFileNameField = 1152;

class SaveDialogTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        folder = kntest::ScratchFolder("save");
    }
    std::string Make(const std::string& name, const char* text = "old") {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    CVxDoc* OpenDoc(const std::string& path) {
        CVxDoc* doc = NewDoc();
        if (doc)
            doc->SetPathName(path.c_str(), FALSE);
        return doc;
    }
    // The dialog run with `name` typed and OK pressed; each question shown
    // meanwhile answered in turn from `answers`. The dialog's answer.
    INT_PTR Save(CVxSaveDlg& dialog, const std::string& name, std::vector<int> answers = {}) {
        driver.OnModal([this, name, answers](kn::ModalLoop& loop) {
            ASSERT_EQ(loop.kind, kn::ModalKind::Dialog);
            for (int answer : answers)
                driver.OnModal([this, answer](kn::ModalLoop& box) {
                    EXPECT_EQ(box.kind, kn::ModalKind::MessageBox);
                    driver.Click(::GetDlgItem(box.window, answer));
                });
            ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/" + name).c_str());
            driver.Click(::GetDlgItem(loop.window, IDOK));
            // Still open after a refusal: closed with Cancel.
            if (::IsWindow(loop.window) && ::IsWindowVisible(loop.window))
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
        });
        const INT_PTR answer = dialog.fnDoModal(nullptr);
        EXPECT_EQ(driver.PendingHandlers(), 0u);
        return answer;
    }
    std::string folder;
};

TEST_F(SaveDialogTest, TheNameTypedIsCheckedBeforeTheDialogCloses) {
    const std::string existing = Make("exists.ZVX");
    const std::string readOnly = Make("locked.ZVX");
    ::chmod(readOnly.c_str(), 0444);
    const std::string lower = Make("open.zvx");
    Make("OPEN.zvx");
    ASSERT_NE(OpenDoc(lower), nullptr);
    const std::string exists = "File (" + existing + ") already exists. Replace?";
    struct Case {
        const char* name;
        std::string typed;
        int filter;
        std::vector<int> answers;
        bool accepted;
        std::string path; // accepted as
        std::vector<std::string> boxes;
    } cases[] = {
        {"the document filter adds .ZVX", "new", 1, {}, true, folder + "/new.ZVX", {}},
        {"in any case, once", "other.zvx", 1, {}, true, folder + "/other.zvx", {}},
        {"all files keeps the name as typed", "plain", 2, {}, true, folder + "/plain", {}},
        {"an existing file, replaced", "exists", 1, {IDYES}, true, existing, {exists}},
        {"an existing file, kept", "exists", 1, {IDNO}, false, "", {exists}},
        {"a read-only file", "locked", 1, {IDOK}, false, "",
         {"Unable to save file.\nThe file cannot be written: it is read-only or in use."}},
        {"a file open in another window", "open.zvx", 1, {IDOK}, false, "",
         {"The file \"" + lower + "\" is open in another window."}},
        {"another case is another file", "OPEN.zvx", 1, {IDYES}, true, folder + "/OPEN.zvx",
         {"File (" + folder + "/OPEN.zvx) already exists. Replace?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
        dialog.m_ofn.nFilterIndex = static_cast<DWORD>(c.filter);
        const size_t before = driver.MessageBoxes().size();
        const INT_PTR answer = Save(dialog, c.typed, c.answers);
        EXPECT_EQ(answer, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted)
            EXPECT_EQ(std::string(dialog.fnGetSavePath()), c.path);
        std::vector<std::string> shown;
        for (size_t i = before; i < driver.MessageBoxes().size(); ++i)
            shown.push_back(driver.MessageBoxes()[i].text);
        EXPECT_EQ(shown, c.boxes);
    }
    ::chmod(readOnly.c_str(), 0644);
}

TEST_F(SaveDialogTest, SubjectDescriptionAndTheLibraryChoiceComeBack) {
    VxUIConfig().m_bEnableSaveToLib = 0;
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    dialog.fnSetSubject("Old subject");
    dialog.fnSetDescription("Old description");
    std::string subjectShown;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND child = ::FindWindowExA(loop.window, nullptr, "#32770", nullptr);
        ASSERT_NE(child, nullptr);
        char text[300] = "";
        ::GetDlgItemTextA(child, IDC_SAVE_SUBJECT, text, sizeof text);
        subjectShown = text;
        ::SetDlgItemTextA(child, IDC_SAVE_SUBJECT, "New subject");
        ::SetDlgItemTextA(child, IDC_SAVE_DESCRIPTION, "");
        ::SetFocus(::GetDlgItem(child, IDC_SAVE_DESCRIPTION));
        driver.Type(std::string(300, 'd'));
        driver.Click(::GetDlgItem(child, IDC_SAVE_TO_LIBRARY));
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("save-shot") + "/dialog-330.png");
        ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/doc").c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(dialog.fnDoModal(nullptr), IDOK);
    EXPECT_EQ(subjectShown, "Old subject");
    EXPECT_EQ(std::string(dialog.fnGetSubject()), "New subject");
    EXPECT_EQ(std::string(dialog.fnGetDescription()), std::string(256, 'd')) << "at most 256 characters";
    EXPECT_TRUE(dialog.fnIsSaveToLibrary());
    EXPECT_EQ(VxUIConfig().m_bEnableSaveToLib, 1) << "kept for the next time";
}

TEST_F(SaveDialogTest, HeadersOfOurVersionsOnlyAndFilesNotFolders) {
    // A document saved by the program, then the same bytes as version 90.
    CVxDoc* doc = OpenDoc(folder + "/unused.zvx");
    ASSERT_NE(doc, nullptr);
    doc->m_strSubject = "Sky";
    doc->m_strDescription = "Blue";
    const std::string saved = folder + "/saved.zvx";
    ASSERT_TRUE(doc->fnSaveTo(saved.c_str()));
    CzvxHeader header;
    ASSERT_EQ(ReadDocumentHeader(saved.c_str(), header, FALSE, nullptr), 1);
    EXPECT_EQ(std::string(header.m_strFirst), "Sky");
    EXPECT_EQ(std::string(header.m_strSecond), "Blue");

    std::string bytes;
    {
        std::ifstream in(saved, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[4] = 90; // the version after the signature
    const std::string newer = Make("newer.zvx", "");
    std::ofstream(newer, std::ios::binary) << bytes;
    CzvxHeader none;
    EXPECT_EQ(ReadDocumentHeader(newer.c_str(), none, TRUE, nullptr), 0);
    EXPECT_EQ(ReadDocumentHeader(Make("text.zvx", "not a document").c_str(), none, FALSE, nullptr), 0);
    EXPECT_EQ(ReadDocumentHeader((folder + "/missing.zvx").c_str(), none, FALSE, nullptr), 0);

    EXPECT_EQ(IsExistingFile(saved.c_str()), 1);
    EXPECT_EQ(IsExistingFile(folder.c_str()), 0);
    EXPECT_EQ(IsExistingFile((folder + "/missing").c_str()), 0);
    EXPECT_EQ(IsOpenInOtherDoc(doc->GetPathName(), doc, FALSE, nullptr), 0) << "its own path";
    EXPECT_EQ(IsOpenInOtherDoc(doc->GetPathName(), nullptr, FALSE, nullptr), 1);
}

} // namespace
