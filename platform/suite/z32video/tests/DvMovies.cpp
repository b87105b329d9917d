/*
 * Produces DV clips for tests and wraps them into AVI files. Raw DV comes from the simulated
 * camera's writer; the wrapping step reads such a file back, splits it into frames of fixed size
 * and writes each frame unchanged as one sample of an interleaved stream. The stream's format is a
 * 32-byte DV description gathered from the packs inside the first frame. Failures return false
 * with a message in the caller's error string, which must therefore not be null.
 */
#include "platform/suite/z32video/tests/DvMovies.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/devices/firewire/TestDvFile.h"
#include "platform/mm/AviFile.h"

namespace viotest {

namespace {

// The DV description of a frame: the first audio source and control packs
// (0x50, 0x51) of each half of the frame's DIF sequences, and the first
// picture source and control packs (0x60, 0x61) of the first sequence's
// VAUX blocks, each as its four data bytes, the first in the low byte.
void DvInfoOf(const uint8_t* frame, bool pal, uint32_t out[8]) {
    // A DIF sequence is 150 blocks of 80 bytes, 12000 in all. Twelve of them make a PAL frame of
    // 144000 bytes and ten an NTSC frame of 120000.
    constexpr size_t kBlock = 80, kSequence = 150 * kBlock;
    // A pack that is not found keeps all bits set, the DV mark for no information. The last two
    // words are reserved and stay zero.
    for (int i = 0; i < 6; ++i)
        out[i] = 0xFFFFFFFF;
    out[6] = out[7] = 0;
    auto data = [](const uint8_t* pack) {
        return uint32_t(pack[1]) | uint32_t(pack[2]) << 8 | uint32_t(pack[3]) << 16 | uint32_t(pack[4]) << 24;
    };
    const size_t sequences = pal ? 12 : 10;
    // PAL halves are sequences 0 to 5 and 6 to 11, NTSC halves 0 to 4 and 5 to 9. Each half fills
    // its own pair of words, and the first pack of each kind wins.
    for (size_t half = 0; half < 2; ++half) {
        bool source = false, control = false;
        for (size_t i = half * sequences / 2; i < (half + 1) * sequences / 2; ++i)
            for (size_t j = 0; j < 9; ++j) {
                // Audio blocks lie 16 apart starting at block 6, up to block 134 for j = 8. The 3
                // added bytes skip the block's identification, after which the pack begins.
                const uint8_t* pack = frame + i * kSequence + (6 + 16 * j) * kBlock + 3;
                if (pack[0] == 0x50 && !source)
                    out[half * 2] = data(pack), source = true;
                else if (pack[0] == 0x51 && !control)
                    out[half * 2 + 1] = data(pack), control = true;
            }
    }
    bool source = false, control = false;
    for (size_t b = 3; b < 6; ++b)
        for (size_t k = 0; k < 15; ++k) {
            // Each VAUX block carries 15 packs of 5 bytes behind its 3-byte identification, so the
            // last one ends at byte 78 of 80.
            const uint8_t* pack = frame + b * kBlock + 3 + 5 * k;
            if (pack[0] == 0x60 && !source)
                out[4] = data(pack), source = true;
            else if (pack[0] == 0x61 && !control)
                out[5] = data(pack), control = true;
        }
}

} // namespace

bool MakeRawDv(const std::string& path, int frames, bool pal, std::string* error) {
    return kn::devices::WriteTestDvFile(path, frames, pal, error);
}

bool WrapType1Avi(const std::string& dv, const std::string& avi, bool pal, std::string* error) {
    const size_t frameBytes = pal ? 144000 : 120000;
    std::ifstream in(dv, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked before the AVI is created, so bad input leaves no output file. It also guarantees
    // the complete first frame that DvInfoOf reads.
    if (bytes.empty() || bytes.size() % frameBytes) {
        *error = "not whole DV frames: " + dv;
        return false;
    }
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, avi.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
        *error = "cannot create " + avi;
        return false;
    }
    AVISTREAMINFOW info{};
    info.fccType = streamtypeINTERLEAVED;
    info.fccHandler = mmioFOURCC('d', 'v', 's', 'd');
    // Rate divided by scale is the frame rate: 25/1 for PAL, 30000/1001 for NTSC.
    info.dwScale = pal ? 1 : 1001;
    info.dwRate = pal ? 25 : 30000;
    info.dwSuggestedBufferSize = static_cast<DWORD>(frameBytes);
    info.rcFrame = {0, 0, 720, pal ? 576 : 480};
    PAVISTREAM stream = nullptr;
    // From here the first failure turns ok false and skips the later writes, while control still
    // reaches the releases below.
    bool ok = AVIFileCreateStream(file, &stream, &info) == AVIERR_OK;
    // The DV description: the audio and video auxiliary packs of the frames.
    uint32_t dvinfo[8];
    DvInfoOf(reinterpret_cast<const uint8_t*>(bytes.data()), pal, dvinfo);
    ok = ok && AVIStreamSetFormat(stream, 0, dvinfo, sizeof dvinfo) == AVIERR_OK;
    // DV frames do not depend on each other, so each one is written as a key frame.
    for (size_t i = 0; ok && i < bytes.size() / frameBytes; ++i)
        ok = AVIStreamWrite(stream, static_cast<LONG>(i), 1, bytes.data() + i * frameBytes,
                            static_cast<LONG>(frameBytes), AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
    if (stream)
        AVIStreamRelease(stream);
    AVIFileRelease(file);
    if (!ok)
        *error = "cannot write " + avi;
    return ok;
}

} // namespace viotest
