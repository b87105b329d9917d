// Damaged MPEG audio files: the input is written to a file and read by the
// ASF kit's layer-3 reader: the probe, both scans and every frame. The
// reader must stop with a status, never read past its ring or the caller's
// buffer.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/codecs/asfkit/Mp3FileReader.h"

using namespace asfkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_mp3frames_" + std::to_string(getpid()) + ".mp3";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    MPEGLAYER3WAVEFORMAT probe{};
    Mp3FileReader::Probe(name, &probe);
    Mp3FileReader reader;
    if (reader.Open(name) != 0)
        return 0;
    reader.Scan(false);
    BYTE frame[kMp3LargestFrame];
    int64_t total = 0;
    for (int i = 0; i < 100000; ++i) {
        DWORD bytes = 0;
        const HRESULT hr = reader.ReadFrame(i % 3 ? frame : nullptr, i % 7 ? sizeof frame : 200, &bytes);
        if (hr != 0)
            break;
        CHECK(bytes <= sizeof frame);
        total += bytes;
    }
    CHECK(total <= static_cast<int64_t>(size));
    if (reader.Open(name) == 0 && reader.Scan(true)) {
        const MPEGLAYER3WAVEFORMAT* format = reader.Format();
        CHECK(format && format->wfx.cbSize == 12);
        CHECK(reader.DataSize() <= static_cast<int64_t>(size));
    }
    reader.Close();
    return 0;
}
