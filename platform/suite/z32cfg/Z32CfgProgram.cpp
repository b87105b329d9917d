// The suite configuration's services for the programs: their names and
// family, the suite's entries in their menus, the splash window, the About
// box and the suite's web addresses.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/User.h"

namespace {

const char kSuite[] = "Kinovia";
const char kVersion[] = "6.0";
const char kSplashClass[] = "Z32CfgSplash";

// One row for each program that has a name of its own. The module text must be lower case, because
// ProgramOf lowers the file name before comparing.
struct ProgramName {
    const char* module; // the program file's name without its extension, lower case
    const char* name;
};
const ProgramName kPrograms[] = {
    {"wavedit", "Wavedit"},       {"vx", "VX"},           {"framebrush", "Framebrush"},
    {"capdesk", "Capdesk"},       {"framemill", "Framemill"},
};

// Finds the display name from the module's file: a stem of "WavEdit" is lowered to "wavedit" and
// gives "Wavedit". A stem that is not in the table gives the suite's name, so the result is never
// empty.
std::string ProgramOf(HINSTANCE instance) {
    std::string stem = kn::PathStem(kn::ModuleFileName(reinterpret_cast<HMODULE>(instance)));
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ProgramName& p : kPrograms)
        if (stem == p.module)
            return p.name;
    return kSuite;
}

// Cuts text that is too long for the target and always closes it with a null.
void Copy(char* target, size_t size, const std::string& text) {
    std::snprintf(target, size, "%s", text.c_str());
}

LRESULT CALLBACK SplashProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        // The window class is registered without a background brush, so this fill is what clears
        // the window.
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        char title[96];
        // z32CfgShowSplash passes the program's name as the window text, so the painting needs no
        // state of its own.
        GetWindowTextA(hwnd, title, sizeof title);
        HFONT big = CreateFontA(-28, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
        HGDIOBJ old = SelectObject(dc, big);
        RECT top = r;
        // The name gets the upper two thirds and the version line the rest: 120 and 60 rows of a
        // client area 180 high.
        top.bottom = r.bottom * 2 / 3;
        DrawTextA(dc, title, -1, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT bottom = r;
        bottom.top = top.bottom;
        char line[64];
        std::snprintf(line, sizeof line, "%s %s", kSuite, kVersion);
        DrawTextA(dc, line, -1, &bottom, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        // The first font goes back before the big one is deleted and the paint ends; a font must
        // not be deleted while it is selected.
        SelectObject(dc, old);
        DeleteObject(big);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int z32CfgGetVersionValue(LPCSTR, LPCSTR pszKey, LPSTR pszValue, int nSize) {
    if (!pszKey || !pszValue || nSize <= 0)
        return 0;
    const char* builtIn = nullptr;
    if (std::strcmp(pszKey, "ZLHOME") == 0)
        builtIn = "https://kinovia.example.org/";
    else if (std::strcmp(pszKey, "PDHOME") == 0)
        builtIn = "https://kinovia.example.org/news/";
    else if (std::strcmp(pszKey, "TSURL") == 0)
        builtIn = "https://kinovia.example.org/support/";
    if (!builtIn)
        return 0;
    // The built-in address is only the default. A key that is present but empty in the file gives
    // an empty text, which the next line reports as no value.
    GetPrivateProfileString("Addresses", pszKey, builtIn, pszValue, static_cast<DWORD>(nSize), "QUARRO32.INI");
    return pszValue[0] ? 1 : 0;
}

int z32CfgGetConfig(HINSTANCE hInstance, void* pBlock) {
    if (!pBlock)
        return 0;
    // Zeroed, so the reserved bytes reach the caller as zeros whatever its memory held before.
    Z32CFGBLOCK block{};
    Copy(block.szName, sizeof block.szName, ProgramOf(hInstance));
    Copy(block.szSuite, sizeof block.szSuite, kSuite);
    Copy(block.szVersion, sizeof block.szVersion, kVersion);
    z32CfgGetDefaultFont(hInstance, Z32CFG_FONT_INTERFACE, &block.lfInterface);
    block.dwFamily = Z32CFG_FAMILY;
    // Writes all 440 bytes, so the caller's memory must be at least that large.
    std::memcpy(pBlock, &block, sizeof block);
    return 1;
}

int z32CfgAddMenuItems(HWND, HINSTANCE, HWND, HMENU hMenu) {
    HMENU first = hMenu ? GetSubMenu(hMenu, 0) : nullptr;
    if (!first)
        return 0;
    HMENU suite = CreatePopupMenu();
    AppendMenuA(suite, MF_STRING, Z32CFG_FIRST_COMMAND, "Suite &information...");
    // With New, Open and Exit the last index is 2: the sub-menu goes to 2, the separator to 3, and
    // Exit moves to 4. In an empty pop-up the index is -1, and the position 0xFFFFFFFF appends
    // instead.
    const int last = GetMenuItemCount(first) - 1;
    const UINT at = last >= 0 ? static_cast<UINT>(last) : 0xFFFFFFFFu;
    // From here the sub-menu belongs to the pop-up and is destroyed with it.
    InsertMenuA(first, at, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(suite), "&Kinovia suite");
    InsertMenuA(first, at + 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    return Z32CFG_FIRST_COMMAND;
}

int z32CfgMenuCommand(HINSTANCE hInstance, UINT nId) {
    if (nId != Z32CFG_FIRST_COMMAND)
        return 0;
    char text[512];
    std::snprintf(text, sizeof text, "%s is part of the %s suite, version %s.\n\nThe suite's settings live in %s.",
                  ProgramOf(hInstance).c_str(), kSuite, kVersion, kn::RootFolder().c_str());
    // The command arrives without a window, so the active one becomes the owner and is disabled
    // while the box is open.
    MessageBoxA(GetActiveWindow(), text, kSuite, MB_OK | MB_ICONINFORMATION);
    return 1;
}

HWND z32CfgShowSplash(const RECT* pRect, HINSTANCE hInstance) {
    WNDCLASSA wc{};
    // The class stays registered after the first splash, and registering the same name again for
    // the module would fail, so it is looked up first.
    if (!GetClassInfoA(hInstance, kSplashClass, &wc)) {
        wc.lpfnWndProc = SplashProc;
        wc.hInstance = hInstance;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kSplashClass;
        if (!RegisterClassA(&wc))
            return nullptr;
    }
    const int width = 360, height = 180;
    // The whole screen serves as the rectangle when the caller gives none.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (pRect)
        around = *pRect;
    // Halves the sum of the edges, which also works for a rectangle away from the origin: from 100
    // to 900 the middle is 500 and x is 320.
    const int x = (around.left + around.right) / 2 - width / 2;
    const int y = (around.top + around.bottom) / 2 - height / 2;
    return CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSplashClass, ProgramOf(hInstance).c_str(),
                           WS_POPUP | WS_BORDER | WS_VISIBLE, x, y, width, height, nullptr, nullptr, hInstance,
                           nullptr);
}

int z32CfgAbout(HINSTANCE hInstance, HINSTANCE, HWND hwndOwner) {
    char text[256];
    const std::string name = ProgramOf(hInstance);
    std::snprintf(text, sizeof text, "%s\n\n%s %s", name.c_str(), kSuite, kVersion);
    char caption[96];
    std::snprintf(caption, sizeof caption, "About %s", name.c_str());
    MessageBoxA(hwndOwner, text, caption, MB_OK | MB_ICONINFORMATION);
    return 1;
}

// The single entry's command and the number z32CfgAddMenuItems returns are the same, so one
// comparison covers both.
int z32CfgGetMenuHelp(UINT nId, LPSTR pszText, int nSize) {
    if (!pszText || nSize <= 0 || nId != Z32CFG_FIRST_COMMAND)
        return 0;
    return std::snprintf(pszText, static_cast<size_t>(nSize), "Information about the %s suite", kSuite);
}
