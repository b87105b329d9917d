// DrawDib's decoding of compressed frames through the compressor catalogue.

#include <cstring>

#include "platform/gdi/DrawDib.h"
#include "platform/mm/Icm.h"
#include "platform/mm/VideoCodecs.h"

namespace {

// One decompressor from the catalogue, begun for 32-bit output.
class CatalogueDrawDecoder final : public kn::DrawDibDecoder {
public:
    ~CatalogueDrawDecoder() override {
        // hic_ is null when no compressor was located, so there is nothing to end or close. After
        // a failed ICDecompressBegin it is set, and both calls still run.
        if (hic_) {
            ICDecompressEnd(hic_);
            ICClose(hic_);
        }
    }

    // Finds a decompressor that accepts the format and starts it towards out_, the layout Decode
    // hands over again with each frame. On false the destructor still closes a handle that was
    // opened.
    bool Begin(const BITMAPINFOHEADER* format) {
        std::vector<uint8_t> in(format->biSize);
        std::memcpy(in.data(), format, format->biSize);
        auto* input = reinterpret_cast<BITMAPINFOHEADER*>(in.data());
        input->biSize = sizeof(BITMAPINFOHEADER);
        hic_ = ICLocate(ICTYPE_VIDEO, format->biCompression, input, nullptr, ICMODE_DECOMPRESS);
        if (!hic_)
            return false;
        if (const kn::vidc::CodecEntry* entry = kn::vidc::FindEntry(format->biCompression)) {
            const AVCodecDescriptor* d = avcodec_descriptor_get(entry->decoder);
            intraOnly_ = !entry->uncompressed && d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
        }
        out_ = BITMAPINFOHEADER{};
        out_.biSize = sizeof(BITMAPINFOHEADER);
        out_.biWidth = format->biWidth;
        // A negative height marks a top-down source; the output is bottom-up either way, so -240
        // and 240 both give 240.
        out_.biHeight = format->biHeight < 0 ? -format->biHeight : format->biHeight;
        out_.biPlanes = 1;
        // 32 bits: the pixels of the display as they are (the same colours
        // as 24 bits, without repacking them when they are drawn).
        out_.biBitCount = 32;
        out_.biCompression = BI_RGB;
        out_.biSizeImage = static_cast<DWORD>(out_.biWidth * 4 * out_.biHeight);
        return ICDecompressBegin(hic_, input, &out_) == ICERR_OK;
    }

    bool Decode(const BITMAPINFOHEADER* format, const void* data, std::vector<uint8_t>& picture) override {
        picture.resize(sizeof(BITMAPINFOHEADER) + out_.biSizeImage);
        BITMAPINFOHEADER in = *format;
        in.biSize = sizeof(BITMAPINFOHEADER);
        std::memcpy(picture.data(), &out_, sizeof out_);
        // resize keeps the bytes already in the vector, and a frame without a new picture leaves
        // them as they are. Clearing on later calls would blank a repeated frame.
        if (!started_)
            std::memset(picture.data() + sizeof out_, 0, out_.biSizeImage);
        started_ = true;
        return ICDecompress(hic_, 0, &in, const_cast<void*>(data),
                            reinterpret_cast<BITMAPINFOHEADER*>(picture.data()),
                            picture.data() + sizeof(BITMAPINFOHEADER)) == ICERR_OK;
    }

    bool IntraOnly() const override { return intraOnly_; }

private:
    HIC hic_ = nullptr;
    bool intraOnly_ = false;
    BITMAPINFOHEADER out_{};
    bool started_ = false;
};

// A decoder that fails to begin is destroyed here, which closes its compressor; the caller sees
// only null.
std::unique_ptr<kn::DrawDibDecoder> MakeDecoder(const BITMAPINFOHEADER* format) {
    auto decoder = std::make_unique<CatalogueDrawDecoder>();
    if (!decoder->Begin(format))
        return nullptr;
    return decoder;
}

// Installed when the multimedia layer is loaded.
struct Installer {
    // Runs during static initialisation, so the factory is set without any call naming
    // g_installer.
    Installer() { kn::SetDrawDibDecoderFactory(&MakeDecoder); }
} g_installer;

} // namespace
