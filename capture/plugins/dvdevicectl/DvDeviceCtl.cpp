// The DV deck plug-in: DV camcorders and decks on an IEEE 1394 bus, driven
// through the tape properties of the 1394 DV filter ("DVcam Capture"). A
// watch thread waits for the filter's bus-change event and reports a lost
// device; a DV movie is played out to the device (and recorded on its tape)
// through a graph from the file to the filter's input.

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture/plugins/devif/DevIf.h"
#include "platform/com/CodePages.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/dswrc/Dswrc.h"
#include "platform/user/DueSources.h"
#include "platform/user/User.h"

namespace dvdevicectl {

namespace {

using kn::dshow::ComPtr;
using kn::dshow::PROPSETID_DvTapeControl;

// A bare file name without a path: the profile calls look for it in the Windows directory, so the
// settings are shared by every host that loads the plug-in there.
constexpr const char* kIni = "dvdevicectl.ini";
constexpr const char* kSection = "MainSec";
constexpr const char* kDeviceName = "DVcam Capture";

// Property ids of the tape subunit.
enum : DWORD {
    // These ids are passed straight to the driver's property set, so their values are fixed by the
    // filter and must not be renumbered.
    kPlay = 0,
    kRecord = 1,
    kRecordPause = 2,
    kStop = 3,
    kForward = 4,
    kBack = 5,
    kPause = 6,
    kTransportState = 7,
    kMedium = 8,
    kTimeCode = 11,
    kVendor = 12,
    kTransmitDone = 13,
    kBusEvent = 14,
    kPal = 35,
};

// Strings of the suite's resource library.
enum : UINT {
    kDescriptionString = 105,
    kOtherDevice = 150,
    kVendor080046 = 151,
    kVendor000085 = 152,
    kVendor008088 = 153,
};

// All four values are milliseconds. Run sleeps for the last three, while preroll is only handed to
// the host through DEVQ_PREROLL. The defaults here match those in ReadSettings.
struct Settings {
    DWORD preroll = 300;
    DWORD xmitPause = 2500;
    DWORD recordPause = 2500;
    DWORD recordDelay = 300;
};

// The one state block of the plug-in, shared by the host's calls and the watch thread. The COM
// pointers change hands under lock, which is recursive because Lose holds it while calling
// Teardown and ReleaseDevice, and both take it again.
struct State {
    Settings settings;
    ComPtr<ICaptureGraphBuilder> builder;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> device;
    ComPtr<IKsPropertySet> props;
    // True only after Bind has completed. Bind also looks at props, so ReleaseDevice alone, which
    // leaves this flag as it is, still makes the next Bind build everything anew.
    bool graphReady = false;
    // Transmit objects.
    ComPtr<IBaseFilter> source, aviSplitter, dvSplitter, dvMux;
    ComPtr<IFileSourceFilter> fileSource;

    // present says that a device is counted on, gone that Lose has already dealt with its loss.
    // Setting gone keeps a second signal from reporting the same loss twice.
    std::atomic<bool> initialized{false}, present{false}, gone{false};
    std::atomic<bool> quit{false};
    // The last transport command in the plug-in's own numbers: 0 unknown, 1 stop, 2 play, 4 pause,
    // 5 fast forward, 6 rewind, 15 record, 16 record pause. Execute decides by it whether a
    // command must go through play first.
    int lastCommand = 0;
    ULONGLONG lastStateTick = 0;
    bool haveState = false;
    int lastState = DEVST_NONE;
    // Tick at which the last transmission finished. It means something only while haveTransmitEnd
    // is set; the watch thread measures its two-second quiet time from it.
    ULONGLONG transmitEnd = 0;
    bool haveTransmitEnd = false;
    bool transmitting = false;
    bool deferredSignal = false;
    HANDLE event = nullptr;
    HANDLE thread = nullptr;
    std::recursive_mutex lock;
    DEVCALLBACK callback = nullptr;
    HWND owner = nullptr;
    bool comStarted = false;
};

// Made at first use and freed when the module is unloaded, after the watch
// thread has stopped; never a static object, whose destructor could run at
// process exit while that thread still uses it.
State* g_state = nullptr;

// The first call comes from DllMain at process attach, before the watch thread exists, so the
// creation needs no lock of its own.
State& S() {
    if (!g_state)
        g_state = new State;
    return *g_state;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Values are taken from the file as they stand; the limit of 9999 is applied only when the options
// dialog shows or stores them. A missing key gives the default in the call.
void ReadSettings() {
    Settings& s = S().settings;
    s.preroll = GetPrivateProfileInt(kSection, "Preroll", 300, kIni);
    s.xmitPause = GetPrivateProfileInt(kSection, "XmitPause", 2500, kIni);
    s.recordPause = GetPrivateProfileInt(kSection, "RecordPause", 2500, kIni);
    s.recordDelay = GetPrivateProfileInt(kSection, "RecordDelay", 300, kIni);
}

void WriteSetting(const char* key, DWORD value) {
    // The longest int, with its sign and terminator, takes 12 characters, so 16 hold any value.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    WritePrivateProfileString(kSection, key, text, kIni);
}

// The suite's resource library, which holds the plug-in's texts and dialog.
HINSTANCE Resources() {
    return GetRCInstanceHandle();
}

// Without a callback the answer is 1, the same as a host that wants to go on. Run takes a 0 from
// the host's poll as a request to end.
int32_t Report(int32_t code) {
    DEVCALLBACK callback = S().callback;
    return callback ? callback(code) : 1;
}

// Commands carry no data: the same eight zero bytes serve as instance data and as value, and the
// property id alone tells the device what to do. With no property set bound it fails with
// E_POINTER instead of calling through an empty pointer.
HRESULT SetProperty(DWORD id) {
    State& s = S();
    BYTE buffer[8] = {};
    if (!s.props)
        return E_POINTER;
    return s.props->Set(PROPSETID_DvTapeControl, id, buffer, sizeof buffer, buffer, sizeof buffer);
}

HRESULT GetProperty(DWORD id, BYTE answer[8]) {
    State& s = S();
    // Cleared before the call, so a failed or short read leaves zeros and not stack contents for
    // the caller to decode.
    std::memset(answer, 0, 8);
    if (!s.props)
        return E_POINTER;
    DWORD returned = 0;
    return s.props->Get(PROPSETID_DvTapeControl, id, nullptr, 0, answer, 8, &returned);
}

// The first four bytes of an answer in the machine's byte order. The copy avoids reading a DWORD
// through a byte pointer that may not be aligned for it.
DWORD Word(const BYTE b[8]) {
    DWORD w = 0;
    std::memcpy(&w, b, 4);
    return w;
}

HRESULT HandOverEvent() {
    State& s = S();
    BYTE buffer[8] = {};
    // The handle goes into the first bytes of the eight-byte buffer. Any bytes it does not fill
    // stay zero; Uninit sends eight zero bytes under the same id to withdraw it.
    std::memcpy(buffer, &s.event, sizeof s.event);
    if (!s.props)
        return E_POINTER;
    return s.props->Set(PROPSETID_DvTapeControl, kBusEvent, buffer, sizeof buffer, buffer, sizeof buffer);
}

// Takes the transmit graph apart: every connected pin is disconnected and
// every filter that shows no pins removed; the transmit objects go. The
// graph is walked afresh after each connection is undone, since a filter
// may drop pins of its own when its input goes.
void Teardown() {
    State& s = S();
    Guard guard(s.lock);
    if (s.device && s.graph) {
        std::vector<ComPtr<IBaseFilter>> remove;
        // Each round undoes one connection and starts over. The limit ends the walk if some filter
        // goes on showing a connected pin that will not come apart.
        for (int rounds = 0; rounds < 1000; ++rounds) {
            ComPtr<IPin> connected, peer;
            // Only the list of the last round counts, since a filter that still has pins now may
            // have none once its input is disconnected.
            remove.clear();
            ComPtr<IEnumFilters> filters;
            if (FAILED(s.graph->EnumFilters(filters.Put())) || !filters)
                break;
            for (ComPtr<IBaseFilter> f; filters->Next(1, f.Put(), nullptr) == S_OK;) {
                ComPtr<IEnumPins> enumPins;
                bool any = false;
                if (SUCCEEDED(f->EnumPins(enumPins.Put())) && enumPins) {
                    for (ComPtr<IPin> p; enumPins->Next(1, p.Put(), nullptr) == S_OK;) {
                        any = true;
                        ComPtr<IPin> to;
                        // Just the first connected pin of a round is kept, but the walk goes on
                        // over the rest so that filters without pins are still collected.
                        if (!connected && SUCCEEDED(p->ConnectedTo(to.Put())) && to) {
                            connected = p;
                            peer = to;
                        }
                    }
                }
                if (!any)
                    remove.push_back(f);
            }
            if (!connected)
                break;
            // Disconnect frees only the pin it is given, so both ends of the connection need a
            // call.
            s.graph->Disconnect(connected.Get());
            s.graph->Disconnect(peer.Get());
        }
        // Removal waits until the walk is over, because taking a filter out of the graph would
        // invalidate the enumerator running over it.
        for (const ComPtr<IBaseFilter>& f : remove)
            s.graph->RemoveFilter(f.Get());
    }
    // These go even when there was no graph to walk, so a transmit graph that failed halfway
    // leaves nothing behind. The device, graph and builder stay until ReleaseDevice.
    s.fileSource.Reset();
    s.source.Reset();
    s.aviSplitter.Reset();
    s.dvSplitter.Reset();
    s.dvMux.Reset();
    s.graphReady = false;
}

// Call it after Teardown when the graph has connections, since Teardown needs both device and
// graph to find them. Afterwards SetProperty and GetProperty answer E_POINTER until Bind or
// AddDevice fetches the property set again.
void ReleaseDevice() {
    State& s = S();
    Guard guard(s.lock);
    s.props.Reset();
    s.device.Reset();
    s.builder.Reset();
    s.graph.Reset();
}

// The device filter: the first video input device named exactly so. A
// device whose property bag cannot be opened has no name and is passed by.
ComPtr<IBaseFilter> FindDevice() {
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid())) ||
        !devices)
        return {};
    ComPtr<IEnumMoniker> monikers;
    // An empty category is answered with S_FALSE and no enumerator, which FAILED would let
    // through; hence the comparison with S_OK.
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK || !monikers)
        return {};
    for (ComPtr<IMoniker> m; monikers->Next(1, m.Put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) || !bag)
            continue;
        VARIANT v;
        VariantInit(&v);
        char name[81] = {};
        // The type is checked before bstrVal is used, as a property bag may return another kind of
        // value. The name then stays empty and cannot match.
        if (SUCCEEDED(bag->Read(reinterpret_cast<LPCOLESTR>(u"FriendlyName"), &v, nullptr)) && v.vt == VT_BSTR)
            WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, name, 80, nullptr, nullptr);
        VariantClear(&v);
        name[80] = '\0';
        if (std::strcmp(name, kDeviceName) != 0)
            continue;
        ComPtr<IBaseFilter> filter;
        // The first device of the right name decides: if its filter cannot be created the search
        // ends empty-handed and later devices are not tried.
        if (SUCCEEDED(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid())) && filter)
            return filter;
        return {};
    }
    return {};
}

// Binds the device: the graph, its builder, the device filter in it and
// its property set.
bool Bind() {
    // Called at the head of nearly every operation, so the device is bound on demand: after a
    // transmission or a loss has released everything, the next request builds the control graph
    // again. When already bound it returns at once.
    State& s = S();
    if (s.graphReady && s.props)
        return true;
    Guard guard(s.lock);
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICaptureGraphBuilder, s.builder.PutVoid())) &&
              SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         s.graph.PutVoid()));
    if (ok) {
        s.device = FindDevice();
        ok = s.device && SUCCEEDED(s.builder->SetFiltergraph(s.graph.Get())) &&
             SUCCEEDED(s.graph->AddFilter(s.device.Get(), nullptr)) &&
             SUCCEEDED(s.device->QueryInterface(IID_IKsPropertySet, s.props.PutVoid())) && s.props;
    }
    if (!ok) {
        // A partial binding is undone completely, so the next call starts from empty pointers and
        // not from a graph without its device.
        Teardown();
        ReleaseDevice();
        return false;
    }
    s.graphReady = true;
    return true;
}

// Two BCD digits read as the hexadecimal text of the byte taken as a
// decimal number up to its first non-digit (0x2A gives 2, 0xFF gives 0).
int FromBcd(BYTE b) {
    // For example 0x59 gives 5 * 10 + 9 = 59, 0x5A gives 5 because reading stops at the A, and
    // 0x0A gives 0.
    const int hi = b >> 4, lo = b & 15;
    if (hi > 9)
        return 0;
    if (hi == 0)
        return lo > 9 ? 0 : lo;
    return lo > 9 ? hi : hi * 10 + lo;
}

DEVTIMECODE TimeCode() {
    State& s = S();
    if (!Bind())
        return 0;
    BYTE b[8];
    HRESULT hr;
    {
        Guard guard(s.lock);
        hr = GetProperty(kTimeCode, b);
    }
    if (FAILED(hr))
        return 0;
    // The device sends the lowest unit first, so the bytes are passed in reverse: 12 34 05 01
    // (hex) becomes MakeTimeCode(1, 5, 34, 12). A failed read gives 0, which a caller cannot tell
    // from a time code of zero.
    return devif::MakeTimeCode(FromBcd(b[3]), FromBcd(b[2]), FromBcd(b[1]), FromBcd(b[0]));
}

// NTSC drop frame is the answer whenever the device cannot be asked, so callers always get a
// usable format and never an error.
int SignalFormat() {
    State& s = S();
    if (!s.initialized || !Bind())
        return DEVTF_NTSC_DF;
    BYTE b[8];
    if (FAILED(GetProperty(kPal, b)))
        return DEVTF_NTSC_DF;
    return Word(b) ? DEVTF_PAL : DEVTF_NTSC_DF;
}

// The whole 32-bit word must match. A vendor of 0, which DeviceName passes when the read fails,
// falls to the default text like any unknown maker.
UINT VendorString(DWORD vendor) {
    switch (vendor) {
    case 0x0C080046:
        return kVendor080046;
    case 0x0C000085:
        return kVendor000085;
    case 0x0C008088:
        return kVendor008088;
    default:
        return kOtherDevice;
    }
}

// Leaves the buffer untouched when there is no device, so the caller has to clear it beforehand,
// as Info does.
void DeviceName(char name[128]) {
    if (!S().initialized || !Bind())
        return;
    BYTE b[8];
    const DWORD vendor = SUCCEEDED(GetProperty(kVendor, b)) ? Word(b) : 0;
    if (HINSTANCE r = Resources())
        LoadString(r, VendorString(vendor), name, 128);
}

// Marks the device lost and releases its objects; the host hears of it.
void Lose() {
    State& s = S();
    {
        Guard guard(s.lock);
        // All flags and objects change under one hold of the lock, so another thread that takes
        // the lock sees the device either bound or lost, not half released.
        s.gone = true;
        s.present = false;
        s.graphReady = false;
        Teardown();
        ReleaseDevice();
    }
    // Reported after the lock is given up: the host's callback may take its time or cause further
    // calls into the plug-in from another thread, which would otherwise block on the lock.
    Report(DEVCB_GONE);
}

// Runs from Init to Uninit. Each signal of the event ends in one of three ways: the thread leaves,
// the signal is passed over, or the device is declared lost through Lose.
DWORD WINAPI WatchThread(LPVOID) {
    State& s = S();
    for (;;) {
        WaitForSingleObject(s.event, INFINITE);
        // Checked right after waking and before the event is reset, since Uninit sets quit first
        // and then signals the event to end the thread.
        if (s.quit)
            return 0;
        // The event is a manual-reset one; left signalled, it would make the next wait return at
        // once and the loop spin.
        ResetEvent(s.event);
        {
            Guard guard(s.lock);
            // A bus change while a transmission runs is the transmission's
            // own; its objects stay until it ends.
            if (s.transmitting) {
                s.deferredSignal = true;
                continue;
            }
            // A device already lost has nothing left to release or report.
            if (s.gone)
                continue;
            // A transmission that ended at tick 50000 covers a signal seen at 51500 (1500 ms
            // later), while one seen at 52500 goes on to Lose.
            if (s.haveTransmitEnd && GetTickCount64() - s.transmitEnd <= 2000)
                continue;
        }
        Lose();
    }
}

// The opcode selects the group and the operand the state within it. For example operand 0x75 with
// opcode 0xC4 is fast forward, and opcode 0xC3 with an operand other than 0x6D or 0x7D is playing.
// DEVST_NONE stands for anything not known here.
int DecodeState(BYTE operand, BYTE opcode) {
    if (opcode == 0xC4) {
        switch (operand) {
        case 0x60:
            return DEVST_STOPPED;
        case 0x65:
            return DEVST_REWINDING;
        case 0x75:
            return DEVST_FASTFORWARD;
        default:
            return DEVST_NONE;
        }
    }
    if (opcode == 0xC3)
        return operand == 0x6D || operand == 0x7D ? DEVST_PAUSED : DEVST_PLAYING;
    return DEVST_NONE;
}

// Turns a state read from the device into the number Execute keeps in lastCommand, so that a key
// pressed on the deck itself is taken into account by the next command. The numbers must agree
// with those in Execute.
int CommandOfState(int state) {
    switch (state) {
    case DEVST_STOPPED:
        return 1;
    case DEVST_PLAYING:
        return 2;
    case DEVST_PAUSED:
        return 4;
    case DEVST_FASTFORWARD:
        return 5;
    case DEVST_REWINDING:
        return 6;
    default:
        return 0;
    }
}

int32_t Transport(DEVSTATUSREC* r) {
    State& s = S();
    if (!s.present || !Bind() || s.gone)
        return 0;
    const ULONGLONG now = GetTickCount64();
    // The device is asked at most once a second; hosts polling faster get
    // the state last read.
    if (s.haveState && now - s.lastStateTick < 1000) {
        r->answer = s.lastState;
        return 1;
    }
    s.lastStateTick = now;
    // Cleared before the read and set again only after a decoded answer. A failed or unknown
    // answer is therefore not cached, and the next poll asks the device without waiting out the
    // second.
    s.haveState = false;
    BYTE b[8];
    HRESULT hr;
    {
        Guard guard(s.lock);
        hr = GetProperty(kTransportState, b);
    }
    if (FAILED(hr))
        return 0;
    // The operand is the first byte of the answer and the opcode the second. A paused deck, say
    // 0x7D 0xC3, sets lastCommand to 4 and answers DEVST_PAUSED.
    const int state = DecodeState(b[0], b[1]);
    if (state == DEVST_NONE)
        return 0;
    s.lastCommand = CommandOfState(state);
    s.lastState = state;
    s.haveState = true;
    r->answer = state;
    return 1;
}

int32_t Status(DEVSTATUSREC* r) {
    State& s = S();
    // Set first so that a query which fails or is not known here still leaves a defined answer of
    // 0. Unknown queries count as handled and return 1.
    r->answer = 0;
    switch (r->query) {
    case DEVQ_TRANSPORT:
        return Transport(r);
    case DEVQ_ENDPOSITION:
        // -1 tells the host that there is no end position to give.
        r->answer = -1;
        return 1;
    case DEVQ_READY:
        r->answer = s.present ? 1 : 0;
        return 1;
    case DEVQ_TIMECODE:
        r->answer = static_cast<int32_t>(TimeCode());
        return 1;
    case DEVQ_FRAMERATE:
        // 30 is the nominal rate that goes with the drop-frame format; the same pair is given out
        // by Info.
        r->answer = SignalFormat() == DEVTF_PAL ? 25 : 30;
        return 1;
    case DEVQ_TIMEFORMAT:
        r->answer = SignalFormat();
        return 1;
    case DEVQ_PREROLL:
        r->answer = static_cast<int32_t>(s.settings.preroll);
        return 1;
    default:
        return 1;
    }
}

// Turns the HRESULT into the host's 1 or 0. The lock covers the single command only, so AfterPlay
// does not hold it while it sleeps.
int32_t Set(DWORD id) {
    Guard guard(S().lock);
    return SUCCEEDED(SetProperty(id)) ? 1 : 0;
}

// Play first, a tenth of a second, then the command.
int32_t AfterPlay(int command, DWORD id) {
    State& s = S();
    s.lastCommand = 2;
    Set(kPlay);
    kn::TickSleep(100);
    // Recorded before the command is sent and kept even if it fails; the next successful state
    // read in Transport corrects it.
    s.lastCommand = command;
    return Set(id);
}

int32_t Execute(DEVEXECREC* e) {
    State& s = S();
    if (!Bind()) {
        e->arg2 = 0;
        return 0;
    }
    // With the device lost the command is dropped but answered as done; the host has already been
    // told by DEVCB_GONE.
    if (s.gone)
        return 1;
    switch (e->command) {
    case DEVCMD_STOP:
        s.lastCommand = 1;
        return Set(kStop);
    case DEVCMD_PLAY:
        s.lastCommand = 2;
        return Set(kPlay);
    case DEVCMD_PAUSE:
        // From a stopped or unknown state the tape is started first, then paused. After play, wind
        // or record the pause is sent directly.
        if (s.lastCommand == 0 || s.lastCommand == 1)
            return AfterPlay(4, kPause);
        s.lastCommand = 4;
        return Set(kPause);
    case DEVCMD_FASTFORWARD:
        // The property used for fast forward is also the one that steps a paused tape by
        // DEVCMD_STEPFORWARD. Going through play first leaves the pause, so the command winds
        // instead of stepping. Rewind does the same with kBack.
        if (s.lastCommand == 4)
            return AfterPlay(5, kForward);
        s.lastCommand = 5;
        return Set(kForward);
    case DEVCMD_REWIND:
        if (s.lastCommand == 4)
            return AfterPlay(6, kBack);
        s.lastCommand = 6;
        return Set(kBack);
    case DEVCMD_STEPFORWARD:
        // Stepping works only from pause, and lastCommand stays 4 so that further steps follow. In
        // any other state nothing is sent and the answer is 0.
        return s.lastCommand == 4 ? Set(kForward) : 0;
    case DEVCMD_STEPBACK:
        return s.lastCommand == 4 ? Set(kBack) : 0;
    case DEVCMD_RECORD:
        s.lastCommand = 15;
        return Set(kRecord);
    case DEVCMD_RECORDPAUSE:
        s.lastCommand = 16;
        return Set(kRecordPause);
    default:
        return 0;
    }
}

// ---- transmission ----------------------------------------------------------

// The pin at a position (from 1) of a filter, into the slot of its direction.
bool PinAt(IBaseFilter* f, int position, ComPtr<IPin>* in, ComPtr<IPin>* out) {
    ComPtr<IEnumPins> pins;
    if (FAILED(f->EnumPins(pins.Put())) || !pins)
        return false;
    pins->Reset();
    // Position 1 skips nothing. Fewer pins than the position asks for makes Skip or the following
    // Next return something other than S_OK, and the call fails.
    if (position > 1 && pins->Skip(static_cast<ULONG>(position - 1)) != S_OK)
        return false;
    ComPtr<IPin> pin;
    if (pins->Next(1, pin.Put(), nullptr) != S_OK || !pin)
        return false;
    PIN_DIRECTION d;
    if (FAILED(pin->QueryDirection(&d)))
        return false;
    // Only the slot of the pin's direction is written; the other keeps what it had. Callers
    // therefore reset both before each call, so that a pin of the wrong direction shows up as an
    // empty slot.
    if (d == PINDIR_INPUT)
        *in = pin;
    else
        *out = pin;
    return true;
}

// The k-th pin (from 0) of a direction among a filter's first n pins; the
// slot stays empty when the n pins do not hold it.
bool PinOf(IBaseFilter* f, PIN_DIRECTION want, int k, int n, ComPtr<IPin>* slot) {
    ComPtr<IEnumPins> pins;
    if (FAILED(f->EnumPins(pins.Put())) || !pins)
        return false;
    pins->Reset();
    int seen = 0;
    // Running out of pins before n is a failure, while n pins without a match is a success with an
    // empty slot. With k = 1 and n = 3, pins in, out, out give the third pin; pins in, out alone
    // return false.
    for (int looked = 0; looked < n; ++looked) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK || !pin)
            return false;
        PIN_DIRECTION d;
        if (FAILED(pin->QueryDirection(&d)))
            return false;
        if (d != want)
            continue;
        if (seen++ == k) {
            *slot = pin;
            return true;
        }
    }
    return true;
}

bool Connect(const ComPtr<IPin>& out, const ComPtr<IPin>& in) {
    // Empty pins are refused here, which is how the lenient results of PinAt and PinOf end up as a
    // failed build. ConnectDirect puts no other filters between the two pins.
    return out && in && SUCCEEDED(S().graph->ConnectDirect(out.Get(), in.Get(), nullptr));
}

// The filter is added to the graph at once because ConnectDirect works only between filters of the
// same graph. On failure the caller just returns; Transmit clears up what was made.
bool Make(REFCLSID clsid, ComPtr<IBaseFilter>* filter) {
    return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter->PutVoid())) &&
           *filter && SUCCEEDED(S().graph->AddFilter(filter->Get(), nullptr));
}

// The graph, its builder, the device filter (not yet in the graph) and the
// file source with the movie loaded.
bool StartGraph(const char* path) {
    State& s = S();
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder,
                                s.builder.PutVoid())) ||
        FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                s.graph.PutVoid())))
        return false;
    s.device = FindDevice();
    if (!s.device || FAILED(s.builder->SetFiltergraph(s.graph.Get())))
        return false;
    if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                s.source.PutVoid())) ||
        !s.source || FAILED(s.source->QueryInterface(IID_IFileSourceFilter, s.fileSource.PutVoid())))
        return false;
    // The path comes in the ANSI code page. The conversion is given one element less than the
    // array holds, and a result of 0 (bad or overlong path) stops the build.
    OLECHAR wide[MAX_PATH + 1] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH))
        return false;
    return SUCCEEDED(s.fileSource->Load(wide, nullptr)) && SUCCEEDED(s.graph->AddFilter(s.source.Get(), nullptr));
}

// The last link of both builds. The device joins the graph only now, after the chain before it
// stands, and its property set is fetched afresh because Run sends its commands through it. The
// input is chosen by the caller's function.
bool AddDevice(const std::function<bool(ComPtr<IPin>*)>& input, const ComPtr<IPin>& out) {
    State& s = S();
    if (FAILED(s.graph->AddFilter(s.device.Get(), nullptr)) ||
        FAILED(s.device->QueryInterface(IID_IKsPropertySet, s.props.PutVoid())) || !s.props)
        return false;
    ComPtr<IPin> in;
    return input(&in) && Connect(out, in);
}

// One interleaved DV stream: source, AVI splitter, DV splitter (its
// interleaved output... taken by position), DV mux, device.
bool BuildType1() {
    State& s = S();
    ComPtr<IPin> in, out;
    if (!PinAt(s.source.Get(), 1, &in, &out))
        return false;
    ComPtr<IPin> sourceOut = out;
    in.Reset();
    out.Reset();
    if (!Make(CLSID_AviSplitter, &s.aviSplitter) || !PinAt(s.aviSplitter.Get(), 1, &in, &out) ||
        !Connect(sourceOut, in))
        return false;
    in.Reset();
    out.Reset();
    // Position 1 is asked for again now that the input is connected, and this time an output is
    // expected there. If the pin is still an input, aviOut stays empty and the next Connect fails.
    if (!PinAt(s.aviSplitter.Get(), 1, &in, &out))
        return false;
    ComPtr<IPin> aviOut = out;
    in.Reset();
    out.Reset();
    if (!Make(CLSID_DVSplitter, &s.dvSplitter) || !PinAt(s.dvSplitter.Get(), 1, &in, &out) || !Connect(aviOut, in))
        return false;
    in.Reset();
    out.Reset();
    if (!PinAt(s.dvSplitter.Get(), 2, &in, &out))
        return false;
    ComPtr<IPin> dvOut = out;
    in.Reset();
    out.Reset();
    if (!Make(CLSID_DVMux, &s.dvMux) || !PinAt(s.dvMux.Get(), 1, &in, &out) || !Connect(dvOut, in))
        return false;
    in.Reset();
    out.Reset();
    // The pin positions used here (1 for the mux input, 3 for its output, 2 for the device input)
    // depend on the order in which these filters list their pins.
    if (!PinAt(s.dvMux.Get(), 3, &in, &out))
        return false;
    ComPtr<IPin> muxOut = out;
    return AddDevice(
        [&](ComPtr<IPin>* slot) {
            ComPtr<IPin> din, dout;
            if (!PinAt(s.device.Get(), 2, &din, &dout))
                return false;
            *slot = din;
            return true;
        },
        muxOut);
}

// Video and audio as streams of their own: the AVI splitter's video output
// to the mux's video input and its audio output to the audio input.
bool BuildSeparate() {
    State& s = S();
    ComPtr<IPin> sourceOut;
    if (!PinOf(s.source.Get(), PINDIR_OUTPUT, 0, 1, &sourceOut))
        return false;
    ComPtr<IPin> aviIn;
    if (!Make(CLSID_AviSplitter, &s.aviSplitter) || !PinOf(s.aviSplitter.Get(), PINDIR_INPUT, 0, 1, &aviIn) ||
        !Connect(sourceOut, aviIn))
        return false;
    ComPtr<IPin> video, audio;
    // The first output is taken as video and the second as audio, by order and not by media type.
    // A splitter that shows only an input and one output fails on the second call, so a movie of
    // this kind needs both streams.
    if (!PinOf(s.aviSplitter.Get(), PINDIR_OUTPUT, 0, 3, &video) ||
        !PinOf(s.aviSplitter.Get(), PINDIR_OUTPUT, 1, 3, &audio))
        return false;
    ComPtr<IPin> muxVideo, muxAudio;
    if (!Make(CLSID_DVMux, &s.dvMux) || !PinOf(s.dvMux.Get(), PINDIR_INPUT, 0, 2, &muxVideo) ||
        !PinOf(s.dvMux.Get(), PINDIR_INPUT, 1, 2, &muxAudio) || !Connect(video, muxVideo) ||
        !Connect(audio, muxAudio))
        return false;
    ComPtr<IPin> muxOut;
    if (!PinOf(s.dvMux.Get(), PINDIR_OUTPUT, 0, 4, &muxOut))
        return false;
    return AddDevice([&](ComPtr<IPin>* slot) { return PinOf(s.device.Get(), PINDIR_INPUT, 0, 2, slot); },
                     muxOut);
}

// Plays the finished graph and waits for the device to report the end. The order is: pause the
// graph, put the deck into record pause, start recording, run the graph, then poll. Transmit stops
// the graph afterwards whatever the result.
int32_t Run(bool record) {
    State& s = S();
    ComPtr<IMediaControl> control = s.graph.As<IMediaControl>(IID_IMediaControl);
    ComPtr<IMediaEvent> events = s.graph.As<IMediaEvent>(IID_IMediaEvent);
    if (!control || !events) {
        Teardown();
        return 0;
    }
    // Pausing first lets the filters fill up before the tape moves. An xmitPause of 0 skips this
    // step, and the graph then goes straight to Run.
    if (s.settings.xmitPause > 0) {
        if (FAILED(control->Pause())) {
            control->Stop();
            Teardown();
            return 0;
        }
        kn::TickSleep(s.settings.xmitPause);
    }
    if (record) {
        if (FAILED(SetProperty(kRecordPause))) {
            Teardown();
            return 0;
        }
        kn::TickSleep(s.settings.recordPause);
        // Recording starts before the graph runs, so the tape is already moving when the movie's
        // first frames arrive. If it fails, the deck is taken out of record pause with a stop.
        if (FAILED(SetProperty(kRecord))) {
            SetProperty(kStop);
            Teardown();
            return 0;
        }
    }
    if (FAILED(control->Run())) {
        control->Stop();
        if (record)
            SetProperty(kStop);
        Teardown();
        return 0;
    }
    kn::TickSleep(s.settings.recordDelay);
    for (;;) {
        BYTE b[8];
        if (FAILED(GetProperty(kTransmitDone, b))) {
            Teardown();
            return 0;
        }
        if (Word(b))
            break;
        // A host that answers 0 ends the transmission early. That path leaves the loop like a
        // finished one: the quiet time starts, a recording is stopped and the result is 1.
        if (s.callback && !Report(DEVCB_POLL))
            break;
        kn::TickSleep(200);
    }
    {
        Guard guard(s.lock);
        // Noted before the deck is stopped, so a bus change that the stop brings about already
        // falls into the quiet time.
        s.transmitEnd = GetTickCount64();
        s.haveTransmitEnd = true;
    }
    if (record && FAILED(SetProperty(kStop))) {
        Teardown();
        return 0;
    }
    return 1;
}

int32_t Transmit(DEVTRANSMITREC* t) {
    State& s = S();
    if (!t || !t->path[0])
        return 0;
    const bool record = t->record != 0;
    if (record) {
        if (!Bind())
            return 0;
        BYTE b[8];
        // A recording is begun only when the device gives one of these two answers for its medium.
        // A plain playout does not ask.
        if (FAILED(GetProperty(kMedium, b)) || (Word(b) != 0x30 && Word(b) != 0x40))
            return 0;
    }
    {
        Guard guard(s.lock);
        if (s.graphReady)
            Teardown();
        // The control graph is let go first, because the transmit graph needs the device filter
        // for itself. Setting transmitting under the same lock keeps the watch thread from taking
        // the resulting bus change for a loss.
        ReleaseDevice();
        // The deck's state after a transmission is not known, so 0 makes the next pause command go
        // through play.
        s.lastCommand = 0;
        s.transmitting = true;
        s.deferredSignal = false;
    }
    char path[MAX_PATH + 1];
    // The copy is closed with a terminator of its own, so a path that fills all MAX_PATH bytes
    // still ends.
    std::memcpy(path, t->path, MAX_PATH);
    path[MAX_PATH] = '\0';
    int32_t result = 0;
    const bool built = StartGraph(path) && (t->type1 ? BuildType1() : BuildSeparate());
    if (!built) {
        Teardown();
    } else {
        result = Run(record);
        // The graph may be gone by now: a DeviceChange during the transmission goes through Lose,
        // which releases it.
        if (ComPtr<IMediaControl> control = s.graph ? s.graph.As<IMediaControl>(IID_IMediaControl)
                                                    : ComPtr<IMediaControl>())
            control->Stop();
        Teardown();
    }
    {
        Guard guard(s.lock);
        // The transmit graph's device is released too; the next request that calls Bind sets up a
        // fresh control graph.
        ReleaseDevice();
        // A bus change the transmission caused falls inside the quiet time
        // after its end.
        s.transmitting = false;
        s.deferredSignal = false;
    }
    return result;
}

// ---- options -------------------------------------------------------------

struct OptionControl {
    int edit, spin;
    DWORD Settings::*value;
    const char* key;
};
const OptionControl kOptions[] = {
    {234, 235, &Settings::preroll, "Preroll"},
    {241, 242, &Settings::xmitPause, "XmitPause"},
    {243, 244, &Settings::recordPause, "RecordPause"},
    {245, 246, &Settings::recordDelay, "RecordDelay"},
};

DWORD Limit(DWORD v) {
    return v > 9999 ? 9999 : v;
}

// Centred over the parent (clipped to the screen), kept on the screen.
void Centre(HWND dialog) {
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT parent = screen;
    if (HWND p = GetParent(dialog)) {
        GetWindowRect(p, &parent);
        // Cutting the parent to the screen centres the dialog over the visible part of a window
        // that hangs over the edge.
        IntersectRect(&parent, &parent, &screen);
    }
    RECT r;
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // With a screen 1920 wide, a visible parent from 1700 to 1920 and a dialog 300 wide, x is 1700
    // + (220 - 300) / 2 = 1660. That would end at 1960, so x becomes 1620.
    int x = parent.left + (parent.right - parent.left - w) / 2;
    int y = parent.top + (parent.bottom - parent.top - h) / 2;
    if (x + w > screen.right)
        x = screen.right - w;
    if (y + h > screen.bottom)
        y = screen.bottom - h;
    // The left and top edges are checked last so that they win: a dialog larger than the screen
    // keeps its upper left corner visible.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    Settings& settings = S().settings;
    switch (message) {
    case WM_INITDIALOG:
        Centre(dialog);
        for (const OptionControl& c : kOptions) {
            const DWORD v = Limit(settings.*c.value);
            HWND spin = GetDlgItem(dialog, c.spin);
            SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, c.edit)), 0);
            // The upper bound goes into the low word and the lower bound into the high one. Both
            // are 16-bit signed values, which 9999 fits.
            SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(9999, 0));
            SetDlgItemInt(dialog, c.edit, v, TRUE);
            SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<short>(v), 0));
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            for (const OptionControl& c : kOptions) {
                // Read as signed, limited as unsigned: a negative entry is 9999 too.
                const DWORD v = static_cast<DWORD>(static_cast<int>(GetDlgItemInt(dialog, c.edit, nullptr, TRUE)));
                // An entry of -5 becomes 4294967291 as a DWORD and is then cut to 9999. The new
                // value counts at once, since Run and Status read the settings from the state.
                settings.*c.value = Limit(v);
            }
            // EndDialog only marks the dialog for closing, so the loop below still runs and writes
            // the file before the procedure returns.
            EndDialog(dialog, 1);
            for (const OptionControl& c : kOptions)
                WriteSetting(c.key, settings.*c.value);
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

int32_t Init(DEVINITREC* rec) {
    State& s = S();
    // Cleared first because an earlier Uninit leaves it set, and a new watch thread would leave at
    // its first signal.
    s.quit = false;
    if (!rec || !rec->owner || !rec->callback)
        return 0;
    {
        Guard guard(s.lock);
        s.gone = false;
        s.present = true;
    }
    s.owner = rec->owner;
    s.callback = rec->callback;
    if (!Bind())
        return 0;
    // Manual reset and not signalled. It has to exist before the thread, which waits on it
    // straight away, and before the driver is handed it.
    s.event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    s.thread = CreateThread(nullptr, 0, WatchThread, nullptr, 0, nullptr);
    HandOverEvent();
    s.initialized = true;
    return 1;
}

void Uninit() {
    State& s = S();
    // Set before the event is signalled further down, so the watch thread finds it when it wakes.
    s.quit = true;
    {
        Guard guard(s.lock);
        s.present = false;
    }
    // The driver keeps the event it was given: take it back before it goes.
    if (s.event && s.props) {
        Guard guard(s.lock);
        BYTE none[8] = {};
        s.props->Set(PROPSETID_DvTapeControl, kBusEvent, none, sizeof none, none, sizeof none);
    }
    if (s.thread) {
        SetEvent(s.event);
        // Waited for without the lock, since the thread may need the lock to finish a round it has
        // already begun. The handles are closed only after it has ended.
        WaitForSingleObject(s.thread, INFINITE);
        CloseHandle(s.thread);
        CloseHandle(s.event);
        s.thread = nullptr;
        s.event = nullptr;
    }
    Teardown();
    ReleaseDevice();
    s.initialized = false;
    s.haveState = false;
    // Cleared last, because the watch thread can still report through it until the wait above is
    // over.
    s.callback = nullptr;
}

int32_t DeviceChange(DEVCHANGEREC* c) {
    State& s = S();
    // An arrival counts only if the device can also be bound. If it cannot, or if there is no
    // record, the call is treated like a removal.
    if (c && c->arrived && Bind()) {
        {
            Guard guard(s.lock);
            s.gone = false;
            s.present = true;
        }
        Report(DEVCB_BACK);
        Guard guard(s.lock);
        // Lose released the property set, so after a return the driver has to be given the event
        // again through the new one.
        HandOverEvent();
        return 1;
    }
    if (s.gone)
        return 1;
    Lose();
    return 1;
}

void Info(DEVINFOREC* info) {
    // Cleared because DeviceName writes nothing when no device is bound; the host then gets an
    // empty name.
    std::memset(info->name, 0, sizeof info->name);
    DeviceName(info->name);
    info->name[127] = '\0';
    std::memset(info->description, 0, sizeof info->description);
    if (HINSTANCE r = Resources())
        LoadString(r, kDescriptionString, info->description, sizeof info->description);
    const bool pal = SignalFormat() == DEVTF_PAL;
    info->timeFormat = pal ? DEVTF_PAL : DEVTF_NTSC_DF;
    info->frameRate = pal ? 25 : 30;
}

} // namespace

} // namespace dvdevicectl

using namespace dvdevicectl;

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    State& s = S();
    if (reason == DLL_PROCESS_ATTACH) {
        s.settings = Settings{};
        ReadSettings();
        s.graphReady = false;
        s.lastCommand = 0;
        s.haveState = false;
        s.haveTransmitEnd = false;
        // The result is kept so that CoUninitialize is called only to match a successful start;
        // S_FALSE, for COM already started on this thread, counts as one too.
        s.comStarted = SUCCEEDED(CoInitialize(nullptr));
    } else if (reason == DLL_PROCESS_DETACH) {
        // A thread that still exists means the host has not sent DEVMSG_UNINIT, so that work is
        // done here first.
        if (s.thread)
            Uninit();
        // Every interface has to be released before CoUninitialize, and the state block is deleted
        // last because all steps before it use it.
        Teardown();
        ReleaseDevice();
        if (s.comStarted)
            CoUninitialize();
        delete g_state;
        g_state = nullptr;
    }
    return TRUE;
}

// The plug-in's single entry: the message tells which record type the pointer is cast to, so the
// two must agree. Messages not known here are answered with 1.
extern "C" KN_EXPORT int32_t DevProc(uint32_t message, void* record) {
    switch (message) {
    case DEVMSG_INIT:
        return Init(static_cast<DEVINITREC*>(record));
    case DEVMSG_APPLY:
        return 1;
    case DEVMSG_GETINFO:
        if (record)
            Info(static_cast<DEVINFOREC*>(record));
        return 1;
    case DEVMSG_GETSTATUS:
        return record ? Status(static_cast<DEVSTATUSREC*>(record)) : 0;
    case DEVMSG_GETCAPS:
        // A fixed value, the same whether or not a device is present; it is returned through the
        // answer field of a status record.
        if (record)
            static_cast<DEVSTATUSREC*>(record)->answer = static_cast<int32_t>(0xD6016000u);
        return 1;
    case DEVMSG_OPTIONS: {
        HINSTANCE r = Resources();
        if (!r)
            return 0;
        HWND parent = record ? static_cast<DEVOPTIONSREC*>(record)->parent : nullptr;
        // Only OK, which ends the dialog with 1, is reported as 1. Cancel gives 0, and a dialog
        // that could not be created gives -1, which becomes 0 as well.
        return DialogBoxParam(r, "TI_DEVICE_OPTION", parent, OptionsProc, 0) == 1 ? 1 : 0;
    }
    case DEVMSG_UNINIT:
        Uninit();
        return 1;
    case DEVMSG_EXECUTE:
        return record ? Execute(static_cast<DEVEXECREC*>(record)) : 0;
    case DEVMSG_TRANSMIT:
        return Transmit(static_cast<DEVTRANSMITREC*>(record));
    case DEVMSG_DEVICECHANGE:
        return DeviceChange(static_cast<DEVCHANGEREC*>(record));
    default:
        return 1;
    }
}
