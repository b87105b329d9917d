#pragma once
// The libpng functions the image library exports, under their own names in
// the library's namespace, on structures of the library's own. libpng's
// errors come back to the exported function by a jump inside the library;
// the function then calls the caller's error hook from its own frame (the
// hook may leave by throwing). An exception thrown by the caller's read or
// write callback is carried past libpng the same way and rethrown by the
// exported function. After an error the structure refuses further work:
// every call returns at once.

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"

namespace libimg {

struct png_struct;
struct png_info;
typedef png_struct* png_structp;
typedef png_info* png_infop;
typedef unsigned char* png_bytep;
typedef unsigned char** png_bytepp;

struct png_color {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};
typedef png_color* png_colorp;
static_assert(sizeof(png_color) == 3);

typedef void (*png_error_ptr)(png_structp, const char*);
typedef void (*png_rw_ptr)(png_structp, png_bytep, size_t);
typedef void (*png_flush_ptr)(png_structp);

constexpr int PNG_COLOR_TYPE_GRAY = 0;
constexpr int PNG_COLOR_TYPE_PALETTE = 3;
constexpr int PNG_RESOLUTION_METER = 1;
constexpr int PNG_COLOR_TYPE_RGB = 2;
constexpr int PNG_COLOR_TYPE_RGB_ALPHA = 6;
constexpr int PNG_COLOR_TYPE_GRAY_ALPHA = 4;
constexpr int PNG_INTERLACE_NONE = 0;
constexpr int PNG_COMPRESSION_TYPE_DEFAULT = 0;
constexpr int PNG_FILTER_TYPE_DEFAULT = 0;

// The version text of the installed libpng, which its structures must be
// created with.
KN_EXPORT const char* png_get_libpng_ver(png_structp png);
// 0 when the bytes are the start of the PNG signature.
KN_EXPORT int png_sig_cmp(const unsigned char* signature, size_t start, size_t count);

KN_EXPORT png_structp png_create_read_struct(const char* version, void* errorPointer, png_error_ptr errorFn,
                                             png_error_ptr warningFn);
KN_EXPORT png_structp png_create_write_struct(const char* version, void* errorPointer, png_error_ptr errorFn,
                                              png_error_ptr warningFn);
KN_EXPORT png_infop png_create_info_struct(png_structp png);
KN_EXPORT void png_destroy_read_struct(png_structp* png, png_infop* info, png_infop* endInfo);
KN_EXPORT void png_destroy_write_struct(png_structp* png, png_infop* info);
KN_EXPORT void* png_get_error_ptr(png_structp png);

KN_EXPORT void png_set_read_fn(png_structp png, void* ioPointer, png_rw_ptr readFn);
KN_EXPORT void png_set_write_fn(png_structp png, void* ioPointer, png_rw_ptr writeFn, png_flush_ptr flushFn);
KN_EXPORT void* png_get_io_ptr(png_structp png);

KN_EXPORT void png_read_info(png_structp png, png_infop info);
KN_EXPORT void png_read_update_info(png_structp png, png_infop info);
KN_EXPORT uint32_t png_get_IHDR(png_structp png, png_infop info, uint32_t* width, uint32_t* height,
                                int* bitDepth, int* colourType, int* interlace, int* compression,
                                int* filter);
KN_EXPORT unsigned char png_get_channels(png_structp png, png_infop info);
KN_EXPORT size_t png_get_rowbytes(png_structp png, png_infop info);
KN_EXPORT uint32_t png_get_PLTE(png_structp png, png_infop info, png_colorp* palette, int* count);
KN_EXPORT void png_set_strip_16(png_structp png);
KN_EXPORT void png_set_strip_alpha(png_structp png);
KN_EXPORT void png_set_packing(png_structp png);
KN_EXPORT void png_set_expand_gray_1_2_4_to_8(png_structp png);
KN_EXPORT int png_set_interlace_handling(png_structp png);
KN_EXPORT void png_set_bgr(png_structp png);
KN_EXPORT void png_read_image(png_structp png, png_bytepp rows);
KN_EXPORT void png_read_end(png_structp png, png_infop info);
KN_EXPORT void png_build_grayscale_palette(int bitDepth, png_colorp palette);

KN_EXPORT void png_set_compression_level(png_structp png, int level);
KN_EXPORT void png_set_IHDR(png_structp png, png_infop info, uint32_t width, uint32_t height, int bitDepth,
                            int colourType, int interlace, int compression, int filter);
KN_EXPORT void png_set_PLTE(png_structp png, png_infop info, const png_color* palette, int count);
// The physical pixel size: pixels per unit (PNG_RESOLUTION_METER) across and down.
KN_EXPORT void png_set_pHYs(png_structp png, png_infop info, uint32_t xPerUnit, uint32_t yPerUnit, int unit);
KN_EXPORT void png_write_info(png_structp png, png_infop info);
KN_EXPORT void png_write_image(png_structp png, png_bytepp rows);
KN_EXPORT void png_write_end(png_structp png, png_infop info);

} // namespace libimg
