// Damaged MPEG video and audio streams through the seeking library's
// scanners: every GOP and frame found must lie inside the input, GOPs in
// order, and the frame count the sum of the GOPs'.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/suite/sepa/Sepa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is seen.
    std::vector<uint8_t> bytes(data, data + size);
    sepa::VideoScan v;
    if (sepa::ScanVideo(bytes.data(), bytes.size(), v)) {
        CHECK(!v.gops.empty());
        int frames = 0;
        size_t last = 0;
        for (size_t i = 0; i < v.gops.size(); ++i) {
            const sepa::Gop& g = v.gops[i];
            CHECK(g.pos + 8 <= size);
            CHECK(i == 0 || g.pos > last);
            CHECK(g.firstFrame == frames);
            CHECK(g.frames >= 0);
            frames += g.frames;
            last = g.pos;
        }
        CHECK(v.frames == frames);
        CHECK(v.end <= size);
    }
    sepa::AudioScan a;
    if (sepa::ScanAudio(bytes.data(), bytes.size(), a)) {
        size_t next = 0;
        for (const sepa::AudioFrame& f : a.frames) {
            CHECK(f.pos >= next);
            CHECK(f.size >= 4 && f.pos + f.size <= size);
            next = f.pos + f.size;
        }
        CHECK(a.end <= size);
        CHECK(a.samplesPerFrame > 0 && a.sampleRate > 0);
    }
    return 0;
}
