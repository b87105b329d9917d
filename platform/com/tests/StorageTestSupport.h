#pragma once
// Helpers of the storage tests: wide names, owning interface pointers,
// stream contents, running the independent gsf tool.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Storage.h"

namespace comtest {

std::u16string W(const std::string& text);

// Owns one reference; releases it when it goes.
template <class T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        reset();
        p_ = o.p_;
        o.p_ = nullptr;
        return *this;
    }
    ~Ref() { reset(); }
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Bytes that depend on the seed and the position, so that misplaced data shows.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

HRESULT Create(const std::string& path, DWORD mode, Ref<IStorage>& out);
HRESULT Open(const std::string& path, DWORD mode, Ref<IStorage>& out);
// Creates (replacing) the stream and writes the bytes; S_OK or the failure.
HRESULT PutStream(IStorage* storage, const std::string& name, const std::vector<uint8_t>& data);
// The whole stream, read in one go; sets `hr` to the failure if any.
std::vector<uint8_t> GetStream(IStorage* storage, const std::string& name, HRESULT* hr = nullptr);
HRESULT MakeStorage(IStorage* parent, const std::string& name, Ref<IStorage>& out, DWORD extra = 0);
HRESULT OpenSub(IStorage* parent, const std::string& name, Ref<IStorage>& out, DWORD mode);
// The names of the elements, in enumeration order ("name" for a stream,
// "name/" for a storage).
std::vector<std::string> List(IStorage* storage);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);
uint64_t FileSize(const std::string& path);

// Runs a program with arguments (no shell); returns its exit status and
// standard output. -1 when it cannot be started.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);
bool HaveGsf();

// Little-endian fields of a file's bytes.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v);

// Where the parts of a version-3 compound file are, found by reading its
// bytes the way the format says (for files written by the tests; no checks).
struct Layout {
    std::vector<uint8_t> bytes;
    size_t Offset(uint32_t sector) const { return (size_t(sector) + 1) * 512; }
    // Byte offset of a sector's FAT entry, and the entry.
    size_t FatEntry(uint32_t sector) const;
    uint32_t Next(uint32_t sector) const { return Get32(bytes, FatEntry(sector)); }
    size_t MiniFatEntry(uint32_t mini) const;
    // Byte offset of directory entry `id`.
    size_t Entry(uint32_t id) const;
    // The entry of the element with this (ASCII) name.
    uint32_t Find(const std::string& name) const;
    uint32_t Start(const std::string& name) const { return Get32(bytes, Entry(Find(name)) + 116); }
    std::string Name(uint32_t id) const;
};

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

} // namespace comtest
