#pragma once
// Inside the AVI file library: the open file with its streams and their
// indexes, and the stream interface that file streams and compressing
// streams share.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/AviFile.h"
#include "platform/mm/RiffFile.h"

struct IAVIStream {
    virtual ~IAVIStream() = default;
    ULONG AddRef() { return ++references_; }
    ULONG Release() {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    virtual HRESULT Info(AVISTREAMINFOW& info) = 0;
    virtual HRESULT ReadFormat(LONG pos, LPVOID format, LONG* size) = 0;
    virtual HRESULT SetFormat(LONG pos, LPVOID format, LONG size) = 0;
    virtual HRESULT Read(LONG start, LONG samples, LPVOID buffer, LONG bytes, LONG* bytesRead,
                         LONG* samplesRead) = 0;
    virtual HRESULT Write(LONG start, LONG samples, LPVOID buffer, LONG bytes, DWORD flags,
                          LONG* samplesWritten, LONG* bytesWritten) = 0;
    // The stream that holds the chunks (itself, or the one a compressing
    // stream writes to); null for none.
    virtual IAVIStream* FileStream() { return this; }

private:
    std::atomic<ULONG> references_{1};
};

namespace kn::avi {

struct IndexEntry {
    uint64_t offset = 0; // of the data, after the chunk header
    DWORD size = 0;
    DWORD flags = 0; // AVIIF_KEYFRAME
};

struct StreamData {
    AVISTREAMINFOW info{};
    std::vector<BYTE> format;
    std::vector<IndexEntry> index;
    std::vector<uint64_t> byteStart; // bytes of the chunks before each one
    uint64_t totalBytes = 0;
    DWORD largest = 0;
    std::vector<std::pair<uint64_t, uint64_t>> superIndex; // read: ix chunk offset and size

    // Writing: the super index entries made so far and the first index
    // entry of the part being written.
    struct SuperEntry {
        uint64_t offset;
        DWORD size;
        DWORD duration;
    };
    std::vector<SuperEntry> written;
    size_t partFirst = 0;

    LONG Length() const;
    // Units of the stream in bytes of audio (dwSampleSize), or 0 for one
    // unit per chunk.
    DWORD UnitBytes() const { return info.fccType == streamtypeVIDEO ? 0 : info.dwSampleSize; }
};

class FileStream;

} // namespace kn::avi

struct IAVIFile {
    IAVIFile() = default;
    IAVIFile(const IAVIFile&) = delete;
    IAVIFile& operator=(const IAVIFile&) = delete;
    ~IAVIFile();

    ULONG AddRef() { return ++references_; }
    ULONG Release();

    HRESULT OpenRead(const std::string& name);
    HRESULT OpenWrite(const std::string& name);
    HRESULT OpenRead(IStream* stream);
    HRESULT OpenWrite(IStream* stream);
    HRESULT Info(AVIFILEINFOW& info) const;

    bool writing = false;
    bool oldIndex = true; // writing: the "idx1" index besides the OpenDML ones
    std::vector<std::unique_ptr<kn::avi::StreamData>> streams;

    HRESULT CreateStream(const AVISTREAMINFOW& info, int& number);
    HRESULT SetFormat(int number, const BYTE* format, LONG size);
    HRESULT WriteChunk(int number, const void* data, DWORD size, DWORD flags);
    HRESULT WriteData(DWORD id, const BYTE* data, LONG size);
    HRESULT ReadAt(uint64_t offset, void* buffer, DWORD size);

private:
    // Reading.
    HRESULT ReadOpened();
    struct MoviList {
        uint64_t begin; // of the "movi" form type
        uint64_t end;
    };
    bool ReadHeaderList(const kn::mm::RiffChunk& hdrl);
    bool ReadStreamList(const kn::mm::RiffChunk& strl);
    bool ReadSuperIndexes();
    bool ReadIdx1(uint64_t offset, uint64_t size);
    void WalkMovi(const std::vector<MoviList>& lists);
    void WalkList(uint64_t begin, uint64_t end, int depth);
    void Complete();

    // Writing.
    size_t HeaderBytes(bool openDml) const;
    bool HeaderFits() const;
    HRESULT StartData();
    HRESULT EndPart(bool last);
    HRESULT StartPart();
    HRESULT WriteIndexChunks();
    HRESULT WriteIdx1();
    HRESULT Finish();
    HRESULT Salvage();
    HRESULT CloseWithoutIndex();
    std::vector<BYTE> BuildHeader(bool openDml) const;

    kn::mm::RiffFile riff_;
    std::atomic<ULONG> references_{1};
    DWORD maxBytesPerSec_ = 0;
    DWORD flags_ = 0;
    DWORD avihFrames_ = 0;
    DWORD avihWidth_ = 0, avihHeight_ = 0;
    uint64_t moviBase_ = 0; // the first movi list's form type

    bool dataStarted_ = false;
    bool failed_ = false;
    bool indexed_ = true;    // the file has its index (the header says so)
    uint64_t goodEnd_ = 0;   // the end of the last chunk written whole
    size_t goodPart_ = 0;    // the part it is in
    bool openDml_ = false;
    uint64_t reserve_ = 0;   // bytes of header room after "RIFF" size "AVI "
    kn::mm::RiffChunk part_; // the RIFF being written
    kn::mm::RiffChunk movi_; // its "movi" list
    size_t partNumber_ = 0;
    DWORD firstPartFrames_ = 0;
    std::vector<std::pair<DWORD, std::vector<BYTE>>> extras_;
};
