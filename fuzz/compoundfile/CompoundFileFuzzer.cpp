// Opens the input as a compound file and walks it: every storage listed
// and opened, every stream read. When the input opens, it is also changed
// in a transacted open and committed, and the result must open again with
// every stream as it was, plus the one written.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/com/TaskMemory.h"

namespace {

using Contents = std::map<std::u16string, std::vector<uint8_t>>;

template <class T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p)
            p->Release();
    }
};

// Reads everything below `storage`; false when something that was listed
// cannot be opened or read.
bool Walk(IStorage* storage, const std::u16string& prefix, Contents& out, int depth) {
    if (depth > 300)
        return false;
    Ref<IEnumSTATSTG> e;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &e.p)))
        return false;
    STATSTG st;
    ULONG n = 0;
    bool ok = true;
    while (ok && e.p->Next(1, &st, &n) == S_OK && n == 1) {
        std::u16string name = st.pwcsName;
        CoTaskMemFree(st.pwcsName);
        std::u16string path = prefix + u"/" + name;
        if (st.type == STGTY_STORAGE) {
            Ref<IStorage> sub;
            ok = SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                                nullptr, 0, &sub.p)) &&
                 Walk(sub.p, path, out, depth + 1);
            out[path + u"/"];
        } else {
            Ref<IStream> s;
            if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s.p)))
                return false;
            std::vector<uint8_t>& data = out[path];
            data.resize(st.cbSize.QuadPart);
            ULONG got = 0;
            ok = SUCCEEDED(s.p->Read(data.data(), static_cast<ULONG>(data.size()), &got)) &&
                 got == data.size();
        }
    }
    return ok;
}

bool Load(const std::u16string& path, DWORD mode, Contents& out, HRESULT& hr) {
    Ref<IStorage> root;
    hr = StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &root.p);
    return SUCCEEDED(hr) && Walk(root.p, u"", out, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_compoundfile_" + std::to_string(getpid()) +
               ".cfb";
    }();
    static const bool cleanup = [] { return std::atexit([] { ::unlink(file.c_str()); }) == 0; }();
    (void)cleanup;
    static const std::u16string path = kn::ToOle(file);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Contents before;
    HRESULT hr;
    if (!Load(path, STGM_READ | STGM_SHARE_DENY_WRITE, before, hr))
        return 0;

    // Change it: one stream written in the mini stream and one in sectors.
    {
        Ref<IStorage> root;
        if (FAILED(StgOpenStorage(path.c_str(), nullptr,
                                  STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, nullptr, 0,
                                  &root.p)))
            __builtin_trap(); // it opened for reading a moment ago
        std::vector<uint8_t> small(100, 0x5A), large(9000, 0xA5);
        for (auto& [name, bytes] : std::map<std::u16string, std::vector<uint8_t>*>{{u"fuzz small", &small},
                                                                                   {u"fuzz large", &large}}) {
            Ref<IStream> s;
            ULONG n = 0;
            if (FAILED(root.p->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                            0, 0, &s.p)) ||
                FAILED(s.p->Write(bytes->data(), static_cast<ULONG>(bytes->size()), &n)))
                __builtin_trap();
            before[u"/" + name] = *bytes;
        }
        if (FAILED(root.p->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE)))
            __builtin_trap();
    }
    Contents after;
    if (!Load(path, STGM_READ | STGM_SHARE_DENY_WRITE, after, hr) || after != before)
        __builtin_trap(); // the commit lost or damaged something
    return 0;
}
