// The multiple-file playback: module binding, per-playback calls,
// full-screen windows, forwarded queries and the error texts.

#include "media/render/renderhost/PlaybackBinder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/DueSources.h"
#include "platform/user/Icons.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"

namespace {

constexpr int kBinderModule = 19205;
constexpr int kMemoryModule = 19204;
constexpr int kModuleError = 4400;
constexpr int kNoMemory = 1001;
constexpr int kCancelled = 5200;

const char* const kPopupClass = "PLAYFULL";
const char* const kChildClass = "PLAYFULL2";

// Sets bit 0x20 in each byte, so four-character codes compare without regard to letter case:
// 0x58564944 (DIVX) becomes 0x78766964 (divx). Digits have the bit already. Good for comparing two
// codes treated alike, not for storing one.
DWORD Lower(DWORD code) {
    return code | 0x20202020u;
}

// The type matters for function 7 alone, where it picks the text for the kind of file.
void Fail(int function, int type = 1) {
    c32SetDLLErrInfo(zpbBinderErrorText(function, type), kModuleError, 2, kBinderModule, function, 1);
}

void NoMemory(int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, kNoMemory, 2, module, function, place);
}

// Module-wide state: one playback plays at a time.
struct State {
    std::mutex lock;
    // Read from the ini file by Start. A nonzero value makes CheckSegment offer no direct playback
    // for that kind.
    int renderVideo = 0, renderAudio = 0;
    // Valid from Open to Close; Forward puts it into property 90 queries.
    void* saveData = nullptr;
    bool open = false;
    HWND playWindow = nullptr;
    // Length of a frame in microseconds, used to time the waits around full-screen playback; 40000
    // is 25 frames per second.
    DWORD frameUs = 40000;
    // A copy of the caller's settings. Non-null means the windows below belong to the playback,
    // not to the module.
    std::unique_ptr<ZPBFULLSCREEN> fullScreen;
    ZPBPROGRESSPROC progress = nullptr;
    HWND popup = nullptr, child = nullptr;
    ZPBHOSTPROC host = nullptr;
    HWND mainWindow = nullptr;
    // Kept here because the modules are given its address.
    ZPBMISCDATA misc{};
};

State& G() {
    static State* state = new State;
    return *state;
}

// Stands between the modules and the host: modules are given this procedure instead of the host's.
// Queries pass unchanged except property 90, which needs the save data of the open playback and
// fails when none is open. Without a host the answer is 0.
int CALLBACK Forward(int operation, void* record, void* answer, int) {
    State& g = G();
    if (operation == 2 && record && static_cast<ZPHOSTPROPERTY*>(record)->nProperty == 90) {
        if (!g.open)
            return 0;
        static_cast<ZPHOSTPROPERTY*>(record)->pSaveData = g.saveData;
    }
    return g.host ? g.host(operation, record, answer, 0) : 0;
}

int CALLBACK ForwardProgress(void* player, int code, INT_PTR value) {
    ZPBPROGRESSPROC progress = G().progress;
    // An end notice is passed on only with value 1; other codes go through with whatever value
    // they have.
    if (!progress || (code == ZPB_PROGRESS_END && value != 1))
        return 0;
    return progress(player, code, value);
}

LRESULT CALLBACK FullScreenProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Waits a number of frames on the tick clock; false when a key went down
// meanwhile (the key-down stays in the queue).
bool WaitFrames(int frames) {
    if (frames <= 0)
        return true;
    // 50 frames of 40000 us make 2000 ms. The product is formed in 64 bits so that long waits do
    // not overflow.
    ULONGLONG ms = static_cast<ULONGLONG>(frames) * G().frameUs / 1000;
    ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
            return false;
        ULONGLONG now = GetTickCount64();
        if (now >= end)
            return true;
        // Sleeps at most 10 ms at a time, so that a key press is noticed soon, and less when the
        // end is nearer.
        kn::TickSleep(static_cast<DWORD>(std::min<ULONGLONG>(10, end - now)));
    }
}

// An int answer of an operation-2 query; false when the query fails.
bool Property(int property, int item, int argument, int* answer, int end = 0, int kind = 0) {
    ZPHOSTPROPERTY r{};
    r.nSize = sizeof r;
    r.nProperty = property;
    r.nItem = item;
    r.nArgument = argument;
    r.nEnd = end;
    r.nKind = kind;
    *answer = 0;
    // The answer goes through a pointer to a pointer, as in the two helpers below. It was set to 0
    // first, so a failed query leaves a defined value.
    int* cell = answer;
    return Forward(2, &r, &cell, 0) != 0;
}

// A record-valued answer (41, 44, 47) into buffer.
bool PropertyRecord(int property, int item, void* buffer) {
    // No buffer size is passed along, so the caller must supply room for the whole record: a
    // BITMAPINFOHEADER for 41, 260 characters for 44, a WAVEFORMATEX for 47.
    ZPHOSTPROPERTY r{};
    r.nSize = sizeof r;
    r.nProperty = property;
    r.nItem = item;
    void* cell = buffer;
    return Forward(2, &r, &cell, 0) != 0;
}

// Asks the host to turn a time into a sample number at the given rate; the answer is 0 when it
// fails.
bool TimeToSample(int time, int sampleRate, int* sample) {
    ZPHOSTTIME t{};
    t.nSize = sizeof t;
    t.nSubOperation = 8;
    t.nFirst = time;
    t.nSampleRate = sampleRate;
    *sample = 0;
    int* cell = sample;
    return Forward(7, &t, &cell, 0) != 0;
}

} // namespace

// The texts are literals and must not be freed. An unknown function gives null.
const char* zpbBinderErrorText(int function, int type) {
    switch (function) {
    case 1:
        return "Multiple file playback error: Cannot open ZPB instance.";
    case 2:
        return "Multiple file playback error: Set data.";
    case 3:
        return "Multiple file playback error: Cannot close instance.";
    case 4:
        return "Multiple file playback error: Checking segment failure.";
    case 5:
        return "Multiple file playback error: Check ZPB data.";
    case 6:
        return "Multiple file playback error: Check internal file.";
    case 7:
        switch (type) {
        case ZPB_FILE_AUDIO:
            return "Multiple file playback error: Cannot add an audio file.";
        case ZPB_SEGMENT_VIDEO:
            return "Multiple file playback error: Cannot add a ZPB video file.";
        case ZPB_SEGMENT_AUDIO:
            return "Multiple file playback error: Cannot add a ZPB audio file.";
        default:
            return "Multiple file playback error: Cannot add a video file.";
        }
    case 8:
        return "Multiple file playback error: Cannot free a ZPB data.";
    case 9:
        return "Multiple file playback error: Preparation failure.";
    case 10:
        return "Multiple file playback error: Cannot play. \nPlease make sure DirectShow and your sound card "
               "are "
               "correctly installed.";
    case 11:
        return "Multiple file playback error: Cannot stop.";
    case 12:
        return "Multiple file playback error: Cannot unprepare.";
    default:
        return nullptr;
    }
}

// A procedure set here takes precedence over the one in the misc data, which SetMiscData uses only
// when none is set yet.
void zpbSetHostProc(ZPBHOSTPROC proc) {
    G().host = proc;
}

ZPBHOSTPROC zpbForwardProc() {
    return &Forward;
}

void zpbSetMainWindow(HWND window) {
    G().mainWindow = window;
}

// One playback module and its entry points. An entry is null when the module does not export it.
// bound becomes true once the module has initialized, and the other methods work only with bound
// modules; an unbound one stays in its slot merely to keep its file name.
struct PlaybackBinder::Binding {
    HMODULE library = nullptr;
    std::string file;
    ZPBINITIALIZE initialize = nullptr;
    ZPBUNINITIALIZE uninitialize = nullptr;
    ZPBGETCAPABILITY capability = nullptr;
    ZPBSETMISCDATA setMiscData = nullptr;
    ZPBOPENPROC open = nullptr;
    ZPBOPENEX openEx = nullptr;
    ZPBCLOSE close = nullptr;
    ZPBCHECKSEGMENT checkSegment = nullptr;
    ZPBADDFILE addFile = nullptr;
    ZPBFREEFILE freeFile = nullptr;
    ZPBPREPARE prepare = nullptr;
    ZPBPLAY play = nullptr;
    ZPBSTOP stop = nullptr;
    ZPBUNPREPARE unprepare = nullptr;
    ZPBGETCURPOS getCurPos = nullptr;
    ZPBGETLASTERROR getLastError = nullptr;
    ZPBCHECKZPBDATA checkZpbData = nullptr;
    ZPBCHECKINTERNALFILE checkInternalFile = nullptr;
    // What the module said of itself in zpbGetCapability. A compression of 0 accepts any; a
    // nonzero fullScreen means no windows are made for it; a nonzero extended means it checks
    // segments itself and keeps its own data for them.
    DWORD compression = 0, format = 0, reserved = 0, fullScreen = 0, extended = 0;
    std::string name;
    HWND playWindow = nullptr;
    // Size of the picture window in full-screen playback.
    WORD width = 0, height = 0;
    void* player = nullptr;
    bool bound = false;
};

PlaybackBinder::PlaybackBinder() = default;

PlaybackBinder::~PlaybackBinder() {
    StopAll();
}

template <typename T> static void Bind(HMODULE library, const char* name, T& entry) {
    // Yields null for a missing export; Start decides which of them a module cannot do without.
    entry = reinterpret_cast<T>(GetProcAddress(library, name));
}

// Uninitializes before unloading, since that code lives in the library, and skips it for a module
// whose initialization did not succeed. All entries are cleared so that none points into unloaded
// code; the file name survives for SlotLibrary.
void PlaybackBinder::DropModule(Binding& b) {
    if (b.uninitialize && b.bound)
        b.uninitialize();
    if (b.library)
        FreeLibrary(b.library);
    std::string file = b.file;
    b = Binding{};
    b.file = file;
}

// Loads the modules named in the ini file, slot by slot. Slot 0 is the default module and decides
// the result; a failure in another slot just leaves that slot unbound. Anything loaded earlier is
// dropped first, so it can be called again.
bool PlaybackBinder::Start(const char* iniPath) {
    StopAll();
    State& g = G();
    const char* ini = iniPath ? iniPath : "";
    g.renderVideo = static_cast<int>(GetPrivateProfileInt("PlayBack", "RenderVideo", 0, ini));
    g.renderAudio = static_cast<int>(GetPrivateProfileInt("PlayBack", "RenderAudio", 0, ini));
    zVideoInit();
    std::string folder = kn::ModuleFolder(kn::ModuleFromAddress(reinterpret_cast<const void*>(&Forward)));
    for (int i = 0; i < kPlaybackModuleSlots; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "PlayDll%d", i);
        char value[261] = {};
        GetPrivateProfileString("PlayBack", key, "", value, sizeof value, ini);
        std::string name = value;
        // Slot 0 has a built-in name, so an ini file without entries still gives a default module.
        if (i == 0 && name.empty())
            name = "zpbPlug.dll";
        if (name.empty())
            continue;
        auto* b = new (std::nothrow) Binding;
        if (!b) {
            NoMemory(kMemoryModule, 1, 1);
            break;
        }
        bindings_[i] = b;
        // One past the highest filled slot, not a count: with just PlayDll0 and PlayDll3 set it is
        // 4, and the slots between are null. Loops up to it must test for that.
        used_ = i + 1;
        // Absolute paths as given; anything else beside this library.
        std::string path = name[0] == '/' ? name : folder + "/" + name;
        b->file = name;
        b->library = LoadLibrary(path.c_str());
        // The binding stays, unbound, so the name of a module that failed to load can still be
        // asked for.
        if (!b->library)
            continue;
        HMODULE m = b->library;
        Bind(m, "zpbInitialize", b->initialize);
        Bind(m, "zpbUninitialize", b->uninitialize);
        Bind(m, "zpbGetCapability", b->capability);
        Bind(m, "zpbSetMiscData", b->setMiscData);
        Bind(m, "zpbOpen", b->open);
        Bind(m, "zpbOpenEx", b->openEx);
        Bind(m, "zpbClose", b->close);
        Bind(m, "zpbCheckSegment", b->checkSegment);
        Bind(m, "zpbAddFile", b->addFile);
        Bind(m, "zpbFreeFile", b->freeFile);
        Bind(m, "zpbPrepare", b->prepare);
        Bind(m, "zpbPlay", b->play);
        Bind(m, "zpbStop", b->stop);
        Bind(m, "zpbUnprepare", b->unprepare);
        Bind(m, "zpbGetCurPos", b->getCurPos);
        Bind(m, "zpbGetLastError", b->getLastError);
        Bind(m, "zpbCheckZpbData", b->checkZpbData);
        Bind(m, "zpbCheckInternalFile", b->checkInternalFile);
        // The entries left out here are optional for a basic module and are tested where they are
        // called.
        bool required = b->initialize && b->uninitialize && b->capability && b->open && b->close &&
                        b->addFile && b->prepare && b->play && b->stop && b->unprepare && b->getCurPos;
        if (!required || !b->initialize()) {
            DropModule(*b);
            continue;
        }
        // Set before the capabilities are checked, so that a module rejected below is also
        // uninitialized.
        b->bound = true;
        ZPBCAPABILITY c{};
        c.dwSize = sizeof c;
        b->capability(&c);
        // An extended module works with its own segment data, so it must also export the calls
        // that make, check and free it.
        bool extendedOk = !c.dwExtended || (b->setMiscData && b->openEx && b->checkSegment && b->freeFile);
        // The module has to leave dwSize as it was; another value means it does not share this
        // record layout.
        if (c.dwSize != sizeof c || !extendedOk) {
            DropModule(*b);
            continue;
        }
        b->compression = c.dwCompression;
        // A module that names no format is taken as format 1.
        b->format = c.dwFormat ? c.dwFormat : 1;
        b->reserved = c.dwReserved;
        b->fullScreen = c.dwFullScreen;
        b->extended = c.dwExtended;
        // The length is bounded at 254, so a name without a terminator is not read past that.
        if (c.pszName)
            b->name.assign(c.pszName, strnlen(c.pszName, 254));
    }
    // The full-screen classes, once per process.
    HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(kn::ModuleFromAddress(reinterpret_cast<const void*>(&Forward)));
    WNDCLASSA popup{};
    popup.lpfnWndProc = &FullScreenProc;
    popup.hInstance = instance;
    popup.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    popup.lpszClassName = kPopupClass;
    WNDCLASSA child = popup;
    child.hCursor = LoadCursor(nullptr, IDC_ARROW);
    child.lpszClassName = kChildClass;
    WNDCLASSA existing{};
    // Start may run more than once in a process, and registering a class a second time would fail.
    if (!GetClassInfo(instance, kPopupClass, &existing))
        RegisterClass(&popup);
    if (!GetClassInfo(instance, kChildClass, &existing))
        RegisterClass(&child);
    // Ready when the default module is bound, whatever became of the others.
    bool ready = bindings_[0] && bindings_[0]->bound;
    // Without the default module the others are dropped as well, since Open would have nothing to
    // fall back on.
    if (!ready)
        StopAll();
    return ready;
}

// The modules go before the video library is shut down. With no slot filled nothing happens, so
// repeated calls do no harm.
void PlaybackBinder::StopAll() {
    bool any = false;
    for (Binding*& b : bindings_) {
        if (!b)
            continue;
        any = true;
        DropModule(*b);
        delete b;
        b = nullptr;
    }
    used_ = 0;
    if (any)
        zVideoExit();
}

// Hands a setting to each bound module that takes one. A refusal is recorded as an error, but the
// remaining modules are still told and the result is 1.
int PlaybackBinder::SetMiscData(int id, void* data) {
    State& g = G();
    void* handed = data;
    if (id == 1 && data) {
        // Item 1 carries the host procedure, so data must point to a full ZPBMISCDATA. The
        // caller's record is left alone; the modules get a copy whose procedure is Forward, which
        // keeps their queries coming through here.
        std::memcpy(&g.misc, data, sizeof g.misc);
        g.host = g.host ? g.host : g.misc.pfnHost;
        g.misc.pfnHost = &Forward;
        handed = &g.misc;
    }
    for (Binding* b : bindings_)
        if (b && b->bound && b->setMiscData && !b->setMiscData(id, handed))
            Fail(2);
    return 1;
}

// Null for a null playback, a slot out of range, an empty slot or an unbound module. Callers rely
// on this: a non-null result also proves that playback is non-null.
PlaybackBinder::Binding* PlaybackBinder::BindingOf(const ZPBPLAYBACK* playback) const {
    if (!playback || playback->nSlot < 0 || playback->nSlot >= kPlaybackModuleSlots)
        return nullptr;
    Binding* b = bindings_[playback->nSlot];
    return b && b->bound ? b : nullptr;
}

bool PlaybackBinder::MakeFullScreen(Binding& b) {
    State& g = G();
    HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(kn::ModuleFromAddress(reinterpret_cast<const void*>(&Forward)));
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // One pixel larger than the screen on each side: at 1920 wide it starts at -1 and is 1922
    // wide, so no edge shows. Both windows stay hidden until Prepare.
    if (!g.popup)
        g.popup = CreateWindowEx(0, kPopupClass, "", WS_POPUP | WS_CLIPCHILDREN, -1, -1, cx + 2, cy + 2,
                                 g.mainWindow, nullptr, instance, nullptr);
    if (!g.popup)
        return false;
    g.child = CreateWindowEx(0, kChildClass, "", WS_CHILD, 0, 0, b.width, b.height, g.popup, nullptr,
                             instance, nullptr);
    if (!g.child)
        return false;
    // Both windows carry the address of the binding, which does not move while its slot is filled.
    SetWindowLongPtr(g.popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
    SetWindowLongPtr(g.child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
    return true;
}

void PlaybackBinder::CloseFullScreen(Binding&) {
    State& g = G();
    // The picture goes first, and the black popup stays for the lead-out. A key press cuts that
    // short. The settings are released last because nLeadOut is read from them.
    if (g.child)
        DestroyWindow(g.child);
    g.child = nullptr;
    if (g.popup) {
        UpdateWindow(g.popup);
        WaitFrames(g.fullScreen ? g.fullScreen->nLeadOut : 0);
        DestroyWindow(g.popup);
    }
    g.popup = nullptr;
    g.fullScreen.reset();
}

int PlaybackBinder::OpenWith(int slot, ZPBPLAYBACK* playback, ZPBOPEN* open) {
    State& g = G();
    Binding& b = *bindings_[slot];
    // dwRate is in frames per 1000 seconds: 25000 gives 40000 us and 29970 gives 33367, rounded. A
    // rate of 0 counts as 25 frames per second.
    g.frameUs =
        open->dwRate ? static_cast<DWORD>(MulDiv(1000000, 1000, static_cast<int>(open->dwRate))) : 40000;
    b.playWindow = open->hWnd;
    // Kept so that a failed open can restore the request; Open may hand the same record to another
    // module.
    HWND given = open->hWnd;
    // The windows are made here only for a module that has no full-screen mode of its own.
    if (open->pFullScreen && !b.fullScreen) {
        g.fullScreen.reset(new (std::nothrow) ZPBFULLSCREEN);
        if (!g.fullScreen) {
            NoMemory(kBinderModule, 1, 1);
            return 0;
        }
        std::memcpy(g.fullScreen.get(), open->pFullScreen, sizeof(ZPBFULLSCREEN));
        b.width = open->pVideo ? static_cast<WORD>(open->pVideo->biWidth) : 0;
        // The height is negative for a top-down picture, while the window needs its size.
        b.height = open->pVideo ? static_cast<WORD>(std::abs(open->pVideo->biHeight)) : 0;
        if (!MakeFullScreen(b)) {
            CloseFullScreen(b);
            return 0;
        }
        // The module draws into the child window instead of the caller's. After a successful open
        // the request keeps this window, and Open takes it over as the play window.
        open->hWnd = g.child;
    }
    void* player = nullptr;
    if (b.extended)
        b.openEx(&player, open);
    else
        player = b.open(open->hWnd, open->pVideo, open->pAudio, open->dwRate);
    if (!player) {
        open->hWnd = given;
        if (g.fullScreen)
            CloseFullScreen(b);
        return 0;
    }
    b.player = player;
    playback->nSlot = slot;
    playback->pPlayer = player;
    return 1;
}

// Finds a module for the format and opens the playback with it. On success the caller owns the
// returned record until Close; on failure it gets null.
int PlaybackBinder::Open(ZPBPLAYBACK** out, ZPBOPEN* open, int format) {
    if (out)
        *out = nullptr;
    VIOFORMATINFO info{};
    if (!out || !open || used_ == 0 || zVideoGetFormatInfo(format, &info) <= 0) {
        Fail(1);
        return 0;
    }
    auto* playback = new (std::nothrow) ZPBPLAYBACK{};
    if (!playback) {
        NoMemory(kMemoryModule, 2, 1);
        return 0;
    }
    const DWORD number = info.dwFormatCode;
    bool opened = false;
    // Slots from 1 up are tried first, and only for their own format and compression. The default
    // module comes last and is not compared, so it gets whatever the others did not open.
    for (int i = 1; i < used_ && !opened; ++i) {
        Binding* b = bindings_[i];
        if (!b || !b->bound || b->format != number)
            continue;
        // Compared without regard to case, and only when the module names a compression.
        if (open->pVideo && b->compression && Lower(b->compression) != Lower(open->pVideo->biCompression))
            continue;
        opened = OpenWith(i, playback, open) != 0;
    }
    if (!opened && bindings_[0] && bindings_[0]->bound)
        opened = OpenWith(0, playback, open) != 0;
    if (!opened) {
        delete playback;
        Fail(1);
        return 0;
    }
    if (open->pVideo) {
        playback->video = *open->pVideo;
        playback->hasVideo = true;
    }
    if (open->pAudio) {
        // The first 18 bytes are the whole WAVEFORMATEX; extra format bytes after it are not kept.
        std::memcpy(&playback->audio, open->pAudio, 18);
        playback->hasAudio = true;
    }
    playback->dwRate = open->dwRate;
    playback->nFormat = format;
    playback->dwFormatNumber = number;
    playback->dwOption = open->dwOption;
    State& g = G();
    // Property 90 queries are answered from here on, once the open flag below is set as well.
    g.saveData = open->pSaveData;
    g.open = true;
    g.playWindow = open->hWnd;
    *out = playback;
    return 1;
}

int PlaybackBinder::Close(ZPBPLAYBACK* playback) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer) {
        Fail(3);
        return 0;
    }
    // The module closes before the windows are destroyed, since it may still be drawing into the
    // child.
    int r = b->close(playback->pPlayer);
    State& g = G();
    if (g.fullScreen)
        CloseFullScreen(*b);
    g.playWindow = nullptr;
    g.saveData = nullptr;
    g.open = false;
    b->player = nullptr;
    // Freed even when the module reported a failure, so the caller must drop the pointer in both
    // cases.
    delete playback;
    if (!r)
        Fail(3);
    return r ? 1 : 0;
}

// Tells whether a stretch of video (kind 1) or sound (kind 2) can be played from its file without
// rendering. A return of 0 is an error; 1 with *playable 0 means it has to be rendered. An
// extended module decides for itself, for a basic one the item's properties are compared with the
// playback's.
int PlaybackBinder::CheckSegment(ZPBPLAYBACK* playback, int context, int start, int end, DWORD option,
                                 int kind, int* playable, ZPBSEGMENT** segment, int* type) {
    State& g = G();
    if (segment)
        *segment = nullptr;
    // Rendering is forced for this kind. *playable is not written on this path, so the caller sets
    // it beforehand.
    if ((kind == 1 && g.renderVideo) || (kind == 2 && g.renderAudio))
        return 1;
    Binding* b = BindingOf(playback);
    if (!b || !playable) {
        Fail(4);
        return 0;
    }
    const int segmentType = kind == 1 ? ZPB_SEGMENT_VIDEO : ZPB_SEGMENT_AUDIO;
    if (b->extended) {
        int direct = 0;
        void* data = nullptr;
        int moduleType = 0;
        if (!b->checkSegment(playback->pPlayer, context, start, end, option, kind, &direct, &data,
                             &moduleType)) {
            // An error the module has already recorded is kept; the general one is used only when
            // there is none.
            int code = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (code == 0)
                Fail(4);
            return 0;
        }
        *playable = direct;
        if (direct) {
            auto* s = new (std::nothrow) ZPBSEGMENT{};
            if (!s) {
                NoMemory(kMemoryModule, 3, 1);
                return 0;
            }
            s->nType = segmentType;
            s->pData = data;
            // The slot leads FreeSegment back to the module that owns the data.
            s->nSlot = playback->nSlot;
            // A caller that wants just the answer leaves nothing to keep, so the module's data is
            // given back right away.
            if (segment)
                *segment = s;
            else
                FreeSegment(s);
            if (type)
                *type = segmentType;
        }
        return 1;
    }
    // A basic module: the host says what lies under the item start.
    ZPHOSTITEM query{};
    query.nSize = sizeof query;
    query.nKind = kind == 1 ? 2 : 4;
    query.nContext = context;
    query.nTime = start;
    int item = 0;
    int* cell = &item;
    if (!Forward(1, &query, &cell, 0)) {
        Fail(4);
        return 0;
    }
    *playable = 0;
    // Nothing lies at that time, which is no error, just not playable.
    if (!item)
        return 1;
    int value = 0;
    if (kind == 1) {
        if (!playback->hasVideo)
            return 1;
        BITMAPINFOHEADER h{};
        // From here each test that fails, or cannot be answered, returns 1 with *playable still 0,
        // so in doubt the stretch is rendered.
        if (!Property(42, item, 0, &value) || static_cast<DWORD>(value) != playback->dwFormatNumber)
            return 1;
        if (!PropertyRecord(41, item, &h) || h.biWidth != playback->video.biWidth ||
            h.biHeight != playback->video.biHeight || h.biBitCount != playback->video.biBitCount ||
            Lower(h.biCompression) != Lower(playback->video.biCompression))
            return 1;
        // Rates up to 5 apart count as equal: 29970 matches 29975 but not 29976.
        if (!Property(43, item, 0, &value) || std::abs(value - static_cast<int>(playback->dwRate)) >= 6)
            return 1;
        // The host must answer 0 for the whole stretch from start to end; the last argument is 0
        // for the picture, and 1 in the sound branch below.
        if (!Property(9, item, start, &value, end, 0) || value != 0)
            return 1;
        // Differing options rule the file out only when both are nonzero; 0 on either side fits
        // anything.
        if (!Property(38, item, 0, &value) ||
            (static_cast<DWORD>(value) != playback->dwOption && value != 0 && playback->dwOption != 0))
            return 1;
        // Goes through Forward, which adds the save data of the open playback to the query.
        if (!Property(90, item, 0, &value) || value == 0)
            return 1;
    } else {
        WAVEFORMATEX w{};
        // The four fields that describe the samples must agree exactly; there is no tolerance as
        // with the picture rate.
        if (!playback->hasAudio || !PropertyRecord(47, item, &w) ||
            w.wFormatTag != playback->audio.wFormatTag || w.nChannels != playback->audio.nChannels ||
            w.nSamplesPerSec != playback->audio.nSamplesPerSec ||
            w.wBitsPerSample != playback->audio.wBitsPerSample)
            return 1;
        if (!Property(9, item, start, &value, end, 1) || value != 0)
            return 1;
    }
    auto* s = new (std::nothrow) ZPBSEGMENT{};
    if (!s) {
        NoMemory(kMemoryModule, 3, 2);
        return 0;
    }
    char file[260] = {};
    if (!PropertyRecord(44, item, file)) {
        delete s;
        Fail(4);
        return 0;
    }
    std::memcpy(s->szFile, file, sizeof file);
    // Ends the name even if the host filled all 260 characters.
    s->szFile[259] = '\0';
    int frames[2] = {0, 0};
    const int times[2] = {start, end};
    // Turns start and end into frame numbers: first to a time of the item, then to a frame. If
    // either fails, the segment is dropped.
    for (int i = 0; i < 2; ++i) {
        int clipTime = 0;
        bool ok = Property(34, item, times[i], &clipTime);
        if (kind == 1) {
            ok = ok && Property(22, item, clipTime, &frames[i]);
        } else {
            int sample = 0;
            ok = ok && TimeToSample(clipTime, static_cast<int>(playback->audio.nSamplesPerSec), &sample);
            // Samples become frames at the playback's rate: 88200 samples at 44100 per second with
            // a rate of 25000 give 50000, and divided by 1000 that is 50 frames. The first product
            // is already 2205000000, beyond an int, hence the 64 bits.
            if (ok && playback->audio.nSamplesPerSec)
                frames[i] = static_cast<int>(static_cast<int64_t>(sample) * playback->dwRate /
                                             playback->audio.nSamplesPerSec / 1000);
        }
        if (!ok) {
            delete s;
            Fail(4);
            return 0;
        }
    }
    s->nFirst = frames[0];
    s->nEnd = frames[1];
    *playable = 1;
    // A basic segment holds no module data, so plain deletion is enough.
    if (segment)
        *segment = s;
    else
        delete s;
    if (type)
        *type = segmentType;
    return 1;
}

// Asks whether a segment from an earlier check can still be used. If it cannot, or the question
// fails, the segment is freed here and the caller must forget its pointer. A module without such a
// check leaves the segment valid.
int PlaybackBinder::CheckKeptSegment(ZPBPLAYBACK* playback, int context, int start, int end, DWORD option,
                                     ZPBSEGMENT* segment, int* valid) {
    if (!segment || !valid)
        return 0;
    *valid = 1;
    int ok = 1;
    // Module data means nothing to another module, so a segment from a slot other than 0 is valid
    // only for a playback on that same slot.
    if (segment->nSlot != 0 && (!playback || segment->nSlot != playback->nSlot)) {
        *valid = 0;
    } else if (Binding* b = BindingOf(playback); b && b->checkZpbData) {
        if (!b->checkZpbData(playback->pPlayer, context, start, end, option, segment->pData, valid)) {
            Fail(5);
            ok = 0;
        }
    }
    if (!ok || !*valid)
        FreeSegment(segment);
    return ok;
}

// Asks the bound modules in slot order and stops at the first that claims the file. A module that
// fails ends the search with an error, even if a later one might have known the file.
int PlaybackBinder::CheckInternalFile(const char* path, int* internal) {
    if (internal)
        *internal = 0;
    for (int i = 0; i < used_; ++i) {
        Binding* b = bindings_[i];
        if (!b || !b->bound || !b->checkInternalFile)
            continue;
        int flag = 0;
        if (!b->checkInternalFile(path, &flag)) {
            Fail(6);
            return 0;
        }
        if (flag) {
            if (internal)
                *internal = 1;
            break;
        }
    }
    return 1;
}

int PlaybackBinder::Add(ZPBPLAYBACK* playback, int type, const void* item, int in, int out) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer || !item) {
        Fail(7, type);
        return 0;
    }
    const void* path = item;
    int moduleType = type;
    if (type == ZPB_SEGMENT_VIDEO || type == ZPB_SEGMENT_AUDIO) {
        const auto* s = static_cast<const ZPBSEGMENT*>(item);
        // An extended module gets back the data it made itself. A basic one knows only files, so
        // the segment is turned into a path and a file type.
        if (b->extended) {
            path = s->pData;
        } else {
            moduleType = type == ZPB_SEGMENT_VIDEO ? ZPB_FILE_VIDEO : ZPB_FILE_AUDIO;
            in += s->nFirst;
            // in and out count from the start of the segment, while the file counts from its own:
            // with nFirst 100, the range 0 to 50 becomes 100 to 150.
            out += s->nFirst;
            path = s->szFile;
        }
    }
    if (!b->addFile(playback->pPlayer, moduleType, path, in, out)) {
        // Uses the caller's type rather than moduleType, so that the text names what was asked
        // for.
        Fail(7, type);
        return 0;
    }
    return 1;
}

// Gives the module its data back and deletes the record. The record goes even when the module
// refuses, and also when the module is no longer bound; a refusal shows only as a return of 0.
int PlaybackBinder::FreeSegment(ZPBSEGMENT* segment) {
    if (!segment)
        return 0;
    int r = 1;
    if (segment->nSlot >= 0 && segment->nSlot < kPlaybackModuleSlots && segment->pData) {
        Binding* b = bindings_[segment->nSlot];
        if (b && b->bound && b->extended && b->freeFile && !b->freeFile(segment->nType, segment->pData)) {
            Fail(8);
            r = 0;
        }
    }
    delete segment;
    return r;
}

// Readies the module to play the files added so far and brings up the full-screen windows, if
// there are any. After a failure the windows are gone, but the playback is still open and must be
// closed.
int PlaybackBinder::Prepare(ZPBPLAYBACK* playback, ZPBPROGRESSPROC progress, void* user) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer) {
        Fail(9);
        return 0;
    }
    State& g = G();
    // The value is the address of the module's file name, which belongs to the binding; a receiver
    // that needs it longer has to copy it. This call passes the playback, those through
    // ForwardProgress pass the module's player.
    if (progress)
        progress(playback, ZPB_PROGRESS_MODULE, reinterpret_cast<INT_PTR>(b->file.c_str()));
    if (g.fullScreen && g.popup && g.child) {
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        ShowWindow(g.popup, SW_SHOW);
        // The popup starts one pixel left of and above the screen.
        SetWindowPos(g.child, nullptr, (cx - b->width) / 2 + 1, (cy - b->height) / 2 + 1, b->width, b->height,
                     SWP_NOZORDER);
        ShowWindow(g.child, SW_SHOW);
        SetWindowPos(g.popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(g.popup);
    }
    // Stored before the prepare call, because the module may report while it prepares.
    g.progress = progress;
    if (!b->prepare(playback->pPlayer, &ForwardProgress, user)) {
        if (g.fullScreen)
            CloseFullScreen(*b);
        Fail(9);
        return 0;
    }
    ForwardProgress(playback->pPlayer, ZPB_PROGRESS_PREPARED, 0);
    return 1;
}

// Starts playback after the lead-in of a full-screen playback. The error record is cleared first,
// so that what is found in it after a failure comes from this call.
int PlaybackBinder::Play(ZPBPLAYBACK* playback, int start, int parameter) {
    Binding* b = BindingOf(playback);
    c32ResetDLLErrInfo();
    if (!b || !playback->pPlayer) {
        Fail(10);
        return 0;
    }
    State& g = G();
    // The black screen stands for the lead-in. A key press during it cancels the start: the module
    // is not asked to play and the error says cancelled.
    if (g.fullScreen && g.fullScreen->nLeadIn > 0 && !WaitFrames(g.fullScreen->nLeadIn)) {
        c32SetDLLErrInfo(nullptr, kCancelled, 0, kBinderModule, 10, 2);
        return 0;
    }
    if (!b->play(playback->pPlayer, start, parameter)) {
        // The module's own error is more exact, so the general text is used only when it left
        // none.
        if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
            Fail(10);
        return 0;
    }
    return 1;
}

int PlaybackBinder::Stop(ZPBPLAYBACK* playback) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer || !b->stop(playback->pPlayer)) {
        Fail(11);
        return 0;
    }
    return 1;
}

// Leaves the full-screen windows up; they go when the playback is closed.
int PlaybackBinder::Unprepare(ZPBPLAYBACK* playback) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer || !b->unprepare(playback->pPlayer)) {
        Fail(12);
        return 0;
    }
    return 1;
}

// Unlike the calls above it records no error on failure, and frame may be null.
int PlaybackBinder::Position(ZPBPLAYBACK* playback, int* frame) {
    Binding* b = BindingOf(playback);
    if (!b || !playback->pPlayer || !b->getCurPos)
        return 0;
    int f = b->getCurPos(playback->pPlayer);
    if (frame)
        *frame = f;
    return 1;
}

// One past the highest filled slot, so it includes empty and unbound ones; SlotBound tells them
// apart.
int PlaybackBinder::SlotCount() const {
    return used_;
}

bool PlaybackBinder::SlotBound(int slot) const {
    return slot >= 0 && slot < kPlaybackModuleSlots && bindings_[slot] && bindings_[slot]->bound;
}

// The name as given in the ini file, or the default one, without the folder added for loading. It
// is also there for a module that failed to load; for an empty slot it is an empty string.
std::string PlaybackBinder::SlotLibrary(int slot) const {
    return slot >= 0 && slot < kPlaybackModuleSlots && bindings_[slot] ? bindings_[slot]->file
                                                                       : std::string();
}

// Null unless a full-screen playback uses windows made here; the same goes for the child below.
HWND PlaybackBinder::FullScreenPopup() const {
    return G().popup;
}

HWND PlaybackBinder::FullScreenChild() const {
    return G().child;
}
