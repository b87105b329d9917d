// The three-field time entry and pictures of the editor's dialogs.

#include <cstdio>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AESettings.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class TimeFieldTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(Start("/n"));
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 60, AEhwndFrame, nullptr,
                               AEhInstance, nullptr);
        for (int i = 0; i < 3; ++i)
            CreateWindowExA(0, "EDIT", "00", WS_CHILD | WS_VISIBLE, 10 + 40 * i, 10, 30, 20, host,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kFirst + i)), AEhInstance, nullptr);
        CreateWindowExA(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, 130, 10, 16, 20, host,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(kFirst + 3)), AEhInstance, nullptr);
        AETimeFieldProc(host, WM_INITDIALOG, 0, 0, values, kFirst);
    }
    void TearDown() override {
        DestroyWindow(host);
        EditorTest::TearDown();
    }
    // Typing a text into a field, as the edit control reports it.
    void Type(int field, const char* text) {
        SetFocus(GetDlgItem(host, kFirst + field));
        AETimeFieldProc(host, WM_COMMAND, MAKEWPARAM(kFirst + field, EN_SETFOCUS), 0, values, kFirst);
        SetDlgItemTextA(host, kFirst + field, text);
        AETimeFieldProc(host, WM_COMMAND, MAKEWPARAM(kFirst + field, EN_CHANGE), 0, values, kFirst);
    }
    int Focused() {
        for (int i = 0; i < 3; ++i)
            if (GetFocus() == GetDlgItem(host, kFirst + i))
                return i;
        return -1;
    }
    static constexpr int kFirst = 300;
    HWND host = nullptr;
    int values[3] = {0, 0, 0};
};

TEST_F(TimeFieldTest, FieldsLimitTheirValuesAndMoveOnWhenFull) {
    AEPrefs.timeFormat = AE_TIME_SMPTE;
    AESmpteRate = 25;
    struct Case {
        int field;
        const char* text;
        int value;
        int focus;
        const char* shown;
    } cases[] = {
        {1, "7", 7, 1, "7"},    // one digit: the focus stays
        {1, "75", 59, 2, "59"}, // beyond the limit: 59, and on to the next field
        {0, "12", 12, 1, "12"},
        {2, "24", 24, 0, "24"}, // the frames run below the rate, then back to the minutes
        {2, "31", 24, 0, "24"},
        {0, "x", 0, 1, "00"},   // not a number: "00", which fills the field
        {1, "-3", 59, 1, "59"}, // negative: the stored value comes back
    };
    for (const Case& c : cases) {
        Type(c.field, c.text);
        EXPECT_EQ(values[c.field], c.value) << c.text;
        EXPECT_EQ(Focused(), c.focus) << c.text;
        char shown[8] = {0};
        GetDlgItemTextA(host, kFirst + c.field, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.text;
    }
}

class DialogPictures : public EditorTest {};

TEST_F(DialogPictures, TheNewPreferencesAndPropertiesDialogs) {
    const std::string wav = SoxSound("pictured.wav", 22050, 1, 16, 1.0, "sine 220");
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(Start("\"" + wav + "\" /n"));
    ASSERT_EQ(AEDocCount, 1);
    const std::string shots = kntest::ScratchFolder("shots");
    struct Case {
        int command;
        const char* file;
        int firstControl; // a control the dialog must have
    } cases[] = {{1000, "/new.png", 101}, {1007, "/preferences.png", 301}, {5007, "/properties.png", 204}};
    for (const Case& c : cases) {
        bool seen = false;
        driver->OnModal([&](kn::ModalLoop& loop) {
            seen = GetDlgItem(loop.window, c.firstControl) != nullptr;
            EXPECT_TRUE(driver->SaveSnapshot(loop.window, shots + c.file));
            SendMessageA(loop.window, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        driver->PumpUntilIdle();
        EXPECT_TRUE(seen) << c.file;
    }
    // The properties show the document's length.
    driver->OnModal([&](kn::ModalLoop& loop) {
        char length[64] = {0};
        GetDlgItemTextA(loop.window, 204, length, sizeof length);
        EXPECT_STREQ(length, "00:01.000");
        SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(AEhwndFrame, WM_COMMAND, 5007, 0);
    driver->PumpUntilIdle();
}

TEST_F(DialogPictures, ALongPathGivesUpItsFirstFoldersToFit) {
    const std::string deep = kntest::ScratchFolder("a folder with a rather long name/and another long one/"
                                                   "and a third long folder name");
    const std::string wav = SoxSound("short.wav", 8000, 1, 8, 0.1);
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    const std::string path = deep + "/the sound.wav";
    ASSERT_EQ(std::rename(wav.c_str(), path.c_str()), 0);
    ASSERT_TRUE(Start("\"" + path + "\" /n"));
    ASSERT_EQ(AEDocCount, 1);
    std::string shown;
    driver->OnModal([&](kn::ModalLoop& loop) {
        char text[AE_MAX_PATH] = {0};
        GetDlgItemTextA(loop.window, 205, text, sizeof text);
        shown = text;
        SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(AEhwndFrame, WM_COMMAND, 5007, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(shown.rfind("/.../", 0), 0u) << shown;
    EXPECT_NE(shown.find("and a third long folder name/the sound.wav"), std::string::npos) << shown;
}

} // namespace
