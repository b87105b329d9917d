// The compressor interface over the catalogue of codecs: open compressors
// are objects in the kernel's handle table that answer the compressor
// messages; compressors installed as driver procedures get the messages
// passed on unchanged.

#include "platform/mm/Icm.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/kernel/Handles.h"
#include "platform/mm/VideoCodecs.h"
#include "platform/mm/YuvToBgr.h"

namespace {

using kn::vidc::CodecEntry;
using kn::vidc::DibLayout;
using kn::vidc::UpperCode;

// Upper limit for the codec data that may follow a compressed format's header: 1,048,576 bytes.
// ReadCompressed refuses a larger biSize before anything is allocated or copied from it.
constexpr size_t kMaxExtradata = 1 << 20;

bool IsVideoType(DWORD type) {
    return UpperCode(type) == UpperCode(ICTYPE_VIDEO);
}

// ---------------------------------------------------------------------------
// Installed compressors: the catalogue less what was removed, and driver
// procedures.

struct FunctionDriver {
    // Kept as the installer spelled it. Comparisons put both sides through UpperCode, so codes
    // that differ only in case name the same driver.
    DWORD code;
    DRIVERPROC proc;
};

// Process-wide state behind ICInstall and ICRemove. The lock guards both containers and is not
// recursive, so no function that takes it may be called while it is held.
struct Installed {
    std::mutex lock;
    std::set<DWORD> removed; // upper-cased codes of catalogue entries
    std::vector<FunctionDriver> functions;
};

// A function-local static is built on first use and thread-safely, so it is ready even for calls
// made from other static initialisers.
Installed& TheInstalled() {
    static Installed installed;
    return installed;
}

bool IsRemoved(const CodecEntry& entry) {
    Installed& installed = TheInstalled();
    std::lock_guard<std::mutex> guard(installed.lock);
    return installed.removed.count(UpperCode(entry.code)) != 0;
}

// Copies the driver out instead of returning a pointer: once the lock is released, another thread
// may install or remove drivers and move the vector's elements.
bool FindFunction(DWORD code, FunctionDriver& driver) {
    Installed& installed = TheInstalled();
    std::lock_guard<std::mutex> guard(installed.lock);
    for (const FunctionDriver& f : installed.functions) {
        if (UpperCode(f.code) == UpperCode(code)) {
            driver = f;
            return true;
        }
    }
    return false;
}

// Widens byte by byte and cuts the text to capacity - 1 characters, so the result is terminated
// even when it is cut; capacity must be at least 1. The cast to unsigned char keeps a byte such as
// 0xE9 at 0x00E9 instead of sign-extending it.
void CopyWide(WCHAR* out, size_t capacity, const std::string& text) {
    size_t i = 0;
    for (; i + 1 < capacity && i < text.size(); ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

// Clears the structure first, so the unused ends of the text fields are zero. The name is cut to
// 15 characters, the description and driver to 127.
void FillInfo(const CodecEntry& entry, ICINFO& info) {
    std::memset(&info, 0, sizeof(info));
    info.dwSize = sizeof(ICINFO);
    info.fccType = ICTYPE_VIDEO;
    info.fccHandler = entry.code;
    info.dwFlags = entry.flags;
    info.dwVersion = 0x00010000;
    info.dwVersionICM = ICVERSION;
    CopyWide(info.szName, 16, entry.name);
    CopyWide(info.szDescription, 128, entry.description);
    CopyWide(info.szDriver, 128, "platform_mm");
}

// ---------------------------------------------------------------------------
// Open compressors.

class Compressor : public kn::KernelObject {
public:
    // Answers one compressor message; the meaning of dw1 and dw2 depends on msg. The handle is
    // passed in because the object does not store it.
    virtual LRESULT Message(HIC self, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) = 0;
    // ICClose calls this before it releases the handle. The default does nothing, since a
    // catalogue compressor frees its codec state in its destructor.
    virtual void Close(HIC self) { (void)self; }
};

// Forwards messages to an installed driver procedure. The procedure pointer is copied on opening,
// so reinstalling or removing the driver does not affect compressors that are already open.
class FunctionCompressor final : public Compressor {
public:
    FunctionCompressor(DRIVERPROC proc) : proc_(proc) {}

    // Sends DRV_OPEN with an ICOPEN that lives only for the duration of the call. The value the
    // procedure returns becomes the driver id passed with later messages; zero means it refused to
    // open.
    bool Open(HIC self, DWORD type, DWORD code, UINT mode) {
        ICOPEN open{};
        open.dwSize = sizeof(open);
        open.fccType = type;
        open.fccHandler = code;
        open.dwVersion = ICVERSION;
        open.dwFlags = mode;
        id_ = static_cast<DWORD_PTR>(
            proc_(0, reinterpret_cast<HDRVR>(self), DRV_OPEN, 0, reinterpret_cast<LPARAM>(&open)));
        return id_ != 0;
    }

    LRESULT Message(HIC self, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) override {
        return proc_(id_, reinterpret_cast<HDRVR>(self), msg, static_cast<LPARAM>(dw1),
                     static_cast<LPARAM>(dw2));
    }

    // DRV_CLOSE is sent from here and not from a destructor, so a driver instance is told of its
    // end only through ICClose.
    void Close(HIC self) override { proc_(id_, reinterpret_cast<HDRVR>(self), DRV_CLOSE, 0, 0); }

private:
    DRIVERPROC proc_;
    DWORD_PTR id_ = 0;
};

// A scaler context for the conversion, kept while its sizes and formats stay
// the same. It works in slices on as many threads as the machine has (up to
// eight): the pictures are the same as with one thread, only sooner.
SwsContext* ScalerFor(SwsContext* context, int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth,
                      int dstHeight, AVPixelFormat dstFormat) {
    // The flags are one of the compared options below, so a context made with other flags would
    // not be reused.
    constexpr int64_t kFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", srcWidth}, {"srch", srcHeight}, {"src_format", srcFormat}, {"dstw", dstWidth},
        {"dsth", dstHeight}, {"dst_format", dstFormat}, {"sws_flags", kFlags},
    };
    if (context) {
        bool same = true;
        // Reads each setting back from the context instead of keeping a copy beside it. One failed
        // read or one different value is enough to rebuild the context.
        for (const auto& [name, value] : options) {
            int64_t held = 0;
            same = same && av_opt_get_int(context, name, 0, &held) >= 0 && held == value;
        }
        if (same)
            return context;
        // The old context is gone from here on, even if building the new one fails. Callers must
        // therefore replace their pointer with the result, null included.
        sws_freeContext(context);
    }
    context = sws_alloc_context();
    if (!context)
        return nullptr;
    for (const auto& [name, value] : options)
        av_opt_set_int(context, name, value, 0);
    // hardware_concurrency may answer 0 when the count is unknown; the clamp turns that into 1
    // thread, and 16 cores into 8. The option has to be set before sws_init_context, which sets up
    // the threads.
    const unsigned cores = std::thread::hardware_concurrency();
    av_opt_set_int(context, "threads", std::clamp<unsigned>(cores, 1, 8), 0);
    if (sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

// Converts one picture between pixel formats (and sizes) through a kept
// scaler context.
bool Convert(SwsContext*& context, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
             const uint8_t* const srcData[4], const int srcLines[4], int dstWidth, int dstHeight,
             AVPixelFormat dstFormat, uint8_t* const dstData[4], const int dstLines[4]) {
    // The context is taken by reference and overwritten at once, because ScalerFor may have freed
    // the one passed in. After a failure it is null, and the next call starts afresh.
    context = ScalerFor(context, srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat);
    if (!context)
        return false;
    // The frames only lend the scaler the callers' pictures: their buffers
    // free nothing.
    auto lend = [](AVFrame* frame, int width, int height, AVPixelFormat format, const uint8_t* const data[4],
                   const int lines[4]) {
        frame->width = width;
        frame->height = height;
        frame->format = format;
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = const_cast<uint8_t*>(data[i]);
            frame->linesize[i] = lines[i];
        }
        // sws_scale_frame works on reference-counted frames, so each borrowed picture gets a
        // buffer reference. Its size of 1 is nominal: the planes are reached through data and
        // linesize.
        frame->buf[0] = av_buffer_create(frame->data[0], 1, [](void*, uint8_t*) {}, nullptr, 0);
        return frame->buf[0] != nullptr;
    };
    // Either allocation may fail. The chain below then stops before it touches a null frame, and
    // av_frame_free accepts null, so one exit serves every case.
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    bool ok = src && dst && lend(src, srcWidth, srcHeight, srcFormat, srcData, srcLines) &&
              lend(dst, dstWidth, dstHeight, dstFormat, dstData, dstLines) && sws_scale_frame(context, dst, src) >= 0;
    av_frame_free(&src);
    av_frame_free(&dst);
    return ok;
}

// Copies rows between two bitmaps of one layout but perhaps of opposite
// row order.
void CopyRows(const DibLayout& from, const BYTE* src, const DibLayout& to, BYTE* dst) {
    // With the same row order the whole picture is one block. Otherwise the rows are mirrored: in
    // a picture 240 rows high, row 0 of the target comes from row 239 of the source. The two
    // bitmaps must already have passed SameLayout.
    if (from.bottomUp == to.bottomUp) {
        std::memcpy(dst, src, from.size);
        return;
    }
    for (int y = 0; y < from.height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * to.stride,
                    src + static_cast<size_t>(from.height - 1 - y) * from.stride,
                    static_cast<size_t>(from.stride));
}

// Leaves out the row order on purpose: a top-down and a bottom-up bitmap of the same size and
// pixel format count as equal, and CopyRows deals with the difference.
bool SameLayout(const DibLayout& a, const DibLayout& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.format == b.format;
}

// A compressor backed by a catalogue entry. Message dispatches to a compression half and a
// decompression half, each with its own state and its own begin, frame and end messages. The mode
// given on opening decides which half may begin; queries are answered in any mode.
class CatalogueCompressor final : public Compressor {
public:
    CatalogueCompressor(const CodecEntry& entry, UINT mode) : entry_(entry), mode_(mode) {}

    ~CatalogueCompressor() override {
        EndCompress();
        EndDecompress();
    }

    LRESULT Message(HIC self, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) override {
        (void)self;
        // These are only casts. Messages such as ICM_GETINFO and ICM_COMPRESS give the same two
        // values other meanings, so neither pointer may be read before the switch has chosen the
        // message.
        auto* in = reinterpret_cast<LPBITMAPINFOHEADER>(dw1);
        auto* out = reinterpret_cast<LPBITMAPINFOHEADER>(dw2);
        switch (msg) {
        case ICM_GETINFO: {
            if (!dw1)
                return 0;
            ICINFO info;
            FillInfo(entry_, info);
            // Copies no more than the caller's size in dw2, so a caller with a shorter ICINFO gets
            // the leading part. The answer is the number of bytes written.
            const size_t bytes = std::min<size_t>(sizeof(info), static_cast<size_t>(dw2));
            std::memcpy(reinterpret_cast<void*>(dw1), &info, bytes);
            return static_cast<LRESULT>(bytes);
        }
        case ICM_ABOUT:
        case ICM_CONFIGURE:
            return ICERR_UNSUPPORTED; // nothing to show or configure
        case ICM_GETSTATE:
            // This is the size of the state in bytes, so a caller that asks first has nothing to
            // allocate or to save.
            return 0; // no state
        case ICM_SETSTATE:
            return 0;
        case ICM_GETDEFAULTQUALITY:
            if (!(entry_.flags & VIDCF_QUALITY) || !dw1)
                return ICERR_UNSUPPORTED;
            *reinterpret_cast<DWORD*>(dw1) = entry_.quality;
            return ICERR_OK;
        case ICM_GETDEFAULTKEYFRAMERATE:
            if (!dw1)
                return ICERR_BADPARAM;
            // A key frame rate is answered for codecs that build on earlier frames and for
            // uncompressed entries; the others decline.
            if (!(entry_.flags & VIDCF_TEMPORAL) && !entry_.uncompressed)
                return ICERR_UNSUPPORTED;
            *reinterpret_cast<DWORD*>(dw1) = entry_.keyFrameRate;
            return ICERR_OK;
        case ICM_COMPRESS_QUERY:
            return CompressQuery(in, out);
        case ICM_COMPRESS_GET_FORMAT:
            return CompressGetFormat(in, out);
        case ICM_COMPRESS_GET_SIZE:
            return CompressGetSize(in);
        case ICM_COMPRESS_BEGIN:
            return CompressBegin(in, out);
        case ICM_COMPRESS:
            return Compress(reinterpret_cast<ICCOMPRESS*>(dw1), static_cast<DWORD>(dw2));
        case ICM_COMPRESS_END:
            EndCompress();
            return ICERR_OK;
        case ICM_DECOMPRESS_QUERY:
            return DecompressQuery(in, out);
        case ICM_DECOMPRESS_GET_FORMAT:
            return DecompressGetFormat(in, out);
        case ICM_DECOMPRESS_BEGIN:
            return DecompressBegin(in, out);
        case ICM_DECOMPRESS:
            return Decompress(reinterpret_cast<ICDECOMPRESS*>(dw1), static_cast<DWORD>(dw2));
        case ICM_DECOMPRESS_END:
            EndDecompress();
            return ICERR_OK;
        default:
            return ICERR_UNSUPPORTED;
        }
    }

private:
    bool CompressMode() const { return mode_ == ICMODE_COMPRESS || mode_ == ICMODE_FASTCOMPRESS; }
    bool DecompressMode() const { return mode_ == ICMODE_DECOMPRESS || mode_ == ICMODE_FASTDECOMPRESS; }

    // ---- compression ----

    LRESULT CompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        DibLayout layout;
        if (!kn::vidc::ReadDib(in, layout, false))
            return ICERR_BADFORMAT;
        if (entry_.uncompressed) {
            DibLayout o;
            // Uncompressed entries do not convert while compressing, so the output must have the
            // same size, depth and pixel format as the input.
            if (out && (!kn::vidc::ReadDib(out, o, false) || !SameLayout(layout, o)))
                return ICERR_BADFORMAT;
            return ICERR_OK;
        }
        if (!entry_.encoder)
            return ICERR_BADFORMAT;
        // The catalogue entry alone does not settle it: the encoder is probed with this very size
        // and depth, and a failed probe makes the format unacceptable.
        if (!kn::vidc::ProbeEncoder(entry_, layout.width, layout.height, layout.bits).ok)
            return ICERR_BADFORMAT;
        if (out) {
            // The output may be given with either sign of height. Its code is compared without
            // regard to case, while its bit depth is not checked.
            const LONG height = out->biHeight < 0 ? -out->biHeight : out->biHeight;
            if (out->biSize < sizeof(BITMAPINFOHEADER) ||
                UpperCode(out->biCompression) != UpperCode(entry_.code) || out->biWidth != layout.width ||
                height != layout.height)
                return ICERR_BADFORMAT;
        }
        return ICERR_OK;
    }

    // Must agree with what WriteUncompressedFormat writes, since callers allocate by this number.
    // A plain 24-bit format takes 40 bytes, a 16-bit one with masks 40 + 12 = 52, and an 8-bit one
    // 40 + 1024 = 1064.
    static DWORD UncompressedFormatSize(const BITMAPINFOHEADER& in) {
        DWORD size = sizeof(BITMAPINFOHEADER);
        if (in.biBitCount == 8)
            size += 256 * sizeof(RGBQUAD);
        if (in.biCompression == BI_BITFIELDS)
            size += 3 * sizeof(DWORD);
        return size;
    }

    static void WriteUncompressedFormat(const BITMAPINFOHEADER& in, const DibLayout& layout,
                                        BITMAPINFOHEADER* out) {
        // Whatever follows the input header starts at its own biSize, which may be larger than the
        // plain header written to out.
        const BYTE* tail = reinterpret_cast<const BYTE*>(&in) + in.biSize;
        BITMAPINFOHEADER header = in;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biSizeImage = static_cast<DWORD>(layout.size);
        BYTE* p = reinterpret_cast<BYTE*>(out) + sizeof(BITMAPINFOHEADER);
        if (in.biCompression == BI_BITFIELDS) {
            std::memcpy(p, tail, 3 * sizeof(DWORD));
            p += 3 * sizeof(DWORD);
        }
        // Writes a full table of 256 colours and says so in biClrUsed, however many the input
        // declared, to match the size reported beforehand. Palette entries are packed as 0xRRGGBB:
        // 0x336699 becomes red 0x33, green 0x66 and blue 0x99.
        if (in.biBitCount == 8) {
            header.biClrUsed = 256;
            header.biClrImportant = 0;
            auto* table = reinterpret_cast<RGBQUAD*>(p);
            for (int i = 0; i < 256; ++i) {
                table[i].rgbRed = static_cast<BYTE>(layout.palette[i] >> 16);
                table[i].rgbGreen = static_cast<BYTE>(layout.palette[i] >> 8);
                table[i].rgbBlue = static_cast<BYTE>(layout.palette[i]);
                table[i].rgbReserved = 0;
            }
        }
        std::memcpy(out, &header, sizeof(header));
    }

    // With a null out the answer is the number of bytes the format needs; otherwise the format is
    // written and the answer is ICERR_OK. The caller must have provided that many bytes, as there
    // is no size to check against.
    LRESULT CompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
        DibLayout layout;
        if (!kn::vidc::ReadDib(in, layout, true))
            return ICERR_BADFORMAT;
        if (entry_.uncompressed) {
            if (!out)
                return static_cast<LRESULT>(UncompressedFormatSize(*in));
            WriteUncompressedFormat(*in, layout, out);
            return ICERR_OK;
        }
        if (!entry_.encoder)
            return ICERR_BADFORMAT;
        const kn::vidc::EncoderProbe probe =
            kn::vidc::ProbeEncoder(entry_, layout.width, layout.height, layout.bits);
        if (!probe.ok)
            return ICERR_BADFORMAT;
        // The encoder's extradata travels inside the format, counted in biSize: 10 bytes of it
        // give a biSize of 50. DecompressBegin takes the same bytes back from behind the header,
        // so both sides must keep this arrangement.
        const DWORD size = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + probe.extradata.size());
        if (!out)
            return static_cast<LRESULT>(size);
        BITMAPINFOHEADER header{};
        header.biSize = size;
        header.biWidth = layout.width;
        header.biHeight = layout.height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(probe.outputBits);
        header.biCompression = entry_.code;
        // Rounds the depth up to whole bytes per pixel. At 24 bits, (24 + 7) / 8 = 3, so 320 x 240
        // gives 230,400.
        header.biSizeImage = static_cast<DWORD>(layout.width) * layout.height * ((probe.outputBits + 7) / 8);
        std::memcpy(out, &header, sizeof(header));
        if (!probe.extradata.empty())
            std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(header), probe.extradata.data(),
                        probe.extradata.size());
        return ICERR_OK;
    }

    // The bound promised by ICM_COMPRESS_GET_SIZE and enforced again by Compress before it copies
    // a packet. For 320 x 240 it is 307,200 + 65,536 = 372,736 bytes. Lowering it in one place
    // only would let a packet outgrow the caller's buffer.
    static DWORD MaxCompressedSize(const DibLayout& layout) {
        return static_cast<DWORD>(layout.width) * layout.height * 4 + 65536;
    }

    LRESULT CompressGetSize(const BITMAPINFOHEADER* in) {
        DibLayout layout;
        if (!kn::vidc::ReadDib(in, layout, false))
            return 0;
        if (entry_.uncompressed)
            return static_cast<LRESULT>(layout.size);
        return static_cast<LRESULT>(MaxCompressedSize(layout));
    }

    LRESULT CompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!CompressMode())
            return ICERR_UNSUPPORTED;
        // ICERR_OK is zero, so any non-zero answer leaves here. The query comes before
        // EndCompress, so a refused format does not disturb a sequence that is already running.
        if (LRESULT result = CompressQuery(in, out))
            return result;
        EndCompress();
        kn::vidc::ReadDib(in, compressIn_, false);
        if (!entry_.uncompressed) {
            // The encoder itself is not opened yet: the quality and the frame size limit arrive
            // only with the first ICM_COMPRESS. The probe is kept because its pixel format is
            // needed then.
            probe_ = kn::vidc::ProbeEncoder(entry_, compressIn_.width, compressIn_.height, compressIn_.bits);
            frame_ = av_frame_alloc();
            packet_ = av_packet_alloc();
            if (!frame_ || !packet_) {
                EndCompress();
                return ICERR_MEMORY;
            }
        }
        compressing_ = true;
        return ICERR_OK;
    }

    LRESULT Compress(ICCOMPRESS* c, DWORD size) {
        if (!compressing_)
            return ICERR_UNSUPPORTED;
        if (!c || size < sizeof(ICCOMPRESS) || !c->lpbiInput || !c->lpInput || !c->lpbiOutput || !c->lpOutput)
            return ICERR_BADPARAM;
        DibLayout layout;
        // Each frame must match the layout given to CompressBegin, because frame_ and the encoder
        // are set up once for that size. The row order may differ, since the planes are worked out
        // from this frame's own header.
        if (!kn::vidc::ReadDib(c->lpbiInput, layout, true) || !SameLayout(layout, compressIn_))
            return ICERR_BADFORMAT;
        if (entry_.uncompressed) {
            std::memcpy(c->lpOutput, c->lpInput, layout.size);
            c->lpbiOutput->biSizeImage = static_cast<DWORD>(layout.size);
            if (c->lpdwFlags)
                *c->lpdwFlags = AVIIF_KEYFRAME;
            return ICERR_OK;
        }

        // First frame of the sequence: opens the encoder with this frame's quality and size limit,
        // and gives frame_ its picture memory. Later frames reuse both.
        if (!encoder_) {
            encoder_ = kn::vidc::OpenEncoder(entry_, layout.width, layout.height, probe_.format, c->dwQuality,
                                             c->dwFrameSize);
            if (!encoder_)
                return ICERR_INTERNAL;
            frame_->format = probe_.format;
            frame_->width = layout.width;
            frame_->height = layout.height;
            if (av_frame_get_buffer(frame_, 0) < 0)
                return ICERR_MEMORY;
        }
        // The encoder may still hold a reference to the previous picture. This gives frame_ a
        // private buffer in that case, so that the conversion below does not overwrite a picture
        // in use.
        if (av_frame_make_writable(frame_) < 0)
            return ICERR_MEMORY;
        uint8_t* data[4];
        int lines[4];
        kn::vidc::DibPlanes(layout, static_cast<BYTE*>(c->lpInput), data, lines);
        if (!Convert(scaler_, layout.width, layout.height, layout.format, data, lines, layout.width,
                     layout.height, probe_.format, frame_->data, frame_->linesize))
            return ICERR_INTERNAL;
        frame_->pts = c->lFrameNum;
        frame_->pict_type = (c->dwFlags & ICCOMPRESS_KEYFRAME) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        // Per-frame quality counts only for encoders that run on a quantiser scale; for the others
        // the field is left at 0.
        frame_->quality =
            (encoder_->flags & AV_CODEC_FLAG_QSCALE) ? kn::vidc::QualityLambda(entry_, c->dwQuality) : 0;
        const bool wantKey = (c->dwFlags & ICCOMPRESS_KEYFRAME) != 0;
        int received = EncodeFrame();
        // Some encoders choose their key frames themselves; a fresh encoder
        // starts with one.
        if (received == 0 && wantKey && !(packet_->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(packet_);
            avcodec_free_context(&encoder_);
            encoder_ = kn::vidc::OpenEncoder(entry_, layout.width, layout.height, probe_.format, c->dwQuality,
                                             c->dwFrameSize);
            if (!encoder_)
                return ICERR_INTERNAL;
            received = EncodeFrame();
        }
        // The encoder has taken the picture but has no packet ready. The call succeeds with a size
        // of 0 and no key frame flag, and Decompress treats such an empty frame as a repeat of the
        // previous one.
        if (received == AVERROR(EAGAIN)) {
            c->lpbiOutput->biSizeImage = 0;
            if (c->lpdwFlags)
                *c->lpdwFlags = 0;
            return ICERR_OK;
        }
        if (received < 0)
            return ICERR_INTERNAL;
        // An oversized packet is not cut short: nothing is copied and the caller gets
        // ICERR_BADSIZE. The packet is released in both cases, so the next frame starts with an
        // empty one.
        const bool fits = static_cast<DWORD>(packet_->size) <= MaxCompressedSize(layout);
        if (fits) {
            std::memcpy(c->lpOutput, packet_->data, static_cast<size_t>(packet_->size));
            c->lpbiOutput->biSizeImage = static_cast<DWORD>(packet_->size);
            if (c->lpdwFlags)
                *c->lpdwFlags = (packet_->flags & AV_PKT_FLAG_KEY) ? AVIIF_KEYFRAME : 0;
        }
        av_packet_unref(packet_);
        return fits ? ICERR_OK : ICERR_BADSIZE;
    }

    // Sends the prepared frame and takes the packet: 0, EAGAIN or an error.
    int EncodeFrame() {
        // Every send failure is turned into EINVAL. An EAGAIN passed on from here would look to
        // Compress like a frame merely held back, whereas it should mean that only when it comes
        // from the receiving side.
        if (avcodec_send_frame(encoder_, frame_) < 0)
            return AVERROR(EINVAL);
        return avcodec_receive_packet(encoder_, packet_);
    }

    // May be called at any time, also twice or after a half-finished begin: the FFmpeg calls
    // accept null. Those taking a pointer's address reset it themselves; sws_freeContext does not,
    // so scaler_ is cleared by hand.
    void EndCompress() {
        avcodec_free_context(&encoder_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        compressing_ = false;
    }

    // ---- decompression ----

    static bool ReadCompressed(const BITMAPINFOHEADER* in) {
        // Checks the header before its trailing bytes are used. Sides run from 1 to 16384; only
        // the height may be negative. At the largest size a 32-bit picture takes 16384 x 16384 x 4
        // = 1,073,741,824 bytes, which still fits the 32-bit size fields.
        if (!in || in->biSize < sizeof(BITMAPINFOHEADER) ||
            in->biSize > sizeof(BITMAPINFOHEADER) + kMaxExtradata)
            return false;
        const LONG height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
        return in->biWidth >= 1 && in->biWidth <= 16384 && height >= 1 && height <= 16384;
    }

    LRESULT DecompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        DibLayout source;
        // Uncompressed input has to be a bitmap whose layout can be read; for compressed input the
        // header's ranges are enough, and the codec data is left for the decoder to judge when it
        // is opened.
        if (entry_.uncompressed ? !kn::vidc::ReadDib(in, source, false) : !ReadCompressed(in))
            return ICERR_BADFORMAT;
        if (!entry_.uncompressed && !avcodec_find_decoder(entry_.decoder))
            return ICERR_BADFORMAT;
        // Without an output format the question is only whether the input can be decoded, which is
        // how ICLocate asks when its caller names no output.
        if (!out)
            return ICERR_OK;
        DibLayout target;
        if (!kn::vidc::ReadDib(out, target, false))
            return ICERR_BADFORMAT;
        // The output must have the picture's own size, in either row order; stretching is not
        // offered.
        const LONG height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
        if (target.width != in->biWidth || target.height != height)
            return ICERR_BADFORMAT;
        if (entry_.uncompressed && SameLayout(source, target))
            return ICERR_OK;
        // Conversion goes only to 16 bits or more, since no palette is made for the target. An
        // 8-bit output is accepted just above, when the uncompressed source already has that very
        // layout.
        return target.bits >= 16 ? ICERR_OK : ICERR_BADFORMAT;
    }

    // Uncompressed entries propose the input's own format; the codecs propose a bottom-up 24-bit
    // bitmap, whatever the row order of the source.
    LRESULT DecompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
        if (entry_.uncompressed) {
            DibLayout layout;
            if (!kn::vidc::ReadDib(in, layout, true))
                return ICERR_BADFORMAT;
            if (!out)
                return static_cast<LRESULT>(UncompressedFormatSize(*in));
            WriteUncompressedFormat(*in, layout, out);
            return ICERR_OK;
        }
        if (!ReadCompressed(in))
            return ICERR_BADFORMAT;
        if (!out)
            return sizeof(BITMAPINFOHEADER);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(header);
        header.biWidth = in->biWidth;
        header.biHeight = in->biHeight < 0 ? -in->biHeight : in->biHeight;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        // Rows are padded to a multiple of four bytes. A width of 321 needs 963 bytes: (7704 + 31)
        // / 32 = 241, times 4 gives 964.
        header.biSizeImage = static_cast<DWORD>(((header.biWidth * 24 + 31) / 32) * 4) * header.biHeight;
        std::memcpy(out, &header, sizeof(header));
        return ICERR_OK;
    }

    LRESULT DecompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
        if (!DecompressMode())
            return ICERR_UNSUPPORTED;
        if (!out)
            return ICERR_BADPARAM;
        // As in CompressBegin, the query comes first, so a refused format leaves a running
        // sequence alone. Failures further down come after EndDecompress and leave no sequence
        // running.
        if (LRESULT result = DecompressQuery(in, out))
            return result;
        EndDecompress();
        kn::vidc::ReadDib(out, decompressOut_, false);
        if (!entry_.uncompressed) {
            const AVCodec* codec = avcodec_find_decoder(entry_.decoder);
            decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
            decodedFrame_ = av_frame_alloc();
            decodePacket_ = av_packet_alloc();
            if (!decoder_ || !decodedFrame_ || !decodePacket_) {
                EndDecompress();
                return ICERR_MEMORY;
            }
            // The decoder has to know all this before avcodec_open2: some streams carry neither
            // their size nor their depth, and some decoders choose a variant by the codec tag.
            decoder_->width = in->biWidth;
            decoder_->height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
            decoder_->codec_tag = in->biCompression;
            decoder_->bits_per_coded_sample = in->biBitCount;
            // Each ICM_DECOMPRESS sends one packet and expects its picture back at once. Frame
            // threading would hold pictures back by several calls, so a single thread and the
            // low-delay flag are used.
            decoder_->thread_count = 1;
            decoder_->flags |= AV_CODEC_FLAG_LOW_DELAY;
            const size_t extra = in->biSize - sizeof(BITMAPINFOHEADER);
            const BYTE* tail = reinterpret_cast<const BYTE*>(in) + sizeof(BITMAPINFOHEADER);
            if (extra > 0) {
                // FFmpeg requires zeroed padding behind the extradata, as its readers may run past
                // the end. The memory belongs to the context from here on and is freed with it, so
                // it must come from FFmpeg's allocator.
                decoder_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!decoder_->extradata) {
                    EndDecompress();
                    return ICERR_MEMORY;
                }
                std::memcpy(decoder_->extradata, tail, extra);
                decoder_->extradata_size = static_cast<int>(extra);
            }
            // A palettised stream takes its colours from the format.
            if (in->biBitCount > 0 && in->biBitCount <= 8) {
                // Zero in biClrUsed means the full table for the depth, and larger counts are cut
                // to it: 4 bits with 0 or 300 colours gives 16. The caller must have that many
                // entries in memory behind the header.
                DWORD colours = in->biClrUsed;
                const DWORD most = 1u << in->biBitCount;
                if (colours == 0 || colours > most)
                    colours = most;
                const auto* table =
                    reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(in) + in->biSize);
                // Filled up to FFmpeg's fixed 256 entries because Decompress copies AVPALETTE_SIZE
                // bytes whatever the depth. The entries are opaque, with alpha 0xFF in the top
                // byte; those beyond the colours given stay 0.
                palette_.assign(AVPALETTE_COUNT, 0);
                for (DWORD i = 0; i < colours; ++i)
                    palette_[i] = 0xFF000000u | (static_cast<uint32_t>(table[i].rgbRed) << 16) |
                                  (static_cast<uint32_t>(table[i].rgbGreen) << 8) | table[i].rgbBlue;
            }
            if (avcodec_open2(decoder_, codec, nullptr) < 0) {
                EndDecompress();
                return ICERR_BADFORMAT;
            }
        }
        decompressing_ = true;
        return ICERR_OK;
    }

    LRESULT Decompress(ICDECOMPRESS* d, DWORD size) {
        if (!decompressing_)
            return ICERR_UNSUPPORTED;
        if (!d || size < sizeof(ICDECOMPRESS) || !d->lpbiInput || !d->lpbiOutput || !d->lpOutput)
            return ICERR_BADPARAM;
        DibLayout target;
        // The output must keep the layout given to DecompressBegin, apart from the row order,
        // which is read afresh here and shapes the plane pointers below.
        if (!kn::vidc::ReadDib(d->lpbiOutput, target, false) || !SameLayout(target, decompressOut_))
            return ICERR_BADFORMAT;
        auto* outBits = static_cast<BYTE*>(d->lpOutput);
        uint8_t* dstData[4];
        int dstLines[4];
        kn::vidc::DibPlanes(target, outBits, dstData, dstLines);

        if (entry_.uncompressed) {
            DibLayout source;
            if (!kn::vidc::ReadDib(d->lpbiInput, source, true) || !d->lpInput)
                return ICERR_BADFORMAT;
            // The frame is biSizeImage bytes: none repeats the previous
            // frame, fewer than a picture is refused.
            if (d->lpbiInput->biSizeImage == 0)
                return ICERR_OK;
            if (d->lpbiInput->biSizeImage < source.size)
                return ICERR_BADSIZE;
            if (SameLayout(source, target)) {
                CopyRows(source, static_cast<const BYTE*>(d->lpInput), target, outBits);
                return ICERR_OK;
            }
            uint8_t* srcData[4];
            int srcLines[4];
            kn::vidc::DibPlanes(source, static_cast<BYTE*>(d->lpInput), srcData, srcLines);
            return Convert(decodeScaler_, source.width, source.height, source.format, srcData, srcLines,
                           target.width, target.height, target.format, dstData, dstLines)
                       ? ICERR_OK
                       : ICERR_INTERNAL;
        }

        // On this path only biSizeImage is read from the input header; the rest of the format was
        // fixed by DecompressBegin.
        const DWORD bytes = d->lpbiInput->biSizeImage;
        if (bytes == 0 || !d->lpInput)
            return ICERR_OK; // an empty frame repeats the previous one
        // The caller's bytes are copied into a packet of FFmpeg's own, which adds the padding that
        // decoders may read beyond the data.
        if (av_new_packet(decodePacket_, static_cast<int>(bytes)) < 0)
            return ICERR_MEMORY;
        std::memcpy(decodePacket_->data, d->lpInput, bytes);
        // The palette goes along with the first packet after a begin. EndDecompress resets the
        // mark, so a new sequence sends its own palette again.
        if (!palette_.empty() && !paletteSent_) {
            uint8_t* side = av_packet_new_side_data(decodePacket_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
            if (side)
                std::memcpy(side, palette_.data(), AVPALETTE_SIZE);
            paletteSent_ = true;
        }
        const int sent = avcodec_send_packet(decoder_, decodePacket_);
        av_packet_unref(decodePacket_);
        if (sent < 0)
            return ICERR_ERROR;
        const int received = avcodec_receive_frame(decoder_, decodedFrame_);
        // The decoder needs more input before it can show a picture. The output is untouched, and
        // the caller is told not to draw instead of being given an error.
        if (received == AVERROR(EAGAIN))
            return ICERR_DONTDRAW;
        if (received < 0)
            return ICERR_ERROR;
        const auto decodedFormat = static_cast<AVPixelFormat>(decodedFrame_->format);
        bool ok = true;
        // Planar YUV to a 24- or 32-bit bitmap of the same size takes the
        // layer's own conversion (the scaler's pictures, sooner); the rest the
        // scaler.
        if (decodedFrame_->width == target.width && decodedFrame_->height == target.height &&
            toBgr_.Prepare(target.width, target.height, decodedFormat, target.format))
            toBgr_.Convert(decodedFrame_->data, decodedFrame_->linesize, dstData[0], dstLines[0]);
        else
            ok = Convert(decodeScaler_, decodedFrame_->width, decodedFrame_->height, decodedFormat,
                         decodedFrame_->data, decodedFrame_->linesize, target.width, target.height, target.format,
                         dstData, dstLines);
        // Hands the picture's buffers back to the decoder; by now the pixels are in the caller's
        // bitmap.
        av_frame_unref(decodedFrame_);
        return ok ? ICERR_OK : ICERR_ERROR;
    }

    void EndDecompress() {
        avcodec_free_context(&decoder_);
        av_frame_free(&decodedFrame_);
        if (!compressing_)
            av_packet_free(&decodePacket_);
        if (!compressing_) {
            sws_freeContext(decodeScaler_);
            decodeScaler_ = nullptr;
        }
        palette_.clear();
        paletteSent_ = false;
        decompressing_ = false;
    }

    // A reference, not a copy: the catalogue entry has to outlive every compressor opened on it.
    const CodecEntry& entry_;
    UINT mode_;

    // Set by CompressBegin as its last step and cleared by EndCompress; Compress refuses to work
    // without it, so it may rely on the members below being ready.
    bool compressing_ = false;
    DibLayout compressIn_;
    kn::vidc::EncoderProbe probe_;
    AVCodecContext* encoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;

    bool decompressing_ = false;
    DibLayout decompressOut_;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* decodedFrame_ = nullptr;
    AVPacket* decodePacket_ = nullptr;
    SwsContext* decodeScaler_ = nullptr;
    kn::vidc::YuvToBgr toBgr_;
    // Empty unless the compressed format has 1 to 8 bits per pixel, and this emptiness is what
    // tells Decompress that there is no palette to send.
    std::vector<uint32_t> palette_;
    bool paletteSent_ = false;
};

// Returns null for a null handle or one that is not an open compressor. The shared pointer keeps
// the object alive for the caller, even if another thread closes the handle meanwhile.
std::shared_ptr<Compressor> FindCompressor(HIC hic) {
    if (!hic)
        return nullptr;
    return kn::LookupHandleAs<Compressor>(reinterpret_cast<HANDLE>(hic));
}

// The listed compressors now installed, in order; function drivers last.
struct Listing {
    std::vector<const CodecEntry*> entries;
    std::vector<FunctionDriver> functions;
};

Listing CurrentListing() {
    Listing listing;
    // This loop must run before the lock is taken, because IsRemoved takes the same non-recursive
    // mutex for each entry.
    for (const CodecEntry* entry : kn::vidc::ListedEntries())
        if (!IsRemoved(*entry))
            listing.entries.push_back(entry);
    Installed& installed = TheInstalled();
    std::lock_guard<std::mutex> guard(installed.lock);
    listing.functions = installed.functions;
    return listing;
}

} // namespace

// Looks a compressor up by position or by code. A null lpicinfo makes it a plain test of
// existence.
BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* lpicinfo) {
    if (!IsVideoType(fccType))
        return FALSE;
    const CodecEntry* entry = nullptr;
    FunctionDriver driver{};
    bool function = false;
    // Four-character codes lie above this range, so smaller values are positions in the current
    // listing. With three entries and one function driver, 2 is the last entry, 3 the driver, and
    // 4 answers FALSE, which ends an enumeration.
    if (fccHandler < 0x10000) {
        const Listing listing = CurrentListing();
        if (fccHandler < listing.entries.size()) {
            entry = listing.entries[fccHandler];
        } else if (fccHandler - listing.entries.size() < listing.functions.size()) {
            driver = listing.functions[fccHandler - listing.entries.size()];
            function = true;
        } else {
            return FALSE;
        }
    } else if (FindFunction(fccHandler, driver)) {
        function = true;
    } else {
        entry = kn::vidc::FindEntry(fccHandler);
        if (!entry || IsRemoved(*entry))
            return FALSE;
    }
    if (lpicinfo) {
        if (function) {
            // A driver procedure is not asked about itself here, so only the size, type and code
            // are filled in and the texts stay empty.
            std::memset(lpicinfo, 0, sizeof(*lpicinfo));
            lpicinfo->dwSize = sizeof(ICINFO);
            lpicinfo->fccType = ICTYPE_VIDEO;
            lpicinfo->fccHandler = driver.code;
        } else {
            FillInfo(*entry, *lpicinfo);
        }
    }
    return TRUE;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode) {
    if (!IsVideoType(fccType))
        return nullptr;
    FunctionDriver driver{};
    if (FindFunction(fccHandler, driver)) {
        auto compressor = std::make_shared<FunctionCompressor>(driver.proc);
        // The handle must exist before DRV_OPEN, since the procedure receives it with that
        // message. If the driver refuses, the handle is released again and no DRV_CLOSE follows.
        HANDLE handle = kn::RegisterHandle(compressor);
        HIC hic = reinterpret_cast<HIC>(handle);
        if (!compressor->Open(hic, fccType, fccHandler, wMode)) {
            kn::ReleaseHandle(handle);
            return nullptr;
        }
        return hic;
    }
    const CodecEntry* entry = kn::vidc::FindEntry(fccHandler);
    if (!entry || IsRemoved(*entry))
        return nullptr;
    // Only catalogue entries have their mode checked here; a function driver was given it in
    // ICOPEN and decides for itself. Entries that can only decode are refused for compression,
    // while a missing decoder shows up later, in DecompressQuery.
    switch (wMode) {
    case ICMODE_QUERY:
        break;
    case ICMODE_COMPRESS:
    case ICMODE_FASTCOMPRESS:
        if (!entry->uncompressed && !entry->encoder)
            return nullptr;
        break;
    case ICMODE_DECOMPRESS:
    case ICMODE_FASTDECOMPRESS:
        break;
    default:
        return nullptr;
    }
    return reinterpret_cast<HIC>(kn::RegisterHandle(std::make_shared<CatalogueCompressor>(*entry, wMode)));
}

// The compressor is told first, while its handle is still valid, and then the handle is released.
// The object itself goes when the last shared pointer does, at the earliest when this function
// returns.
LRESULT ICClose(HIC hic) {
    auto compressor = FindCompressor(hic);
    if (!compressor)
        return ICERR_BADHANDLE;
    compressor->Close(hic);
    kn::ReleaseHandle(reinterpret_cast<HANDLE>(hic));
    return ICERR_OK;
}

// The common path for the messages of both kinds of compressor. An unknown or closed handle is
// answered with ICERR_BADHANDLE without reaching any compressor.
LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
    auto compressor = FindCompressor(hic);
    if (!compressor)
        return ICERR_BADHANDLE;
    return compressor->Message(hic, msg, dw1, dw2);
}

// Answers the number of bytes filled in, so 0 stands for a bad handle or a null pointer; the error
// code of ICSendMessage would read as a size.
LRESULT ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb) {
    if (!FindCompressor(hic) || !picinfo)
        return 0;
    return ICSendMessage(hic, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(picinfo), cb);
}

BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, LPSTR szDesc, UINT wFlags) {
    (void)szDesc;
    if (!IsVideoType(fccType))
        return FALSE;
    Installed& installed = TheInstalled();
    if (wFlags & ICINSTALL_FUNCTION) {
        auto proc = reinterpret_cast<DRIVERPROC>(lParam);
        if (!proc || fccHandler == 0)
            return FALSE;
        std::lock_guard<std::mutex> guard(installed.lock);
        for (FunctionDriver& f : installed.functions) {
            if (UpperCode(f.code) == UpperCode(fccHandler)) {
                // Installing a code again swaps the procedure and keeps the driver's position in
                // the listing.
                f.proc = proc;
                return TRUE;
            }
        }
        installed.functions.push_back(FunctionDriver{fccHandler, proc});
        return TRUE;
    }
    // Catalogue codecs are built in, so installing one only lifts an earlier ICRemove, and lParam
    // is not looked at. It also answers TRUE when the entry had not been removed. Uncompressed
    // entries can be neither installed nor removed.
    if (wFlags & ICINSTALL_DRIVER) {
        const CodecEntry* entry = kn::vidc::FindEntry(fccHandler);
        if (!entry || entry->uncompressed)
            return FALSE;
        std::lock_guard<std::mutex> guard(installed.lock);
        installed.removed.erase(UpperCode(entry->code));
        return TRUE;
    }
    return FALSE;
}

BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT wFlags) {
    (void)wFlags;
    if (!IsVideoType(fccType))
        return FALSE;
    Installed& installed = TheInstalled();
    {
        std::lock_guard<std::mutex> guard(installed.lock);
        // A function driver goes first. If it covered a catalogue entry with the same code, that
        // entry becomes reachable again, and a second ICRemove is needed to hide it too.
        for (auto it = installed.functions.begin(); it != installed.functions.end(); ++it) {
            if (UpperCode(it->code) == UpperCode(fccHandler)) {
                installed.functions.erase(it);
                return TRUE;
            }
        }
    }
    const CodecEntry* entry = kn::vidc::FindEntry(fccHandler);
    if (!entry || entry->uncompressed)
        return FALSE;
    std::lock_guard<std::mutex> guard(installed.lock);
    installed.removed.insert(UpperCode(entry->code));
    return TRUE;
}

// Packs the arguments into an ICCOMPRESS for the one message. Catalogue compressors do not read
// lpckid or the previous picture; they are passed on for function drivers, which may.
DWORD ICCompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiOutput, LPVOID lpData,
                 LPBITMAPINFOHEADER lpbiInput, LPVOID lpBits, LPDWORD lpckid, LPDWORD lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, LPBITMAPINFOHEADER lpbiPrev,
                 LPVOID lpPrev) {
    ICCOMPRESS c;
    c.dwFlags = dwFlags;
    c.lpbiOutput = lpbiOutput;
    c.lpOutput = lpData;
    c.lpbiInput = lpbiInput;
    c.lpInput = lpBits;
    c.lpckid = lpckid;
    c.lpdwFlags = lpdwFlags;
    c.lFrameNum = lFrameNum;
    c.dwFrameSize = dwFrameSize;
    c.dwQuality = dwQuality;
    c.lpbiPrev = lpbiPrev;
    c.lpPrev = lpPrev;
    return static_cast<DWORD>(ICSendMessage(hic, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&c), sizeof(c)));
}

DWORD ICDecompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiFormat, LPVOID lpData,
                   LPBITMAPINFOHEADER lpbi, LPVOID lpBits) {
    ICDECOMPRESS d;
    d.dwFlags = dwFlags;
    d.lpbiInput = lpbiFormat;
    d.lpInput = lpData;
    d.lpbiOutput = lpbi;
    d.lpOutput = lpBits;
    d.ckid = 0;
    return static_cast<DWORD>(ICSendMessage(hic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&d), sizeof(d)));
}

// Finds a compressor that accepts the formats and returns it open, so the caller must close it. It
// tries the handler asked for, then, for decompression, the one named by the input format, then
// everything installed, and stops at the first that agrees.
HIC ICLocate(DWORD fccType, DWORD fccHandler, LPBITMAPINFOHEADER lpbiIn, LPBITMAPINFOHEADER lpbiOut, WORD wFlags) {
    if (!IsVideoType(fccType) || !lpbiIn)
        return nullptr;
    UINT message = 0;
    switch (wFlags) {
    case ICMODE_DECOMPRESS:
    case ICMODE_FASTDECOMPRESS:
        message = ICM_DECOMPRESS_QUERY;
        break;
    case ICMODE_COMPRESS:
    case ICMODE_FASTCOMPRESS:
        message = ICM_COMPRESS_QUERY;
        break;
    default:
        return nullptr; // drawing and other modes: no compressor offers them
    }
    auto tryOne = [&](DWORD handler) -> HIC {
        HIC hic = ICOpen(fccType, handler, wFlags);
        if (!hic)
            return nullptr;
        // Being able to open is not enough: the compressor must also accept these formats. One
        // that declines is closed at once, so no handle is left behind by the search.
        if (ICSendMessage(hic, message, reinterpret_cast<DWORD_PTR>(lpbiIn), reinterpret_cast<DWORD_PTR>(lpbiOut)) ==
            ICERR_OK)
            return hic;
        ICClose(hic);
        return nullptr;
    };
    if (fccHandler >= 0x10000)
        if (HIC hic = tryOne(fccHandler))
            return hic;
    // Small values of biCompression, such as BI_RGB, are no four-character codes and name no
    // handler, so such formats go on to the general search.
    if (message == ICM_DECOMPRESS_QUERY && lpbiIn->biCompression >= 0x10000)
        if (HIC hic = tryOne(lpbiIn->biCompression))
            return hic;
    ICINFO info{};
    // Walks the positions until ICInfo answers FALSE, catalogue entries before function drivers. A
    // handler already tried above may be asked once more, which costs time but does not change the
    // result.
    for (DWORD i = 0; ICInfo(fccType, i, &info); ++i)
        if (HIC hic = tryOne(info.fccHandler))
            return hic;
    return nullptr;
}
