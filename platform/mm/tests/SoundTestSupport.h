#pragma once
// Helpers of the sound tests: a window that records the device messages it
// gets with their tick times, formats and sample patterns.

#include <functional>
#include <string>
#include <vector>

#include "platform/mm/Wave.h"
#include "platform/user/User.h"

namespace soundtest {

struct Notice {
    UINT message;
    WPARAM device;
    LPARAM header;
    DWORD tick; // GetTickCount when the window got it
};

// A hidden top-level window that keeps every MM_WOM_* and MM_WIM_* message
// it receives; `onMessage` (when set) runs for each, after it is kept.
class NoticeWindow {
public:
    NoticeWindow();
    ~NoticeWindow();
    HWND hwnd() const { return hwnd_; }
    const std::vector<Notice>& notices() const { return notices_; }
    std::vector<UINT> Messages() const;
    // The headers of the messages of one kind, in order.
    std::vector<LPWAVEHDR> Headers(UINT message) const;
    std::function<void(const Notice&)> onMessage;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::vector<Notice> notices_;
};

// Bytes whose every sample differs from its neighbours: byte i of the
// pattern starting at `seed` is a simple hash of (seed + i).
std::vector<BYTE> Pattern(size_t bytes, uint32_t seed = 0);

// A prepared header over a buffer the test keeps.
struct Buffer {
    std::vector<BYTE> data;
    WAVEHDR header{};
    explicit Buffer(std::vector<BYTE> bytes) : data(std::move(bytes)) {
        header.lpData = reinterpret_cast<LPSTR>(data.data());
        header.dwBufferLength = static_cast<DWORD>(data.size());
    }
};

// Writes a RIFF WAVE file of one format record and one data chunk.
bool WriteWave(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data);

// Milliseconds (rounded up) until `frames` frames of `rate` have played.
DWORD MsFor(uint64_t frames, DWORD rate);

} // namespace soundtest
