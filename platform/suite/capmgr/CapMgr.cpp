/*
 * Runs one capture plug-in at a time behind a flat set of functions. zvcCaptureInit loads the
 * libraries in the capture_plug folder, picks one, creates a host window and starts the plug-in in
 * it. Most later requests go through Call, which hands a CAPFN_ code and one argument to the
 * running plug-in and copies its error into the error record when it answers 0. The state sits in
 * the one object g, shared by the functions and both window procedures. zvcCaptureUninit takes
 * things down in reverse and unloads the libraries last.
 */
#include "platform/suite/capmgr/CapMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/Mmio.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"
#include "platform/user/controls/ListBox.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

// This section of the ini file remembers the file name of the last plug-in started and the index
// of the last driver connected.
constexpr const char* kSection = "CAPTURE_MANAGER";
constexpr const char* kKeyPlugIn = "PlugIn";
constexpr const char* kKeyDriver = "Driver";
constexpr const char* kHostClass = "zvcCaptureHost";
constexpr const char* kVfwPlugIn = "vfwmpegcap";
constexpr const char* kOldProcProp = "zvcPlugInProc";

// An entry reaches g.plugIns only with both module and proc set, so the code that uses the list
// does not test them again. base is lower case, which FindPlugIn relies on.
struct PlugIn {
    std::string path;
    std::string file;  // file name with extension
    std::string base;  // file name without extension
    HMODULE module = nullptr;
    CAPTUREPROC proc = nullptr;
};

// A manual capture: an uncompressed AVI that grabbed frames are appended to.
struct ManualCapture {
    // A non-null file marks a capture as open. The stream stays null until the first frame
    // arrives, because its format is taken from that frame.
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    std::vector<BYTE> format;  // header and colour table of the first frame
    // Counts the frames written and so is also the position of the next one in the stream.
    LONG frames = 0;
};

// The manager serves one caller at a time, as the plug-ins do.
struct Manager {
    bool started = false;
    std::string ini;
    std::vector<PlugIn> plugIns;
    // Index into plugIns, or -1 while no plug-in runs.
    int current = -1;
    HWND parent = nullptr;
    DWORD style = 0;
    CAPSTATUSPROC status = nullptr;
    // The window handed to the caller. It stays the same when plug-ins are switched, while
    // plugInWindow changes.
    HWND host = nullptr;
    HWND plugInWindow = nullptr;
    CAPINITREC init{};  // the running plug-in's own record
    int driver = -1;
    int mode = CAPMODE_OFF;
    // Microseconds per frame, about 15 frames a second. Manual captures take their playback rate
    // from it.
    DWORD previewRate = 66666;
    std::vector<BYTE> format;  // the copy zvcGetVideoFormat hands out
    ManualCapture manual;
};

Manager g;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The base of a plug-in name as callers give it ("dshowcapdev.dll",
// "C:\\x\\dshowcapdev.dll", "dshowcapdev"): no folder, no extension.
std::string BaseName(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind('.');
    // A dot in first place is no extension, so a name such as ".so" stays whole.
    // "C:\\x\\DShowCapDev.dll" becomes "dshowcapdev".
    if (dot != std::string::npos && dot > 0)
        file.resize(dot);
    return Lower(file);
}

// The folder is that of the module holding zvcCaptureInit, not of the program that loaded it, so
// the plug-in folder is found next to this library. Without a slash in the path the current folder
// is used.
std::string ManagerFolder() {
    char path[1024] = {};
    DWORD n = GetModuleFileNameA(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit)), path,
                                 sizeof path);
    // The returned length can equal the buffer size when the path was cut, hence the limit.
    std::string file(path, std::min<DWORD>(n, sizeof path - 1));
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

void Record(const char* text, int code, int function) {
    c32SetDLLErrInfo(text, code, 2, C32MOD_CAPMGR, function, 0);
}

// After a plug-in answered 0: its code and text go into the error record.
void RecordPlugInError(int function) {
    // Needs a valid g.current. The plug-in is asked directly and not through Call, which would
    // come back here if the error query itself answered 0.
    const PlugIn& p = g.plugIns[static_cast<size_t>(g.current)];
    LONG code = 0;
    p.proc(CAPFN_GET_ERROR, reinterpret_cast<LPARAM>(&code));
    // Without a code there is nothing to report, and the error record keeps what it had.
    if (code == 0)
        return;
    char* text = nullptr;
    if (!p.proc(CAPFN_GET_ERROR_TEXT, reinterpret_cast<LPARAM>(&text)))
        text = nullptr;
    std::string copy;
    // The text is the plug-in's memory, so at most 1024 bytes of it are copied before it is used.
    if (text)
        copy.assign(text, strnlen(text, 1024));
    Record(text ? copy.c_str() : nullptr, code, function);
}

// The common way into the running plug-in. A result of 0 counts as failure, which is why counts,
// flags and handles come back through a pointer in arg and not as the result.
LONG Call(LONG id, LPARAM arg) {
    if (!g.started || g.current < 0) {
        Record(nullptr, CAPMGR_ERR_NOTSTARTED, id);
        return 0;
    }
    LONG result = g.plugIns[static_cast<size_t>(g.current)].proc(id, arg);
    if (!result)
        RecordPlugInError(id);
    return result;
}

void LoadPlugIns() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(ManagerFolder()) / "capture_plug";
    std::vector<std::filesystem::path> files;
    // With ec given, a missing folder yields an empty range instead of an exception, and the
    // manager then reports that it has no plug-in.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".so")
            files.push_back(entry.path());
    // Directory order is unspecified. Sorting keeps the plug-in indices, and the first plug-in
    // that serves as the default, the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        PlugIn p;
        p.path = path.string();
        p.file = path.filename().string();
        p.base = BaseName(p.file);
        p.module = LoadLibraryA(p.path.c_str());
        if (p.module)
            p.proc = reinterpret_cast<CAPTUREPROC>(GetProcAddress(p.module, CAPTURE_PROC_NAME));
        // A library that does not load or lacks the entry procedure is recorded and skipped, and
        // the others are still tried.
        if (!p.proc) {
            if (p.module)
                FreeLibrary(p.module);
            Record(p.file.c_str(), CAPMGR_ERR_PLUGIN, 0);
            continue;
        }
        g.plugIns.push_back(p);
    }
}

// Both sides pass through BaseName, so case, folder and extension do not matter: "DShowCapDev.dll"
// finds dshowcapdev.so. Of two equal bases the first in sorted order wins. Returns -1 when nothing
// matches.
int FindPlugIn(const std::string& name) {
    std::string base = BaseName(name);
    for (size_t i = 0; i < g.plugIns.size(); ++i)
        if (g.plugIns[i].base == base)
            return static_cast<int>(i);
    return -1;
}

// The plug-in's capture window passes its clicks up to the host window, so
// that whoever subclasses the host window sees them whatever plug-in runs.
LRESULT CALLBACK PlugInWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the cleanup below removes the property, so that WM_NCDESTROY still reaches the
    // old procedure.
    WNDPROC old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kOldProcProp));
    // The range covers press, release and double click of the left, right and middle buttons.
    // Mouse moves lie outside it and are not passed up.
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK && g.host && hwnd == g.plugInWindow)
        SendMessageA(g.host, message, wParam, lParam);
    // This is the last message a window gets, so the old procedure goes back, the property is
    // freed and the stored handle is cleared before it can go stale.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(hwnd, kOldProcProp);
        if (hwnd == g.plugInWindow)
            g.plugInWindow = nullptr;
    }
    return old ? CallWindowProcA(old, hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}

// Keeps the plug-in's window filling the host: WM_SIZE brings the new client width in the low word
// of lParam and the height in the high word.
LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && g.plugInWindow && hwnd == g.host)
        MoveWindow(g.plugInWindow, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The host window's class lives while the manager runs: a class left
// registered would outlive the library when its user unloads it, and a
// later load at the same address could not register it again.
bool hostClassRegistered = false;

bool RegisterHostClass() {
    if (hostClassRegistered)
        return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kHostClass;
    hostClassRegistered = RegisterClassA(&wc) != 0;
    return hostClassRegistered;
}

// Call it after the host window is destroyed, since a class with a living window cannot be
// unregistered. On failure the flag stays set and the next RegisterHostClass uses the class that
// is still there.
void UnregisterHostClass() {
    if (hostClassRegistered &&
        UnregisterClassA(kHostClass, kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit))))
        hostClassRegistered = false;
}

// Starts plug-in `index` in the host window with a record of its own.
bool StartPlugIn(int index) {
    PlugIn& p = g.plugIns[static_cast<size_t>(index)];
    g.init = CAPINITREC{};
    g.init.hwndParent = g.host;
    g.init.dwStyle = g.style;
    g.init.lpfnStatus = g.status;
    // Set before the plug-in is called, because RecordPlugInError looks it up through g.current if
    // the start fails.
    g.current = index;
    if (!p.proc(CAPFN_INIT, reinterpret_cast<LPARAM>(&g.init))) {
        RecordPlugInError(CAPFN_INIT);
        // A plug-in that failed to start is still told to shut down, so that it can drop what it
        // had already set up.
        p.proc(CAPFN_UNINIT, 0);
        g.current = -1;
        return false;
    }
    g.plugInWindow = g.init.hwndCapture;
    if (g.plugInWindow && IsWindow(g.plugInWindow)) {
        LONG_PTR old = GetWindowLongPtrA(g.plugInWindow, GWLP_WNDPROC);
        // The old procedure must be stored before the new one is installed, since PlugInWindowProc
        // looks it up on each message.
        SetPropA(g.plugInWindow, kOldProcProp, reinterpret_cast<HANDLE>(old));
        SetWindowLongPtrA(g.plugInWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlugInWindowProc));
    }
    g.driver = -1;
    // Written only after a successful start, so a plug-in that fails does not become the
    // remembered choice.
    WritePrivateProfileString(kSection, kKeyPlugIn, p.file.c_str(), g.ini.c_str());
    return true;
}

void StopPlugIn() {
    if (g.current < 0)
        return;
    // An open manual capture is closed first, while the plug-in that feeds it is still running.
    zvcCaptureVideoManualEnd();
    PlugIn& p = g.plugIns[static_cast<size_t>(g.current)];
    p.proc(CAPFN_DISCONNECT, 0);
    p.proc(CAPFN_UNINIT, 0);
    // The plug-in may have destroyed its window during CAPFN_UNINIT, so the handle is checked
    // before use.
    if (g.plugInWindow && IsWindow(g.plugInWindow))
        DestroyWindow(g.plugInWindow);
    g.plugInWindow = nullptr;
    g.current = -1;
    g.driver = -1;
}

// Stop the plug-in first: the entry procedures stored in the list point into these libraries and
// die with them.
void UnloadPlugIns() {
    for (PlugIn& p : g.plugIns)
        FreeLibrary(p.module);
    g.plugIns.clear();
}

// The callers here copy the entries out of the returned palette and do not delete it.
HPALETTE CurrentPalette() {
    HPALETTE palette = nullptr;
    if (!Call(CAPFN_GET_PALETTE, reinterpret_cast<LPARAM>(&palette)))
        return nullptr;
    return palette;
}

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    // Asking with no buffer returns the number of entries, which sizes the vector for the second
    // call.
    UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
    std::vector<PALETTEENTRY> entries(std::min<UINT>(count, 256));
    if (!entries.empty())
        GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
    return entries;
}

// LOGPALETTE declares a single entry, so the block is sized from the offset of the entry array
// plus the real count. The caller owns the palette and must delete it or give it away.
HPALETTE MakePalette(const PALETTEENTRY* entries, size_t count) {
    std::vector<BYTE> block(offsetof(LOGPALETTE, palPalEntry) + std::max<size_t>(count, 1) * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(count);
    std::memcpy(log->palPalEntry, entries, count * sizeof(PALETTEENTRY));
    return CreatePalette(log);
}

// Rows of a DIB are padded to 4 bytes.
DWORD ImageBytes(const BITMAPINFOHEADER& h) {
    // Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so a row takes 16 bytes, not
    // 15. The height is negative in a top-down DIB, hence the absolute values.
    DWORD row = ((static_cast<DWORD>(std::abs(h.biWidth)) * h.biBitCount + 31) / 32) * 4;
    return row * static_cast<DWORD>(std::abs(h.biHeight));
}

DWORD ColourCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8)
        return 0;
    // biClrUsed = 0 stands for a full table, 256 colours at 8 bits. The limit of 256 holds against
    // a larger count in the header.
    DWORD n = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    return std::min<DWORD>(n, 256);
}

// Ends with the chosen index plus one, so that the first plug-in (1) differs from Cancel (0). OK
// without a selection gives -1.
INT_PTR CALLBACK SwitchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // Names are added in the order of g.plugIns and the selected row is used as an index into
        // it, so the list box must not sort its rows. A plug-in that gives no name is shown by its
        // file name.
        for (const PlugIn& p : g.plugIns) {
            CAPPLUGINNAME name{};
            p.proc(CAPFN_GET_NAME, reinterpret_cast<LPARAM>(&name));
            name.szName[sizeof name.szName - 1] = 0;
            SendDlgItemMessageA(dialog, IDC_CAPMGR_PLUGINS, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(name.szName[0] ? name.szName : p.file.c_str()));
        }
        SendDlgItemMessageA(dialog, IDC_CAPMGR_PLUGINS, LB_SETCURSEL, static_cast<WPARAM>(std::max(g.current, 0)), 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK ||
            (LOWORD(wParam) == IDC_CAPMGR_PLUGINS && HIWORD(wParam) == LBN_DBLCLK)) {
            LRESULT sel = SendDlgItemMessageA(dialog, IDC_CAPMGR_PLUGINS, LB_GETCURSEL, 0, 0);
            EndDialog(dialog, sel == LB_ERR ? -1 : sel + 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int zvcCaptureInit(const char* iniName, CAPMGRINITREC* rec) {
    if (!rec)
        return 0;
    // A second start without a stop in between closes the old session first, including its windows
    // and loaded libraries.
    if (g.started)
        zvcCaptureUninit();
    g.ini = iniName && *iniName ? iniName : "QUARRO32.INI";
    g.parent = rec->hwndParent;
    g.style = rec->dwStyle;
    g.status = rec->lpfnStatus;
    // The caller's name field may be full to its last byte.
    std::string requested(rec->szPlugin, strnlen(rec->szPlugin, sizeof rec->szPlugin));

    LoadPlugIns();
    int index = -1;
    // A plug-in asked for by name must exist, or the start fails. Without a name the one saved in
    // the ini file is taken, and if that is unset or gone, the first in the list.
    if (!requested.empty()) {
        index = FindPlugIn(requested);
    } else if (!g.plugIns.empty()) {
        char saved[288] = {};
        GetPrivateProfileString(kSection, kKeyPlugIn, "", saved, sizeof saved, g.ini.c_str());
        index = saved[0] ? FindPlugIn(saved) : -1;
        if (index < 0)
            index = 0;
    }
    if (index < 0) {
        Record(requested.empty() ? nullptr : requested.c_str(), CAPMGR_ERR_NOPLUGIN, 0);
        UnloadPlugIns();
        return 0;
    }
    RECT client{};
    if (g.parent)
        GetClientRect(g.parent, &client);
    // The host fills the parent's client area. Without a parent the rectangle stays empty and the
    // window starts with zero size.
    if (RegisterHostClass())
        g.host = CreateWindowExA(0, kHostClass, "", g.style, 0, 0, client.right, client.bottom, g.parent, nullptr,
                                 kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit)), nullptr);
    if (!g.host) {
        Record(nullptr, CAPERR_WINDOW, 0);
        UnloadPlugIns();
        return 0;
    }
    // Set before StartPlugIn, so that Call accepts requests made while the plug-in is starting. It
    // is taken back if the start fails.
    g.started = true;
    if (!StartPlugIn(index)) {
        DestroyWindow(g.host);
        g.host = nullptr;
        UnregisterHostClass();
        g.started = false;
        UnloadPlugIns();
        return 0;
    }
    // The caller gets the host window and not the plug-in's own, so its handle outlives a switch
    // of plug-ins.
    rec->hwndCapture = g.host;
    return 1;
}

// Returns 1 also when nothing is running. The order matters: the plug-in stops while its library
// is loaded, the host window goes before its class, and the libraries are unloaded last.
int zvcCaptureUninit() {
    if (!g.started)
        return 1;
    StopPlugIn();
    if (g.host && IsWindow(g.host))
        DestroyWindow(g.host);
    g.host = nullptr;
    UnregisterHostClass();
    UnloadPlugIns();
    g.format.clear();
    g.started = false;
    g.mode = CAPMODE_OFF;
    return 1;
}

int zvcGetTotalNumOfDrivers() {
    LONG count = 0;
    if (!Call(CAPFN_GET_DRIVER_COUNT, reinterpret_cast<LPARAM>(&count)))
        return 0;
    return count;
}

int zvcGetPluginNum() { return static_cast<int>(g.plugIns.size()); }

int zvcGetDriverInfo(CAPDRVDESC* desc) { return desc ? Call(CAPFN_GET_DRIVER_DESC, reinterpret_cast<LPARAM>(desc)) : 0; }

int zvcConnectDriver(int index) {
    // -1 asks for the driver saved in the ini file, or driver 0 if none was saved.
    if (index == -1 && g.started)
        index = static_cast<int>(GetPrivateProfileInt(kSection, kKeyDriver, 0, g.ini.c_str()));
    if (!Call(CAPFN_CONNECT, index))
        return 0;
    g.driver = index;
    // Connecting puts the recorded mode back to off, so a caller that wants a picture sets the
    // mode afterwards.
    g.mode = CAPMODE_OFF;
    WritePrivateProfileString(kSection, kKeyDriver, std::to_string(index).c_str(), g.ini.c_str());
    return 1;
}

int zvcDisconnectDriver() {
    LONG result = Call(CAPFN_DISCONNECT, 0);
    // The driver is forgotten even if the plug-in reports a failure.
    g.driver = -1;
    g.mode = CAPMODE_OFF;
    return result;
}

int zvcGetCurrentDriverOrder() { return g.driver; }

// The buffer must hold 128 bytes. The plug-in is asked directly, so a failure here leaves the
// error record alone.
int zvcGetCurrentPluginName(char* name) {
    if (!name)
        return 0;
    name[0] = 0;
    if (!g.started || g.current < 0)
        return 0;
    CAPPLUGINNAME n{};
    if (!g.plugIns[static_cast<size_t>(g.current)].proc(CAPFN_GET_NAME, reinterpret_cast<LPARAM>(&n)))
        return 0;
    // The precision stops the copy after 127 characters even if the plug-in left its name without
    // a terminator.
    std::snprintf(name, 128, "%.*s", 127, n.szName);
    return 1;
}

int zvcIsVFWPlugin() {
    return g.started && g.current >= 0 && g.plugIns[static_cast<size_t>(g.current)].base == kVfwPlugIn;
}

// The buffer must hold 40 bytes. It is written on failure too, and is empty if no plug-in was
// running to fill it.
int zvcGetExtensionName(char* extension) {
    if (!extension)
        return 0;
    char buffer[40] = {};
    LONG result = Call(CAPFN_GET_EXTENSION, reinterpret_cast<LPARAM>(buffer));
    std::snprintf(extension, 40, "%.*s", 39, buffer);
    return result;
}

DWORD zvcGetCapability() {
    DWORD caps = 0;
    if (!Call(CAPFN_GET_CAPS, reinterpret_cast<LPARAM>(&caps)))
        return 0;
    return caps;
}

// The header returned points into g.format: the caller must not free it, and it lasts until the
// next call or until zvcCaptureUninit.
int zvcGetVideoFormat(BITMAPINFOHEADER** header) {
    if (!header)
        return 0;
    *header = nullptr;
    BITMAPINFOHEADER* own = nullptr;
    if (!Call(CAPFN_GET_VIDEO_FORMAT, reinterpret_cast<LPARAM>(&own)) || !own)
        return 0;
    DWORD size = std::clamp<DWORD>(own->biSize, sizeof(BITMAPINFOHEADER), 1024);
    BITMAPINFOHEADER copy{};
    std::memcpy(&copy, own, sizeof copy);
    DWORD colours = ColourCount(copy);
    // The table starts zeroed, so colours the palette does not supply stay black.
    g.format.assign(size + colours * sizeof(RGBQUAD), 0);
    std::memcpy(g.format.data(), own, size);
    // The stored size must match the bytes copied, because readers find the colour table at
    // biSize.
    reinterpret_cast<BITMAPINFOHEADER*>(g.format.data())->biSize = size;
    // A palette driver's colours go behind the header.
    if (colours && (zvcGetCapability() & CAPF_PALETTE)) {
        HPALETTE palette = CurrentPalette();
        std::vector<PALETTEENTRY> entries = palette ? Entries(palette) : std::vector<PALETTEENTRY>{};
        auto* table = reinterpret_cast<RGBQUAD*>(g.format.data() + size);
        // Copied field by field because PALETTEENTRY starts with red and RGBQUAD with blue.
        for (size_t i = 0; i < entries.size() && i < colours; ++i)
            table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    }
    *header = reinterpret_cast<BITMAPINFOHEADER*>(g.format.data());
    return 1;
}

int zvcSetAudioFormat(const WAVEFORMATEX* format) {
    return format ? Call(CAPFN_SET_AUDIO_FORMAT, reinterpret_cast<LPARAM>(format)) : 0;
}

int zvcSetMode(int mode) {
    if (!Call(CAPFN_SET_MODE, mode))
        return 0;
    // Remembered so that zvcShowDlgSwitchPlugin can put the next plug-in into the same mode.
    g.mode = mode;
    return 1;
}

int zvcSetPreviewRate(DWORD microSecPerFrame) {
    // The rate is kept whatever the plug-in answers, since manual captures use it as the frame
    // duration. A zero is passed on but not kept, as it cannot serve as one.
    if (microSecPerFrame)
        g.previewRate = microSecPerFrame;
    return Call(CAPFN_SET_PREVIEW_RATE, static_cast<LPARAM>(microSecPerFrame));
}

int zvcGetCurrentVideoState(int, CAPSTATREC* status) {
    return status ? Call(CAPFN_GET_STATUS, reinterpret_cast<LPARAM>(status)) : 0;
}

int zvcCaptureVideo(CAPFILEREQ* request) {
    return request ? Call(CAPFN_CAPTURE_FILE, reinterpret_cast<LPARAM>(request)) : 0;
}

int zvcCaptureVideoManualBegin(const char* file) {
    // A capture still open is finished first, even if the new file then cannot be opened.
    zvcCaptureVideoManualEnd();
    if (!g.started || !file || !*file) {
        Record(nullptr, g.started ? CAPMGR_ERR_MANUALFILE : CAPMGR_ERR_NOTSTARTED, 0);
        return 0;
    }
    if (AVIFileOpen(&g.manual.file, file, OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
        g.manual.file = nullptr;
        Record(file, CAPMGR_ERR_MANUALFILE, 0);
        return 0;
    }
    return 1;
}

// Grabs one frame and appends it to the open file. The first frame creates the stream and fixes
// its format; later ones must match it. A frame that does not is refused, but the capture stays
// open.
int zvcCaptureVideoManual() {
    ManualCapture& m = g.manual;
    if (!m.file) {
        Record(nullptr, CAPMGR_ERR_MANUALFILE, 0);
        return 0;
    }
    void* dib = nullptr;
    if (!Call(CAPFN_GRAB_FRAME_NOSTOP, reinterpret_cast<LPARAM>(&dib)) || !dib)
        return 0;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
    // The size calculations below hold only for uncompressed images with a sound header, so
    // anything else is refused before they run.
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > 1024 || h->biCompression != BI_RGB || h->biWidth <= 0 ||
        h->biHeight == 0 || (h->biBitCount != 8 && h->biBitCount != 16 && h->biBitCount != 24 && h->biBitCount != 32)) {
        Record(nullptr, CAPMGR_ERR_MANUALFILE, CAPFN_GRAB_FRAME_NOSTOP);
        return 0;
    }
    size_t headerBytes = h->biSize + ColourCount(*h) * sizeof(RGBQUAD);
    DWORD image = ImageBytes(*h);
    if (!m.stream) {
        AVISTREAMINFOW info{};
        info.fccType = streamtypeVIDEO;
        info.fccHandler = 0;
        // Frames per second are dwRate / dwScale: 1000000 / 66666 is about 15.
        info.dwScale = g.previewRate;
        info.dwRate = 1000000;
        info.dwSuggestedBufferSize = image;
        info.rcFrame = {0, 0, h->biWidth, std::abs(h->biHeight)};
        m.format.assign(static_cast<const BYTE*>(dib), static_cast<const BYTE*>(dib) + headerBytes);
        auto* f = reinterpret_cast<BITMAPINFOHEADER*>(m.format.data());
        // An uncompressed DIB may leave this field 0, so the computed size is filled in before the
        // format is stored.
        f->biSizeImage = image;
        if (AVIFileCreateStream(m.file, &m.stream, &info) != AVIERR_OK ||
            AVIStreamSetFormat(m.stream, 0, m.format.data(), static_cast<LONG>(m.format.size())) != AVIERR_OK) {
            Record(nullptr, CAPMGR_ERR_MANUALFILE, 0);
            return 0;
        }
    } else {
        const auto* first = reinterpret_cast<const BITMAPINFOHEADER*>(m.format.data());
        if (first->biWidth != h->biWidth || first->biHeight != h->biHeight || first->biBitCount != h->biBitCount) {
            Record(nullptr, CAPMGR_ERR_MANUALFILE, CAPFN_GRAB_FRAME_NOSTOP);
            return 0;
        }
    }
    // In a packed DIB the pixels follow the header and colour table directly.
    auto* bits = static_cast<BYTE*>(dib) + headerBytes;
    // Each frame is a complete image, so each one is marked as a key frame.
    if (AVIStreamWrite(m.stream, m.frames, 1, bits, static_cast<LONG>(image), AVIIF_KEYFRAME, nullptr, nullptr) !=
        AVIERR_OK) {
        Record(nullptr, CAPMGR_ERR_MANUALFILE, 0);
        return 0;
    }
    // Advanced only after a successful write, so a failed frame leaves no gap in the numbering.
    ++m.frames;
    return 1;
}

// Returns 1 only if at least one frame was written. The stream is released before the file it
// belongs to, and the reset makes a second call return 0 without effect.
int zvcCaptureVideoManualEnd() {
    ManualCapture& m = g.manual;
    if (!m.file)
        return 0;
    if (m.stream)
        AVIStreamRelease(m.stream);
    AVIFileRelease(m.file);
    int result = m.frames > 0;
    m = ManualCapture{};
    return result;
}

// The pointer comes from the plug-in as it is, without a copy.
int zvcCaptureImage(void** dib, int freeze) {
    if (!dib)
        return 0;
    *dib = nullptr;
    return Call(freeze ? CAPFN_GRAB_FRAME : CAPFN_GRAB_FRAME_NOSTOP, reinterpret_cast<LPARAM>(dib));
}

int zvcOpenPalette(const char* path) {
    if (!path)
        return 0;
    HMMIO file = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!file) {
        Record(path, CAPMGR_ERR_PALETTEFILE, CAPFN_PASTE_PALETTE);
        return 0;
    }
    MMCKINFO riff{}, data{};
    riff.fccType = mmioFOURCC('P', 'A', 'L', ' ');
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    std::vector<PALETTEENTRY> entries;
    bool ok = mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
              mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && data.cksize >= 4;
    if (ok) {
        WORD head[2] = {};
        // The chunk holds a version word, a count word and 4 bytes per colour, so 256 colours need
        // 4 + 1024 = 1028 bytes. The count is checked against the chunk size before it sizes the
        // vector.
        ok = mmioRead(file, reinterpret_cast<LPSTR>(head), 4) == 4 && head[1] >= 1 && head[1] <= 256 &&
             4 + static_cast<DWORD>(head[1]) * 4 <= data.cksize;
        if (ok) {
            entries.resize(head[1]);
            LONG bytes = static_cast<LONG>(entries.size() * sizeof(PALETTEENTRY));
            ok = mmioRead(file, reinterpret_cast<LPSTR>(entries.data()), bytes) == bytes;
        }
    }
    mmioClose(file, 0);
    if (!ok) {
        Record(path, CAPMGR_ERR_PALETTEFILE, CAPFN_PASTE_PALETTE);
        return 0;
    }
    HPALETTE palette = MakePalette(entries.data(), entries.size());
    LONG result = Call(CAPFN_PASTE_PALETTE, reinterpret_cast<LPARAM>(palette));
    // The palette is deleted as soon as the call returns, so a plug-in can use the handle only
    // during the call.
    DeleteObject(palette);
    return result;
}

int zvcSavePalette(const char* path) {
    if (!path)
        return 0;
    HPALETTE palette = CurrentPalette();
    if (!palette)
        return 0;
    std::vector<PALETTEENTRY> entries = Entries(palette);
    if (entries.empty())
        return 0;
    HMMIO file = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!file) {
        Record(path, CAPMGR_ERR_PALETTEFILE, CAPFN_GET_PALETTE);
        return 0;
    }
    MMCKINFO riff{}, data{};
    riff.fccType = mmioFOURCC('P', 'A', 'L', ' ');
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    WORD head[2] = {0x300, static_cast<WORD>(entries.size())};
    LONG bytes = static_cast<LONG>(entries.size() * sizeof(PALETTEENTRY));
    // The chunks are closed from the inside out: each mmioAscend writes the final size into its
    // chunk header, and the outer size includes the inner chunk.
    bool ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
              mmioCreateChunk(file, &data, 0) == MMSYSERR_NOERROR &&
              mmioWrite(file, reinterpret_cast<const char*>(head), 4) == 4 &&
              mmioWrite(file, reinterpret_cast<const char*>(entries.data()), bytes) == bytes &&
              mmioAscend(file, &data, 0) == MMSYSERR_NOERROR && mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR;
    // Closing writes out the buffer and can fail by itself. It stands before the && so that the
    // file is closed even after an earlier error.
    ok = mmioClose(file, 0) == MMSYSERR_NOERROR && ok;
    if (!ok)
        Record(path, CAPMGR_ERR_PALETTEFILE, CAPFN_GET_PALETTE);
    return ok;
}

int zvcCopyPalette() {
    HPALETTE palette = CurrentPalette();
    if (!palette)
        return 0;
    std::vector<PALETTEENTRY> entries = Entries(palette);
    if (entries.empty() || !OpenClipboard(g.host))
        return 0;
    // Emptying the clipboard also makes the host window its owner, which is needed before data is
    // set.
    EmptyClipboard();
    HPALETTE copy = MakePalette(entries.data(), entries.size());
    bool ok = SetClipboardData(CF_PALETTE, copy) != nullptr;
    CloseClipboard();
    // Once SetClipboardData succeeds the system owns the palette, so it is deleted here only on
    // failure.
    if (!ok)
        DeleteObject(copy);
    return ok;
}

int zvcPastePalette() {
    if (!g.started || !OpenClipboard(g.host))
        return 0;
    auto* palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
    // The handle belongs to the clipboard, so its colours are read before the clipboard is closed
    // and the plug-in is given a palette built from them.
    std::vector<PALETTEENTRY> entries = palette ? Entries(palette) : std::vector<PALETTEENTRY>{};
    CloseClipboard();
    if (entries.empty())
        return 0;
    HPALETTE copy = MakePalette(entries.data(), entries.size());
    LONG result = Call(CAPFN_PASTE_PALETTE, reinterpret_cast<LPARAM>(copy));
    DeleteObject(copy);
    return result;
}

int zvcManualCreatePalette(int addFrame) { return Call(CAPFN_PAL_MANUAL, addFrame); }

int zvcShowDlgVideoFormat() { return Call(CAPFN_DLG_FORMAT, 0); }
int zvcShowDlgVideoSource() { return Call(CAPFN_DLG_SOURCE, 0); }
int zvcShowDlgVideoDisplay() { return Call(CAPFN_DLG_DISPLAY, 0); }
int zvcShowDlgVideoCompress() { return Call(CAPFN_DLG_COMPRESSION, 0); }
int zvcShowDlgProperty() { return Call(CAPFN_DLG_PROPERTIES, 0); }

int zvcShowDlgSwitchPlugin() {
    if (!g.started) {
        Record(nullptr, CAPMGR_ERR_NOTSTARTED, 0);
        return 0;
    }
    HINSTANCE self = kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit));
    INT_PTR chosen = DialogBoxParamA(self, "CAPMGR_SWITCH", g.parent, SwitchDialogProc, 0);
    // Covers Cancel (0) as well as OK without a selection and a dialog that could not be shown
    // (-1).
    if (chosen <= 0)
        return 0;
    int index = static_cast<int>(chosen - 1);
    // Picking the plug-in that already runs counts as success and does not restart it.
    if (index == g.current || index >= static_cast<int>(g.plugIns.size()))
        return 1;
    // The new plug-in takes the old one's place in the same host window and
    // shows what the old one showed.
    int mode = g.mode;
    // Saved before StopPlugIn, which sets g.current to -1.
    int previous = g.current;
    StopPlugIn();
    if (!StartPlugIn(index)) {
        // Fall back to the plug-in that ran before.
        StartPlugIn(previous);
        return 0;
    }
    // The host keeps its size during a switch and so sends no WM_SIZE; the new window has to be
    // fitted here.
    RECT client{};
    GetClientRect(g.host, &client);
    if (g.plugInWindow)
        MoveWindow(g.plugInWindow, 0, 0, client.right, client.bottom, TRUE);
    // The mode comes after the connection because zvcConnectDriver resets it. The new plug-in
    // starts with its driver 0, and the switch counts as done even if connecting fails.
    if (zvcGetTotalNumOfDrivers() > 0 && zvcConnectDriver(0) && mode != CAPMODE_OFF)
        zvcSetMode(mode);
    return 1;
}

int zvcDeviceChange(int* arrived) {
    if (!arrived)
        return 0;
    CAPDEVCHANGE change{*arrived};
    return Call(CAPFN_DEVICE_CHANGE, reinterpret_cast<LPARAM>(&change));
}
