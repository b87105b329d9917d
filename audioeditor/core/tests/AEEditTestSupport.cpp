/*
 * Carries test sounds between the reference model and the editor. A sound is packed to
 * little-endian sample bytes and becomes a document, a complete wave file or a clipboard block,
 * and a document is unpacked the same way so a test can compare plain integers. Fixture supplies
 * repeatable input for these paths. EscapeAt stands in for the progress window, sharing two
 * counters with its window procedure, so one instance at a time is the rule.
 */
#include "audioeditor/core/tests/AEEditTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>

#include "audioeditor/core/AEProgress.h"
#include "platform/user/Clipboard.h"
#include "platform/user/User.h"

namespace aetest {

PCMWAVEFORMAT FormatOf(const aeref::Sound& x) {
    return Pcm(static_cast<DWORD>(x.rate), static_cast<WORD>(x.channels), static_cast<WORD>(x.bits));
}

// 8-bit samples go out as one unsigned byte, others as two bytes with the low one first: -2
// becomes FE FF.
std::vector<BYTE> BytesOf(const aeref::Sound& x) {
    std::vector<BYTE> b;
    for (int v : x.s) {
        if (x.bits == 8) {
            b.push_back(static_cast<BYTE>(v));
        } else {
            b.push_back(static_cast<BYTE>(v & 0xFF));
            b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        }
    }
    return b;
}

// Reverses BytesOf. The cast to int16_t brings the sign back, and an odd byte at the end of 16-bit
// data is dropped.
aeref::Sound SoundOf(const PCMWAVEFORMAT& f, const std::vector<BYTE>& bytes) {
    aeref::Sound x;
    x.rate = static_cast<int>(f.wf.nSamplesPerSec);
    x.channels = f.wf.nChannels;
    x.bits = f.wBitsPerSample;
    if (x.bits == 8)
        for (BYTE b : bytes)
            x.s.push_back(b);
    else
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            x.s.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return x;
}

int DocOf(const aeref::Sound& x, int forceFile, long long lo, long long hi, long long caret) {
    const int slot = DocWith(FormatOf(x), BytesOf(x), forceFile);
    if (!slot)
        return 0;
    AEDocSlot* d = AEDoc(slot);
    d->selStart = static_cast<int>(lo);
    d->selEnd = lo >= 0 ? static_cast<int>(hi) : 0;
    d->caret = static_cast<int>(caret);
    // The cue arrays must be grown before positions and names are written to them; cueCount
    // follows once they are filled.
    AEGrowCues(slot, static_cast<int>(x.cues.size()));
    for (size_t i = 0; i < x.cues.size(); ++i) {
        d->cuePos[i] = static_cast<LONG>(x.cues[i]);
        std::snprintf(d->cueNames[i], AE_CUE_NAME, "cue %zu", i);
    }
    d->cueCount = static_cast<int>(x.cues.size());
    return slot;
}

aeref::Sound ReadDoc(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return {};
    aeref::Sound x = SoundOf(AEBuffer(d->buffer)->format, BufferBytes(d->buffer));
    for (int i = 0; i < d->cueCount; ++i)
        x.cues.push_back(d->cuePos[i]);
    return x;
}

aeref::Sound Fixture(int rate, int channels, int bits, long long frames, unsigned seed) {
    aeref::Sound x;
    x.rate = rate;
    x.channels = channels;
    x.bits = bits;
    std::mt19937 random(seed);
    const int silence = bits == 8 ? 128 : 0;
    // At 8000 Hz T is 80, so each 4000-frame round has silences of 80, 81 and 600 frames, on both
    // sides of the hundredth-of-a-second limit.
    const long long T = rate / 100;
    for (long long f = 0; f < frames; ++f) {
        // Stretches of exact silence of T, T + 1 and many frames, a quiet
        // stretch and sound (noise over a sine) between them.
        const long long place = f % 4000;
        const bool silent = (place >= 500 && place < 500 + T) || (place >= 1500 && place < 1500 + T + 1) ||
                            (place >= 2500 && place < 3100);
        const bool quiet = place >= 3200 && place < 3200 + rate / 10 + 5;
        for (int ch = 0; ch < channels; ++ch) {
            int v;
            // From place 2900 the second channel sounds while the first stays silent, so a frame
            // there is not silent as a whole.
            if (silent && !(ch == 1 && place >= 2900)) {
                v = silence;
            } else if (quiet) {
                v = bits == 8 ? 128 + static_cast<int>(random() % 3) - 1 : static_cast<int>(random() % 61) - 30;
            } else {
                const double s = std::sin(f * 0.05 + ch) * 0.6 + (static_cast<double>(random() % 2001) - 1000) / 2500.0;
                v = bits == 8 ? std::clamp(128 + static_cast<int>(s * 127), 0, 255)
                              : std::clamp(static_cast<int>(s * 32767), -32768, 32767);
                // Every draw advances the one generator, so adding or removing a draw changes all
                // later samples of a seed.
                if (random() % 997 == 0)
                    v = bits == 8 ? (random() % 2 ? 255 : 0) : (random() % 2 ? 32767 : -32768);
            }
            x.s.push_back(v);
        }
    }
    return x;
}

std::vector<BYTE> WaveFile(const aeref::Sound& x, bool listChunk) {
    const std::vector<BYTE> data = BytesOf(x);
    std::vector<BYTE> out;
    auto id = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto u32 = [&](DWORD v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    const PCMWAVEFORMAT f = FormatOf(x);
    id("RIFF");
    // The RIFF size is not known yet; it is patched at offset 4 once the chunks are in place.
    u32(0);
    id("WAVE");
    id("fmt ");
    u32(16);
    const BYTE* raw = reinterpret_cast<const BYTE*>(&f);
    out.insert(out.end(), raw, raw + 16);
    if (listChunk) {
        id("LIST");
        // Nine bytes are "INFO" and five letters. The odd length needs a pad byte that the size
        // does not count, so a reader must round up to find "data".
        u32(9);
        id("INFO");
        out.insert(out.end(), {'a', 'b', 'c', 'd', 'e'});
        out.push_back(0);
    }
    id("data");
    u32(static_cast<DWORD>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    const DWORD riff = static_cast<DWORD>(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    return out;
}

void PutOnClipboard(const std::vector<BYTE>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() ? bytes.size() : 1);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    OpenClipboard(nullptr);
    EmptyClipboard();
    // The clipboard owns the block once it is set, so it is not freed here.
    SetClipboardData(CF_WAVE, block);
    CloseClipboard();
}

namespace {

int gEscapeStep = 0;
int gSteps = 0;

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // The Escape is posted, not sent, so it waits until the running edit looks at its message
        // queue. Steps count from 1, so step 0 never queues one.
        if (LOWORD(wParam) == AE_PROGRESS_STEP && ++gSteps == gEscapeStep)
            PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        return 1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

EscapeAt::EscapeAt(int step) {
    gEscapeStep = step;
    gSteps = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProgressProc;
    wc.lpszClassName = "AEEscapeProgress";
    RegisterClassA(&wc);
    window_ = CreateWindowA("AEEscapeProgress", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    AEProgressAttach(nullptr, 1, window_, 100);
}

EscapeAt::~EscapeAt() {
    // Detached before the window is destroyed, so no progress goes to a dead handle. The loop then
    // empties the queue, so a leftover Escape cannot cancel the next test's edit.
    AEProgressAttach(nullptr, 1, nullptr, 0);
    DestroyWindow(window_);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

int EscapeAt::Steps() const {
    return gSteps;
}

} // namespace aetest
