/*
 * Builds the inputs of the image-sequence tests and runs them through the video library. Sequence
 * files are assembled in memory: the header bytes become the first chunk, Riff wraps all chunks,
 * and WriteBytes puts the result on disk. Save and Open then take a path through the library's
 * save and open calls with the checks the tests share, while Entry reaches the plug-in's exports
 * directly.
 */
#include "media/vio/imgseqio/tests/ImgSeqTestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

namespace zistest {

void* Entry(const char* name) {
    // The static loads the plug-in on the first call; later calls look up their names in the same
    // module.
    static HMODULE plugin = LoadLibrary((kntest::TreeFolder() + "/vio_plug/imgseqio.vio").c_str());
    return reinterpret_cast<void*>(GetProcAddress(plugin, name));
}

int SequenceFormat() {
    return zVideoGetFormatIndex(0, VIO_ID_IMAGESEQUENCE);
}

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {
void Put32(std::vector<BYTE>& v, size_t at, DWORD x) {
    // The low byte goes first whatever the machine's own order: 0x12345678 is stored as 78 56 34
    // 12.
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<BYTE>(x >> (8 * i));
}
void Put16(std::vector<BYTE>& v, size_t at, WORD x) {
    v[at] = static_cast<BYTE>(x), v[at + 1] = static_cast<BYTE>(x >> 8);
}
void Append32(std::vector<BYTE>& v, DWORD x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
} // namespace

std::vector<BYTE> Header(const std::string& firstImage, DWORD frames, DWORD rate, WORD width, WORD height,
                         WORD bits) {
    std::vector<BYTE> h(608, 0);
    // At most 259 bytes go in from 268 on, so byte 527 stays zero and ends the name before the
    // frame count at 528.
    std::memcpy(&h[268], firstImage.c_str(), std::min<size_t>(firstImage.size(), 259));
    Put32(h, 528, frames);
    Put32(h, 532, rate);
    Put16(h, 536, width);
    Put16(h, 538, height);
    Put16(h, 540, bits);
    return h;
}

std::vector<BYTE> Riff(const char* form,
                       const std::vector<std::pair<std::string, std::vector<BYTE>>>& chunks) {
    std::vector<BYTE> body(form, form + 4);
    for (const auto& c : chunks) {
        body.insert(body.end(), c.first.begin(), c.first.begin() + 4);
        Append32(body, static_cast<DWORD>(c.second.size()));
        body.insert(body.end(), c.second.begin(), c.second.end());
        // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's size
        // field: 5 bytes of data give size 5 but take up 6.
        if (c.second.size() & 1)
            body.push_back(0);
    }
    std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
    // The size leaves out the first 8 bytes of the file. A lone 608-byte header chunk gives 4 + 8
    // + 608 = 620.
    Append32(file, static_cast<DWORD>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void WriteSequence(const std::string& path, const std::vector<BYTE>& header,
                   const std::vector<std::pair<std::string, std::vector<BYTE>>>& more) {
    std::vector<std::pair<std::string, std::vector<BYTE>>> chunks = {{"ISHR", header}};
    chunks.insert(chunks.end(), more.begin(), more.end());
    WriteBytes(path, Riff("ZISQ", chunks));
}

void WriteTarga(const std::string& path, int width, int height, int seed) {
    std::vector<BYTE> f(18, 0);
    f[2] = 2;
    Put16(f, 12, static_cast<WORD>(width));
    Put16(f, 14, static_cast<WORD>(height));
    f[16] = 24;
    for (int i = 0; i < width * height; ++i) {
        // The casts wrap at 256, so large images repeat their values instead of failing.
        f.push_back(static_cast<BYTE>(i + seed));
        f.push_back(static_cast<BYTE>(i * 3 + seed));
        f.push_back(static_cast<BYTE>(seed * 7));
    }
    WriteBytes(path, f);
}

int Save(viotest::HostMovie& host, const std::string& path, const char* ext, DWORD keepPartial, HWND owner) {
    VIOSAVEINFO save = host.Record(SequenceFormat());
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s", path.c_str());
    save.dwCompression = 0;
    // Three characters at most go into the zeroed value, so its top byte stays 0: "bmp" becomes
    // 0x00706D62.
    std::memcpy(&save.dwCompression, ext, std::min<size_t>(std::strlen(ext), 3));
    EXPECT_EQ(zVideoGetSaveFileInfo(&save), 1);
    save.dwKeepPartial = keepPartial;
    const int result = zVideoSaveVideo(owner, &save, host.Proc());
    // A complete save must clear dwKeepPartial; after a failure, a cancel or a refused frame the
    // caller's value must still be there.
    EXPECT_EQ(save.dwKeepPartial,
              result > 0 && host.cancelAfterFrame < 0 && host.refuseFrameAt < 0 ? 0u : keepPartial);
    zVideoFreeSaveFileInfo(&save);
    return result;
}

VIOFILEINFO Open(const std::string& path, int* result) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    const int r = zVideoGetFileInfo(&info);
    // A caller that passes `result` judges failure itself; without it, anything but 1 fails the
    // test.
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 1) << path;
    return info;
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so tests could not compare the list unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zistest
