// The simulated V-LAN deck on a pseudo-terminal.

#include "platform/devices/serial/VlanDeck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/mm/ClockedThread.h"
#include "platform/user/DueSources.h"

namespace kn::devices {

namespace {

// A worker thread runs Step, which reads bytes from the master side, cuts them into commands at
// carriage returns, moves the tape by the frames that have come due, and then sends the replies
// whose time has come. Handle changes the transport state and queues answers through Reply; Move
// turns that state into a new position once a frame and can queue a cue roll's arrival itself. The
// worker and the public accessors share the deck's state under lock_, and the private helpers
// expect it to be held already. Step returns the time of its next run: the earliest of the next
// frame, a delayed reply, a reload or the virtual poll.
constexpr int64_t kFrameTicks = 1001000000LL / 30; // 30000/1001 frames a second
// Frames per frame time for winding and seeking; also the limit of a shuttle, as a multiple of
// play speed.
constexpr int kWindSpeed = 10;
constexpr int64_t kSlowReply = 1100 * mm::kTicksPerMs;
// While the virtual clock runs the deck looks for bytes every millisecond
// of it; on the real clock it waits on the terminal.
constexpr int64_t kVirtualPoll = mm::kTicksPerMs;

// Counted at the nominal 30 frames a second, as time code numbers run, not at the real rate of the
// tape.
constexpr int64_t kFramesPerMinute = 30 * 60;
// Nine of ten minutes skip two numbers each: 18000 - 18 = 17982 real frames.
constexpr int64_t kFramesPer10Minutes = kFramesPerMinute * 10 - 9 * 2;

} // namespace

std::string VlanTimecode(int64_t frames, bool dropFrame) {
    if (frames < 0)
        frames = 0;
    if (dropFrame) {
        // Put back the numbers drop frame skips: two a minute, nine minutes in ten.
        int64_t tens = frames / kFramesPer10Minutes, rest = frames % kFramesPer10Minutes;
        // Each full ten minutes adds 18. Within the rest, the first minute has 1800 frames and the
        // later ones 1798, so 2 is taken off before dividing: frame 1799 stays 1799 (00:00:59:29),
        // while frame 1800 gives 1798 / 1798 = 1, becomes 1802 and prints as 00:01:00:02.
        frames += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / (kFramesPerMinute - 2)) : 0);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld",
                  static_cast<long long>(frames / 108000 % 100), static_cast<long long>(frames / 1800 % 60),
                  static_cast<long long>(frames / 30 % 60), static_cast<long long>(frames % 30));
    return text;
}

// The inverse of VlanTimecode. Only the first 11 characters are looked at, and ';' is taken before
// the frames field as well as ':'. The length check comes first, since the later indexing relies
// on it.
int64_t VlanFrames(const std::string& tc, bool dropFrame) {
    if (tc.size() < 11 || tc[2] != ':' || tc[5] != ':' || (tc[8] != ':' && tc[8] != ';'))
        return -1;
    int field[4];
    for (int i = 0; i < 4; ++i) {
        char a = tc[i * 3], b = tc[i * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return -1;
        field[i] = (a - '0') * 10 + (b - '0');
    }
    if (field[1] > 59 || field[2] > 59 || field[3] > 29)
        return -1;
    int64_t minutes = field[0] * 60 + field[1];
    int64_t frames = (minutes * 60 + field[2]) * 30 + field[3];
    // Takes out the skipped numbers: 00:01:00:02 is 1802 by plain counting, less 2 * (1 - 0),
    // which gives 1800 again.
    if (dropFrame)
        frames -= 2 * (minutes - minutes / 10);
    return frames;
}

// tapeFrames has to be at least 1, because std::clamp needs its lower bound not to exceed the
// upper one.
VlanDeck::VlanDeck(const VlanDeckOptions& options)
    : options_(options), position_(std::clamp<int64_t>(options.startFrame, 0, options.tapeFrames - 1)) {}

std::unique_ptr<VlanDeck> VlanDeck::Open(const VlanDeckOptions& options, std::string* error) {
    std::unique_ptr<VlanDeck> deck(new VlanDeck(options));
    // Settled before the worker starts, because Step reads it to choose between polling and
    // waiting on the terminal.
    deck->virtual_ = VirtualClockRunning();
    deck->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (deck->master_ < 0 || grantpt(deck->master_) != 0 || unlockpt(deck->master_) != 0 ||
        !ptsname(deck->master_)) {
        if (error)
            *error = "V-LAN deck: no pseudo-terminal";
        return nullptr;
    }
    // ptsname returns a pointer to storage that a later call may overwrite, so the path is copied.
    deck->slave_ = ptsname(deck->master_);
    deck->slaveKeep_ = open(deck->slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The master's side is raw: no echo, no line editing, bytes as they are.
    termios t{};
    if (deck->slaveKeep_ >= 0 && tcgetattr(deck->slaveKeep_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(deck->slaveKeep_, TCSANOW, &t);
    }
    // Step reads until nothing is left while holding lock_; a blocking master would hang it there
    // and lock out the accessors.
    fcntl(deck->master_, F_SETFL, fcntl(deck->master_, F_GETFL) | O_NONBLOCK);
    VlanDeck* self = deck.get();
    mm::ClockedThread::Hooks hooks;
    hooks.step = [self](int64_t now) { return self->Step(now); };
    // Lets bytes from the program wake the worker before its next due time. After CloseMaster
    // there is no descriptor to offer.
    hooks.descriptors = [self](std::vector<pollfd>& fds) {
        std::lock_guard<std::mutex> guard(self->lock_);
        if (self->master_ >= 0)
            fds.push_back(pollfd{self->master_, POLLIN, 0});
    };
    deck->thread_ = mm::ClockedThread::Start(std::move(hooks));
    deck->thread_->Wake();
    deck->WritePosition();
    return deck;
}

// The worker's hooks hold a raw pointer to this deck, so it is stopped before the descriptors and
// the members go.
VlanDeck::~VlanDeck() {
    if (thread_)
        thread_->Stop();
    CloseMaster();
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
}

void VlanDeck::CloseMaster() {
    // Called before lock_ is taken, since the worker's Step needs the same mutex.
    if (thread_)
        thread_->Sync();
    std::lock_guard<std::mutex> guard(lock_);
    if (master_ >= 0)
        close(master_);
    // Step and the descriptor hook take -1 as closed: the tape keeps moving, but nothing is read
    // and due replies are discarded.
    master_ = -1;
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    slaveKeep_ = -1;
}

void VlanDeck::SetFault(Fault fault) {
    std::lock_guard<std::mutex> guard(lock_);
    fault_ = fault;
    // Any fault but NoMedium, None included, also puts a medium back in, even after an eject.
    medium_ = fault != Fault::NoMedium;
    if (!medium_)
        state_ = Transport::Stop;
}

void VlanDeck::SetDeviceType(const std::string& code) {
    std::lock_guard<std::mutex> guard(lock_);
    options_.deviceType = code;
}

std::string VlanDeck::Received() const {
    if (thread_)
        thread_->Sync();
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

// The position as of the worker's last step; unlike Received, this does not sync with the worker
// first.
int64_t VlanDeck::Position() const {
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
}

VlanDeck::Transport VlanDeck::State() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

int64_t VlanDeck::PrerollFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return preroll_;
}

bool VlanDeck::DropFrame() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropFrame_;
}

uint8_t VlanDeck::StatusByte() const {
    std::lock_guard<std::mutex> guard(lock_);
    return StatusLocked();
}

// Needs lock_ held. Handle uses this form for SE0 because std::mutex is not recursive and
// StatusByte would lock it again. The codes all have the top bit set, so none can be mistaken for
// a carriage return.
uint8_t VlanDeck::StatusLocked() const {
    if (!medium_)
        return 0x92;
    switch (state_) {
    case Transport::Stop:
        return 0x82;
    case Transport::Play:
        return 0x86;
    case Transport::Pause:
        return 0x87;
    case Transport::Record:
        return 0x8C;
    case Transport::FastForward:
        return 0x8D;
    case Transport::Rewind:
        return 0x8E;
    case Transport::Seek:
        return target_ >= position_ ? 0x8D : 0x8E;
    case Transport::Shuttle:
        // Faster than play reports as fast forward and any reverse speed as rewind: 15 gives 0x86,
        // 62 gives 0x8D, -5 gives 0x8E.
        return shuttle_ == 0 ? 0x87 : shuttle_ > 31 ? 0x8D : shuttle_ > 0 ? 0x86 : 0x8E;
    }
    return 0x82;
}

void VlanDeck::SetRawReply(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    rawReply_ = bytes;
}

void VlanDeck::Reply(std::string text, int64_t now) {
    // Called with lock_ held.
    if (!rawReply_.empty()) {
        // Raw bytes go before the fault setting, so they are sent at once even when the deck is
        // silent or slow.
        replies_.push_back({now, rawReply_});
        return;
    }
    switch (fault_) {
    case Fault::Silent:
        return;
    case Fault::Garbled:
        for (char& c : text)
            c = static_cast<char>((c ^ 0x5A) | 0x80);
        break;
    default:
        break;
    }
    text += '\r';
    replies_.push_back({fault_ == Fault::Slow ? now + kSlowReply : now, std::move(text)});
}

void VlanDeck::Handle(const std::string& command, int64_t now) {
    // Called with lock_ held.
    auto arg = [&](size_t from) { return command.size() > from ? command.substr(from) : std::string(); };
    // Without a medium the state stays as it was and the answer is NM. Callers set targets and
    // speeds before this, so those are kept either way.
    auto moving = [&](Transport t) {
        if (!medium_) {
            Reply("NM", now);
            return;
        }
        state_ = t;
        Reply("OK", now);
    };
    const std::string op = command.substr(0, 2);
    if (command == "AP") {
        Reply("AP", now);
    } else if (command == "DT") {
        Reply(options_.deviceType, now);
    } else if (command == "SE0") {
        // 11 characters of time code, a marker, the status byte.
        std::string status = VlanTimecode(position_, dropFrame_) + ' ';
        status += static_cast<char>(StatusLocked());
        // Cuts the 13 characters to 12, which loses the status byte and keeps the time code and
        // marker.
        if (fault_ == Fault::Short)
            status.resize(12);
        Reply(status, now);
    } else if (command == "ST") {
        moving(Transport::Stop);
    } else if (command == "PY") {
        moving(Transport::Play);
    } else if (command == "PS") {
        moving(Transport::Pause);
    } else if (command == "RC") {
        moving(Transport::Record);
    } else if (command == "FF") {
        moving(Transport::FastForward);
    } else if (command == "RW") {
        moving(Transport::Rewind);
    } else if (command == "JF" || command == "JR") {
        if (medium_) {
            // A jog moves here and not in Move, so the position file has to be written here too.
            // At either end of the tape the position stays put and the answer is still OK.
            position_ =
                std::clamp<int64_t>(position_ + (command == "JF" ? 1 : -1), 0, options_.tapeFrames - 1);
            WritePosition();
        }
        moving(Transport::Pause);
    } else if (command == "EJ") {
        medium_ = false;
        state_ = Transport::Stop;
        // An absolute time for Step to act on; -1 means no reload is pending.
        reloadAt_ = options_.reloadAfterMs >= 0 ? now + options_.reloadAfterMs * mm::kTicksPerMs : -1;
        Reply("OK", now);
    } else if (op == "GT") {
        // "GT00:00:10:00" aims at frame 300. A text that does not parse leaves the old target and
        // the present motion alone.
        int64_t target = VlanFrames(arg(2), dropFrame_);
        if (target < 0) {
            Reply("ER", now);
            return;
        }
        target_ = std::clamp<int64_t>(target, 0, options_.tapeFrames - 1);
        // A plain go-to takes over from a cue roll under way, so its arrival sends no '$'.
        cueRoll_ = false;
        moving(Transport::Seek);
    } else if (op == "HS") {
        std::string v = arg(2);
        char* end = nullptr;
        // A sign is required. Without one strtol is not called, end stays null and the answer is
        // ER; trailing characters leave *end non-zero and do the same.
        long speed = v.size() >= 2 && (v[0] == '+' || v[0] == '-') ? std::strtol(v.c_str(), &end, 10) : 0;
        if (!end || *end) {
            Reply("ER", now);
            return;
        }
        shuttle_ = static_cast<int>(std::clamp<long>(speed, -31 * kWindSpeed, 31 * kWindSpeed));
        // A part of a frame left from an earlier shuttle must not count towards the new one.
        subFrames_ = 0;
        moving(Transport::Shuttle);
    } else if (command == "CD0" || command == "CD1") {
        // Changes only how numbers are read and shown, since positions are kept as frame counts:
        // frame 1800 shows as 00:01:00:00, then as 00:01:00:02 in drop frame.
        dropFrame_ = command == "CD1";
        Reply("OK", now);
    } else if (op == "PR") {
        // "PR " sets the pre-roll; inside a cue roll "PR" comes without the blank.
        std::string tc = arg(2);
        if (!tc.empty() && tc[0] == ' ')
            tc.erase(0, 1);
        int64_t frames = VlanFrames(tc, dropFrame_);
        if (frames < 0) {
            Reply("ER", now);
            return;
        }
        preroll_ = frames;
        Reply("OK", now);
    } else if (op == "SI") {
        int64_t in = VlanFrames(arg(2), dropFrame_);
        if (in < 0) {
            Reply("ER", now);
            return;
        }
        cueIn_ = in;
        Reply("OK", now);
    } else if (op == "SD" || op == "SC" || command == "CO") {
        // Acknowledged only; no state changes.
        Reply("OK", now);
    } else if (command == "RV") {
        // The roll goes to the in point; its arrival is answered with '$'.
        target_ = std::clamp<int64_t>(cueIn_, 0, options_.tapeFrames - 1);
        cueRoll_ = true;
        moving(Transport::Seek);
    } else {
        Reply("ER", now);
    }
}

void VlanDeck::Move(int64_t now) {
    // Called with lock_ held; one frame time has passed.
    const int64_t last = options_.tapeFrames - 1;
    int64_t before = position_;
    switch (state_) {
    case Transport::Play:
    case Transport::Record:
        // Playing stops on the tick after the last frame is reached, winding on the tick that
        // reaches it.
        if (position_ < last)
            ++position_;
        else
            state_ = Transport::Stop;
        break;
    case Transport::FastForward:
        position_ = std::min(position_ + kWindSpeed, last);
        if (position_ == last)
            state_ = Transport::Stop;
        break;
    case Transport::Rewind:
        position_ = std::max<int64_t>(position_ - kWindSpeed, 0);
        if (position_ == 0)
            state_ = Transport::Stop;
        break;
    case Transport::Seek: {
        // The last step is shortened to land on the target: from 275 to 300 the tape goes 285,
        // 295, 300. A seek to the present position still takes one tick, so a cue roll that starts
        // at its in point gets its '$' as well.
        int64_t step = std::clamp<int64_t>(target_ - position_, -kWindSpeed, kWindSpeed);
        position_ += step;
        if (position_ == target_) {
            state_ = Transport::Pause;
            if (cueRoll_) {
                cueRoll_ = false;
                Reply(VlanTimecode(position_, dropFrame_) + " $", now);
            }
        }
        break;
    }
    case Transport::Shuttle:
        subFrames_ += shuttle_;
        // Whole frames are taken out and the remainder kept: at speed 15 the sum runs 15, 30, 45,
        // which moves one frame and leaves 14. Division truncates towards zero, so reverse behaves
        // the same. At the ends the position is held but the state stays Shuttle.
        position_ = std::clamp<int64_t>(position_ + subFrames_ / 31, 0, last);
        subFrames_ %= 31;
        break;
    default:
        break;
    }
    if (position_ != before)
        WritePosition();
}

void VlanDeck::WritePosition() {
    // written_ starts at -1, so position 0 is written the first time too.
    if (options_.positionFile.empty() || written_ == position_)
        return;
    // Written beside and renamed, so that a reader never sees half a number.
    std::string temp = options_.positionFile + ".new";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(position_));
        std::fclose(f);
        std::rename(temp.c_str(), options_.positionFile.c_str());
        // Not reached when the file can't be opened, so the next call tries again.
        written_ = position_;
    }
}

int64_t VlanDeck::Step(int64_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    // The first step starts the tape's clock; its first frame time ends one frame later.
    if (nextTick_ < 0)
        nextTick_ = now + kFrameTicks;
    // Commands first: a reply goes out in the step its carriage return came.
    if (master_ >= 0) {
        char buffer[256];
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received_.append(buffer, static_cast<size_t>(n));
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\r') {
                    std::string command;
                    // Empties pending_ for the next command. A command may arrive over several
                    // reads, which is why it is kept in a member.
                    command.swap(pending_);
                    if (!command.empty())
                        Handle(command, now);
                } else if (buffer[i] != '\n' && pending_.size() < 64) {
                    pending_ += buffer[i];
                }
            }
        }
    }
    // Makes up each frame missed when the worker runs late. Adding to nextTick_, not to now, keeps
    // lateness from slowing the tape.
    while (nextTick_ <= now) {
        Move(nextTick_);
        nextTick_ += kFrameTicks;
    }
    // The NoMedium fault holds back a reload that is due.
    if (reloadAt_ >= 0 && reloadAt_ <= now && fault_ != Fault::NoMedium) {
        medium_ = true;
        reloadAt_ = -1;
    }
    int64_t next = nextTick_;
    // Runs after Handle and Move, so what they queued for now leaves in this same step.
    for (auto it = replies_.begin(); it != replies_.end();) {
        if (it->at <= now) {
            if (master_ >= 0) {
                ssize_t ignored = write(master_, it->bytes.data(), it->bytes.size());
                (void)ignored;
            }
            it = replies_.erase(it);
        } else {
            next = std::min(next, it->at);
            ++it;
        }
    }
    if (reloadAt_ >= 0)
        next = std::min(next, reloadAt_);
    if (virtual_)
        next = std::min(next, now + kVirtualPoll);
    return next;
}

} // namespace kn::devices
