// Takes the input as data another program offers: its first byte picks the
// type (a text/uri-list, text, a PNG, a BMP, a wave file, a registered
// format), the rest is the data. Every name a list gives is an absolute path
// without a NUL; every block made holds what its format promises (a DIB
// header whose pixels fit in the block, a RIFF WAVE block, NUL-ended text
// without a lone LF).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/display/UriList.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/ClipboardExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 6) {
    case 0: {
        for (const std::string& f : kn::FilesOfUriList(std::string(bytes.begin(), bytes.end()), "host")) {
            CHECK(!f.empty() && f[0] == '/');
            CHECK(f.find('\0') == std::string::npos);
        }
        return 0;
    }
    case 1:
    case 2: {
        HGLOBAL h = kn::user::ImportType(CF_TEXT, data[0] % 6 == 1 ? "UTF8_STRING" : "STRING", bytes);
        CHECK(h);
        const char* text = static_cast<const char*>(GlobalLock(h));
        size_t n = GlobalSize(h);
        CHECK(n >= 1 && text[n - 1] == 0);
        for (size_t i = 0; i + 1 < n; ++i)
            CHECK(text[i] != '\n' || (i > 0 && text[i - 1] == '\r'));
        GlobalUnlock(h);
        GlobalFree(h);
        return 0;
    }
    case 3:
    case 4: {
        HGLOBAL h = kn::user::ImportType(CF_DIB, data[0] % 6 == 3 ? "image/png" : "image/bmp", bytes);
        if (!h)
            return 0;
        const uint8_t* dib = static_cast<const uint8_t*>(GlobalLock(h));
        size_t n = GlobalSize(h);
        CHECK(n >= 40);
        int32_t width, height;
        uint16_t bits;
        std::memcpy(&width, dib + 4, 4);
        std::memcpy(&height, dib + 8, 4);
        std::memcpy(&bits, dib + 14, 2);
        CHECK(width > 0 && width <= 16384 && height != 0 && height >= -16384 && height <= 16384);
        size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
        CHECK(stride * size_t(height < 0 ? -height : height) <= n - 40);
        // What came in leaves again.
        std::vector<kn::user::ClipboardCopy> copies = {{CF_DIB, "", std::vector<uint8_t>(dib, dib + n)}};
        std::vector<uint8_t> png;
        kn::user::ExportType(copies, "image/png", &png);
        GlobalUnlock(h);
        GlobalFree(h);
        return 0;
    }
    default: {
        HGLOBAL h = kn::user::ImportType(CF_WAVE, "audio/x-wav", bytes);
        if (!h)
            return 0;
        const char* p = static_cast<const char*>(GlobalLock(h));
        CHECK(GlobalSize(h) >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0);
        GlobalUnlock(h);
        GlobalFree(h);
        return 0;
    }
    }
}
