// The device manager.

#include "platform/suite/zdevmgr/ZDevMgr.h"

#include <cstring>

#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/zdevmgr/ZDevMgrIds.h"
#include "platform/user/User.h"

namespace zdev {

namespace {

// The section of the ini file that holds both the chosen plug-in and the time code offset.
constexpr const char* kSection = "DEVICE_MANAGER";
constexpr const char* kRelayClass = "ZDevMgrRelay";
// Carries a callback code in wParam from a plug-in's thread to the relay window.
constexpr UINT kRelayMessage = WM_APP + 0x201;

// The module this code lives in, found from the address of the function itself. Dialog, strings
// and window class are taken from there, which need not be the program's own module.
HINSTANCE Self() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&Self));
}

// The manager's one state: it serves one host at a time.
struct Manager {
    // Also set when no plug-in is chosen or the chosen one fails to start, since the relay window
    // exists then as well.
    bool started = false;
    HMODULE module = nullptr;
    // Set only while a plug-in runs, after its init succeeded; the exported functions test it
    // before they send a message.
    DEVPROC proc = nullptr;
    std::string file; // the loaded plug-in's file name
    HWND owner = nullptr;
    DEVCALLBACK host = nullptr;
    // The thread that called zdevInit, on which the host's callback is to run.
    DWORD ownerThread = 0;
    HWND relay = nullptr;
    std::string ini;
    std::string folder;
};

// Built at the first call, so it is ready however early another module calls in.
Manager& M() {
    static Manager m;
    return m;
}

// Only the letters A to Z change; other bytes, such as those of accented letters, must match
// exactly.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The fields are arrays of fixed size that may be filled to the last byte, so the length is
// bounded by the array and not by a terminator alone.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The callback every plug-in gets: on the owner's thread it is the host's
// own, with its answer; from another thread the code is posted to the
// relay window and delivered there.
int32_t ManagerCallback(int32_t code) {
    Manager& m = M();
    if (GetCurrentThreadId() == m.ownerThread)
        return m.host ? m.host(code) : 1;
    // Posting does not wait, so the plug-in's thread is not held up, but it gets 1 and not the
    // host's answer.
    if (m.relay)
        PostMessage(m.relay, kRelayMessage, static_cast<WPARAM>(code), 0);
    return 1;
}

// Runs on the thread that made the window, when that thread dispatches its messages. An owner that
// does not pump messages therefore gets no codes from other threads.
LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRelayMessage) {
        if (M().host)
            M().host(static_cast<int32_t>(wParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeRelay() {
    WNDCLASS wc{};
    wc.lpfnWndProc = RelayProc;
    wc.hInstance = Self();
    wc.lpszClassName = kRelayClass;
    RegisterClass(&wc); // a second registration fails harmlessly
    // A message-only window: it is never shown and takes no part in broadcasts, but it has a queue
    // to post to.
    return CreateWindowEx(0, kRelayClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Self(), nullptr);
}

// The file of the folder that has this name, found without regard to
// case; the DV recording wizard's old name stands for the DV deck plug-in.
std::string ResolveFile(const std::string& folder, std::string name) {
    if (Lower(name) == "rbdevctl.dev")
        name = "dvdevicectl.dev";
    WIN32_FIND_DATA data;
    HANDLE search = FindFirstFile((folder + "/*.dev").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::string found;
    do {
        // Both names are lowered for the comparison, but the name as it is on disk is kept,
        // because opening the file may depend on its case.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Lower(data.cFileName) == Lower(name)) {
            found = data.cFileName;
            break;
        }
    } while (FindNextFile(search, &data));
    FindClose(search);
    return found;
}

// LoadPlugin leaves either both members set or both null, so testing one is enough. Whoever holds
// a set pair must free the module.
struct Loaded {
    HMODULE module = nullptr;
    DEVPROC proc = nullptr;
};

Loaded LoadPlugin(const std::string& folder, const std::string& file) {
    Loaded l;
    if (file.empty())
        return l;
    l.module = LoadLibrary((folder + "/" + file).c_str());
    if (!l.module)
        return l;
    l.proc = reinterpret_cast<DEVPROC>(GetProcAddress(l.module, "DevProc"));
    // A library without DevProc is no plug-in and is unloaded again at once.
    if (!l.proc) {
        FreeLibrary(l.module);
        l.module = nullptr;
    }
    return l;
}

bool Description(HMODULE module, std::string* text) {
    HRSRC r = FindResourceEx(module, DEV_DESCRIPTION_TYPE, MAKEINTRESOURCE(DEV_DESCRIPTION_ID),
                             DEV_DESCRIPTION_LANGUAGE);
    if (!r)
        return false;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    return data && ReadDescription(data, SizeofResource(module, r), text);
}

// Unloads the running plug-in after its uninit.
void Release(Manager& m) {
    // The uninit runs code inside the module, so it has to come before FreeLibrary. Clearing the
    // fields afterwards makes a second call do nothing.
    if (m.proc)
        m.proc(DEVMSG_UNINIT, nullptr);
    if (m.module)
        FreeLibrary(m.module);
    m.module = nullptr;
    m.proc = nullptr;
    m.file.clear();
}

// Loads and starts a plug-in of the folder as the running one.
bool Start(Manager& m, const std::string& file) {
    // The caller must have released the running plug-in first, because its module and procedure
    // are simply overwritten. The manager's fields change only after a successful init, so a
    // failure leaves them as they were.
    Loaded l = LoadPlugin(m.folder, file);
    if (!l.proc)
        return false;
    DEVINITREC init{m.owner, &ManagerCallback};
    // A plug-in that refuses its init still gets the uninit before it is unloaded.
    if (!l.proc(DEVMSG_INIT, &init)) {
        l.proc(DEVMSG_UNINIT, nullptr);
        FreeLibrary(l.module);
        return false;
    }
    m.module = l.module;
    m.proc = l.proc;
    m.file = file;
    return true;
}

// The selection dialog's state: the listed plug-ins (entry 0 "(none)") and
// the one loaded for its Options and Apply.
struct Selection {
    std::vector<PluginEntry> plugins;
    // A position in the list box: 0 is "(none)" and plugins[i] stands at i + 1.
    int current = 0;
    Loaded loaded;
    int loadedIndex = -1;
};

// No uninit is sent, since a plug-in loaded for the dialog was never sent an init. If it is also
// the running one, this only lowers the library's load count.
void DropLoaded(Selection& s) {
    if (s.loaded.module)
        FreeLibrary(s.loaded.module);
    s.loaded = {};
    s.loadedIndex = -1;
}

// The procedure of the highlighted plug-in, or null for "(none)", no selection or a failed load.
// No selection reads as -1, which the first test catches too.
DEVPROC Highlighted(HWND dialog, Selection& s) {
    const int index = static_cast<int>(SendDlgItemMessage(dialog, IDC_ZDEV_LIST, LB_GETCURSEL, 0, 0));
    if (index <= 0 || index > static_cast<int>(s.plugins.size()))
        return nullptr;
    // The library stays loaded while the highlight does not move, so Options and then Apply reach
    // the same instance with its settings.
    if (s.loadedIndex != index) {
        DropLoaded(s);
        s.loaded = LoadPlugin(M().folder, s.plugins[static_cast<size_t>(index - 1)].file);
        s.loadedIndex = s.loaded.proc ? index : -1;
    }
    return s.loaded.proc;
}

INT_PTR CALLBACK SelectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; messages that come earlier must not use it.
    auto* s = reinterpret_cast<Selection*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        s = reinterpret_cast<Selection*>(lParam);
        char none[64] = "(none)";
        LoadString(Self(), IDS_ZDEV_NONE, none, sizeof none);
        // This entry goes in first so that it gets position 0. The match between positions and
        // plugins holds only if the list box does not sort.
        SendDlgItemMessage(dialog, IDC_ZDEV_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
        for (const PluginEntry& p : s->plugins)
            SendDlgItemMessage(dialog, IDC_ZDEV_LIST, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(p.description.c_str()));
        SendDlgItemMessage(dialog, IDC_ZDEV_LIST, LB_SETCURSEL, static_cast<WPARAM>(s->current), 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ZDEV_OPTIONS:
            if (DEVPROC proc = Highlighted(dialog, *s)) {
                DEVOPTIONSREC rec{dialog};
                proc(DEVMSG_OPTIONS, &rec);
            }
            return TRUE;
        case IDC_ZDEV_APPLY:
            if (DEVPROC proc = Highlighted(dialog, *s))
                proc(DEVMSG_APPLY, nullptr);
            return TRUE;
        case IDOK:
            // The selection is read before the dialog ends; on Cancel the earlier value stays.
            s->current = static_cast<int>(SendDlgItemMessage(dialog, IDC_ZDEV_LIST, LB_GETCURSEL, 0, 0));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// The resource holds the seven letters PLUG_IN, a 16-bit length with the low byte first, then the
// text without a terminator. Length bytes 5 and 0 need at least 14 bytes in all. On failure *text
// is not changed.
bool ReadDescription(const uint8_t* data, size_t size, std::string* text) {
    if (!data || size < 9 || std::memcmp(data, "PLUG_IN", 7) != 0)
        return false;
    const size_t n = static_cast<size_t>(data[7]) | (static_cast<size_t>(data[8]) << 8);
    // Compared by subtraction, which cannot wrap because size is at least 9 here.
    if (n > size - 9)
        return false;
    text->assign(reinterpret_cast<const char*>(data + 9), n);
    return true;
}

std::vector<PluginEntry> ScanPlugins(const std::string& folder) {
    std::vector<PluginEntry> found;
    WIN32_FIND_DATA data;
    HANDLE search = FindFirstFile((folder + "/*.dev").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    std::vector<std::string> files;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.emplace_back(data.cFileName);
    } while (FindNextFile(search, &data));
    FindClose(search);
    // Each library is loaded to read its description and unloaded again. Files that do not load,
    // have no DevProc or carry no valid description are left out.
    for (const std::string& file : files) {
        Loaded l = LoadPlugin(folder, file);
        if (!l.proc)
            continue;
        PluginEntry e{file, {}};
        if (Description(l.module, &e.description))
            found.push_back(std::move(e));
        FreeLibrary(l.module);
    }
    return found;
}

std::string PluginFolder() {
    const std::string& folder = M().folder;
    if (!folder.empty())
        return folder;
    return kn::ModuleFolder(Self()) + "/device_plug";
}

} // namespace zdev

using zdev::M;

extern "C" {

int zdevInit(DEVMGRINITREC* rec) {
    if (!rec)
        return 0;
    zdev::Manager& m = M();
    // A second init first stops what the earlier one started.
    if (m.started)
        zdevUninit();
    // Owner, host and thread must be in place before the plug-in starts, as it may call back
    // during its init.
    m.owner = rec->owner;
    m.host = rec->callback;
    m.ownerThread = GetCurrentThreadId();
    m.ini = zdev::Field(rec->iniFile, sizeof rec->iniFile);
    if (m.ini.empty())
        m.ini = "quarro32.ini";
    std::string program = zdev::Field(rec->programFolder, sizeof rec->programFolder);
    while (!program.empty() && (program.back() == '\\' || program.back() == '/'))
        program.pop_back();
    // Cleared first because PluginFolder gives the stored folder when there is one, and that of an
    // earlier init would otherwise stay in use.
    m.folder.clear();
    m.folder = program.empty() ? zdev::PluginFolder() : program + "/device_plug";
    m.relay = zdev::MakeRelay();
    m.started = true;

    // The name in the record goes before the one saved in the ini file.
    std::string name = zdev::Field(rec->plugin, sizeof rec->plugin);
    if (name.empty()) {
        char saved[MAX_PATH] = "";
        GetPrivateProfileString(zdev::kSection, "Plugin", "", saved, sizeof saved, m.ini.c_str());
        name = saved;
        if (name.empty())
            return 1; // running, with no plug-in chosen
    }
    const std::string file = zdev::ResolveFile(m.folder, name);
    if (!file.empty() && zdev::Start(m, file))
        return 1;
    // The manager stays started here, with window and ini name set, so another plug-in can still
    // be selected and zdevUninit is still due.
    return 0;
}

int zdevUninit() {
    zdev::Manager& m = M();
    // The plug-in goes first, while host and relay window still exist, because it may call back
    // during its uninit. Call this on the thread of zdevInit: a window can only be destroyed by
    // the thread that made it.
    zdev::Release(m);
    if (m.relay)
        DestroyWindow(m.relay);
    m.relay = nullptr;
    m.started = false;
    m.host = nullptr;
    return 1;
}

int zdevIsPluginSelected() {
    return M().proc ? 1 : 0;
}

int zdevShowDlgSelectPlugin() {
    zdev::Manager& m = M();
    zdev::Selection s;
    s.plugins = zdev::ScanPlugins(zdev::PluginFolder());
    // If no file matches the running plug-in, the selection stays at 0, "(none)".
    for (size_t i = 0; i < s.plugins.size(); ++i)
        if (zdev::Lower(s.plugins[i].file) == zdev::Lower(m.file))
            s.current = static_cast<int>(i) + 1;
    const int before = s.current;
    const INT_PTR result = DialogBoxParam(zdev::Self(), MAKEINTRESOURCE(IDD_ZDEV_SELECT), m.owner,
                                          zdev::SelectProc, reinterpret_cast<LPARAM>(&s));
    // Anything but OK, a dialog that could not open included, leaves the running plug-in and the
    // ini file alone.
    if (result != IDOK) {
        zdev::DropLoaded(s);
        return 0;
    }
    std::string chosen;
    if (s.current > 0 && s.current <= static_cast<int>(s.plugins.size()))
        chosen = s.plugins[static_cast<size_t>(s.current - 1)].file;
    if (s.current != before || (!chosen.empty() && !m.proc)) {
        // The old plug-in is stopped before the new one starts. If the new one fails, the name is
        // emptied, so the next zdevInit does not pick it from the ini file.
        zdev::Release(m);
        if (!chosen.empty() && !zdev::Start(m, chosen))
            chosen.clear();
    }
    // Only now: what the Options of a plug-in that was not running yet set
    // stays with it when it starts.
    zdev::DropLoaded(s);
    WritePrivateProfileString(zdev::kSection, "Plugin", chosen.c_str(), m.ini.c_str());
    return 1;
}

int zdevGetInfo(DEVINFOREC* info) {
    if (!M().proc || !info)
        return 0;
    return M().proc(DEVMSG_GETINFO, info);
}

// The argument is ignored. The record starts zeroed, so the answer is 0 when the plug-in does not
// fill it in.
int zdevGetCapability(int) {
    if (!M().proc)
        return 0;
    DEVSTATUSREC s{};
    M().proc(DEVMSG_GETCAPS, &s);
    return s.answer;
}

int zdevGetStatus(int query, int* out) {
    if (!M().proc)
        return 0;
    DEVSTATUSREC s{};
    s.query = query;
    M().proc(DEVMSG_GETSTATUS, &s);
    // For a time code the plug-in is asked a second time, for the format, which goes to *out. For
    // other queries *out is not written.
    if (query == DEVQ_TIMECODE && out) {
        DEVSTATUSREC f{};
        f.query = DEVQ_TIMEFORMAT;
        M().proc(DEVMSG_GETSTATUS, &f);
        *out = f.answer;
    }
    return s.answer;
}

int zdevExecute(int command, int a, int b) {
    if (!M().proc)
        return 0;
    // The operands travel as unsigned 32-bit values, so -1 arrives as 0xFFFFFFFF.
    DEVEXECREC e{command, static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    return M().proc(DEVMSG_EXECUTE, &e);
}

int zdevGetTimeCodeOffset() {
    // Before the first zdevInit no ini name is stored, so the default name is used.
    const std::string& ini = M().ini.empty() ? std::string("quarro32.ini") : M().ini;
    return static_cast<int>(GetPrivateProfileInt(zdev::kSection, "TimeCodeOffset", 0, ini.c_str()));
}

int zdevDeviceChange(int* arrived) {
    if (!M().proc || !arrived)
        return 0;
    // The plug-in gets a copy of the value; a change it makes there does not reach the caller.
    DEVCHANGEREC c{*arrived};
    return M().proc(DEVMSG_DEVICECHANGE, &c);
}

int zdevTransmit(DEVTRANSMITREC* rec) {
    if (!M().proc || !rec)
        return 0;
    return M().proc(DEVMSG_TRANSMIT, rec);
}

} // extern "C"
