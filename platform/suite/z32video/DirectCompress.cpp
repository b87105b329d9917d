// Direct compression: frames compressed one by one with the compressor an
// AVI settings block names, without a file. The compressed frame handed out
// is a BITMAPINFOHEADER of the compressor's output format followed by
// biSizeImage bytes, owned by the handle until the next call.

#include <cstring>
#include <memory>
#include <vector>

#include "platform/mm/AviFile.h"
#include "platform/mm/Icm.h"
#include "platform/suite/z32video/Format.h"

using namespace z32video;

namespace {

// Uncompressed video may be named by this code as well as by zero; Begin treats both as a plain
// copy.
constexpr DWORD kDib = mmioFOURCC('D', 'I', 'B', ' ');

// One compression run, made by Begin, advanced by each compressed frame and deleted by End. A null
// hic means frames are copied unchanged; otherwise the destructor ends the sequence before closing
// the compressor.
struct Compressor {
    HIC hic = nullptr;
    DWORD quality = ICQUALITY_DEFAULT;
    DWORD keyEvery = 0;
    LONG frame = 0;
    std::vector<BYTE> input;  // the frames' format (header and colour table)
    std::vector<BYTE> output; // the compressed frames' format
    std::vector<BYTE> result; // header and bytes of the last frame
    size_t most = 0;          // the largest compressed frame
    ~Compressor() {
        if (hic) {
            ICCompressEnd(hic);
            ICClose(hic);
        }
    }
};

// Bytes of a frame's header and colour table.
size_t HeaderBytes(const BITMAPINFOHEADER* h) {
    // A palette may be left implicit: an 8-bit frame with biClrUsed 0 has 256 colours, so a
    // 40-byte header gives 40 + 1024 = 1064 bytes. A 24-bit frame with biClrUsed 0 has no table.
    size_t colours = h->biClrUsed;
    if (colours == 0 && h->biBitCount <= 8)
        colours = size_t{1} << h->biBitCount;
    return h->biSize + colours * 4;
}

size_t PictureBytes(const BITMAPINFOHEADER* h) {
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, rounded up to 4
    // words, or 16 bytes.
    const size_t stride = ((static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
    // A negative height marks a top-down bitmap; its size is the same.
    const LONG height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    return stride * static_cast<size_t>(height);
}

// These limits keep the later arithmetic in range: the largest picture, 16384 by 16384 at 32 bits,
// takes 2^30 bytes and fits a DWORD, and header plus colours stay within 2048 bytes.
bool UsableFrame(const BITMAPINFOHEADER* h) {
    return h && h->biSize >= sizeof(BITMAPINFOHEADER) && h->biSize <= 1024 && h->biWidth > 0 &&
           h->biWidth <= 16384 && h->biHeight != 0 && h->biHeight >= -16384 && h->biHeight <= 16384 &&
           (h->biBitCount == 8 || h->biBitCount == 16 || h->biBitCount == 24 || h->biBitCount == 32) &&
           h->biCompression == BI_RGB && h->biClrUsed <= 256;
}

} // namespace

int zVideoDirectCompressVideoBegin(int nFormat, const void* settings, LPBITMAPINFOHEADER frame,
                                   void** handle) {
    if (!handle)
        return Fail(3200, 1201);
    *handle = nullptr;
    // The lock covers the format lookup below and stays held while the compressor is opened.
    std::lock_guard<std::recursive_mutex> guard(LibraryLock());
    Format* format = FormatAt(nFormat);
    if (!format || format->Identifier() != VIO_ID_AVI)
        return Fail(4030, 1202);
    if (!UsableFrame(frame))
        return Fail(3200, 1203);
    auto c = std::make_unique<Compressor>();
    DWORD fourcc = kDib;
    if (settings) {
        // The 12-byte head (identifier, size of the part, 0), then the part:
        // code, quality, key-frame distance.
        DWORD head[3];
        // Copied out rather than cast, as the caller's block need not be aligned. The part must
        // hold at least its three DWORDs.
        std::memcpy(head, settings, sizeof head);
        if (head[0] != VIO_ID_AVI || head[1] < 12)
            return Fail(3200, 1204);
        const BYTE* part = static_cast<const BYTE*>(settings) + 12;
        std::memcpy(&fourcc, part, 4);
        std::memcpy(&c->quality, part + 4, 4);
        std::memcpy(&c->keyEvery, part + 8, 4);
    }
    // ICQUALITY_DEFAULT lies above ICQUALITY_HIGH as an unsigned value, so it is excluded before
    // the range test.
    if (c->quality != ICQUALITY_DEFAULT && c->quality > ICQUALITY_HIGH)
        c->quality = ICQUALITY_DEFAULT;
    const size_t headerBytes = HeaderBytes(frame);
    // The format is copied, so the caller's frame need not outlive this call.
    c->input.assign(reinterpret_cast<const BYTE*>(frame), reinterpret_cast<const BYTE*>(frame) + headerBytes);
    auto* in = reinterpret_cast<BITMAPINFOHEADER*>(c->input.data());
    // biSizeImage may be 0 in an uncompressed header, so it is computed here; the plain copy later
    // relies on it.
    in->biSizeImage = static_cast<DWORD>(PictureBytes(frame));
    if (fourcc == 0 || fourcc == kDib || fourcc == BI_RGB) {
        // Uncompressed: frames pass as they are.
        c->output = c->input;
        c->most = in->biSizeImage;
    } else {
        c->hic = ICOpen(ICTYPE_VIDEO, fourcc, ICMODE_COMPRESS);
        if (!c->hic)
            return Fail(4031, 1205);
        const DWORD formatSize = ICCompressGetFormatSize(c->hic, in);
        if (formatSize < sizeof(BITMAPINFOHEADER) || formatSize > (1u << 20))
            return Fail(4031, 1206);
        c->output.assign(formatSize, 0);
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(c->output.data());
        if (ICCompressGetFormat(c->hic, in, out) != ICERR_OK ||
            ICCompressBegin(c->hic, in, out) != ICERR_OK) {
            // Closed here and cleared, because the destructor would otherwise end a sequence that
            // never began.
            ICClose(c->hic);
            c->hic = nullptr;
            return Fail(4031, 1207);
        }
        c->most = std::max<size_t>(ICCompressGetSize(c->hic, in, out), 1024);
    }
    // Allocated once for header and largest frame, so every call returns the same address and
    // overwrites the previous frame.
    c->result.assign(c->output.size() + c->most, 0);
    *handle = c.release();
    return 1;
}

// Works on the handle alone and takes no library lock. It changes the handle's buffer and counter,
// so calls on one handle must not overlap.
int zVideoDirectCompressVideo(int, LPBITMAPINFOHEADER frame, LPBITMAPINFOHEADER* compressed, void* handle) {
    if (compressed)
        *compressed = nullptr;
    auto* c = static_cast<Compressor*>(handle);
    if (!c || !compressed || !frame)
        return Fail(3200, 1211);
    const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(c->input.data());
    // The compressor was prepared for one format; size, depth and orientation must stay the same
    // for the whole run.
    if (frame->biWidth != in->biWidth || frame->biHeight != in->biHeight ||
        frame->biBitCount != in->biBitCount || frame->biCompression != BI_RGB)
        return Fail(3200, 1212);
    // The offset comes from this frame's own header, whose colour table may differ in length from
    // the first one's.
    const BYTE* bits = reinterpret_cast<const BYTE*>(frame) + HeaderBytes(frame);
    BYTE* out = c->result.data();
    const size_t headerBytes = c->output.size();
    // The header is restored for each frame, because compressing writes the frame's actual size
    // into it.
    std::memcpy(out, c->output.data(), headerBytes);
    auto* outHeader = reinterpret_cast<BITMAPINFOHEADER*>(out);
    if (!c->hic) {
        std::memcpy(out + headerBytes, bits, in->biSizeImage);
        outHeader->biSizeImage = in->biSizeImage;
    } else {
        // With keyEvery 15, frames 0, 15 and 30 are key frames; with 0 only the first is.
        const bool key = c->frame == 0 || (c->keyEvery > 0 && c->frame % static_cast<LONG>(c->keyEvery) == 0);
        DWORD chunkId = 0, made = 0;
        if (ICCompress(c->hic, key ? ICCOMPRESS_KEYFRAME : 0, outHeader, out + headerBytes,
                       const_cast<BITMAPINFOHEADER*>(in), const_cast<BYTE*>(bits), &chunkId, &made, c->frame,
                       0, c->quality, nullptr, nullptr) != ICERR_OK ||
            outHeader->biSizeImage > c->most)
            return Fail(4031, 1213);
    }
    // Counted only on success, so if the first frame fails the next attempt is still made as a key
    // frame.
    ++c->frame;
    *compressed = outHeader;
    return 1;
}

int zVideoDirectCompressVideoEnd(int, void* handle) {
    if (!handle)
        return Fail(3200, 1221);
    // This also frees the result buffer, so the last compressed frame handed out ends here.
    delete static_cast<Compressor*>(handle);
    return 1;
}
