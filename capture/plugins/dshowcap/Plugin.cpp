// The DirectShow capture plug-in's entry point: dispatch, errors, the
// device list, connecting, the capture window, display modes, formats,
// status, the driver and properties dialogs and device changes.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/plugins/dshowcap/Crossbar.h"
#include "capture/plugins/dshowcap/DShowCap.h"
#include "capture/plugins/dshowcap/FrameGrabber.h"
#ifdef DSHOWCAP_MPEG
#include "capture/plugins/dshowcap/Mpeg.h"
#endif
#include "platform/base/Export.h"
#include "platform/com/PropertyFrame.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/dswrc/Dswrc.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/TrackBar.h"

namespace dshowcap {

namespace {

#ifdef DSHOWCAP_MPEG
constexpr const char* kWindowClass = "dswMPEGPlugin";
// The description is the string after it, so the two ids have to stay neighbours in the resources
// of either build.
constexpr UINT kNameString = 108;
#else
constexpr const char* kWindowClass = "dshowcapdevin";
constexpr UINT kNameString = 100;
#endif
constexpr const char* kIni = "dshowcapdev.ini";
// A Video for Windows driver behind the platform's wrapper filter; those
// are served by the Video for Windows plug-in.
constexpr const char* kVfwWrapperClsid = "{1B544C22-FD0B-11CE-8C63-00AA0044B51E}";

// Null before Init and after Uninit. S() dereferences it untested, so code reached through
// Dispatch may use S() only behind the null test there; the entry point tests state itself.
State* state = nullptr;
// Kept outside State because Init can replace the state while the window class stays registered;
// Uninit resets it.
bool classRegistered = false;

// Characters beyond ASCII become a question mark and the text ends after limit characters; a
// variant that holds no string gives an empty one. Names compared with the result must have gone
// through the same conversion.
std::string Ansi(const VARIANT& v, size_t limit) {
    std::string out;
    if (v.vt == VT_BSTR && v.bstrVal)
        for (const OLECHAR* p = v.bstrVal; *p && out.size() < limit; ++p)
            out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
}

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Without the test for an empty needle, find would report a match at position 0, and a device
// without a name would count as listed in the setting that Connect looks up.
bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
    if (needle.empty())
        return false;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

// The moniker of a device of the category at a position, or null.
ComPtr<IMoniker> DeviceAt(REFCLSID category, LONG position, HRESULT* hr) {
    // position counts the system's own enumeration, including devices that the plug-in's list
    // leaves out. Callers pass DeviceEntry::position, not the index into the list. On failure *hr
    // holds one of the plug-in's error codes, which Connect passes on as it is.
    ComPtr<ICreateDevEnum> devices;
    *hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                           devices.PutVoid());
    if (FAILED(*hr)) {
        *hr = CAPERR_CREATE;
        return nullptr;
    }
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which FAILED would let through, so the test is for S_OK.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) {
        *hr = CAPERR_ENUM;
        return nullptr;
    }
    for (LONG i = 0;; ++i) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK)
            break;
        if (i == position) {
            *hr = S_OK;
            return m;
        }
    }
    *hr = CAPERR_FILTER;
    return nullptr;
}

std::string BagText(IMoniker* moniker, const char16_t* key, size_t limit) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) || !bag)
        return "";
    VARIANT v;
    VariantInit(&v);
    // The result is not looked at: if the read fails, the variant is still as VariantInit left it
    // and the text comes out empty.
    bag->Read(reinterpret_cast<LPCOLESTR>(key), &v, nullptr);
    std::string text = Ansi(v, limit);
    VariantClear(&v);
    return text;
}

// Leaves audioPosition at -1 without an audio input, at the place of the recording device chosen
// in the Sound Mapper if one bears that name, and at 0, the first input, in other cases.
void ChooseAudioDevice() {
    State& s = S();
    s.audioPosition = -1;
    char preferred[256] = {};
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Multimedia\\Sound Mapper", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // One byte less than the buffer, since a registry string may come without its terminating
        // zero.
        DWORD size = sizeof preferred - 1, type = 0;
        if (RegQueryValueEx(key, "Record", nullptr, &type, reinterpret_cast<LPBYTE>(preferred), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            preferred[0] = 0;
        preferred[sizeof preferred - 1] = 0;
        RegCloseKey(key);
    }
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    if (!devices || devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0) != S_OK ||
        !monikers)
        return;
    // From here on there is an input, so the first one is the answer unless the search below finds
    // the preferred name.
    s.audioPosition = 0;
    if (!preferred[0])
        return;
    for (LONG i = 0;; ++i) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK)
            break;
        if (BagText(m.Get(), u"FriendlyName", 79) == preferred) {
            s.audioPosition = i;
            return;
        }
    }
}

// Two kinds are known by the device name, the third by having both the external device and the
// transport interface. These flags decide later about reconnecting, formats, preview rate and the
// properties dialog.
void SetDvKinds(IBaseFilter* filter, const std::string& name) {
    State& s = S();
    s.tiDv = EqualNoCase(name, "DVcam Capture");
    s.sonyDv = EqualNoCase(name, "Sony DV Camcorder");
    auto device = ComPtr<IBaseFilter>(filter).As<IAMExtDevice>(IID_IAMExtDevice);
    auto transport = ComPtr<IBaseFilter>(filter).As<IAMExtTransport>(IID_IAMExtTransport);
    s.transportDv = device && transport;
}

// Gives a movable block with a copy of the data, or a zeroed one for null data; null when memory
// runs out. The caller owns it and releases it with FreeBlock.
HGLOBAL NewBlock(const void* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (data)
        std::memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

void FreeBlock(HGLOBAL& block) {
    if (!block)
        return;
    // GlobalUnlock answers nonzero while locks remain. GetVideoFormat leaves its block locked for
    // the host, so the count has to be brought down to zero before freeing.
    while (GlobalUnlock(block)) {
    }
    GlobalFree(block);
    // The reference is cleared so that a second call, as in Uninit after an earlier release, finds
    // nothing to do.
    block = nullptr;
}

// The TI DV driver's tape standard: 2 PAL, 1 NTSC (also when the driver
// does not answer).
int TiDvStandard() {
    // {6BC68780-09B1-11D2-A4C7-00A024A40059}, property 35.
    static const GUID tapeControl = {0x6BC68780, 0x09B1, 0x11D2, {0xA4, 0xC7, 0x00, 0xA0, 0x24, 0xA4, 0x00, 0x59}};
    // Without the property set, or if the call fails, the answer is 1. Otherwise the first four
    // bytes of the value decide: zero means 1, anything else 2.
    auto properties = S().video.As<IKsPropertySet>(IID_IKsPropertySet);
    BYTE instance[8] = {}, value[8] = {};
    DWORD returned = 0;
    if (!properties || FAILED(properties->Get(tapeControl, 35, instance, sizeof instance, value, sizeof value,
                                              &returned)))
        return 1;
    DWORD first = 0;
    std::memcpy(&first, value, sizeof first);
    return first ? 2 : 1;
}

// Video format (id 20).
LONG GetVideoFormat(BITMAPINFOHEADER** out) {
    State& s = S();
    // The pointer handed out by the previous call ends here. The host reads the block but the
    // plug-in owns it, and it stays locked until the next request or Uninit.
    FreeBlock(s.formatBlock);
    BITMAPINFOHEADER made{};
    made.biSize = sizeof made;
    made.biPlanes = 1;
    made.biBitCount = 24;
    made.biCompression = CAPBI_MADEUP;
    made.biClrImportant = 0xFFFFFFFF;
    // Connect fetches no stream configuration for this kind, so a fixed header is given: 320 * 240
    // * 3 = 230400 bytes.
    if (s.sonyDv) {
        made.biWidth = 320;
        made.biHeight = 240;
        made.biSizeImage = 230400;
        s.formatBlock = NewBlock(&made, sizeof made);
    } else {
        if (!s.videoConfig)
            return Fail(CAPERR_VIDEOFORMAT);
        AM_MEDIA_TYPE* mt = nullptr;
        if (FAILED(s.videoConfig->GetFormat(&mt)) || !mt)
            return Fail(CAPERR_VIDEOFORMAT);
        if (s.transportDv && IsEqualGUID(mt->formattype, FORMAT_VideoInfo) &&
            mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            // A copy, because the compression and colour fields are replaced and the driver's
            // format should keep its own.
            BITMAPINFOHEADER h = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
            h.biCompression = CAPBI_MADEUP;
            h.biClrImportant = 0xFFFFFFFF;
            s.formatBlock = NewBlock(&h, sizeof h);
        } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER& h = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
            // biSize can include data after the header, which is copied too, but no further than
            // the format block reaches. With an 88-byte block the header starts at byte 48, so a
            // biSize of 108 is cut to 40.
            size_t size = std::clamp<size_t>(h.biSize, sizeof h, mt->cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader));
            s.formatBlock = NewBlock(&h, size);
        } else if (IsEqualGUID(mt->formattype, FORMAT_DvInfo)) {
            // Only the TI driver is asked for its standard: 2 gives 720 x 576 and 1244160 bytes, 1
            // gives 720 x 480. Other DV drivers get 0 and thereby 320 x 240.
            int standard = s.tiDv ? TiDvStandard() : 0;
            made.biWidth = standard ? 720 : 320;
            made.biHeight = standard == 2 ? 576 : standard == 1 ? 480 : 240;
            made.biSizeImage = static_cast<DWORD>(made.biWidth * made.biHeight * 3);
            s.formatBlock = NewBlock(&made, sizeof made);
        } else {
            DeleteMediaType(mt);
            return 1;
        }
        DeleteMediaType(mt);
    }
    if (!s.formatBlock)
        return Fail(CAPERR_NOMEMORY);
    *out = static_cast<BITMAPINFOHEADER*>(GlobalLock(s.formatBlock));
#ifdef DSHOWCAP_MPEG
    MarkVideoFormat(*out);
#endif
    return 1;
}

// Takes the driver's current media type and exchanges the format block in it, so the remaining
// fields stay as the driver set them. Without a usable audio device there is nothing to set, and
// the call counts as done.
LONG SetAudioFormat(const WAVEFORMATEX* format) {
    State& s = S();
    if (!s.connected || !s.audioUsable || !s.audio)
        return 1;
    if (!s.audioConfig)
        return Fail(CAPERR_NODIALOG);
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(s.audioConfig->GetFormat(&mt)) || !mt)
        return Fail(CAPERR_AUDIOFORMAT);
    bool wasPreviewing = s.previewing;
    // The format is changed with the preview stopped; if it will not stop, the media type is freed
    // and nothing is changed.
    if (s.previewing && !StopPreview()) {
        DeleteMediaType(mt);
        return 0;
    }
    // The format's extra bytes follow the structure and are counted by cbSize, so plain PCM with
    // cbSize 0 takes 18 bytes.
    size_t size = sizeof(WAVEFORMATEX) + format->cbSize;
    // Has to come from the COM task allocator, because DeleteMediaType frees pbFormat with it.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    std::memcpy(block, format, size);
    CoTaskMemFree(mt->pbFormat);
    mt->pbFormat = block;
    mt->cbFormat = static_cast<ULONG>(size);
    mt->formattype = FORMAT_WaveFormatEx;
    HRESULT hr = s.audioConfig->SetFormat(mt);
    DeleteMediaType(mt);
    if (FAILED(hr))
        return Fail(CAPERR_AUDIOFORMAT);
    if (wasPreviewing)
        RunPreview();
    return 1;
}

// Shows one of the driver's own dialogs. The first attempt leaves a running preview alone; just a
// refusal leads to stopping it, and the preview is started again afterwards.
LONG DriverDialog(LONG id) {
    State& s = S();
    if (!s.connected)
        return 1;
    if (!s.dialogs)
        return Fail(CAPERR_NODIALOG);
    VfwCaptureDialogs kind =
        id == CAPFN_DLG_SOURCE ? VfwCaptureDialog_Source : id == CAPFN_DLG_FORMAT ? VfwCaptureDialog_Format
                                                                                   : VfwCaptureDialog_Display;
    // A driver says S_FALSE for a dialog it lacks, so success alone is not enough.
    if (s.dialogs->HasDialog(kind) != S_OK)
        return Fail(CAPERR_NODIALOG);
    if (SUCCEEDED(s.dialogs->ShowDialog(kind, s.parent)))
        return 1;
    // The driver refuses while the graph runs: stop the preview and ask again.
    StopPreview();
    HRESULT hr = s.dialogs->ShowDialog(kind, s.parent);
    // A new format can make the old graph useless, so after this dialog a missing preview graph is
    // built again. The source and display dialogs go straight on to restarting the preview.
    if (id == CAPFN_DLG_FORMAT) {
        if (hr == static_cast<HRESULT>(0x80040217))
            TearDownGraphs();
        ReconnectDvKinds();
        if (!s.previewBuilt && FAILED(BuildPreviewGraph()))
            return 0;
    }
    RunPreview();
    return 1;
}

INT_PTR CALLBACK PropertyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM);
INT_PTR CALLBACK CompressionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM);

// Centres on the owner, or on the screen without one: a dialog 300 wide over an owner from 0 to
// 800 gets its left edge at 250. The zero sizes passed below are ignored because of SWP_NOSIZE.
void CentreOver(HWND dialog, HWND owner) {
    RECT d{}, o{};
    GetWindowRect(dialog, &d);
    if (owner)
        GetWindowRect(owner, &o);
    else
        o = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = d.right - d.left, h = d.bottom - d.top;
    SetWindowPos(dialog, nullptr, o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The object behind entry n of the properties list.
ComPtr<IUnknown> PageObject(int entry) {
    // The numbers are those of s.pages and of the string table behind the list. An entry without
    // an object gives null, on which OpenPages does nothing.
    State& s = S();
    switch (entry) {
    case 0:
        return s.video.As<IUnknown>(IID_IUnknown);
    case 1:
        return s.videoConfig.As<IUnknown>(IID_IUnknown);
    case 3:
        return s.router ? s.router->Crossbar(0) : nullptr;
    case 4:
        return s.router ? s.router->Crossbar(1) : nullptr;
    case 5:
        return FindTuner();
    case 6:
        return s.audio.As<IUnknown>(IID_IUnknown);
    case 7:
        return s.audioConfig.As<IUnknown>(IID_IUnknown);
    default:
        return nullptr;
    }
}

// Finds the object behind an entry, brings the graph into a state in which its pages may change
// things, shows them modally and then sets the preview going again.
void OpenPages(HWND dialog, int entry) {
    State& s = S();
#ifdef DSHOWCAP_MPEG
    // The MPEG settings are a dialog of the plug-in's own and have no COM object, so they are
    // handled before PageObject is asked.
    if (entry == 10) {
        EnableWindow(dialog, FALSE);
        MpegSettingsDialog();
        EnableWindow(dialog, TRUE);
        return;
    }
#endif
    ComPtr<IUnknown> object = PageObject(entry);
    auto pages = object.As<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    if (!pages)
        return;
    CAUUID cauuid{};
    if (FAILED(pages->GetPages(&cauuid)))
        return;
    // These entries concern stream formats, so the preview stops first. If the preview is fed from
    // the capture pin, the graph is taken down as well before the video format can change.
    if (entry == 1 || entry == 2 || entry == 7) {
        StopPreview();
        if (entry == 2 || (entry == 1 && s.previewFromCapture))
            TearDownGraphs();
    }
    // The property frame belongs to s.parent, not to this dialog, so the dialog has to be disabled
    // by hand to keep a second set of pages from being opened.
    EnableWindow(dialog, FALSE);
    IUnknown* unknown = object.Get();
    OleCreatePropertyFrame(s.parent, 30, 30, nullptr, 1, &unknown, cauuid.cElems, cauuid.pElems, 0, 0, nullptr);
    EnableWindow(dialog, TRUE);
    // GetPages allocates the array and leaves the freeing to its caller.
    CoTaskMemFree(cauuid.pElems);
    if (entry == 1 || entry == 2) {
        // Reconnecting can discard the preview graph, so the test for building it comes after.
        ReconnectDvKinds();
        if (!s.previewBuilt)
            BuildPreviewGraph();
        RunPreview();
    } else if (entry == 7) {
        RunPreview();
    } else if (entry == 5) {
        SaveTunerSettings();
    }
}

INT_PTR CALLBACK PropertyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    State& s = S();
    switch (message) {
    case WM_INITDIALOG: {
        CentreOver(dialog, s.parent);
        HWND list = GetDlgItem(dialog, 201);
        for (int entry = 0; entry < 15; ++entry) {
            // Entries without a page are left out, so the place in the list is not the entry
            // number; that is kept as item data. With entries 0 and 5 present, item 1 carries 5.
            if (!s.pages[entry])
                continue;
            char text[128] = {};
            LoadStringA(Resources(), 110 + entry, text, sizeof text);
            LRESULT item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(item), entry);
        }
        SendMessageA(list, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 202: {
            HWND list = GetDlgItem(dialog, 201);
            LRESULT item = SendMessageA(list, CB_GETCURSEL, 0, 0);
            // An empty list has no selection, and the button then does nothing.
            if (item != CB_ERR)
                OpenPages(dialog, static_cast<int>(SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(item), 0)));
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The compression dialog keeps no list of compressors: its list stays
// empty and its buttons disabled.
INT_PTR CALLBACK CompressionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOver(dialog, S().parent);
        // For a track bar the low word is the minimum, the reverse of the spin button's message: 1
        // to 100.
        SendDlgItemMessageA(dialog, 206, TBM_SETRANGE, TRUE, MAKELONG(1, 100));
        SendDlgItemMessageA(dialog, 206, TBM_SETTICFREQ, 10, 0);
        EnableWindow(GetDlgItem(dialog, 208), FALSE);
        EnableWindow(GetDlgItem(dialog, 205), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Creates the state, the stop event, the window class and the capture window, and lists the
// devices. On a failure the state stays in place, so the host can still ask for the error; Uninit
// releases it.
LONG Init(CAPINITREC* init) {
    if (!init)
        return 0;
    if (state)
        delete state;
    // Comes before the device list, which uses COM; CoUninitialize in Uninit is its counterpart.
    CoInitialize(nullptr);
    state = new State;
    State& s = *state;
    s.stopped = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!s.stopped)
        return Fail(CAPERR_EVENT);
    s.parent = init->hwndParent;
    s.style = init->dwStyle;
    s.status = init->lpfnStatus;
    // The class and window must belong to this module and not to the host program, so the handle
    // is found from an address inside the plug-in.
    HINSTANCE self = kn::ModuleFromAddress(reinterpret_cast<const void*>(&Init));
    if (!classRegistered) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = CaptureWindowProc;
        wc.hInstance = self;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kWindowClass;
        classRegistered = RegisterClassA(&wc) != 0;
    }
    RECT client{};
    if (s.parent)
        GetClientRect(s.parent, &client);
    // Fills the parent's client area; without a parent the size is 0 by 0.
    s.window = CreateWindowExA(0, kWindowClass, "", s.style | WS_VISIBLE, 0, 0, client.right, client.bottom,
                               s.parent, nullptr, self, nullptr);
    if (!s.window)
        return Fail(CAPERR_WINDOW);
    init->hwndCapture = s.window;
    init->dwPluginWord = CAPINIT_PLUGIN_WORD;
    // A failure here does not fail Init. Its code stays in s.error, where the host can read it
    // with the next call.
    EnumerateDevices();
    return 1;
}

LONG Uninit() {
    if (!state)
        return 1;
    State& s = *state;
    // The window goes first, while the state still exists: its WM_DESTROY branch stops preview and
    // capture and takes down the graphs.
    if (s.window && IsWindow(s.window))
        DestroyWindow(s.window);
    Disconnect();
    FreeBlock(s.formatBlock);
    FreeBlock(s.frameBlock);
    if (s.stopped)
        CloseHandle(s.stopped);
    // Releases the remaining COM pointers of the state, so it must come before CoUninitialize.
    delete state;
    state = nullptr;
#ifdef DSHOWCAP_MPEG
    ReleaseMpeg();
#endif
    // The module may be unloaded next: its window class goes with it.
    if (classRegistered)
        UnregisterClassA(kWindowClass, kn::ModuleFromAddress(reinterpret_cast<const void*>(&Init)));
    classRegistered = false;
    CoUninitialize();
    return 1;
}

// Builds the list anew and looks for the device last in use by name, since its position may have
// changed. If it is there, it is connected and previewed again, even when another device caused
// the change.
LONG DeviceChange(const CAPDEVCHANGE* change) {
    State& s = S();
    // The name of the device last connected stays known while it is away.
    std::string name = s.connectedName;
    EnumerateDevices();
    int found = -1;
    for (int i = 0; i < s.count && found < 0; ++i)
        if (!name.empty() && name == s.devices[i].name)
            found = i;
    Disconnect();
    if (found >= 0 && Connect(found)) {
        ReconnectDvKinds();
        if (SUCCEEDED(BuildPreviewGraph()) && RunPreview())
            s.mode = CAPMODE_PREVIEW;
    }
    // Connect clears or replaces the name; putting it back lets a later arrival be matched with
    // the device that went away.
    s.connectedName = name;
    // Errors from the search and the reconnection are dropped, as the host learns the outcome
    // through the callback.
    s.error = 0;
    if (s.status && !name.empty()) {
        // The arrival or loss of some other device meets neither condition and is not reported: an
        // arrival counts if the device is now found, a removal if it no longer is.
        if (change->fArrived && found >= 0)
            s.status(CAPCB_DEVICE_BACK, nullptr);
        else if (!change->fArrived && found < 0)
            s.status(CAPCB_DEVICE_GONE, nullptr);
    }
    return 1;
}

// Init, Uninit and the name request work without a state. Other ids answer 1 before Init without
// touching their argument. The rest is sorted into those that need a connected device and those
// that do not.
LONG Dispatch(LONG id, LPARAM arg) {
    if (id == CAPFN_INIT)
        return Init(reinterpret_cast<CAPINITREC*>(arg));
    if (id == CAPFN_UNINIT)
        return Uninit();
    if (id == CAPFN_GET_NAME) {
        auto* name = reinterpret_cast<CAPPLUGINNAME*>(arg);
        LoadStringA(Resources(), kNameString, name->szName, 128);
        LoadStringA(Resources(), kNameString + 1, name->szDescription, 256);
        return 1;
    }
    if (!state)
        return 1;
    State& s = *state;
    // Ids that act on the device do nothing without one.
    bool onDevice = id == CAPFN_SET_MODE || id == CAPFN_SET_PREVIEW_RATE || (id >= 15 && id <= 23) ||
                    id == CAPFN_CAPTURE_FILE || id == CAPFN_DLG_COMPRESSION;
    if (onDevice && !s.connected)
        return 1;
    switch (id) {
    case CAPFN_GET_DRIVER_COUNT:
        *reinterpret_cast<LONG*>(arg) = s.count;
        return 1;
    case CAPFN_GET_DRIVER_DESC: {
        auto* desc = reinterpret_cast<CAPDRVDESC*>(arg);
        // The index refers to the list of the last EnumerateDevices; outside it the call answers 0
        // without setting an error code.
        if (desc->nIndex < 0 || desc->nIndex >= s.count)
            return 0;
        std::snprintf(desc->szName, sizeof desc->szName, "%s", s.devices[desc->nIndex].name);
        desc->szVersion[0] = 0;
        return 1;
    }
    case CAPFN_CONNECT:
        return Connect(static_cast<int>(arg)) ? 1 : 0;
    case CAPFN_DISCONNECT:
        return Disconnect() ? 1 : 0;
    case CAPFN_GET_CAPS: {
        DWORD caps = 0;
        if (s.connected) {
            if (s.dialogs) {
                if (s.dialogs->HasDialog(VfwCaptureDialog_Source) == S_OK)
                    caps |= CAPF_DLG_SOURCE;
                if (s.dialogs->HasDialog(VfwCaptureDialog_Format) == S_OK)
                    caps |= CAPF_DLG_FORMAT;
                if (s.dialogs->HasDialog(VfwCaptureDialog_Display) == S_OK)
                    caps |= CAPF_DLG_DISPLAY;
            }
            if (!s.tiDv && !s.sonyDv && !s.transportDv)
                caps |= CAPF_DLG_PROPERTIES;
            if (!s.grabDisabled) {
                caps |= CAPF_GRAB;
                // Asking for the capabilities has this side effect: Connect does not set
                // grabEnabled, and Disconnect clears it.
                s.grabEnabled = true;
            }
            caps |= CAPF_WDM;
        }
#ifdef DSHOWCAP_MPEG
        caps |= CAPF_OWN_AUDIO_FORMAT;
#endif
        *reinterpret_cast<DWORD*>(arg) = caps;
        return 1;
    }
    case CAPFN_SET_MODE: {
        LONG mode = static_cast<LONG>(arg);
        // A host that hides the preview around a message box asks for this
        // from its capture callbacks too. The capture owns the graph then:
        // its preview branch is only let through or held, and the preview
        // runs again when the capture ends.
        if (mode == s.mode)
            return 1;
        if (s.inCapture) {
            s.mode = mode;
            if (mode != CAPMODE_OVERLAY)
                ShowCapturePreview(mode == CAPMODE_PREVIEW);
            return 1;
        }
        if (mode == CAPMODE_PREVIEW) {
            // May close and open the device, so it precedes the building of the graph.
            ReconnectDvKinds();
            if (FAILED(BuildPreviewGraph()) || !RunPreview())
                return 0;
        } else if (mode != CAPMODE_OVERLAY) {
            // Overlay mode neither stops nor builds anything and is just recorded; the remaining
            // modes end the preview first and then drop the graphs.
            if (!StopPreview())
                return 0;
            TearDownGraphs();
        }
        // Recorded after success alone. Otherwise a failed switch would look done, and the host's
        // next attempt would end at the comparison above.
        s.mode = mode;
        return 1;
    }
    case CAPFN_SET_PREVIEW_RATE: {
        DWORD us = static_cast<DWORD>(arg);
        // The DV kinds run at their own rate, and a period of 0 could not be divided by.
        if (s.dvFormat || s.sonyDv || s.transportDv || us == 0)
            return 1;
        // An integer division of microseconds per second: a period of 66666 gives 15 frames and
        // one of 33367 gives 29, not 29.97.
        s.rate = static_cast<double>(1000000 / us);
        if (s.inCapture)
            return 1;  // the preview after the capture takes it
        if (s.previewing && !StopPreview())
            return 0;
        ReconnectDvKinds();
        if (!s.previewBuilt && FAILED(BuildPreviewGraph()))
            return 0;
        if (!RunPreview())
            return 0;
        // Set after ReconnectDvKinds, because Connect puts the mode back to CAPMODE_OFF.
        s.mode = CAPMODE_PREVIEW;
        return 1;
    }
    case CAPFN_GET_EXTENSION: {
        auto* text = reinterpret_cast<char*>(arg);
        if (!text)
            return Fail(CAPERR_NOBUFFER);
#ifdef DSHOWCAP_MPEG
        std::strcpy(text, "MPG");
#else
        // Connect sets servedWdm once it has accepted an index, and Disconnect leaves it, so the
        // answer outlasts the connection. The host's buffer needs room for four characters.
        std::strcpy(text, s.servedWdm ? "AVI" : "");
#endif
        return 1;
    }
    case CAPFN_GET_STATUS:
        // s.last is a stored record; refreshing it first makes the copy current.
        RefreshStatus();
        std::memcpy(reinterpret_cast<CAPSTATREC*>(arg), &s.last, sizeof s.last);
        return 1;
    case CAPFN_DLG_SOURCE:
    case CAPFN_DLG_FORMAT:
    case CAPFN_DLG_DISPLAY:
        return DriverDialog(id);
    case CAPFN_DLG_SETTINGS:
#ifdef DSHOWCAP_MPEG
        return MpegSettingsDialog();
#else
        return Fail(CAPERR_NODIALOG);
#endif
    case CAPFN_DLG_PROPERTIES:
        DialogBoxParamA(Resources(), "CAPTURE_PROPERTY", s.parent, PropertyDialogProc, 0);
        return 1;
    case CAPFN_DLG_COMPRESSION:
        DialogBoxParamA(Resources(), "VIDEO_COMPRESSION", s.parent, CompressionDialogProc, 0);
        return 1;
    case CAPFN_GET_VIDEO_FORMAT:
        return GetVideoFormat(reinterpret_cast<BITMAPINFOHEADER**>(arg));
    case CAPFN_SET_AUDIO_FORMAT:
        return SetAudioFormat(reinterpret_cast<const WAVEFORMATEX*>(arg));
    case CAPFN_GRAB_FRAME_NOSTOP:
    case CAPFN_GRAB_FRAME:
        return Grab(reinterpret_cast<void**>(arg), id == CAPFN_GRAB_FRAME);
    case CAPFN_CAPTURE_FILE: {
        if (s.inCapture)
            return Fail(CAPERR_CAPRUN);
        // Stands while CaptureFile runs, because the host can call back into Dispatch from its
        // status callbacks. A second capture is then refused, and mode and rate requests leave the
        // graph alone.
        s.inCapture = true;
        LONG answer = CaptureFile(reinterpret_cast<const CAPFILEREQ*>(arg));
        s.inCapture = false;
        return answer;
    }
    case CAPFN_DEVICE_CHANGE:
        return DeviceChange(reinterpret_cast<const CAPDEVCHANGE*>(arg));
    default:
        // Palettes, single-frame files, id 0 and ids above 32.
        return 1;
    }
}

} // namespace

State& S() { return *state; }

// Entry 1 is the video stream configuration, so this includes stopping the preview and rebuilding
// it afterwards.
void OpenFormatPages(HWND dialog) { OpenPages(dialog, 1); }

// Returns 0 so that both LONG and bool functions can leave with it in one statement. The code
// stays until the next call that is not an error query.
LONG Fail(LONG code) {
    if (state)
        state->error = code;
    return 0;
}

HINSTANCE Resources() { return GetRCInstanceHandle(); }

void EnumerateDevices() {
    State& s = S();
    s.count = 0;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid())) ||
        !devices) {
        Fail(CAPERR_CREATE);
        return;
    }
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK || !monikers) {
        Fail(CAPERR_NOHARDWARE);
        return;
    }
    // Counts skipped devices too, because DeviceAt goes through the same enumeration. With a
    // wrapper filter at position 0, the first listed device has index 0 but position 1.
    for (LONG position = 0;; ++position) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK)
            break;
        std::string clsid = BagText(m.Get(), u"CLSID", 79);
        if (clsid == kVfwWrapperClsid)
            continue;
        if (s.count >= kMaxDevices)
            continue;
        DeviceEntry& e = s.devices[s.count++];
        e.position = position;
        std::snprintf(e.name, sizeof e.name, "%s", BagText(m.Get(), u"FriendlyName", 79).c_str());
        std::snprintf(e.clsid, sizeof e.clsid, "%s", clsid.c_str());
    }
    if (s.count == 0)
        Fail(CAPERR_NOHARDWARE);
    // Comes after the video list, so without video devices to enumerate the audio choice is not
    // renewed.
    ChooseAudioDevice();
}

// Opens the device at a list index: filter, graph, stream interfaces, audio input and saved
// settings, in that order. An earlier connection is closed first. Success leaves the graphs for
// preview and capture still to be built.
bool Connect(int index) {
    State& s = S();
    s.grabDisabled = false;
    s.connectedName.clear();
    if (s.count == 0)
        return Fail(CAPERR_CREATE);
    if (index < 0 || index >= s.count)
        return Fail(CAPERR_BADINDEX);
    s.servedWdm = true;
    Disconnect();
    s.mode = CAPMODE_OFF;
    // Disconnect comes before Fail so that an error raised while closing cannot replace the one
    // that is reported.
    auto fail = [&](LONG code) {
        Disconnect();
        return Fail(code);
    };
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                s.builder.PutVoid())))
        return fail(CAPERR_CREATE);
    HRESULT hr = S_OK;
    ComPtr<IMoniker> moniker = DeviceAt(CLSID_VideoInputDeviceCategory, s.devices[index].position, &hr);
    if (!moniker)
        return fail(hr);
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, s.video.PutVoid())) || !s.video)
        return fail(CAPERR_FILTER);
    s.connectedName = s.devices[index].name;
    // Needs the name from the line above and decides which of the steps below apply.
    SetDvKinds(s.video.Get(), s.connectedName);
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                s.graph.PutVoid())))
        return fail(CAPERR_CREATE);
    if (FAILED(s.builder->SetFiltergraph(s.graph.Get())))
        return fail(CAPERR_SETGRAPH);
    if (FAILED(s.graph->AddFilter(s.video.Get(), u"Video Capture")))
        return fail(CAPERR_ADDFILTER);
    s.audioUsable = false;
    // For the Sony kind there is no search for stream interfaces, driver dialogs or crossbars, and
    // audioUsable stays false, so no audio device is opened either.
    if (!s.sonyDv) {
        // The compression interface is optional, so the result is not tested.
        s.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, s.video.Get(), IID_IAMVideoCompression,
                                 s.compression.PutVoid());
        // Some DV devices offer no plain video stream but one with sound and picture interleaved;
        // the second search is for those. A device with neither is refused.
        if (FAILED(s.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, s.video.Get(),
                                            IID_IAMStreamConfig, s.videoConfig.PutVoid())) &&
            FAILED(s.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, s.video.Get(),
                                            IID_IAMStreamConfig, s.videoConfig.PutVoid())))
            return fail(CAPERR_INTERFACE);
        s.audioUsable = true;
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(s.videoConfig->GetFormat(&mt)) && mt) {
            // An interleaved stream brings its own sound, so no separate audio input is added.
            if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video))
                s.audioUsable = false;
            s.dvFormat = IsEqualGUID(mt->formattype, FORMAT_DvInfo);
            DeleteMediaType(mt);
        }
        s.dialogs = s.video.As<IAMVfwCaptureDialogs>(IID_IAMVfwCaptureDialogs);
        BuildRouter();
    }
    if (s.audioUsable && s.audioPosition >= 0) {
        ComPtr<IMoniker> audio = DeviceAt(CLSID_AudioInputDeviceCategory, s.audioPosition, &hr);
        if (audio && SUCCEEDED(audio->BindToObject(nullptr, nullptr, IID_IBaseFilter, s.audio.PutVoid())) &&
            s.audio) {
            if (FAILED(s.graph->AddFilter(s.audio.Get(), u"Audio Capture")))
                return fail(CAPERR_ADDFILTER);
            s.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, s.audio.Get(), IID_IAMStreamConfig,
                                     s.audioConfig.PutVoid());
        } else {
            // A missing or busy audio input does not fail the connection; the device then works
            // without sound. Failing to add an opened one to the graph does.
            s.audio.Reset();
        }
    }
    if (!s.audio)
        s.audioUsable = false;
    if (!s.tiDv)
        CollectPagesAndRoute();
    ApplyTunerSettings();
    // Set once the steps that can fail are over. Until then, Disconnect recognises a half-open
    // device by its graph or filter.
    s.connected = true;
    char disabled[512] = {};
    GetPrivateProfileString("DriverSec", "DisableSingleDriver", "", disabled, sizeof disabled, kIni);
    // The setting is searched for the device name without regard to case, so it can list several
    // devices in one string. A short name also matches inside a longer one.
    s.grabDisabled = ContainsNoCase(disabled, s.connectedName);
    s.previewAudio = GetPrivateProfileInt("MainSec", "PreviewAudio", 0, kIni) != 0;
    return true;
}

bool Disconnect() {
    State& s = S();
    // The graph and the filter are tested too, because a Connect that failed midway has them
    // without being connected.
    if (!s.connected && !s.graph && !s.video)
        return true;
    // If preview or capture refuses to stop, everything stays open and the caller gets false.
    if (s.previewing && !StopPreview())
        return false;
    if (s.capturing && !StopCapture())
        return false;
    TearDownGraphs();
    DeleteRouter();
    s.compression.Reset();
    s.dialogs.Reset();
    s.videoConfig.Reset();
    s.audioConfig.Reset();
    s.dropped.Reset();
    // The filters leave the graph before they and the graph are released, and the interfaces
    // obtained from them have already been given up above.
    if (s.graph) {
        if (s.video)
            s.graph->RemoveFilter(s.video.Get());
        if (s.audio)
            s.graph->RemoveFilter(s.audio.Get());
    }
    s.video.Reset();
    s.audio.Reset();
    s.graph.Reset();
    s.builder.Reset();
    // connectedName is deliberately not cleared with the rest: DeviceChange needs it to recognise
    // the device on its return.
    s.connected = false;
    s.tiDv = s.sonyDv = s.transportDv = s.dvFormat = false;
    s.grabEnabled = false;
    return true;
}

// The TI DV and Sony DV drivers are closed and opened again before each
// graph: to the list entry of the first of the system's first ten video
// inputs with the kind's name, or to entry 0.
bool ReconnectDvKinds() {
    State& s = S();
    if (!s.connected || (!s.tiDv && !s.sonyDv))
        return true;
    const char* want = s.tiDv ? "DVcam Capture" : "Sony DV Camcorder";
    bool present = false;
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    if (devices && devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) == S_OK &&
        monikers)
        for (int i = 0; i < kMaxDevices && !present; ++i) {
            ComPtr<IMoniker> m;
            if (monikers->Next(1, m.Put(), nullptr) != S_OK)
                break;
            present = BagText(m.Get(), u"FriendlyName", 79) == want;
        }
    // Entry 0 remains if the device was not seen or is not in the plug-in's list.
    int entry = 0;
    for (int i = 0; present && i < s.count; ++i)
        if (std::strcmp(s.devices[i].name, want) == 0) {
            entry = i;
            break;
        }
    // Connect also sets the mode to CAPMODE_OFF, so the branches of Dispatch that switch to
    // preview write s.mode after this.
    Disconnect();
    return Connect(entry);
}

LRESULT CALLBACK CaptureWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent while CreateWindowExA is still running also end here, because state->window is
    // not set yet.
    if (!state || hwnd != state->window)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    State& s = *state;
    switch (message) {
    case WM_DESTROY:
        // The video may be shown inside this window, so the graphs are stopped and dropped while
        // it still exists.
        StopPreview();
        StopCapture();
        TearDownGraphs();
        s.window = nullptr;
        break;
    case WM_SIZE:
        if (s.videoWindow)
            s.videoWindow->SetWindowPosition(0, 0, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT: {
        // Nothing is drawn here, but the area has to be marked as painted or WM_PAINT would be
        // sent again without end.
        ValidateRect(hwnd, nullptr);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    case WM_KEYDOWN:
        // Asks for the key itself as well: the high bit says it is down now, the low bit that it
        // was pressed since the last query.
        if (s.capturing && wParam == VK_ESCAPE && (GetAsyncKeyState(VK_ESCAPE) & 0x8001))
            StopCapture();
        return 0;
    case WM_TIMER:
        if (s.capturing) {
            // Both the time limit and the progress report read s.last, so it is refreshed first.
            RefreshStatus();
            if (s.timed && s.last.dwElapsedMs >= s.limitMs) {
                StopCapture();
                return 0;
            }
            if (s.status) {
                s.status(CAPCB_PROGRESS, &s.last);
                // The progress callback may itself have ended the capture, hence the second test.
                // An answer of 0 to the yield callback stops it.
                if (s.capturing && !s.status(CAPCB_YIELD, nullptr))
                    StopCapture();
            }
        }
        return 0;
    case WM_GRAPHNOTIFY:
        if (s.capturing && s.events) {
            LONG code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            // Takes the waiting events with a timeout of 0, so the window procedure does not
            // block. The parameters of each event have to be freed after it is fetched.
            while (s.events && s.events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                s.events->FreeEventParams(code, p1, p2);
                // The graph has given up, so the capture ends and the preview is built afresh. The
                // loop is left because the remaining events belonged to the old graph.
                if (code == EC_ERRORABORT) {
                    StopCapture();
                    TearDownGraphs();
                    ReconnectDvKinds();
                    if (SUCCEEDED(BuildPreviewGraph()))
                        RunPreview();
                    // Written last, since the rebuilding above may leave another code in its
                    // place.
                    s.error = CAPERR_ABORTED;
                    break;
                }
            }
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace dshowcap

using namespace dshowcap;

KN_EXTERN_C LONG zvcCaptureProc(LONG id, LPARAM arg) {
    // The two error queries come before the reset below; otherwise asking for the error would
    // erase it.
    if (id == CAPFN_GET_ERROR) {
        // Codes above 1000 are reported 1000 higher, so 1005 reads as 2005, while the text query
        // below uses the stored code as its string id.
        LONG code = state ? state->error : 0;
        *reinterpret_cast<LONG*>(arg) = code > 1000 ? code + 1000 : code;
        return 1;
    }
    if (id == CAPFN_GET_ERROR_TEXT) {
        LONG code = state ? state->error : 0;
        // This text was composed in the state beforehand and is not a resource string.
        if (code == CAPERR_MPEGSIZE) {
            *reinterpret_cast<char**>(arg) = state->errorText;
            return 1;
        }
        // Code 0, which also stands for a missing state, ends here, so state may be used below.
        // The text handed out lives in the state and lasts until the next text query or Uninit.
        if (code < 1000)
            return 0;
        state->loadedText[0] = 0;
        LoadStringA(Resources(), static_cast<UINT>(code), state->loadedText, 260);
        *reinterpret_cast<char**>(arg) = state->loadedText;
        return 1;
    }
    // Other calls start without an error, so a code read afterwards belongs to the latest call or
    // to something the window procedure has met since.
    if (state)
        state->error = 0;
    return Dispatch(id, arg);
}
