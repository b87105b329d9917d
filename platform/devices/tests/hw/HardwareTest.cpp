// The device contracts on real hardware, where the machine has it: a V4L2
// capture node, an IEEE 1394 unit, a V-LAN deck on a serial port, a sound
// card's input. Each suite skips with a message when its device is
// missing, as on CI. Waits are for the events themselves, on the real
// clock, with generous limits.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/Raw1394Unit.h"
#include "platform/devices/video/V4l2Device.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/Wave.h"

using namespace kn::devices;
namespace avc = kn::devices::avc;

namespace {

struct Frames {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint64_t> sequences;
    size_t bytes = 0;
    bool WaitFor(size_t n, int seconds) {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(seconds), [&] { return sequences.size() >= n; });
    }
};

} // namespace

// Label hw-v4l2 (the vivid module gives a node without a card).
TEST(HardwareV4l2, StreamsFromTheFirstCaptureNode) {
    auto devices = FindV4l2Devices(SystemV4l2Io());
    if (devices.empty())
        GTEST_SKIP() << "no V4L2 capture node (load the vivid module for one)";
    VideoDevice& d = *devices[0];
    ASSERT_FALSE(d.Name().empty());
    ASSERT_FALSE(d.Formats().empty()) << d.Name() << " offers no format we can take";
    ASSERT_EQ(d.SetFormat(d.Formats()[0]), 0) << d.Name();
    Frames got;
    VideoSink sink;
    sink.frame = [&](const VideoFrame& f) {
        std::lock_guard<std::mutex> guard(got.lock);
        got.sequences.push_back(f.sequence);
        got.bytes += f.size;
        got.arrived.notify_all();
    };
    ASSERT_EQ(d.Start(sink), 0) << d.Name();
    EXPECT_EQ(d.SetFormat(d.Formats()[0]), EBUSY);
    const bool enough = got.WaitFor(25, 30);
    d.Stop();
    ASSERT_TRUE(enough) << "fewer than 25 frames in 30 s from " << d.Name();
    std::lock_guard<std::mutex> guard(got.lock);
    for (size_t i = 1; i < got.sequences.size(); ++i)
        EXPECT_GT(got.sequences[i], got.sequences[i - 1]);
    EXPECT_FALSE(d.Streaming());
}

// Label hw-1394: the first AV/C tape unit on the machine's buses.
TEST(Hardware1394, TapeUnitAnswersItsState) {
    std::string message;
    auto units = FindRaw1394Units(&message);
    if (units.empty())
        GTEST_SKIP() << message;
    DvUnit& unit = *units[0];
    avc::Frame response;
    ASSERT_EQ(unit.Transaction(avc::TransportStateQuery(), response), 0) << unit.Path();
    uint8_t opcode = 0, operand = 0;
    EXPECT_TRUE(avc::ReadTransportState(response, &opcode, &operand)) << "answer of " << response.size() << " bytes";
    EXPECT_NE(unit.VendorId(), 0u);
}

// Label hw-serial: KINOVIA_HW_VLAN=<n> names COMn with a V-LAN deck on it.
TEST(HardwareSerial, VlanDeckAnswersItsStatus) {
    const char* port = std::getenv("KINOVIA_HW_VLAN");
    if (!port || !*port)
        GTEST_SKIP() << "set KINOVIA_HW_VLAN=<n> for a V-LAN deck on COMn";
    const std::string name = std::string("\\\\.\\COM") + port;
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name << ": error " << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(h, &dcb));
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 100;
    t.ReadTotalTimeoutConstant = 2000;
    ASSERT_TRUE(SetCommTimeouts(h, &t));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "SE0", 3, &n, nullptr));
    ASSERT_TRUE(WriteFile(h, "\r", 1, &n, nullptr));
    char reply[32] = {};
    ASSERT_TRUE(ReadFile(h, reply, 13, &n, nullptr));
    CloseHandle(h);
    ASSERT_EQ(n, 13u) << "the deck's answer: " << std::string(reply, n);
    const unsigned char status = static_cast<unsigned char>(reply[12]);
    EXPECT_TRUE(status >= 0x80 && status <= 0x92) << "status byte " << int(status);
}

// Label hw-alsa: the sound card's first input.
TEST(HardwareAlsa, RecordsFromTheFirstInput) {
    setenv("KINOVIA_AUDIO", "alsa", 1);
    struct Restore {
        ~Restore() { setenv("KINOVIA_AUDIO", "null", 1); }
    } restore;
    if (waveInGetNumDevs() == 0)
        GTEST_SKIP() << "no ALSA capture device";
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 48000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 48000 * 4;
    HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN device = nullptr;
    if (waveInOpen(&device, 0, &f, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(done);
        GTEST_SKIP() << "the ALSA capture device does not open for 48 kHz 16-bit stereo";
    }
    std::vector<BYTE> data(48000 * 4 / 5); // 200 ms
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(data.data());
    header.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(waveInPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    // The open's notice comes first; wait until the buffer is done.
    for (int i = 0; i < 10 && !(header.dwFlags & WHDR_DONE); ++i)
        WaitForSingleObject(done, 1000);
    waveInReset(device);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(header.dwBytesRecorded, header.dwBufferLength);
    waveInUnprepareHeader(device, &header, sizeof header);
    waveInClose(device);
    CloseHandle(done);
}
