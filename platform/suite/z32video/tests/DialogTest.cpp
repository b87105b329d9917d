// The library's dialogs driven as a user would: the open dialog with a
// host's hook (selections, refused names, several files), the save dialog's
// formats for hosts with and without video, the preview options and the
// file facts box.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/suite/z32video/tests/HostMovie.h"
#include "platform/user/TestDriver.h"
#include "platform/gdi/SysColors.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using viotest::HostMovie;

// Works the library's dialogs without a user. A test hands a script to driver.OnModal and then
// makes the call that opens the dialog; the script runs while that call waits, types, clicks and
// ends with OK or Cancel, and the results are checked once the call is back. The hook and the
// callbacks are plain functions, so they leave what they are told in globals, which are cleared
// before use. The three ids here belong to the dialog itself, while the library's own controls sit
// on a child panel.
constexpr int kNameField = 0x0480, kFileList = 0x0460, kTypeList = 0x0470;

// What the host's hook was told.
struct Note {
    WORD code;
    // The file's name without its folder, "unreadable" for a file no format knows, or empty when
    // the notification came without a record.
    std::string what;
    DWORD frames = 0;
};
std::vector<Note> g_notes;
// How many accepted names the hook still has to turn down; it counts down by itself.
int g_refuseNames = 0;

// Picks out the library's notifications and passes the other messages to zVideoFileOpenHookProc,
// so the panel behaves as it would without a host's hook.
UINT_PTR CALLBACK HostOpenHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ZVDLG_NOTIFY_ID) {
        Note n{HIWORD(wParam), ""};
        // Some notifications carry no record, such as the two at the start, and must not be
        // followed as a pointer.
        if (lParam) {
            const auto* info = reinterpret_cast<const VIOFILEINFO*>(lParam);
            n.what = info->dwFileKind == ZVDLG_UNREADABLE ? "unreadable"
                                                          : fs::path(info->szFileName).filename().string();
            n.frames = info->dwFrames;
        }
        // Noted before the refusal is decided, so a name that is turned down shows up in the list
        // as well.
        g_notes.push_back(n);
        if (n.code == ZVDLG_NAMEOK && g_refuseNames > 0) {
            --g_refuseNames;
            // A refusal takes two steps, the result stored in the panel and a nonzero return, as
            // is usual for dialog procedures. Returning 0 lets the name pass.
            SetWindowLongPtrA(panel, DWLP_MSGRESULT, 1);
            return 1;
        }
        return 0;
    }
    return zVideoFileOpenHookProc(panel, message, wParam, lParam);
}

std::vector<int> g_requests;
// Agrees to each request and writes down the order in which they came.
int CALLBACK HostCallback(HWND, void*, int request, INT_PTR*) {
    g_requests.push_back(request);
    return 1;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("dialogs");
        // Only the built-in formats.
        kn::SetModuleFolderForTests(Library(), kntest::ScratchFolder("noplugins").c_str());
        ASSERT_EQ(zVideoInit(), 1);
        owner = viotest::OwnerWindow();
        // The globals outlive a test, so leftovers from the one before would spoil the
        // comparisons.
        g_notes.clear();
        g_requests.clear();
        g_refuseNames = 0;
    }
    // The window goes before the library is ended, and the folder override is cleared last.
    void TearDown() override {
        DestroyWindow(owner);
        zVideoExit();
        kn::SetModuleFolderForTests(Library(), nullptr);
    }
    // Finds the library's module through the address of one of its functions, so its file name is
    // not needed.
    static HMODULE Library() { return kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)); }
    // Writes a small file for the dialogs to find: 10 frames at 10 a second with half a second of
    // sound, or the sound alone. Without video the host's pictures are switched off in the record,
    // as HostMovie has been given frames in either case.
    void Movie(const std::string& name, bool video) {
        HostMovie host;
        host.width = 40, host.height = 20, host.frames = 10, host.rate = 10000;
        host.audio = true;
        host.audioFrames = 22050;
        VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, video ? VIO_ID_AVI : VIO_ID_WAVE));
        if (!video)
            save.wHasVideo = 0;
        std::snprintf(save.szFileName, sizeof save.szFileName, "%s/%s", folder.c_str(), name.c_str());
        ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
        ASSERT_EQ(video ? zVideoSaveVideo(nullptr, &save, host.Proc())
                        : zVideoSaveAudio(nullptr, &save, host.Proc()),
                  1);
        zVideoFreeSaveFileInfo(&save);
    }
    // Looks through the dialog's direct children for the one that holds the control. GetDlgItem
    // does not search deeper than one level, so asking the dialog itself would miss a control on
    // the panel. Gives null if no child has it.
    static HWND Panel(HWND dialog, int id) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgItem(child, id))
                return child;
        return nullptr;
    }
    static std::string ItemText(HWND dialog, int id) {
        char text[512] = {0};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // Selects a file as a click would. Setting the selection from code sends no notification, so
    // LBN_SELCHANGE is sent by hand; without it the dialog would not notice the change. The search
    // starts at -1 to cover the whole list, and a name that is not listed fails the check.
    static void SelectFile(HWND dialog, const std::string& name) {
        HWND list = GetDlgItem(dialog, kFileList);
        const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(name.c_str()));
        ASSERT_GE(at, 0) << name;
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kFileList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    // Reads the entries of the type list in their order, since the tests check which format stands
    // at which place.
    static std::vector<std::string> Types(HWND dialog) {
        std::vector<std::string> out;
        HWND types = GetDlgItem(dialog, kTypeList);
        const LRESULT n = SendMessageA(types, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[256] = {0};
            SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }

    kn::TestDriver driver;
    std::string folder;
    HWND owner = nullptr;
};

TEST_F(Dialogs, TheOpenDialogTellsTheHostAndGivesTheChosenFiles) {
    Movie("a.avi", true);
    Movie("b.wav", false);
    {
        FILE* f = std::fopen((folder + "/notes.txt").c_str(), "wb");
        std::fputs("not a movie", f);
        std::fclose(f);
    }
    VIOFILEINFO record{};
    ZVFILEDLG request{};
    request.dwKind = 5;
    request.pszInitialDir = folder.c_str();
    request.pRecord = &record;
    request.pfnHook = HostOpenHook;
    request.pfnCallback = HostCallback;
    // No format is chosen beforehand; the dialog replaces the -1 with the index of the format it
    // used.
    request.nFormat = -1;
    // Filled by the script and checked after the call, because the dialog's controls are gone by
    // then.
    std::string facts, unreadable;
    std::vector<std::string> types;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        types = Types(dialog);
        HWND panel = Panel(dialog, IDC_ZV_INFO);
        ASSERT_NE(panel, nullptr);
        SelectFile(dialog, "a.avi");
        facts = ItemText(panel, IDC_ZV_INFO);
        driver.SaveSnapshot(dialog, kntest::ScratchFolder("snapshots") + "/open.png");
        // Every file listed: a file no format reads is told as such, and
        // refused with a message.
        SetDlgItemTextA(dialog, kNameField, "*");
        // With a pattern in the name field OK changes the listing and leaves the dialog open.
        driver.Click(GetDlgItem(dialog, IDOK));
        SelectFile(dialog, "notes.txt");
        unreadable = ItemText(panel, IDC_ZV_INFO);
        driver.Click(GetDlgItem(dialog, IDOK));
        EXPECT_TRUE(IsWindowVisible(dialog));
        // The host refuses the first good name; the dialog stays.
        g_refuseNames = 1;
        SelectFile(dialog, "a.avi");
        // This OK uses up the one refusal, so the next one, with the same name, goes through.
        driver.Click(GetDlgItem(dialog, IDOK));
        EXPECT_TRUE(IsWindowVisible(dialog));
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    ASSERT_EQ(zVideoGetOpenFileName(owner, &request), 1);
    // "All", then AVI, WAV and MPEG audio.
    ASSERT_EQ(types.size(), 4u);
    EXPECT_NE(types[0].find("*.avi;*.wav;*.mp3"), std::string::npos) << types[0];
    EXPECT_NE(facts.find("Video: 40 x 20, 24 bits, 10 frames at 10 fps"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Sound: 44100 Hz, 16 bits, stereo"), std::string::npos) << facts;
    EXPECT_NE(unreadable.find("not of a format"), std::string::npos) << unreadable;
    // One box in all: the host's refusal brings up no message, the unreadable file does.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("notes.txt"), std::string::npos);
    // Selections as the host saw them; each OK that got past the formats.
    std::vector<std::string> seen;
    for (const Note& n : g_notes)
        seen.push_back(std::to_string(n.code) + ":" + n.what);
    // The first two: the folder and the empty name at the start.
    const std::vector<std::string> expected = {"4372:",      "4372:",      "4371:a.avi", "4371:unreadable",
                                               "4371:a.avi", "4373:a.avi", "4373:a.avi"};
    // 4371 is a selection and 4373 an accepted name. The file a.avi is selected twice and then
    // accepted twice, first to be refused and then to be taken; notes.txt is selected but never
    // offered for acceptance, as the formats stop it first.
    EXPECT_EQ(seen, expected);
    // Entry 2 is the first selection of a.avi, which shows that the host gets the file's facts
    // already on selection, before OK.
    EXPECT_EQ(g_notes[2].frames, 10u);
    EXPECT_EQ(record.dwFrames, 10u);
    EXPECT_EQ(request.nFormat, zVideoGetFormatIndex(0, VIO_ID_AVI));
    EXPECT_EQ(request.nFiles, 1u);
    // With a single file the path stands alone, without the quote that the entries of a multiple
    // selection have.
    EXPECT_EQ(std::string(request.pszFiles), folder + "/a.avi");
    EXPECT_EQ(std::string(record.szFileName), folder + "/a.avi");

    // The facts box of the file chosen.
    ASSERT_EQ(zVideoShowFileInfo(owner, &record), 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("10 frames"), std::string::npos);
    zVideoFreeFileInfo(&record);

    // Several files: each entry a quote and a full path.
    request = ZVFILEDLG{};
    request.pszInitialDir = folder.c_str();
    request.dwMultiSelect = 1;
    request.nFormat = -1;
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Several names go into one field, each in quotes.
        SetDlgItemTextA(loop.window, kNameField, "\"a.avi\" \"b.wav\"");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(zVideoGetOpenFileName(owner, &request), 1);
    EXPECT_EQ(request.nFiles, 2u);
    // The entries follow one another, each ended by a zero, and an empty entry ends the list. Each
    // step therefore goes over the text and its terminator. The quote opens an entry and is not
    // closed.
    const char* p = request.pszFiles;
    EXPECT_EQ(std::string(p), "\"" + folder + "/a.avi");
    p += std::strlen(p) + 1;
    EXPECT_EQ(std::string(p), "\"" + folder + "/b.wav");
    p += std::strlen(p) + 1;
    EXPECT_EQ(*p, '\0');
    // Cancelled.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(zVideoGetOpenFileName(owner, &request), 0);

    // Relinking: one file, its information in the record.
    request = ZVFILEDLG{};
    request.pszInitialDir = folder.c_str();
    request.pRecord = &record;
    // The contents were freed above, so the record is emptied before it is handed over again.
    record = VIOFILEINFO{};
    char caption[64] = {0};
    driver.OnModal([&](kn::ModalLoop& loop) {
        GetWindowTextA(loop.window, caption, sizeof caption);
        SetDlgItemTextA(loop.window, kNameField, "b.wav");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(zVideoGetRelinkFileName(owner, &request), 1);
    EXPECT_STREQ(caption, "Relink File");
    EXPECT_EQ(std::string(record.szFileName), folder + "/b.wav");
    EXPECT_EQ(record.dwFileKind, static_cast<DWORD>(VIO_ID_WAVE));
    EXPECT_EQ(record.dwAudioFrames, 22050u);
    zVideoFreeFileInfo(&record);
}

// Runs the dialog twice, for a host with pictures and for one with sound alone, and then saves
// with the record just as the dialog left it.
TEST_F(Dialogs, TheSaveDialogOffersTheFormatsTheHostCanFillAndAppendsTheExtension) {
    for (bool video : {true, false}) {
        HostMovie host;
        host.audio = true;
        host.audioFrames = 4410;
        VIOSAVEINFO save = host.Record(0);
        save.wHasVideo = video ? 1 : 0;
        save.wHasAudio = 1;
        // Empty beforehand, so a text found after the dialog can only have come from the panel.
        save.pText101 = nullptr;
        ZVFILEDLG request{};
        request.pszInitialDir = folder.c_str();
        request.pRecord = &save;
        request.pfnCallback = HostCallback;
        request.nFormat = video ? -1 : zVideoGetFormatIndex(0, VIO_ID_WAVE);
        std::vector<std::string> types;
        const std::string name = video ? "movie" : "sound";
        driver.OnModal([&](kn::ModalLoop& loop) {
            types = Types(loop.window);
            HWND panel = Panel(loop.window, IDC_ZV_SUBJECT);
            ASSERT_NE(panel, nullptr);
            SetDlgItemTextA(panel, IDC_ZV_SUBJECT, "A subject");
            // Typed without an extension, so that the one of the chosen format has to be added.
            SetDlgItemTextA(loop.window, kNameField, name.c_str());
            if (video)
                driver.SaveSnapshot(loop.window, kntest::ScratchFolder("snapshots") + "/save.png");
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        ASSERT_EQ(zVideoGetSaveFileName(owner, &request), 1);
        // Audio formats only for a host without video; the request's format first.
        if (video) {
            ASSERT_EQ(types.size(), 2u);
            EXPECT_NE(types[0].find("*.avi"), std::string::npos);
            EXPECT_NE(types[1].find("*.m1v"), std::string::npos);
        } else {
            ASSERT_EQ(types.size(), 2u);
            EXPECT_NE(types[1].find("*.wav"), std::string::npos);
        }
        EXPECT_EQ(std::string(save.szFileName), folder + "/" + name + (video ? ".avi" : ".wav"));
        EXPECT_EQ(request.nFormat, zVideoGetFormatIndex(0, video ? VIO_ID_AVI : VIO_ID_WAVE));
        // The format is reported in the request and in the save record, and the two must agree.
        EXPECT_EQ(static_cast<int>(save.dwFormat), request.nFormat);
        ASSERT_NE(save.pText101, nullptr);
        EXPECT_STREQ(static_cast<const char*>(save.pText101), "A subject");
        // The description was left blank, and a blank field gives no text at all instead of an
        // empty one.
        EXPECT_EQ(save.pText102, nullptr);
        // The save record is ready: it writes.
        EXPECT_EQ(video ? zVideoSaveVideo(nullptr, &save, host.Proc())
                        : zVideoSaveAudio(nullptr, &save, host.Proc()),
                  1);
        // Also releases the subject, which the dialog put into the record.
        zVideoFreeSaveFileInfo(&save);
    }
    // Begin and end around each dialog.
    EXPECT_EQ(g_requests, (std::vector<int>{ZVDLG_BEGIN, ZVDLG_END, ZVDLG_BEGIN, ZVDLG_END}));
}

// A 4 x 4 frame in one colour for each output frame the preview asks for.
std::vector<int> g_previewAsked;
// Global because the library uses the bitmap after the callback has returned; a local buffer would
// be gone.
std::vector<BYTE> g_previewFrame;
// Gives the frames used here different colours: 7 becomes (70, 165, 40) and 8 becomes (80, 160,
// 40). RGB keeps one byte per part, so for 29 the red value 290 wraps to 34.
COLORREF PreviewColour(int n) { return RGB(10 * n, 200 - 5 * n, 40); }

// Answers the preview request, has no picture to offer, and agrees to the rest. The last argument
// works both ways: it brings the number of the output frame and takes back the address of the
// bitmap.
int CALLBACK PreviewHost(HWND, void*, int request, INT_PTR* inout) {
    if (request != ZVDLG_PREVIEW)
        return request == ZVDLG_PICTURE ? 0 : 1;
    const int n = static_cast<int>(*inout);
    g_previewAsked.push_back(n);
    // Four rows of 4 pixels at 3 bytes are 12 bytes each, already a multiple of four. With no
    // padding between the rows, the loop below can run through the 16 pixels in one go.
    g_previewFrame.assign(sizeof(BITMAPINFOHEADER) + 4 * 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(g_previewFrame.data());
    h->biSize = sizeof *h;
    h->biWidth = h->biHeight = 4;
    h->biPlanes = 1;
    h->biBitCount = 24;
    BYTE* p = g_previewFrame.data() + sizeof *h;
    for (int i = 0; i < 16; ++i) {
        // Bitmaps store blue first, then green and red.
        p[i * 3] = GetBValue(PreviewColour(n));
        p[i * 3 + 1] = GetGValue(PreviewColour(n));
        p[i * 3 + 2] = GetRValue(PreviewColour(n));
    }
    *inout = reinterpret_cast<INT_PTR>(g_previewFrame.data());
    return 1;
}

// The save dialog's preview scroll bar runs over the frames the save writes
// and shows the host's picture of the output frame it is moved to; without
// a host callback it is disabled.
TEST_F(Dialogs, TheSavePreviewShowsTheOutputFrameItIsMovedTo) {
    HostMovie host;
    VIOSAVEINFO save = host.Record(0);
    // Thirty frames give the scroll bar the range 0 to 29.
    save.dwFrames = 30;
    ZVFILEDLG request{};
    request.pszInitialDir = folder.c_str();
    request.pRecord = &save;
    request.pfnCallback = PreviewHost;
    request.nFormat = -1;
    g_previewAsked.clear();
    int low = -1, high = -1;
    bool enabled = false;
    std::vector<COLORREF> shown;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND panel = Panel(loop.window, IDC_ZV_PREVIEWPOS);
        ASSERT_NE(panel, nullptr);
        HWND bar = GetDlgItem(panel, IDC_ZV_PREVIEWPOS);
        HWND box = GetDlgItem(panel, IDC_ZV_PREVIEW);
        GetScrollRange(bar, SB_CTL, &low, &high);
        enabled = IsWindowEnabled(bar) != FALSE;
        // Lets pending painting finish before the shot is taken, or the box might still show the
        // frame before.
        auto centre = [&] {
            driver.PumpUntilIdle();
            const kn::Surface shot = driver.Snapshot(box);
            return kn::ColorrefFromPixel(shot.Pixel(shot.Width() / 2, shot.Height() / 2));
        };
        // Four moves: to 7, one step on to 8, to the end at 29, and a page further, which has to
        // stay at 29.
        for (WPARAM move : {MAKEWPARAM(SB_THUMBPOSITION, 7), MAKEWPARAM(SB_LINERIGHT, 0), MAKEWPARAM(SB_RIGHT, 0),
                            MAKEWPARAM(SB_PAGERIGHT, 0)}) {
            // A scroll bar reports to its parent, so the message goes to the panel and names the
            // bar in lParam.
            SendMessageA(panel, WM_HSCROLL, move, reinterpret_cast<LPARAM>(bar));
            shown.push_back(centre());
        }
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("snapshots") + "/save-preview.png");
        // Picture..., for which the host offers none: the box shows the
        // (empty) picture again instead of the output frame.
        driver.Click(GetDlgItem(panel, IDC_ZV_PICTURE));
        shown.push_back(centre());
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    zVideoGetSaveFileName(owner, &request);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 29);
    EXPECT_TRUE(enabled);
    // The last move is held at 29 and still asks the host again.
    EXPECT_EQ(g_previewAsked, (std::vector<int>{7, 8, 29, 29})) << "kept inside the frames";
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], PreviewColour(7));
    EXPECT_EQ(shown[1], PreviewColour(8));
    EXPECT_EQ(shown[2], PreviewColour(29));
    EXPECT_EQ(shown[4], GetSysColor(COLOR_BTNSHADOW));

    // No callback: nothing to ask, the bar is disabled.
    request.pfnCallback = nullptr;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND panel = Panel(loop.window, IDC_ZV_PREVIEWPOS);
        ASSERT_NE(panel, nullptr);
        enabled = IsWindowEnabled(GetDlgItem(panel, IDC_ZV_PREVIEWPOS)) != FALSE;
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    zVideoGetSaveFileName(owner, &request);
    // The second dialog uses the same record, so the missing callback is what makes the
    // difference.
    EXPECT_FALSE(enabled);
    zVideoFreeSaveFileInfo(&save);
}

TEST_F(Dialogs, PreviewOptionsLeaveEmptyFieldsAsTheSource) {
    HostMovie host;
    VIOSAVEINFO save = host.Record(0);
    // Values with all bits set mean "as the source", and the dialog shows them as empty fields.
    save.dwRate = 0xFFFFFFFFu;
    save.wWidth = 0xFFFF, save.wHeight = 0xFFFF;
    save.wOutChannels = 0xFFFF, save.wOutBitsPerSample = 0xFFFF, save.dwOutSamplesPerSec = 0xFFFFFFFFu;
    std::string shownRate;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        shownRate = ItemText(d, IDC_ZV_RATE);
        SetDlgItemTextA(d, IDC_ZV_RATE, "0");
        driver.Click(GetDlgItem(d, IDOK)); // refused: below 0.1
        EXPECT_TRUE(IsWindowVisible(d));
        SetDlgItemTextA(d, IDC_ZV_RATE, "29.97");
        SetDlgItemTextA(d, IDC_ZV_HEIGHT, "240");
        // Entry 1 of the list stands for one channel, as the value checked below shows.
        SendDlgItemMessageA(d, IDC_ZV_CHANNELS, CB_SETCURSEL, 1, 0);
        driver.SaveSnapshot(d, kntest::ScratchFolder("snapshots") + "/previewoptions.png");
        driver.Click(GetDlgItem(d, IDOK));
    });
    ASSERT_EQ(zVideoShowPreviewOption(owner, &save), 1);
    EXPECT_EQ(shownRate, "");
    // The one box belongs to the rate of 0; the second OK passes without a message.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    // The typed number is stored in thousandths: 29.97 becomes 29970.
    EXPECT_EQ(save.dwRate, 29970u);
    // The width stays "as the source" although a height was given; it is not worked out from it.
    EXPECT_EQ(save.wWidth, 0xFFFF);
    EXPECT_EQ(save.wHeight, 240);
    EXPECT_EQ(save.wOutChannels, 1);
    EXPECT_EQ(save.wOutBitsPerSample, 0xFFFF);
    EXPECT_EQ(save.dwOutSamplesPerSec, 0xFFFFFFFFu);
    // Cancel changes nothing.
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, IDC_ZV_RATE, "50");
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(zVideoShowPreviewOption(owner, &save), 0);
    // Still the value of the first dialog: the 50 typed before Cancel is dropped.
    EXPECT_EQ(save.dwRate, 29970u);
}

} // namespace
