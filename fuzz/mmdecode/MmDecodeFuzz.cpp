// Damaged compressed sound and video as files bring them: the first byte
// chooses sound or video, then comes a wave format or a bitmap header and
// the data, which is decoded in pieces.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/mm/Acm.h"
#include "platform/mm/Icm.h"

namespace {

void DecodeSound(const uint8_t* data, size_t size) {
    if (size < sizeof(WAVEFORMATEX))
        return;
    WAVEFORMATEX source;
    std::memcpy(&source, data, sizeof(source));
    data += sizeof(source);
    size -= sizeof(source);
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, &source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG) !=
        MMSYSERR_NOERROR)
        return;
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return;
    std::vector<BYTE> in(data, data + size);
    std::vector<BYTE> out(1 << 16);
    DWORD flags = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN;
    size_t pos = 0;
    for (int round = 0; round < 64 && pos < in.size(); ++round) {
        const size_t piece = std::min<size_t>(in.size() - pos, 1 + (in[pos] * 37u) % 4096);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = in.data() + pos;
        header.cbSrcLength = static_cast<DWORD>(piece);
        header.pbDst = out.data();
        header.cbDstLength = static_cast<DWORD>(out.size());
        acmStreamPrepareHeader(stream, &header, 0);
        acmStreamConvert(stream, &header, flags);
        acmStreamUnprepareHeader(stream, &header, 0);
        pos += header.cbSrcLengthUsed ? header.cbSrcLengthUsed : piece;
        flags = (pos + 64 >= in.size()) ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN;
    }
    acmStreamClose(stream, 0);
}

void DecodeVideo(const uint8_t* data, size_t size) {
    if (size < sizeof(BITMAPINFOHEADER))
        return;
    // The whole format as a file holds it: the header and a colour table
    // (zero when the input has none); no codec data after the header.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } whole{};
    BITMAPINFOHEADER& format = whole.header;
    std::memcpy(&format, data, sizeof(format));
    data += sizeof(format);
    size -= sizeof(format);
    format.biSize = sizeof(format);
    format.biWidth = 1 + std::abs(format.biWidth % 256);
    format.biHeight = 1 + std::abs(format.biHeight % 256);
    HIC hic = ICOpen(ICTYPE_VIDEO, format.biCompression, ICMODE_DECOMPRESS);
    if (!hic)
        return;
    BITMAPINFOHEADER target{};
    target.biSize = sizeof(target);
    target.biWidth = format.biWidth;
    target.biHeight = format.biHeight;
    target.biPlanes = 1;
    target.biBitCount = 24;
    std::vector<BYTE> bits(static_cast<size_t>((format.biWidth * 3 + 3) / 4 * 4) * format.biHeight);
    if (ICDecompressBegin(hic, &format, &target) == ICERR_OK) {
        std::vector<BYTE> packet(data, data + size);
        // Two frames: the data whole, then its second half.
        format.biSizeImage = static_cast<DWORD>(packet.size());
        ICDecompress(hic, 0, &format, packet.data(), &target, bits.data());
        format.biSizeImage = static_cast<DWORD>(packet.size() / 2);
        ICDecompress(hic, 0, &format, packet.data() + packet.size() / 2, &target, bits.data());
        ICDecompressEnd(hic);
    }
    ICClose(hic);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    if (data[0] & 1)
        DecodeVideo(data + 1, size - 1);
    else
        DecodeSound(data + 1, size - 1);
    return 0;
}
