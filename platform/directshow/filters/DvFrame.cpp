#include "platform/directshow/filters/DvFrame.h"

#include <algorithm>
#include <cstring>

namespace kn::dshow::dv {

namespace {

// Audio block j of sequence i: the block after the header, subcode and
// VAUX blocks, then one in every sixteen.
size_t AudioBlock(size_t sequence, size_t j) {
    return sequence * kSequenceBytes + (6 + 16 * j) * kBlock;
}

DWORD PackData(const BYTE* pack) {
    return static_cast<DWORD>(pack[1]) | (static_cast<DWORD>(pack[2]) << 8) | (static_cast<DWORD>(pack[3]) << 16) |
           (static_cast<DWORD>(pack[4]) << 24);
}

void PutPack(BYTE* at, BYTE id, DWORD data) {
    at[0] = id;
    at[1] = static_cast<BYTE>(data);
    at[2] = static_cast<BYTE>(data >> 8);
    at[3] = static_cast<BYTE>(data >> 16);
    at[4] = static_cast<BYTE>(data >> 24);
}

int MinimumSamples(bool pal, int rateCode) {
    static const int pal625[3] = {1896, 1742, 1264};
    static const int ntsc525[3] = {1580, 1452, 1053};
    return rateCode >= 0 && rateCode < 3 ? (pal ? pal625 : ntsc525)[rateCode] : 0;
}

int RateCode(int rate) {
    return rate == 48000 ? 0 : rate == 44100 ? 1 : rate == 32000 ? 2 : -1;
}

// Where sample n of channel c goes: its sequence, audio block and byte.
struct Place {
    size_t sequence, block, byte;
};
Place Shuffle(bool pal, int channel, int n) {
    const int seqs = pal ? 6 : 5;        // sequences of one channel
    const int perByte = pal ? 54 : 45;   // samples at one byte position
    const int perBlock = perByte / 3;
    Place p;
    p.sequence = static_cast<size_t>((n / 3 + 2 * (n % 3)) % seqs + seqs * channel);
    p.block = static_cast<size_t>(3 * (n % 3) + (n % perByte) / perBlock);
    p.byte = static_cast<size_t>(8 + 2 * (n / perByte));
    return p;
}

int MaxSamples(bool pal) {
    return pal ? 54 * 36 : 45 * 36;
}

} // namespace

bool FrameSystem(const BYTE* frame, size_t size, bool* pal) {
    // The header block: section type 0, then the DSF bit.
    if (size < kBlock || (frame[0] & 0xE0) != 0)
        return false;
    *pal = (frame[3] & 0x80) != 0;
    return size >= FrameBytes(*pal);
}

Packs ReadPacks(const BYTE* frame, size_t size) {
    Packs packs;
    bool pal = true;
    if (!FrameSystem(frame, size, &pal))
        return packs;
    const size_t sequences = pal ? 12 : 10;
    // Audio: the first source and control packs of each half.
    for (size_t half = 0; half < 2; ++half) {
        bool source = false, control = false;
        for (size_t i = half * sequences / 2; i < (half + 1) * sequences / 2; ++i)
            for (size_t j = 0; j < 9; ++j) {
                const BYTE* pack = frame + AudioBlock(i, j) + 3;
                if (pack[0] == 0x50 && !source) {
                    (half ? packs.audioSource1 : packs.audioSource) = PackData(pack);
                    source = true;
                } else if (pack[0] == 0x51 && !control) {
                    (half ? packs.audioControl1 : packs.audioControl) = PackData(pack);
                    control = true;
                }
            }
    }
    // Picture: the VAUX blocks of the first sequence, fifteen packs each.
    bool source = false, control = false;
    for (size_t b = 3; b < 6; ++b)
        for (size_t k = 0; k < 15; ++k) {
            const BYTE* pack = frame + b * kBlock + 3 + 5 * k;
            if (pack[0] == 0x60 && !source) {
                packs.videoSource = PackData(pack);
                source = true;
            } else if (pack[0] == 0x61 && !control) {
                packs.videoControl = PackData(pack);
                control = true;
            }
        }
    return packs;
}

DVINFO ToDvInfo(const Packs& packs) {
    DVINFO info{};
    info.dwDVAAuxSrc = packs.audioSource;
    info.dwDVAAuxCtl = packs.audioControl;
    info.dwDVAAuxSrc1 = packs.audioSource1;
    info.dwDVAAuxCtl1 = packs.audioControl1;
    info.dwDVVAuxSrc = packs.videoSource;
    info.dwDVVAuxCtl = packs.videoControl;
    return info;
}

AudioFormat ParseAudioSource(DWORD audioSource) {
    AudioFormat f;
    if (audioSource == 0xFFFFFFFF)
        return f;
    BYTE pc1 = static_cast<BYTE>(audioSource), pc3 = static_cast<BYTE>(audioSource >> 16),
         pc4 = static_cast<BYTE>(audioSource >> 24);
    f.pal = (pc3 & 0x20) != 0;
    int code = (pc4 >> 3) & 7;
    static const int rates[3] = {48000, 44100, 32000};
    if (code > 2)
        return f;
    f.rate = rates[code];
    f.sixteenBit = (pc4 & 7) == 0;
    f.samples = MinimumSamples(f.pal, code) + (pc1 & 0x3F);
    return f;
}

int SamplesInFrame(bool pal, int rate, int64_t number) {
    if (pal)
        return rate == 32000 ? 1280 : rate == 44100 ? 1764 : 1920;
    if (rate == 48000)
        return number % 5 == 0 ? 1600 : 1602;
    // 44.1 and 32 kHz at 29.97 frames a second: what the frame's share is.
    auto upTo = [&](int64_t k) { return k * rate * 1001 / 30000; };
    return static_cast<int>(upTo(number + 1) - upTo(number));
}

std::vector<int16_t> ExtractAudio(const BYTE* frame, size_t size) {
    std::vector<int16_t> out;
    bool pal = true;
    if (!FrameSystem(frame, size, &pal))
        return out;
    AudioFormat f = ParseAudioSource(ReadPacks(frame, size).audioSource);
    if (!f.rate || !f.sixteenBit || f.samples <= 0 || f.samples > MaxSamples(pal))
        return out;
    out.assign(static_cast<size_t>(f.samples) * 2, 0);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < f.samples; ++n) {
            Place p = Shuffle(pal, c, n);
            const BYTE* at = frame + AudioBlock(p.sequence, p.block) + p.byte;
            uint16_t v = static_cast<uint16_t>((at[0] << 8) | at[1]);
            // 0x8000 marks a sample that was lost.
            out[static_cast<size_t>(n) * 2 + static_cast<size_t>(c)] = v == 0x8000 ? 0 : static_cast<int16_t>(v);
        }
    return out;
}

DWORD AudioSourcePack(bool pal, int rate, int samples) {
    int code = std::max(RateCode(rate), 0);
    int minimum = MinimumSamples(pal, code);
    // Locked, the frame's sample count; two channels in the 25 Mbit/s
    // system; 16-bit linear at the rate, no emphasis.
    return static_cast<DWORD>(std::clamp(samples - minimum, 0, 0x3F)) | 0x40u | (0x00u << 8) |
           ((0xC0u | (pal ? 0x20u : 0u)) << 16) | ((0x80u | (static_cast<DWORD>(code) << 3)) << 24);
}

DWORD VideoSourcePack(bool pal) {
    return 0xFFu | (0xFFu << 8) | ((pal ? 0xE0u : 0xC0u) << 16) | (0xFFu << 24);
}

void InsertAudio(BYTE* frame, size_t size, bool pal, int rate, const int16_t* stereo, int samples) {
    if (size < FrameBytes(pal) || RateCode(rate) < 0)
        return;
    samples = std::clamp(samples, 0, MaxSamples(pal));
    const size_t sequences = pal ? 12 : 10;
    DWORD source = AudioSourcePack(pal, rate, samples);
    // Control: copying free, an original recording, forward at normal speed.
    DWORD control = 0x03u | (0xCFu << 8) | (0xA0u << 16) | (0xFFu << 24);
    for (size_t i = 0; i < sequences; ++i) {
        // Even sequences carry the packs in blocks 3 to 6, odd ones in 0 to 3.
        size_t first = i % 2 == 0 ? 3 : 0;
        for (size_t j = 0; j < 9; ++j) {
            BYTE* block = frame + AudioBlock(i, j);
            BYTE* pack = block + 3;
            if (j == first)
                PutPack(pack, 0x50, source);
            else if (j == first + 1)
                PutPack(pack, 0x51, control);
            else
                std::memset(pack, 0xFF, 5);
            std::memset(block + 8, 0, kBlock - 8);
        }
    }
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < samples; ++n) {
            Place p = Shuffle(pal, c, n);
            BYTE* at = frame + AudioBlock(p.sequence, p.block) + p.byte;
            int16_t v = stereo[static_cast<size_t>(n) * 2 + static_cast<size_t>(c)];
            if (v == -32768)
                v = -32767; // 0x8000 would read as a lost sample
            at[0] = static_cast<BYTE>(static_cast<uint16_t>(v) >> 8);
            at[1] = static_cast<BYTE>(v);
        }
}

} // namespace kn::dshow::dv
