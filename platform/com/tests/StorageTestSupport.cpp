/*
 * Drives the storage API for the tests and reads the raw bytes of the files it leaves. The storage
 * helpers widen names with W, hand interfaces back through Ref::out, which first releases what the
 * Ref held, and return the HRESULT instead of asserting. Beside them, ReadFile and WriteFile move
 * whole files past the API, and Layout follows sector chains in a loaded copy with Get32, so a
 * test can locate a field and change it with Put16 or Put32.
 */
#include "platform/com/tests/StorageTestSupport.h"

#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/com/CodePages.h"
#include "platform/com/TaskMemory.h"

namespace comtest {

std::u16string W(const std::string& text) {
    return kn::ToOle(text);
}

// Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes everywhere. A shorter
// pattern is a prefix of a longer one with the same seed, so comparisons must include the length.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((x >> 16) ^ i);
    }
    return out;
}

HRESULT Create(const std::string& path, DWORD mode, Ref<IStorage>& out) {
    // The temporary from W lives until the end of the full expression, so the pointer stays valid
    // for the whole call.
    return StgCreateDocfile(W(path).c_str(), mode, 0, out.out());
}

HRESULT Open(const std::string& path, DWORD mode, Ref<IStorage>& out) {
    return StgOpenStorage(W(path).c_str(), nullptr, mode, nullptr, 0, out.out());
}

HRESULT PutStream(IStorage* storage, const std::string& name, const std::vector<uint8_t>& data) {
    Ref<IStream> s;
    HRESULT hr = storage->CreateStream(W(name).c_str(), STGM_CREATE | kRW, 0, 0, s.out());
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    hr = s->Write(data.data(), static_cast<ULONG>(data.size()), &written);
    // A short write that reports success still counts as a failure here.
    if (SUCCEEDED(hr) && written != data.size())
        hr = E_FAIL;
    return hr;
}

std::vector<uint8_t> GetStream(IStorage* storage, const std::string& name, HRESULT* result) {
    Ref<IStream> s;
    HRESULT hr = storage->OpenStream(W(name).c_str(), nullptr, kRead, 0, s.out());
    std::vector<uint8_t> data;
    if (SUCCEEDED(hr)) {
        STATSTG st{};
        hr = s->Stat(&st, STATFLAG_NONAME);
        if (SUCCEEDED(hr)) {
            // The bytes start as zeros, so after a failed or short read the vector keeps its full
            // size; only the result tells that apart from real data.
            data.resize(st.cbSize.QuadPart);
            ULONG got = 0;
            hr = s->Read(data.data(), static_cast<ULONG>(data.size()), &got);
            if (SUCCEEDED(hr) && got != data.size())
                hr = E_FAIL;
        }
    }
    if (result)
        *result = hr;
    return data;
}

HRESULT MakeStorage(IStorage* parent, const std::string& name, Ref<IStorage>& out, DWORD extra) {
    return parent->CreateStorage(W(name).c_str(), STGM_CREATE | kRW | extra, 0, 0, out.out());
}

HRESULT OpenSub(IStorage* parent, const std::string& name, Ref<IStorage>& out, DWORD mode) {
    return parent->OpenStorage(W(name).c_str(), nullptr, mode, nullptr, 0, out.out());
}

std::vector<std::string> List(IStorage* storage) {
    std::vector<std::string> names;
    Ref<IEnumSTATSTG> e;
    // A failed enumeration gives the same empty list as an empty storage.
    if (FAILED(storage->EnumElements(0, nullptr, 0, e.out())))
        return names;
    STATSTG st;
    ULONG n = 0;
    while (e->Next(1, &st, &n) == S_OK && n == 1) {
        names.push_back(kn::FromOle(st.pwcsName) + (st.type == STGTY_STORAGE ? "/" : ""));
        // The enumerator allocates each name for its caller, who frees it once it is copied.
        CoTaskMemFree(st.pwcsName);
    }
    return names;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Reads the whole file to measure it; one that cannot be opened counts as 0.
uint64_t FileSize(const std::string& path) {
    return ReadFile(path).size();
}

int Run(const std::vector<std::string>& argv, std::string* out) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        // The tools report progress on standard error; the tests go by the
        // exit status and the output.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // A failed exec shows as status 127, while -1 means that pipe or fork failed or that a
        // signal ended the child. _exit keeps the child from flushing stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // Unless the parent closes its write end, the read loop never sees the end of the output.
    close(pipefd[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // Waiting comes after draining, since a child with more output than the pipe holds would block
    // forever.
    waitpid(pid, &status, 0);
    if (out)
        *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

size_t Layout::FatEntry(uint32_t sector) const {
    // The header lists FAT sectors from byte 76, and each holds 128 entries. Sector 300 is in the
    // third one listed (byte 84), 176 bytes in. The list ends with the 512-byte header, which
    // limits this to 109 FAT sectors.
    return Offset(Get32(bytes, 76 + 4 * (sector / 128))) + 4 * (sector % 128);
}

size_t Layout::MiniFatEntry(uint32_t mini) const {
    uint32_t s = Get32(bytes, 60);
    // The mini FAT is a chain, not a list: mini sector 200 takes one hop, then slot 72.
    for (uint32_t i = 0; i < mini / 128; ++i)
        s = Next(s);
    return Offset(s) + 4 * (mini % 128);
}

size_t Layout::Entry(uint32_t id) const {
    uint32_t s = Get32(bytes, 48);
    // Four 128-byte entries fill a sector, so id 6 is one hop along the chain and 256 bytes in.
    for (uint32_t i = 0; i < id / 4; ++i)
        s = Next(s);
    return Offset(s) + 128 * (id % 4);
}

std::string Layout::Name(uint32_t id) const {
    size_t e = Entry(id);
    std::string name;
    // Byte 64 holds the name's length in bytes with its terminator: "item" has 10, so i stops
    // after 6.
    for (size_t i = 0; i + 2 < bytes[e + 64]; i += 2)
        name += static_cast<char>(bytes[e + i]);
    return name;
}

uint32_t Layout::Find(const std::string& name) const {
    // Scans by id and ignores the tree, so the lowest id wins when two storages hold the same
    // name. The name must exist, as nothing else ends the loop; type 0 marks an unused entry.
    for (uint32_t id = 0;; ++id)
        if (bytes[Entry(id) + 66] != 0 && Name(id) == name)
            return id;
}

bool HaveGsf() {
    // Without the tool the exec fails with 127, so this is false.
    return Run({"gsf", "--version"}) == 0;
}

} // namespace comtest
