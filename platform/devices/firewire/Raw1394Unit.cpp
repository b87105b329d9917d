// DV units through libraw1394, libavc1394 (with librom1394) and libiec61883.

#include "platform/devices/firewire/Raw1394Unit.h"

#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/devices/firewire/Avc.h"
#include "platform/devices/hotplug/Hotplug.h"

namespace kn::devices {

namespace {

// Drives AV/C tape units over libraw1394, with one object per unit and a separate bus handle for
// each job. Commands run on the caller's thread through the control handle, while bus resets,
// receiving and transmitting each have a handle of their own, served by a HandleLoop thread whose
// callbacks come back into the unit. Outgoing frames pass through a bounded queue that Transmit
// fills and the bus callback drains. One mutex guards the state these threads share. A loop has to
// be joined before its handle is destroyed, and without that mutex held.
constexpr size_t kDifBlock = 80;
// A full queue of 144,000-byte frames is 8 x 144,000 = 1,152,000 bytes, which at 25 frames a
// second is 0.32 seconds of stream.
constexpr size_t kQueuedFrames = 8;

// A handle's events on a thread until stopped.
class HandleLoop {
public:
    // The thread starts in the body, after handle_ and stop_ are set, because it reads both at
    // once.
    explicit HandleLoop(raw1394handle_t handle) : handle_(handle), stop_(eventfd(0, EFD_CLOEXEC)) {
        thread_ = std::thread([this] {
            pollfd fds[2] = {{raw1394_get_fd(handle_), POLLIN, 0}, {stop_, POLLIN, 0}};
            while (poll(fds, 2, -1) >= 0 || errno == EINTR) {
                // Looked at before the handle, so that no further callback is dispatched once a
                // stop has been asked for.
                if (fds[1].revents)
                    return;
                // This call runs the handle's callbacks on this thread. An error other than EINTR
                // ends the thread early; the destructor's join then returns at once.
                if ((fds[0].revents & POLLIN) && raw1394_loop_iterate(handle_) < 0 && errno != EINTR)
                    return;
            }
        });
    }
    // Adding one to the eventfd makes it readable, which wakes a poll that has no time limit.
    ~HandleLoop() {
        uint64_t one = 1;
        ssize_t ignored = write(stop_, &one, sizeof one);
        (void)ignored;
        // Waits for a callback that is still running, so the caller must not hold a lock that the
        // callback takes, nor be that callback.
        thread_.join();
        close(stop_);
    }

private:
    raw1394handle_t handle_;
    int stop_;
    std::thread thread_;
};

// The units of a bus scan are kept by GUID, because a bus reset may give the same device another
// node number.
class Raw1394Unit final : public DvUnit {
public:
    Raw1394Unit(int port, nodeid_t node, uint64_t guid, uint32_t vendor, std::string name)
        : port_(port), node_(node), guid_(guid), vendor_(vendor), name_(std::move(name)) {
        control_ = raw1394_new_handle_on_port(port);
        bus_ = raw1394_new_handle_on_port(port);
        if (bus_) {
            // The reset callback finds its unit through the user data, so both are set before the
            // loop thread can dispatch anything. Without a bus handle the unit still takes
            // commands, but present_ then never changes.
            raw1394_set_userdata(bus_, this);
            raw1394_set_bus_reset_handler(bus_, &Raw1394Unit::OnBusReset);
            busLoop_ = std::make_unique<HandleLoop>(bus_);
        }
    }
    ~Raw1394Unit() override {
        StopReceive();
        StopTransmit();
        // The loop goes before its handle and before the members that a reset callback uses.
        busLoop_.reset();
        if (bus_)
            raw1394_destroy_handle(bus_);
        if (control_)
            raw1394_destroy_handle(control_);
    }

    std::string Name() const override { return name_; }
    uint32_t VendorId() const override { return vendor_; }
    std::string Path() const override {
        char text[40];
        // Sixteen hex digits of the GUID: 0x1234 gives "1394:0000000000001234". With the prefix
        // and the final null that is 22 bytes of the 40.
        std::snprintf(text, sizeof text, "1394:%016llx", static_cast<unsigned long long>(guid_));
        return text;
    }

    int Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) override {
        // Held for the whole exchange: commands go one at a time, and a bus reset cannot change
        // node_ under one that is running.
        std::lock_guard<std::mutex> guard(lock_);
        if (!present_ || !control_)
            return ENODEV;
        std::vector<uint32_t> request = avc::ToQuadlets(command);
        unsigned int length = 0;
        quadlet_t* answer = avc1394_transaction_block2(control_, node_, request.data(),
                                                       static_cast<int>(request.size()), &length, 2);
        // No answer is reported as a time-out, whatever the cause. The block is closed on this
        // path too.
        if (!answer) {
            avc1394_transaction_block_close(control_);
            return ETIMEDOUT;
        }
        // The answer lies in the library's buffer until the close below, so it is turned into
        // bytes first.
        response = avc::FromQuadlets(answer, length);
        avc1394_transaction_block_close(control_);
        return 0;
    }

    int StartReceive(std::function<void(const uint8_t* frame, size_t size)> frame) override {
        // Called before taking the lock, since StopReceive takes the same non-recursive mutex
        // itself. A second start thus replaces the first receiver.
        StopReceive();
        std::lock_guard<std::mutex> guard(lock_);
        if (!present_)
            return ENODEV;
        receiveHandle_ = raw1394_new_handle_on_port(port_);
        if (!receiveHandle_)
            return EIO;
        receiver_ = std::move(frame);
        // A plug of -1 lets libiec61883 pick a free one; the number it picks is kept for the
        // disconnect.
        oplug_ = -1;
        iplug_ = -1;
        bandwidth_ = 0;
        channel_ = iec61883_cmp_connect(receiveHandle_, node_, &oplug_, raw1394_get_local_id(receiveHandle_),
                                        &iplug_, &bandwidth_);
        if (channel_ < 0)
            channel_ = 63; // the broadcast channel of units without plugs
        // The library gathers packets into frames and calls OnFrame with them.
        frames_ = iec61883_dv_fb_init(receiveHandle_, &Raw1394Unit::OnFrame, this);
        if (!frames_ || iec61883_dv_fb_start(frames_, channel_) != 0) {
            CloseReceive();
            return EIO;
        }
        // Started last: OnFrame reads receiver_ without the lock, which holds because receiver_ is
        // set before this thread exists and cleared after it is joined.
        receiveLoop_ = std::make_unique<HandleLoop>(receiveHandle_);
        return 0;
    }

    void StopReceive() override {
        std::unique_ptr<HandleLoop> loop;
        {
            // The loop is taken out under the lock but joined without it, so a frame callback that
            // is inside Transaction or Transmit can still get the lock and finish. Calling this
            // from the frame callback would make the thread join itself.
            std::lock_guard<std::mutex> guard(lock_);
            loop = std::move(receiveLoop_);
        }
        loop.reset(); // no callback runs after this
        std::lock_guard<std::mutex> guard(lock_);
        CloseReceive();
    }

    int Transmit(const uint8_t* frame, size_t size) override {
        // The two sizes of a whole frame, 120,000 bytes for NTSC and 144,000 for PAL; another size
        // is refused before anything is opened.
        if (size != 120000 && size != 144000)
            return EINVAL;
        std::unique_lock<std::mutex> guard(lock_);
        if (!present_)
            return ENODEV;
        // The transmitter is opened by the first frame, whose size decides between PAL and NTSC.
        // When opening fails the handle is null again, so the next call tries anew.
        if (!transmitHandle_) {
            if (int e = StartTransmit(size == 144000))
                return e;
        }
        // Waits while the queue is full: the bus takes a frame a frame time.
        sent_.wait(guard, [&] { return queue_.size() < kQueuedFrames || !present_; });
        // The wait also ends when a bus reset finds the unit gone; the frame is then not queued.
        if (!present_)
            return ENODEV;
        // The bytes are copied, so the caller may reuse its buffer on return.
        queue_.emplace_back(frame, frame + size);
        return 0;
    }

    void SetBusHandler(std::function<void(BusEvent event)> handler) override {
        std::lock_guard<std::mutex> guard(lock_);
        busHandler_ = std::move(handler);
    }

private:
    static int OnFrame(unsigned char* data, int length, int complete, void* self) {
        auto* unit = static_cast<Raw1394Unit*>(self);
        // Frames with missing packets are dropped here. The receiver gets the library's own
        // buffer, without a copy.
        if (complete && length > 0 && unit->receiver_)
            unit->receiver_(data, static_cast<size_t>(length));
        return 0;
    }

    // The bus asks for the next `blocks` DIF blocks of the stream.
    static int OnTransmit(unsigned char* data, int blocks, unsigned int, void* self) {
        auto* unit = static_cast<Raw1394Unit*>(self);
        std::lock_guard<std::mutex> guard(unit->lock_);
        // A frame is 120,000 / 80 = 1,500 blocks or 144,000 / 80 = 1,800, so a request may end in
        // the middle of one; sentBytes_ remembers where.
        size_t want = static_cast<size_t>(blocks) * kDifBlock;
        while (want) {
            if (unit->queue_.empty()) {
                // Fills just what is left of the request, after the queued bytes already copied in
                // front of it.
                std::memset(data, 0xFF, want); // nothing to send: empty blocks
                break;
            }
            std::vector<uint8_t>& front = unit->queue_.front();
            // With 480 bytes wanted and 119,600 of a 120,000-byte frame sent, n is 400; the frame
            // is popped and the other 80 bytes come from the next frame or the filler.
            const size_t n = std::min(want, front.size() - unit->sentBytes_);
            std::memcpy(data, front.data() + unit->sentBytes_, n);
            data += n;
            want -= n;
            unit->sentBytes_ += n;
            // A frame leaves the queue when its last byte is copied, which frees a place for a
            // waiting Transmit.
            if (unit->sentBytes_ == front.size()) {
                unit->queue_.pop_front();
                unit->sentBytes_ = 0;
                unit->sent_.notify_all();
            }
        }
        return 0;
    }

    static int OnBusReset(raw1394handle_t handle, unsigned int generation) {
        // Requests carry the bus generation, and those of an old one fail, so it is brought up to
        // date before BusReset reads GUIDs through this handle.
        raw1394_update_generation(handle, generation);
        auto* unit = static_cast<Raw1394Unit*>(raw1394_get_userdata(handle));
        unit->BusReset(handle);
        return 0;
    }

    // After a reset: is the unit still at its node (by its GUID)?
    void BusReset(raw1394handle_t handle) {
        bool here = false;
        const int nodes = raw1394_get_nodecount(handle);
        for (int n = 0; n < nodes && !here; ++n) {
            // The upper ten bits, all ones, mean the local bus and the lower six are the node: n =
            // 2 gives 0xFFC2.
            const nodeid_t id = static_cast<nodeid_t>(0xFFC0 | n);
            if (rom1394_get_guid(handle, id) == guid_) {
                here = true;
                // Locked for the store alone, so reading the GUIDs of the other nodes does not
                // hold up the unit's callers.
                std::lock_guard<std::mutex> guard(lock_);
                node_ = id;
            }
        }
        std::vector<BusEvent> events = {BusEvent::Reset};
        std::function<void(BusEvent)> handler;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Reset is reported each time, the second event just on a change: a unit that was
            // present and is not found gives Reset, then UnitLost.
            if (here != present_)
                events.push_back(here ? BusEvent::UnitBack : BusEvent::UnitLost);
            present_ = here;
            // Copied so that it runs without the lock and may call the unit's methods. A handler
            // replaced meanwhile can still get this round of events.
            handler = busHandler_;
        }
        // Wakes a Transmit waiting for room, so that it sees a lost unit and returns ENODEV.
        sent_.notify_all();
        if (events.size() > 1)
            ReportCaptureDevice(here, Path());
        if (handler)
            for (BusEvent e : events)
                handler(e);
    }

    // Runs with lock_ held by Transmit. The plugs are the mirror of receiving: the output plug is
    // on this machine, the input plug on the unit.
    int StartTransmit(bool pal) {
        transmitHandle_ = raw1394_new_handle_on_port(port_);
        if (!transmitHandle_)
            return EIO;
        xoplug_ = -1;
        xiplug_ = -1;
        xbandwidth_ = 0;
        xchannel_ = iec61883_cmp_connect(transmitHandle_, raw1394_get_local_id(transmitHandle_), &xoplug_, node_,
                                         &xiplug_, &xbandwidth_);
        if (xchannel_ < 0)
            xchannel_ = 63;
        transmitter_ = iec61883_dv_xmit_init(transmitHandle_, pal ? 1 : 0, &Raw1394Unit::OnTransmit, this);
        if (!transmitter_ || iec61883_dv_xmit_start(transmitter_, xchannel_) != 0) {
            if (transmitter_)
                iec61883_dv_close(transmitter_);
            transmitter_ = nullptr;
            raw1394_destroy_handle(transmitHandle_);
            transmitHandle_ = nullptr;
            return EIO;
        }
        transmitLoop_ = std::make_unique<HandleLoop>(transmitHandle_);
        return 0;
    }

    void StopTransmit() {
        std::unique_ptr<HandleLoop> loop;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // OnTransmit takes lock_, so joining the loop while holding it would deadlock.
            loop = std::move(transmitLoop_);
        }
        loop.reset();
        std::lock_guard<std::mutex> guard(lock_);
        if (transmitter_)
            iec61883_dv_close(transmitter_);
        transmitter_ = nullptr;
        if (transmitHandle_) {
            iec61883_cmp_disconnect(transmitHandle_, raw1394_get_local_id(transmitHandle_), xoplug_, node_, xiplug_,
                                    static_cast<unsigned>(xchannel_), static_cast<unsigned>(xbandwidth_));
            raw1394_destroy_handle(transmitHandle_);
        }
        transmitHandle_ = nullptr;
        queue_.clear();
    }

    void CloseReceive() { // under lock_
        // Copes with a receiver that is half open, as StartReceive leaves it on failure. The frame
        // reader goes first, then the connection, then the handle both use.
        if (frames_)
            iec61883_dv_fb_close(frames_);
        frames_ = nullptr;
        if (receiveHandle_) {
            // With both plugs still at -1 there is no connection to undo, as when receiving on the
            // broadcast channel.
            if (oplug_ >= 0 || iplug_ >= 0)
                iec61883_cmp_disconnect(receiveHandle_, node_, oplug_, raw1394_get_local_id(receiveHandle_),
                                        iplug_, static_cast<unsigned>(channel_), static_cast<unsigned>(bandwidth_));
            raw1394_destroy_handle(receiveHandle_);
        }
        receiveHandle_ = nullptr;
        receiver_ = nullptr;
    }

    const int port_;
    // The unit's present node, rewritten under lock_ after a reset.
    nodeid_t node_;
    const uint64_t guid_;
    const uint32_t vendor_;
    const std::string name_;

    std::mutex lock_;
    std::condition_variable sent_;
    // True from the start, because units are made for nodes that a scan has just found.
    bool present_ = true;
    raw1394handle_t control_ = nullptr, bus_ = nullptr;
    std::unique_ptr<HandleLoop> busLoop_;
    std::function<void(BusEvent)> busHandler_;

    raw1394handle_t receiveHandle_ = nullptr;
    iec61883_dv_fb_t frames_ = nullptr;
    std::unique_ptr<HandleLoop> receiveLoop_;
    std::function<void(const uint8_t*, size_t)> receiver_;
    int oplug_ = -1, iplug_ = -1, bandwidth_ = 0, channel_ = -1;

    raw1394handle_t transmitHandle_ = nullptr;
    iec61883_dv_t transmitter_ = nullptr;
    std::unique_ptr<HandleLoop> transmitLoop_;
    std::deque<std::vector<uint8_t>> queue_;
    // How much of queue_.front() has gone out; back to 0 whenever a frame is popped.
    size_t sentBytes_ = 0;
    int xoplug_ = -1, xiplug_ = -1, xbandwidth_ = 0, xchannel_ = -1;
};

} // namespace

// The first handle serves to count the ports, then each port is opened on its own and its nodes
// are asked for a tape subunit. The message is written just when the result is empty.
std::vector<std::shared_ptr<DvUnit>> FindRaw1394Units(std::string* message) {
    std::vector<std::shared_ptr<DvUnit>> units;
    raw1394handle_t h = raw1394_new_handle();
    if (!h) {
        if (message)
            *message = "IEEE 1394: no bus subsystem (" + std::string(std::strerror(errno)) + ")";
        return units;
    }
    const int ports = raw1394_get_port_info(h, nullptr, 0);
    raw1394_destroy_handle(h);
    for (int port = 0; port < ports; ++port) {
        raw1394handle_t p = raw1394_new_handle_on_port(port);
        if (!p)
            continue;
        const nodeid_t local = raw1394_get_local_id(p);
        const int nodes = raw1394_get_nodecount(p);
        for (int n = 0; n < nodes; ++n) {
            const nodeid_t id = static_cast<nodeid_t>(0xFFC0 | n);
            // Passes over this machine's own node and nodes without a tape subunit.
            if (id == local || !avc1394_check_subunit_type(p, id, AVC1394_SUBUNIT_TYPE_VCR))
                continue;
            rom1394_directory dir{};
            // Stays 0 when the configuration ROM cannot be read; the unit is listed all the same.
            uint32_t vendor = 0;
            if (rom1394_get_directory(p, id, &dir) >= 0) {
                vendor = dir.vendor_id & 0xFFFFFF;
                rom1394_free_directory(&dir);
            }
            // The name the capture programs look for, as the DV driver gives it.
            units.push_back(std::make_shared<Raw1394Unit>(port, id, rom1394_get_guid(p, id), vendor, "DVcam Capture"));
        }
        raw1394_destroy_handle(p);
    }
    if (units.empty() && message)
        *message = "IEEE 1394: no AV/C tape unit on " + std::to_string(ports) + " port(s)";
    return units;
}

} // namespace kn::devices
