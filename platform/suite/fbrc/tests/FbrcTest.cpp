/*
 * Checks that the resource library carries what the paint program asks of it. Strings loaded
 * through the library's module handle are compared with the setting-name macros and the section
 * table, so neither side can change alone. Menus, dialog templates and the accelerator table are
 * looked up by id.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/fbrc/FbrcNames.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"

namespace {

std::string Text(UINT id) {
    // Zeroed, so an id that loads nothing gives an empty string and the comparison fails.
    char buf[512] = {};
    LoadString(Get_FBRC_InstanceHandle(), id, buf, sizeof buf);
    return buf;
}

// The names the program keeps its settings under are the library's strings.
TEST(Fbrc, SettingNamesMatchTheStrings) {
    struct {
        UINT id;
        const char* name;
    } names[] = {{20001, FBRC_REGISTRY_KEY}, {20002, FBRC_GALLERY_KEY},  {20003, FBRC_INI_LIMITS},
                 {20004, FBRC_INI_NOTICEDELAY}, {20014, FBRC_INI_FILE}, {20016, FBRC_INI_GALLERY},
                 {20017, FBRC_INI_TOOLBITMAP}, {20019, FBRC_INI_MAXFRAMES}};
    for (const auto& n : names)
        EXPECT_EQ(Text(n.id), n.name) << n.id;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Text(UINT(26140 + i)), kFbrcSections[i]) << 26140 + i;
}

TEST(Fbrc, MenusTemplatesAndAcceleratorsAreThere) {
    HINSTANCE inst = Get_FBRC_InstanceHandle();
    for (UINT id : {101u, 102u, 110u}) {
        HMENU menu = LoadMenu(inst, MAKEINTRESOURCE(id));
        ASSERT_NE(menu, nullptr) << id;
        DestroyMenu(menu);
    }
    HMENU doc = LoadMenu(inst, MAKEINTRESOURCE(102));
    char name[64] = {};
    // Positions count from 0, so this is the fifth entry; the text keeps its ampersand.
    GetMenuString(doc, 4, name, sizeof name, MF_BYPOSITION);
    EXPECT_EQ(std::string(name), "Fi&lter");
    DestroyMenu(doc);
    for (UINT id : {322u, 324u, 521u, 522u, 523u, 524u})
        EXPECT_NE(FindResource(inst, MAKEINTRESOURCE(id), RT_DIALOG), nullptr) << id;
    EXPECT_NE(LoadAccelerators(inst, MAKEINTRESOURCE(102)), nullptr);
}

} // namespace
