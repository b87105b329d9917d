// The cut list's scans and its joined stream over fuzzed files: a video
// and an audio piece are scanned from the file, and, when found, joined
// with a piece at given byte positions and read whole, which rewrites the
// time codes of every GOP header in the bytes.
//
// The first 4 bytes give the marks (two bytes each); the rest is the file.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "dshow/clipsource/CutList.h"
#include "fuzz/FuzzCheck.h"

using namespace kn::clipsource;

namespace {

const std::string& FilePath() {
    static const std::string path = "/tmp/fuzz_clipsource_" + std::to_string(getpid()) + ".m1v";
    return path;
}

void ReadAll(MpegCutList* list) {
    CAutoLock lock(list->StreamLock());
    ULONGLONG total = list->TotalSize();
    std::vector<BYTE> buffer(MpegCutList::kBufferSize);
    ULONGLONG at = 0;
    while (at < total) {
        if (FAILED(list->SetPosition(at)))
            return;
        LONG got = 0;
        list->Read(buffer.data(), static_cast<LONG>(buffer.size()), &got);
        if (got <= 0)
            return;
        at += static_cast<ULONGLONG>(got);
    }
    CHECK(at == total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    float markIn = static_cast<float>(data[0] | data[1] << 8) / 64.0f;
    float markOut = markIn + static_cast<float>(data[2] | data[3] << 8) / 64.0f;
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);
    std::u16string wide(FilePath().begin(), FilePath().end());
    for (BOOL video : {TRUE, FALSE}) {
        auto* clip = new MFileClip(nullptr);
        clip->NonDelegatingAddRef();
        clip->SetFile(reinterpret_cast<LPCWSTR>(wide.c_str()), video, video ? 29970 : 25000);
        auto* list = new MpegCutList(nullptr);
        list->NonDelegatingAddRef();
        IClipsourceElement* piece = nullptr;
        if (clip->CreateElement(&piece, markIn, markOut) == S_OK) {
            list->Append(piece);
            piece->Release();
        }
        // A piece at fuzzed byte positions, whose header search and time
        // codes run over the file's bytes as they are.
        MPEGSEEKPOS pos{};
        pos.dwStartPos = static_cast<DWORD>((data[0] * 131u) % (size - 3));
        pos.dwEndPos = static_cast<DWORD>(size - 4);
        pos.lFrameLimit = data[1];
        if (clip->CreateElementEx(&piece, markIn, markOut, &pos) == S_OK) {
            list->Append(piece);
            piece->Release();
        }
        ReadAll(list);
        list->NonDelegatingRelease();
        clip->NonDelegatingRelease();
    }
    return 0;
}
