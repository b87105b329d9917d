// Resources along the module chain, the class library's own resources, and
// a library with a module state of its own.

#include <string>

#include "platform/kernel/Modules.h"
#include "platform/mfc/tests/SampleFixture.h"
#include "tests/TestSupport.h"

namespace {

// Full path of a test library in the mfc_plugins folder beside the test programs.
std::string PluginPath(const char* name) {
    return kntest::TestBinFolder() + "/mfc_plugins/" + name;
}

constexpr UINT kExtensionDialog = 300;
constexpr UINT kExtensionCursor = 301;

// Creates a dialog from the template and returns its caption, or "(none)" if creation fails.
// Modules may hold different templates under one id, so the caption tells whose template was
// found. The text is copied into the result before the local CString goes away.
std::string CaptionOfModeless(UINT nIDTemplate, CWnd* pParent) {
    CDialog dlg;
    if (!dlg.Create(nIDTemplate, pParent))
        return "(none)";
    CString caption;
    dlg.GetWindowText(caption);
    dlg.DestroyWindow();
    return static_cast<LPCSTR>(caption);
}

} // namespace

class ModuleResourcesTest : public SampleTest {};

TEST_F(ModuleResourcesTest, AnExtensionLoadedAfterTheProgramSuppliesATemplateAStringAndACursor) {
    // Neither resource exists yet. The same two checks are repeated after FreeLibrary, which ties
    // both resources to the time the extension is loaded.
    EXPECT_EQ(CaptionOfModeless(kExtensionDialog, frame), "(none)");
    EXPECT_EQ(app->LoadCursor(kExtensionCursor), nullptr);

    HMODULE ext = LoadLibrary(PluginPath("mfc_test_extension.so").c_str());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(kExtensionDialog), RT_DIALOG), ext);
    EXPECT_EQ(CaptionOfModeless(kExtensionDialog, frame), "From the extension");
    CString s;
    EXPECT_TRUE(s.LoadString(200));
    EXPECT_STREQ(s, "from the extension");
    EXPECT_NE(app->LoadCursor(kExtensionCursor), nullptr);
    // The program's own string of the same id comes first, unless the
    // resource handle says otherwise.
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(s, "program string");
    // From here the extension is searched first, so string 100 changes from the program's text to
    // the extension's.
    AfxSetResourceHandle(ext);
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(s, "extension's own 100");
    // The program's module must be set back before the extension is freed, or the resource handle
    // would name an unloaded library.
    AfxSetResourceHandle(GetModuleHandle(nullptr));
    EXPECT_TRUE(FreeLibrary(ext));

    EXPECT_EQ(CaptionOfModeless(kExtensionDialog, frame), "(none)");
    EXPECT_EQ(app->LoadCursor(kExtensionCursor), nullptr);
}

TEST_F(ModuleResourcesTest, TheClassLibrarysOwnStringsAndCursorsComeLastInTheSearch) {
    CString s;
    const struct {
        UINT id;
        const char* text;
    } strings[] = {{AFX_IDS_IDLEMESSAGE, "Ready"},
                   {AFX_IDS_UNTITLED, "Untitled"},
                   {AFX_IDS_HIDE, "&Hide"},
                   {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."}};
    for (const auto& c : strings) {
        EXPECT_TRUE(s.LoadString(c.id)) << c.id;
        EXPECT_STREQ(s, c.text);
    }
    // The loop relies on these cursor ids being consecutive; the other three are listed singly.
    for (UINT id = AFX_IDC_TRACKNWSE; id <= AFX_IDC_MOVE4WAY; ++id)
        EXPECT_NE(app->LoadCursor(id), nullptr) << id;
    for (UINT id : {AFX_IDC_CONTEXTHELP, AFX_IDC_HSPLITBAR, AFX_IDC_VSPLITBAR})
        EXPECT_NE(app->LoadCursor(id), nullptr) << id;
    EXPECT_EQ(app->LoadCursor(30999u), nullptr) << "a missing cursor is no cursor";
}

TEST_F(ModuleResourcesTest, ALibraryUnderItsOwnModuleStateFindsItsOwnTemplateBeforeTheProgramsOfTheSameId) {
    // The library gets this variable's address and writes to it while being unloaded, so it must
    // outlive FreeLibrary.
    int exited = 0;
    HMODULE lib = LoadLibrary(PluginPath("mfc_test_regular.so").c_str());
    ASSERT_NE(lib, nullptr);
    // GetProcAddress gives an untyped address, so each cast must match the exported function's
    // real signature. A missing export gives null, which is caught before the first call.
    auto initCount = reinterpret_cast<int (*)()>(GetProcAddress(lib, "RegularInitCount"));
    auto noteExit = reinterpret_cast<void (*)(int*)>(GetProcAddress(lib, "RegularNoteExit"));
    auto caption = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(lib, "RegularDialogCaption"));
    auto appName = reinterpret_cast<const char* (*)()>(GetProcAddress(lib, "RegularAppName"));
    ASSERT_TRUE(initCount && noteExit && caption && appName);
    EXPECT_EQ(initCount(), 1) << "its application started when it was loaded";
    noteExit(&exited);

    char text[64] = {};
    // The function fills the buffer within the given size and answers 1 on success.
    ASSERT_EQ(caption(text, sizeof(text)), 1);
    EXPECT_STREQ(text, "Library's dialog");
    EXPECT_STREQ(appName(), "Regular Library");
    // Outside the library's calls everything is the program's again.
    EXPECT_EQ(CaptionOfModeless(IDD_SAME, frame), "Program's dialog");
    EXPECT_EQ(AfxGetApp(), app.get());
    EXPECT_STREQ(AfxGetAppName(), "Kinovia Sample");

    // The exit note is written during this call, so it can be checked right after it.
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_EQ(exited, 1) << "its application ended when it was unloaded";
}
