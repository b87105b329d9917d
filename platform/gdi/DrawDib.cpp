#include "platform/gdi/DrawDib.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/gdi/DibFormat.h"

using namespace kn;

namespace {

std::atomic<kn::DrawDibDecoderFactory> g_decoderFactory{nullptr};

// A frame given to decode ahead, and its picture once decoded.
struct AheadFrame {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> format; // the header with the bytes of the format that follow it
    std::vector<uint8_t> data;
    std::vector<uint8_t> picture;
    bool done = false, ok = false;

    bool Same(const BITMAPINFOHEADER* h, const void* bits) const {
        return h->biWidth == header.biWidth && h->biHeight == header.biHeight &&
               h->biCompression == header.biCompression && h->biBitCount == header.biBitCount &&
               h->biSizeImage == data.size() && std::memcmp(bits, data.data(), data.size()) == 0;
    }
};

// The workers of one handle that decode frames ahead, each with a decoder of
// its own, and the frames given in their order.
class AheadDecoders {
public:
    AheadDecoders() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, 4);
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    ~AheadDecoders() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    AheadDecoders(const AheadDecoders&) = delete;
    AheadDecoders& operator=(const AheadDecoders&) = delete;

    void Add(std::shared_ptr<AheadFrame> frame) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (frames_.size() >= static_cast<size_t>(kDrawDibAheadFrames)) {
                Unqueue(frames_.front());
                frames_.pop_front();
            }
            frames_.push_back(frame);
            queue_.push_back(std::move(frame));
        }
        work_.notify_one();
    }

    // The picture of a frame given before, waited for; false when the frame
    // was not given (or failed), with nothing taken.
    bool Take(const BITMAPINFOHEADER* header, const void* bits, std::vector<uint8_t>& picture) {
        std::unique_lock<std::mutex> lock(lock_);
        auto it = std::find_if(frames_.begin(), frames_.end(),
                               [&](const std::shared_ptr<AheadFrame>& f) { return f->Same(header, bits); });
        if (it == frames_.end())
            return false;
        std::shared_ptr<AheadFrame> frame = *it;
        // Frames given before it were passed over.
        for (auto before = frames_.begin(); before != it; ++before)
            Unqueue(*before);
        frames_.erase(frames_.begin(), it + 1);
        done_.wait(lock, [&] { return frame->done; });
        if (!frame->ok)
            return false;
        picture.swap(frame->picture);
        // The picture given back holds its memory for a later frame.
        if (spare_.size() < static_cast<size_t>(kDrawDibAheadFrames))
            spare_.push_back(std::move(frame->picture));
        return true;
    }

private:
    void Unqueue(const std::shared_ptr<AheadFrame>& frame) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), frame), queue_.end());
    }

    void Work() {
        std::unique_ptr<kn::DrawDibDecoder> decoder;
        BITMAPINFOHEADER format{};
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            std::shared_ptr<AheadFrame> frame = std::move(queue_.front());
            queue_.pop_front();
            if (!spare_.empty()) {
                frame->picture = std::move(spare_.back());
                spare_.pop_back();
            }
            lock.unlock();
            if (!decoder || format.biCompression != frame->header.biCompression ||
                format.biWidth != frame->header.biWidth || format.biHeight != frame->header.biHeight) {
                format = frame->header;
                kn::DrawDibDecoderFactory factory = g_decoderFactory.load();
                decoder = factory ? factory(reinterpret_cast<const BITMAPINFOHEADER*>(frame->format.data()))
                                  : nullptr;
            }
            bool ok = decoder && decoder->Decode(reinterpret_cast<const BITMAPINFOHEADER*>(frame->format.data()),
                                                 frame->data.data(), frame->picture);
            lock.lock();
            frame->ok = ok;
            frame->done = true;
            done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, done_; // a frame to decode; a frame decoded
    std::deque<std::shared_ptr<AheadFrame>> frames_; // given, in order, until drawn or passed over
    std::deque<std::shared_ptr<AheadFrame>> queue_;  // not yet begun
    std::vector<std::vector<uint8_t>> spare_;         // pictures' memory to decode into again
    bool quit_ = false;
    std::vector<std::thread> workers_;
};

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
    // The last picture drawn is `decoded` itself (not a copy in lastInfo and
    // lastBits); hurried frames then decode into `hurried`.
    bool lastIsDecoded = false;
    std::vector<uint8_t> hurried;
    std::unique_ptr<AheadDecoders> ahead; // made by the first frame decoded ahead
};

bool IsCompressed(const BITMAPINFOHEADER* header) {
    return header && header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS;
}

// The decoder for a compressed format, made when the handle has none for it.
kn::DrawDibDecoder* DecoderFor(DrawDibState& s, const BITMAPINFOHEADER* header) {
    if (s.decoder && s.decoderCode == header->biCompression && s.decoderWidth == header->biWidth &&
        s.decoderHeight == header->biHeight)
        return s.decoder.get();
    s.ahead.reset();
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
    std::shared_ptr<DrawDibState> state; // ended outside the table's lock (it may join workers)
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(hdd));
    if (it == t.handles.end())
        return FALSE;
    state = std::move(it->second);
    t.handles.erase(it);
    return TRUE;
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
    s->ahead.reset();
    s->decoder.reset();
    s->lastInfo.clear();
    s->lastBits.clear();
    s->lastIsDecoded = false;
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
        if (s->lastIsDecoded) {
            header = reinterpret_cast<const BITMAPINFOHEADER*>(s->decoded.data());
            bits = nullptr;
        } else {
            if (s->lastInfo.empty())
                return FALSE;
            header = reinterpret_cast<const BITMAPINFOHEADER*>(s->lastInfo.data());
            bits = s->lastBits.data();
        }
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
        // A hurried frame leaves the last picture drawn as it is.
        const bool hurried = (flags & DDF_HURRYUP) && s->lastIsDecoded;
        std::vector<uint8_t>& target = hurried ? s->hurried : s->decoded;
        bool taken = s->ahead && s->ahead->Take(header, bits, target);
        if (!taken && !decoder->Decode(header, bits, target)) {
            if (!hurried)
                s->lastIsDecoded = false; // the picture may be half written
            return FALSE;
        }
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
        s->lastIsDecoded = header == reinterpret_cast<const BITMAPINFOHEADER*>(s->decoded.data()) &&
                           bits == s->decoded.data() + prefix;
        if (s->lastIsDecoded) {
            s->lastInfo.clear();
            s->lastBits.clear();
        } else {
            s->lastInfo.assign(reinterpret_cast<const uint8_t*>(header),
                               reinterpret_cast<const uint8_t*>(header) + prefix);
            s->lastBits.assign(static_cast<const uint8_t*>(bits),
                               static_cast<const uint8_t*>(bits) + l.ImageBytes());
        }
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

BOOL DrawDibDecodeAhead(HDRAWDIB hdd, const BITMAPINFOHEADER* header, const void* bits) {
    auto s = Lookup(hdd);
    if (!s || !header || !IsCompressed(header) || header->biSizeImage == 0)
        return FALSE;
    kn::DrawDibDecoder* decoder = DecoderFor(*s, header);
    if (!decoder || !decoder->IntraOnly())
        return FALSE;
    if (!bits)
        bits = reinterpret_cast<const uint8_t*>(header) + header->biSize;
    auto frame = std::make_shared<AheadFrame>();
    frame->header = *header;
    const auto* first = reinterpret_cast<const uint8_t*>(header);
    frame->format.assign(first, first + std::clamp<DWORD>(header->biSize, sizeof(BITMAPINFOHEADER), 4096));
    const auto* bytes = static_cast<const uint8_t*>(bits);
    frame->data.assign(bytes, bytes + header->biSizeImage);
    if (!s->ahead)
        s->ahead = std::make_unique<AheadDecoders>();
    s->ahead->Add(std::move(frame));
    return TRUE;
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
