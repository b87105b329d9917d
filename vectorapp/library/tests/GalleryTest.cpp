// The program's galleries in a fresh data folder, the gallery's callbacks
// and the items' Properties dialogs.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/ItemTypes.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/tests/VxTestApp.h"
#include "vectorapp/library/VxLibGallery.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/resources/VxLibraryRes.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/view/VxView.h"

namespace {

namespace fs = std::filesystem;

const DWORD kTypes[] = {HW_ITEMTYPE_VX1, HW_ITEMTYPE_VX, HW_ITEMTYPE_VX2, HW_ITEMTYPE_VX3};
const char* const kFiles[] = {"object.vxo", "style.vxs", "motion.vxa", "envelope.vxe"};
const char* const kTitles[] = {"Object", "Style", "Moving Path", "Envelope"};

// Binary mode keeps the bytes as stored, so the result can be compared with what a test wrote. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gallery handles are CZGallery pointers carried as unsigned long. A zero handle gives null here,
// so a test can assert on the folder alone. After Restart both the handle and the folder have to
// be fetched again, because the galleries are made anew.
CZFolder* Custom(unsigned long g) {
    return g ? reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString("Custom")) : nullptr;
}

// Gives each test a new gallery document but leaves the production library closed. A test calls
// InitProductionLibrary itself, which lets it put files in the gallery folder first.
class GalleryTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        DestroyGalleryDoc();
        ASSERT_TRUE(CreateGalleryDoc());
        // Errors recorded during the setup are dropped here, so that they cannot be taken for
        // errors of the test.
        c32ResetDLLErrInfo();
    }
    void TearDown() override {
        // The library is released while its gallery document still exists, the same order as in
        // Restart. The hooks are cleared because they outlive the test: one of them captures a
        // local vector by reference, and a later test would call into a stack frame that is gone.
        ReleaseProductionLibrary();
        VxLibraryFrameHooks() = VxLibraryFrame{};
        VxFrameNotifyHook() = nullptr;
        DestroyGalleryDoc();
    }
    // A second start: the document and the galleries anew.
    void Restart() {
        // Teardown and start mirror each other: the library goes before the document and comes
        // back after it. What a test finds afterwards has therefore been read from the gallery
        // files.
        ReleaseProductionLibrary();
        DestroyGalleryDoc();
        ASSERT_TRUE(CreateGalleryDoc());
        ASSERT_TRUE(InitProductionLibrary());
    }
    // The path comes from the program and not from kFiles, so the first test can check the file
    // names. It can be asked for before the library is opened, as the damaged-file test does.
    fs::path File(int i) const { return fs::path(std::string(VxLibraryGalleryPath(kTypes[i]))); }
};

// The first start makes the files in the empty data folder and the restart has to accept them, so
// both the creating and the loading path are covered before anything is checked.
TEST_F(GalleryTest, FourGalleriesAreMadeWithTheirFoldersAndRights) {
    ASSERT_TRUE(InitProductionLibrary());
    Restart();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kFiles[i]);
        EXPECT_EQ(File(i).filename().string(), kFiles[i]);
        ASSERT_TRUE(fs::exists(File(i)));
        // Read back through the gallery library, apart from the open one.
        const unsigned long g = LoadGallery(File(i).string().c_str());
        ASSERT_NE(g, 0u);
        auto* gallery = reinterpret_cast<CZGallery*>(g);
        EXPECT_EQ(CString(gallery->GetFolderName()), CString(kTitles[i]));
        EXPECT_EQ(gallery->GetAdopt(), kTypes[i]);
        // The gallery and its Custom folder carry different rights. The folder's value, 0x9FCE7,
        // is the one the global callback gives to a folder newly made inside one of ours.
        EXPECT_EQ(gallery->GetTrusty(), 0x84002u);
        CZFolder* custom = Custom(g);
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->GetAdopt(), kTypes[i]);
        EXPECT_EQ(custom->GetTrusty(), 0x9FCE7u);
        // One callback serves all four types; it tells them apart by the folder it is handed.
        EXPECT_EQ(GetItemProc(kTypes[i]), &LibraryItemProc);
    }
    // The style gallery is the current one after a start, although it is not the first in kTypes.
    EXPECT_EQ(GetCurrentGallery(), VxLibraryGallery(HW_ITEMTYPE_VX));
    EXPECT_EQ(GetGlobalProc(), &LibraryGlobalProc);
    EXPECT_EQ(GetFileTypeText(ItemTypeBitIndex(HW_ITEMTYPE_VX2)), CString("Object Motion Files (*.vxa)|*.vxa|"));
    EXPECT_EQ(GetDropFormatName(1), CString("Quarro_VX_Hoard_Header"));
    // A .damaged file here would mean that the second start refused a file the first start had
    // written.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(fs::exists(File(i).string() + ".damaged"));
}

TEST_F(GalleryTest, ItemsAreThereAtTheNextStart) {
    ASSERT_TRUE(InitProductionLibrary());
    CzEnvelope envelope;
    // The last argument is the envelope's type. It is kept in m_nType, which the end of the test
    // reads back as 1.
    ASSERT_TRUE(envelope.fnNewEnvelope8(CRectd(0, 0, 60, 30), 1));
    CZItem* item = CreateEnvelopeItem(&envelope);
    ASSERT_NE(item, nullptr);
    item->GetItemName() = "Wave";
    const unsigned long g = VxLibraryGallery(HW_ITEMTYPE_VX3);
    // The test makes no separate call to save: adding the item and then releasing the library must
    // be enough to get it into the file.
    ASSERT_TRUE(AddItem(g, "Custom", item));
    Restart();
    CZFolder* custom = Custom(VxLibraryGallery(HW_ITEMTYPE_VX3));
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->GetItemArray()->GetSize(), 1);
    CZItem* back = custom->GetItemArray()->GetAt(0);
    // Called on an item that came from a gallery file before its name and host data are used.
    back->TryLoadBB();
    EXPECT_EQ(CString(back->GetItemName()), CString("Wave"));
    CzEnvelope read;
    ASSERT_TRUE(LoadEnvelopeFromItem(back, read));
    EXPECT_EQ(read.m_nType, 1);
}

TEST_F(GalleryTest, ADamagedGalleryFileIsSetAsideBeforeItIsReplaced) {
    const fs::path objects = File(0);
    // No gallery has been opened by this test yet, so the folder for the file may not exist.
    fs::create_directories(objects.parent_path());
    const std::string damaged = "not a gallery file, but the user's";
    // Round 0 finds the name object.vxo.damaged free. In round 1 that name is taken, so the file
    // must go to object.vxo.1.damaged. The round number at the end of the content shows that each
    // copy holds the bytes of its own round.
    for (int round = 0; round < 2; ++round) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the library starts. In round 1 the library of round 0 is still open at this
        // point; if its release wrote the gallery back, the damaged content would be lost and the
        // check below would fail.
        std::ofstream(objects, std::ios::binary) << damaged << round;
        ReleaseProductionLibrary();
        DestroyGalleryDoc();
        ASSERT_TRUE(CreateGalleryDoc());
        ASSERT_TRUE(InitProductionLibrary());
        const fs::path aside = round == 0 ? fs::path(objects.string() + ".damaged")
                                          : fs::path(objects.string() + ".1.damaged");
        ASSERT_TRUE(fs::exists(aside)) << aside;
        EXPECT_EQ(ReadAll(aside), damaged + std::to_string(round));
        // Setting the old file aside is half of the job; a usable gallery with its Custom folder
        // must stand in its place.
        EXPECT_NE(Custom(VxLibraryGallery(HW_ITEMTYPE_VX1)), nullptr);
    }
    // The replacement loads at the next start without being set aside.
    Restart();
    // Two names are used up by the loop, so a third refusal would show as .2.damaged.
    EXPECT_FALSE(fs::exists(objects.string() + ".2.damaged"));
}

TEST_F(GalleryTest, TheItemCallbackOpensPropertiesByTheFoldersType) {
    ASSERT_TRUE(InitProductionLibrary());
    // A folder whose type is not one of the library's. For it the callback answers 1 to the two
    // Properties events, and for our own folders 0.
    CZFolder other(CString("Clips"), 0, HW_ITEMTYPE_VIDEO, 0);
    // This item has no host data, so its record cannot be read and no Properties dialog may open,
    // even where the folder's type is ours.
    CZItem plain(CString("x"));
    struct Case {
        unsigned long event;
        CZFolder* folder;
        int result;
    } cases[] = {
        {HW_CODE_ITEM_SHOWINFO, &other, 1},
        {HW_CODE_ITEM_DBCLICK, &other, 1},
        {HW_CODE_ITEM_EDIT, &other, 0},
        {HW_CODE_ITEM_FIND, Custom(VxLibraryGallery(HW_ITEMTYPE_VX1)), 0},
        // An objects folder with an item that holds nothing readable.
        {HW_CODE_ITEM_DBCLICK, Custom(VxLibraryGallery(HW_ITEMTYPE_VX1)), 0},
        {HW_CODE_ITEM_SHOWINFO, Custom(VxLibraryGallery(HW_ITEMTYPE_VX3)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The item travels as a number in the third argument and the folder as a pointer in the
        // fourth. The folder picks the dialog, so the same item can serve all cases.
        EXPECT_EQ(LibraryItemProc(c.event, 0, reinterpret_cast<long>(&plain), c.folder), c.result);
    }
    // A Properties dialog opened for the unreadable item would be counted here, since no handler
    // is registered for one.
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(GalleryTest, TheGlobalCallbackTable) {
    ASSERT_TRUE(InitProductionLibrary());
    int barsMenus = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    // The pointer is set again on every run of the test, because the count it points to lives no
    // longer than the test.
    static int* counter;
    counter = &barsMenus;
    VxLibraryFrameHooks().showBarsMenu = [](int, int) { ++*counter; };
    // Records each notification's code and LPARAM, so that the number of notifications can be
    // checked as well as their content.
    std::vector<std::pair<unsigned, LPARAM>> told;
    VxFrameNotifyHook() = [&](CWnd*, unsigned code, WPARAM, LPARAM l) -> LRESULT {
        told.emplace_back(code, l);
        return 0;
    };
    for (unsigned long code : {0x10000000ul, 0x10000002ul, 0x10000004ul, 0x10000008ul, 0x10000010ul})
        EXPECT_EQ(LibraryGlobalProc(code, 0, 0, nullptr), 1) << code;
    EXPECT_EQ(LibraryGlobalProc(0x40000, 0, 0, nullptr), 0);
    // 0x40000 and the unknown code 0x12345 both return 0, so the result cannot tell them apart;
    // the count does. Over the six calls made so far the bars menu must have been shown exactly
    // once.
    EXPECT_EQ(barsMenus, 1);
    EXPECT_EQ(LibraryGlobalProc(0x12345, 0, 0, nullptr), 0);

    // A folder made inside one of ours adopts its type with all folder
    // rights; elsewhere the gallery decides.
    CZFolder* motions = Custom(VxLibraryGallery(HW_ITEMTYPE_VX2));
    // Rights 0x2 and adopt type 0 differ from what the callback must set, so both changes can be
    // seen.
    CZFolder fresh(CString("New"), 0x2, 0, 0);
    EXPECT_EQ(LibraryGlobalProc(0x4000, reinterpret_cast<unsigned long>(motions), reinterpret_cast<long>(&fresh),
                                nullptr),
              0);
    EXPECT_EQ(fresh.GetAdopt(), HW_ITEMTYPE_VX2);
    EXPECT_EQ(fresh.GetTrusty(), 0x9FCE7u);
    // The parent's type is not ours here. The new folder starts with values of its own, and the
    // result 1 must come with both of them unchanged.
    CZFolder clips(CString("Clips"), 0, HW_ITEMTYPE_VIDEO, 0), inside(CString("In"), 0x2, 0x1, 0);
    EXPECT_EQ(LibraryGlobalProc(0x4000, reinterpret_cast<unsigned long>(&clips), reinterpret_cast<long>(&inside),
                                nullptr),
              1);
    EXPECT_EQ(inside.GetTrusty(), 0x2u);
    EXPECT_EQ(inside.GetAdopt(), 0x1u);

    // The context menu of an item: "&Edit..." greyed; in a style folder the
    // default-style entry after a separator.
    CStyleItem style;
    // A solid fill makes this style differ from a default CzStyle, whose fill type is 0. Without
    // the difference the copy into the default style further down would prove nothing.
    style.m_style.m_FillColor.m_nType = 1;
    style.m_style.m_FillColor.m_PureColor = CzPureColor(0x123456);
    style.fnSetSampleType(VXSAMPLE_CIRCLE);
    std::unique_ptr<CZItem> item(NewLibraryItem(HW_ITEMTYPE_VX));
    ASSERT_TRUE(FillStyleItem(style, item.get()));
    CZFolder* styles = Custom(VxLibraryGallery(HW_ITEMTYPE_VX));
    // The same style item is used with both folders, so the extra menu entry can depend on the
    // folder alone.
    for (CZFolder* folder : {styles, motions}) {
        // The callback changes the menu it is given, so each folder needs a fresh one.
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        menu.AppendMenu(MF_STRING, 100, "&Open");
        menu.AppendMenu(MF_STRING, 101, "&Edit...");
        EXPECT_EQ(LibraryGlobalProc(64, reinterpret_cast<unsigned long>(&menu), reinterpret_cast<long>(folder),
                                    item.get()),
                  1);
        EXPECT_TRUE(::GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
        if (folder == styles) {
            // The two entries put in above, the separator at position 2 and the new command at
            // position 3.
            ASSERT_EQ(::GetMenuItemCount(menu), 4);
            EXPECT_TRUE(::GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);
            EXPECT_EQ(::GetMenuItemID(menu, 3), static_cast<UINT>(ID_LIB_DEFAULT_STYLE));
            char text[64] = "";
            ::GetMenuStringA(menu, 3, text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(text, "Set as Default Sty&le");
        } else {
            EXPECT_EQ(::GetMenuItemCount(menu), 2);
        }
    }

    // Set as Default Style copies the item's style and tells the bars.
    VxDefaultStyle() = CzStyle();
    EXPECT_EQ(LibraryGlobalProc(0x100000, ID_LIB_DEFAULT_STYLE, reinterpret_cast<long>(styles), item.get()), 0);
    // Compares the whole struct byte for byte, so a field left out of the copy would be noticed.
    EXPECT_EQ(std::memcmp(&VxDefaultStyle(), &style.m_style, sizeof(CzStyle)), 0);
    // Also covers the earlier calls: had one of them notified the frame, the count would be above
    // 1.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 60u);
    // The notification carries the address of the default style itself, so the style has to be
    // updated before the frame is told.
    EXPECT_EQ(told[0].second, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
    // An item that cannot be read changes nothing.
    CZItem unreadable(CString("u"));
    // Reset once more, so that the fill type 0 below shows that the failed read did not touch the
    // default style.
    VxDefaultStyle() = CzStyle();
    EXPECT_EQ(LibraryGlobalProc(0x100000, ID_LIB_DEFAULT_STYLE, reinterpret_cast<long>(styles), &unreadable), 0);
    EXPECT_EQ(VxDefaultStyle().m_FillColor.m_nType, 0);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(GalleryTest, AStyleFromTheDialogGoesIntoTheCurrentStyleFolder) {
    ASSERT_TRUE(InitProductionLibrary());
    const unsigned long g = VxLibraryGallery(HW_ITEMTYPE_VX);
    CZFolder* custom = Custom(g);
    ASSERT_NE(custom, nullptr);
    // The style goes into the folder that is current in the style gallery, so the test has to
    // choose it first.
    reinterpret_cast<CZGallery*>(g)->SetCurrentFolder(custom, FALSE);
    // The Add To Library box, if it comes, is confirmed.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    CStyleItem style;
    style.fnSetName("Mine");
    style.fnSetSampleType(VXSAMPLE_SQUARE);
    EXPECT_EQ(AddStyleFromDialog(11, &style, nullptr), 1);
    ASSERT_EQ(custom->GetItemArray()->GetSize(), 1);
    CZItem* added = custom->GetItemArray()->GetAt(0);
    // Tells an item added from the dialog from those the Create functions return, whose attribute
    // is 2, or 3 for a moving path.
    EXPECT_EQ(added->GetAttrib(), 4u);
    EXPECT_EQ(added->GetItemType(), HW_ITEMTYPE_VX);
    EXPECT_EQ(CString(added->GetItemName()), CString("Mine"));
}

// The dialog's field texts, read while it runs; the dialog is saved as a
// picture when a path is given.
std::vector<std::string> RunAndRead(kn::TestDriver& driver, const std::function<int()>& show, int* result,
                                    const std::string& snapshot = {}) {
    std::vector<std::string> texts;
    // The handler must be registered before show() runs, because show() does not return until the
    // dialog is closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        char caption[64] = "";
        ::GetWindowTextA(loop.window, caption, sizeof caption);
        EXPECT_STREQ(caption, "Properties");
        // Field n of the result is control 1621 + n, so texts[3] is control 1624. A control the
        // dialog does not have adds an empty string, which keeps the later indexes in place.
        for (int id = 1621; id <= 1624; ++id) {
            char text[128] = "";
            if (HWND field = ::GetDlgItem(loop.window, id))
                ::GetWindowTextA(field, text, sizeof text);
            texts.emplace_back(text);
        }
        // The picture has to be taken before the click on OK, which closes the window.
        if (!snapshot.empty()) {
            EXPECT_TRUE(driver.SaveSnapshot(loop.window, snapshot));
        }
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    *result = show();
    // A handler still pending means that the dialog never opened; the texts are then empty as
    // well.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    return texts;
}

TEST_F(GalleryTest, TheObjectsDialogTellsTypeSizeAndAnimation) {
    const std::string shots = kntest::ScratchFolder("shots");
    // Adds a four-sided polygon whose box is d wide and d / 2 high: d = 40 gives "40 * 20". Two
    // keys make the object count as animated.
    auto square = [](CvxObjs& objs, double x, double d, bool animated) {
        auto* o = new CvxObj;
        EXPECT_TRUE(o->fnGetGraphics()->fnCreatePolygon(CRectd(x, 0, x + d, d * 0.5), 4, 0.0));
        CzStyle s;
        s.m_FillColor.m_nType = 1;
        objs.fnAddObj(o, &s);
        if (animated) {
            o->fnAddKey(0.0, TRUE);
            o->fnAddKey(1.0, TRUE);
        }
    };
    struct Case {
        const char* what;
        std::function<void(CvxObjs&)> build;
        // A null size stands for a text, whose box depends on the font and is measured in the
        // loop. For the two shapes the boxes run from 0 to 10 and from 50 to 70, so the union is
        // 70 wide and as high as the taller one, 10.
        const char *type, *size, *motion;
    } cases[] = {
        {"one shape", [&](CvxObjs& o) { square(o, 0, 40, false); }, "Graphic", "40 * 20", "Still"},
        {"an animated shape", [&](CvxObjs& o) { square(o, 0, 30.7, true); }, "Graphic", "30 * 15", "Animated"},
        {"two shapes", [&](CvxObjs& o) { square(o, 0, 10, false), square(o, 50, 20, true); }, "Group", "70 * 10",
         "Still"},
        {"a text",
         [&](CvxObjs& o) {
             auto* t = new CObjText(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
             EXPECT_EQ(t->fnInsertString("Ab", texttest::Font("DejaVu Sans", 20.0), 0, nullptr), 1);
             EXPECT_TRUE(t->fnRelinkWholePath());
             CzStyle s;
             s.m_FillColor.m_nType = 1;
             o.fnAddObj(t, &s);
         },
         "Text", nullptr, "Still"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvxObjs objs;
        c.build(objs);
        std::unique_ptr<CZItem> item(CreateObjectsItem(objs, nullptr));
        ASSERT_TRUE(item);
        // The box is measured while the objects still exist. They are deleted before the dialog
        // opens, so the dialog has to work from the item's record alone.
        CRectd box;
        for (int i = 0; i < objs.fnGetObjNo(); ++i)
            box.UnionRect(objs.fnGetObj(i)->fnGetGraphics()->fnGetBoundingRect());
        objs.fnDeleteAll();
        int result = 0;
        const auto texts = RunAndRead(
            driver, [&] { return ShowObjectsItem(nullptr, item.get()); }, &result,
            n++ == 0 ? shots + "/objects-item.png" : std::string());
        EXPECT_EQ(result, 1);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0], c.type);
        char size[64];
        // The cast cuts the fraction off and does not round: 30.7 by 15.35 is shown as "30 * 15".
        std::snprintf(size, sizeof size, "%u * %u", static_cast<unsigned>(box.Width()),
                      static_cast<unsigned>(box.Height()));
        EXPECT_EQ(texts[1], c.size ? c.size : size);
        EXPECT_EQ(texts[3], c.motion);
    }
    // An item that is not an objects record shows its error and no dialog.
    CZItem empty(CString("e"));
    // An item without host data ends in the result 0, and the count below shows that no dialog was
    // left without a handler.
    EXPECT_EQ(ShowObjectsItem(nullptr, &empty), 0);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    EXPECT_TRUE(fs::exists(shots + "/objects-item.png"));
}

TEST_F(GalleryTest, TheMotionAndEnvelopeDialogs) {
    const std::string shots = kntest::ScratchFolder("shots");
    CzMotionPath motion;
    const CPointd pts[] = {{0, 0}, {100, 0}};
    ASSERT_TRUE(motion.fnGetPath()->fnFromPoints(pts, 2, 1.0, 1.0));
    double length = 0;
    // The expected length is measured on the path itself, and its fraction is cut off as in the
    // dialog's text.
    motion.fnGetPath()->fnGetLength(&length);
    CRectd rect(0, 0, 10, 10);
    std::unique_ptr<CZItem> item(CreateMotionItem(&motion, rect));
    ASSERT_TRUE(item);
    int result = 0;
    auto texts = RunAndRead(
        driver, [&] { return ShowMotionItem(nullptr, item.get()); }, &result, shots + "/motion-item.png");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(texts[0], std::to_string(static_cast<int>(length)) + " pixels");
    EXPECT_EQ(texts[1], std::to_string(motion.fnGetKeyNo()));

    // Indexed by the envelope's type, the same number that is given to fnNewEnvelope8 in the loop.
    const char* const methods[] = {"Fit shape", "Fit length", "Horizontal", "Vertical"};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        CzEnvelope envelope;
        ASSERT_TRUE(envelope.fnNewEnvelope8(CRectd(0, 0, 100, 50), m));
        double perimeter = 0;
        envelope.m_path.fnGetLength(&perimeter);
        std::unique_ptr<CZItem> e(CreateEnvelopeItem(&envelope));
        ASSERT_TRUE(e);
        // RunAndRead registers a new handler on each call, so each of the four dialogs needs its
        // own call. The picture is saved for type 0 alone.
        texts = RunAndRead(
            driver, [&] { return ShowEnvelopeItem(nullptr, e.get()); }, &result,
            m == 0 ? shots + "/envelope-item.png" : std::string());
        EXPECT_EQ(result, 1);
        EXPECT_EQ(texts[0], std::to_string(static_cast<int>(perimeter)) + " pixels");
        EXPECT_EQ(texts[1], std::to_string(envelope.m_path.fnGetNodeNo()));
        EXPECT_EQ(texts[2], methods[m]);
    }
    CZItem empty(CString("e"));
    EXPECT_EQ(ShowMotionItem(nullptr, &empty), 0);
    EXPECT_EQ(ShowEnvelopeItem(nullptr, &empty), 0);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

} // namespace
