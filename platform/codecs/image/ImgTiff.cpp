// libtiff under the image library: each handle collects the messages its
// calls report (through libtiff's per-file handlers, which only store them)
// and passes them to the installed hooks after the call has returned.

#include "platform/codecs/image/ImgTiff.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "platform/codecs/image/ImgHooks.h"

namespace libimg {

struct TIFF {
    ::TIFF* tif = nullptr;
    bool failed = false;
    std::string error;
    std::vector<std::string> warnings;
};

namespace {

std::string Format(const char* module, const char* fmt, va_list ap) {
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::string message;
    if (module && *module) {
        message = module;
        message += ": ";
    }
    return message + text;
}

// libtiff's handlers: they store the message and return at once; nothing
// thrown here could pass libtiff's C frames, so allocation failures are
// swallowed.
int ErrorHandler(::TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* state = static_cast<TIFF*>(user);
    try {
        std::string message = Format(module, fmt, ap);
        if (!state->failed)
            state->error = message;
    } catch (...) {
    }
    state->failed = true;
    return 1;
}

int WarningHandler(::TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* state = static_cast<TIFF*>(user);
    try {
        state->warnings.push_back(Format(module, fmt, ap));
    } catch (...) {
    }
    return 1;
}

// Hands what the call collected to the hooks; true when the call failed.
bool Report(TIFF* state) {
    std::vector<std::string> warnings;
    warnings.swap(state->warnings);
    for (const std::string& w : warnings)
        CallWarningHook(w.c_str());
    if (!state->failed)
        return false;
    std::string error;
    error.swap(state->error);
    state->failed = false;
    CallErrorHook(error.c_str());
    return true;
}

} // namespace

// Owns a handle until it is handed out: a hook that throws while the open
// reports its messages closes the library's file too.
struct OpenHandle {
    void operator()(TIFF* state) const {
        if (state->tif)
            ::TIFFClose(state->tif);
        delete state;
    }
};

TIFF* TIFFOpen(const char* name, const char* mode) {
    std::unique_ptr<TIFF, OpenHandle> state(new TIFF);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, state.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, state.get());
    state->tif = TIFFOpenExt(name ? name : "", mode ? mode : "r", options);
    TIFFOpenOptionsFree(options);
    if (!state->tif) {
        if (!state->failed) {
            state->failed = true;
            state->error = std::string(name ? name : "") + ": Cannot open";
        }
        Report(state.get());
        return nullptr;
    }
    Report(state.get());
    return state.release();
}

int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    if (!tif)
        return 0;
    va_list ap;
    va_start(ap, tag);
    const int result = TIFFVGetField(tif->tif, tag, ap);
    va_end(ap);
    Report(tif);
    return result;
}

int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
    if (!tif)
        return 0;
    va_list ap;
    va_start(ap, tag);
    const int result = TIFFVSetField(tif->tif, tag, ap);
    va_end(ap);
    return Report(tif) ? 0 : result;
}

int64_t TIFFScanlineSize(TIFF* tif) {
    if (!tif)
        return 0;
    const int64_t size = ::TIFFScanlineSize64(tif->tif);
    return Report(tif) ? 0 : size;
}

int TIFFReadScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample) {
    if (!tif)
        return -1;
    const int result = ::TIFFReadScanline(tif->tif, buffer, row, sample);
    return Report(tif) ? -1 : result;
}

int TIFFWriteScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample) {
    if (!tif)
        return -1;
    const int result = ::TIFFWriteScanline(tif->tif, buffer, row, sample);
    return Report(tif) ? -1 : result;
}

int TIFFWriteDirectory(TIFF* tif) {
    if (!tif)
        return 0;
    const int result = ::TIFFWriteDirectory(tif->tif);
    return Report(tif) ? 0 : result;
}

void TIFFClose(TIFF* tif) {
    if (!tif)
        return;
    std::unique_ptr<TIFF> state(tif);
    ::TIFFClose(state->tif);
    state->tif = nullptr;
    Report(state.get());
}

} // namespace libimg
