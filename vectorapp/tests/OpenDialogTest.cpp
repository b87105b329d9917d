// File Open: the subject and description of the document named in the
// file-name field (".ZVX" tried when the name has none), nothing for a
// newer or foreign file, several documents opened in order, and two names
// that differ in case only being two documents.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/User.h"
#include "vector/objects/ZvxIds.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/VxOpenDlg.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// The file browser started from the Open dialog uses the same ID for its name field, so the
// constant serves both.
constexpr int kFileNameField = 1152;

// The tests work on files that the program itself has saved and closed again, so the list of open
// documents shows just what a test opened.
class OpenDialogTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        folder = kntest::ScratchFolder("open");
    }
    // A document saved by the program with a subject and description.
    std::string SaveDoc(const std::string& name, const char* subject, const char* description = "") {
        CVxDoc* doc = NewDoc();
        EXPECT_NE(doc, nullptr);
        const std::string path = folder + "/" + name;
        // The ASSERT macros need a function that returns nothing, so a missing document is
        // reported by EXPECT and left by hand.
        if (!doc)
            return path;
        doc->m_strSubject = subject;
        doc->m_strDescription = description;
        EXPECT_TRUE(doc->fnSaveTo(path.c_str()));
        // The document has to be closed, or it would still be listed by OpenPaths and a later
        // opening would find it already open.
        doc->OnCloseDocument();
        driver.PumpUntilIdle();
        return path;
    }
    // The template lists documents in the order they were added, which lets the tests compare the
    // order of opening.
    std::vector<std::string> OpenPaths() {
        std::vector<std::string> paths;
        for (POSITION pos = app->m_pTemplate->GetFirstDocPosition(); pos;)
            paths.push_back(static_cast<LPCSTR>(app->m_pTemplate->GetNextDoc(pos)->GetPathName()));
        return paths;
    }
    // A field that is missing reads as empty, and text beyond 299 characters is cut.
    static std::string Text(HWND dlg, int id) {
        char text[300] = "";
        ::GetDlgItemTextA(dlg, id, text, sizeof text);
        return text;
    }
    std::string folder;
};

TEST_F(OpenDialogTest, TheFieldsFollowTheNameTyped) {
    const std::string sky = SaveDoc("sky.zvx", "Sky", "Blue and wide");
    std::string bytes;
    {
        std::ifstream in(sky, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[4] = 90; // the version after the signature
    // This copy differs from sky.zvx in one byte, so the version alone must be what empties the
    // fields.
    std::ofstream(folder + "/newer.zvx", std::ios::binary) << bytes;
    std::ofstream(folder + "/notes.zvx", std::ios::binary) << "not a document";
    struct Case {
        const char* name;
        const char* typed;
        std::string subject, description;
        bool info;
    } cases[] = {
        {"a document", "sky.zvx", "Sky", "Blue and wide", true},
        {"the name without its extension", "SKY", "", "", false}, // no "SKY.ZVX"
        {"a version-90 file", "newer.zvx", "", "", false},
        {"not a document", "notes.zvx", "", "", false},
        {"nothing there", "missing", "", "", false},
    };
    // "sky" typed finds "sky.ZVX" only when it exists by that name.
    SaveDoc("cloud.ZVX", "Cloud");
    // The dialog object is made before the handler because the handler asks it for the path shown
    // while DoModal is running.
    CVxOpenDlg dialog(nullptr, nullptr, frame);
    driver.OnModal([&](kn::ModalLoop& loop) {
        // The program's own fields sit in a child dialog inside the common one, and "#32770" is
        // the window class of dialogs. The name field and the OK and Cancel buttons belong to the
        // outer window.
        HWND child = ::FindWindowExA(loop.window, nullptr, "#32770", nullptr);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(child, IDC_OPEN_INFO))) << "before any name";
        // Setting the text of an edit field notifies its parent, just as typing does, and that is
        // what refreshes the fields. The full path keeps the test independent of the current
        // folder.
        auto type = [&](const std::string& name) {
            ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/" + name).c_str());
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            type("sky.zvx"); // fields filled first
            type(c.typed);
            // As the fields held the values of sky.zvx a moment ago, an empty result proves that
            // they were cleared. For "SKY" the name tried is "SKY.ZVX", which differs in case from
            // the file on disk.
            EXPECT_EQ(Text(child, IDC_OPEN_SUBJECT), c.subject);
            EXPECT_EQ(Text(child, IDC_OPEN_DESCRIPTION), c.description);
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(child, IDC_OPEN_INFO)) != FALSE, c.info);
        }
        type("cloud");
        EXPECT_EQ(Text(child, IDC_OPEN_SUBJECT), "Cloud") << "cloud.ZVX";
        // The path shown includes the extension that was added, not just the text typed.
        EXPECT_EQ(std::string(dialog.fnGetShownPath()), folder + "/cloud.ZVX");
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("open-shot") + "/dialog-329.png");
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The checks above are inside the handler, so a handler that never ran would otherwise pass
    // unnoticed.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}

TEST_F(OpenDialogTest, SeveralDocumentsOpenInOrderAndCaseMakesTwoFiles) {
    // The files are named later as two, three, one, which is neither the order of saving nor that
    // of the alphabet, so sorting could not give the expected list.
    const std::string one = SaveDoc("one.zvx", "1"), two = SaveDoc("two.zvx", "2"), three = SaveDoc("three.zvx", "3");
    ASSERT_TRUE(OpenPaths().empty());
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SetDlgItemTextA(loop.window, kFileNameField, "\"two.zvx\" \"three.zvx\" \"one.zvx\"");
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    // The dialog starts in the current folder.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // The names typed carry no folder, so the current folder must be changed before the dialog
    // opens. It stays changed for the second opening below.
    Command(ID_FILE_OPEN);
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{two, three, one}));

    const std::string lower = SaveDoc("a.zvx", "lower"), upper = SaveDoc("A.zvx", "upper");
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SetDlgItemTextA(loop.window, kFileNameField, "\"a.zvx\" \"A.zvx\"");
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    Command(ID_FILE_OPEN);
    const std::vector<std::string> open = OpenPaths();
    // The three documents from before are still open and two are added. If case were ignored, the
    // second name would count as already open and the total would be 4.
    ASSERT_EQ(open.size(), 5u);
    EXPECT_EQ(open[3], lower);
    EXPECT_EQ(open[4], upper);
}

TEST_F(OpenDialogTest, ThePreviewInfoBrowseAndHelp) {
    const std::string sky = SaveDoc("Sky.ZVX", "Sky");
    CzvxHeader header;
    // The header is read straight from the file, so its preview can serve as the reference for
    // what the dialog shows.
    ASSERT_EQ(ReadDocumentHeader(sky.c_str(), header, FALSE, nullptr), 1);
    ASSERT_EQ(header.m_bPreview, 1);
    const CSize size = header.m_Preview.fnGetSize();
    std::string bytes;
    {
        std::ifstream in(sky, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[4] = 90;
    std::ofstream(folder + "/newer.zvx", std::ios::binary) << bytes;

    CVxOpenDlg dialog(nullptr, nullptr, frame);
    // The handler only collects most results, and they are checked after the dialog has closed.
    // The flags start at the failing value, so a step that was not reached fails its check.
    RECT shown{}, area{};
    bool shownForSky = false, shownForNewer = true;
    bool samePixels = false;
    std::string infoFile, browserPattern, afterBrowse;
    const size_t helpBefore = driver.HelpRequests().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND child = ::FindWindowExA(loop.window, nullptr, "#32770", nullptr);
        HWND preview = ::GetDlgItem(child, IDC_OPEN_PREVIEW);
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(::IsWindowVisible(preview)) << "before any name";
        // "Sky" typed is "Sky.ZVX".
        ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/Sky").c_str());
        shownForSky = ::IsWindowVisible(preview) != FALSE;
        ::GetWindowRect(preview, &shown);
        ::GetWindowRect(::GetDlgItem(child, IDC_OPEN_PREVIEW_AREA), &area);
        // With no image samePixels stays false, so a missing preview fails as well.
        if (HBUF32 image = dialog.fnGetPreviewWnd().fnGetBuf()) {
            // Three bytes per pixel with no padding between rows: an image of 10 by 4 takes 120
            // bytes. The cast makes the multiplication run in size_t.
            std::vector<BYTE> pixels(static_cast<size_t>(size.cx) * size.cy * 3);
            buf32GetMem(image, 0, 0, size.cx, size.cy, pixels.data());
            samePixels = std::equal(pixels.begin(), pixels.end(), header.m_Preview.m_pPixels);
        }
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("open-shot") + "/dialog-329-preview.png");
        // The Info button opens a modal dialog of its own, so its handler must be set before the
        // click, which returns after that dialog has closed.
        driver.OnModal([&](kn::ModalLoop& info) {
            infoFile = Text(info.window, IDC_ZVX_INFO_FILE);
            driver.Click(::GetDlgItem(info.window, IDOK));
        });
        driver.Click(::GetDlgItem(child, IDC_OPEN_INFO));
        driver.Click(::GetDlgItem(child, IDC_OPEN_HELP));
        driver.OnModal([&](kn::ModalLoop& browser) {
            char text[300] = "";
            ::SendDlgItemMessageA(browser.window, 0x0470, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            browserPattern = text;
            ::SetDlgItemTextA(browser.window, kFileNameField, sky.c_str());
            driver.Click(::GetDlgItem(browser.window, IDOK));
        });
        driver.Click(::GetDlgItem(child, IDC_OPEN_BROWSE));
        // The file picked in the browser is expected back in the name field of the Open dialog.
        afterBrowse = Text(loop.window, kFileNameField);
        ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/newer.zvx").c_str());
        // The browser has just put sky back in the name field, so this shows that a newer file
        // hides a preview and not only that none appears.
        shownForNewer = ::IsWindowVisible(preview) != FALSE;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_TRUE(shownForSky);
    EXPECT_TRUE(samePixels) << "the file's own preview";
    // At its own size, centred on its area.
    EXPECT_EQ(shown.right - shown.left, size.cx);
    EXPECT_EQ(shown.bottom - shown.top, size.cy);
    // Left plus right is twice the centre, so a difference of 1 is half a pixel. It arises when
    // the spare room is odd: a width of 50 in 101 starts at 25 and gives 100 against 101.
    EXPECT_LE(std::abs((shown.left + shown.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((shown.top + shown.bottom) - (area.top + area.bottom)), 1);
    EXPECT_FALSE(shownForNewer) << "a version-90 file";
    EXPECT_EQ(infoFile, sky);
    EXPECT_EQ(browserPattern, "*.ZVX");
    EXPECT_EQ(afterBrowse, sky);
    // Just one request came from all the clicks, so Info and Browse ask for no help.
    ASSERT_EQ(driver.HelpRequests().size(), helpBefore + 1);
    EXPECT_EQ(driver.HelpRequests().back().data, 321u);
}

// Esc while the file is expanded stops the opening: no document, no
// message, no temporary file; the same file opens without it.
TEST_F(OpenDialogTest, AStopWhileTheFileIsExpandedOpensNothingAndSaysNothing) {
    const std::string path = SaveDoc("stopped.zvx", "Stopped");
    const std::vector<std::string> before = OpenPaths();
    const size_t boxes = driver.MessageBoxes().size();
    ::PostMessageA(frame->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    // The Esc was posted, not sent, so it waits in the queue until the opening itself looks for
    // messages. It has to be there beforehand, as this call returns only when the opening is over.
    EXPECT_EQ(app->m_pTemplate->OpenDocumentFile(path.c_str()), nullptr);
    driver.PumpUntilIdle();
    EXPECT_EQ(OpenPaths(), before);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes) << driver.MessageBoxes().back().text;
    EXPECT_EQ(zvxtest::TempFolderEntries(), std::vector<std::string>{});

    // Opening the same path again shows that the Esc was used up and that the stop left nothing
    // behind to block the file.
    CDocument* doc = app->m_pTemplate->OpenDocumentFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(static_cast<CVxDoc*>(doc)->m_strSubject, "Stopped");
}

} // namespace
