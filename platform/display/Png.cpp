// PNG files of surfaces: 8-bit RGB, written through a temporary file that
// replaces the target only when complete.

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/display/Display.h"
#include "platform/kernel/Errors.h"

namespace kn {

namespace {

// Closes the file on early returns. Code that closes it by hand must set the pointer to null, or
// it would be closed twice.
struct FileCloser {
    FILE* f = nullptr;
    ~FileCloser() {
        if (f)
            std::fclose(f);
    }
};

void PngWarning(png_structp, png_const_charp) {}
// libpng requires that its error handler does not return. The jump lands at the setjmp of WritePng
// or ReadPng, which then sees 1 instead of 0, frees the libpng structures and reports failure.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Writes the PNG of a surface through the I/O `io` sets up.
bool WritePng(const Surface& surface, const std::function<void(png_structp)>& io) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp, so that an error jump does not skip its destructor.
    std::vector<png_byte> row(static_cast<size_t>(surface.Width()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The I/O is set up after setjmp, because an error raised before it would have nowhere to
    // jump.
    io(png);
    png_set_IHDR(png, info, surface.Width(), surface.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.Height(); ++y) {
        const uint32_t* in = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            // The pixel 0x00123456 becomes the bytes 12 34 56; the top byte is not written.
            row[x * 3] = static_cast<png_byte>(in[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads a PNG (its signature already taken) through the I/O `io` sets up
// into an 8-bit RGB surface, refusing images past the limits.
bool ReadPng(const std::function<void(png_structp)>& io, int maxSide, size_t maxPixels, Surface& surface) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Everything with a destructor lives outside the jump's reach.
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    io(png);
    // The callers have already consumed the 8 signature bytes; without this libpng would look for
    // them again at the wrong place.
    png_set_sig_bytes(png, 8);
    // A wider or taller image fails while its header is read, before the pixel buffer is
    // allocated.
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    // A chunk's length field is believed only up to this size, so a few bytes
    // of damaged file cannot make the reader allocate gigabytes.
    png_set_chunk_malloc_max(png, 8u * 1024 * 1024);
    // Some libpng versions take a whole text, profile or palette-suggestion
    // chunk into memory at the size its length field claims, past that bound.
    // None of them changes the pixels we keep, so they are skipped unread.
    static const png_byte kSkipped[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                        'i', 'C', 'C', 'P', 0, 's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // Everything becomes 8-bit RGB: palettes expanded, greys widened, alpha dropped.
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (depth == 16)
        png_set_strip_16(png);
    // Samples of 1, 2 or 4 bits each get a byte of their own.
    if (depth < 8)
        png_set_packing(png);
    if (type & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    // Applies the conversions chosen above to the info, so that the row size checked next is that
    // of the converted rows.
    png_read_update_info(png, info);
    // The buffer and the copy loop rely on exactly three bytes a pixel, so rows of another size
    // are refused. With the default limit of 2^28 pixels, 16384 x 16384 just fits and 20000 x
    // 20000 does not.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3 ||
        static_cast<size_t>(width) * height > maxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    // Interlaced images need all rows at once.
    pixels.resize(static_cast<size_t>(width) * 3 * height);
    // The row pointers point into the pixel buffer, so it must have its final size before they are
    // set.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + static_cast<size_t>(y) * width * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // The image is built apart and assigned at the end, so a failed read leaves the caller's
    // surface as it was.
    Surface out(static_cast<int>(width), static_cast<int>(height), 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        uint32_t* o = out.Row(static_cast<int>(y));
        const png_byte* in = rows[y];
        for (png_uint_32 x = 0; x < width; ++x)
            o[x] = (uint32_t(in[x * 3]) << 16) | (uint32_t(in[x * 3 + 1]) << 8) | in[x * 3 + 2];
    }
    surface = out;
    return true;
}

} // namespace

bool SavePng(const Surface& surface, const std::string& path) {
    if (surface.Width() <= 0 || surface.Height() <= 0 || path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The temporary file lies beside the target, which keeps the rename within one folder.
    std::string temp = path + ".part";
    FileCloser file;
    file.f = std::fopen(temp.c_str(), "wb");
    if (!file.f) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    FILE* f = file.f;
    bool ok = WritePng(surface, [f](png_structp png) { png_init_io(png, f); });
    // The flush brings out write errors still hidden in the buffer before the rename. It stands
    // first in the condition so that it runs even when WritePng failed, and errno is taken before
    // fclose can change it.
    ok = std::fflush(file.f) == 0 && ok;
    int err = errno;
    std::fclose(file.f);
    file.f = nullptr;
    if (!ok) {
        std::remove(temp.c_str());
        SetLastError(err ? ErrorFromErrno(err) : ERROR_GEN_FAILURE);
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before remove, which may set errno itself.
        err = errno;
        std::remove(temp.c_str());
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    return true;
}

bool LoadPng(const std::string& path, Surface& surface) {
    FileCloser file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    png_byte signature[8];
    // Reading the signature also leaves the file at byte 8, where ReadPng expects to start. A file
    // shorter than that is a bad format.
    if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    FILE* f = file.f;
    // 32767 x 32767 is just under 2^30 pixels, so here the side limit is the one that decides.
    return ReadPng([f](png_structp png) { png_init_io(png, f); }, 32767, size_t(1) << 30, surface);
}

bool EncodePng(const Surface& surface, std::vector<uint8_t>* bytes) {
    // Emptied first, so a surface without pixels leaves no old bytes behind.
    bytes->clear();
    if (surface.Width() <= 0 || surface.Height() <= 0)
        return false;
    return WritePng(surface, [bytes](png_structp png) {
        // The callbacks are plain C function pointers and cannot capture, so the vector travels as
        // libpng's I/O pointer. A vector needs no flushing, hence the empty last callback.
        png_set_write_fn(
            png, bytes,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                out->insert(out->end(), data, data + n);
            },
            [](png_structp) {});
    });
}

bool DecodePng(const uint8_t* bytes, size_t size, Surface& surface, int maxSide, size_t maxPixels) {
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    // A read position over the caller's bytes, starting at 8, just past the signature. The bytes
    // are not copied, so they must stay valid until the call returns.
    struct Reader {
        const uint8_t* data;
        size_t size;
        size_t at;
    } reader{bytes, size, 8};
    return ReadPng(
        [&reader](png_structp png) {
            png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
                auto* r = static_cast<Reader*>(png_get_io_ptr(p));
                // The position never passes the size, so the subtraction cannot wrap. With 100
                // bytes and the position at 90, a request for 20 exceeds the 10 left, and
                // png_error jumps away before the copy.
                if (n > r->size - r->at)
                    png_error(p, "the data ends early");
                std::memcpy(out, r->data + r->at, n);
                r->at += n;
            });
        },
        maxSide, maxPixels, surface);
}

} // namespace kn
