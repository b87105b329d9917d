#include "platform/gdi/DrawDib.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/gdi/DibFormat.h"

using namespace kn;

namespace {

// One drawing handle: the format set by DrawDibBegin and the last picture
// drawn, kept so that DDF_UPDATE can draw it again.
struct DrawDibState {
    HDC dc = nullptr;
    int dxDest = 0, dyDest = 0, dxSrc = 0, dySrc = 0;
    HPALETTE palette = nullptr;
    std::vector<uint8_t> lastInfo;
    std::vector<uint8_t> lastBits;
    int last[8] = {};
    // The decoder of compressed frames and the code it decodes.
    std::unique_ptr<kn::DrawDibDecoder> decoder;
    DWORD decoderCode = 0;
    LONG decoderWidth = 0, decoderHeight = 0;
    std::vector<uint8_t> decoded;
};

std::atomic<kn::DrawDibDecoderFactory> g_decoderFactory{nullptr};

bool IsCompressed(const BITMAPINFOHEADER* header) {
    return header && header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS;
}

// The decoder for a compressed format, made when the handle has none for it.
kn::DrawDibDecoder* DecoderFor(DrawDibState& s, const BITMAPINFOHEADER* header) {
    if (s.decoder && s.decoderCode == header->biCompression && s.decoderWidth == header->biWidth &&
        s.decoderHeight == header->biHeight)
        return s.decoder.get();
    s.decoder.reset();
    kn::DrawDibDecoderFactory factory = g_decoderFactory.load();
    if (!factory)
        return nullptr;
    s.decoder = factory(header);
    s.decoderCode = header->biCompression;
    s.decoderWidth = header->biWidth;
    s.decoderHeight = header->biHeight;
    return s.decoder.get();
}

struct DrawDibTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<DrawDibState>> handles;
    uintptr_t next = 1;
};

DrawDibTable& Table() {
    static DrawDibTable* table = new DrawDibTable;
    return *table;
}

std::shared_ptr<DrawDibState> Lookup(HDRAWDIB hdd) {
    DrawDibTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(hdd));
    return it == t.handles.end() ? nullptr : it->second;
}

size_t HeaderAndTableBytes(const BITMAPINFOHEADER* header, DibLayout& l) {
    if (!ParseDib(reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, nullptr, l))
        return 0;
    return header->biSize + l.tableBytes;
}

} // namespace

HDRAWDIB DrawDibOpen() {
    DrawDibTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = 0x7D000000u + (t.next++ << 4);
    t.handles[value] = std::make_shared<DrawDibState>();
    return reinterpret_cast<HDRAWDIB>(value);
}

BOOL DrawDibClose(HDRAWDIB hdd) {
    DrawDibTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.handles.erase(reinterpret_cast<uintptr_t>(hdd)) ? TRUE : FALSE;
}

BOOL DrawDibBegin(HDRAWDIB hdd, HDC dc, int dxDest, int dyDest, const BITMAPINFOHEADER* header, int dxSrc,
                  int dySrc, UINT) {
    auto s = Lookup(hdd);
    DibLayout l;
    if (!s)
        return FALSE;
    if (IsCompressed(header)) {
        if (!DecoderFor(*s, header))
            return FALSE;
    } else if (header && !HeaderAndTableBytes(header, l)) {
        return FALSE;
    }
    s->dc = dc;
    s->dxDest = dxDest;
    s->dyDest = dyDest;
    s->dxSrc = dxSrc;
    s->dySrc = dySrc;
    return TRUE;
}

BOOL DrawDibEnd(HDRAWDIB hdd) {
    auto s = Lookup(hdd);
    if (!s)
        return FALSE;
    s->dc = nullptr;
    s->decoder.reset();
    s->lastInfo.clear();
    s->lastBits.clear();
    return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB hdd, HDC dc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc,
                 UINT flags) {
    auto s = Lookup(hdd);
    if (!s || !dc)
        return FALSE;
    if (flags & DDF_UPDATE) {
        // Draw the last picture again.
        if (s->lastInfo.empty())
            return FALSE;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(s->lastInfo.data());
        bits = s->lastBits.data();
        xDst = s->last[0];
        yDst = s->last[1];
        dxDst = s->last[2];
        dyDst = s->last[3];
        xSrc = s->last[4];
        ySrc = s->last[5];
        dxSrc = s->last[6];
        dySrc = s->last[7];
    }
    if (!header)
        return FALSE;
    if (IsCompressed(header) && !(flags & DDF_UPDATE)) {
        // Decode first; the decoded picture is what is drawn (and kept).
        kn::DrawDibDecoder* decoder = DecoderFor(*s, header);
        if (!decoder)
            return FALSE;
        if (!bits)
            bits = reinterpret_cast<const uint8_t*>(header) + header->biSize;
        if (!decoder->Decode(header, bits, s->decoded))
            return FALSE;
        if (flags & DDF_HURRYUP)
            return TRUE;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(s->decoded.data());
        bits = nullptr;
    }
    DibLayout l;
    size_t prefix = HeaderAndTableBytes(header, l);
    if (!prefix)
        return FALSE;
    if (!bits)
        bits = reinterpret_cast<const uint8_t*>(header) + prefix;
    // -1 sizes mean the whole picture, or the source size at the destination.
    if (dxSrc < 0)
        dxSrc = l.width;
    if (dySrc < 0)
        dySrc = l.height;
    if (dxDst < 0)
        dxDst = dxSrc;
    if (dyDst < 0)
        dyDst = dySrc;
    if (flags & DDF_HURRYUP)
        return TRUE; // a frame on the way to the one wanted: not drawn
    if (!(flags & DDF_UPDATE)) {
        s->lastInfo.assign(reinterpret_cast<const uint8_t*>(header),
                           reinterpret_cast<const uint8_t*>(header) + prefix);
        s->lastBits.assign(static_cast<const uint8_t*>(bits),
                           static_cast<const uint8_t*>(bits) + l.ImageBytes());
        int last[8] = {xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc};
        std::copy(last, last + 8, s->last);
    }
    if (flags & DDF_DONTDRAW)
        return TRUE;
    // The source rectangle counts from the top-left of the picture;
    // StretchDIBits counts from the lower left of a bottom-up one.
    int ys = l.topDown ? ySrc : l.height - ySrc - dySrc;
    int lines = StretchDIBits(dc, xDst, yDst, dxDst, dyDst, xSrc, ys, dxSrc, dySrc, bits,
                              reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    return lines > 0 ? TRUE : FALSE;
}

UINT DrawDibRealize(HDRAWDIB hdd, HDC dc, BOOL) {
    // A true-colour device: no palette entries change.
    (void)hdd;
    (void)dc;
    return 0;
}

BOOL DrawDibSetPalette(HDRAWDIB hdd, HPALETTE palette) {
    auto s = Lookup(hdd);
    if (!s)
        return FALSE;
    s->palette = palette;
    return TRUE;
}

HPALETTE DrawDibGetPalette(HDRAWDIB hdd) {
    auto s = Lookup(hdd);
    return s ? s->palette : nullptr;
}

kn::DrawDibDecoder::~DrawDibDecoder() = default;

void kn::SetDrawDibDecoderFactory(DrawDibDecoderFactory factory) {
    g_decoderFactory.store(factory);
}
