// The shared list of loaded transition modules, the sample frames and the
// built-in mask.

#include <cstring>
#include <memory>

#include "effects/transitions/TxState.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Resources.h"

namespace vx {

namespace {

// Keeps one use-counted list of transition modules for the process, and fills the catalog's sample
// frames and built-in mask from the library's own bitmap resources. AcquireModule loads a file
// once per folder and name and counts its users; each successful call needs one ReleaseModule,
// which unloads at the last use unless the entry is marked to be kept. LoadModuleFile stands apart
// from the list, so its caller frees the module. LoadSamples either fills both the samples and the
// mask or leaves the samples empty, so that a later call starts afresh.
struct ListEntry {
    HMODULE module;
    bool keep;
    std::string folder;
    std::string file;
    int uses;
};

// Unloads every module still held when the library goes.
struct ModuleList {
    std::vector<ListEntry> entries;
    ~ModuleList() {
        for (ListEntry& e : entries)
            FreeLibrary(e.module);
    }
};

// Built on first use and destroyed with the library's statics, which is when kept modules are
// unloaded.
ModuleList& List() {
    static ModuleList list;
    return list;
}

// The address of a function linked into this library leads to the library's own handle, not to
// that of the host program.
HMODULE OwnModule() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&OwnModule));
}

// A bitmap resource as a packed bottom-up DIB of its own depth.
std::vector<BYTE> BitmapResource(int id) {
    HMODULE module = OwnModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCE(id), RT_BITMAP);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    // Anything shorter than a header comes back empty, so callers need only test for empty before
    // reading header fields.
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return {};
    return std::vector<BYTE>(data, data + size);
}

} // namespace

HMODULE LoadModuleFile(const std::string& file) {
    // By its full path; the current folder is left alone.
    HMODULE module = LoadLibrary(ModulePath(file).c_str());
    if (!module)
        Fail(4029, 3, 3);
    return module;
}

HMODULE AcquireModule(const std::string& file, bool keep) {
    auto& entries = List().entries;
    for (ListEntry& e : entries)
        if (e.folder == Cat().pluginFolder && e.file == file) {
            ++e.uses;
            return e.module;
        }
    HMODULE module = LoadModuleFile(file);
    if (!module)
        return nullptr;
    try {
        entries.push_back({module, keep, Cat().pluginFolder, file, 1});
    } catch (const std::bad_alloc&) {
        // Without an entry nobody could release the module later, so it is unloaded at once.
        FreeLibrary(module);
        c32SetDLLErrInfo(nullptr, 1001, 2, kListModule, 1, 1);
        return nullptr;
    }
    return module;
}

void ReleaseModule(HMODULE module) {
    auto& entries = List().entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].module == module) {
            if (entries[i].uses > 0)
                --entries[i].uses;
            // A kept entry may rest at 0 uses; the next AcquireModule finds it and counts up to 1
            // again.
            if (entries[i].uses == 0 && !entries[i].keep) {
                FreeLibrary(module);
                entries.erase(entries.begin() + long(i));
            }
            return;
        }
}

bool LoadSamples() {
    Catalog& c = Cat();
    // The mask is stored last, so both being filled means an earlier call ran to its end.
    if (!c.samples.empty() && !c.mask.empty())
        return true;
    // type: bitmap, code and place when missing
    struct Sample {
        int id, code, place;
    };
    const Sample samples[] = {{4023, 3002, 2}, {4024, 1001, 3}, {4021, 3002, 7},
                              {4022, 1001, 8}, {4025, 3002, 4}, {4026, 1001, 5}};
    c.samples.clear();
    for (const Sample& s : samples) {
        std::vector<BYTE> dib = BitmapResource(s.id);
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
        if (dib.empty() || h->biBitCount != 24) {
            Fail(s.code, 2, s.place);
            c.samples.clear();
            return false;
        }
        c.samples.push_back(std::move(dib));
    }
    std::vector<BYTE> mask = BitmapResource(4032);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(mask.data());
    if (mask.empty() || h->biBitCount != 8) {
        Fail(1001, 2, 6);
        c.samples.clear();
        return false;
    }
    // Entry i of the colour table is grey level i; each pixel holds its level.
    auto* palette = reinterpret_cast<RGBQUAD*>(mask.data() + sizeof(BITMAPINFOHEADER));
    // A count of 0 stands for the full table of 256 at 8 bits.
    int colours = h->biClrUsed ? int(h->biClrUsed) : 256;
    if (mask.size() < sizeof(BITMAPINFOHEADER) + size_t(colours) * 4) {
        Fail(1001, 2, 6);
        c.samples.clear();
        return false;
    }
    // Rows are padded to four bytes: a width of 30 takes 32, a width of 160 stays 160.
    std::vector<BYTE> grey(sizeof(BITMAPINFOHEADER) + 1024 + size_t(((h->biWidth + 3) & ~3) * h->biHeight));
    BITMAPINFOHEADER gh = *h;
    gh.biClrUsed = 256;
    gh.biClrImportant = 0;
    std::memcpy(grey.data(), &gh, sizeof gh);
    auto* greyPalette = reinterpret_cast<RGBQUAD*>(grey.data() + sizeof gh);
    for (int i = 0; i < 256; ++i)
        greyPalette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const BYTE* src = mask.data() + sizeof(BITMAPINFOHEADER) + size_t(colours) * 4;
    BYTE* dst = grey.data() + sizeof gh + 1024;
    size_t stride = size_t((h->biWidth + 3) & ~3);
    // Checked before the loop, which reads stride times height bytes from src.
    if (mask.size() < size_t(src - mask.data()) + stride * size_t(h->biHeight)) {
        Fail(1001, 2, 6);
        c.samples.clear();
        return false;
    }
    for (size_t i = 0; i < stride * size_t(h->biHeight); ++i) {
        // A pixel beyond a short colour table takes entry 0 instead of reading into the pixel
        // data.
        const RGBQUAD& q = palette[src[i] < colours ? src[i] : 0];
        // The weights add up to 100, so white stays 255, while pure green gives 255 * 59 / 100 =
        // 150.
        dst[i] = BYTE((q.rgbRed * 30 + q.rgbGreen * 59 + q.rgbBlue * 11) / 100);
    }
    c.mask = std::move(grey);
    return true;
}

} // namespace vx

// Counts entries, not uses, and includes kept modules that nobody uses at the moment.
int vxLoadedModuleCount() {
    return int(vx::List().entries.size());
}
