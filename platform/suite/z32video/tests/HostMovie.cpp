/*
 * Plays the program that hands a movie to the video library, so that saves can be tested without a
 * real one. The library calls a static callback, which finds the current host through a global
 * pointer and passes the message on; the answer is computed from formulas, so a test can work out
 * the expected pixel or sample itself. Public fields switch on refusals, cancelling and older
 * audio behaviour, and a mutex guards the message log and answer buffers. The remaining helpers
 * read bitmaps back, open an owner window and run ffprobe on the results.
 */
#include "platform/suite/z32video/tests/HostMovie.h"

#include <gtest/gtest.h>

#include "platform/user/User.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace viotest {
namespace {

// Tests save one movie at a time; the callback finds its host here (also
// from a format's worker threads).
std::atomic<HostMovie*> g_host{nullptr};

// Bytes in a bitmap row, rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which
// take 4 words or 16 bytes.
int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

} // namespace

// The newest host takes over the callback, so a host must exist before a save starts and outlive
// it.
HostMovie::HostMovie() {
    g_host = this;
}

HostMovie::~HostMovie() {
    HostMovie* self = this;
    // Clears the pointer only if it still names this host; a host created later stays registered.
    g_host.compare_exchange_strong(self, nullptr);
}

// Fills a save record from the host's fields. A movie with no frames is declared as having no
// video, and the audio fields stay zero unless audio is set.
VIOSAVEINFO HostMovie::Record(int format) const {
    VIOSAVEINFO info{};
    info.dwSize = sizeof info;
    info.wHasVideo = frames > 0 ? 1 : 0;
    info.wHasAudio = audio ? 1 : 0;
    info.dwHostCaps = hostCaps;
    info.dwRate = rate;
    info.wWidth = static_cast<WORD>(width);
    info.wHeight = static_cast<WORD>(height);
    info.dwFrames = static_cast<DWORD>(frames);
    info.wBitCount = 24;
    info.dwCompression = 0xFFFFFFFFu;
    if (audio) {
        info.dwAudioFrames = static_cast<DWORD>(audioFrames);
        info.wChannels = static_cast<WORD>(channels);
        info.wBitsPerSample = static_cast<WORD>(bits);
        info.dwSamplesPerSec = static_cast<DWORD>(sampleRate);
    }
    info.dwFormat = static_cast<DWORD>(format);
    return info;
}

VIOSAVEPROC HostMovie::Proc() const {
    return &HostMovie::Callback;
}

// The casts keep the low eight bits, so values wrap: x = 40 in frame 1 gives red 280 + 11 = 291,
// stored as 35. The frame number enters each channel, which makes a frame delivered out of place
// show up.
void HostMovie::Pixel(int f, int x, int y, BYTE rgb[3]) {
    rgb[0] = static_cast<BYTE>(x * 7 + f * 11);
    rgb[1] = static_cast<BYTE>(y * 13 + f);
    rgb[2] = static_cast<BYTE>((x + y) * 5 + f * 3);
}

// Wraps like Pixel: x = 20, y = 10 in frame 3 gives 180 + 30 + 51 = 261, stored as 5.
BYTE HostMovie::Opacity(int f, int x, int y) {
    return static_cast<BYTE>((x * 9 + y * 3 + f * 17) & 0xFF);
}

// A sine of amplitude 8000 with a different pitch per channel, about 110 samples a period for
// channel 0 and 203 for the others, so swapped channels are noticeable. It depends on the absolute
// sample index, so successive blocks join without a jump.
int16_t HostMovie::Sample(int i, int channel) {
    return static_cast<int16_t>(8000 * std::sin(i * (channel ? 0.031 : 0.057)));
}

// Returns a copy made under the lock, since worker threads may still be adding messages.
std::vector<int> HostMovie::Messages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
}

int HostMovie::Count(int message) const {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (int m : messages_)
        n += m == message;
    return n;
}

// The highest index requested through GETFRAME, which need not be the most recent one.
int HostMovie::LastFrameAsked() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastFrame_;
}

int CALLBACK HostMovie::Callback(LPVIOSAVEINFO info, int message, int index, int count, void* data,
                                 void** out1, void** out2) {
    // The library gets a plain function pointer, so the host comes from the global. With no host
    // alive each message is answered 0.
    HostMovie* host = g_host;
    return host ? host->Answer(info, message, index, count, data, out1, out2) : 0;
}

// Handles one message and returns 1 for success or 0 for refusal. Data is handed out as pointers
// into the host's members, so it stays valid after the return, until a later message refills the
// same buffer. The lock is held throughout, so nothing called from here may come back into the
// host.
int HostMovie::Answer(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                      void** out2) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(message);
    switch (message) {
    case VIO_MSG_VIDEOFORMAT:
        if (data)
            askedFormat = *static_cast<const BITMAPINFOHEADER*>(data);
        return 1;
    case VIO_MSG_BEGIN:
    case VIO_MSG_END:
    case VIO_MSG_FINISHED:
    case VIO_MSG_AUDIODONE:
    case VIO_MSG_BOXBEGIN:
    case VIO_MSG_BOXEND:
        return 1;
    // Without a name of its own the host returns the one already in the save record.
    case VIO_MSG_OUTPUTNAME:
        if (!out2)
            return 0;
        *out2 = const_cast<char*>(outputName.empty() ? info->szFileName : outputName.c_str());
        return 1;
    case VIO_MSG_AUDIOFORMAT: {
        if (data) {
            const WAVEFORMATEX* offered = static_cast<const WAVEFORMATEX*>(data);
            // Keeps the offered format for the test to inspect. For PCM the extra size is ignored;
            // for other formats the extra bytes are copied too, at most 256 of them.
            offeredFormat.assign(
                static_cast<const BYTE*>(data),
                static_cast<const BYTE*>(data) + sizeof(WAVEFORMATEX) +
                    (offered->wFormatTag == WAVE_FORMAT_PCM ? 0 : std::min<WORD>(offered->cbSize, 256)));
        }
        // Accepting the offer as it stands leaves both the caller's structure and format_
        // untouched.
        if (keepOfferedFormat)
            return 1;
        format_ = WAVEFORMATEX{};
        format_.wFormatTag = WAVE_FORMAT_PCM;
        format_.nChannels = static_cast<WORD>(channels);
        format_.nSamplesPerSec = static_cast<DWORD>(sampleRate);
        format_.wBitsPerSample = static_cast<WORD>(bits);
        // Bytes for one sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100
        // samples a second 176400 bytes per second.
        format_.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
        if (data)
            std::memcpy(data, &format_, sizeof format_);
        return 1;
    }
    case VIO_MSG_GETFRAME:
    case VIO_MSG_GETALPHA: {
        if (message == VIO_MSG_GETFRAME)
            lastFrame_ = std::max(lastFrame_, index);
        // The Escape key is posted, not sent, so it waits in the queue and is handled after this
        // answer has released the lock.
        if (message == VIO_MSG_GETFRAME && index == escapeAtFrame && escapeTo)
            PostMessageA(escapeTo, WM_KEYDOWN, VK_ESCAPE, 0);
        // Refuses this index and all later ones, for masks as well as frames; a negative setting
        // turns it off.
        if (refuseFrameAt >= 0 && index >= refuseFrameAt)
            return 0;
        const BITMAPINFOHEADER* want = static_cast<const BITMAPINFOHEADER*>(data);
        if (!want || !out2)
            return 0;
        // A negative height in the request is accepted, but the answer is bottom-up with a
        // positive height in either case.
        const int w = want->biWidth, h = std::abs(want->biHeight);
        // Masks have 8 bits whatever depth the request names.
        const int b = message == VIO_MSG_GETALPHA ? 8 : want->biBitCount;
        const int colours = b == 8 ? 256 : 0;
        // Separate buffers, so answering a mask request leaves the frame handed out before it
        // intact.
        std::vector<BYTE>& dib = message == VIO_MSG_GETALPHA ? mask_ : frame_;
        dib.assign(sizeof(BITMAPINFOHEADER) + 4 * colours + static_cast<size_t>(Stride(w, b)) * h, 0);
        BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        *out = BITMAPINFOHEADER{};
        out->biSize = sizeof *out;
        out->biWidth = w;
        out->biHeight = h;
        out->biPlanes = 1;
        out->biBitCount = static_cast<WORD>(b);
        out->biSizeImage = static_cast<DWORD>(Stride(w, b) * h);
        out->biClrUsed = static_cast<DWORD>(colours);
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(out + 1);
        // RGBQUAD starts with blue, so entry 100 is blue 100, green 155 and red 50. Unequal
        // channels reveal a reader that swaps them or ignores the table.
        for (int i = 0; i < colours; ++i)
            table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
        BYTE* bits8 = reinterpret_cast<BYTE*>(table + colours);
        for (int y = 0; y < h; ++y) {
            // Row y counts from the top, so y = 0 is written to the last stored row.
            BYTE* row = bits8 + static_cast<size_t>(Stride(w, b)) * (h - 1 - y);
            for (int x = 0; x < w; ++x) {
                BYTE rgb[3];
                Pixel(index, x, y, rgb);
                if (message == VIO_MSG_GETALPHA) {
                    row[x] = Opacity(index, x, y);
                } else if (b == 24) {
                    row[3 * x] = rgb[2], row[3 * x + 1] = rgb[1], row[3 * x + 2] = rgb[0];
                } else if (b == 16) {
                    // Packs 5 bits a channel with red on top: red 255, green 0, blue 8 becomes 31
                    // << 10 | 1 = 31745.
                    const WORD v =
                        static_cast<WORD>(((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3));
                    std::memcpy(row + 2 * x, &v, 2);
                } else {
                    // 8-bit frames hold table indices from a simple diagonal pattern and do not
                    // follow Pixel.
                    row[x] = static_cast<BYTE>((x + y + index) & 0xFF);
                }
            }
        }
        *out2 = dib.data();
        return 1;
    }
    case VIO_MSG_AUDIOBLOCK:
    case VIO_MSG_GETAUDIO: {
        // Refusing the block message leaves GETAUDIO as the one way to obtain sound.
        if (message == VIO_MSG_AUDIOBLOCK && onlyOldAudio)
            return 0;
        // Success without a buffer: the caller gets 1 and a null pointer, and has to cope with
        // both together.
        if (audioWithoutSamples || (olderAudioForm && message == VIO_MSG_GETAUDIO)) {
            if (out2)
                *out2 = nullptr;
            return 1;
        }
        // The part of the request that the movie still covers: with 1000 audio frames, index 900
        // and count 256 it is 100, and past the end it is 0.
        const int n = std::max(0, std::min(count, audioFrames - index));
        // The buffer has the full requested length and starts as silence, which is 0x80 in
        // unsigned 8-bit sound and 0 in 16-bit. At least one frame is allocated, so a count of 0
        // still yields a valid pointer.
        samples_.assign(static_cast<size_t>(std::max(count, 1)) * channels * bits / 8, bits == 8 ? 0x80 : 0);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // For 8-bit sound the high byte is moved to the unsigned range: 8000 becomes 31 +
                // 128 = 159.
                const int16_t v = Sample(index + i, c);
                if (bits == 16)
                    std::memcpy(&samples_[(static_cast<size_t>(i) * channels + c) * 2], &v, 2);
                else
                    samples_[static_cast<size_t>(i) * channels + c] = static_cast<BYTE>((v >> 8) + 128);
            }
        if (out2)
            *out2 = samples_.data();
        if (out1)
            *out1 = &format_;
        // A block request counts as fully given, trailing silence included, while GETAUDIO reports
        // just the real samples.
        info->dwAudioGiven = static_cast<DWORD>(message == VIO_MSG_AUDIOBLOCK ? count : n);
        return 1;
    }
    case VIO_MSG_FRAMEDONE:
        // Returning 0 cancels the save. The test is against the highest frame requested, not the
        // index in this message, and a negative setting never cancels.
        return cancelAfterFrame >= 0 && lastFrame_ >= cancelAfterFrame ? 0 : 1;
    case VIO_MSG_PREVIEW:
        if (preview.empty() || !out2)
            return 0;
        *out2 = preview.data();
        return 1;
    case VIO_MSG_SUBJECT:
    case VIO_MSG_DESCRIPTION: {
        const std::string& text = message == VIO_MSG_SUBJECT ? subject : description;
        if (text.empty() || !out2)
            return 0;
        *out2 = const_cast<char*>(text.c_str());
        return 1;
    }
    // Asking for the count also rewinds the cue cursor, so a new listing starts at the first cue.
    case VIO_MSG_CUECOUNT:
        cueCount_ = static_cast<int>(cues.size());
        cueNext_ = 0;
        if (out2)
            *out2 = &cueCount_;
        return 1;
    case VIO_MSG_CUEPOSITION:
        if (cues.empty() || !out2)
            return 0;
        // Reading the position does not move the cursor; reading the name does. Each cue's
        // position must therefore be requested before its name. The remainder wraps the cursor, so
        // a fourth request on three cues yields the first again.
        cuePosition_ = cues[cueNext_ % cues.size()].dwPosition;
        *out2 = &cuePosition_;
        return 1;
    case VIO_MSG_CUENAME:
        if (cues.empty() || !out2)
            return 0;
        *out2 = cues[cueNext_ % cues.size()].szName;
        ++cueNext_;
        return 1;
    case VIO_MSG_TIMECODE:
    case VIO_MSG_REELNAME: {
        const std::string& tag = message == VIO_MSG_TIMECODE ? timeCode : reel;
        if (tag.empty() || !data)
            return 0;
        // Copies no more than count bytes and adds no terminating zero.
        std::memcpy(data, tag.data(), std::min<size_t>(tag.size(), static_cast<size_t>(count)));
        return 1;
    }
    }
    return 0;
}

// The raw byte of an 8-bit bitmap, without looking it up in the colour table; y counts from the
// top for both row orders.
BYTE DibValue8(const BITMAPINFOHEADER* dib, int x, int y) {
    const int h = std::abs(dib->biHeight);
    // A biClrUsed of 0 means a full table, 256 entries at 8 bits, and the pixels start behind it.
    const int colours = dib->biBitCount <= 8 ? (dib->biClrUsed ? dib->biClrUsed : (1 << dib->biBitCount)) : 0;
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4 * colours;
    const int row = dib->biHeight > 0 ? h - 1 - y : y;
    return bits[static_cast<size_t>(Stride(dib->biWidth, 8)) * row + x];
}

HWND OwnerWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VideoTestOwner";
    // The result is not looked at: on a repeated call the class already exists, and the window is
    // created from it.
    RegisterClassA(&wc);
    return CreateWindowExA(0, "VideoTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                           nullptr, nullptr, nullptr, nullptr);
}

std::string Probe(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ffprobe", "-v", "error"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    // A failed run marks the test as failed but does not stop it; the caller still gets whatever
    // was printed.
    EXPECT_EQ(kntest::RunTool(all, &out), 0);
    return out;
}

// Reads a pixel as red, green, blue from an uncompressed bitmap, with y counted from the top.
// Palette depths go through the colour table, so the result can be compared with Pixel at any
// depth handled here.
void DibPixel(const BITMAPINFOHEADER* dib, int x, int y, BYTE rgb[3]) {
    const int h = std::abs(dib->biHeight);
    const int b = dib->biBitCount;
    const int colours = b <= 8 ? (dib->biClrUsed ? dib->biClrUsed : (1 << b)) : 0;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
    const BYTE* bits = reinterpret_cast<const BYTE*>(table + colours);
    const int row = dib->biHeight > 0 ? h - 1 - y : y;
    const BYTE* p = bits + static_cast<size_t>(Stride(dib->biWidth, b)) * row;
    if (b == 24 || b == 32) {
        const BYTE* q = p + x * (b / 8);
        rgb[0] = q[2], rgb[1] = q[1], rgb[2] = q[0];
    } else if (b == 16) {
        WORD v;
        std::memcpy(&v, p + 2 * x, 2);
        // Widening from 5 bits leaves the low three bits zero, so 31 becomes 248. A value that
        // went through 16 bits can come back up to 7 lower.
        rgb[0] = static_cast<BYTE>(((v >> 10) & 31) << 3), rgb[1] = static_cast<BYTE>(((v >> 5) & 31) << 3),
        rgb[2] = static_cast<BYTE>((v & 31) << 3);
    } else {
        // At 4 bits the left pixel of each pair is in the high half: x = 5 reads the low half of
        // byte 2.
        const int index = b == 8 ? p[x] : (p[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
        rgb[0] = table[index].rgbRed, rgb[1] = table[index].rgbGreen, rgb[2] = table[index].rgbBlue;
    }
}

} // namespace viotest
