#pragma once
// Capture filters of the media layer's tests, written with the base
// classes as a capture device filter would be: live sources that deliver
// on the graph's clock from a pin of the capture category (read through
// IKsPropertySet), with stream control, a stream format and dropped-frame
// counts. The devices join the system device enumerator while a
// TestDevices lives.

#include "platform/directshow/graph/DeviceEnum.h"
#include "platform/directshow/tests/DShowTestSupport.h"

namespace dstest {

struct CameraOptions {
    LONG width = 64;
    LONG height = 48;
    const GUID* subtype = &MEDIASUBTYPE_RGB24; // RGB24 or YUY2
    REFERENCE_TIME nominal = UNITS / 25;       // the frame time its format states
    REFERENCE_TIME interval = UNITS / 25;      // the frame time it keeps
};

// Numbered frames: every byte of frame n is n (modulo 256).
ComPtr<IBaseFilter> MakeNumberedCamera(const CameraOptions& options = {});
// A 1 kHz tone: 48 kHz, 16-bit stereo, in blocks of 100 ms.
ComPtr<IBaseFilter> MakeToneSource();

// Two cameras ("Test Camera 1" and "2") in the video input category and a
// microphone ("Test Microphone") in the audio input category.
class TestDevices {
public:
    TestDevices();
    ~TestDevices();
    TestDevices(const TestDevices&) = delete;
    TestDevices& operator=(const TestDevices&) = delete;

private:
    DWORD m_video = 0, m_audio = 0;
};

} // namespace dstest
