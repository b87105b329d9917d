#pragma once
// The simulated DV unit: a tape deck whose tape is a DV file, on the tick
// clock (the test driver's virtual clock when it runs).
//
// Its tape subunit answers PLAY, WIND, RECORD, TRANSPORT STATE, TIME CODE,
// MEDIUM INFO and OUTPUT SIGNAL MODE, and the unit answers UNIT INFO; any
// other command is not implemented. With a log file named, every tape
// control command is written there as it arrives ("record pause", "play",
// "stop" ..., or its bytes in hex when it has no name), so that a test can
// check what a program asked of the deck. Playing sends the tape's frames one a
// frame time, a pause sends the held frame, winding moves ten frames a frame
// time and sends nothing, and the time code counts every frame of the tape.
// While recording, the frames transmitted to the deck are written onto the
// tape file at the tape's position; what was never recorded plays from the
// DV file. Unplugging and plugging raise the bus's events.

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/devices/firewire/DvUnit.h"

namespace kn::mm {
class ClockedThread;
}

namespace kn::devices {

struct DvDeckOptions {
    std::string file;      // the DV file the tape holds
    int system = 0;        // 0: as the file says; 1: NTSC (525/60); 2: PAL (625/50)
    uint8_t medium = 0x30; // MEDIUM INFO: 0x30 or 0x40 recordable, 0x20 protected, 0 none
    uint32_t vendor = 0x080046;
    std::string name = "DVcam Capture";
    bool transport = false; // the filter adds the external transport interfaces
    std::string tape;       // where recorded frames go (default: the file's name + ".tape")
    std::string log;        // when set, each tape control command is appended there as a line
};

// Reads "<file.dv>[,pal|ntsc,medium=0x30,vendor=0x080046,name=...,transport=1,tape=...,log=...]"
// (the part of KINOVIA_1394 after "sim:"); false with a message.
KN_EXPORT bool ParseDvDeckOptions(const std::string& text, DvDeckOptions* options, std::string* error);

class KN_EXPORT DvFileDeck final : public DvUnit {
public:
    enum class Transport { Stop, Play, ForwardPause, ReversePause, FastForward, Rewind, Record, RecordPause };

    // Opens the tape; nullptr with a message for a file that is missing,
    // empty, not DV, or of the other system than the one asked for.
    static std::unique_ptr<DvFileDeck> Open(const DvDeckOptions& options, std::string* error);
    ~DvFileDeck() override;

    std::string Name() const override { return options_.name; }
    uint32_t VendorId() const override { return options_.vendor; }
    std::string Path() const override { return "sim1394:" + options_.file; }
    int Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) override;
    int StartReceive(std::function<void(const uint8_t* frame, size_t size)> frame) override;
    void StopReceive() override;
    int Transmit(const uint8_t* frame, size_t size) override;
    void SetBusHandler(std::function<void(BusEvent event)> handler) override;

    const DvDeckOptions& Options() const { return options_; }
    bool Pal() const { return pal_; }
    size_t FrameSize() const { return frameSize_; }
    // The tape's length and position in frames.
    int64_t Length() const;
    int64_t Position() const;
    Transport State() const;
    void SetMedium(uint8_t medium);

    // Test hooks: the unit leaves the bus (transactions fail with ENODEV,
    // the bus handler hears a reset and the loss) and comes back.
    void Unplug();
    void Plug();

private:
    explicit DvFileDeck(const DvDeckOptions& options);
    int64_t Step(int64_t now);
    bool ReadFrame(int64_t position, std::vector<uint8_t>& out);
    void Control(const std::vector<uint8_t>& command, std::vector<uint8_t>& response);
    void Status(const std::vector<uint8_t>& command, std::vector<uint8_t>& response);
    void Raise(std::initializer_list<BusEvent> events);

    DvDeckOptions options_;
    bool pal_ = false;
    size_t frameSize_ = 0;
    int64_t interval_ = 0; // nanoseconds of a frame
    FILE* source_ = nullptr;
    FILE* tape_ = nullptr;
    FILE* log_ = nullptr;
    int64_t sourceFrames_ = 0;

    mutable std::mutex lock_;
    Transport state_ = Transport::Stop;
    int64_t position_ = 0;
    int64_t length_ = 0;
    std::set<int64_t> recorded_;
    uint8_t medium_ = 0x30;
    std::atomic<bool> plugged_{true};
    std::function<void(const uint8_t*, size_t)> receiver_;
    std::function<void(BusEvent)> busHandler_;
    std::shared_ptr<mm::ClockedThread> thread_;
    int64_t nextTick_ = -1;
    std::vector<BusEvent> pendingEvents_;
};

} // namespace kn::devices
