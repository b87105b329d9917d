// The simulated DV tape deck.

#include "platform/devices/firewire/DvFileDeck.h"

#include <cerrno>
#include <sstream>
#include <sys/stat.h>

#include "platform/devices/firewire/Avc.h"
#include "platform/devices/hotplug/Hotplug.h"
#include "platform/mm/ClockedThread.h"

namespace kn::devices {

namespace {

// Bytes in one frame of each system. Every frame offset in the source and tape files is a multiple
// of one of these.
constexpr size_t kFrame525 = 120000;
constexpr size_t kFrame625 = 144000;
constexpr int kWindSpeed = 10;

// The system of a DV frame from its first DIF block, the header: section
// type 0 in the top bits of the id, the DSF bit at the top of byte 3.
bool HeaderSystem(const uint8_t* block, bool* pal) {
    if ((block[0] >> 5) != 0)
        return false;
    *pal = (block[3] & 0x80) != 0;
    return true;
}

// Base 0 lets the prefix choose the notation: "48" and "0x30" are the same number, and a leading 0
// means octal. Text with no digits or with trailing characters leaves *end non-zero and fails.
bool ParseNumber(const std::string& text, uint32_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFul)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

// Works on a copy that starts from the caller's values: settings not named keep them, and a
// failure leaves *options untouched. The text is split at each comma, so neither the file name nor
// a value can contain one.
bool ParseDvDeckOptions(const std::string& text, DvDeckOptions* options, std::string* error) {
    DvDeckOptions o = *options;
    std::istringstream in(text);
    std::string item;
    bool first = true;
    while (std::getline(in, item, ',')) {
        if (first) {
            o.file = item;
            first = false;
            continue;
        }
        size_t eq = item.find('=');
        // Without '=' the whole item becomes the key and the value is empty, so a bare "name" is
        // refused below.
        std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        uint32_t number = 0;
        bool ok = true;
        // Each keyed branch stores its value check in ok. When the check fails, no later key
        // matches and the last branch refuses the item; medium=0x100 ends there because it exceeds
        // 0xFF.
        if (item == "pal")
            o.system = 2;
        else if (item == "ntsc")
            o.system = 1;
        else if (key == "medium" && (ok = ParseNumber(value, &number) && number <= 0xFF))
            o.medium = static_cast<uint8_t>(number);
        else if (key == "vendor" && (ok = ParseNumber(value, &number) && number <= 0xFFFFFF))
            o.vendor = number;
        else if (key == "name" && (ok = !value.empty()))
            o.name = value;
        else if (key == "transport" && (ok = value == "0" || value == "1"))
            o.transport = value == "1";
        else if (key == "tape" && (ok = !value.empty()))
            o.tape = value;
        else if (key == "log" && (ok = !value.empty()))
            o.log = value;
        else
            ok = false;
        if (!ok) {
            if (error)
                *error = "DV deck: bad setting \"" + item + "\"";
            return false;
        }
    }
    // Catches empty text when the caller gave no file beforehand, and text that starts with a
    // comma, such as ",pal".
    if (o.file.empty()) {
        if (error)
            *error = "DV deck: no DV file named";
        return false;
    }
    *options = o;
    return true;
}

DvUnit::~DvUnit() = default;

// The medium is copied out of the options because SetMedium changes it later, while options_ keeps
// the value given at the start.
DvFileDeck::DvFileDeck(const DvDeckOptions& options) : options_(options), medium_(options.medium) {}

// Fills in everything Step depends on before the thread starts. Any failure returns nullptr, and
// the half-built deck's destructor closes whatever files were already open.
std::unique_ptr<DvFileDeck> DvFileDeck::Open(const DvDeckOptions& options, std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<DvFileDeck> {
        if (error)
            *error = "DV deck: " + options.file + ": " + message;
        return nullptr;
    };
    std::unique_ptr<DvFileDeck> deck(new DvFileDeck(options));
    deck->source_ = std::fopen(options.file.c_str(), "rb");
    if (!deck->source_)
        return fail("cannot open the file");
    struct stat st {};
    if (fstat(fileno(deck->source_), &st) != 0 || st.st_size == 0)
        return fail("the file is empty");
    uint8_t header[80];
    bool pal = false;
    // Reads one 80-byte DIF block, the header; a file too short to hold it is refused here as
    // well.
    if (std::fread(header, 1, sizeof header, deck->source_) != sizeof header || !HeaderSystem(header, &pal))
        return fail("not a DV stream");
    // System 0 accepts either kind. With 1 asked for and the DSF bit set, the message says the
    // tape is PAL, not NTSC.
    if (options.system != 0 && pal != (options.system == 2))
        return fail(pal ? "the tape is PAL, not NTSC" : "the tape is NTSC, not PAL");
    deck->pal_ = pal;
    deck->frameSize_ = pal ? kFrame625 : kFrame525;
    // A last frame cut short is not on the tape.
    deck->sourceFrames_ = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(deck->frameSize_);
    if (deck->sourceFrames_ == 0)
        return fail("shorter than one frame");
    // The length starts at the source's and grows when Transmit records past the end;
    // sourceFrames_ stays as the limit for reads from the DV file.
    deck->length_ = deck->sourceFrames_;
    // 25 frames a second, or 30000/1001.
    deck->interval_ = pal ? 40000000 : 1001000000LL / 30;
    std::string tape = options.tape.empty() ? options.file + ".tape" : options.tape;
    // Stores the path really used, so that Options() reports it even when it was derived from the
    // file's name.
    deck->options_.tape = tape;
    // "w+b" empties an existing tape file, which matches the empty recorded_ set, and allows
    // reading back what was written.
    deck->tape_ = std::fopen(tape.c_str(), "w+b");
    if (!deck->tape_)
        return fail("cannot make the tape file " + tape);
    // Opened for appending, so the commands of successive decks gather in one log.
    if (!options.log.empty() && !(deck->log_ = std::fopen(options.log.c_str(), "a")))
        return fail("cannot write the command log " + options.log);
    DvFileDeck* self = deck.get();
    // The callback holds a plain pointer to the deck, so the thread must be stopped before the
    // deck goes away; the destructor does that.
    deck->thread_ = mm::ClockedThread::Start({[self](int64_t now) { return self->Step(now); }, nullptr});
    deck->thread_->Wake();
    return deck;
}

// The thread stops first because Step reads from the files closed after it. Each pointer is tested
// since Open may have failed before setting it.
DvFileDeck::~DvFileDeck() {
    if (thread_)
        thread_->Stop();
    if (source_)
        std::fclose(source_);
    if (tape_)
        std::fclose(tape_);
    if (log_)
        std::fclose(log_);
}

int64_t DvFileDeck::Length() const {
    std::lock_guard<std::mutex> guard(lock_);
    return length_;
}

int64_t DvFileDeck::Position() const {
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
}

DvFileDeck::Transport DvFileDeck::State() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

// Taking the medium out stops the transport at once, but the position and the recorded frames stay
// as they were.
void DvFileDeck::SetMedium(uint8_t medium) {
    std::lock_guard<std::mutex> guard(lock_);
    medium_ = medium;
    if (medium == 0)
        state_ = Transport::Stop;
}

// A recorded position is read from the tape file, even where the source has a frame too. With 100
// source frames and 5 and 100 recorded, those two come from the tape, 6 comes from the source, and
// 101 fails.
bool DvFileDeck::ReadFrame(int64_t position, std::vector<uint8_t>& out) {
    // Called with lock_ held.
    FILE* from = recorded_.count(position) ? tape_ : position < sourceFrames_ ? source_ : nullptr;
    if (!from)
        return false;
    out.resize(frameSize_);
    // Both files use the same offsets, so frame 3 of a 525 stream starts at byte 360000. The seek
    // also lets tape_ change from writing to reading, which a stdio stream opened for update
    // requires.
    return fseeko(from, static_cast<off_t>(position) * static_cast<off_t>(frameSize_), SEEK_SET) == 0 &&
           std::fread(out.data(), 1, frameSize_, from) == frameSize_;
}

// The thread's callback: advances the transport to now and returns the time of the next tick.
// State changes and file reads happen under lock_; the handlers are copied and called after it is
// released, so they can call methods that take lock_.
int64_t DvFileDeck::Step(int64_t now) {
    std::vector<BusEvent> events;
    std::function<void(BusEvent)> bus;
    std::function<void(const uint8_t*, size_t)> receiver;
    std::vector<uint8_t> frame;
    bool send = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The swap empties the queue, so each event is delivered once.
        events.swap(pendingEvents_);
        bus = busHandler_;
        // The first step sets the tick to the current time, so the loop below handles one tick
        // straight away.
        if (nextTick_ < 0)
            nextTick_ = now;
        // Catches up when called late. With 40 ms frames, a tick due at 0 and now at 100 ms, it
        // runs the ticks for 0, 40 and 80 and returns 120. The position moves on every tick, but
        // only the last tick's frame is handed over.
        while (nextTick_ <= now) {
            nextTick_ += interval_;
            switch (state_) {
            case Transport::Play:
                // The frame is read before the position moves. On the last frame the position
                // stays there: a 10-frame tape sends frame 9 and stops at 9.
                send = ReadFrame(position_, frame);
                if (position_ + 1 >= length_)
                    state_ = Transport::Stop; // the end of the tape
                else
                    ++position_;
                break;
            case Transport::ForwardPause:
            case Transport::ReversePause:
            case Transport::RecordPause:
                // The held frame is read again on every tick; a record pause sends nothing.
                send = state_ != Transport::RecordPause && ReadFrame(position_, frame);
                break;
            case Transport::FastForward:
                // Clamped to the last frame: from 95 on a 100-frame tape, 105 becomes 99 and the
                // deck stops.
                position_ = std::min(position_ + kWindSpeed, length_ - 1);
                if (position_ == length_ - 1)
                    state_ = Transport::Stop;
                send = false;
                break;
            case Transport::Rewind:
                position_ = std::max<int64_t>(position_ - kWindSpeed, 0);
                if (position_ == 0)
                    state_ = Transport::Stop;
                send = false;
                break;
            // Stop and Record send nothing. While recording, Transmit moves the position, not the
            // clock.
            default:
                send = false;
                break;
            }
        }
        // An unplugged deck keeps moving its tape but hands out no frames.
        receiver = plugged_ ? receiver_ : nullptr;
    }
    for (BusEvent e : events)
        if (bus)
            bus(e);
    if (send && receiver)
        receiver(frame.data(), frame.size());
    return nextTick_;
}

// A nonzero return means the command never reached the deck; a command it refuses still returns 0,
// with the refusal in response[0]. lock_ is taken only after Sync, because the step that brings
// the tape up to date needs it.
int DvFileDeck::Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) {
    if (!plugged_)
        return ENODEV;
    if (thread_)
        thread_->Sync(); // the tape has moved up to now
    // Starting from a copy echoes the subunit and opcode, which ResponseCode compares. Control and
    // the refusals then change only the first byte.
    response.assign(command.begin(), command.end());
    // A short command is padded to a full header: a lone 01 is answered with 08 00 00.
    if (command.size() < 3) {
        response.resize(3, 0);
        response[0] = avc::kNotImplemented;
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (command[0] == avc::kControl && command[1] == avc::kTapeSubunit)
        Control(command, response);
    else if (command[0] == avc::kStatus)
        Status(command, response);
    else
        response[0] = avc::kNotImplemented;
    return 0;
}

namespace {

// The name of a tape control command in the deck's log.
std::string CommandName(const std::vector<uint8_t>& command) {
    // Transaction has already made sure of three bytes. A missing operand becomes -1, which
    // matches no entry in the table.
    const uint8_t opcode = command[2];
    const int operand = command.size() > 3 ? command[3] : -1;
    struct Name {
        uint8_t opcode;
        int operand;
        const char* text;
    };
    static const Name names[] = {
        {avc::kPlay, avc::kForward, "play"},
        {avc::kPlay, avc::kForwardPause, "pause"},
        {avc::kPlay, avc::kReversePause, "reverse pause"},
        {avc::kPlay, avc::kNextFrame, "next frame"},
        {avc::kPlay, avc::kPreviousFrame, "previous frame"},
        {avc::kWind, avc::kWindStop, "stop"},
        {avc::kWind, avc::kForward, "fast forward"},
        {avc::kWind, avc::kReverse, "rewind"},
        {avc::kRecord, avc::kForward, "record"},
        {avc::kRecord, avc::kForwardPause, "record pause"},
    };
    for (const Name& n : names)
        if (n.opcode == opcode && n.operand == operand)
            return n.text;
    // Unnamed commands are written byte by byte, for example "00 20 c1 60". Four characters hold a
    // space, two digits and the terminator.
    std::string hex;
    char byte[4];
    for (uint8_t b : command) {
        std::snprintf(byte, sizeof byte, hex.empty() ? "%02x" : " %02x", b);
        hex += byte;
    }
    return hex;
}

} // namespace

// Decides the next state first and stores it only at the end, so a command that is refused leaves
// the state and position alone.
void DvFileDeck::Control(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) {
    // Called with lock_ held.
    const uint8_t opcode = command[2];
    const int operand = command.size() > 3 ? command[3] : -1;
    // Logged before any check, so refused commands appear too. The flush makes each line readable
    // while the deck is still open.
    if (log_) {
        std::fprintf(log_, "%s\n", CommandName(command).c_str());
        std::fflush(log_);
    }
    const bool paused = state_ == Transport::ForwardPause || state_ == Transport::ReversePause;
    Transport next = state_;
    bool known = true;
    switch (opcode) {
    case avc::kPlay:
        switch (operand) {
        case avc::kForward:
            next = Transport::Play;
            break;
        case avc::kForwardPause:
            next = Transport::ForwardPause;
            break;
        case avc::kReversePause:
            next = Transport::ReversePause;
            break;
        case avc::kNextFrame:
        case avc::kPreviousFrame:
            // Stepping needs a held frame. When it is allowed, next keeps the current state, so
            // the deck stays in the same pause.
            if (!paused) {
                response[0] = avc::kRejected;
                return;
            }
            break;
        default:
            known = false;
        }
        break;
    case avc::kWind:
        switch (operand) {
        case avc::kWindStop:
            next = Transport::Stop;
            break;
        case avc::kForward:
            next = Transport::FastForward;
            break;
        case avc::kReverse:
            next = Transport::Rewind;
            break;
        default:
            known = false;
        }
        break;
    case avc::kRecord:
        switch (operand) {
        case avc::kForward:
            next = Transport::Record;
            break;
        case avc::kForwardPause:
            next = Transport::RecordPause;
            break;
        default:
            known = false;
        }
        // Testing known first makes an unknown RECORD operand answer "not implemented" even when
        // the tape is protected.
        if (known && medium_ != 0x30 && medium_ != 0x40) {
            response[0] = avc::kRejected; // protected, or no medium
            return;
        }
        break;
    default:
        known = false;
    }
    if (!known) {
        response[0] = avc::kNotImplemented;
        return;
    }
    // With no medium only a stop is accepted.
    if (medium_ == 0 && next != Transport::Stop) {
        response[0] = avc::kRejected;
        return;
    }
    // Steps stop at the ends of the tape: from frame 99 of 100, the next frame is still 99, and
    // from 0 the previous one is still 0.
    if (opcode == avc::kPlay && operand == avc::kNextFrame)
        position_ = std::min(position_ + 1, length_ - 1);
    else if (opcode == avc::kPlay && operand == avc::kPreviousFrame)
        position_ = std::max<int64_t>(position_ - 1, 0);
    state_ = next;
    response[0] = avc::kAccepted;
}

void DvFileDeck::Status(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) {
    // Called with lock_ held.
    const uint8_t subunit = command[1], opcode = command[2];
    // Holds for the cases that replace the whole response; the paths for an unknown subunit or
    // opcode overwrite it.
    response[0] = avc::kStable;
    if (subunit == avc::kUnit && opcode == avc::kUnitInfo) {
        // The vendor id goes out high byte first at indexes 5 to 7, where ReadUnitInfo expects it:
        // 0x080046 becomes 08 00 46.
        response = {avc::kStable,
                    avc::kUnit,
                    avc::kUnitInfo,
                    0x07,
                    avc::kTapeSubunit,
                    static_cast<uint8_t>(options_.vendor >> 16),
                    static_cast<uint8_t>(options_.vendor >> 8),
                    static_cast<uint8_t>(options_.vendor)};
        return;
    }
    if (subunit != avc::kTapeSubunit) {
        response[0] = avc::kNotImplemented;
        return;
    }
    switch (opcode) {
    case avc::kTransportState: {
        // The defaults describe a stopped deck, and the two winding states change only the
        // operand.
        uint8_t mode = avc::kWind, state = avc::kWindStop;
        switch (state_) {
        case Transport::Stop:
            break;
        case Transport::Play:
            mode = avc::kPlay, state = avc::kForward;
            break;
        case Transport::ForwardPause:
            mode = avc::kPlay, state = avc::kForwardPause;
            break;
        case Transport::ReversePause:
            mode = avc::kPlay, state = avc::kReversePause;
            break;
        case Transport::FastForward:
            state = avc::kForward;
            break;
        case Transport::Rewind:
            state = avc::kReverse;
            break;
        case Transport::Record:
            mode = avc::kRecord, state = avc::kForward;
            break;
        case Transport::RecordPause:
            mode = avc::kRecord, state = avc::kForwardPause;
            break;
        }
        // Overrides the mode chosen above, whatever the state.
        if (medium_ == 0)
            mode = avc::kLoadMedium, state = 0x60; // ejected
        response = {avc::kStable, avc::kTapeSubunit, mode, state};
        return;
    }
    case avc::kTimeCode: {
        // The time code is worked out from the position, counting a full 30 frames a second for
        // 525 with no numbers dropped. Position 1000 reads 33 s 10 frames there and 40 s 0 frames
        // on PAL. Hours wrap at 24.
        const int rate = pal_ ? 25 : 30;
        int64_t p = position_;
        int frames = static_cast<int>(p % rate), seconds = static_cast<int>(p / rate % 60),
            minutes = static_cast<int>(p / rate / 60 % 60), hours = static_cast<int>(p / rate / 3600 % 24);
        response = {avc::kStable,       avc::kTapeSubunit,   avc::kTimeCode,      0x71,
                    avc::ToBcd(frames), avc::ToBcd(seconds), avc::ToBcd(minutes), avc::ToBcd(hours)};
        return;
    }
    case avc::kMediumInfo:
        response = {avc::kStable, avc::kTapeSubunit, avc::kMediumInfo, medium_, 0x7F};
        return;
    case avc::kOutputSignalMode:
        response = {avc::kStable, avc::kTapeSubunit, avc::kOutputSignalMode,
                    pal_ ? avc::kSignal625 : avc::kSignal525};
        return;
    default:
        response[0] = avc::kNotImplemented;
    }
}

// Replaces any earlier receiver. Step calls it on the deck's thread, and the frame pointer refers
// to a buffer local to that step, so the receiver must copy what it wants to keep.
int DvFileDeck::StartReceive(std::function<void(const uint8_t* frame, size_t size)> frame) {
    if (!plugged_)
        return ENODEV;
    std::lock_guard<std::mutex> guard(lock_);
    receiver_ = std::move(frame);
    return 0;
}

void DvFileDeck::StopReceive() {
    {
        // Cleared before the Sync below, so that later steps find no receiver. A step may still
        // hold its own copy, which is why clearing alone is not enough. The inner scope releases
        // lock_ so that step can finish.
        std::lock_guard<std::mutex> guard(lock_);
        receiver_ = nullptr;
    }
    // A frame being handed over has arrived when this returns.
    if (thread_)
        thread_->Sync();
}

// The size is checked before the state, so a frame of the wrong size fails with EINVAL even when
// the deck is not recording.
int DvFileDeck::Transmit(const uint8_t* frame, size_t size) {
    if (!plugged_)
        return ENODEV;
    if (size != frameSize_)
        return EINVAL;
    std::lock_guard<std::mutex> guard(lock_);
    // Only a recording deck takes what arrives; otherwise it passes by.
    if (state_ != Transport::Record)
        return 0;
    // The bookkeeping below runs only after a complete write and flush, so a failure leaves the
    // position where it was and the next frame goes to the same place.
    if (fseeko(tape_, static_cast<off_t>(position_) * static_cast<off_t>(frameSize_), SEEK_SET) != 0 ||
        std::fwrite(frame, 1, size, tape_) != size || std::fflush(tape_) != 0)
        return EIO;
    // The position is noted before it advances, so ReadFrame takes this frame from the tape file.
    // Recording frames 99 and 100 of a 100-frame tape makes the length 101; recording over earlier
    // frames leaves it unchanged.
    recorded_.insert(position_);
    ++position_;
    length_ = std::max(length_, position_);
    return 0;
}

void DvFileDeck::SetBusHandler(std::function<void(BusEvent event)> handler) {
    std::lock_guard<std::mutex> guard(lock_);
    busHandler_ = std::move(handler);
}

// Queues the events for Step to deliver on the deck's thread, in the order given. lock_ must be
// free before the Sync, since Step takes it.
void DvFileDeck::Raise(std::initializer_list<BusEvent> events) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pendingEvents_.insert(pendingEvents_.end(), events);
    }
    if (thread_)
        thread_->Sync();
}

// The exchange makes a second call do nothing. It also clears the flag before the events go out,
// so a handler that tries a transaction already gets ENODEV.
void DvFileDeck::Unplug() {
    if (!plugged_.exchange(false))
        return;
    Raise({BusEvent::Reset, BusEvent::UnitLost});
    ReportCaptureDevice(false, Path());
}

// The flag is set before the events, so a handler can talk to the deck again at once. Neither this
// nor Unplug clears receiver_, so a receiver still registered gets frames again.
void DvFileDeck::Plug() {
    if (plugged_.exchange(true))
        return;
    Raise({BusEvent::Reset, BusEvent::UnitBack});
    ReportCaptureDevice(true, Path());
}

} // namespace kn::devices
