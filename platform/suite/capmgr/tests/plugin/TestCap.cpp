// A capture plug-in for the manager's tests (and the capture program's
// single-frame tests): two drivers, a palette, a grab that fills a 3 x 2
// frame with the grab's number (failing from a given grab on), manual
// palette creation that counts its frames, and a source dialog that always
// fails with a text. TestCapState lets the test look inside.

#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "platform/base/Export.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/User.h"

#ifndef TESTCAP_NAME
// Must be a string literal, because it is joined to the window class name at compile time. Each
// build of the plug-in needs its own, or the two could not be told apart.
#define TESTCAP_NAME "Test Capture"
#endif

// The plug-in answers every request through the one entry point zvcCaptureProc, which picks a case
// by id and reads arg as a number or as a pointer to the result. Everything it knows sits in
// static data that lasts as long as the module, and TestCapGetState hands out its address so that
// a test can read it and prepare it. A request that fails through Fail returns 0 and leaves its
// code for the error queries that follow. CapMgrTest.cpp maps the leading members of this struct
// with a declaration of its own, so new members belong at the end.
struct TestCapState {
    HWND parent = nullptr;
    HWND window = nullptr;
    DWORD style = 0;
    CAPINITREC* init = nullptr;
    LONG connected = -1;
    LONG lastMode = 0;
    int grabs = 0;
    std::vector<PALETTEENTRY> palette;
    LONG code = 0;
    int failGrabsFrom = -1; // grabs from this number on fail (-1: none)
    int paletteFrames = 0;  // frames handed to manual palette creation
    int palettesBuilt = 0;  // palettes built from them
};

namespace {

TestCapState state;
// Owned by the plug-in: a handle given out is valid until the next palette request deletes it.
HPALETTE current = nullptr;
// Backs the pointer a grab gives out, so the next grab overwrites the picture.
std::vector<BYTE> frame;
char errorText[64];
bool registered = false;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns 0 so that a case can record its code and fail in one statement.
LONG Fail(LONG code) {
    state.code = code;
    return 0;
}

} // namespace

KN_EXTERN_C TestCapState* TestCapGetState() { return &state; }

KN_EXTERN_C LONG zvcCaptureProc(LONG id, LPARAM arg) {
    // Every other request clears the code, so the two error queries must not, or they would wipe
    // out what they are asked for.
    if (id != CAPFN_GET_ERROR && id != CAPFN_GET_ERROR_TEXT)
        state.code = 0;
    switch (id) {
    case CAPFN_INIT: {
        auto* init = reinterpret_cast<CAPINITREC*>(arg);
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = WindowProc;
            // The plug-in's name is part of the class name because both test plug-ins can be
            // loaded in one process.
            wc.lpszClassName = "TestCapWindow" TESTCAP_NAME;
            registered = RegisterClassA(&wc) != 0;
        }
        RECT r{};
        GetClientRect(init->hwndParent, &r);
        state.window = CreateWindowExA(0, "TestCapWindow" TESTCAP_NAME, "", init->dwStyle | WS_VISIBLE, 0, 0,
                                       r.right, r.bottom, init->hwndParent, nullptr, nullptr, nullptr);
        state.parent = init->hwndParent;
        state.style = init->dwStyle;
        // Keeps the pointer, not a copy, so the caller's record must live for as long as a test
        // looks at it.
        state.init = init;
        init->hwndCapture = state.window;
        init->dwPluginWord = CAPINIT_PLUGIN_WORD;
        return state.window != nullptr;
    }
    case CAPFN_UNINIT:
        // Palette, grab count and last mode are left alone and carry over to another start while
        // the module stays loaded.
        if (state.window)
            DestroyWindow(state.window);
        state.window = nullptr;
        state.connected = -1;
        // The module may be unloaded after this: its class goes with it.
        UnregisterClassA("TestCapWindow" TESTCAP_NAME, nullptr);
        registered = false;
        return 1;
    case CAPFN_GET_NAME: {
        auto* name = reinterpret_cast<CAPPLUGINNAME*>(arg);
        std::snprintf(name->szName, sizeof name->szName, "%s", TESTCAP_NAME);
        std::snprintf(name->szDescription, sizeof name->szDescription, "A plug-in for tests.");
        return 1;
    }
    case CAPFN_GET_DRIVER_COUNT:
        *reinterpret_cast<LONG*>(arg) = 2;
        return 1;
    case CAPFN_GET_DRIVER_DESC: {
        auto* desc = reinterpret_cast<CAPDRVDESC*>(arg);
        if (desc->nIndex < 0 || desc->nIndex >= 2)
            return 0;
        std::snprintf(desc->szName, sizeof desc->szName, "Test Camera %d", static_cast<int>(desc->nIndex));
        desc->szVersion[0] = 0;
        return 1;
    }
    case CAPFN_CONNECT:
        // A bad index leaves the driver connected before in place.
        if (arg < 0 || arg >= 2)
            return Fail(CAPERR_BADINDEX);
        state.connected = static_cast<LONG>(arg);
        return 1;
    case CAPFN_DISCONNECT:
        state.connected = -1;
        return 1;
    case CAPFN_GET_CAPS:
        *reinterpret_cast<DWORD*>(arg) = CAPF_PALETTE | CAPF_PAL_MANUAL | CAPF_GRAB;
        return 1;
    case CAPFN_SET_MODE:
        state.lastMode = static_cast<LONG>(arg);
        return 1;
    case CAPFN_GET_EXTENSION:
        std::strcpy(reinterpret_cast<char*>(arg), "AVI");
        return 1;
    case CAPFN_GET_PALETTE: {
        if (current)
            DeleteObject(current);
        current = nullptr;
        // An empty palette is no failure: the caller gets a null handle and success.
        if (!state.palette.empty()) {
            // LOGPALETTE declares room for one colour only, so the block is sized by hand: 4 bytes
            // of version and count plus 4 per colour, 20 bytes for four.
            std::vector<BYTE> block(4 + state.palette.size() * 4);
            auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
            log->palVersion = 0x300;
            log->palNumEntries = static_cast<WORD>(state.palette.size());
            std::memcpy(log->palPalEntry, state.palette.data(), state.palette.size() * 4);
            current = CreatePalette(log);
        }
        *reinterpret_cast<HPALETTE*>(arg) = current;
        return 1;
    }
    case CAPFN_PASTE_PALETTE: {
        auto palette = reinterpret_cast<HPALETTE>(arg);
        // Asking for no entries returns their number, which sizes the vector before the second
        // call fills it. The handle is only read and stays the caller's.
        UINT n = GetPaletteEntries(palette, 0, 0, nullptr);
        state.palette.assign(n, PALETTEENTRY{});
        GetPaletteEntries(palette, 0, n, state.palette.data());
        return 1;
    }
    case CAPFN_DLG_SOURCE:
        std::snprintf(errorText, sizeof errorText, "The source dialog of %s is not there.", TESTCAP_NAME);
        return Fail(CAPERR_NODIALOG);
    case CAPFN_GET_VIDEO_FORMAT: {
        // Static because its address is given out and must remain valid after the return.
        static BITMAPINFOHEADER header;
        header = BITMAPINFOHEADER{};
        header.biSize = sizeof header;
        header.biWidth = 4;
        header.biHeight = 2;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biClrUsed = 4;
        *reinterpret_cast<BITMAPINFOHEADER**>(arg) = &header;
        return 1;
    }
    case CAPFN_GRAB_FRAME_NOSTOP:
    case CAPFN_GRAB_FRAME: {
        // With failGrabsFrom at 2, grabs 0 and 1 succeed. The failing one does not advance the
        // count, so all later ones fail too.
        if (state.failGrabsFrom >= 0 && state.grabs >= state.failGrabsFrom)
            return Fail(CAPERR_NOGRAB);
        // 3 x 2 pixels of 24 bits: rows of 9 bytes padded to 12.
        frame.assign(sizeof(BITMAPINFOHEADER) + 24, 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(frame.data());
        h->biSize = sizeof *h;
        h->biWidth = 3;
        h->biHeight = 2;
        h->biPlanes = 1;
        h->biBitCount = 24;
        h->biSizeImage = 24;
        for (int row = 0; row < 2; ++row)
            std::memset(frame.data() + sizeof *h + row * 12, state.grabs, 9);
        // Raised after the fill, so the first frame holds zeros and the second ones; the 3 padding
        // bytes of each row stay 0.
        ++state.grabs;
        *reinterpret_cast<void**>(arg) = frame.data();
        return 1;
    }
    // A nonzero arg hands over a frame, 0 asks for the palette; both are only counted.
    case CAPFN_PAL_MANUAL:
        if (arg)
            ++state.paletteFrames;
        else
            ++state.palettesBuilt;
        return 1;
    // Codes above 1000 are reported 1000 higher, so 1500 would be read as 2500; 1000 and below go
    // out unchanged.
    case CAPFN_GET_ERROR:
        *reinterpret_cast<LONG*>(arg) = state.code > 1000 ? state.code + 1000 : state.code;
        return 1;
    case CAPFN_GET_ERROR_TEXT:
        // Without a text the caller's pointer is left unwritten.
        if (state.code < 1000)
            return 0;
        *reinterpret_cast<char**>(arg) = errorText;
        return 1;
    // Requests without a case of their own succeed and write nothing through arg.
    default:
        return 1;
    }
}
