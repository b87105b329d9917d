#pragma once
// The image library's own entry points: JPEG and XPM files read and written
// in the converter's image layout (rows top to bottom, colour pixels blue,
// green, red), and the hooks through which the library reports the errors
// and warnings of its TIFF functions (ImgTiff.h).
//
// Every entry point returns 0 on success and a non-zero code on failure;
// none of them ends the process or lets an error escape as a jump or an
// exception.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// A hook receives the library's message as a zero-terminated text. It may
// leave by throwing a C++ exception: it is called only from the library's
// own C++ frames, after the C library underneath has returned.
typedef void (*ImgMessageHook)(const char* message);

KN_EXTERN_C void ExternErrorSet(ImgMessageHook hook);
KN_EXTERN_C void ExternWarningSet(ImgMessageHook hook);

// Width, height and components (1 grey, 3 colour) of a JPEG file.
KN_EXTERN_C int info_JPEG_file(const char* name, int* width, int* height, int* components);
// Decodes a JPEG file into buffer: width x height x components bytes, grey
// or blue-green-red. On entry the three values describe the buffer (as
// info_JPEG_file gave them); a file that does not fit it is refused and the
// buffer is not touched. On success they hold the decoded image's values.
KN_EXTERN_C int read_JPEG_file(const char* name, unsigned char* buffer, int* width, int* height,
                               int* components);
// Writes a 24-bit blue-green-red image at the quality (0 to 100; values
// outside are clamped). The new file replaces an existing one only when it
// is complete; so does WriteXpm's.
KN_EXTERN_C int write_JPEG_file(const char* name, const unsigned char* buffer, int width, int height,
                                int quality);

// The exchange record of the XPM entry points.
struct ImgXpmRec {
    LONG Width = 0;
    LONG Height = 0;
    DWORD Reserved = 0;     // not used
    BYTE* Pixels = nullptr; // width x height 24-bit pixels, or null
    DWORD Flags = 0;        // set to 0 by callers
};

// With a null pixel pointer: fills width and height. With a buffer: the
// record's width and height must be the file's (the buffer holds that many
// 24-bit pixels), and the pixels are filled. Transparent pixels ("None")
// read as black.
KN_EXTERN_C int ReadXpm(const char* name, ImgXpmRec* record);
// Writes width x height 24-bit pixels as an XPM file with one colour entry
// per distinct colour.
KN_EXTERN_C int WriteXpm(const char* name, const ImgXpmRec* record);
