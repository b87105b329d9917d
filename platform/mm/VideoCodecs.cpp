// The catalogue of video codecs behind the compressor interface, and the
// bitmap layouts and encoder settings the compressors share.

#include "platform/mm/VideoCodecs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/mm/Icm.h"
#include "platform/mm/Libav.h"

namespace kn::vidc {

namespace {

// Answers which codec a four-character code opens, reads uncompressed bitmap headers, and finds
// out how an encoder can be fed. The catalogue is built once, on first use: a fixed table of
// encoders comes first, then one decode-only entry per remaining codec that has a RIFF code.
// FindEntry searches that list without a lock and adds further codes to a locked side map. ReadDib
// fills a DibLayout, which DibPlanes turns into plane pointers. ProbeEncoder tries an entry's
// pixel formats through OpenEncoder and caches the outcome.
constexpr DWORD Code(const char (&text)[5]) {
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

CodecEntry MakeEncoderEntry(const char (&code)[5], std::vector<DWORD> aliases, const char* name,
                            const char* description, const char* encoder, AVCodecID decoder, DWORD flags,
                            DWORD keyFrameRate, DWORD quality, int outputBits) {
    CodecEntry entry;
    entry.code = Code(code);
    entry.aliases = std::move(aliases);
    entry.name = name;
    entry.description = description;
    entry.encoder = encoder;
    entry.decoder = decoder;
    entry.flags = flags;
    entry.keyFrameRate = keyFrameRate;
    entry.quality = quality;
    entry.outputBits = outputBits;
    return entry;
}

// Turns null into an empty string and truncates by bytes, which keeps names and descriptions
// within the limits stated at CodecEntry.
std::string Cut(const char* text, size_t length) {
    std::string s = text ? text : "";
    if (s.size() > length)
        s.resize(length);
    return s;
}

// entries, listed and uncompressed do not change after the constructor, so they are read without
// the lock; extra grows later and needs it. Entries sit behind unique_ptr, so pointers already
// handed out stay valid while the containers grow.
struct Catalogue {
    std::vector<std::unique_ptr<CodecEntry>> entries; // listed, in order
    std::vector<const CodecEntry*> listed;
    CodecEntry uncompressed;
    std::mutex lock;
    std::map<DWORD, std::unique_ptr<CodecEntry>> extra; // decode-only entries opened by another code

    Catalogue() {
        const DWORD mpeg4Flags = VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH;
        const CodecEntry encoders[] = {
            MakeEncoderEntry("cvid", {}, "Cinepak", "Cinepak Codec", "cinepak", AV_CODEC_ID_CINEPAK,
                             VIDCF_TEMPORAL, 15, 10000, 24),
            MakeEncoderEntry("msvc", {Code("CRAM"), Code("WHAM")}, "Video 1", "Video 1 Codec (16-bit)",
                             "msvideo1", AV_CODEC_ID_MSVIDEO1, VIDCF_TEMPORAL, 15, 10000, 16),
            MakeEncoderEntry("MJPG", {}, "Motion JPEG", "Motion JPEG Codec", "mjpeg", AV_CODEC_ID_MJPEG,
                             VIDCF_QUALITY, 1, 8500, 24),
            MakeEncoderEntry("mp42", {}, "MPEG-4 V2", "MPEG-4 Video Codec V2", "msmpeg4v2",
                             AV_CODEC_ID_MSMPEG4V2, mpeg4Flags, 250, 7500, 24),
            MakeEncoderEntry("DIV3", {Code("MP43")}, "MPEG-4 V3", "MPEG-4 Video Codec V3", "msmpeg4",
                             AV_CODEC_ID_MSMPEG4V3, mpeg4Flags, 250, 7500, 24),
            MakeEncoderEntry("XVID", {}, "MPEG-4 XVID", "MPEG-4 Part 2 Video Codec (XVID)", "mpeg4",
                             AV_CODEC_ID_MPEG4, mpeg4Flags, 250, 7500, 24),
            MakeEncoderEntry("DX50", {}, "MPEG-4 DX50", "MPEG-4 Part 2 Video Codec (DX50)", "mpeg4",
                             AV_CODEC_ID_MPEG4, mpeg4Flags, 250, 7500, 24),
            MakeEncoderEntry("FMP4", {}, "MPEG-4 FMP4", "MPEG-4 Part 2 Video Codec (FMP4)", "mpeg4",
                             AV_CODEC_ID_MPEG4, mpeg4Flags, 250, 7500, 24),
            MakeEncoderEntry("dvsd", {}, "DV", "DV Video Codec (dvsd)", "dvvideo", AV_CODEC_ID_DVVIDEO, 0, 1,
                             10000, 24),
            MakeEncoderEntry("HFYU", {}, "HuffYUV", "HuffYUV Lossless Codec", "huffyuv", AV_CODEC_ID_HUFFYUV,
                             0, 1, 10000, 24),
            MakeEncoderEntry("FFV1", {}, "FFV1", "FFV1 Lossless Codec", "ffv1", AV_CODEC_ID_FFV1, 0, 1, 10000,
                             24),
        };
        // Raw video counts as covered from the start, so the decoder loop below lists no entry for
        // it.
        std::set<int> covered = {AV_CODEC_ID_RAWVIDEO};
        for (const CodecEntry& e : encoders) {
            // An encoder missing from this build still decodes.
            CodecEntry entry = e;
            // A null encoder is what ProbeEncoder and OpenEncoder test to refuse compression.
            if (!avcodec_find_encoder_by_name(entry.encoder))
                entry.encoder = nullptr;
            if (!entry.encoder && !avcodec_find_decoder(entry.decoder))
                continue;
            // Records the decoder, not the code. XVID, DX50 and FMP4 share one decoder and all
            // stay, because this loop does not consult the set; the next loop then adds no further
            // MPEG-4 entry.
            covered.insert(entry.decoder);
            entries.push_back(std::make_unique<CodecEntry>(entry));
        }

        // One decode-only entry for every other codec that can be decoded,
        // under its usual code.
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        void* it = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&it)) {
            if (codec->type != AVMEDIA_TYPE_VIDEO || !av_codec_is_decoder(codec) || covered.count(codec->id))
                continue;
            const unsigned tag = av_codec_get_tag(tags, codec->id);
            // Without a RIFF code there is nothing an AVI file or a caller could name the codec
            // by.
            if (!tag)
                continue;
            // One codec can have several decoders, such as hardware wrappers. The name is taken
            // from libavcodec's default choice, and covering the id keeps the others from adding a
            // second entry.
            const AVCodec* native = avcodec_find_decoder(codec->id);
            covered.insert(codec->id);
            entries.push_back(MakeDecodeOnly(tag, native ? native : codec));
        }
        for (const auto& entry : entries)
            listed.push_back(entry.get());

        uncompressed.code = Code("DIB ");
        // 0 is BI_RGB, the compression value of a plain bitmap. FindEntry tests for it before it
        // looks at the aliases.
        uncompressed.aliases = {Code("RAW "), Code("RGB "), 0};
        uncompressed.name = "Uncompressed";
        uncompressed.description = "Full Frames (Uncompressed)";
        uncompressed.keyFrameRate = 1;
        uncompressed.outputBits = 0;
        uncompressed.uncompressed = true;
    }

    // Leaves encoder null and flags, key frame rate and quality at 0. FindEntry uses it too, with
    // the code it was asked for instead of the usual one.
    static std::unique_ptr<CodecEntry> MakeDecodeOnly(DWORD code, const AVCodec* codec) {
        auto entry = std::make_unique<CodecEntry>();
        entry->code = code;
        entry->name = Cut(codec->name, 15);
        entry->description = Cut(codec->long_name ? codec->long_name : codec->name, 127);
        entry->decoder = codec->id;
        return entry;
    }
};

// The local static is built once even when several threads arrive together. The log call comes
// first so that it also precedes the codec searches in the constructor.
Catalogue& TheCatalogue() {
    kn::mm::QuietLibavLog();
    static Catalogue catalogue;
    return catalogue;
}

bool SameCode(DWORD a, DWORD b) {
    return UpperCode(a) == UpperCode(b);
}

// A code that names a raw pixel layout of its own (packed or planar YUV as
// capture cards write it); the raw decoder reads the layout from the code.
bool IsRawPixelCode(DWORD code) {
    for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d)) {
        if (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL))
            continue;
        // Compared as it stands, case included.
        if (avcodec_pix_fmt_to_codec_tag(av_pix_fmt_desc_get_id(d)) == code)
            return true;
    }
    return false;
}

} // namespace

// Works on one byte at a time, lowest first: "cvid" is 0x64697663 and becomes 0x44495643, "CVID".
// The unsigned char matters, since toupper must not be given a negative value.
DWORD UpperCode(DWORD code) {
    DWORD result = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        result |= static_cast<DWORD>(std::toupper(c)) << (8 * i);
    }
    return result;
}

const std::vector<const CodecEntry*>& ListedEntries() {
    return TheCatalogue().listed;
}

// The search order decides which entry wins: uncompressed, then the list in its order, then codes
// opened earlier, then libavformat's table. The result belongs to the catalogue and must not be
// freed.
const CodecEntry* FindEntry(DWORD code) {
    Catalogue& catalogue = TheCatalogue();
    if (code == 0 || SameCode(code, catalogue.uncompressed.code))
        return &catalogue.uncompressed;
    for (DWORD alias : catalogue.uncompressed.aliases)
        if (alias != 0 && SameCode(code, alias))
            return &catalogue.uncompressed;
    for (const CodecEntry* entry : catalogue.listed) {
        if (SameCode(code, entry->code))
            return entry;
        for (DWORD alias : entry->aliases)
            if (SameCode(code, alias))
                return entry;
    }

    // Held from the lookup to the insertion, so two threads asking for the same new code get the
    // same entry. The key is the exact code, so spellings that differ in case can have entries of
    // their own here.
    std::lock_guard<std::mutex> guard(catalogue.lock);
    auto found = catalogue.extra.find(code);
    if (found != catalogue.extra.end())
        return found->second.get();
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tags, code);
    if (id == AV_CODEC_ID_NONE)
        id = av_codec_get_id(tags, UpperCode(code));
    // Raw video is accepted only for codes that carry their own pixel layout; for others the code
    // would not tell the decoder how to read the data.
    if (id == AV_CODEC_ID_NONE || (id == AV_CODEC_ID_RAWVIDEO && !IsRawPixelCode(code)))
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return nullptr;
    auto entry = Catalogue::MakeDecodeOnly(code, codec);
    // Taken before the move below, which leaves entry empty. The object itself stays where it is,
    // and extra is never erased from.
    const CodecEntry* result = entry.get();
    catalogue.extra.emplace(code, std::move(entry));
    return result;
}

// ---------------------------------------------------------------------------
// Bitmaps

bool ReadDib(const BITMAPINFOHEADER* header, DibLayout& layout, bool readPalette) {
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER))
        return false;
    const LONG width = header->biWidth;
    const LONG height = header->biHeight;
    // The limits also keep later arithmetic in range: negating the height cannot overflow, and the
    // widest row, 16384 pixels of 32 bits, is 65536 bytes.
    if (width < 1 || width > 16384 || height == 0 || height < -16384 || height > 16384)
        return false;
    // Clears what an earlier bitmap left, the palette included. A refusal further down leaves the
    // layout partly filled, so it is to be used only after true.
    layout = DibLayout{};
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.bottomUp = height > 0;
    layout.bits = header->biBitCount;
    const DWORD compression = header->biCompression;
    // Points just behind the header. It is followed only for BI_BITFIELDS, so a BI_RGB bitmap
    // needs no masks there.
    const DWORD* masks =
        reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
    switch (layout.bits) {
    case 8:
        if (compression != BI_RGB)
            return false;
        layout.format = AV_PIX_FMT_PAL8;
        break;
    case 16:
        if (compression == BI_RGB) {
            // Without masks, 16 bits means 5-5-5 by the bitmap convention, not 5-6-5.
            layout.format = AV_PIX_FMT_RGB555LE;
        } else if (compression == BI_BITFIELDS) {
            if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
                layout.format = AV_PIX_FMT_RGB565LE;
            else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
                layout.format = AV_PIX_FMT_RGB555LE;
            else
                return false;
        } else {
            return false;
        }
        break;
    case 24:
        if (compression != BI_RGB)
            return false;
        layout.format = AV_PIX_FMT_BGR24;
        break;
    case 32:
        if (compression == BI_BITFIELDS) {
            if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF)
                return false;
        } else if (compression != BI_RGB) {
            return false;
        }
        layout.format = AV_PIX_FMT_BGR0;
        break;
    default:
        return false;
    }
    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // is 4, so the stride is 16 bytes.
    layout.stride = ((layout.width * layout.bits + 31) / 32) * 4;
    layout.size = static_cast<size_t>(layout.stride) * layout.height;
    if (layout.bits == 8 && readPalette) {
        // 0 stands for a full table. Larger counts are cut to the 256 places of palette; with a
        // smaller count the remaining places stay 0.
        DWORD colours = header->biClrUsed;
        if (colours == 0 || colours > 256)
            colours = 256;
        const RGBQUAD* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
        for (DWORD i = 0; i < colours; ++i)
            layout.palette[i] = 0xFF000000u | (static_cast<uint32_t>(table[i].rgbRed) << 16) |
                                (static_cast<uint32_t>(table[i].rgbGreen) << 8) | table[i].rgbBlue;
    }
    return true;
}

void DibPlanes(const DibLayout& layout, BYTE* bits, uint8_t* data[4], int linesize[4]) {
    for (int i = 0; i < 4; ++i) {
        data[i] = nullptr;
        linesize[i] = 0;
    }
    if (layout.bottomUp) {
        // A bottom-up bitmap stores its top row last, so the plane starts there and steps
        // backwards. With 3 rows of 16 bytes, data[0] is bits + 32 and the line size is -16.
        data[0] = bits + static_cast<size_t>(layout.stride) * (layout.height - 1);
        linesize[0] = -layout.stride;
    } else {
        data[0] = bits;
        linesize[0] = layout.stride;
    }
    // libav expects the palette of PAL8 in the second plane. The pointer leads into layout, which
    // must therefore outlive the use of the planes.
    if (layout.format == AV_PIX_FMT_PAL8)
        data[1] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(layout.palette));
}

// ---------------------------------------------------------------------------
// Encoders

namespace {

// The pixel formats an entry's encoder is tried with, best first.
std::vector<AVPixelFormat> EncoderFormats(const CodecEntry& entry, int inputBits) {
    switch (entry.decoder) {
    case AV_CODEC_ID_CINEPAK:
        return {AV_PIX_FMT_RGB24};
    case AV_CODEC_ID_MSVIDEO1:
        return {AV_PIX_FMT_RGB555LE};
    case AV_CODEC_ID_MJPEG:
        return {AV_PIX_FMT_YUVJ420P};
    case AV_CODEC_ID_DVVIDEO:
        // DV fixes the pixel format by the frame size, so the probe has to find the one that
        // opens.
        return {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV422P};
    case AV_CODEC_ID_HUFFYUV:
        // A 32-bit source is tried with its fourth channel first; RGB24 is the fallback.
        if (inputBits == 32)
            return {AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB24};
        return {AV_PIX_FMT_RGB24};
    case AV_CODEC_ID_FFV1:
        return {AV_PIX_FMT_0RGB32};
    default:
        return {AV_PIX_FMT_YUV420P};
    }
}

using ProbeKey = std::tuple<DWORD, int, int, int>;

std::mutex& ProbeLock() {
    static std::mutex lock;
    return lock;
}

// To be touched only while ProbeLock is held.
std::map<ProbeKey, EncoderProbe>& ProbeCache() {
    static std::map<ProbeKey, EncoderProbe> cache;
    return cache;
}

} // namespace

int QualityLambda(const CodecEntry& entry, DWORD quality) {
    // ICQUALITY_DEFAULT is the largest DWORD, so it lands here together with other values out of
    // range.
    if (quality > ICQUALITY_HIGH)
        quality = entry.quality;
    // Maps 0 to the coarsest quantiser, 31, and 10000 to the finest, 2. For 7500 the division
    // gives 21, so the quantiser is 10 and the lambda 10 * 118 = 1180.
    const int qscale = 31 - static_cast<int>(quality) * 29 / ICQUALITY_HIGH;
    return qscale * FF_QP2LAMBDA;
}

// Gives null when the entry has no encoder or libavcodec refuses the settings. Otherwise the
// caller owns the context and frees it with avcodec_free_context.
AVCodecContext* OpenEncoder(const CodecEntry& entry, int width, int height, AVPixelFormat format,
                            DWORD quality, DWORD frameSize) {
    if (!entry.encoder)
        return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    // One thread and no B-frames keep the encoder from holding frames back or reordering them for
    // those reasons.
    context->thread_count = 1;
    context->max_b_frames = 0;
    // Codecs without temporal compression get key frames alone.
    context->gop_size = (entry.flags & VIDCF_TEMPORAL) ? 250 : 1;
    context->codec_tag = entry.code;
    if ((entry.flags & VIDCF_CRUNCH) && frameSize > 0) {
        // Frame size becomes a rate at the fixed 25 frames per second: 5000 bytes give 1,000,000
        // bits per second. The buffer holds one second of it and is clamped because its field is
        // an int.
        context->bit_rate = static_cast<int64_t>(frameSize) * 8 * 25;
        context->rc_max_rate = context->bit_rate;
        context->rc_buffer_size = static_cast<int>(std::min<int64_t>(context->bit_rate, INT32_MAX));
    } else if (entry.flags & VIDCF_QUALITY) {
        // Fixed-quantiser mode. It also serves codecs that can crunch when no frame size is given.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = QualityLambda(entry, quality);
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

EncoderProbe ProbeEncoder(const CodecEntry& entry, int width, int height, int inputBits) {
    EncoderProbe probe;
    if (!entry.encoder)
        return probe;
    // Depth matters to EncoderFormats only as 32 or not, so 8, 16 and 24 bits share one cached
    // answer.
    const ProbeKey key{entry.code, width, height, inputBits == 32 ? 32 : 0};
    {
        std::lock_guard<std::mutex> guard(ProbeLock());
        auto found = ProbeCache().find(key);
        if (found != ProbeCache().end())
            return found->second;
    }
    // Runs without the lock, since opening encoders can be slow. Two threads may then probe the
    // same key; emplace keeps the first result.
    for (AVPixelFormat format : EncoderFormats(entry, inputBits)) {
        AVCodecContext* context = OpenEncoder(entry, width, height, format, ICQUALITY_DEFAULT, 0);
        if (!context)
            continue;
        probe.ok = true;
        probe.format = format;
        // BGRA is the one format here that carries 32 bits into the compressed format.
        probe.outputBits = format == AV_PIX_FMT_BGRA ? 32 : entry.outputBits;
        // Copied because the context owns the extra data and is freed next.
        if (context->extradata && context->extradata_size > 0)
            probe.extradata.assign(context->extradata, context->extradata + context->extradata_size);
        avcodec_free_context(&context);
        break;
    }
    std::lock_guard<std::mutex> guard(ProbeLock());
    // Failures are stored as well, with ok false, so a refused size is not tried again.
    ProbeCache().emplace(key, probe);
    return probe;
}

} // namespace kn::vidc
