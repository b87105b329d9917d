// Portable any-map images.

#include "converter/engine/formats/FF_PNM.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Reads grey and colour any-map files, as text or binary, and writes colour ones in either form.
// One tokenizer reads the header and, for text files, goes on through the samples from the same
// buffer; for binary files its count of consumed characters says where to seek. Samples are
// brought to 8 bits, and colours are swapped between the file's red-first and the image's
// blue-first order. This flag selects text output for later saves and stays in force until it is
// set again.
LONG gPnmAscii = 0;

constexpr LONG kPnmBufferBytes = 4096;
// Longer tokens are still read to their end, but the characters beyond this limit are dropped.
constexpr LONG kPnmMaxToken = 511;

// The text reader: a buffer refilled from the open file, and the count of
// characters fetched, which marks where binary data begins.
struct PnmReader {
    LONG Handle = 0;
    BYTE Buffer[kPnmBufferBytes];
    LONG Pos = 0;
    LONG Fill = 0;
    LONG Fetched = 0;
};

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Refills the buffer; a refill that yields nothing records (7, 9).
static void PNMReadBuf_(PnmReader& r) {
    FReadPart(r.Handle, r.Buffer, kPnmBufferBytes, r.Fill);
    r.Pos = 0;
    if (r.Fill <= 0) {
        r.Fill = 0;
        ErrSet(kErrFamilyImage, 9);
    }
}

namespace {

int Fetch(PnmReader& r) {
    if (r.Pos >= r.Fill)
        PNMReadBuf_(r);
    // Counts characters handed out, not bytes buffered. The buffer usually reads far ahead of the
    // header, so the file position cannot serve this purpose.
    ++r.Fetched;
    return r.Buffer[r.Pos++];
}

// A character, with a comment read as the one blank it stands for.
int FetchChar(PnmReader& r) {
    int c = Fetch(r);
    // Everything up to the end of the line is consumed and counted, so comments in the header do
    // not upset the start of the binary data. A comment directly after a number also ends that
    // number.
    if (c == '#') {
        do
            c = Fetch(r);
        while (c != '\r' && c != '\n');
        return ' ';
    }
    return c;
}

// Skips leading blanks and consumes exactly one blank after the token. The format has a single
// blank between the maximum value and binary samples, so reading one more character would lose a
// sample.
std::string Token(PnmReader& r, LONG maxLength) {
    int c;
    do
        c = FetchChar(r);
    while (IsBlank(c));
    std::string token;
    while (!IsBlank(c)) {
        if (static_cast<LONG>(token.size()) < maxLength)
            token += static_cast<char>(c);
        c = FetchChar(r);
    }
    return token;
}

LONG Number(PnmReader& r) {
    return DigitsToInt(Token(r, kPnmMaxToken).c_str());
}

// A sample as 8 bits: values up to a maximum of 255 are shifted left by the
// file's shift; larger maxima (two-byte samples) are scaled to 255.
BYTE Sample8(const PnmFile& file, DWORD value) {
    if (file.MaxValue <= 255)
        return static_cast<BYTE>(value << file.Shift);
    // Limiting the value to the maximum keeps the result within 255. With a maximum of 1023, a
    // sample of 512 gives 512 * 255 / 1023 = 127.
    value = std::min<DWORD>(value, static_cast<DWORD>(file.MaxValue));
    return static_cast<BYTE>(value * 255 / static_cast<DWORD>(file.MaxValue));
}

// The caller supplies the reader because PNMLoad goes on reading text samples from it; a new
// reader would miss what is already buffered. The file is left open for the caller to close.
void OpenWith(PnmFile& file, PnmReader& reader, const std::string& fileName) {
    file = PnmFile{};
    FOpen(file.Handle, fileName, kFileRead);
    file.FileSize = FSize(file.Handle);
    reader.Handle = file.Handle;
    const std::string kind = Token(reader, 2);
    if (kind.empty() || kind[0] != 'P') {
        ErrSet(kErrFamilyImage, 2);
        return;
    }
    const char k = kind.size() > 1 ? kind[1] : 0;
    file.Ascii = (k == '2' || k == '3') ? -1 : 0;
    // Kinds other than 2, 3, 5 and 6 get 0 bits, which makes BytesPerPixel 0 and so leaves the
    // file unsupported.
    file.BitsPerPixel = (k == '2' || k == '5') ? 8 : (k == '3' || k == '6') ? 24 : 0;
    file.Width = Number(reader);
    file.Height = Number(reader);
    // Bitmaps ("P1", "P4") have no maximum value.
    file.MaxValue = file.BitsPerPixel ? Number(reader) : 1;
    // For "P6\n640 480\n255\n" the tokens and their closing blanks take 3 + 4 + 4 + 4 characters,
    // so the samples start at byte 15.
    file.HeaderBytes = reader.Fetched;
    file.Shift = 0;
    // Looks for the highest bit set in the maximum and shifts it up to bit 7. A maximum of 15 has
    // bit 3 on top, so the shift is 4 and a sample of 15 becomes 240; from 128 upwards the shift
    // is 0.
    for (LONG k2 = 7; k2 >= 1; --k2)
        if ((file.MaxValue >> k2) != 0) {
            file.Shift = 7 - k2;
            break;
        }
    file.BytesPerPixel = (file.BitsPerPixel + 7) / 8;
    // The limits of 4 to 4096 a side also keep the arithmetic in PNMLoad small: the largest
    // two-byte colour file needs 4096 * 4096 * 3 * 2 bytes, about 100 million, which fits a LONG.
    file.Supported = file.BytesPerPixel > 0 && file.Width >= 4 && file.Width <= 4096 && file.Height >= 4 &&
                             file.Height <= 4096 && file.MaxValue >= 1 && file.MaxValue <= 65535
                         ? -1
                         : 0;
}

} // namespace

void PNMOpen_(PnmFile& file, const std::string& fileName) {
    Monitored("FF_PNM.PNMOpen_", [&] {
        PnmReader reader;
        OpenWith(file, reader, fileName);
    });
}

void PNMLoad(const std::string& fileName, Qimg& image) {
    Monitored("FF_PNM.PNMLoad", [&] {
        PnmFile file;
        PnmReader reader;
        OpenWith(file, reader, fileName);
        if (!file.Supported) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        _imgalloc_(image, file.Width, file.Height, "FF_PNM.PNMLoad.img", __LINE__, file.BitsPerPixel);
        const LONG samples = image.Size;
        if (!file.Ascii) {
            const LONG sampleBytes = file.MaxValue > 255 ? 2 : 1;
            // The reader has normally buffered some of the samples already, so the file position
            // must be set back to the end of the header.
            FSeek(file.Handle, file.HeaderBytes);
            if (sampleBytes == 1) {
                FRead(file.Handle, image.Pixels, samples);
                if (file.Shift)
                    for (LONG i = 0; i < samples; ++i)
                        image.Pixels[i] = static_cast<BYTE>(image.Pixels[i] << file.Shift);
            } else {
                // Two-byte samples are stored high byte first and need twice the space, so they
                // are read aside and scaled into the image one at a time.
                std::vector<BYTE> wide(static_cast<size_t>(samples) * 2);
                FRead(file.Handle, wide.data(), samples * 2);
                for (LONG i = 0; i < samples; ++i)
                    image.Pixels[i] = Sample8(file, GetBE16(&wide[2 * i]));
            }
        } else {
            // No seek here: the text samples follow on from the reader's current position, part of
            // them probably in its buffer.
            for (LONG i = 0; i < samples; ++i)
                image.Pixels[i] = Sample8(file, static_cast<DWORD>(Number(reader)));
        }
        if (image.BitsPerPixel == 8)
            PalGreyRamp(image.Palette);
        else
            ImgSwapRB(image, image);
        FClose(file.Handle);
    });
}

namespace {

// Carries the image and the text choice through the single context pointer that FFSaveReplacing
// passes on.
struct PnmSaveJob {
    const Qimg* Image;
    BOOL Ascii;
};

// Output through a 4096-byte buffer, written out whenever the next piece
// would not fit.
struct PnmWriter {
    LONG Handle;
    std::string Buffer;
    // The flush comes before the append, so the last piece always stays in the buffer and the user
    // must call Flush at the end.
    void Put(const std::string& piece) {
        if (Buffer.size() + piece.size() > static_cast<size_t>(kPnmBufferBytes))
            Flush();
        Buffer += piece;
    }
    void Flush() {
        if (!Buffer.empty())
            FWrite(Handle, Buffer.data(), static_cast<LONG>(Buffer.size()));
        Buffer.clear();
    }
};

void WritePnm(LONG handle, void* context) {
    const PnmSaveJob& job = *static_cast<PnmSaveJob*>(context);
    const Qimg& img = *job.Image;
    PnmWriter out{handle, {}};
    out.Put(job.Ascii ? "P3\n" : "P6\n");
    out.Put(std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n255\n");
    // Binary rows go straight to the file, past the buffer. Without this flush the header would be
    // written after the pixels.
    out.Flush();
    // Rows are taken as three bytes a pixel without padding whatever the image says, so the job
    // must hold a 24-bit image.
    const LONG rowBytes = img.Width * 3;
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    for (LONG y = 0; y < img.Height; ++y) {
        const BYTE* p = img.Pixels + static_cast<size_t>(y) * rowBytes;
        for (LONG x = 0; x < img.Width; ++x) {
            row[3 * x] = p[3 * x + 2];
            row[3 * x + 1] = p[3 * x + 1];
            row[3 * x + 2] = p[3 * x];
        }
        if (job.Ascii) {
            for (BYTE v : row)
                out.Put(std::to_string(v) + "\n");
        } else {
            FWrite(handle, row.data(), rowBytes);
        }
    }
    // Writes the last text samples still in the buffer; after binary output it is empty and
    // nothing happens.
    out.Flush();
}

} // namespace

void PNMSave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_PNM.PNMSave", [&] {
        FFInit(kFmtPNM, ffi, image, 1);
        PnmSaveJob job{ffi.Image, gPnmAscii ? -1 : 0};
        FFSaveReplacing(fileName, WritePnm, &job);
        FFDone(ffi);
    });
}

void PNMSetOptions(LONG flag) {
    gPnmAscii = flag;
}

void PNMInfo(const std::string& fileName, QffInfo& info) {
    PnmFile file;
    Monitored("FF_PNM.PNMInfo", [&] {
        // An unsupported file is still described: a "P4" bitmap is told with its size, 0 bits per
        // pixel and Supported at 0.
        PNMOpen_(file, fileName);
        info.FileSize = file.FileSize;
        info.Image.Width = file.Width;
        info.Image.Height = file.Height;
        info.Image.BytesPerPixel = file.BytesPerPixel;
        info.Image.BitsPerPixel = file.BytesPerPixel * 8;
        info.Image.FrameCount = 1;
        info.Image.CompressionName = file.Ascii ? "Ascii encoded" : "Binary encoded";
        info.Image.HasImage = file.Width > 0 ? -1 : 0;
        info.Image.Supported = file.Supported;
        FClose(file.Handle);
    });
}

void PNMSetSaveOpts(const QffSaveOpts& options) {
    // The unset mark must be stopped here, since PNMSetOptions stores whatever it gets and any
    // value other than 0 selects text.
    if (options.PreparedOption != kUnsetMark)
        PNMSetOptions(options.PreparedOption);
}

} // namespace framemill
