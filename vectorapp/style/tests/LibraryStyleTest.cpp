// Style items of the production library on the drawing: Apply to Selected
// Objects from the item's context menu, and the item's Properties dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/ItemTypes.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/library/VxLibGallery.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/resources/VxLibraryRes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// The tests play the gallery's part and call the library's functions with one filled style item.
// style stays unchanged as the reference that applied or reloaded styles are compared with.
class LibraryStyleTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        // Fill, line width and name are set to values of their own, so a style that arrived can be
        // told from the one an object had before.
        style.m_style.m_FillColor.m_nType = 1;
        style.m_style.m_FillColor.m_PureColor = CzPureColor(0x3366CC);
        style.m_style.m_dLineWidth = 6.5;
        style.fnSetName("Ocean");
        item.reset(NewLibraryItem(HW_ITEMTYPE_VX));
        ASSERT_TRUE(FillStyleItem(style, item.get()));
    }
    // The item menu's entries after the gallery's two.
    std::vector<UINT> MenuIds() {
        // Builds the menu as the gallery would hand it over, with two entries of its own, and lets
        // the library append to it. The menu and the folder travel as integers in the two message
        // parameters.
        CMenu menu;
        EXPECT_TRUE(menu.CreatePopupMenu());
        menu.AppendMenu(MF_STRING, 100, "&Open");
        menu.AppendMenu(MF_STRING, 101, "&Edit...");
        EXPECT_EQ(LibraryGlobalProc(64, reinterpret_cast<unsigned long>(&menu), reinterpret_cast<long>(&styles),
                                    item.get()),
                  1);
        std::vector<UINT> ids;
        // Starts at 2 to skip the gallery's own entries. A separator reports id 0.
        for (int i = 2; i < ::GetMenuItemCount(menu); ++i)
            ids.push_back(::GetMenuItemID(menu, i));
        return ids;
    }
    // Refers to the object's live style at the current time, not to a copy, so read it again after
    // each change.
    const CzStyle& StyleOf(int i) { return *doc->m_objs.fnGetObj(i)->fnGetStyle(doc->m_objs.fnGetCurTime()); }

    CStyleItem style;
    std::unique_ptr<CZItem> item;
    CZFolder styles{CString("Styles"), 0, HW_ITEMTYPE_VX, 0};
};

// Apply is offered only if something is selected, no selected object is a group member and the
// current time is a key of the object. Making the default style is offered in each case, after the
// separator.
TEST_F(LibraryStyleTest, ApplyToSelectedObjectsIsOfferedOnlyWhereItCanApply) {
    const UINT sep = 0; // a separator's id
    const struct {
        const char* name;
        std::vector<int> selection;
        double time;
        bool offered;
    } cases[] = {
        {"nothing selected", {}, 0.0, false},
        {"one object at time 0", {1}, 0.0, true},
        {"at a key of the top object", {0}, 1.0, true},
        {"between keys", {0}, 0.5, false},
        {"a group member", {1, 3}, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Being on a key depends on the current time, so the time is set before the menu is asked
        // for: object 0 has a key at 1.0 and none at 0.5.
        ASSERT_TRUE(doc->fnGoTo(c.time));
        Select(c.selection);
        const std::vector<UINT> want = c.offered
                                           ? std::vector<UINT>{sep, ID_LIB_APPLY_STYLE, ID_LIB_DEFAULT_STYLE}
                                           : std::vector<UINT>{sep, ID_LIB_DEFAULT_STYLE};
        EXPECT_EQ(MenuIds(), want);
    }
    ASSERT_TRUE(doc->fnGoTo(0.0));
}

TEST_F(LibraryStyleTest, ApplyToSelectedObjectsIsOneStepThatUndoesByteForByte) {
    Select({1, 5});
    const Bytes s0 = S();
    // A record that cannot be kept changes nothing.
    CVxUndo::s_nRefuseNext = 1;
    // The command returns 0 here just as it does when it succeeds, so only the document's bytes,
    // its modified flag and the undo count tell the outcomes apart.
    EXPECT_EQ(LibraryGlobalProc(0x100000, ID_LIB_APPLY_STYLE, reinterpret_cast<long>(&styles), item.get()), 0);
    EXPECT_EQ(S(), s0);
    EXPECT_FALSE(doc->IsModified());
    // An unreadable item does nothing.
    CZItem unreadable(CString("u"));
    EXPECT_EQ(LibraryGlobalProc(0x100000, ID_LIB_APPLY_STYLE, reinterpret_cast<long>(&styles), &unreadable), 0);
    EXPECT_EQ(S(), s0);
    // Neither failed attempt may leave a record behind, or the count of 1 expected further down
    // would be wrong.
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);

    EXPECT_EQ(LibraryGlobalProc(0x100000, ID_LIB_APPLY_STYLE, reinterpret_cast<long>(&styles), item.get()), 0);
    // Compares the whole structure byte by byte, so each field has to arrive and not just the fill
    // and the line width.
    EXPECT_EQ(std::memcmp(&StyleOf(1), &style.m_style, sizeof(CzStyle)), 0);
    EXPECT_EQ(std::memcmp(&StyleOf(5), &style.m_style, sizeof(CzStyle)), 0);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
    ExpectUndoRedo(s0, S());
}

TEST_F(LibraryStyleTest, TheItemsPropertiesEditItInPlace) {
    // OK writes the edited style, sample and name back into the item.
    driver.OnModal([&](kn::ModalLoop& loop) {
        // The handler was registered before the dialog opens because ShowItemProperties returns
        // only when its modal loop ends. The name and the sample type are edited, the style itself
        // is not.
        SetDlgItemTextA(loop.window, IDC_SP_NAME, "Deep ocean");
        SendMessage(GetDlgItem(loop.window, IDC_SP_SQUARE), BM_CLICK, 0, 0);
        SendMessage(GetDlgItem(loop.window, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ShowItemProperties(frame, &styles, item.get()), IDOK);
    // Read back from the item and not from the dialog, which shows that OK stored the edits in the
    // item.
    CStyleItem back;
    ASSERT_TRUE(LoadStyleFromItem(item.get(), back));
    EXPECT_EQ(std::string(back.fnGetName()), "Deep ocean");
    EXPECT_EQ(back.fnGetSampleType(), VXSAMPLE_SQUARE);
    EXPECT_EQ(std::memcmp(&back.m_style, &style.m_style, sizeof(CzStyle)), 0);
    // Cancel leaves the item as it was; Add is there (the library's own).
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(loop.window, IDC_SP_ADD)));
        SetDlgItemTextA(loop.window, IDC_SP_NAME, "Changed");
        SendMessage(GetDlgItem(loop.window, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ShowItemProperties(frame, &styles, item.get()), IDCANCEL);
    ASSERT_TRUE(LoadStyleFromItem(item.get(), back));
    EXPECT_EQ(std::string(back.fnGetName()), "Deep ocean");
    // An item that holds no style opens nothing.
    CZItem unreadable(CString("u"));
    // No modal handler is waiting at this point; the call has to return 0 before any dialog opens.
    EXPECT_EQ(EditStyleItem(frame, &unreadable), 0);
}

TEST_F(LibraryStyleTest, AddToProductionLibraryMakesOneItemPerObjectOrGroup) {
    ASSERT_NE(VxLibraryGallery(HW_ITEMTYPE_VX1), 0u);
    // Each gallery's Custom folder is its current one; the Add To Library
    // box that comes for each item is confirmed there.
    auto custom = [](DWORD type) {
        // The gallery comes as a plain number that holds a pointer, with 0 for none, so it is
        // tested before use.
        auto* g = reinterpret_cast<CZGallery*>(VxLibraryGallery(type));
        return g ? g->GetFolderByName(CString("Custom")) : nullptr;
    };
    for (DWORD type : {HW_ITEMTYPE_VX1, HW_ITEMTYPE_VX2, HW_ITEMTYPE_VX}) {
        ASSERT_NE(custom(type), nullptr);
        // Added items go into the gallery's current folder, so this makes Custom the place where
        // the counts below look.
        reinterpret_cast<CZGallery*>(VxLibraryGallery(type))->SetCurrentFolder(custom(type), FALSE);
    }
    auto count = [&](DWORD type) {
        // A folder may have no item array at all; that counts as 0 items.
        CZFolder* f = custom(type);
        return f->GetItemArray() ? static_cast<int>(f->GetItemArray()->GetSize()) : 0;
    };
    // Objects 3 and 4 form the group. For objects and moving paths it yields one item, so {1, 3,
    // 4} gives 2 and {3, 4} gives 1; styles are taken per object, so {1, 3, 5} gives 3.
    const struct {
        const char* name;
        UINT command;
        DWORD gallery;
        std::vector<int> selection;
        int items;
        const char* itemName;
    } cases[] = {
        {"objects: a group of two and a loose object", 35131, HW_ITEMTYPE_VX1, {1, 3, 4}, 2, "Object"},
        {"moving paths: one per object", 35132, HW_ITEMTYPE_VX2, {1, 5}, 2, "Moving Path"},
        {"moving paths: one per group", 35132, HW_ITEMTYPE_VX2, {3, 4}, 1, "Moving Path"},
        {"styles: one per object", 35133, HW_ITEMTYPE_VX, {1, 3, 5}, 3, "Style"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.selection);
        const int before = count(c.gallery);
        const int unhandled = driver.UnhandledDialogs();
        const size_t messages = driver.MessageBoxes().size();
        int boxes = 0;
        // One handler for each expected box, since each one answers a single dialog. They must be
        // queued before the command, which opens the boxes.
        for (int i = 0; i < c.items; ++i)
            driver.OnModal([&](kn::ModalLoop& loop) {
                ++boxes;
                SendMessage(GetDlgItem(loop.window, IDOK), BM_CLICK, 0, 0);
            });
        view->SendMessage(WM_COMMAND, c.command, 0);
        driver.PumpUntilIdle();
        // An extra item would bring one more box, which no handler answers.
        EXPECT_EQ(boxes, c.items);
        EXPECT_EQ(driver.UnhandledDialogs(), unhandled);
        EXPECT_EQ(driver.MessageBoxes().size(), messages);
        // Fatal because the loop below indexes the new items, which are appended at before and up.
        ASSERT_EQ(count(c.gallery), before + c.items);
        for (int i = before; i < before + c.items; ++i) {
            CZItem* added = custom(c.gallery)->GetItemArray()->GetAt(i);
            EXPECT_EQ(added->GetItemType(), c.gallery);
            EXPECT_EQ(CString(added->GetItemName()), CString(c.itemName));
        }
        // Adding also brings the gallery that received the items to the front.
        EXPECT_EQ(GetCurrentGallery(), VxLibraryGallery(c.gallery));
    }
    // No memory for the first item: nothing is added, the gallery stays
    // where it was, and the resources message follows the memory one.
    const unsigned long shown = GetCurrentGallery();
    for (UINT command : {35131u, 35132u, 35133u}) {
        SCOPED_TRACE(command);
        const DWORD type = command == 35131 ? HW_ITEMTYPE_VX1 : command == 35132 ? HW_ITEMTYPE_VX2 : HW_ITEMTYPE_VX;
        Select({1});
        const int before = count(type);
        const int unhandled = driver.UnhandledDialogs();
        Boxes();
        // Makes the program believe no memory is left. It is set back to -1 right after the
        // command, so the checks and the next round run normally.
        zlInjectMemAvailable(0);
        view->SendMessage(WM_COMMAND, command, 0);
        zlInjectMemAvailable(-1);
        EXPECT_EQ(count(type), before);
        EXPECT_EQ(driver.UnhandledDialogs(), unhandled);
        // Boxes() joins the messages with a bar in the order they came, so this also checks that
        // the memory message is shown before the resources one.
        EXPECT_EQ(Boxes(), "Not enough memory.\n\nError 1001 (19901.1.1) | Cannot add to or drag from the Production "
                           "Library. System resources may be low.");
        EXPECT_EQ(GetCurrentGallery(), shown);
    }
    // No envelope to take: the resources message.
    Boxes();
    // Object 1 is still selected from the loop above, but it has no envelope to add, so the
    // command ends in the message alone.
    view->SendMessage(WM_COMMAND, 35134, 0);
    EXPECT_EQ(Boxes(), "Cannot add to or drag from the Production Library. System resources may be low.");
}

} // namespace
