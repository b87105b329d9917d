// Reading wave files for playing and for the null input.

#include "platform/mm/WaveFileReader.h"

#include <algorithm>
#include <cstring>

namespace kn::mm {

namespace {

// No format record of a codec comes near this; a larger "fmt " is damage.
constexpr DWORD kMaxFormatChunk = 4096;

} // namespace

WaveFileReader::~WaveFileReader() {
    Close();
}

// Also run by Open before it starts and when it fails, so the object can be reused. With file_
// null, Read returns 0 and Rewind returns false; format_ is then empty, so Format() must not be
// called.
void WaveFileReader::Close() {
    if (file_)
        mmioClose(file_, 0);
    file_ = nullptr;
    format_.clear();
    dataBytes_ = read_ = 0;
}

bool WaveFileReader::Open(const std::string& path) {
    Close();
    // mmioOpen takes a writable string, hence the copy.
    std::string name = path;
    file_ = mmioOpen(name.data(), nullptr, MMIO_READ | MMIO_DENYWRITE);
    if (!file_)
        return false;
    // Every failure from here on goes through Close, so a refused file leaves neither an open
    // handle nor half a format behind.
    auto fail = [this] {
        Close();
        return false;
    };
    LONG fileSize = mmioSeek(file_, 0, SEEK_END);
    if (fileSize < 0 || mmioSeek(file_, 0, SEEK_SET) != 0)
        return fail();

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file_, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return fail();
    // A writer that never finished leaves a RIFF size past the end; the
    // chunks inside are still looked for within the file.
    MMCKINFO parent = riff;
    // The sum is made in 64 bits, as a size of 0xFFFFFFFF would wrap in 32. With data at offset 8
    // and a file of 1000 bytes, riffEnd becomes 1000 and the parent size 992.
    LONG riffEnd = static_cast<LONG>(std::min<int64_t>(int64_t(riff.dwDataOffset) + riff.cksize, fileSize));
    parent.cksize = static_cast<DWORD>(riffEnd - static_cast<LONG>(riff.dwDataOffset));

    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file_, &fmt, &parent, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail();
    // Checked before the buffer is allocated, so a damaged size cannot ask for a huge one.
    if (fmt.cksize < sizeof(WAVEFORMAT) || fmt.cksize > kMaxFormatChunk ||
        int64_t(fmt.dwDataOffset) + fmt.cksize > fileSize)
        return fail();
    std::vector<BYTE> raw(fmt.cksize);
    if (mmioRead(file_, reinterpret_cast<LPSTR>(raw.data()), static_cast<LONG>(raw.size())) !=
        static_cast<LONG>(raw.size()))
        return fail();
    // Padded with zeros to a whole WAVEFORMATEX, because Format() reads the bytes as one even when
    // the chunk held only 14 or 16.
    format_.assign(std::max<size_t>(raw.size(), sizeof(WAVEFORMATEX)), 0);
    std::memcpy(format_.data(), raw.data(), raw.size());
    WAVEFORMATEX head;
    std::memcpy(&head, format_.data(), sizeof head);
    if (raw.size() < sizeof(WAVEFORMATEX)) {
        // A plain PCM record has no cbSize; one without bits is unusable.
        head.cbSize = 0;
        if (raw.size() < sizeof(PCMWAVEFORMAT))
            head.wBitsPerSample = 0;
    } else if (head.cbSize > raw.size() - sizeof(WAVEFORMATEX)) {
        return fail();
    }
    // Cuts what follows the cbSize extra bytes: a 40-byte chunk with cbSize 0 leaves 18 bytes.
    format_.resize(sizeof(WAVEFORMATEX) + head.cbSize);
    std::memcpy(format_.data(), &head, sizeof head);
    if (head.nBlockAlign == 0 || head.nChannels == 0 || head.nSamplesPerSec == 0)
        return fail();

    // The data may come before or after the format.
    if (mmioSeek(file_, static_cast<LONG>(riff.dwDataOffset) + 4, SEEK_SET) < 0)
        return fail();
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file_, &data, &parent, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail();
    int64_t present = std::min<int64_t>(data.cksize, fileSize - int64_t(data.dwDataOffset));
    if (present < 0)
        present = 0;
    dataOffset_ = static_cast<LONG>(data.dwDataOffset);
    // A trailing part of a block is left out: 1003 bytes in blocks of 4 count as 1000. The descend
    // has left the file at the first data byte, which is what read_ = 0 says.
    dataBytes_ = static_cast<uint64_t>(present) / head.nBlockAlign * head.nBlockAlign;
    read_ = 0;
    return true;
}

size_t WaveFileReader::Read(BYTE* buffer, size_t count) {
    if (!file_)
        return 0;
    uint64_t left = dataBytes_ - read_;
    // The last bound keeps the count within a LONG.
    size_t want = static_cast<size_t>(std::min<uint64_t>({left, count, 0x40000000}));
    if (want == 0)
        return 0;
    LONG got = mmioRead(file_, reinterpret_cast<LPSTR>(buffer), static_cast<LONG>(want));
    if (got <= 0)
        return 0;
    // Only what was really read counts, so a short read is continued by the next call.
    read_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
}

bool WaveFileReader::Rewind() {
    if (!file_ || mmioSeek(file_, dataOffset_, SEEK_SET) != dataOffset_)
        return false;
    read_ = 0;
    return true;
}

bool ReadWaveFile(const std::string& path, std::vector<BYTE>& format, std::vector<BYTE>& data) {
    WaveFileReader reader;
    if (!reader.Open(path))
        return false;
    format = reader.FormatBytes();
    data.clear();
    std::vector<BYTE> block(65536);
    for (;;) {
        size_t n = reader.Read(block.data(), block.size());
        if (n == 0)
            break;
        data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A read error ends the loop like the end of the data does, perhaps inside a block, so the
    // sound is cut to whole blocks again.
    data.resize(data.size() / reader.Format().nBlockAlign * reader.Format().nBlockAlign);
    return true;
}

} // namespace kn::mm
