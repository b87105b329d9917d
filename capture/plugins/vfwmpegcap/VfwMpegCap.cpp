// The Video for Windows MPEG capture plug-in: each id becomes a message of
// the capture window or a call of the MPEG capture library, which captures
// from the window's driver straight into an MPEG file with the encoder
// block of the selected type set.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "capture/plugins/dshowcap/MpegDialogs.h"
#include "capture/plugins/dshowcap/TypeSets.h"
#include "platform/base/Export.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/Icm.h"
#include "platform/mm/avicap/AviCap.h"
#include "platform/suite/gmvfwcap/GmVfwCap.h"
#include "platform/suite/sepa/Sepa.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

using dshowcap::MpegTypeSet;

// Turns each id that reaches zvcCaptureProc into work on one capture window, kept with its
// settings in a single State that is made on first use. Dispatch answers names, the driver list
// and error ids without a window and refuses nearly everything else until Init has made one. A
// usual run is init, connect, set a mode, then Capture, which prepares the window, lets the MPEG
// library run and judges the result by its status. During a capture the On callbacks carry
// progress and questions to the host through State::status. Failures may leave a code and a text
// in State for the host to fetch.
constexpr int kMaxDrivers = 10;
constexpr int kWindowId = 999;
// About 29.97 frames a second (1000000 / 33367), used when the host names no frame time.
constexpr DWORD kDefaultMicroSecPerFrame = 33367;

// Error codes.
constexpr LONG kCancelled = 1, kNoMemory = 2, kPrealloc = 3, kText = 1000;

// Everything the plug-in remembers between calls. The error code and text keep the last failure,
// as a later success does not clear them.
struct State {
    HWND window = nullptr;
    CAPSTATUSPROC status = nullptr;
    // The host's driver number, an index into drivers, or -1 while nothing is connected.
    int connected = -1;
    int mode = CAPMODE_OFF;
    // In microseconds; the window is told milliseconds, so 66666 is sent as 66.
    DWORD previewRate = 66666;
    // This block and the frame block are handed to the host as pointers but stay owned here. They
    // last until their size changes or Uninit frees them.
    HGLOBAL format = nullptr;
    DWORD formatSize = 0;
    HGLOBAL frame = nullptr;
    DWORD frameSize = 0;
    DWORD inPoint = 0, outPoint = 0;
    // Translates the host's driver numbers to the system's; the first count entries are valid.
    int drivers[kMaxDrivers] = {};
    int count = 0;
    bool listed = false;
    std::vector<MpegTypeSet> sets;
    int selected = 0;
    // Goes with sets[selected] and is rebuilt whenever the sets are loaded or edited.
    VFWMPEGENCPARAMS block{};
    LONG error = 0;
    // Room for 512 characters and the terminator, matching the precision OnError prints with.
    char text[513] = {};
    // capturing turns true at the first status about a video frame, not when Capture is called.
    bool capturing = false, cancelled = false, mouseStops = false;
    // Set at preroll and cleared once the end tick is known; between the two the range has no end
    // yet.
    bool rangePending = false;
    DWORD duration = 0, endTick = 0;
};

State* state = nullptr;

State& S() {
    if (!state)
        state = new State;
    return *state;
}

// An address inside this module finds its own handle, from which the strings and dialog templates
// are loaded.
HINSTANCE Self() { return kn::ModuleFromAddress(reinterpret_cast<const void*>(&S)); }

std::string Text(UINT id) {
    // The buffer starts zeroed, so a string that is not there comes back empty; StartsWithNoCase
    // then takes it as no match.
    char text[600] = {};
    LoadStringA(Self(), id, text, sizeof text);
    return text;
}

bool StartsWithNoCase(const char* text, const std::string& prefix) {
    // Without this an empty prefix would match each name, and a missing string would empty the
    // driver list.
    if (prefix.empty())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!text[i] || std::tolower(static_cast<unsigned char>(text[i])) !=
                            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    State& s = S();
    // Answers 0 without a live window, which callers read as a refusal. IsWindow is asked as well,
    // because the window goes with its parent even when the host has not called uninit.
    return s.window && IsWindow(s.window) ? SendMessageA(s.window, message, wParam, lParam) : 0;
}

// The encoder block of a set, with its constants.
VFWMPEGENCPARAMS BlockOf(const MpegTypeSet& t) {
    const MPEGENCPARAMS b = dshowcap::CurrentBlock(t);
    VFWMPEGENCPARAMS v{};
    v.frames_in_group = b.frames_in_group;
    v.frames_in_subgroup = b.frames_in_subgroup;
    v.mpeg_type = b.mpeg_type;
    v.frame_rate_code = b.frame_rate_code;
    v.bit_rate = b.bit_rate;
    v.me_performance = b.me_performance;
    v.pixel_aspect_ratio = b.pixel_aspect_ratio;
    v.video_format = b.video_format;
    v.hD1_mode = b.hD1_mode;
    v.audio_mode = b.audio_mode;
    v.audio_bitrate_index = b.audio_bitrate_index;
    v.audio_frequency = b.audio_frequency;
    // These two fields come from the set itself and not from the common block.
    v.n_closed_gop_count = t.closedGops;
    v.bit_rate_mode = t.bitRateMode;
    const LONG constants[6] = {5, 3, 10000000, 0, 5000000, 2000000};
    std::copy(constants, constants + 6, v.constants);
    return v;
}

std::string TypeSetFile() { return kn::DataFolder() + "/quarro.dat/CapMPTyp.ini"; }

bool LoadSets() {
    State& s = S();
    // On failure the sets are left empty, which Init, Capture and SettingsDialog treat as not
    // ready.
    if (!dshowcap::ReadTypeSets(TypeSetFile(), Text(32779), &s.sets, &s.selected, dshowcap::TypeSetKeys::Vfw)) {
        s.sets.clear();
        return false;
    }
    // Relies on a successful read leaving selected within the sets.
    s.block = BlockOf(s.sets[static_cast<size_t>(s.selected)]);
    return true;
}

// Takes handle and size by reference, so that the two are reset together and Reserve never sees an
// old size without a block.
void FreeBlock(HGLOBAL& block, DWORD& size) {
    if (block)
        GlobalFree(block);
    block = nullptr;
    size = 0;
}

// A fixed global block of `size` bytes, reused while the size stays.
BYTE* Reserve(HGLOBAL& block, DWORD& blockSize, DWORD size) {
    // A pointer given to the host stays valid while the size is the same; a new size frees the old
    // block first.
    if (block && blockSize != size)
        FreeBlock(block, blockSize);
    if (!block) {
        // For fixed memory GlobalLock returns the address itself and keeps no count, so nobody has
        // to unlock it.
        block = GlobalAlloc(GMEM_FIXED, size);
        if (!block)
            return nullptr;
        blockSize = size;
    }
    return static_cast<BYTE*>(GlobalLock(block));
}

void BuildDriverList() {
    State& s = S();
    // The list is built once and Uninit keeps it, so a driver installed later shows up after the
    // module has been loaded again.
    if (s.listed)
        return;
    s.listed = true;
    // Unless the setting is switched on, names that begin with string 32777 are left out as well
    // as those with string 32762.
    const bool keepWdm = GetPrivateProfileInt("CAPTURE_SETTING", "EnableWDMImageCapture", 0, "Quarro32.ini") != 0;
    std::vector<std::string> skip = {Text(32762)};
    if (!keepWdm)
        skip.push_back(Text(32777));
    s.count = 0;
    for (int i = 0; i < kMaxDrivers; ++i) {
        char name[128] = {}, version[256] = {};
        // The first number without a driver ends the search.
        if (!capGetDriverDescriptionA(static_cast<UINT>(i), name, sizeof name, version, sizeof version))
            break;
        if (std::any_of(skip.begin(), skip.end(), [&](const std::string& p) { return StartsWithNoCase(name, p); }))
            continue;
        // If system driver 1 of 0, 1 and 2 is skipped, drivers holds 0 and 2, and the host's
        // number 1 means system driver 2.
        s.drivers[s.count++] = i;
    }
}

// Callbacks during a capture.
LRESULT CALLBACK OnStatus(HWND, int id, LPCSTR) {
    State& s = S();
    // The first frame status marks the start of the real capture. Progress is reported from here
    // on, and OnRangeControl waits for it to start its clock.
    if (id == IDS_CAP_STAT_VIDEOCURRENT)
        s.capturing = true;
    // An id of 0 just clears the status line and is not passed on.
    if (s.capturing && id && s.status) {
        CAPSTATUS st{};
        mpegCapGetStatus(s.window, &st, sizeof st);
        CAPSTATREC rec{};
        rec.dwFramesCaptured = st.dwCurrentVideoFrame;
        rec.dwFramesDropped = st.dwCurrentVideoFramesDropped;
        rec.dwElapsedMs = st.dwCurrentTimeElapsedMS;
        s.status(CAPCB_PROGRESS, &rec);
    }
    return TRUE;
}

LRESULT CALLBACK OnError(HWND, int id, LPCSTR text) {
    State& s = S();
    // An id of 0 announces that the error has been cleared; the text already kept stays for the
    // host to read.
    if (id) {
        std::snprintf(s.text, sizeof s.text, "%.512s", text ? text : "");
        s.error = kText;
    }
    return TRUE;
}

LRESULT CALLBACK OnYield(HWND) {
    State& s = S();
    MSG msg;
    // Looks for a click without taking it from the queue, so the host still receives it. FALSE
    // ends the capture. Capture turns off the window's own mouse stops, so this is the one place
    // where a click counts.
    if (s.mouseStops && (PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOREMOVE) ||
                         PeekMessageA(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONUP, PM_NOREMOVE)))
        return FALSE;
    // The host's answer decides whether the capture goes on; without a host it does.
    return s.status ? s.status(CAPCB_YIELD, nullptr) : TRUE;
}

LRESULT CALLBACK OnControl(HWND, int state) {
    State& s = S();
    // At preroll everything is ready but nothing is written yet, so this is the host's last chance
    // to refuse. The cancelled flag makes Capture fail whatever the frame count says.
    if (state == CONTROLCALLBACK_PREROLL) {
        if (s.status && !s.status(CAPCB_START, nullptr)) {
            s.cancelled = true;
            s.error = kCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

LRESULT CALLBACK OnRangeControl(HWND, int state) {
    State& s = S();
    if (state == CONTROLCALLBACK_PREROLL) {
        // In and out points are in milliseconds: 10000 and 15000 give 5000. An out point at or
        // before the in point gives 0, not a huge unsigned number.
        s.duration = s.outPoint > s.inPoint ? s.outPoint - s.inPoint : 0;
        s.rangePending = true;
        return s.status ? s.status(CAPCB_PREROLL, nullptr) : TRUE;
    }
    // The clock starts after the first video frame has been reported and not at preroll, so the
    // time the device needs to get going is not taken from the range.
    if (s.rangePending && s.capturing) {
        s.rangePending = false;
        s.endTick = GetTickCount() + s.duration;
    }
    // The signed difference holds when the tick count wraps: with the end at 100 and the time at
    // 0xFFFFFFF0 it is -116, so the capture goes on. While rangePending is set the old endTick is
    // not looked at.
    return s.rangePending || static_cast<LONG>(GetTickCount() - s.endTick) < 0;
}

// The frame callback of a grab: the frame as a plain bitmap in the frame
// buffer.
LRESULT CALLBACK OnFrame(HWND, LPVIDEOHDR header) {
    State& s = S();
    if (!header)
        return TRUE;
    // Some drivers leave the used length at 0; then the whole buffer counts.
    const DWORD length = header->dwBytesUsed ? header->dwBytesUsed : header->dwBufferLength;
    // Without a buffer the message answers the size needed. If that is less than a header, the old
    // frame is dropped, so that Grab does not hand it out as new.
    const LRESULT formatSize = Send(WM_CAP_GET_VIDEOFORMAT);
    if (formatSize < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER))) {
        FreeBlock(s.frame, s.frameSize);
        return TRUE;
    }
    std::vector<BYTE> format(static_cast<size_t>(formatSize));
    Send(WM_CAP_GET_VIDEOFORMAT, format.size(), reinterpret_cast<LPARAM>(format.data()));
    BITMAPINFOHEADER from;
    std::memcpy(&from, format.data(), sizeof from);
    const bool compressed = from.biCompression != BI_RGB && from.biCompression != BI_BITFIELDS;
    // Compressed video of up to 24 bits is unpacked to 24; uncompressed video keeps its own depth.
    const WORD bits = compressed && from.biBitCount <= 24 ? 24 : from.biBitCount;
    // Rows of a bitmap end on a four-byte boundary: 358 pixels of 24 bits are 1074 bytes and take
    // 1076.
    const DWORD rowBytes = ((bits / 8u) * static_cast<DWORD>(from.biWidth) + 3) & ~3u;
    const DWORD image = rowBytes * static_cast<DWORD>(std::abs(from.biHeight));
    // One block holds the format followed directly by the picture.
    BYTE* buffer = Reserve(s.frame, s.frameSize, static_cast<DWORD>(format.size()) + image);
    if (!buffer) {
        s.error = kNoMemory;
        return TRUE;
    }
    std::memcpy(buffer, format.data(), format.size());
    if (!compressed) {
        // The smaller of the two lengths is copied, so a long frame cannot run over the buffer and
        // a short one is not read past its end.
        std::memcpy(buffer + format.size(), header->lpData, std::min(length, image));
        return TRUE;
    }
    BITMAPINFOHEADER to{};
    to.biSize = sizeof to;
    to.biWidth = from.biWidth;
    // A positive height asks for the usual bottom-up bitmap, whichever way round the source was.
    to.biHeight = std::abs(from.biHeight);
    to.biPlanes = 1;
    to.biBitCount = bits;
    to.biCompression = BI_RGB;
    to.biSizeImage = image;
    std::memcpy(buffer, &to, sizeof to);
    // The real length of this frame, which the decompressor needs since compressed frames vary in
    // size.
    from.biSizeImage = length;
    bool ok = false;
    if (HIC hic = ICLocate(ICTYPE_VIDEO, 0, &from, &to, ICMODE_DECOMPRESS)) {
        const DWORD table = bits == 8 ? (to.biClrUsed ? to.biClrUsed * 4 : 1024) : 0;
        // The picture is unpacked into a buffer of its own and copied once all decompressor calls
        // have succeeded.
        std::vector<BYTE> out(image);
        if (ICDecompressQuery(hic, &from, &to) == ICERR_OK && ICDecompressBegin(hic, &from, &to) == ICERR_OK &&
            ICDecompress(hic, 0, &from, header->lpData, &to, out.data()) == ICERR_OK &&
            sizeof to + table + image <= s.frameSize) {
            std::memcpy(buffer + sizeof to + table, out.data(), image);
            ok = true;
        }
        ICDecompressEnd(hic);
        ICClose(hic);
    }
    // With the block gone, Grab finds no frame and answers 0 instead of showing a half-filled one.
    if (!ok)
        FreeBlock(s.frame, s.frameSize);
    return TRUE;
}

LONG Init(CAPINITREC* init) {
    State& s = S();
    // A second init is refused while the first window is still held.
    if (!init || s.window)
        return 0;
    BuildDriverList();
    RECT client{};
    if (!GetClientRect(init->hwndParent, &client))
        return 0;
    // Done before the window is made, so that a missing set file leaves no window behind.
    if (!LoadSets())
        return 0;
    s.window = capCreateCaptureWindowA("", init->dwStyle, 0, 0, client.right, client.bottom, init->hwndParent,
                                       kWindowId);
    if (!s.window)
        return 0;
    init->hwndCapture = s.window;
    // A host without a callback gets a working window, but none of the callbacks below are set.
    if (!init->lpfnStatus)
        return 1;
    s.status = init->lpfnStatus;
    const bool ok = (mpegCapSetCallbackOnStatus(s.window, OnStatus) & 1) &&
                    Send(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<LPARAM>(OnError)) &&
                    Send(WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(OnYield));
    // The window is kept in this case and its handle already given out, so it remains for Uninit
    // to destroy.
    if (!ok)
        s.status = nullptr;
    return ok ? 1 : 0;
}

LONG Disconnect() {
    State& s = S();
    // Preview and overlay are switched off while the driver is still there to do it.
    Send(WM_CAP_SET_PREVIEW, FALSE);
    Send(WM_CAP_SET_OVERLAY, FALSE);
    s.mode = CAPMODE_OFF;
    LONG ok = 1;
    if (s.connected >= 0)
        ok = Send(WM_CAP_DRIVER_DISCONNECT) ? 1 : 0;
    // Cleared even if the driver refuses, so later calls treat it as gone. With nothing connected
    // the answer is 1.
    s.connected = -1;
    return ok;
}

LONG Uninit() {
    State& s = S();
    // Cleared first, so that callbacks raised while the window is taken down no longer reach the
    // host.
    s.status = nullptr;
    LONG ok = 1;
    if (s.window) {
        mpegCapSetCallbackOnStatus(s.window, nullptr);
        // A failed step makes the answer 0 but does not stop the rest, so the window is dropped
        // and the blocks are freed in any case.
        if (s.connected >= 0 && !Disconnect())
            ok = 0;
        if (!DestroyWindow(s.window))
            ok = 0;
    }
    s.window = nullptr;
    FreeBlock(s.format, s.formatSize);
    FreeBlock(s.frame, s.frameSize);
    s.sets.clear();
    return ok;
}

LONG SetMode(LONG mode) {
    State& s = S();
    // Switching off needs no driver and always succeeds, which CAPFN_CONNECT uses before and after
    // it changes drivers.
    if (mode == CAPMODE_OFF) {
        Send(WM_CAP_SET_PREVIEW, FALSE);
        Send(WM_CAP_SET_OVERLAY, FALSE);
        s.mode = mode;
        return 1;
    }
    if (s.connected < 0)
        return 0;
    LONG ok = 0;
    if (mode == CAPMODE_OVERLAY)
        ok = Send(WM_CAP_SET_OVERLAY, TRUE) ? 1 : 0;
    else if (mode == CAPMODE_PREVIEW)
        ok = Send(WM_CAP_SET_PREVIEW, TRUE) && Send(WM_CAP_SET_SCALE, TRUE) &&
                     Send(WM_CAP_SET_PREVIEWRATE, s.previewRate / 1000)
                 ? 1
                 : 0;
    // After a failure, or for an unknown mode, the old mode stays on record.
    if (ok)
        s.mode = mode;
    return ok;
}

LONG VideoFormat(BITMAPINFOHEADER** out) {
    State& s = S();
    const LRESULT size = Send(WM_CAP_GET_VIDEOFORMAT);
    if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)))
        return 0;
    // The block has the driver's full size, because the format may carry a colour table or masks
    // after the header.
    BYTE* buffer = Reserve(s.format, s.formatSize, static_cast<DWORD>(size));
    if (!buffer) {
        s.error = kNoMemory;
        return 0;
    }
    Send(WM_CAP_GET_VIDEOFORMAT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(buffer);
    // Frame rates times 1000, indexed by the MPEG frame rate code: code 3 gives 25000, and a code
    // outside 1 to 5 is reported as 0.
    static const LONG kRates[] = {0, 23970, 24000, 25000, 29970, 30000};
    const LONG code = s.block.frame_rate_code;
    // From here the driver's header is changed to describe the MPEG file: size and depth stay,
    // while the compression tells MPEG-2 (type 0) from MPEG-1 and the vertical resolution field
    // carries the frame rate.
    h->biClrImportant = 0xFFFFFFFF;
    h->biCompression = s.block.mpeg_type == 0 ? CAPBI_MPEG2 : CAPBI_MPEG1;
    h->biYPelsPerMeter = code >= 1 && code <= 5 ? kRates[code] : 0;
    if (out)
        *out = h;
    return 1;
}

LONG Grab(void** out, bool stop) {
    State& s = S();
    // The callback is set just for this grab. SendMessage returns after the window has handled the
    // message, so OnFrame has finished by the time s.frame is tested.
    Send(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(OnFrame));
    const LRESULT grabbed = Send(stop ? WM_CAP_GRAB_FRAME : WM_CAP_GRAB_FRAME_NOSTOP);
    Send(WM_CAP_SET_CALLBACK_FRAME, 0, 0);
    if (!s.frame)
        return 0;
    // The host gets a view of the plug-in's own buffer; it must not free it, and a later grab may
    // overwrite or replace it.
    if (out)
        *out = GlobalLock(s.frame);
    return grabbed ? 1 : 0;
}

// The frame sizes at which the hD1_mode setting may stay on.
bool HalfD1Size(LONG w, LONG h) { return (w == 720 || w == 704) && (h == 480 || h == 576); }

void CurrentSize(LONG* w, LONG* h) {
    BITMAPINFOHEADER current{};
    *w = *h = 0;
    // Without a format both sizes stay 0. The height is made positive, since top-down formats
    // store it as negative.
    if (Send(WM_CAP_GET_VIDEOFORMAT, sizeof current, reinterpret_cast<LPARAM>(&current))) {
        *w = current.biWidth;
        *h = std::abs(current.biHeight);
    }
}

LONG FormatDialog() {
    CAPDRIVERCAPS caps{};
    Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps));
    // If no driver answers, caps stays zero and the dialog is not opened.
    return caps.fHasDlgVideoFormat && Send(WM_CAP_DLG_VIDEOFORMAT) ? 1 : 0;
}

LONG Capture(const CAPFILEREQ* request) {
    State& s = S();
    if (!request || !request->pszFile || s.sets.empty())
        return 0;
    // The selected set's frame size.
    const MpegTypeSet& t = s.sets[static_cast<size_t>(s.selected)];
    LONG w = 0, h = 0;
    CurrentSize(&w, &h);
    // A set with a fixed size does not resize the driver, it refuses to start. String 32818 is
    // used as a printf format and must take two integers, a string and two integers, in this
    // order.
    if (t.fixedSize && (w != t.width || h != t.height)) {
        std::snprintf(s.text, sizeof s.text, Text(32818).c_str(), static_cast<int>(w), static_cast<int>(h), t.name,
                      static_cast<int>(t.width), static_cast<int>(t.height));
        s.error = kText;
        return 0;
    }
    // Other sizes, such as 352 by 288, cannot use this mode, so it is switched off rather than
    // failing the capture.
    if (s.block.hD1_mode && !HalfD1Size(w, h))
        s.block.hD1_mode = 0;
    if (!mpegCapFileSetCaptureFile(s.window, request->pszFile))
        return 0;
    CAPTUREPARMS setup{};
    // The setup starts from the host's record or from what the window has now, and the fields set
    // below win over both.
    if (request->pCaptureParms)
        std::memcpy(&setup, request->pCaptureParms, sizeof setup);
    else
        Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof setup, reinterpret_cast<LPARAM>(&setup));
    // The host's frame time; a PAL capture is written at 25.
    setup.dwRequestMicroSecPerFrame =
        request->dwMicroSecPerFrame ? request->dwMicroSecPerFrame : kDefaultMicroSecPerFrame;
    setup.fMakeUserHitOKToCapture = FALSE;
    // At 100 percent, dropped frames do not turn the capture into an error.
    setup.wPercentDropForError = 100;
    // Without yielding to a thread of its own the capture runs inside the call below, so the
    // result can be read as soon as it returns.
    setup.fYield = FALSE;
    setup.wNumVideoRequested = 32;
    setup.fCaptureAudio = request->fCaptureAudio != 0;
    setup.wNumAudioRequested = 10;
    setup.fAbortLeftMouse = FALSE;
    setup.fAbortRightMouse = FALSE;
    setup.fLimitEnabled = request->dwTimeLimitMs != 0;
    // Rounded to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    setup.wTimeLimit = (request->dwTimeLimitMs + 500) / 1000;
    setup.AVStreamMaster = AVSTREAMMASTER_AUDIO;
    s.mouseStops = request->fMouseStops != 0;
    // Either point being set selects the range callback, which sends the host CAPCB_PREROLL in
    // place of CAPCB_START.
    const bool range = request->dwInPointMs || request->dwOutPointMs;
    s.inPoint = request->dwInPointMs;
    s.outPoint = request->dwOutPointMs;
    s.rangePending = false;
    CAPCONTROLCALLBACK control = range ? OnRangeControl : OnControl;
    if (!Send(WM_CAP_SET_CALLBACK_CAPCONTROL, 0, reinterpret_cast<LPARAM>(control)))
        return 0;
    if (!Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof setup, reinterpret_cast<LPARAM>(&setup)))
        return 0;
    if (request->dwPreallocMB) {
        char path[260] = {};
        std::snprintf(path, sizeof path, "%s", request->pszFile);
        // Allocation works on the window's own capture file, so the window is given the name here
        // in addition to the library.
        Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, reinterpret_cast<LPARAM>(path));
        if (!Send(WM_CAP_FILE_ALLOCATE, 0, static_cast<LPARAM>(request->dwPreallocMB) * 1048576)) {
            s.error = kPrealloc;
            // The control callback is taken off again before leaving, as it is after a finished
            // capture.
            Send(WM_CAP_SET_CALLBACK_CAPCONTROL, 0, 0);
            return 0;
        }
    }
    // Both flags are set by the callbacks during the run, so they have to be clear before it
    // starts.
    s.cancelled = false;
    s.capturing = false;
    mpegCapCaptureSequence(s.window, &s.block);
    s.capturing = false;
    CAPSTATUS st{};
    mpegCapGetStatus(s.window, &st, sizeof st);
    // Success takes at least three frames and no refusal at preroll; the library's own return
    // value is not used.
    const bool ok = st.dwCurrentVideoFrame > 2 && !s.cancelled;
    Send(WM_CAP_SET_CALLBACK_CAPCONTROL, 0, 0);
    s.inPoint = s.outPoint = 0;
    if (ok) {
        const char* timeCode = request->pszTimeCode ? request->pszTimeCode : "";
        const char* reel = request->pszReelName ? request->pszReelName : "";
        // Time code and reel name are added to the finished file, and only if one of them has
        // text.
        if (*timeCode || *reel)
            fnPutMPEGPrivateData(request->pszFile, timeCode, reel);
    }
    return ok ? 1 : 0;
}

// The MPEG settings dialogs' templates, controls and texts.
const dshowcap::MpegDialogLayout kLayout = {
    103, 104, 105,
    1002, 1003, 1004, 1007, 1012, 1013, 1019, 1020, 1040,
    1017, 1010, 1038, 1049,
    108,
    32778, 32822, 32824, 32820, 32821,
    32816, 32817, 32818,
    32767,
    32776,
    1014, 1015, 1016, 1018,
    1023, 1024, 1025, 1027, 1028, 1029, 1030, 1031,
    1034, 1035, 1036, 1043, 1032, 1033, 1056, 1044,
    32780, 32781, 32782, 32799, 32775, 32823,
    true,
};

// Ids 18 and 19: OK saves the sets and answers whether they were written;
// Cancel answers 1.
LONG SettingsDialog() {
    State& s = S();
    if (s.connected < 0 || s.sets.empty())
        return 0;
    dshowcap::MpegDialogHost host;
    host.resources = Self();
    // The dialog belongs to the host's window, the parent of the capture window.
    host.parent = GetParent(s.window);
    host.folder = kn::ModuleFolder(Self()) + "/";
    host.captureSize = CurrentSize;
    host.changeCaptureSize = [](HWND) { FormatDialog(); };
    if (!dshowcap::RunMpegSettingsDialog(kLayout, host, &s.sets, &s.selected))
        return 1;
    // The block is rebuilt before the sets are saved, so the new settings apply to the next
    // capture even if the file cannot be written.
    s.block = BlockOf(s.sets[static_cast<size_t>(s.selected)]);
    return dshowcap::WriteTypeSets(TypeSetFile(), s.sets, s.selected, dshowcap::TypeSetKeys::Vfw) ? 1 : 0;
}

// The ids are handled in two groups. Those in the first switch work without a window; the rest are
// reached past the window check in the middle, so a new id that uses the window belongs in the
// second.
LONG Dispatch(LONG id, LPARAM arg) {
    State& s = S();
    switch (id) {
    case CAPFN_INIT:
        return Init(reinterpret_cast<CAPINITREC*>(arg));
    case CAPFN_GET_NAME: {
        auto* name = reinterpret_cast<CAPPLUGINNAME*>(arg);
        if (!name)
            return 0;
        std::snprintf(name->szName, sizeof name->szName, "%s", Text(32760).c_str());
        std::snprintf(name->szDescription, sizeof name->szDescription, "%s", Text(32761).c_str());
        return 1;
    }
    case CAPFN_GET_DRIVER_COUNT:
        if (arg)
            *reinterpret_cast<LONG*>(arg) = s.count;
        // The count is written in any case, but the answer is 1 only after Init has made the
        // window.
        return s.window ? 1 : 0;
    case CAPFN_GET_DRIVER_DESC: {
        auto* desc = reinterpret_cast<CAPDRVDESC*>(arg);
        // Checks against the filtered list, so the host's number is a valid index before it is
        // translated.
        if (!desc || desc->nIndex < 0 || desc->nIndex >= s.count)
            return 0;
        return capGetDriverDescriptionA(static_cast<UINT>(s.drivers[desc->nIndex]), desc->szName, 128,
                                        desc->szVersion, 256)
                   ? 1
                   : 0;
    }
    case CAPFN_GET_EXTENSION:
        if (!arg)
            return 0;
        // The host's buffer needs room for four bytes, the terminator included.
        std::strcpy(reinterpret_cast<char*>(arg), "mpg");
        return 1;
    case CAPFN_GET_ERROR:
        if (arg)
            *reinterpret_cast<LONG*>(arg) = s.error;
        return 1;
    case CAPFN_GET_ERROR_TEXT:
        // Hands out the buffer itself, so a later error changes the text the host is looking at.
        if (arg)
            *reinterpret_cast<char**>(arg) = s.text;
        return 1;
    default:
        break;
    }
    if (!s.window || !IsWindow(s.window))
        return 0;
    switch (id) {
    case CAPFN_UNINIT:
        return Uninit();
    case CAPFN_CONNECT: {
        const LONG n = static_cast<LONG>(arg);
        SetMode(CAPMODE_OFF);
        if (n >= 0 && n < s.count) {
            // Cleared before the attempt, so a failed connection leaves no driver on record.
            s.connected = -1;
            if (!Send(WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(s.drivers[n])))
                return 0;
            s.connected = static_cast<int>(n);
            SetMode(CAPMODE_OFF);
            return 1;
        }
        // A number outside the list, such as -1, drops the current driver and answers 0.
        Disconnect();
        return 0;
    }
    case CAPFN_DISCONNECT:
        return Disconnect();
    case CAPFN_GET_CAPS: {
        CAPDRIVERCAPS caps{};
        // These three do not depend on the driver, so they are reported even when no driver
        // answers; the others follow its capabilities.
        DWORD bits = CAPF_DLG_PROPERTIES | CAPF_OWN_AUDIO_FORMAT | CAPF_GRAB;
        if (Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps))) {
            if (caps.fHasOverlay)
                bits |= CAPF_OVERLAY;
            if (caps.fHasDlgVideoSource)
                bits |= CAPF_DLG_SOURCE;
            if (caps.fHasDlgVideoFormat)
                bits |= CAPF_DLG_FORMAT;
            if (caps.fHasDlgVideoDisplay)
                bits |= CAPF_DLG_DISPLAY;
        }
        if (arg)
            *reinterpret_cast<DWORD*>(arg) = bits;
        return 1;
    }
    case CAPFN_SET_MODE:
        return SetMode(static_cast<LONG>(arg));
    case CAPFN_SET_PREVIEW_RATE:
        // Stored even when no preview is running, so SetMode uses it the next time preview starts.
        s.previewRate = static_cast<DWORD>(arg);
        return Send(WM_CAP_SET_PREVIEWRATE, s.previewRate / 1000) ? 1 : 0;
    case CAPFN_GET_STATUS: {
        auto* rec = reinterpret_cast<CAPSTATREC*>(arg);
        CAPSTATUS st{};
        mpegCapGetStatus(s.window, &st, sizeof st);
        if (rec) {
            rec->dwFramesCaptured = st.dwCurrentVideoFrame;
            rec->dwFramesDropped = st.dwCurrentVideoFramesDropped;
            rec->dwElapsedMs = st.dwCurrentTimeElapsedMS;
        }
        return 1;
    }
    case CAPFN_DLG_SOURCE:
    case CAPFN_DLG_DISPLAY: {
        CAPDRIVERCAPS caps{};
        Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps));
        if (id == CAPFN_DLG_SOURCE)
            return caps.fHasDlgVideoSource && Send(WM_CAP_DLG_VIDEOSOURCE) ? 1 : 0;
        return caps.fHasDlgVideoDisplay && Send(WM_CAP_DLG_VIDEODISPLAY) ? 1 : 0;
    }
    case CAPFN_DLG_FORMAT:
        return FormatDialog();
    case CAPFN_DLG_SETTINGS:
    case CAPFN_DLG_PROPERTIES:
        return SettingsDialog();
    case CAPFN_GET_VIDEO_FORMAT:
        return VideoFormat(reinterpret_cast<BITMAPINFOHEADER**>(arg));
    case CAPFN_SET_AUDIO_FORMAT: {
        const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(arg);
        if (!wf)
            return 0;
        // The extra bytes a format carries after the structure count too; for plain PCM cbSize is
        // 0 and the 18 bytes of the structure are sent.
        return Send(WM_CAP_SET_AUDIOFORMAT, sizeof(WAVEFORMATEX) + wf->cbSize, arg) ? 1 : 0;
    }
    case CAPFN_GRAB_FRAME_NOSTOP:
    case CAPFN_GRAB_FRAME:
        return Grab(reinterpret_cast<void**>(arg), id == CAPFN_GRAB_FRAME);
    case CAPFN_FRAME_CAPTURE:
        return Send(WM_CAP_SINGLE_FRAME) ? 1 : 0;
    case CAPFN_FRAME_CLOSE:
        return Send(WM_CAP_SINGLE_FRAME_CLOSE) ? 1 : 0;
    case CAPFN_CAPTURE_FILE:
        return Capture(reinterpret_cast<const CAPFILEREQ*>(arg));
    default:
        // Palettes, compression, single-frame files and unknown ids.
        return 0;
    }
}

} // namespace

KN_EXTERN_C LONG zvcCaptureProc(LONG id, LPARAM arg) { return Dispatch(id, arg); }

// Unloading with a capture window uninitialises, as id 2 does.
__attribute__((destructor)) static void UnloadVfwMpegCap() {
    // The state is made on first use, so a module that was loaded and never called has nothing to
    // undo.
    if (!state)
        return;
    // Uninit still works on the state, so it has to run before the delete.
    if (state->window)
        Uninit();
    delete state;
    state = nullptr;
}
