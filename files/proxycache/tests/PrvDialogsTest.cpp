// The Preview page in a host's property sheet and the Preview Files Manager
// dialog, driven headless as a user would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/proxycache/Pfm.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/ListView.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the preview file settings page and the manager dialog through their real message loops,
// with free space and the clock faked so that the texts shown can be foretold. The fixture
// installs the fakes and each test then calls pfmInit itself. Steps on a window are queued with
// the driver's OnModal before the blocking call that opens it, and they must end by clicking OK so
// that the call returns. Results are then read from the ini file, the disk and the return value.
// The globals carry values between the tests and the plain callback functions, and SetUp resets
// them for each test.
std::map<std::string, ULONGLONG> g_free;
SYSTEMTIME g_now {};
std::vector<std::pair<int, void*>> g_notices;

int FreeSpace(const char* root, ULONGLONG* bytes) {
    // The root must match a key exactly, so "C:\" needs its backslash. An unknown root answers 0
    // and leaves bytes unset.
    auto it = g_free.find(root);
    if (it == g_free.end())
        return 0;
    *bytes = it->second;
    return 1;
}

void Clock(SYSTEMTIME* utc) {
    *utc = g_now;
}

// Keeps notices in order, so that a test can compare the whole list and also catch one too many.
void Notice(int code, void* data) {
    g_notices.push_back({code, data});
}

std::string Text(HWND dialog, int id) {
    char text[512] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string Ini() {
    return kn::JoinPath(kn::WindowsFolder(), "quarro32.ini");
}

// A missing key reads as "(none)", which tells "never saved" apart from a saved empty value.
std::string IniText(const char* key) {
    char value[512] = {0};
    GetPrivateProfileString("PFM", key, "(none)", value, sizeof value, Ini().c_str());
    return value;
}

class PrvDialogs : public ::testing::Test {
protected:
    // Puts folders, fakes and time zone in place before any pfm call; pfmInit is left to the
    // tests.
    void SetUp() override {
        fs::create_directories(kn::DriveRoot('C') + "/video");
        temp_ = kn::TempFolder();
        // The free space key for this folder has no trailing slash. The size test keeps a bare "/"
        // from being stripped to nothing.
        while (temp_.size() > 1 && temp_.back() == '/')
            temp_.pop_back();
        fs::create_directories(temp_);
        // 3000 MB on C, 1000 MB where the temporary folder lies.
        g_free = {{"C:\\", 3000ull << 20}, {temp_, 1000ull << 20}};
        // The third value is the day of the week, so the time of day is 13:05:09.
        g_now = SYSTEMTIME{2026, 5, 0, 14, 13, 5, 9, 0};
        g_notices.clear();
        // Without tzset the C library may go on using the zone it read before. In UTC the dialog's
        // times equal the faked clock: 13:05:04 is listed as 01:05:04 PM.
        setenv("TZ", "UTC", 1);
        tzset();
        pfmSetProbes(FreeSpace, Clock);
        index_ = kntest::RootFolder() + "/pfm.idx";
    }
    void TearDown() override {
        // Uninit runs while the fakes are still installed; only then are they taken out.
        pfmUninit();
        pfmSetProbes(nullptr, nullptr);
    }

    // Runs the Preview page in a property sheet; inside gets the page.
    INT_PTR RunPage(const std::function<void(HWND sheet, HWND page)>& inside) {
        // Shows the page as a host would: the template, title and dialog procedure all come from
        // pfmGetFoldersTemplate, and the sheet is built around them.
        HINSTANCE module = nullptr;
        int id = 0;
        char title[260] = {0};
        DLGPROC proc = nullptr;
        EXPECT_EQ(pfmGetFoldersTemplate(&module, &id, title, &proc), 1);
        EXPECT_EQ(id, 5751);
        EXPECT_STREQ(title, "Preview");
        PROPSHEETPAGEA page {};
        page.dwSize = sizeof page;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCE(id);
        page.pfnDlgProc = proc;
        PROPSHEETHEADERA header {};
        header.dwSize = sizeof header;
        // PSH_PROPSHEETPAGE makes the sheet read ppsp, an array of page structures, instead of
        // page handles. PSH_NOAPPLYNOW leaves out the Apply button, so settings are saved through
        // OK.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        header.pszCaption = "Preferences";
        header.nPages = 1;
        header.ppsp = &page;
        // Must be set before PropertySheetA, which does not return until the sheet closes. That
        // blocking also keeps the locals captured by reference alive.
        driver.OnModal([&](kn::ModalLoop& loop) {
            // Lets the sheet finish creating its page before the page is asked for.
            driver.PumpUntilIdle();
            HWND current = reinterpret_cast<HWND>(SendMessage(loop.window, PSM_GETCURRENTPAGEHWND, 0, 0));
            inside(loop.window, current);
        });
        return PropertySheetA(&header);
    }

    // Sets an edit as typing would (its change notice reaches the page).
    void Type(HWND page, int id, const std::string& text) {
        SetDlgItemTextA(page, id, text.c_str());
        driver.PumpUntilIdle();
    }
    void SetBox(HWND page, int id, bool on) {
        // A click toggles the box, so it is made only when the state differs. Clicking, rather
        // than setting the state directly, lets the page react as it does to a user.
        if ((IsDlgButtonChecked(page, id) == BST_CHECKED) != on)
            driver.Click(GetDlgItem(page, id));
    }
    // The apply check as the host asks for it: the control at fault or 0,
    // and the message shown.
    std::pair<LONG_PTR, std::string> Check(HWND page) {
        // The driver's list of boxes grows through the whole test. Without this count, a check
        // that passes would report the message of an earlier one.
        size_t before = driver.MessageBoxes().size();
        SendMessage(page, WM_COMMAND, 10, 0);
        // A dialog procedure leaves its answer in DWLP_MSGRESULT, so it is read straight after the
        // message, before another can replace it.
        LONG_PTR answer = GetWindowLongPtr(page, DWLP_MSGRESULT);
        std::string shown = driver.MessageBoxes().size() > before ? driver.MessageBoxes().back().text : "";
        return {answer, shown};
    }

    std::string WriteSparse(const std::string& path, ULONGLONG bytes) {
        // Creates or empties the file, then sets its length without writing data, so even the
        // 100000 KB file is quick to make.
        std::ofstream(path).close();
        fs::resize_file(path, bytes);
        return path;
    }

    // As a member the driver exists before SetUp and outlives TearDown, and each test gets a new
    // one with no message boxes recorded.
    kn::TestDriver driver;
    std::string temp_, index_;
};

// Goes through the page in one sitting: opening state, the link between folder field and box, the
// check's refusals, Help, then OK and the saved values.
TEST_F(PrvDialogs, ThePreviewPageChecksFoldersAndTheLimitAndSavesTheSettings) {
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    ASSERT_EQ(pfmSetCallBack(Notice), 1);
    INT_PTR result = RunPage([&](HWND sheet, HWND page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Text(page, 44), temp_ + "/");
        EXPECT_EQ(IsDlgButtonChecked(page, 20), UINT(BST_CHECKED)); // nothing stored: folder 1
        // The maximum is the sum of both faked drives: 3000 + 1000 = 4000 MB.
        EXPECT_EQ(Text(page, 43), " MB (maximum disk space 4000 MB)");
        EXPECT_EQ(Text(page, 30), "1"); // the 1024 KB default limit
        EXPECT_EQ(SendDlgItemMessage(page, 46, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessage(page, 46, CB_GETCURSEL, 0, 0), 0);
        char line[260] = {0};
        SendDlgItemMessage(page, 46, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(line));
        EXPECT_STREQ(line, "C:\\ 3000 MB Free");

        // A box over an empty folder field does not stay set; typing sets it.
        driver.Click(GetDlgItem(page, 21));
        EXPECT_EQ(IsDlgButtonChecked(page, 21), UINT(BST_UNCHECKED));
        // Any text sets the box, even a folder that does not exist; whether it is usable is left
        // to the check.
        Type(page, 27, "x");
        EXPECT_EQ(IsDlgButtonChecked(page, 21), UINT(BST_CHECKED));
        Type(page, 27, "");
        EXPECT_EQ(IsDlgButtonChecked(page, 21), UINT(BST_UNCHECKED));

        // Here fault is the ID of the control to blame: 27 the folder field, 20 the first folder's
        // box, 30 the limit; 0 means accepted.
        struct Case {
            const char* folder;
            bool use1;
            bool limitBox;
            const char* limit;
            LONG_PTR fault;
            std::string message;
        };
        // The first three folders are not local and the fourth is local but absent. Then come no
        // folder at all and the limit's edges: with its box set, 0 and 4001 are refused and 4000
        // passes.
        const Case cases[] = {
            {"\\\\server\\share", true, false, "1", 27, "Invalid folder.\nThe folder [\\\\server\\share] is not a local folder"},
            {"video", true, false, "1", 27, "Invalid folder.\nThe folder [video] is not a local folder"},
            {"F:\\video", true, false, "1", 27, "Invalid folder.\nThe folder [F:\\video] is not a local folder"},
            {"C:\\missing", true, false, "1", 27,
             "Cannot find the folder C:\\missing.\n\nPlease check the name and path and try again."},
            {"", false, false, "1", 20, "You must specify at least one temporary folder"},
            {"", true, true, "0", 30, "Exceeds the hard disk limit (1..4000)"},
            {"", true, true, "4001", 30, "Exceeds the hard disk limit (1..4000)"},
            {"", true, false, "0", 0, ""},    // no limit in force: 0 passes
            {"C:\\video", true, true, "4000", 0, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.folder + std::string(" / ") + c.limit);
            // Text goes in before the boxes because typing can change a box: field 27 sets or
            // clears box 21, which is why the cases have no column for it.
            Type(page, 27, c.folder);
            SetBox(page, 20, c.use1);
            Type(page, 30, c.limit);
            SetBox(page, 24, c.limitBox);
            auto [fault, message] = Check(page);
            EXPECT_EQ(fault, c.fault);
            EXPECT_EQ(message, c.message);
        }

        // Help goes to the host.
        NMHDR help {sheet, 0, PSN_HELP};
        SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
        // Comparing the whole list also shows that the checks above sent no notice.
        EXPECT_EQ(g_notices, (std::vector<std::pair<int, void*>>{{1, nullptr}}));

        // The trailing backslash is typed on purpose; the value is saved without it.
        Type(page, 27, "C:\\video\\");
        SetBox(page, 21, true);
        Type(page, 30, "500");
        SetBox(page, 24, true);
        EXPECT_TRUE(driver.SaveSnapshot(sheet, kntest::ScratchFolder() + "/preview-page.png"));
        driver.Click(GetDlgItem(sheet, IDOK));
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(IniText("PreviewPrefPath2"), "C:\\video");
    EXPECT_EQ(IniText("PreviewPrefPath2Check"), "1");
    EXPECT_EQ(IniText("PreviewPrefPath1Check"), "1");
    EXPECT_EQ(IniText("PreviewPrefLimitCheck"), "1");
    // The page takes MB but the ini file holds KB: 500 * 1024 = 512000.
    EXPECT_EQ(IniText("PreviewPrefLimit"), "512000");
}

TEST_F(PrvDialogs, OkRefusesALimitOutOfRangeAndKeepsTheSheetOpen) {
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    RunPage([&](HWND sheet, HWND page) {
        SetBox(page, 24, true);
        Type(page, 30, "9000");
        driver.Click(GetDlgItem(sheet, IDOK));
        ASSERT_FALSE(driver.MessageBoxes().empty());
        EXPECT_EQ(driver.MessageBoxes().back().text, "Exceeds the hard disk limit (1..4000)");
        EXPECT_TRUE(IsWindow(sheet));
        // The refused OK wrote nothing, so the key is still missing.
        EXPECT_EQ(IniText("PreviewPrefLimit"), "(none)");
        // With the box clear a 0 is taken as the 1024 KB default.
        Type(page, 30, "0");
        // Only the box decides whether the 0 counts: cleared, it lets OK through and close the
        // sheet.
        SetBox(page, 24, false);
        driver.Click(GetDlgItem(sheet, IDOK));
    });
    EXPECT_EQ(IniText("PreviewPrefLimitCheck"), "0");
    EXPECT_EQ(IniText("PreviewPrefLimit"), "1024");
}

TEST_F(PrvDialogs, TheManagerDialogListsProjectsWithFilesSortsAndDeletes) {
    // Sets the thousands separator the list uses, so "3.000 KB" below means three thousand.
    WriteProfileString("intl", "sThousand", ".");
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    // Makes a project with one preview file of the given size. Each gets its own second on the
    // faked clock, so the order by time is certain.
    auto project = [&](const char* name, ULONGLONG bytes, int second) {
        g_now.wSecond = static_cast<WORD>(second);
        int id = 0, index = 0;
        EXPECT_EQ(pfmRegProject(name, &id, 0), 1);
        EXPECT_EQ(pfmAllocPrvFile(id, 0, &index, ""), 1);
        char path[260];
        EXPECT_EQ(pfmLockPrvFile(id, index, path), 1);
        WriteSparse(path, bytes);
        return std::make_pair(id, std::string(path));
    };
    auto big = project("c:\\video\\big.zfb", 100000ull * 1024, 1);
    auto none = project("c:\\video\\empty.zfb", 0, 2);
    auto mid = project("c:\\video\\mid.zfb", 2000ull * 1024, 3);
    auto locked = project("c:\\video\\locked.zfb", 3000ull * 1024, 4);
    (void)none;
    SetFileAttributes(locked.second.c_str(), FILE_ATTRIBUTE_READONLY); // cannot be deleted

    // Reads the list as shown, one string per row with name, size and time, so order and wording
    // are compared together.
    auto rows = [](HWND list) {
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::string row;
            for (int c = 0; c < 3; ++c) {
                char text[260] = {0};
                LVITEMA item {};
                item.iSubItem = c;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                row += (c ? " | " : "") + std::string(text);
            }
            out.push_back(row);
        }
        return out;
    };
    auto select = [](HWND list, int index) {
        LVITEMA state {};
        state.stateMask = LVIS_SELECTED;
        state.state = 0;
        // Index -1 addresses every item, so the old selection is cleared before one row is
        // selected. The mask limits both calls to the selected bit.
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
    };
    auto sortBy = [](HWND dialog, HWND list, int column) {
        NMLISTVIEW click {};
        // Sends the dialog the notice that a click on a column header would produce, with the
        // column in iSubItem.
        click.hdr = {list, 56, LVN_COLUMNCLICK};
        click.iItem = -1;
        click.iSubItem = column;
        SendMessage(dialog, WM_NOTIFY, 56, reinterpret_cast<LPARAM>(&click));
    };

    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND dialog = loop.window;
        HWND list = GetDlgItem(dialog, 56);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 55)));
        // Most recent first; the project of 0 KB is not listed.
        EXPECT_EQ(rows(list), (std::vector<std::string>{
                                  "locked.zfb | 3.000 KB | 5/14/2026 01:05:04 PM",
                                  "mid.zfb | 2.000 KB | 5/14/2026 01:05:03 PM",
                                  "big.zfb | 98 MB | 5/14/2026 01:05:01 PM",
                              }));
        // 100000 + 2000 + 3000 KB is 105000 KB, or 102.5 MB, shown as 103. Likewise the big file's
        // 97.7 MB is listed as 98.
        EXPECT_EQ(Text(dialog, 42), "Total disk space used by preview files: 103 MB ");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 60))); // nothing selected
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 61)));
        EXPECT_TRUE(driver.SaveSnapshot(dialog, kntest::ScratchFolder() + "/preview-files.png"));

        sortBy(dialog, list, 1);
        EXPECT_EQ(rows(list).front().substr(0, 7), "mid.zfb");
        sortBy(dialog, list, 0);
        EXPECT_EQ(rows(list).front().substr(0, 7), "big.zfb");
        // Sorting by time now puts the oldest first, the reverse of the opening order. This leaves
        // big, mid, locked in rows 0, 1 and 2, which the selections below rely on.
        sortBy(dialog, list, 2);
        EXPECT_EQ(rows(list).front().substr(0, 7), "big.zfb");

        // A file that cannot be deleted stops Delete with its project named.
        select(list, 2); // locked
        driver.PumpUntilIdle();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 60)));
        driver.Click(GetDlgItem(dialog, 60));
        ASSERT_FALSE(driver.MessageBoxes().empty());
        EXPECT_EQ(driver.MessageBoxes().back().text,
                  "Unable to delete the preview files of this project [c:\\video\\locked.zfb].");
        EXPECT_EQ(rows(list).size(), 3u);

        // A project that no longer checks is skipped and stays.
        int changed = 0;
        g_now.wMinute = 30;
        // The ID changes while the dialog is open, after its row was listed, so Delete passes over
        // the project and leaves both row and file.
        ASSERT_EQ(pfmChangeProjectID(mid.first, &changed), 1);
        select(list, 1); // mid
        driver.Click(GetDlgItem(dialog, 60));
        EXPECT_EQ(rows(list).size(), 3u);
        EXPECT_TRUE(fs::exists(mid.second));

        select(list, 0); // big
        driver.Click(GetDlgItem(dialog, 60));
        EXPECT_EQ(rows(list).size(), 2u);
        EXPECT_FALSE(fs::exists(big.second));
        // The skipped and the locked project still count: 2000 + 3000 = 5000 KB.
        EXPECT_EQ(Text(dialog, 42), "Total disk space used by preview files: 5.000 KB ");
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    // Opens the dialog and runs the steps above. The answer is 1 because one project was deleted,
    // although two others stayed.
    EXPECT_EQ(pfmShowFreePFDialog(nullptr), 1);
    EXPECT_TRUE(fs::exists(locked.second));
    // Makes the file deletable again, so that Delete All below can remove it.
    SetFileAttributes(locked.second.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Delete All takes what checks; Help opens topic 5752 of the program's help.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND dialog = loop.window;
        HWND list = GetDlgItem(dialog, 56);
        driver.Click(GetDlgItem(dialog, 1038));
        ASSERT_FALSE(driver.HelpRequests().empty());
        EXPECT_EQ(driver.HelpRequests().back().data, 5752u);
        // Only the end is compared, as the folder before it may vary. WinHelp reads what follows
        // ">" as the name of the help window.
        EXPECT_EQ(driver.HelpRequests().back().file.substr(driver.HelpRequests().back().file.size() - 6), ".hlp>d");
        driver.Click(GetDlgItem(dialog, 61));
        EXPECT_EQ(rows(list).size(), 0u);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 61)));
        // The clicked button is now disabled and can no longer take keys, so the focus has to move
        // on to Close.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(pfmShowFreePFDialog(nullptr), 1);
    EXPECT_FALSE(fs::exists(locked.second));
    // The project skipped in the first dialog is deleted from this newly opened one.
    EXPECT_FALSE(fs::exists(mid.second));

    // Nothing left: the list is empty, Close has the focus, nothing deleted.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        EXPECT_EQ(GetFocus(), GetDlgItem(loop.window, IDOK));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(loop.window, 60)));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    // Closing without a deletion answers 0, unlike the two runs above.
    EXPECT_EQ(pfmShowFreePFDialog(nullptr), 0);
}

} // namespace
