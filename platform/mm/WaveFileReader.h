#pragma once
// Inside the multimedia layer: a RIFF WAVE file read through mmio, for the
// wave player (PlaySound) and the null input's recording file.
//
// The file is untrusted: the "fmt " chunk must lie inside the file and hold
// a whole format record (its cbSize extra bytes included), and only the
// whole blocks of "data" that the file really holds are read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mm/Mmio.h"

namespace kn::mm {

class WaveFileReader {
public:
    WaveFileReader() = default;
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;
    ~WaveFileReader();

    // False for anything but a readable wave file.
    bool Open(const std::string& path);
    void Close();

    // The format record (at least 18 bytes, cbSize extra bytes after it).
    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }
    const std::vector<BYTE>& FormatBytes() const { return format_; }
    // Bytes of sound present in the file, in whole blocks.
    uint64_t DataBytes() const { return dataBytes_; }

    // The next bytes of the sound, at most `count`; 0 at its end or on a
    // read error.
    size_t Read(BYTE* buffer, size_t count);
    bool Rewind();

private:
    HMMIO file_ = nullptr;
    std::vector<BYTE> format_;
    LONG dataOffset_ = 0;
    uint64_t dataBytes_ = 0;
    uint64_t read_ = 0;
};

// The whole file: format and sound; false as Open.
bool ReadWaveFile(const std::string& path, std::vector<BYTE>& format, std::vector<BYTE>& data);

} // namespace kn::mm
