// Documents in their windows: New and its dialog, the save question,
// closing and activating, the Preferences dialog and the menu state.

#include <cstring>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Mdi.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class DocumentTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(Start("/n"));
    }
    // New through its dialog; `fill` sets the dialog up before OK.
    int New(std::function<void(HWND)> fill = nullptr) {
        driver->OnModal([fill](kn::ModalLoop& loop) {
            if (fill)
                fill(loop.window);
            SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
        });
        const int before = AEDocCount;
        SendMessageA(AEhwndFrame, WM_COMMAND, 1000, 0);
        driver->PumpUntilIdle();
        return AEDocCount > before ? AECurDoc : 0;
    }
    static void Click(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Check(HWND dialog, int first, int last, int id) {
        CheckRadioButton(dialog, first, last, id);
        Click(dialog, id);
    }
    UINT State(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED); }
    bool TopEnabled(int position) {
        return !(GetMenuState(AEhMenu, static_cast<UINT>(position), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    }
};

TEST_F(DocumentTest, NewRemembersItsFormat) {
    const int first = New();
    ASSERT_NE(first, 0);
    const AEBufferRec* b = AEBuffer(AEDoc(first)->buffer);
    EXPECT_EQ(b->format.wf.nSamplesPerSec, 11025u);
    EXPECT_EQ(b->format.wf.nChannels, 1);
    EXPECT_EQ(b->format.wBitsPerSample, 8);
    EXPECT_EQ(b->frames, 0u);
    const int second = New([](HWND dialog) {
        Check(dialog, 101, 104, 103);
        Check(dialog, 105, 106, 106);
        Check(dialog, 108, 109, 109);
    });
    ASSERT_NE(second, 0);
    const int third = New();
    ASSERT_NE(third, 0);
    b = AEBuffer(AEDoc(third)->buffer);
    EXPECT_EQ(b->format.wf.nSamplesPerSec, 44100u);
    EXPECT_EQ(b->format.wf.nChannels, 2);
    EXPECT_EQ(b->format.wBitsPerSample, 16);
    EXPECT_EQ(b->format.wf.nBlockAlign, 4);
    EXPECT_STREQ(AEDoc(third)->path, "Untitled - 3");
}

TEST_F(DocumentTest, AWrongCustomRateKeepsTheDialogOpen) {
    int rateBoxes = 0;
    driver->OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, 107, "5,124x");
        SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
        rateBoxes = static_cast<int>(Boxes().size());
        SetDlgItemTextA(loop.window, 107, "22");
        SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(AEhwndFrame, WM_COMMAND, 1000, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(rateBoxes, 1);
    ASSERT_EQ(AEDocCount, 1);
    EXPECT_EQ(AEBuffer(AEDoc(AECurDoc)->buffer)->format.wf.nSamplesPerSec, 22000u);
}

TEST_F(DocumentTest, TheSaveQuestionsAnswers) {
    struct Case {
        int answer;
        bool closed;
    } cases[] = {{IDCANCEL, false}, {IDNO, true}};
    for (const Case& c : cases) {
        const int slot = New();
        ASSERT_NE(slot, 0);
        AEDoc(slot)->modified = 1;
        const int answer = c.answer;
        driver->OnModal([this, answer](kn::ModalLoop& box) { driver->Click(GetDlgItem(box.window, answer)); });
        SendMessageA(AEDoc(slot)->hwnd, WM_CLOSE, 0, 0);
        driver->PumpUntilIdle();
        EXPECT_EQ(AEDoc(slot) == nullptr, c.closed) << c.answer;
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back(), "Save the changes to Untitled - " + std::to_string(slot) + "?");
        if (AEDoc(slot))
            AEDoc(slot)->modified = 0;
    }
    // Yes on an untitled document goes to Save As, whose dialog is cancelled.
    const int slot = New();
    AEDoc(slot)->modified = 1;
    driver->OnModal([this](kn::ModalLoop& box) { driver->Click(GetDlgItem(box.window, IDYES)); });
    SendMessageA(AEDoc(slot)->hwnd, WM_CLOSE, 0, 0);
    driver->PumpUntilIdle();
    EXPECT_NE(AEDoc(slot), nullptr) << "a cancelled save keeps the document";
}

TEST_F(DocumentTest, ClosingTheActiveDocumentActivatesTheNearestLowerSlot) {
    const int a = New(), b = New(), c = New();
    ASSERT_TRUE(a && b && c);
    SendMessageA(AEhwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(AEDoc(b)->hwnd), 0);
    driver->PumpUntilIdle();
    ASSERT_EQ(AECurDoc, b);
    SendMessageA(AEDoc(b)->hwnd, WM_CLOSE, 0, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(AECurDoc, a);
    EXPECT_EQ(AEDocCount, 2);
}

TEST_F(DocumentTest, PreferencesRefuseEmptyRatesAndNoRecentFiles) {
    struct Case {
        const char* rate;
        const char* keep;
        int message;
    } cases[] = {{"", "5", 2036}, {"12", "0", 2064}};
    for (const Case& c : cases) {
        int seen = 0;
        bool stayed = false;
        driver->OnModal([&](kn::ModalLoop& loop) {
            const size_t before = Boxes().size();
            Check(loop.window, 201, 204, 204);
            SetDlgItemTextA(loop.window, 210, c.rate);
            SetDlgItemTextA(loop.window, 213, c.keep);
            SendMessageA(loop.window, WM_COMMAND, IDOK, 0);
            seen = static_cast<int>(Boxes().size() - before);
            stayed = IsWindow(loop.window) && !loop.ended;
            if (c.message == 2064)
                EXPECT_EQ(GetDlgItemInt(loop.window, 213, nullptr, FALSE), 1u);
            SendMessageA(loop.window, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessageA(AEhwndFrame, WM_COMMAND, 1007, 0);
        driver->PumpUntilIdle();
        EXPECT_EQ(seen, 1) << c.message;
        if (c.message == 2036)
            EXPECT_TRUE(stayed) << "the dialog stays open";
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back().rfind(AEString(c.message), 0), 0u) << Boxes().back();
    }
}

TEST_F(DocumentTest, PreferencesCoupleTheFrameRateAndTheTimeFormat) {
    const int slot = New();
    ASSERT_NE(slot, 0);
    AEPrefs.timeFormat = AE_TIME_MSEC;
    AEPrefs.frameRateChoice = 202;
    driver->OnModal([](kn::ModalLoop& loop) {
        HWND d = loop.window;
        Check(d, 201, 204, 201);
        EXPECT_TRUE(IsDlgButtonChecked(d, 302)) << "a frame rate chooses the SMPTE time format";
        Check(d, 301, 303, 303);
        Check(d, 301, 303, 302);
        EXPECT_TRUE(IsDlgButtonChecked(d, 201)) << "the SMPTE format brings its rate back";
        SetDlgItemTextA(d, 210, "45");
        EXPECT_TRUE(IsDlgButtonChecked(d, 204));
        EXPECT_EQ(GetDlgItemInt(d, 210, nullptr, FALSE), 30u);
        Check(d, 211, 212, 212);
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    AEDoc(slot)->viewDirty = 0;
    AEDoc(slot)->viewChangedFrom = 5;
    AEPrefs.exactPeaks = 1;
    SendMessageA(AEhwndFrame, WM_COMMAND, 1007, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(AEPrefs.timeFormat, AE_TIME_SMPTE);
    EXPECT_EQ(AEPrefs.frameRateChoice, 204);
    EXPECT_EQ(AEPrefs.customFrameRate, 30);
    EXPECT_EQ(AEPrefs.exactPeaks, 0);
    EXPECT_EQ(AEDoc(slot)->viewDirty, 1) << "a new cache mode rebuilds the caches";
    EXPECT_EQ(AEDoc(slot)->viewChangedFrom, -1);
}

TEST_F(DocumentTest, TheTopMenusFollowTheDocumentsAndTheClipboard) {
    AEPrefs.mixer[0] = 0;
    AEUpdateTopMenus();
    EXPECT_FALSE(TopEnabled(1));
    EXPECT_FALSE(TopEnabled(2));
    EXPECT_FALSE(TopEnabled(3));
    EXPECT_FALSE(TopEnabled(5));
    // Wave data on the clipboard enables the Edit menu.
    ASSERT_TRUE(OpenClipboard(AEhwndFrame));
    EmptyClipboard();
    HGLOBAL wave = GlobalAlloc(GMEM_MOVEABLE, 64);
    SetClipboardData(CF_WAVE, wave);
    CloseClipboard();
    driver->PumpUntilIdle();
    EXPECT_TRUE(TopEnabled(1));
    std::strcpy(AEPrefs.mixer, "alsamixer");
    AEUpdateTopMenus();
    EXPECT_TRUE(TopEnabled(3));

    const int slot = New();
    ASSERT_NE(slot, 0);
    for (int position : {1, 2, 3, 5})
        EXPECT_TRUE(TopEnabled(position)) << position;
    // A maximised document window takes position 0.
    ShowWindow(AEDoc(slot)->hwnd, SW_MAXIMIZE);
    driver->PumpUntilIdle();
    ASSERT_EQ(GetSubMenu(AEhMenu, 2), AEhTopMenus[1]) << "the child's system menu stands first";
    AEEnableEditAndEffectsMenus(0);
    EXPECT_TRUE(TopEnabled(1)) << "the File menu, one place on";
    EXPECT_FALSE(TopEnabled(2)) << "Edit";
    EXPECT_FALSE(TopEnabled(3)) << "Effects";
    EXPECT_TRUE(TopEnabled(4)) << "Play";
    AEEnableEditAndEffectsMenus(1);
    EXPECT_TRUE(TopEnabled(2));
    EXPECT_TRUE(TopEnabled(3));
    OpenClipboard(AEhwndFrame);
    EmptyClipboard();
    CloseClipboard();
    SendMessageA(AEDoc(slot)->hwnd, WM_CLOSE, 0, 0);
    driver->PumpUntilIdle();
    AEPrefs.mixer[0] = 0;
    AEUpdateTopMenus();
    EXPECT_FALSE(TopEnabled(1));
    EXPECT_FALSE(TopEnabled(2));
}

TEST_F(DocumentTest, PopupItemsOfAnEmptyAndOfAPlayingDocument) {
    const int slot = New();
    ASSERT_NE(slot, 0);
    HMENU file = AEhTopMenus[0], edit = AEhTopMenus[1], view = AEhTopMenus[4], play = AEhTopMenus[3];
    AEInitMenuPopup(file);
    EXPECT_TRUE(State(file, 1002)) << "nothing to revert to";
    EXPECT_FALSE(State(file, 5007));
    AEInitMenuPopup(edit);
    EXPECT_TRUE(State(edit, 2150)) << "an empty sound has nothing to select";
    EXPECT_TRUE(State(edit, 2020)) << "no selection to cut";
    AEInitMenuPopup(view);
    EXPECT_TRUE(State(view, 5005));
    AEInitMenuPopup(play);
    EXPECT_TRUE(State(play, 4007));
    AEPlaying = 1;
    AEInitMenuPopup(file);
    EXPECT_TRUE(State(file, 1000));
    EXPECT_FALSE(State(file, 1003));
    EXPECT_FALSE(State(file, 1008));
    AEInitMenuPopup(play);
    EXPECT_FALSE(State(play, 4003));
    EXPECT_TRUE(State(play, 4002));
    AEPlaying = 0;
}

TEST_F(DocumentTest, RecentFilesInTheFileMenu) {
    AESetRecentCount(3);
    AERecentCount = 0;
    for (const char* path : {"/s/a.wav", "/s/b.wav", "/s/c.wav", "/s/d.wav", "/s/b.wav"})
        AERememberFile(path);
    AERebuildRecentMenu();
    char text[64] = {0};
    GetMenuStringA(AEhTopMenus[0], 1101, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 /s/b.wav");
    GetMenuStringA(AEhTopMenus[0], 1103, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&3 /s/c.wav");
    EXPECT_EQ(GetMenuStringA(AEhTopMenus[0], 1104, text, sizeof text, MF_BYCOMMAND), 0);
    const int items = GetMenuItemCount(AEhTopMenus[0]);
    AESetRecentCount(0);
    AERebuildRecentMenu();
    EXPECT_EQ(GetMenuItemCount(AEhTopMenus[0]), items - 4) << "three entries and their separator";
    AESetRecentCount(2);
    AERememberFile("/s/e.wav");
    AERebuildRecentMenu();
    EXPECT_EQ(GetMenuItemCount(AEhTopMenus[0]), items - 4 + 2);
}

} // namespace
