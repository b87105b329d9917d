// Motion JPEG frames of the synthetic camera.

#include "platform/devices/video/MjpegEncoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace kn::devices {

namespace {

// The coder's 4:2:2 blocks (minimum coded units): 16 pixels wide, 16 rows
// high.
constexpr int kBlockWidth = 16;
constexpr int kStripRows = 16;
constexpr size_t kBlockBytes = kBlockWidth * 2 * kStripRows;
// Blocks kept coded at most.
constexpr size_t kMaxBlocks = 8192;

// The parts of a coded picture: where the scan's coded bytes begin (after
// the scan header), where the scan header begins, and the frame header's
// height field. False for a picture not laid out as the coder writes it.
struct Layout {
    size_t scanHeader = 0, scanData = 0, heightField = 0;
    int blockWidth = 0, blockHeight = 0;
};

bool Parse(const std::vector<uint8_t>& jpeg, Layout* layout) {
    size_t at = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    bool frame = false;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        if (marker == 0xC0) {
            if (length < 8)
                return false;
            layout->heightField = at + 5;
            const size_t components = jpeg[at + 9];
            if (length < 8 + 3 * components)
                return false;
            int h = 1, v = 1;
            for (size_t c = 0; c < components; ++c) {
                h = std::max(h, jpeg[at + 11 + 3 * c] >> 4);
                v = std::max(v, jpeg[at + 11 + 3 * c] & 15);
            }
            layout->blockWidth = 8 * h;
            layout->blockHeight = 8 * v;
            frame = true;
        } else if (marker == 0xDA) {
            layout->scanHeader = at;
            layout->scanData = at + 2 + length;
            // The coded bytes run to the end of image.
            return frame && jpeg.size() >= layout->scanData + 2 && jpeg[jpeg.size() - 2] == 0xFF &&
                   jpeg[jpeg.size() - 1] == 0xD9;
        } else if (marker == 0xDD || (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC)) {
            return false; // a restart interval or another coding of its own
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

bool MjpegEncoder::Coder::Open(int w, int h) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec || w <= 0 || h <= 0)
        return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 25};
    // A fixed fine quantiser: the picture stays close to the drawn one.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 3;
    // The standard tables, the same for every picture and strip.
    av_opt_set_int(c->priv_data, "huffman", 0, 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = w;
    frame->height = h;
    packet = av_packet_alloc();
    if (av_frame_get_buffer(frame, 0) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    context = c;
    width = w;
    height = h;
    return true;
}

void MjpegEncoder::Coder::Close() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

bool MjpegEncoder::Coder::Code(const uint8_t* yuy2, std::vector<uint8_t>& out) {
    out.clear();
    if (!context || av_frame_make_writable(frame) < 0)
        return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = yuy2 + static_cast<size_t>(y) * width * 2;
        uint8_t* py = frame->data[0] + y * frame->linesize[0];
        uint8_t* pu = frame->data[1] + y * frame->linesize[1];
        uint8_t* pv = frame->data[2] + y * frame->linesize[2];
        for (int x = 0; x + 1 < width; x += 2) {
            py[x] = src[2 * x];
            pu[x / 2] = src[2 * x + 1];
            py[x + 1] = src[2 * x + 2];
            pv[x / 2] = src[2 * x + 3];
        }
    }
    frame->quality = context->global_quality;
    if (avcodec_send_frame(context, frame) < 0)
        return false;
    if (avcodec_receive_packet(context, packet) < 0)
        return false;
    out.assign(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
    return true;
}

MjpegEncoder::MjpegEncoder(int width, int height) : width_(width), height_(height) {
    byBlocks_ = width > 0 && height > 0 && width % kBlockWidth == 0 && height % kStripRows == 0 &&
                coder_.Open(kBlockWidth, kStripRows);
    if (byBlocks_) {
        // The coder's own blocks must be the ones assumed here.
        std::vector<uint8_t> black(kBlockBytes);
        for (size_t i = 0; i < kBlockBytes; i += 2) {
            black[i] = 16;
            black[i + 1] = 128;
        }
        byBlocks_ = Block(black.data()) != nullptr;
    }
    if (!byBlocks_) {
        coder_.Close();
        coder_.Open(width, height);
    }
}

MjpegEncoder::~MjpegEncoder() { coder_.Close(); }

bool MjpegEncoder::Encode(const uint8_t* yuy2, std::vector<uint8_t>& out) {
    out.clear();
    if (!coder_.context)
        return false;
    if (byBlocks_)
        return EncodeBlocks(yuy2, out);
    return coder_.Code(yuy2, out);
}

// Each block is one restart interval: the scan's prediction starts afresh
// in it, so a block coded on its own is that interval's coded bytes.
// Blocks of the same pixels share their bytes, and a row of blocks equal
// to the row above repeats that row's blocks.
bool MjpegEncoder::EncodeBlocks(const uint8_t* yuy2, std::vector<uint8_t>& out) {
    const size_t rowBytes = static_cast<size_t>(width_) * 2;
    const size_t blockRowBytes = kBlockWidth * 2;
    const int columns = width_ / kBlockWidth, rows = height_ / kStripRows;
    const size_t stripBytes = rowBytes * kStripRows;
    // A bounded store: pictures that keep changing start it afresh.
    if (stored_ > kMaxBlocks) {
        blocks_.clear();
        stored_ = 0;
    }
    out.reserve(lastSize_ + 64);
    std::vector<const std::vector<uint8_t>*> strip(static_cast<size_t>(columns));
    uint8_t pixels[kBlockBytes];
    const uint8_t* previous = nullptr;
    unsigned interval = 0;
    const unsigned intervals = static_cast<unsigned>(columns * rows);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* here = yuy2 + static_cast<size_t>(r) * stripBytes;
        if (!previous || std::memcmp(previous, here, stripBytes) != 0) {
            for (int c = 0; c < columns; ++c) {
                for (int y = 0; y < kStripRows; ++y)
                    std::memcpy(pixels + y * blockRowBytes, here + y * rowBytes + c * blockRowBytes, blockRowBytes);
                const std::vector<uint8_t>* coded = Block(pixels);
                if (!coded) {
                    out.clear();
                    return false;
                }
                strip[static_cast<size_t>(c)] = coded;
            }
        }
        previous = here;
        if (r == 0)
            out.insert(out.end(), header_.begin(), header_.end());
        for (const std::vector<uint8_t>* coded : strip) {
            out.insert(out.end(), coded->begin(), coded->end());
            if (++interval < intervals) {
                out.push_back(0xFF);
                out.push_back(static_cast<uint8_t>(0xD0 + (interval - 1) % 8));
            }
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    lastSize_ = out.size();
    return true;
}

// The coded bytes of one block's pixels, coded once; null when the coder
// fails.
const std::vector<uint8_t>* MjpegEncoder::Block(const uint8_t* pixels) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < kBlockBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + i, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    std::vector<std::unique_ptr<CodedBlock>>& bucket = blocks_[hash];
    for (const auto& b : bucket)
        if (std::memcmp(b->pixels.data(), pixels, kBlockBytes) == 0)
            return &b->coded;
    Layout layout;
    if (!coder_.Code(pixels, coded_) || !Parse(coded_, &layout))
        return nullptr;
    if (layout.blockWidth != kBlockWidth || layout.blockHeight != kStripRows)
        return nullptr;
    if (header_.empty()) {
        header_.assign(coded_.begin(), coded_.begin() + static_cast<long>(layout.scanHeader));
        header_[layout.heightField] = static_cast<uint8_t>(height_ >> 8);
        header_[layout.heightField + 1] = static_cast<uint8_t>(height_);
        header_[layout.heightField + 2] = static_cast<uint8_t>(width_ >> 8);
        header_[layout.heightField + 3] = static_cast<uint8_t>(width_);
        const uint8_t restart[] = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01};
        header_.insert(header_.end(), restart, restart + sizeof restart);
        header_.insert(header_.end(), coded_.begin() + static_cast<long>(layout.scanHeader),
                       coded_.begin() + static_cast<long>(layout.scanData));
    }
    auto block = std::make_unique<CodedBlock>();
    std::memcpy(block->pixels.data(), pixels, kBlockBytes);
    block->coded.assign(coded_.begin() + static_cast<long>(layout.scanData), coded_.end() - 2);
    bucket.push_back(std::move(block));
    ++stored_;
    return &bucket.back()->coded;
}

} // namespace kn::devices
