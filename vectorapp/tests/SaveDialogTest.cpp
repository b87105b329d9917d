// The Save As dialog: the name typed (extension by filter, a file open in
// another window, a read-only file, replacing), subject and description,
// and the file tests behind it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>

#include "gallery/core/CZGallery.h"
#include "platform/user/controls/TreeView.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/VxSaveDlg.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// edt1, the id the common file dialogs give their name field (0x0480 in dlgs.h).
constexpr int kFileNameField = 1152;

// The tests that run the dialog drive it through handlers queued on the driver beforehand, because
// fnDoModal returns only once a handler has closed it. Whatever a test wants to see of the
// controls is copied out inside the handler, as the windows are gone afterwards.
class SaveDialogTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        folder = kntest::ScratchFolder("save");
    }
    std::string Make(const std::string& name, const char* text = "old") {
        const std::string path = folder + "/" + name;
        // The stream is a temporary closed at the end of this statement, so the file is complete
        // when the path is returned. A file of that name is overwritten.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The document only takes the path and nothing is read from disk, so the file need not exist.
    // FALSE keeps the path out of the recent files. Null is returned when no document could be
    // made.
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
            // Queued before OK is clicked, since the click does not return until the questions it
            // raises are answered.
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
        // An answer left over means a question that was expected but never asked.
        EXPECT_EQ(driver.PendingHandlers(), 0u);
        return answer;
    }
    std::string folder;
};

TEST_F(SaveDialogTest, TheNameTypedIsCheckedBeforeTheDialogCloses) {
    const std::string existing = Make("exists.ZVX");
    const std::string readOnly = Make("locked.ZVX");
    ::chmod(readOnly.c_str(), 0444);
    // Two files differing only in case, which needs a file system that tells case apart. Only the
    // lower-case one is open in a document, so typing the other must lead to the replace question
    // instead.
    const std::string lower = Make("open.zvx");
    Make("OPEN.zvx");
    ASSERT_NE(OpenDoc(lower), nullptr);
    const std::string exists = "File (" + existing + ") already exists. Replace?";
    struct Case {
        const char* name;
        std::string typed;
        // Counted from 1 as in OPENFILENAME: 1 is the document filter, which adds .ZVX, and 2
        // takes all files.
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
        // A refused name ends as IDCANCEL because Save then closes the dialog with Cancel.
        EXPECT_EQ(answer, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted) {
            EXPECT_EQ(std::string(dialog.fnGetSavePath()), c.path);
        }
        // Only the boxes shown since this case began are compared, so an unexpected extra one
        // fails it too.
        std::vector<std::string> shown;
        for (size_t i = before; i < driver.MessageBoxes().size(); ++i)
            shown.push_back(driver.MessageBoxes()[i].text);
        EXPECT_EQ(shown, c.boxes);
    }
    ::chmod(readOnly.c_str(), 0644);
}

TEST_F(SaveDialogTest, SubjectDescriptionAndTheLibraryChoiceComeBack) {
    // Off at the start, so the click on the check box turns it on and the 1 at the end must come
    // from the dialog.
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
        // An edit control's length limit holds for typing but not for text set by SetDlgItemText,
        // so the 300 characters have to come in as keys.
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
    // All other bytes match a file that was just read without trouble, so the refusal can only be
    // due to the version.
    bytes[4] = 90; // the version after the signature
    const std::string newer = Make("newer.zvx", "");
    // Written again here because the document's bytes may contain zeros, and Make takes a C string
    // that ends at the first one.
    std::ofstream(newer, std::ios::binary) << bytes;
    CzvxHeader none;
    EXPECT_EQ(ReadDocumentHeader(newer.c_str(), none, TRUE, nullptr), 0);
    EXPECT_EQ(ReadDocumentHeader(Make("text.zvx", "not a document").c_str(), none, FALSE, nullptr), 0);
    EXPECT_EQ(ReadDocumentHeader((folder + "/missing.zvx").c_str(), none, FALSE, nullptr), 0);

    EXPECT_EQ(IsExistingFile(saved.c_str()), 1);
    EXPECT_EQ(IsExistingFile(folder.c_str()), 0);
    EXPECT_EQ(IsExistingFile((folder + "/missing").c_str()), 0);
    // The document passed in is left out of the search; with null every open document counts, so
    // the same path is found.
    EXPECT_EQ(IsOpenInOtherDoc(doc->GetPathName(), doc, FALSE, nullptr), 0) << "its own path";
    EXPECT_EQ(IsOpenInOtherDoc(doc->GetPathName(), nullptr, FALSE, nullptr), 1);
}

} // namespace

namespace {

// The Explorer dialog's child from the program's template.
HWND ChildOf(HWND dialog) {
    return ::FindWindowExA(dialog, nullptr, "#32770", nullptr);
}

// Picks a folder of the production library in its target-folder dialog.
void ChooseLibraryFolder(kn::TestDriver& driver, const kn::ModalLoop& target, const std::string& name) {
    // Lets the dialog finish its waiting work, so the tree is filled before it is read.
    driver.PumpUntilIdle();
    HWND tree = ::FindWindowExA(target.window, nullptr, "SysTreeView32", nullptr);
    ASSERT_NE(tree, nullptr);
    auto next = [&](HTREEITEM i, WPARAM how) {
        return reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
    };
    // Every item is expanded before moving on, which makes its children visible, so the next
    // visible item runs through the whole tree in display order. The walk goes on after a match,
    // and of two folders with the same name the last one stays selected.
    for (HTREEITEM i = next(nullptr, TVGN_ROOT); i; i = next(i, TVGN_NEXTVISIBLE)) {
        ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(i));
        char text[64] = {0};
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = i;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (name == text)
            ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i));
    }
    driver.Click(::GetDlgItem(target.window, IDOK));
}

// One filed document as the tests compare it; the defaulted equality covers all four fields, so a
// whole folder can be checked in one expectation.
struct Filed {
    std::string name, file, description;
    uint32_t firstPixel; // of the thumbnail's bottom row, 0x00RRGGBB
    bool operator==(const Filed&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Filed& f) {
    return out << "{" << f.name << ", " << f.file << ", " << f.description << ", " << std::hex << f.firstPixel << "}";
}

// The documents filed in a folder of the production library.
std::vector<Filed> FiledIn(const char* folderName) {
    // Stays empty when the library cannot be opened or the folder is missing, so callers see that
    // as nothing filed.
    std::vector<Filed> filed;
    CZGallery library;
    if (library.OpenFile(std::string(GetLibraryPath()).c_str(), 0) != 1)
        return filed;
    if (CZFolder* folder = library.GetFolderByName(CString(folderName)))
        for (INT_PTR i = 0; folder->GetItemArray() && i < folder->GetItemArray()->GetSize(); ++i) {
            CZItem* item = folder->GetItemArray()->GetAt(i);
            item->TryLoadBB();
            // The seed is the item the tests add only to create the folder; 0x2000 is the type it
            // shares with a filed document.
            if (item->GetItemType() != 0x2000 || item->GetItemName() == "seed")
                continue;
            const auto* dib = static_cast<const BYTE*>(item->GetCache());
            // The cache holds a 40-byte bitmap header and then the pixels, three bytes each in the
            // order blue, green, red. Byte 42 is therefore the red of the first pixel, and white
            // gives 0xFFFFFF. A missing or short cache gives 0xFFFFFFFF, which no 24-bit colour
            // can equal.
            const uint32_t pixel = dib && item->GetCacheSize() > 43
                                       ? (uint32_t(dib[42]) << 16) | (uint32_t(dib[41]) << 8) | dib[40]
                                       : 0xFFFFFFFFu;
            filed.push_back({item->GetItemName().GetString(), item->GetFileName().GetString(),
                             item->GetDescription().GetString(), pixel});
        }
    library.CloseStorage(1);
    library.SetDeleteFlag();
    return filed;
}

// An 80 x 60 image of one colour.
HBUF32 Plain(BYTE r, BYTE g, BYTE b) {
    // Red first, the order in which buf32GetMem hands pixels back in the tests below.
    const BYTE rgb[3] = {r, g, b};
    HBUF32 image = nullptr;
    buf32Alloc(&image, 24, 80, 60, 1, rgb);
    return image;
}

// The dialog itself enters a folder typed with blanks after it, so the
// check is asked directly while the dialog is open.
struct NameCheck : CVxSaveDlg {
    NameCheck(CWnd* parent) : CVxSaveDlg(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, parent) {}
    // OnFileNameOK is protected in CFileDialog, so this wrapper opens it to the test. A nonzero
    // answer means the name is refused and the dialog stays open.
    BOOL Check() { return OnFileNameOK(); }
};

TEST_F(SaveDialogTest, AnEmptyNameIsRefusedWithThePath) {
    for (const char* typed : {"   ", " \t "}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        NameCheck dialog(frame);
        const size_t before = driver.MessageBoxes().size();
        BOOL refused = FALSE;
        HWND focus = nullptr, field = nullptr;
        driver.OnModal([&](kn::ModalLoop& loop) {
            field = ::GetDlgItem(loop.window, kFileNameField);
            ::SetWindowTextA(field, (folder + "/" + typed).c_str());
            // Check shows its message box before it returns, so the handler that closes the box
            // must be waiting first.
            driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDOK)); });
            refused = dialog.Check();
            // Read before Cancel, since closing the dialog moves the focus away.
            focus = ::GetFocus();
            driver.Click(::GetDlgItem(loop.window, IDCANCEL));
        });
        EXPECT_EQ(dialog.fnDoModal(nullptr), IDCANCEL);
        EXPECT_TRUE(refused);
        EXPECT_EQ(focus, field) << "the name to be typed again";
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        const std::string text = driver.MessageBoxes().back().text;
        // The message is the path, a line break and then the fixed text. The path part is only
        // checked to begin with the folder, which is what rfind from position 0 tests.
        EXPECT_EQ(text.substr(text.find('\n')), "\nThis path does not exist.\nPlease check and try again.");
        EXPECT_EQ(text.rfind(folder, 0), 0u) << text;
        EXPECT_EQ(driver.MessageBoxes().back().caption, "Vectoria");
    }
}

TEST_F(SaveDialogTest, ThePreviewIsTheCurrentFrameAndSelectPicksAnother) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // -1 stands for a hook that never ran or got no objects; a new document must give 0.
    int objectsGiven = -1;
    // Takes the place of the dialog behind Select: it answers OK with a plain red image, which is
    // easy to tell from the document's own frame.
    CVxSaveDlg::s_fnSelectPreview = [&](CWnd*, CVxDoc* d, CvxObjs* objs, CBuf& thumb) {
        EXPECT_EQ(d, doc);
        objectsGiven = objs ? objs->fnGetObjNo() : -1;
        thumb = Plain(255, 0, 0);
        return static_cast<INT_PTR>(IDOK);
    };
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    RECT shown{}, box{};
    bool selectOffered = false;
    uint32_t before = 0, after = 0, renderedPixel = 1;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND child = ChildOf(loop.window);
        ASSERT_NE(child, nullptr);
        // 1625 is the preview window, which does not exist when the preview was aborted, as a
        // later test checks.
        HWND preview = ::GetDlgItem(child, 1625);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(::IsWindowVisible(preview));
        ::GetWindowRect(preview, &shown);
        ::GetWindowRect(::GetDlgItem(child, IDC_SAVE_PREVIEW), &box);
        HWND select = ::GetDlgItem(child, IDC_SAVE_SELECT);
        selectOffered = ::IsWindowVisible(select) && ::IsWindowEnabled(select);
        before = driver.Snapshot(preview).Pixel(40, 30);
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("save-shot") + "/dialog-330-preview.png");
        CBuf rendered;
        // The caller frees the buffer it gets here, and the dialog can still show and hand out its
        // preview afterwards.
        ASSERT_EQ(dialog.fnGetPreviewBuf(rendered), 1);
        BYTE rgb[3] = {};
        buf32GetMem(rendered, 40, 30, 1, 1, rgb);
        renderedPixel = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
        rendered.bufFree();
        driver.Click(select);
        after = driver.Snapshot(preview).Pixel(40, 30);
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(dialog.fnDoModal(doc), IDCANCEL);
    // The hook is static and refers to this test's locals, so it must not outlive them; null also
    // gives the next dialog the real Select again.
    CVxSaveDlg::s_fnSelectPreview = nullptr;
    EXPECT_TRUE(dialog.fnIsPreviewRendered());
    EXPECT_TRUE(selectOffered);
    // 320 x 240 gives an 80 x 60 preview, centred on its box.
    EXPECT_EQ(shown.right - shown.left, 80);
    EXPECT_EQ(shown.bottom - shown.top, 60);
    // Left plus right is twice the centre, so a difference of 1 allows for half a pixel when the
    // box has an odd size.
    EXPECT_LE(std::abs((shown.left + shown.right) - (box.left + box.right)), 1);
    EXPECT_LE(std::abs((shown.top + shown.bottom) - (box.top + box.bottom)), 1);
    EXPECT_EQ(before, renderedPixel) << "the document's frame";
    EXPECT_EQ(after, 0xFF0000u) << "the frame Select chose";
    EXPECT_EQ(objectsGiven, 0);
    CBuf kept;
    // The chosen image is still there after Cancel, because it is kept in the dialog object and
    // not in its window.
    ASSERT_EQ(dialog.fnGetPreviewBuf(kept), 1);
    BYTE rgb[3] = {};
    buf32GetMem(kept, 0, 0, 1, 1, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    kept.bufFree();
}

TEST_F(SaveDialogTest, SelectRunsSelectPreviewImageOverTheDocument) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    std::string caption;
    driver.OnModal([&](kn::ModalLoop& loop) {
        // No hook is set here, so Select opens its real dialog, and the handler for it must be
        // queued before the click.
        driver.OnModal([&](kn::ModalLoop& select) {
            driver.PumpUntilIdle();
            char text[100] = "";
            ::GetWindowTextA(select.window, text, sizeof text);
            caption = text;
            driver.Click(::GetDlgItem(select.window, IDOK));
        });
        driver.Click(::GetDlgItem(ChildOf(loop.window), IDC_SAVE_SELECT));
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(dialog.fnDoModal(doc), IDCANCEL);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_EQ(caption, "Select Preview Image");
    // Frame 0's thumbnail took the preview's place.
    CBuf kept;
    ASSERT_EQ(dialog.fnGetPreviewBuf(kept), 1);
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(kept, &w, &h, &bytes);
    EXPECT_EQ(CSize(w, h), CSize(80, 60));
    kept.bufFree();
}

TEST_F(SaveDialogTest, AnAbortedPreviewIsWhiteWithoutSelect) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    // Set to the opposite of what is expected, so a handler that does not run fails the test.
    bool previewMade = true, selectShown = true;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND child = ChildOf(loop.window);
        previewMade = ::GetDlgItem(child, 1625) != nullptr;
        selectShown = ::IsWindowVisible(::GetDlgItem(child, IDC_SAVE_SELECT)) != FALSE;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    // Esc waiting while the preview is prepared stops it.
    frame->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(dialog.fnDoModal(doc), IDCANCEL);
    EXPECT_FALSE(dialog.fnIsPreviewRendered());
    EXPECT_FALSE(previewMade);
    EXPECT_FALSE(selectShown);
    CBuf kept;
    ASSERT_EQ(dialog.fnGetPreviewBuf(kept), 1);
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(kept, &w, &h, &bytes);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    // Three bytes a pixel make 14400 bytes, and the image is white only if each one is 255.
    std::vector<BYTE> pixels(80 * 60 * 3);
    buf32GetMem(kept, 0, 0, 80, 60, pixels.data());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), BYTE(255)), static_cast<ptrdiff_t>(pixels.size()));
    kept.bufFree();
}

TEST_F(SaveDialogTest, LibraryPicksTheFolderAndSelectRebuildsTheItem) {
    // The seed brings the Docs folder into being, as the library dialog can only pick a folder
    // that exists.
    CZItem* seed[1] = {new CZItem("seed")};
    seed[0]->SetItemType(0x2000);
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "\\Docs"), 1);
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // Both are cleared so that the tick and the path found later are the dialog's doing.
    VxUIConfig().m_bEnableSaveToLib = 0;
    VxUIConfig().m_strHWLibPath = "";
    CVxSaveDlg::s_fnSelectPreview = [&](CWnd*, CVxDoc*, CvxObjs*, CBuf& thumb) {
        thumb = Plain(0, 0, 255);
        return static_cast<INT_PTR>(IDOK);
    };
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    std::string folderShown;
    bool checked = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND child = ChildOf(loop.window);
        ::SetDlgItemTextA(child, IDC_SAVE_DESCRIPTION, "Night sky");
        driver.OnModal([&](kn::ModalLoop& target) { ChooseLibraryFolder(driver, target, "Docs"); });
        driver.Click(::GetDlgItem(child, IDC_SAVE_LIBRARY));
        char text[300] = "";
        ::GetDlgItemTextA(child, IDC_SAVE_LIBFOLDER, text, sizeof text);
        folderShown = text;
        // Choosing a folder ticks the library box by itself; nothing here clicks it.
        checked = ::IsDlgButtonChecked(child, IDC_SAVE_TO_LIBRARY) == BST_CHECKED;
        // Pressed after the folder is chosen, so the item has to follow a later change of the
        // preview.
        driver.Click(::GetDlgItem(child, IDC_SAVE_SELECT));
        ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/night").c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(dialog.fnDoModal(doc), IDOK);
    CVxSaveDlg::s_fnSelectPreview = nullptr;
    EXPECT_EQ(folderShown, std::string(GetLibraryFolderName()) + "\\Docs");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dialog.fnIsSaveToLibrary());
    EXPECT_EQ(std::string(dialog.fnGetLibraryFolder()), "\\Docs");
    EXPECT_EQ(std::string(VxUIConfig().m_strHWLibPath), "\\Docs") << "offered next time";
    // Detaching hands the item over to the caller, so the unique_ptr deletes it.
    std::unique_ptr<CZItem> item(dialog.fnDetachLibraryItem());
    ASSERT_NE(item, nullptr);
    // Not yet the file's name: an item filed by Save As in the next test carries moon.ZVX instead.
    EXPECT_EQ(std::string(item->GetItemName()), "&f");
    EXPECT_EQ(std::string(item->GetDescription()), "Night sky");
    // Rebuilt from the frame Select chose: blue.
    const auto* dib = static_cast<const BYTE*>(item->GetCache());
    ASSERT_GT(item->GetCacheSize(), 43u);
    EXPECT_EQ(dib[40], 255);
    EXPECT_EQ(dib[42], 0);

    // Once the folder is gone from the library, it is not offered.
    VxUIConfig().m_strHWLibPath = "\\Gone";
    // The stored path names a folder the library lacks, so the dialog falls back to the library's
    // bare name and an empty folder.
    CVxSaveDlg again(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[300] = "";
        ::GetDlgItemTextA(ChildOf(loop.window), IDC_SAVE_LIBFOLDER, text, sizeof text);
        folderShown = text;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    again.fnDoModal(nullptr);
    EXPECT_EQ(folderShown, std::string(GetLibraryFolderName()));
    EXPECT_TRUE(again.fnGetLibraryFolder().IsEmpty());
}

TEST_F(SaveDialogTest, SaveAsFilesTheDocumentInTheLibraryFolder) {
    CZItem* seed[1] = {new CZItem("seed")};
    seed[0]->SetItemType(0x2000);
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "\\Docs"), 1);
    // Set in advance, so the dialog opens with the library box ticked and the folder chosen, and
    // the test need not touch either.
    VxUIConfig().m_bEnableSaveToLib = 1;
    VxUIConfig().m_strHWLibPath = "\\Docs";
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    // The description is left untouched in the dialog, so it must travel from the document through
    // the dialog to the library item, while the subject goes from the dialog to the document.
    doc->m_strDescription = "From the document";
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SetDlgItemTextA(ChildOf(loop.window), IDC_SAVE_SUBJECT, "Moon");
        ::SetDlgItemTextA(loop.window, kFileNameField, (folder + "/moon").c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    Command(ID_FILE_SAVE_AS);
    const std::string path = folder + "/moon.ZVX";
    EXPECT_EQ(std::string(doc->GetPathName()), path);
    EXPECT_EQ(std::string(doc->m_strSubject), "Moon");
    // One entry only, which also shows that the document was not filed twice. The white pixel is
    // the empty frame of the new document.
    EXPECT_EQ(FiledIn("Docs"), (std::vector<Filed>{{"moon.ZVX", path, "From the document", 0xFFFFFFu}}));
    // The file holds the dialog's preview.
    CzvxHeader header;
    ASSERT_EQ(ReadDocumentHeader(path.c_str(), header, FALSE, nullptr), 1);
    EXPECT_EQ(header.m_bPreview, 1);
    EXPECT_EQ(header.m_Preview.fnGetSize(), CSize(80, 60));
}

TEST_F(SaveDialogTest, BrowsePutsTheChosenNameInTheField) {
    CVxSaveDlg dialog(FALSE, nullptr, "", OFN_HIDEREADONLY, nullptr, frame);
    std::string field, startedWith;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.OnModal([&](kn::ModalLoop& browser) {
            // 0x0470 is cmb1, the file type list of the common dialogs; its first entry should be
            // the pattern of the document filter.
            char text[300] = "";
            ::SendDlgItemMessageA(browser.window, 0x0470, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            startedWith = text;
            ::SetDlgItemTextA(browser.window, kFileNameField, (folder + "/picked.zvx").c_str());
            driver.Click(::GetDlgItem(browser.window, IDOK));
        });
        driver.Click(::GetDlgItem(ChildOf(loop.window), IDC_SAVE_BROWSE));
        char text[300] = "";
        ::GetDlgItemTextA(loop.window, kFileNameField, text, sizeof text);
        field = text;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    dialog.fnDoModal(nullptr);
    EXPECT_EQ(field, folder + "/picked.zvx");
    EXPECT_EQ(startedWith, "*.ZVX") << "the document filter's pattern";
}

} // namespace
