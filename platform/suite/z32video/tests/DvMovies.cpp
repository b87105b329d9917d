#include "platform/suite/z32video/tests/DvMovies.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/devices/firewire/TestDvFile.h"
#include "platform/directshow/filters/DvFrame.h"
#include "platform/mm/AviFile.h"

namespace viotest {

bool MakeRawDv(const std::string& path, int frames, bool pal, std::string* error) {
    return kn::devices::WriteTestDvFile(path, frames, pal, error);
}

bool WrapType1Avi(const std::string& dv, const std::string& avi, bool pal, std::string* error) {
    const size_t frameBytes = pal ? 144000 : 120000;
    std::ifstream in(dv, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    info.dwScale = pal ? 1 : 1001;
    info.dwRate = pal ? 25 : 30000;
    info.dwSuggestedBufferSize = static_cast<DWORD>(frameBytes);
    info.rcFrame = {0, 0, 720, pal ? 576 : 480};
    PAVISTREAM stream = nullptr;
    bool ok = AVIFileCreateStream(file, &stream, &info) == AVIERR_OK;
    // The DV description: the audio and video auxiliary packs of the frames.
    DVINFO dvinfo = kn::dshow::dv::ToDvInfo(
        kn::dshow::dv::ReadPacks(reinterpret_cast<const uint8_t*>(bytes.data()), frameBytes));
    ok = ok && AVIStreamSetFormat(stream, 0, &dvinfo, sizeof dvinfo) == AVIERR_OK;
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
