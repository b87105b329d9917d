/*
 * Records the wave messages a device posts to a window, and makes the sample bytes and wave files
 * the tests compare against. A window procedure finds its NoticeWindow through the window's user
 * data, stores the message with its tick, and then runs the test's callback. Pattern gives
 * repeatable bytes that can be computed again for the comparison, WriteWave puts them in a file,
 * and MsFor turns a frame count into the tick at which it is complete.
 */
#include "platform/mm/tests/SoundTestSupport.h"

#include <cstdio>

#include "platform/kernel/Threads.h"

namespace soundtest {

namespace {

const char* kClass = "KnSoundNoticeWindow";

} // namespace

NoticeWindow::NoticeWindow() {
    // A local static registers the class once per process, as a second registration of the same
    // name would fail.
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &NoticeWindow::Proc;
        wc.lpszClassName = kClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    hwnd_ =
        CreateWindowExA(0, kClass, "notices", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, this);
}

NoticeWindow::~NoticeWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

LRESULT CALLBACK NoticeWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // `this` arrives here as the creation parameter. Messages before this one find a null pointer
    // and go to DefWindowProcA.
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message >= MM_WOM_OPEN && message <= MM_WIM_DATA) {
        // The callback gets this local copy, so it stays valid if `notices_` grows meanwhile.
        Notice n{message, wParam, lParam, GetTickCount()};
        self->notices_.push_back(n);
        if (self->onMessage)
            self->onMessage(n);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<UINT> NoticeWindow::Messages() const {
    std::vector<UINT> out;
    for (const Notice& n : notices_)
        out.push_back(n.message);
    return out;
}

std::vector<LPWAVEHDR> NoticeWindow::Headers(UINT message) const {
    std::vector<LPWAVEHDR> out;
    for (const Notice& n : notices_)
        if (n.message == message)
            out.push_back(reinterpret_cast<LPWAVEHDR>(n.header));
    return out;
}

std::vector<BYTE> Pattern(size_t bytes, uint32_t seed) {
    std::vector<BYTE> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        // Seed and index are simply added, so Pattern(n, s) continues Pattern(s, 0).
        uint32_t x = static_cast<uint32_t>(i) + seed;
        x ^= x >> 7;
        x *= 0x9E3779B1u;
        out[i] = static_cast<BYTE>(x >> 24);
    }
    return out;
}

bool WriteWave(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
    std::vector<BYTE> bytes;
    auto put = [&](const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    auto put32 = [&](DWORD v) { put(&v, 4); };
    // With a nonzero cbSize the caller's format must be followed in memory by that many extra
    // bytes.
    const DWORD formatSize = 18 + format.cbSize;
    put("RIFF", 4);
    // Counts what follows this field: 1,000 data bytes give 4 + 8 + 18 + 8 + 1,000 = 1,038.
    put32(static_cast<DWORD>(4 + 8 + formatSize + (formatSize & 1) + 8 + data.size() + (data.size() & 1)));
    put("WAVE", 4);
    put("fmt ", 4);
    put32(formatSize);
    put(&format, formatSize);
    if (formatSize & 1)
        bytes.push_back(0);
    put("data", 4);
    put32(static_cast<DWORD>(data.size()));
    put(data.data(), data.size());
    if (data.size() & 1)
        bytes.push_back(0);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

DWORD MsFor(uint64_t frames, DWORD rate) {
    // Rounds up: 368 frames at 11,025 Hz take 33.4 ms, so 34. `rate` must not be 0.
    return static_cast<DWORD>((frames * 1000 + rate - 1) / rate);
}

} // namespace soundtest
