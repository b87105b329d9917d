// JPEG files through libjpeg. The library's fatal errors return here by a
// jump from its error manager; only C frames and this file's plain frames
// lie between the jump and its target, and the file and buffers are released
// after it.

#include "platform/codecs/image/ImgLib.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// The library's error record with a jump target behind it. pub must stay the first member: libjpeg
// knows just its address, and ErrorExit casts that address back to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr, so warnings stay silent.
void OutputMessage(j_common_ptr) {}

// A decompressor reading the file, its header read and the output colour
// space chosen: grey for grey files, blue-green-red for all others (CMYK
// files are converted by hand, the library cannot).
struct Reader {
    // info.err points into error of the same object, so a Reader must stay where it was set up and
    // not be copied.
    jpeg_decompress_struct info{};
    ErrorManager error{};
    FILE* file = nullptr;
    bool cmyk = false;
    ~Reader() {
        jpeg_destroy_decompress(&info);
        if (file)
            std::fclose(file);
    }
};

// The error manager goes in before jpeg_create_decompress, which already needs it. The jump target
// set here dies with this frame, so a later library call that can fail needs a target of its own,
// as Decode sets; until then callers just read fields.
bool OpenReader(Reader& r, const char* name) {
    r.info.err = jpeg_std_error(&r.error.pub);
    r.error.pub.error_exit = ErrorExit;
    r.error.pub.output_message = OutputMessage;
    jpeg_create_decompress(&r.info);
    if (!name || !(r.file = std::fopen(name, "rb")))
        return false;
    if (setjmp(r.error.jump))
        return false;
    jpeg_stdio_src(&r.info, r.file);
    jpeg_read_header(&r.info, TRUE);
    if (r.info.jpeg_color_space == JCS_GRAYSCALE) {
        r.info.out_color_space = JCS_GRAYSCALE;
    } else if (r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK) {
        // libjpeg can turn YCCK into CMYK but neither into BGR, so both come out as four bytes a
        // pixel and Decode converts them.
        r.info.out_color_space = JCS_CMYK;
        r.cmyk = true;
    } else {
        r.info.out_color_space = JCS_EXT_BGR;
    }
    return true;
}

// Counts the bytes per pixel that reach the caller's buffer, so CMYK gives 3, not the 4 the
// library delivers.
int Components(const Reader& r) {
    return r.info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
}

// Decodes every row into buffer (rowBytes apart); the jump target of the
// library's errors.
bool Decode(Reader& r, unsigned char* buffer, size_t rowBytes, unsigned char* cmykRow) {
    if (setjmp(r.error.jump))
        return false;
    jpeg_start_decompress(&r.info);
    while (r.info.output_scanline < r.info.output_height) {
        unsigned char* row = buffer + r.info.output_scanline * rowBytes;
        JSAMPROW target = r.cmyk ? cmykRow : row;
        jpeg_read_scanlines(&r.info, &target, 1);
        if (r.cmyk) {
            // Inverted CMYK as the usual writers store it: the colour is
            // (255 - ink) darkened by the black.
            const bool inverted = r.info.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < r.info.output_width; ++x) {
                int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2],
                    k = cmykRow[4 * x + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                // All four values are now 255 minus ink, so yellow sets blue, magenta green and
                // cyan red. With c = 200 and k = 128, red is 200 * 128 / 255 = 100; k = 0, full
                // black, makes the pixel black.
                row[3 * x] = static_cast<unsigned char>(y * k / 255);
                row[3 * x + 1] = static_cast<unsigned char>(m * k / 255);
                row[3 * x + 2] = static_cast<unsigned char>(c * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&r.info);
    return true;
}

struct Writer {
    jpeg_compress_struct info{};
    ErrorManager error{};
    FILE* file = nullptr;
    ~Writer() {
        jpeg_destroy_compress(&info);
        if (file)
            std::fclose(file);
    }
};

// Expects w.file open and the compressor created. The input colour space is set before
// jpeg_set_defaults, which derives the file's colour space from it, and the quality after, since
// the defaults would overwrite it.
bool Encode(Writer& w, const unsigned char* buffer, int width, int height, int quality) {
    if (setjmp(w.error.jump))
        return false;
    jpeg_stdio_dest(&w.info, w.file);
    w.info.image_width = static_cast<JDIMENSION>(width);
    w.info.image_height = static_cast<JDIMENSION>(height);
    w.info.input_components = 3;
    w.info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, quality, TRUE);
    jpeg_start_compress(&w.info, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    while (w.info.next_scanline < w.info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(buffer + w.info.next_scanline * rowBytes);
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}

} // namespace

int info_JPEG_file(const char* name, int* width, int* height, int* components) {
    Reader r;
    if (!OpenReader(r, name))
        return 1;
    if (width)
        *width = static_cast<int>(r.info.image_width);
    if (height)
        *height = static_cast<int>(r.info.image_height);
    if (components)
        *components = Components(r);
    return 0;
}

int read_JPEG_file(const char* name, unsigned char* buffer, int* width, int* height, int* components) {
    if (!buffer || !width || !height || !components)
        return 2;
    Reader r;
    if (!OpenReader(r, name))
        return 1;
    // Negative sizes count as 0, which refuses every file. A grey 100 x 40 file fits a 100 x 50 x
    // 3 buffer (4000 of 15000 bytes) and reports its own height and components, but a file 80 wide
    // is refused although it would fit.
    const unsigned long long capacity = static_cast<unsigned long long>(*width > 0 ? *width : 0) *
                                        static_cast<unsigned long long>(*height > 0 ? *height : 0) *
                                        static_cast<unsigned long long>(*components > 0 ? *components : 0);
    const int comps = Components(r);
    const unsigned long long needed =
        static_cast<unsigned long long>(r.info.image_width) * r.info.image_height * comps;
    if (needed == 0 || needed > capacity || static_cast<int>(r.info.image_width) != *width)
        return 3;
    // Lives in this frame, not in Decode, so a jump out of the library skips no destructor.
    std::vector<unsigned char> cmykRow(r.cmyk ? static_cast<size_t>(r.info.image_width) * 4 : 0);
    if (!Decode(r, buffer, static_cast<size_t>(r.info.image_width) * comps, cmykRow.data()))
        return 4;
    *width = static_cast<int>(r.info.image_width);
    *height = static_cast<int>(r.info.image_height);
    *components = comps;
    return 0;
}

int write_JPEG_file(const char* name, const unsigned char* buffer, int width, int height, int quality) {
    if (!name || !buffer || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION)
        return 2;
    quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    Writer w;
    w.info.err = jpeg_std_error(&w.error.pub);
    w.error.pub.error_exit = ErrorExit;
    w.error.pub.output_message = OutputMessage;
    jpeg_create_compress(&w.info);
    // The file is written under a name of ours and replaces the old one
    // only when complete.
    const std::string part = std::string(name) + ".part";
    if (!(w.file = std::fopen(part.c_str(), "wb")))
        return 1;
    bool done = Encode(w, buffer, width, height, quality);
    // fclose stands first so that it runs even after a failed encode. It also flushes the last
    // buffered bytes, so a full disk may show up just here.
    done = std::fclose(w.file) == 0 && done;
    // Keeps the destructor from closing the file a second time.
    w.file = nullptr;
    if (!done || std::rename(part.c_str(), name) != 0) {
        std::remove(part.c_str());
        return 4;
    }
    return 0;
}
