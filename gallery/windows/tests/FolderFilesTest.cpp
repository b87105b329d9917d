// Saving folders as gallery files and loading them, through the gallery
// file dialog.

#include "gallery/windows/tests/WindowFixture.h"

#include <sys/stat.h>

#include "gallery/windows/GalleryFileDlg.h"
#include "gallery/windows/GalleryWindowIds.h"

using namespace galwin;

namespace {

// Runs the tree's folder Save and Load commands through the modal gallery file dialog and checks
// the files, folders and message boxes that result. Each test queues its dialog answer first,
// because the command that follows opens the dialog and does not come back until it is closed.
// Only after pumping messages does a test look at the disk, the gallery or the collected message
// boxes. The last test opens the dialog object directly and reads its header panel while the
// window still exists.
constexpr int kFileNameBox = 0x480;

// Searches depth first: a child's own id is tested before its descendants, and the first match in
// window order wins. GetDlgItem sees direct children only, so this is what reaches text boxes in a
// nested panel. Null when no window below the root has the id.
HWND FindControl(HWND root, int id) {
    for (HWND h = ::GetWindow(root, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(h) == id)
            return h;
        if (HWND inner = FindControl(h, id))
            return inner;
    }
    return nullptr;
}

// Returns at most 255 characters, since longer text is cut to fit the buffer. The buffer starts
// zeroed, so a call that writes nothing gives an empty string.
std::string Text(HWND h) {
    char buffer[256] = {0};
    ::GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST(FolderFiles, SavePathTakesTheFilterExtension) {
    CString filter = "Gallery Files (*.gal)|*.gal|All Files (*.*)|*.*||";
    struct Case {
        const char* chosen;
        int index;
        const char* path;
    } cases[] = {
        {"/tmp/a", 1, "/tmp/a.gal"}, {"/tmp/a.GAL", 1, "/tmp/a.GAL"}, {"/tmp/a.gal", 1, "/tmp/a.gal"},
        {"/tmp/a", 2, "/tmp/a"},     {"/tmp/a.txt", 2, "/tmp/a.txt"},
    };
    // The index counts filter pairs from 1. With 1 (*.gal) "/tmp/a" gains ".gal", while
    // "/tmp/a.GAL" is left alone because the extension is compared without case. With 2 (*.*)
    // there is no extension to add and the path comes back as chosen.
    for (const Case& c : cases)
        EXPECT_STREQ(CZTreeView::SaveFolderPath(c.chosen, filter, c.index, 2), c.path) << c.chosen;
}

class FolderFileTest : public WindowTest {
public:
    // The returned handle is the CZGallery pointer as an integer, and the tests cast it back.
    // Clips is selected last, once the window exists, so that Save and Load act on it.
    unsigned long Build() {
        unsigned long g = NewGallery("files");
        CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
        CreateFolder(g, "Other", 0xFFFFFFFF, 0x9DAE7, 0);
        AddItems(g, "Clips", {"one", "two"});
        SetCurrentGallery(g, "Clips");
        MakeWindow();
        SelectFolder(g, "Clips");
        return g;
    }
    // Answers the file dialog with a name (and panel texts), then OK.
    void Answer(const std::string& name, const char* subject = nullptr, const char* description = nullptr,
                bool thenCancel = false) {
        // Captures by copy, because the handler runs inside the dialog's modal loop after Answer
        // has returned. For subject and description only the pointers are copied, so their text
        // must outlive the dialog; the callers pass literals.
        driver.OnModal([=, this](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            ::SetWindowTextA(FindControl(dlg, kFileNameBox), name.c_str());
            if (subject)
                ::SetWindowTextA(FindControl(dlg, IDC_HW_SUBJECT), subject);
            if (description)
                ::SetWindowTextA(FindControl(dlg, IDC_HW_DESCRIPTION), description);
            driver.Click(::GetDlgItem(dlg, IDOK));
            // A refused name leaves the dialog open, and its modal loop would then never end.
            // IsWindow skips the Cancel when OK has already closed the dialog.
            if (thenCancel && ::IsWindow(dlg))
                driver.Click(::GetDlgItem(dlg, IDCANCEL));
        });
    }
};

TEST_F(FolderFileTest, SaveThenLoadUnderTheSameParent) {
    unsigned long g = Build();
    std::string saved = kntest::ScratchFolder() + "/clips";
    Answer(saved, "Holiday", "Two clips");
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_SAVE);
    driver.PumpUntilIdle();
    std::string file = saved + ".gal";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0) << "\".gal\" was appended";
    // The look inside the file depends on an external tool, and is skipped where that tool is not
    // installed.
    if (kntest::HaveTool("gsf")) {
        std::string out;
        EXPECT_EQ(kntest::RunTool({"gsf", "list", file}, &out), 0);
        EXPECT_NE(out.find("zHoardTree"), std::string::npos) << out;
    }
    // The saved folder stays where it is.
    CZGallery* gallery = reinterpret_cast<CZGallery*>(g);
    EXPECT_NE(gallery->GetFolderByName(CString("Clips")), nullptr);
    // The new file is a gallery of its own, with the typed subject.
    CZFolder header;
    ASSERT_TRUE(header.ReadHeader(file.c_str()));
    // Closes the storage before LoadGallery opens the same file.
    header.CloseFileStorage();
    EXPECT_STREQ(header.GetSubject(), "Holiday");
    EXPECT_STREQ(header.GetDescription(), "Two clips");
    unsigned long other = LoadGallery(file.c_str());
    ASSERT_NE(other, 0u);

    // Loading it under the gallery root, beside the folder of the same name.
    SetCurrentGallery(g, "");
    SelectFolder(g, "");
    Answer(file);
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_LOAD);
    driver.PumpUntilIdle();
    ASSERT_FALSE(driver.MessageBoxes().empty());
    // The root already holds a Clips, so the loaded folder takes the name with the first number,
    // Clips1, and the user is told.
    EXPECT_EQ(driver.MessageBoxes().back().text, "Renaming the folder Clips  (file) as Clips1.");
    CZFolder* loaded = gallery->GetFolderByName(CString("Clips1"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetItemArray(), nullptr);
    EXPECT_EQ(loaded->GetItemArray()->GetSize(), 2);
    EXPECT_TRUE(loaded->GetFilePath().IsEmpty()) << "an ordinary folder now";
}

TEST_F(FolderFileTest, ReadOnlyAndExistingFiles) {
    unsigned long g = Build();
    (void)g;
    // A write-protected gallery file.
    std::string locked = kntest::ScratchFolder() + "/locked.gal";
    unsigned long made = CreateGallery("Locked", locked.c_str(), 0xFFFFFFFF, 0x9DAE7, 0);
    ASSERT_NE(made, 0u);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);

    // Opening refuses it with 41991 and the path, and stays open.
    Answer(locked, nullptr, nullptr, true);
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_LOAD);
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Cannot open the file " + locked + ".");

    // Saving over it asks first, then refuses it as write-protected.
    Answer(locked, nullptr, nullptr, true);
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_SAVE);
    driver.PumpUntilIdle();
    // The boxes add up over the whole test: one from the refused load, then the overwrite question
    // and the refusal from the save. The refusal can only follow if the question was answered with
    // yes.
    ASSERT_EQ(driver.MessageBoxes().size(), 3u);
    EXPECT_EQ(driver.MessageBoxes()[1].text, "File already exists. Do you want to overwrite it?");
    EXPECT_EQ(driver.MessageBoxes()[2].text, "Cannot save this file. It may be write-protected.");
    chmod(locked.c_str(), 0644);
}

TEST_F(FolderFileTest, PanelShowsTheHeader) {
    unsigned long g = Build();
    std::string file = kntest::ScratchFolder() + "/described.gal";
    unsigned long made = CreateGallery("Described", file.c_str(), 0xFFFFFFFF, 0x9DAE7, 0);
    ASSERT_NE(made, 0u);
    CZGallery* described = reinterpret_cast<CZGallery*>(made);
    described->GetSubject() = "A subject";
    described->GetDescription() = "A description";
    // The two assignments above write straight through references, so the gallery is marked as
    // modified by hand before it is saved.
    described->SetModified(1);
    ASSERT_EQ(SaveGalleryFile(described, nullptr), 1);
    CGalleryFileDlg dlg(reinterpret_cast<CZGallery*>(g), TRUE, nullptr, nullptr, 0,
                        "Gallery Files (*.gal)|*.gal||", nullptr);
    std::string subject, description;
    // Stays at -1 if the handler never runs, so a dialog that fails to open fails the test.
    int acceptable = -1;
    // Capturing by reference works here because DoModal runs the handler before it returns. The
    // panel texts must be read now, as the controls are gone once the dialog closes.
    driver.OnModal([&](kn::ModalLoop& loop) {
        acceptable = dlg.ReadHeader(file.c_str());
        subject = Text(FindControl(loop.window, IDC_HW_SUBJECT));
        description = Text(FindControl(loop.window, IDC_HW_DESCRIPTION));
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    dlg.DoModal();
    EXPECT_EQ(acceptable, 1);
    EXPECT_EQ(subject, "A subject");
    EXPECT_EQ(description, "A description");
}
