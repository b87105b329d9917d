// libpng under the image library. Each exported function runs the libpng
// call under a jump target of its own; libpng's error callback (ours) stores
// the message and jumps there. Between the jump and its target lie only
// libpng's C frames and this file's callbacks, which hold nothing that needs
// destroying. The caller's hooks and its exceptions come into play after the
// jump, in the exported function's frame.

#include "platform/codecs/image/ImgPng.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <png.h>

namespace libimg {

// Pairs libpng's structure with the caller's hooks and the state one call leaves for Report.
// libpng gets the address of this object as both its error and its io pointer, which is how the
// callbacks find it. The texts are fixed arrays, so storing one allocates nothing beneath libpng's
// frames.
struct png_struct {
    ::png_structp png = nullptr;
    bool write = false;
    // Kept just to be given back by png_get_error_ptr; libpng's own error pointer slot holds this
    // object.
    void* errorPointer = nullptr;
    png_error_ptr errorFn = nullptr;
    png_error_ptr warningFn = nullptr;
    void* ioPointer = nullptr;
    png_rw_ptr readWriteFn = nullptr;
    png_flush_ptr flushFn = nullptr;
    bool failed = false;       // an error ended a call: every later call returns at once
    bool errorPending = false; // the error is not yet handed to the hook
    char message[256] = {};
    // Limit per call, since Report resets the count; a ninth warning is dropped.
    static constexpr int kMaxWarnings = 8;
    int warningCount = 0;
    char warnings[kMaxWarnings][256] = {};
    std::exception_ptr pending; // thrown by a callback of the caller
};

struct png_info {
    ::png_infop info = nullptr;
};

namespace {

void CopyText(char* destination, size_t size, const char* text) {
    std::snprintf(destination, size, "%s", text ? text : "");
}

// Must not return, as libpng relies on its error function to leave. It runs beneath libpng's
// frames, so it just records the error; the caller's hook is called later by Report.
void ErrorCallback(::png_structp png, ::png_const_charp message) {
    auto* s = static_cast<png_struct*>(::png_get_error_ptr(png));
    if (!s->failed)
        CopyText(s->message, sizeof s->message, message);
    s->failed = true;
    s->errorPending = true;
    ::png_longjmp(png, 1);
}

void WarningCallback(::png_structp png, ::png_const_charp message) {
    auto* s = static_cast<png_struct*>(::png_get_error_ptr(png));
    if (s->warningCount < png_struct::kMaxWarnings)
        CopyText(s->warnings[s->warningCount++], sizeof s->warnings[0], message);
}

// Runs the caller's callback; an exception is kept for the exported
// function, and false tells the C callback to raise a libpng error.
template <typename F> bool CallCaller(png_struct* s, F&& f) {
    // The catch block is left before the callback raises the libpng error, so the jump never
    // starts inside a handler, and no C++ exception passes through libpng's C frames.
    try {
        f();
        return true;
    } catch (...) {
        s->pending = std::current_exception();
        return false;
    }
}

void ReadCallback(::png_structp png, ::png_bytep data, size_t length) {
    auto* s = static_cast<png_struct*>(::png_get_io_ptr(png));
    // A missing read function is an error too. After an exception this text is not reported,
    // because Report rethrows the exception instead.
    if (!s->readWriteFn || !CallCaller(s, [&] { s->readWriteFn(s, data, length); }))
        ::png_error(png, "Read callback failed");
}

void WriteCallback(::png_structp png, ::png_bytep data, size_t length) {
    auto* s = static_cast<png_struct*>(::png_get_io_ptr(png));
    if (!s->readWriteFn || !CallCaller(s, [&] { s->readWriteFn(s, data, length); }))
        ::png_error(png, "Write callback failed");
}

void FlushCallback(::png_structp png) {
    auto* s = static_cast<png_struct*>(::png_get_io_ptr(png));
    // Unlike reading and writing, flushing is optional: without a function it does nothing.
    if (s->flushFn && !CallCaller(s, [&] { s->flushFn(s); }))
        ::png_error(png, "Flush callback failed");
}

// The jump target of one libpng call.
template <typename F> bool Guarded(png_struct* s, F&& f) {
    // Set anew for each call, because a target is valid only while the frame that set it is alive.
    // The lambdas passed as f must hold no local that needs destroying, since a jump skips it.
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    f();
    return true;
}

// After a call: warnings go to the caller's warning hook, a callback's
// exception is rethrown, an error goes to the caller's error hook.
void Report(png_struct* s) {
    const int count = s->warningCount;
    // Reset before the hooks run, so a hook that throws does not get the same warnings again on a
    // later call.
    s->warningCount = 0;
    for (int i = 0; i < count; ++i)
        if (s->warningFn)
            s->warningFn(s, s->warnings[i]);
    if (s->pending) {
        std::exception_ptr pending = s->pending;
        s->pending = nullptr;
        // The libpng error was raised just to carry the exception out, so the error hook is not
        // called for it. failed stays set.
        s->errorPending = false;
        std::rethrow_exception(pending);
    }
    if (s->errorPending) {
        s->errorPending = false;
        if (s->errorFn)
            s->errorFn(s, s->message);
    }
}

// Common path of the calls that work on an existing structure. When the structure is null or has
// failed, f does not run, so a getter returns the value its result was initialised with. Report
// also follows a successful call, which may have left warnings.
template <typename F> void Run(png_struct* s, F&& f) {
    if (!s || !s->png || s->failed)
        return;
    Guarded(s, f);
    Report(s);
}

png_structp Create(bool write, const char* version, void* errorPointer, png_error_ptr errorFn,
                   png_error_ptr warningFn) {
    auto* s = new png_struct;
    s->write = write;
    s->errorPointer = errorPointer;
    s->errorFn = errorFn;
    s->warningFn = warningFn;
    s->png = write ? ::png_create_write_struct(version, s, ErrorCallback, WarningCallback)
                   : ::png_create_read_struct(version, s, ErrorCallback, WarningCallback);
    if (!s->png) {
        // Only warnings can have come (a version mismatch is one).
        const int count = s->warningCount;
        // Copied so that the structure can be deleted before the hooks run: a hook that throws
        // then leaks nothing. The hooks get a null structure, as there is none to hand out.
        char warnings[png_struct::kMaxWarnings][256];
        std::memcpy(warnings, s->warnings, sizeof warnings);
        delete s;
        for (int i = 0; i < count; ++i)
            if (warningFn)
                warningFn(nullptr, warnings[i]);
        return nullptr;
    }
    return s;
}

} // namespace

const char* png_get_libpng_ver(png_structp) {
    return ::png_get_libpng_ver(nullptr);
}

int png_sig_cmp(const unsigned char* signature, size_t start, size_t count) {
    return ::png_sig_cmp(signature, start, count);
}

png_structp png_create_read_struct(const char* version, void* errorPointer, png_error_ptr errorFn,
                                   png_error_ptr warningFn) {
    return Create(false, version, errorPointer, errorFn, warningFn);
}

png_structp png_create_write_struct(const char* version, void* errorPointer, png_error_ptr errorFn,
                                    png_error_ptr warningFn) {
    return Create(true, version, errorPointer, errorFn, warningFn);
}

png_infop png_create_info_struct(png_structp png) {
    if (!png || !png->png)
        return nullptr;
    ::png_infop info = ::png_create_info_struct(png->png);
    if (!info)
        return nullptr;
    auto* result = new png_info;
    result->info = info;
    return result;
}

// Does not go through Run, so a structure that has failed can still be released. libpng's parts go
// first, while the wrappers holding their pointers exist. The caller's pointers are set to null,
// which makes a second call harmless.
void png_destroy_read_struct(png_structp* png, png_infop* info, png_infop* endInfo) {
    ::png_structp real = png && *png ? (*png)->png : nullptr;
    ::png_infop realInfo = info && *info ? (*info)->info : nullptr;
    ::png_infop realEnd = endInfo && *endInfo ? (*endInfo)->info : nullptr;
    if (real)
        ::png_destroy_read_struct(&real, realInfo ? &realInfo : nullptr, realEnd ? &realEnd : nullptr);
    if (endInfo && *endInfo) {
        delete *endInfo;
        *endInfo = nullptr;
    }
    if (info && *info) {
        delete *info;
        *info = nullptr;
    }
    if (png && *png) {
        delete *png;
        *png = nullptr;
    }
}

void png_destroy_write_struct(png_structp* png, png_infop* info) {
    ::png_structp real = png && *png ? (*png)->png : nullptr;
    ::png_infop realInfo = info && *info ? (*info)->info : nullptr;
    if (real)
        ::png_destroy_write_struct(&real, realInfo ? &realInfo : nullptr);
    if (info && *info) {
        delete *info;
        *info = nullptr;
    }
    if (png && *png) {
        delete *png;
        *png = nullptr;
    }
}

void* png_get_error_ptr(png_structp png) {
    return png ? png->errorPointer : nullptr;
}

void png_set_read_fn(png_structp png, void* ioPointer, png_rw_ptr readFn) {
    if (!png || png->write)
        return;
    png->ioPointer = ioPointer;
    png->readWriteFn = readFn;
    // libpng gets the wrapper and ReadCallback, not the caller's pointer and function. A null
    // readFn therefore fails at the first read instead of selecting libpng's default stdio reader.
    Run(png, [&] { ::png_set_read_fn(png->png, png, ReadCallback); });
}

void png_set_write_fn(png_structp png, void* ioPointer, png_rw_ptr writeFn, png_flush_ptr flushFn) {
    if (!png || !png->write)
        return;
    png->ioPointer = ioPointer;
    png->readWriteFn = writeFn;
    png->flushFn = flushFn;
    // FlushCallback is passed even when flushFn is null; otherwise libpng would use its default
    // flush, which takes the io pointer for a FILE.
    Run(png, [&] { ::png_set_write_fn(png->png, png, WriteCallback, FlushCallback); });
}

void* png_get_io_ptr(png_structp png) {
    return png ? png->ioPointer : nullptr;
}

void png_read_info(png_structp png, png_infop info) {
    if (info)
        Run(png, [&] { ::png_read_info(png->png, info->info); });
}

void png_read_update_info(png_structp png, png_infop info) {
    if (info)
        Run(png, [&] { ::png_read_update_info(png->png, info->info); });
}

// The outputs are written after libpng has returned, so on an error they keep the caller's values
// and the result is 0. Each output pointer may be null.
uint32_t png_get_IHDR(png_structp png, png_infop info, uint32_t* width, uint32_t* height, int* bitDepth,
                      int* colourType, int* interlace, int* compression, int* filter) {
    uint32_t result = 0;
    if (info)
        Run(png, [&] {
            ::png_uint_32 w = 0, h = 0;
            int depth = 0, type = 0, inter = 0, comp = 0, filt = 0;
            result = ::png_get_IHDR(png->png, info->info, &w, &h, &depth, &type, &inter, &comp, &filt);
            if (width)
                *width = w;
            if (height)
                *height = h;
            if (bitDepth)
                *bitDepth = depth;
            if (colourType)
                *colourType = type;
            if (interlace)
                *interlace = inter;
            if (compression)
                *compression = comp;
            if (filter)
                *filter = filt;
        });
    return result;
}

unsigned char png_get_channels(png_structp png, png_infop info) {
    unsigned char result = 0;
    if (info)
        Run(png, [&] { result = ::png_get_channels(png->png, info->info); });
    return result;
}

// Follows the transformations only after png_read_update_info. A row of 100 pixels in 16-bit RGBA
// takes 800 bytes; with strip_16 and strip_alpha applied it takes 300. 0 means failure.
size_t png_get_rowbytes(png_structp png, png_infop info) {
    size_t result = 0;
    if (info)
        Run(png, [&] { result = ::png_get_rowbytes(png->png, info->info); });
    return result;
}

uint32_t png_get_PLTE(png_structp png, png_infop info, png_colorp* palette, int* count) {
    uint32_t result = 0;
    if (palette)
        *palette = nullptr;
    if (count)
        *count = 0;
    if (info)
        Run(png, [&] {
            ::png_colorp colours = nullptr;
            int n = 0;
            result = ::png_get_PLTE(png->png, info->info, &colours, &n);
            if (result) {
                // Points into libpng's own storage, so the caller must not free it or use it after
                // the info is destroyed. The cast relies on both colour structs being three bytes:
                // red, green, blue.
                if (palette)
                    *palette = reinterpret_cast<png_colorp>(colours);
                if (count)
                    *count = n;
            }
        });
    return result;
}

void png_set_strip_16(png_structp png) {
    Run(png, [&] { ::png_set_strip_16(png->png); });
}

void png_set_strip_alpha(png_structp png) {
    Run(png, [&] { ::png_set_strip_alpha(png->png); });
}

// Spreads 1, 2 and 4-bit pixels to a byte each but keeps their values: a 4-bit 15 stays 15, fit
// for a palette index. png_set_expand_gray_1_2_4_to_8 scales it to 255.
void png_set_packing(png_structp png) {
    Run(png, [&] { ::png_set_packing(png->png); });
}

void png_set_expand_gray_1_2_4_to_8(png_structp png) {
    Run(png, [&] { ::png_set_expand_gray_1_2_4_to_8(png->png); });
}

// Returns 7 for an interlaced image and 1 otherwise; 1 also comes back after an error, so the
// result does not reveal one.
int png_set_interlace_handling(png_structp png) {
    int passes = 1;
    Run(png, [&] { passes = ::png_set_interlace_handling(png->png); });
    return passes;
}

void png_set_bgr(png_structp png) {
    Run(png, [&] { ::png_set_bgr(png->png); });
}

// Needs one pointer per image row, each to at least png_get_rowbytes bytes. With no return value,
// a failure reaches the caller through the error hook or a rethrown exception.
void png_read_image(png_structp png, png_bytepp rows) {
    Run(png, [&] { ::png_read_image(png->png, rows); });
}

void png_read_end(png_structp png, png_infop info) {
    Run(png, [&] { ::png_read_end(png->png, info ? info->info : nullptr); });
}

// Takes no structure, so nothing can jump and Run is not needed. The palette must hold 2 to the
// power of bitDepth entries: depth 2 fills four greys, 0, 85, 170 and 255.
void png_build_grayscale_palette(int bitDepth, png_colorp palette) {
    if (palette)
        ::png_build_grayscale_palette(bitDepth, reinterpret_cast<::png_colorp>(palette));
}

void png_set_compression_level(png_structp png, int level) {
    Run(png, [&] { ::png_set_compression_level(png->png, level); });
}

// Comes before png_set_PLTE, which checks its count against the colour type and depth stored here:
// a 4-bit palette image takes at most 16 colours.
void png_set_IHDR(png_structp png, png_infop info, uint32_t width, uint32_t height, int bitDepth,
                  int colourType, int interlace, int compression, int filter) {
    if (info)
        Run(png, [&] {
            ::png_set_IHDR(png->png, info->info, width, height, bitDepth, colourType, interlace, compression,
                           filter);
        });
}

// For 72 pixels per inch in metres, pass 72 / 0.0254, rounded to 2835.
void png_set_pHYs(png_structp png, png_infop info, uint32_t xPerUnit, uint32_t yPerUnit, int unit) {
    if (info)
        Run(png, [&] { ::png_set_pHYs(png->png, info->info, xPerUnit, yPerUnit, unit); });
}

void png_set_PLTE(png_structp png, png_infop info, const png_color* palette, int count) {
    if (info)
        Run(png, [&] {
            ::png_set_PLTE(png->png, info->info, reinterpret_cast<const ::png_color*>(palette), count);
        });
}

// Writes the header chunks, so the size, palette and resolution must be set before it.
void png_write_info(png_structp png, png_infop info) {
    if (info)
        Run(png, [&] { ::png_write_info(png->png, info->info); });
}

void png_write_image(png_structp png, png_bytepp rows) {
    Run(png, [&] { ::png_write_image(png->png, rows); });
}

// Ends the file after the rows; unlike png_write_info it accepts a null info.
void png_write_end(png_structp png, png_infop info) {
    Run(png, [&] { ::png_write_end(png->png, info ? info->info : nullptr); });
}

} // namespace libimg
