#pragma once
// A simulated deck behind a V-LAN controller, on the master side of a
// pseudo-terminal: a program opens the slave side as its serial port.
//
// The deck reads commands ended by a carriage return and answers each with
// a reply ended by one. It moves its tape on the tick clock at 30000/1001
// frames a second (the test driver's virtual clock when it runs), counts
// the time code in non-drop or SMPTE drop frame (CD0, CD1), and keeps every
// byte it was sent. Faults: silent, slow (replies after 1100 ms), short
// (12-character status), garbled, and no medium.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::mm {
class ClockedThread;
}

namespace kn::devices {

// Time codes "hh:mm:ss:ff" at 30 frames a time-code second; with drop
// frame, frames 0 and 1 of every minute not divisible by ten are skipped.
KN_EXPORT std::string VlanTimecode(int64_t frames, bool dropFrame);
// The frame count of a time code; -1 when the text is not one.
KN_EXPORT int64_t VlanFrames(const std::string& timecode, bool dropFrame);

struct VlanDeckOptions {
    std::string deviceType = "SD2";
    int64_t tapeFrames = 108000; // one hour of non-drop time code
    int reloadAfterMs = -1;      // a medium is loaded this long after an eject; -1 never
    std::string positionFile;    // the frame count, rewritten whenever it changes
    int64_t startFrame = 0;      // where the tape stands when the deck opens
};

class KN_EXPORT VlanDeck {
public:
    enum class Fault { None, Silent, Slow, Short, Garbled, NoMedium };
    enum class Transport { Stop, Play, Pause, Record, FastForward, Rewind, Seek, Shuttle };

    // Opens a pseudo-terminal; nullptr with a message.
    static std::unique_ptr<VlanDeck> Open(const VlanDeckOptions& options, std::string* error);
    ~VlanDeck();
    VlanDeck(const VlanDeck&) = delete;
    VlanDeck& operator=(const VlanDeck&) = delete;

    // The path a program opens as its serial port.
    const std::string& SlavePath() const { return slave_; }
    int MasterFd() const { return master_; }
    // Closes the master side: the port's device is gone.
    void CloseMaster();

    void SetFault(Fault fault);
    // Every command is answered with exactly these bytes (no carriage return
    // added), as a broken controller might; empty goes back to answering.
    void SetRawReply(const std::string& bytes);
    void SetDeviceType(const std::string& code);
    // Every byte the deck was sent.
    std::string Received() const;
    int64_t Position() const;
    Transport State() const;
    int64_t PrerollFrames() const;
    bool DropFrame() const;
    // The status byte SE0 reports.
    uint8_t StatusByte() const;

private:
    explicit VlanDeck(const VlanDeckOptions& options);
    int64_t Step(int64_t now);
    void Handle(const std::string& command, int64_t now);
    void Reply(std::string text, int64_t now);
    void Move(int64_t now);
    void WritePosition();
    uint8_t StatusLocked() const;

    VlanDeckOptions options_;
    int master_ = -1;
    int slaveKeep_ = -1; // keeps the slave side open so that the master never reads end-of-file
    std::string slave_;
    std::shared_ptr<mm::ClockedThread> thread_;

    mutable std::mutex lock_;
    std::string received_;
    std::string pending_; // bytes of the command being read
    struct Delayed {
        int64_t at;
        std::string bytes;
    };
    std::vector<Delayed> replies_;
    Fault fault_ = Fault::None;
    std::string rawReply_;
    Transport state_ = Transport::Stop;
    bool medium_ = true;
    int64_t reloadAt_ = -1;
    int64_t position_ = 0;
    int64_t target_ = 0;
    int shuttle_ = 0; // in 1/31 of play speed
    bool cueRoll_ = false;
    int64_t cueIn_ = 0;
    int64_t preroll_ = 0;
    bool dropFrame_ = false;
    int64_t nextTick_ = -1;
    int64_t subFrames_ = 0; // shuttle: play speed in 31sts accumulated
    int64_t written_ = -1;
    bool virtual_ = false;
};

} // namespace kn::devices
