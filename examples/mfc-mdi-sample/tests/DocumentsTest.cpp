// Documents of the MDI sample: titles and window numbers, saving and
// opening through the file dialogs, the question before closing, failed
// opens and saves, paths that differ only in case, and a single-document
// program.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

namespace fs = std::filesystem;

namespace {

// Each test drives the running sample with commands, closes and scripted dialog answers, then
// compares titles, documents, message boxes, the log and the bytes on disk. An answer has to be
// queued before the command that opens its dialog, because that command does not return until the
// modal loop has ended. SavedDocument is the usual start: it leaves an unmodified document with a
// file behind it, which the tests then change, close, damage or reopen. CSdiApp runs outside the
// fixture, with its own driver and application.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a directory iterator gives no fixed order. Comparing the whole list makes a stray
// temporary file show up as an extra name.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class DocumentsTest : public MdiSampleTest {
public:
    // A new document with `extra` more lines, saved under `name` in the
    // scratch folder; its path.
    std::string SavedDocument(const std::string& name, int extra = 1) {
        Command(ID_FILE_NEW);
        for (int i = 0; i < extra; ++i)
            Command(ID_TEST_ADD_LINE);
        std::string path = folder + "/" + name;
        AnswerFileDialog(path);
        Command(ID_FILE_SAVE_AS);
        return path;
    }
    // Answers the next message box with `button`, noting its text.
    void AnswerMessageBox(int button) {
        // The button is captured by value, since the handler runs after this method has returned.
        driver.OnModal([this, button](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
            driver.Click(::GetDlgItem(loop.window, button));
        });
    }
    std::string folder = kntest::ScratchFolder("docs");
};

TEST_F(DocumentsTest, NewDocumentsAndTheirWindowsAreNumbered) {
    Command(ID_FILE_NEW);
    CChildFrame* first = ActiveChild();
    Command(ID_FILE_NEW);
    CChildFrame* second = ActiveChild();
    ASSERT_NE(first, second);
    EXPECT_EQ(Text(first), "Sample1");
    EXPECT_EQ(Text(second), "Sample2");
    EXPECT_EQ(app->m_pTemplate->m_nUntitledCount, 2);

    // Window New works on the active child, so the first frame must be active again; otherwise the
    // new window would belong to Sample2.
    frame->MDIActivate(first);
    Command(ID_WINDOW_NEW);
    CChildFrame* third = ActiveChild();
    EXPECT_EQ(third->GetActiveView()->GetDocument(), first->GetActiveView()->GetDocument());
    EXPECT_EQ(Text(first), "Sample1:1");
    EXPECT_EQ(Text(third), "Sample1:2");
    EXPECT_EQ(Text(second), "Sample2");
    EXPECT_EQ(Text(frame), "MDI Sample - Sample1:2");

    // The document stays with its other window, which loses its number.
    third->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    EXPECT_EQ(ChildCount(), 2);
    EXPECT_EQ(Text(first), "Sample1");
    EXPECT_EQ(MdiLog(), std::vector<std::string>{});
}

TEST_F(DocumentsTest, SaveAsNamesTheDocumentAndOpeningItAgainActivatesItsFrame) {
    std::string path = SavedDocument("notes.smp", 2);
    CChildFrame* saved = ActiveChild();
    CTextDoc* doc = ActiveDoc();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(doc->GetTitle(), "notes.smp");
    EXPECT_EQ(Text(saved), "notes.smp");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ((*app->m_pRecentFileList)[0], CString(path.c_str()));

    // Another child takes the activation first, so that the saved frame coming back to the front
    // can be seen below.
    Command(ID_FILE_NEW);
    ASSERT_NE(ActiveChild(), saved);
    // By the application, and by File Open with the dialog.
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), doc);
    driver.PumpUntilIdle();
    EXPECT_EQ(ActiveChild(), saved);
    Command(ID_FILE_NEW);
    AnswerFileDialog(path);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(ActiveChild(), saved);
    // The saved frame and the two new ones; neither open added a frame.
    EXPECT_EQ(ChildCount(), 3);
    EXPECT_EQ(driver.MessageBoxes().size(), 0u);

    // What was saved reads back in a new document.
    doc->SetModifiedFlag(FALSE);
    saved->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    // Closing its only frame ended the document, so this open has to read the file. The pointers
    // doc and saved must not be used from here on.
    auto* reopened = static_cast<CTextDoc*>(app->OpenDocumentFile(path.c_str()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->m_lines, (std::vector<CString>{"A new document", "Line 2", "Line 3"}));
}

TEST_F(DocumentsTest, ClosingAChangedDocumentAsksOnce) {
    struct Case {
        int answer;
        bool frameGone;
        bool fileHasNewLine;
    };
    // The cases share one application, so each pass must end with no child open. The answer's
    // number goes into the file name, which gives each pass a file of its own.
    for (Case c : {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
        SCOPED_TRACE(c.answer);
        std::string path = SavedDocument("asked" + std::to_string(c.answer) + ".smp");
        // Taken after the save and before the extra line, so the bytes differ later only if
        // closing wrote the file.
        std::string before = ReadBytes(path);
        CChildFrame* child = ActiveChild();
        HWND hChild = child->m_hWnd; // the frame deletes itself with its window
        CTextDoc* doc = ActiveDoc();
        Command(ID_TEST_ADD_LINE);
        // The driver's list grows over the passes, so the count is compared with the one before
        // this close: 0 to 1, then 1 to 2.
        size_t boxes = driver.MessageBoxes().size();
        AnswerMessageBox(c.answer);
        child->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, "Save changes to " + fs::path(path).filename().string() + "?");
        // The low four bits hold the button set; the icon and default-button bits are masked off.
        EXPECT_EQ(driver.MessageBoxes().back().style & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(!::IsWindow(hChild), c.frameGone);
        EXPECT_EQ(ReadBytes(path) != before, c.fileHasNewLine);
        // Only after Cancel is the document still alive, so doc may be used in this branch alone.
        // Clearing the flag lets the second close pass without a question.
        if (!c.frameGone) {
            EXPECT_TRUE(doc->IsModified());
            doc->SetModifiedFlag(FALSE);
            child->SendMessage(WM_CLOSE);
            driver.PumpUntilIdle();
        }
        EXPECT_EQ(ChildCount(), 0);
    }
}

TEST_F(DocumentsTest, ATruncatedFileGivesTheMessageAndNoFrame) {
    std::string path = SavedDocument("cut.smp", 20);
    // The document has to be closed before its file is cut: while it is open, opening the path
    // would return it without reading the file.
    ActiveDoc()->SetModifiedFlag(FALSE);
    ActiveChild()->SendMessage(WM_CLOSE);
    Command(ID_FILE_NEW);
    CTextDoc* other = ActiveDoc();
    std::string bytes = ReadBytes(path);
    {
        // The inner scope closes the stream, so the shortened file is fully written before it is
        // opened.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    // Leaves only what the failing open logs; "doc:load" below then shows that loading had begun
    // before it failed.
    MdiLog().clear();
    EXPECT_EQ(app->OpenDocumentFile(path.c_str()), nullptr);
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, path + "\nThis file is not in a format the program can read.");
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_EQ(ActiveDoc(), other);
    EXPECT_EQ(other->m_lines, std::vector<CString>{"A new document"});
    // The half-loaded document is gone from its template too, and not merely without a frame.
    EXPECT_EQ(app->GetOpenDocumentCount(), 1);
    EXPECT_EQ(MdiLog(), std::vector<std::string>{"doc:load"});
}

TEST_F(DocumentsTest, AFailedSaveLeavesTheOldFileAndNoTemporary) {
    std::string path = SavedDocument("kept.smp", 3);
    std::string before = ReadBytes(path);
    Command(ID_TEST_ADD_LINE);
    Command(ID_TEST_ADD_LINE);
    // The document now has 1 + 3 + 2 = 6 lines, so a limit of 2 is reached in the middle of the
    // save. The member is static and outlives the document; -1 turns the failure off.
    CTextDoc::s_throwAfterLines = 2;
    Command(ID_FILE_SAVE);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Failed to save document.");
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"kept.smp"});
    EXPECT_TRUE(ActiveDoc()->IsModified());

    // Saved again once writing works, with the same permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CTextDoc::s_throwAfterLines = -1;
    Command(ID_FILE_SAVE);
    EXPECT_NE(ReadBytes(path), before);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"kept.smp"});
    // The mask keeps the nine read, write and execute bits. A save that put a freshly made file in
    // place of the old one could lose the group's read bit set above.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DocumentsTest, AReadOnlyFileIsSavedUnderANewName) {
    std::string path = SavedDocument("locked.smp");
    fs::permissions(path, fs::perms::owner_read);
    Command(ID_TEST_ADD_LINE);
    std::string other = folder + "/unlocked.smp";
    AnswerFileDialog(other);
    Command(ID_FILE_SAVE);
    // No handler left waiting means that Save really opened the file dialog and used the answer.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(ActiveDoc()->GetTitle(), "unlocked.smp");
}

TEST_F(DocumentsTest, FilesWhoseNamesDifferOnlyInCaseStayTwoDocuments) {
    // Two lines here and three in the other file, so their contents differ. The scratch folder
    // must be on a case-sensitive file system, or the second save would hit the first file.
    std::string lower = SavedDocument("a.smp", 1);
    CTextDoc* first = ActiveDoc();
    std::string upper = SavedDocument("A.smp", 2);
    CTextDoc* second = ActiveDoc();
    ASSERT_NE(first, second);
    EXPECT_EQ(app->OpenDocumentFile(lower.c_str()), first);
    EXPECT_EQ(app->OpenDocumentFile(upper.c_str()), second);
    EXPECT_EQ(ChildCount(), 2);
    // Saving one leaves the other's file alone; both stay in the list.
    std::string upperBytes = ReadBytes(upper);
    // The way from a document to its frame leads through a view. That frame must be active, as the
    // commands below go to the active child's document.
    POSITION pos = first->GetFirstViewPosition();
    frame->MDIActivate(first->GetNextView(pos)->GetParentFrame());
    Command(ID_TEST_ADD_LINE);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(upper), upperBytes);
    EXPECT_EQ((*app->m_pRecentFileList)[0], CString(lower.c_str()));
    EXPECT_EQ((*app->m_pRecentFileList)[1], CString(upper.c_str()));
}

TEST_F(DocumentsTest, UpdateAllViewsSkipsTheSenderAndTheLastViewTakesItsDocument) {
    Command(ID_FILE_NEW);
    CTextDoc* doc = ActiveDoc();
    CTextView* one = ActiveView();
    Command(ID_WINDOW_NEW);
    CTextView* two = ActiveView();
    ASSERT_NE(one, two);
    // The views may have been updated while they were made, so only the change from here counts.
    int oneBefore = one->m_nUpdates, twoBefore = two->m_nUpdates;
    doc->UpdateAllViews(one, 7);
    EXPECT_EQ(one->m_nUpdates, oneBefore);
    EXPECT_EQ(two->m_nUpdates, twoBefore + 1);

    // A view moved to another document; the document left without views goes.
    Command(ID_FILE_NEW);
    CTextView* three = ActiveView();
    // This was the document's only view, so the document closes with its removal and the count
    // falls from 2 to 1. The view itself lives on, without a document.
    three->GetDocument()->RemoveView(three);
    EXPECT_EQ(app->GetOpenDocumentCount(), 1);
    doc->AddView(three);
    EXPECT_EQ(three->GetDocument(), doc);
    int views = 0;
    // GetNextView moves pos on by reference, and pos becomes null after the last view.
    for (POSITION pos = doc->GetFirstViewPosition(); pos; doc->GetNextView(pos))
        ++views;
    EXPECT_EQ(views, 3);
}

// A single-document program over the same document and view: New asks to
// save and then reuses the document and its frame.
class CSdiApp : public CWinApp {
public:
    CSdiApp() : CWinApp("SDI Sample") {}
    BOOL InitInstance() override {
        // The application owns the template from here and deletes it.
        AddDocTemplate(new CSingleDocTemplate(IDR_TEXTTYPE, RUNTIME_CLASS(CTextDoc), RUNTIME_CLASS(CFrameWnd),
                                              RUNTIME_CLASS(CTextView)));
        // The first New creates the document and the frame; without a main window the start counts
        // as failed.
        OnFileNew();
        return m_pMainWnd != nullptr;
    }
    DECLARE_MESSAGE_MAP()
};

// CWinApp has the New handler but no map entry for it, so the program has to connect the command
// itself.
BEGIN_MESSAGE_MAP(CSdiApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
END_MESSAGE_MAP()

TEST(SingleDocumentTest, ASecondNewReusesTheDocumentAndFrameAfterAsking) {
    // The order matters at the end: the run goes first, then the application, then the driver that
    // both worked with.
    kn::TestDriver driver;
    CSdiApp app;
    kn::AppTestRun run(driver, app);
    ASSERT_TRUE(run.Start());
    auto* pFrame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    auto* pDoc = static_cast<CTextDoc*>(pFrame->GetActiveDocument());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), "Sample");
    // The document's name comes first in a single-document frame.
    EXPECT_EQ(MdiSampleTest::Text(pFrame), "Sample");
    pFrame->SetTitle("SDI Sample");
    pFrame->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(MdiSampleTest::Text(pFrame), "Sample - SDI Sample");
    pFrame->SendMessage(WM_COMMAND, ID_TEST_ADD_LINE);
    ASSERT_EQ(pDoc->m_lines.size(), 2u);

    // Capturing by reference is fine here, as the handler runs inside the SendMessage below while
    // the locals still exist.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDNO)); });
    pFrame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Save changes to Sample?");
    // The same frame and document as before, with the lines back to a new document's single one.
    EXPECT_EQ(app.m_pMainWnd, pFrame);
    EXPECT_EQ(pFrame->GetActiveDocument(), pDoc);
    EXPECT_EQ(pDoc->m_lines, std::vector<CString>{"A new document"});
    EXPECT_FALSE(pDoc->IsModified());

    // Cancel keeps the changes.
    pFrame->SendMessage(WM_COMMAND, ID_TEST_ADD_LINE);
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    pFrame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    EXPECT_EQ(pDoc->m_lines.size(), 2u);
    // Otherwise the end of the run would meet a changed document and ask again.
    pDoc->SetModifiedFlag(FALSE);
}

TEST_F(DocumentsTest, TheShellFileTypesLandInTheClassesRoot) {
    auto value = [](const std::string& key) {
        char text[512] = {0};
        LONG size = sizeof text;
        if (::RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != ERROR_SUCCESS)
            return std::string("<none>");
        return std::string(text);
    };
    char program[MAX_PATH] = {0};
    ::GetModuleFileName(nullptr, program, sizeof program);
    EXPECT_EQ(value(".smp"), "Kinovia.SampleText");
    EXPECT_EQ(value("Kinovia.SampleText"), "Sample Text");
    // Both parts are quoted so that paths with spaces stay single arguments.
    EXPECT_EQ(value("Kinovia.SampleText\\shell\\open\\command"), "\"" + std::string(program) + "\" \"%1\"");
    EXPECT_EQ(value("Kinovia.SampleText\\DefaultIcon"), std::string(program) + ",1");
    EXPECT_EQ(value("Kinovia.SampleText\\shell\\print\\command"), "<none>");
    // The extension and the type's key must both go.
    app->UnregisterShellFileTypes();
    EXPECT_EQ(value(".smp"), "<none>");
    EXPECT_EQ(value("Kinovia.SampleText"), "<none>");
}
