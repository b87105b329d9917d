// Opens the input as a gallery and loads every item with its film.
//
// An input that begins with the compound-file signature is the gallery file
// itself. Any other input is cut into the tree stream, one item data stream
// and one film stream (two 16-bit lengths first), which are put into a
// valid compound file: the tree as "zHoardTree" and the item and film
// streams under the numbers 0 and 1 in the storages "CZFolder 0" to
// "CZFolder 2", so that the records themselves are what is fuzzed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"

namespace {

std::string g_path;

const OLECHAR* O(const std::u16string& s) {
    return reinterpret_cast<const OLECHAR*>(s.c_str());
}

void PutStream(IStorage* storage, const char* name, const uint8_t* data, size_t size) {
    IStream* stream = nullptr;
    if (FAILED(storage->CreateStream(O(kn::ToOle(name)), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                     &stream)))
        return;
    ULONG written = 0;
    stream->Write(data, static_cast<ULONG>(size), &written);
    stream->Release();
}

bool BuildFile(const uint8_t* data, size_t size) {
    if (size >= 8 && data[0] == 0xD0 && data[1] == 0xCF && data[2] == 0x11 && data[3] == 0xE0) {
        FILE* f = std::fopen(g_path.c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        return true;
    }
    if (size < 4)
        return false;
    size_t treeSize = std::min<size_t>(data[0] | data[1] << 8, size - 4);
    size_t itemSize = std::min<size_t>(data[2] | data[3] << 8, size - 4 - treeSize);
    const uint8_t* tree = data + 4;
    const uint8_t* item = tree + treeSize;
    const uint8_t* film = item + itemSize;
    size_t filmSize = size - 4 - treeSize - itemSize;
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(O(kn::ToOle(g_path)), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root)))
        return false;
    PutStream(root, "zHoardTree", tree, treeSize);
    for (int n = 0; n < 3; ++n) {
        IStorage* folder = nullptr;
        std::string name = "CZFolder " + std::to_string(n);
        if (FAILED(root->CreateStorage(O(kn::ToOle(name)), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &folder)))
            continue;
        for (int i = 0; i < 2; ++i) {
            PutStream(folder, ("CZItem " + std::to_string(i)).c_str(), item, itemSize);
            PutStream(folder, ("CZItemFilm " + std::to_string(i)).c_str(), film, filmSize);
        }
        folder->Release();
    }
    HRESULT hr = root->Commit(STGC_DEFAULT);
    root->Release();
    return SUCCEEDED(hr);
}

void LoadEverything(CZFolder* folder, int depth) {
    if (depth > 200)
        return;
    if (CZItemArray* items = folder->GetItemArray())
        for (INT_PTR i = 0; i < items->GetSize(); ++i) {
            CZItem* item = items->GetAt(i);
            item->TryLoadBB();
            item->TryLoadFilm();
        }
    folder->CloseStorage(1);
    if (CZFolderList* list = folder->GetFolderList())
        for (POSITION pos = list->GetHeadPosition(); pos;)
            LoadEverything(list->GetNext(pos), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char root[] = "/tmp/kinovia-fuzz-gallery-XXXXXX";
    if (!mkdtemp(root))
        std::abort();
    setenv("KINOVIA_ROOT", root, 1);
    g_path = std::string(root) + "/fuzz.gal";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!BuildFile(data, size))
        return 0;
    {
        CZGallery gallery;
        if (gallery.OpenFile(g_path.c_str(), 0))
            LoadEverything(&gallery, 0);
        // Nothing read here is written back.
        gallery.SetDeleteFlag();
        for (CZFolder* f = gallery.GetFirstSubFolder(); f && f != &gallery; f = f->NextFolder(0))
            f->SetDeleteFlag();
    }
    unlink(g_path.c_str());
    return 0;
}
