// Start-up, the single instance, the message loop and the end of the
// program.

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "audioeditor/app/WavEdit.h"
#include "platform/user/InputScript.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Mdi.h"

// Brings the program up, runs its message loop and takes it down again. AEMain calls AEStart,
// which either hands its command line to a running instance or goes through AEAppInit, whose
// numbered steps build on each other through shared globals such as AEDraw, gConfig and gFixed.
// Each message of the loop passes AEPreTranslate before it is dispatched, and AEFinish ends the
// run with the quit code. Command lines from later starts wait in gHandedOver until
// AEOpenHandedOver gives them to AEOpenCommandLine, which also serves the program's own command
// line.
AEDrawing AEDraw = {};
HACCEL AEhAccel = nullptr;
HMENU AEhMenu = nullptr;
HMENU AEhTopMenus[7] = {};
HMENU AEhPasteMenu = nullptr;
int AECfgHelpId = 0;
std::string AEHelpMain, AEHelpSecondary, AEHelpDetail, AEHelpContents;
int AEAppActive = 0;
int AEMenuItem = 0, AEMenuIsSystem = 0;
int AEHelpOpened = 0;
HINSTANCE (*AEResourceLibrary)() = Get_AERC_InstanceHandle;

namespace {

// Nothing waits on this semaphore; the existence of its name is what marks a running instance. It
// must therefore stay open until the very end of the program.
HANDLE gSemaphore = nullptr;
HMODULE gExtraLibrary = nullptr;
Z32CFGBLOCK gConfig{};

// The fixed strings: loaded whole at start; a missing one ends the start.
struct FixedString {
    int id;
    int capacity;
};
// An id asked of AEFixedString needs an entry here, because the lookup finds only what
// LoadFixedStrings stored. The capacity is the limit passed to AELoadString for that id.
const FixedString kFixedStrings[] = {
    {1002, 64}, {1003, 5},  {1012, 20}, {1013, 20}, {1004, 20}, {1005, 20}, {1007, 20}, {1008, 20}, {1006, 20},
    {1028, 20}, {1044, 20}, {1045, 20}, {1077, 20}, {1078, 20}, {5001, 25}, {5101, 80}, {5102, 80}, {5103, 80},
    {5111, 80}, {5104, 80}, {5105, 80}, {5106, 80}, {5107, 80}, {5108, 80}, {5109, 80}, {5110, 80}, {5113, 80},
    {5112, 80}, {5115, 80}, {5116, 80}, {5117, 80}, {5118, 80}, {5150, 80}, {5119, 80}, {5120, 80}, {5200, 25},
    {5201, 25}, {1068, 8},  {1074, 25}, {5151, 64}, {1083, 64}, {1084, 64}, {1085, 32}, {1086, 32}, {1087, 32},
    {1088, 32},
};
// AEFixedString returns pointers into these strings, so they stay valid only as long as the map
// isn't cleared or reloaded.
std::map<int, std::string> gFixed;

// Command lines handed over by later starts, opened one by one.
std::deque<std::string> gHandedOver;

bool LoadFixedStrings() {
    gFixed.clear();
    for (const FixedString& f : kFixedStrings) {
        // One zeroed byte beyond the capacity keeps the text terminated whatever the load writes
        // within its limit: id 1003 with capacity 5 gets 6 bytes.
        std::vector<char> text(static_cast<size_t>(f.capacity) + 1, 0);
        if (AELoadString(f.id, text.data(), f.capacity) <= 0)
            return false;
        gFixed[f.id] = text.data();
    }
    std::snprintf(AECueTimeToken, sizeof AECueTimeToken, "%s", gFixed[1068].c_str());
    return true;
}

// The '-' test comes before the file test, so "-a.wav" counts as a switch even if such a file
// exists. "/n" is a switch unless a file has that name, while "/home/a.wav" is a path because of
// its second '/'.
bool IsSwitch(const std::string& token) {
    if (token.empty())
        return false;
    if (token[0] == '-')
        return true;
    // On this system a path starts with '/': only a short word without a
    // further '/' that names no file is a switch ("/n").
    return token[0] == '/' && token.find('/', 1) == std::string::npos && token.size() <= 8 &&
           GetFileAttributes(token.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The tokens of a command line: "quoted" to the next quote, anything else
// to the end of the text.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size())
            break;
        if (line[at] == '"') {
            // Without a closing quote the token runs to the end of the line. A pair of quotes with
            // nothing between them gives an empty token, which AECommandLineFiles drops.
            const size_t end = line.find('"', at + 1);
            tokens.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
            at = end == std::string::npos ? line.size() : end + 1;
        } else {
            // An unquoted path may contain blanks, so the rest of the line is one token and only
            // its trailing blanks go. For example, "/a b.wav" /c d.wav gives the two tokens /a
            // b.wav and /c d.wav.
            std::string rest = line.substr(at);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.pop_back();
            tokens.push_back(rest);
            at = line.size();
        }
    }
    return tokens;
}

void ShowHandOver(HWND first, LPCSTR commandLine) {
    SetForegroundWindow(first);
    if (IsIconic(first))
        ShowWindow(first, SW_RESTORE);
    if (!commandLine || !commandLine[0])
        return;
    COPYDATASTRUCT data{};
    data.dwData = AE_COPYDATA_COMMANDLINE;
    // The count includes the terminating zero, so that the receiver gets a complete C string.
    data.cbData = static_cast<DWORD>(std::strlen(commandLine) + 1);
    data.lpData = const_cast<char*>(commandLine);
    DWORD_PTR result = 0;
    // WM_COPYDATA has to be sent, not posted, since the system keeps the data available only while
    // the receiver handles the message. The timeout of 30 seconds and the hung-window flag keep
    // this start from waiting forever on a first instance that doesn't answer.
    SendMessageTimeoutA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000, &result);
}

// Whatever is created here with a Create call must also be in the list of AEReleaseResources. The
// white pen and the grey brush are stock objects, which belong to the system and aren't deleted.
// AEComputeFontMetrics relies on labelFont, so it can run only after this.
void CreateDrawingObjects() {
    AEDraw.greyPen = CreatePen(PS_SOLID, 1, RGB(116, 116, 116));
    AEDraw.whitePen = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    AEDraw.bluePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    AEDraw.redPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // A negative height asks for a character height of 9 units, where a positive one would mean
    // the cell height including internal leading.
    AEDraw.labelFont = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Small Fonts");
    AEDraw.greenBrush = CreateSolidBrush(RGB(0, 255, 0));
    AEDraw.greyBrush = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    AEDraw.waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    AEDraw.arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    AEDraw.selectCursor = LoadCursorA(AEhInstance, "SELECT");
    AEDraw.cueCursor = LoadCursorA(AEhInstance, "CUECUR");
}

bool RegisterClasses() {
    struct Class {
        const char* name;
        UINT style;
        WNDPROC proc;
        int extra;
        const char* icon;
        const char* cursor; // null: the arrow
        HBRUSH background;
    };
    const HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    // A system colour used as a class background must be passed as its index plus one. The classes
    // with a null background get no erasing from the system, so their window procedures have to
    // cover the whole area themselves.
    const Class classes[] = {
        {"AEClass", 0, AEFrameWndProc, 0, "AppIcon", nullptr, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)},
        {"AE MDI Child Class", 0, AEDocWndProc, AE_DOC_EXTRA, "ChildIcon", nullptr, grey},
        {"Wave", CS_DBLCLKS | CS_VREDRAW, AEWaveWndProc, 0, nullptr, nullptr, grey},
        {"ChildScale", CS_DBLCLKS, AERulerWndProc, 0, nullptr, nullptr, nullptr},
        {"CueInfo", 0, AECueInfoWndProc, 0, nullptr, nullptr, nullptr},
    };
    for (const Class& c : classes) {
        WNDCLASSA wc{};
        wc.style = c.style;
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = c.extra;
        wc.hInstance = AEhInstance;
        wc.hIcon = c.icon ? LoadIconA(AEhInstance, c.icon) : nullptr;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = c.background;
        // Only the frame class carries a menu; windows of the other classes are created without
        // one.
        wc.lpszMenuName = std::strcmp(c.name, "AEClass") == 0 ? MAKEINTRESOURCEA(997) : nullptr;
        wc.lpszClassName = c.name;
        // The first failure ends the registration with some classes already in place. AEStart then
        // calls UnregisterClasses, where names that were never registered merely fail.
        if (!RegisterClassA(&wc))
            return false;
    }
    return AERegisterBarClasses() != 0;
}

// The list goes beyond the table in RegisterClasses. Windows refuses to unregister a class that
// still has windows, so the frame has to be destroyed before this runs.
void UnregisterClasses() {
    for (const char* name : {"AEClass", "AE MDI Child Class", "Wave", "ChildScale", "CueInfo", "AE Status Bar Class",
                             "AE Ribbon Class", "AE Overview Class", "AE Sample Info Class", "ViewFrame",
                             "aeToolTips"})
        UnregisterClassA(name, AEhInstance);
}

void WaitStops() {
    AEWaitRecordStop();
    AEWaitPlayStop();
}

} // namespace

// An unknown id, or a call before the strings are loaded, gives an empty string and never null.
// Callers must not keep the pointer across a reload.
const char* AEFixedString(int id) {
    const auto it = gFixed.find(id);
    return it == gFixed.end() ? "" : it->second.c_str();
}

int AEHandedOverWaiting() {
    return static_cast<int>(gHandedOver.size());
}

// Called by the frame for WM_COPYDATA and its own command.
void AEQueueHandedOver(const char* text) {
    // The text is copied into the queue, so the caller's buffer may go away right after the call,
    // as the data of WM_COPYDATA does. It must not be null.
    gHandedOver.emplace_back(text);
}
void AEOpenHandedOver() {
    while (!gHandedOver.empty()) {
        // The line is copied and removed before it is opened, so that a call back into this
        // function during the opening wouldn't open it a second time. Lines queued in the meantime
        // are picked up by the same loop.
        const std::string line = gHandedOver.front();
        gHandedOver.pop_front();
        AEOpenCommandLine(line.c_str());
    }
}

void AEBuildRegistration(ZFDREGISTER* record, DWORD pid, const char* configName, const char* modulePath,
                         HWND frame, DWORD family) {
    // Zeroing the record first is what terminates the strings below: strncpy writes at most size
    // minus one bytes and adds no zero to a text that fills them. Longer texts are cut.
    std::memset(record, 0, sizeof *record);
    record->dwProcessId = pid;
    std::strncpy(record->szConfigName, configName, sizeof record->szConfigName - 1);
    std::strncpy(record->szClassName, "AEClass", sizeof record->szClassName - 1);
    std::strncpy(record->szModulePath, modulePath, sizeof record->szModulePath - 1);
    record->bKind = 6;
    // The record has only a DWORD for the window, so the handle is turned into an integer and then
    // narrowed.
    record->dwMainWindow = static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame));
    record->dwFlags = 0x20;
    record->dwFamily = family;
}

void AEComputeFontMetrics() {
    HDC dc = GetDC(nullptr);
    // The label font must be in the device context before measuring, and the old one goes back
    // before the context is released.
    HGDIOBJ old = SelectObject(dc, AEDraw.labelFont);
    SIZE size{};
    GetTextExtentPoint32A(dc, "-100", 4, &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    AEDraw.labelWidth = size.cx + 2;
    AEDraw.labelHeight = tm.tmHeight;
    // The layout heights follow from the label height: 11 pixels give a ruler of 19, a mono
    // minimum of 4 * 11 + 16 = 60 and a stereo minimum of 7 * 11 + 30 = 107.
    AEDraw.rulerHeight = AEDraw.labelHeight + 8;
    AEDraw.minHeightMono = 4 * AEDraw.labelHeight + 16;
    AEDraw.minHeightStereo = 7 * AEDraw.labelHeight + 30;
}

void AEReadSystemMetrics() {
    AEDraw.borderWidth = GetSystemMetrics(SM_CXBORDER);
    // One border width is taken off, so borderWidth must be read first: a scroll bar of 17 with a
    // border of 1 gives 16.
    AEDraw.scrollHeight = GetSystemMetrics(SM_CYHSCROLL) - AEDraw.borderWidth;
    AEDraw.captionHeight = GetSystemMetrics(SM_CYCAPTION);
    AEDraw.frameWidth = GetSystemMetrics(SM_CXFRAME);
    AEDraw.frameHeight = GetSystemMetrics(SM_CYFRAME);
    AEDraw.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    AEDraw.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Both sizes are replaced even if only one is unusable, so the pair stays consistent: 1920 by
    // 0 becomes 1024 by 768.
    if (AEDraw.screenWidth <= 0 || AEDraw.screenHeight <= 0) {
        AEDraw.screenWidth = 1024;
        AEDraw.screenHeight = 768;
    }
}

std::vector<std::string> AECommandLineFiles(LPCSTR text) {
    std::vector<std::string> files;
    for (const std::string& token : Tokens(text ? text : ""))
        if (!IsSwitch(token) && !token.empty())
            files.push_back(token);
    return files;
}

// Splits at each blank instead of using Tokens, which would keep unquoted text whole, so "-n
// song.wav" yields "-n" here. Several blanks in a row give empty pieces, which fail the length
// test.
bool AENoSplashSwitch(LPCSTR text) {
    const std::string line = text ? text : "";
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find_first_of(" \t", at);
        const std::string token = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Only the first letter after the sign counts, in either case, so "-nosplash" works like
        // "/N". IsSwitch keeps a path such as "/notes/a.wav" from being taken for the switch.
        if (token.size() >= 2 && (token[0] == '-' || token[0] == '/') && (token[1] == 'N' || token[1] == 'n') &&
            IsSwitch(token))
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

void AEOpenCommandLine(LPCSTR text) {
    if (!AEWorkFolder[0])
        AEDetermineWorkFolder();
    // zfdRemoveBlanks takes a writable buffer, so it gets a copy with four spare zero bytes at the
    // end. The copy below leaves those four out, and a null text becomes an empty one.
    std::vector<char> copy(std::strlen(text ? text : "") + 4, 0);
    std::memcpy(copy.data(), text ? text : "", copy.size() - 4);
    zfdRemoveBlanks(copy.data());
    for (const std::string& file : AECommandLineFiles(copy.data())) {
        // A modal dialog of the editor is open: what is left waits.
        if (!AEhwndSplash && AEhwndFrame && GetLastActivePopup(AEhwndFrame) != AEhwndFrame)
            break;
        AEOpenFile(AEhwndFrame, file.c_str());
    }
    // The overview is refreshed once after the loop and not for each file.
    if (AEOverviewShown)
        AERefreshOverview();
}

void AEShowSplash(LPCSTR commandLine) {
    if (AENoSplashSwitch(commandLine))
        return;
    // The frame must already exist, as its rectangle is passed on to the splash. The handle stored
    // below is what AEOpenCommandLine, AEStart and AEPreTranslate test.
    RECT frame{};
    GetWindowRect(AEhwndFrame, &frame);
    AEhwndSplash = z32CfgShowSplash(&frame, AEhInstance);
}

void AEReleaseResources() {
    AEFreeTransferSets();
    AEFreeDocSlots();
    for (HGDIOBJ* object : {reinterpret_cast<HGDIOBJ*>(&AEDraw.greyPen), reinterpret_cast<HGDIOBJ*>(&AEDraw.bluePen),
                            reinterpret_cast<HGDIOBJ*>(&AEDraw.redPen), reinterpret_cast<HGDIOBJ*>(&AEDraw.labelFont),
                            reinterpret_cast<HGDIOBJ*>(&AEDraw.greenBrush)})
        if (*object) {
            // Each handle is cleared after its object is deleted, and the null tests here and
            // below let this function run after a start that broke off early.
            DeleteObject(*object);
            *object = nullptr;
        }
    if (AEDraw.tipBrush) {
        DeleteObject(AEDraw.tipBrush);
        AEDraw.tipBrush = nullptr;
    }
    if (AEDraw.selectCursor) {
        DestroyCursor(AEDraw.selectCursor);
        AEDraw.selectCursor = nullptr;
    }
    if (gExtraLibrary) {
        FreeLibrary(gExtraLibrary);
        gExtraLibrary = nullptr;
    }
    zfdUnregister(GetCurrentProcessId());
}

// Returns 0 at the first step that fails and undoes nothing itself; AEStart cleans up whatever the
// finished steps left.
int AEAppInit(LPCSTR commandLine, int show) {
    // 1. The suite's configuration: captions and the family.
    if (!z32CfgGetConfig(AEhInstance, &gConfig))
        return 0;
    std::snprintf(AECaption, sizeof AECaption, "%s", gConfig.szName);
    std::snprintf(AEProductName, sizeof AEProductName, "%s", gConfig.szName);
    AEFamilyId = gConfig.dwFamily;
    std::snprintf(AERecentSection, sizeof AERecentSection, "Wavedit 32");
    // 2. Every fixed string; a missing one ends the start without a word.
    AEhResources = AEResourceLibrary();
    if (!LoadFixedStrings())
        return 0;
    // 3. The buffer pool and the slot table.
    if (!AEInitBufferPool() || !AEInitDocSlots()) {
        // The caption was filled in step 1, so the box can already carry the product's name.
        MessageBoxA(nullptr, AEString(2019).c_str(), AECaption, MB_OK | MB_ICONSTOP);
        return 0;
    }
    // 4. Classes and drawing objects.
    AEDraw.tipBrush = CreateSolidBrush(RGB(255, 255, 128));
    if (!RegisterClasses())
        return 0;
    CreateDrawingObjects();
    // 5. The status bar's metrics.
    if (AEStatusBarHeight() <= 0)
        return 0;
    // 6. The extra library when it is there (nothing in it is called).
    const std::string extra = kn::JoinPath(kn::ProgramFolder(), AEFixedString(1074));
    if (GetFileAttributes(extra.c_str()) != INVALID_FILE_ATTRIBUTES)
        gExtraLibrary = LoadLibraryA(extra.c_str());
    // 7. The INI file and the settings.
    std::snprintf(AEIniPath, sizeof AEIniPath, "%s/%s", kn::WindowsFolder().c_str(), AEString(1035).c_str());
    // Defaults come first; in the other order they would overwrite what was read from the INI
    // file.
    AEDefaultSettings();
    AEReadSettings();
    // 8. The program's path, where the suite's other programs find it.
    {
        char program[AE_MAX_PATH] = {0};
        GetModuleFileNameA(nullptr, program, sizeof program);
        char stored[AE_MAX_PATH + 64] = {0};
        const std::string section = AEString(1056);
        // The default "0" differs from the wanted text when the entry is missing, so the first run
        // writes it.
        GetPrivateProfileString(section.c_str(), AECaption, "0", stored, sizeof stored, AEIniPath);
        const std::string format = AEString(5300);
        char wanted[AE_MAX_PATH + 64];
        const char* at = std::strstr(format.c_str(), "%s");
        // The loaded text is split at its "%s" by hand and is never used as a printf format
        // itself. "run %s now" with the program /a/ed gives "run /a/ed now"; a text without "%s"
        // gives the program's path alone.
        std::snprintf(wanted, sizeof wanted, "%.*s%s%s", at ? static_cast<int>(at - format.c_str()) : 0,
                      format.c_str(), program, at ? at + 2 : "");
        if (std::strcmp(stored, wanted) != 0)
            WritePrivateProfileString(section.c_str(), AECaption, wanted, AEIniPath);
    }
    // 9. The frame window, with its MDI client and transfer sets.
    AEReadSystemMetrics();
    // Works here because step 4 has created the label font; the frame's layout can then use the
    // heights.
    AEComputeFontMetrics();
    // The hooks are filled before the frame is created, so that they are in place for code that
    // runs during its creation.
    AEHooks.showDocStatus = AEShowDocStatus;
    AEHooks.updateMenus = AEUpdateTopMenus;
    AEHooks.refreshOverview = AERefreshOverview;
    AEHooks.stopPlayAndRecord = WaitStops;
    AEHooks.rememberFileMenu = AERebuildRecentMenu;
    AEInitPlayback();
    // Input scripts name the editor's own windows: the active document's
    // waveform, the overview bar and the ribbon.
    kn::SetScriptControlFinder([](const std::string& name, kn::ScriptControl& found) {
        HWND w = name == "waveform" ? AEWaveWindow(AECurDoc)
                 : name == "overview" ? AEhwndOverview
                 : name == "ribbon"   ? AEhwndRibbon
                                      : nullptr;
        if (!w || !IsWindowVisible(w))
            return false;
        RECT r{};
        GetClientRect(w, &r);
        found.window = w;
        // A client rectangle starts at 0,0, so half of right and bottom is the centre: 400 by 100
        // gives 200, 50.
        found.at = {r.right / 2, r.bottom / 2};
        found.enabled = IsWindowEnabled(w) != FALSE;
        return true;
    });
    if (!AECreateFrameWindow(show))
        return 0;
    // 10. The inter-program library.
    {
        ZFDREGISTER record;
        char program[AE_MAX_PATH] = {0};
        GetModuleFileNameA(nullptr, program, sizeof program);
        // The record carries the frame's handle, which is why registration comes after the window
        // is created.
        AEBuildRegistration(&record, GetCurrentProcessId(), gConfig.szName, program, AEhwndFrame, AEFamilyId);
        zfdRegister(&record, 1);
    }
    // 11. The splash, unless another program of the family runs.
    if (!zfdIsOtherFamilyIsFound("AEClass", AEFamilyId))
        AEShowSplash(commandLine);
    // 12. The menu's handles.
    for (int i = 0; i < 7; ++i)
        AEhTopMenus[i] = GetSubMenu(AEhMenu, i);
    // Position 4 of the Edit menu is the same entry that EditMenu greys by position.
    AEhPasteMenu = GetSubMenu(AEhTopMenus[1], 4);
    // 13. Metrics of the layouts.
    AEComputeFontMetrics();
    // 14. Dropped files, the command line, help and the recent files.
    DragAcceptFiles(AEhwndFrame, TRUE);
    AEReadRecentFiles();
    AEOpenCommandLine(commandLine);
    const std::string folder = kn::ProgramFolder();
    AEHelpMain = kn::JoinPath(folder, AEString(1031)) + ">main";
    AEHelpSecondary = kn::JoinPath(folder, AEString(1031)) + ">m";
    AEHelpDetail = kn::JoinPath(folder, AEString(1031)) + ">d";
    AEHelpContents = kn::JoinPath(folder, AEString(1067));
    AEDetermineWorkFolder();
    return 1;
}

// Returns 1 when the message loop should run and 0 when the program should end with *exitCode,
// which is 0 both after a hand-over and after a failed start.
int AEStart(HINSTANCE instance, LPCSTR commandLine, int show, int* exitCode) {
    *exitCode = 0;
    AEhInstance = instance;
    gSemaphore = CreateSemaphore(nullptr, 0, 1, "ZLAE");
    // When the name exists, CreateSemaphore still returns a valid handle, so only the error code
    // tells the two cases apart. It has to be read before another call can change it. If no handle
    // could be made, the start goes on as a first instance.
    if (gSemaphore && GetLastError() == ERROR_ALREADY_EXISTS) {
        // A second start hands its command line to the first and ends.
        CloseHandle(gSemaphore);
        gSemaphore = nullptr;
        if (HWND first = FindWindowA("AEClass", nullptr))
            ShowHandOver(first, commandLine);
        return 0;
    }
    // The conditions run from left to right and stop at the first failure, so the clean-up below
    // must cope with any stage, even one without a frame window.
    if (zVideoInit() <= 0 || !AEAppInit(commandLine, show) ||
        !(AEhAccel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(1)))) {
        if (AEhwndFrame)
            DestroyWindow(AEhwndFrame);
        AEReleaseResources();
        AEFreeBufferPool();
        UnregisterClasses();
        zVideoExit();
        if (gSemaphore)
            CloseHandle(gSemaphore);
        gSemaphore = nullptr;
        return 0;
    }
    // The splash closes a second after the loop starts, or at the first key
    // or click, which the loop sees.
    if (AEhwndSplash)
        SetTimer(AEhwndFrame, AE_CMD_CLOSE_SPLASH, 1000, nullptr);
    return 1;
}

// True means the message has been used up and must not be dispatched. While a splash is up, keys
// and clicks also ask for its closing but are still handled normally.
bool AEPreTranslate(MSG& msg) {
    AEToolTipRelay(msg);
    if (AEhwndSplash && IsWindow(AEhwndSplash)) {
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            // Posted and not sent, so the splash closes in a later turn of the loop, after the
            // current message is done.
            PostMessageA(AEhwndFrame, WM_COMMAND, AE_CMD_CLOSE_SPLASH, 0);
            break;
        default:
            break;
        }
    }
    // The MDI client gets the first look, so its standard keys such as Ctrl+F4 win over the
    // program's own accelerator table.
    if (AEhwndMDIClient && TranslateMDISysAccel(AEhwndMDIClient, &msg))
        return true;
    if (AEhwndFrame && AEhAccel && TranslateAcceleratorA(AEhwndFrame, AEhAccel, &msg))
        return true;
    return false;
}

int AEFinish(int quitCode) {
    zVideoExit();
    UnregisterClasses();
    // Until this handle is closed, another start still finds the name and treats this program as
    // the running one.
    if (gSemaphore)
        CloseHandle(gSemaphore);
    gSemaphore = nullptr;
    return quitCode;
}

int AEMain(HINSTANCE instance, LPCSTR commandLine, int show) {
    int exitCode = 0;
    if (!AEStart(instance, commandLine, show, &exitCode))
        return exitCode;
    MSG msg{};
    // GetMessage returns 0 for WM_QUIT and -1 on an error; testing for more than 0 ends the loop
    // in both cases.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!AEPreTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // After WM_QUIT, wParam holds the code that was given to PostQuitMessage.
    return AEFinish(static_cast<int>(msg.wParam));
}
