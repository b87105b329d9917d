// Serial ports over termios, with overlapped reads and writes on a worker.

#include "platform/devices/serial/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/ClockedThread.h"
#include "platform/user/DueSources.h"

namespace kn::devices {

namespace {

// Gives a termios descriptor the behaviour of a Win32 serial port. Submit turns each read or write
// into an Operation, one slot for each direction, and wakes a clocked worker; its Step moves bytes
// without blocking, applies the time-outs and completes the overlapped structure. Calls without an
// overlapped structure take the same path and wait on an event of their own. One mutex guards the
// slots and settings. OpenSerialDevice makes the ports and is registered with the kernel while the
// library is loaded.
constexpr DWORD kMaxDword = 0xFFFFFFFFu;
// While the virtual clock runs, a port with work looks at its device every
// millisecond of it; on the real clock it waits on the device.
constexpr int64_t kVirtualPoll = mm::kTicksPerMs;

struct Speed {
    DWORD baud;
    speed_t speed;
};
// Serves both ways: the constructor looks up the rate of a speed, Apply the speed of a rate. Apply
// refuses rates not listed here.
constexpr Speed kSpeeds[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},
                             {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
                             {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

// One request from Submit to Finish. The slot is reset for each new request, so nothing carries
// over from the last.
struct Operation {
    bool active = false;
    bool write = false;
    uint8_t* buffer = nullptr; // the caller's (reads) or our copy (writes)
    std::vector<uint8_t> copy;
    DWORD count = 0;
    DWORD done = 0;
    int64_t start = -1;     // the tick it began, set by the worker
    int64_t lastByte = -1;  // reads: when the last byte came
    int64_t total = 0;      // its total time-out in ticks; 0 none
    int64_t interval = 0;   // reads: the time-out between bytes; 0 none
    bool immediate = false; // reads: return what is there at once
    LPOVERLAPPED overlapped = nullptr;
};

class SerialPort final : public kn::CommDevice {
public:
    // Takes over the descriptor, which the destructor closes. The device's present speed is kept
    // if the table has it, else 9600 is used; the rest starts as 8 data bits, no parity and one
    // stop bit.
    SerialPort(int fd, const std::string& path) : fd_(fd), path_(path) {
        termios t{};
        tcgetattr(fd_, &t);
        speed_t in = cfgetispeed(&t);
        dcb_.DCBlength = sizeof(DCB);
        dcb_.BaudRate = 9600;
        for (const Speed& s : kSpeeds)
            if (s.speed == in)
                dcb_.BaudRate = s.baud;
        dcb_.fBinary = 1;
        dcb_.fDtrControl = DTR_CONTROL_ENABLE;
        dcb_.fRtsControl = RTS_CONTROL_ENABLE;
        dcb_.ByteSize = 8;
        dcb_.Parity = NOPARITY;
        dcb_.StopBits = ONESTOPBIT;
        dcb_.XonChar = 0x11;
        dcb_.XoffChar = 0x13;
        Apply(dcb_);
        // Read once here: a port keeps to the clock that was running when it was opened.
        virtual_ = VirtualClockRunning();
        mm::ClockedThread::Hooks hooks;
        hooks.step = [this](int64_t now) { return Step(now); };
        hooks.descriptors = [this](std::vector<pollfd>& fds) {
            std::lock_guard<std::mutex> guard(lock_);
            // An idle port is nearly always writable, so polling for a direction without work
            // would keep waking the worker. A vanished device is left out for the same reason, as
            // its hang-up stays signalled.
            short events = (read_.active ? POLLIN : 0) | (write_.active ? POLLOUT : 0);
            if (events && !vanished_)
                fds.push_back(pollfd{fd_, events, 0});
        };
        thread_ = mm::ClockedThread::Start(std::move(hooks));
    }

    ~SerialPort() override {
        // Pending operations are ended first, which releases their waiters; the descriptor is
        // closed once the worker can no longer use it.
        Closing();
        thread_->Stop();
        close(fd_);
    }

    void Closing() override {
        std::lock_guard<std::mutex> guard(lock_);
        Finish(read_, ERROR_OPERATION_ABORTED);
        Finish(write_, ERROR_OPERATION_ABORTED);
        // From here on Submit refuses new operations with ERROR_INVALID_HANDLE.
        closed_ = true;
    }

    BOOL Read(LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) override {
        return Submit(false, static_cast<uint8_t*>(buffer), count, done, overlapped);
    }

    BOOL Write(LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) override {
        // The cast gives reads and writes one signature; Submit copies from a write's buffer and
        // does not change it.
        return Submit(true, static_cast<uint8_t*>(const_cast<void*>(buffer)), count, done, overlapped);
    }

    BOOL GetState(DCB* dcb) override {
        std::lock_guard<std::mutex> guard(lock_);
        *dcb = dcb_;
        return TRUE;
    }

    BOOL SetState(const DCB* dcb) override {
        std::lock_guard<std::mutex> guard(lock_);
        // The kept DCB changes just when the device took the new one, so GetState does not return
        // refused settings.
        if (!Apply(*dcb))
            return FALSE;
        dcb_ = *dcb;
        dcb_.DCBlength = sizeof(DCB);
        return TRUE;
    }

    BOOL GetTimeouts(COMMTIMEOUTS* timeouts) override {
        std::lock_guard<std::mutex> guard(lock_);
        *timeouts = timeouts_;
        return TRUE;
    }

    BOOL SetTimeouts(const COMMTIMEOUTS* timeouts) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Counts for later operations; one that is running keeps the limits worked out when it was
        // submitted.
        timeouts_ = *timeouts;
        return TRUE;
    }

    BOOL ClearError(LPDWORD errors, LPCOMSTAT stat) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Asks the device afresh, so that a loss is seen even when no operation is pending.
        CheckVanished();
        if (errors)
            *errors = vanished_ ? CE_IOE : 0;
        if (stat) {
            *stat = COMSTAT{};
            int in = 0, out = 0;
            if (!vanished_ && ioctl(fd_, FIONREAD, &in) == 0)
                stat->cbInQue = static_cast<DWORD>(in);
            if (!vanished_ && ioctl(fd_, TIOCOUTQ, &out) == 0)
                stat->cbOutQue = static_cast<DWORD>(out);
        }
        // The error bits and the emptied status are filled in before the call fails, so a caller
        // can read them after FALSE.
        if (vanished_) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    }

    BOOL Purge(DWORD flags) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Aborts come before the flushes, and the lock keeps Step from moving bytes in between. An
        // aborted operation still reports the bytes it had moved.
        if (flags & PURGE_RXABORT)
            Finish(read_, ERROR_OPERATION_ABORTED);
        if (flags & PURGE_TXABORT)
            Finish(write_, ERROR_OPERATION_ABORTED);
        if (flags & PURGE_RXCLEAR)
            tcflush(fd_, TCIFLUSH);
        if (flags & PURGE_TXCLEAR)
            tcflush(fd_, TCOFLUSH);
        return TRUE;
    }

    BOOL Escape(DWORD function) override {
        // Any function but the DTR pair gets the RTS bit here; unsupported ones are refused below
        // before it is used.
        int bits = function == SETDTR || function == CLRDTR ? TIOCM_DTR : TIOCM_RTS;
        if (function == SETDTR || function == SETRTS)
            ioctl(fd_, TIOCMBIS, &bits);
        else if (function == CLRDTR || function == CLRRTS)
            ioctl(fd_, TIOCMBIC, &bits);
        else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE; // a pseudo-terminal has no modem lines: ignored there
    }

private:
    // Sets the line from a DCB; called with lock_ held (or before the worker).
    bool Apply(const DCB& dcb) {
        speed_t speed = 0;
        bool known = false;
        for (const Speed& s : kSpeeds)
            if (s.baud == dcb.BaudRate)
                speed = s.speed, known = true;
        // The values are checked before the device is touched, so a refused DCB leaves the line as
        // it was.
        if (!known || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
            dcb.StopBits > TWOSTOPBITS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        termios t{};
        if (tcgetattr(fd_, &t) != 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        // Comes before the settings below, because it resets character size and parity itself.
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        // Clears the bits that the DCB decides, so that nothing of the former setting stays
        // behind.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        // CLOCAL makes the port ignore the carrier line, and CREAD turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag |= dcb.ByteSize == 5 ? CS5 : dcb.ByteSize == 6 ? CS6 : dcb.ByteSize == 7 ? CS7 : CS8;
        if (dcb.Parity != NOPARITY)
            t.c_cflag |= PARENB;
        if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY)
            t.c_cflag |= PARODD;
        // With CMSPAR the parity bit is fixed: PARODD set gives mark, PARODD clear gives space.
        if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY)
            t.c_cflag |= CMSPAR;
        // Termios knows one or two stop bits, so one and a half becomes two.
        if (dcb.StopBits != ONESTOPBIT)
            t.c_cflag |= CSTOPB;
        // CRTSCTS covers both directions, so asking for either side of the handshake turns on
        // both.
        if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
            t.c_cflag |= CRTSCTS;
        if (dcb.fParity && dcb.Parity != NOPARITY)
            t.c_iflag |= INPCK;
        if (dcb.fOutX)
            t.c_iflag |= IXON;
        if (dcb.fInX)
            t.c_iflag |= IXOFF;
        // With both at 0 a read does not wait for bytes; waiting and time-outs are left to Step.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(fd_, TCSANOW, &t) != 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        // The modem lines: ignored where the device has none (a pseudo-terminal).
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        ioctl(fd_, dcb.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);
        // Under hardware handshake the driver moves RTS itself, so it is not set by hand.
        if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
            ioctl(fd_, dcb.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &rts);
        return true;
    }

    BOOL Submit(bool write, uint8_t* buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
        HANDLE own = nullptr;
        OVERLAPPED mine{};
        // A blocking call is an overlapped one with a private event. The structure can live on
        // this stack because the call does not return before the operation has completed.
        if (!overlapped) {
            own = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            mine.hEvent = own;
        }
        LPOVERLAPPED ov = overlapped ? overlapped : &mine;
        {
            std::lock_guard<std::mutex> guard(lock_);
            Operation& op = write ? write_ : read_;
            // One operation at a time in each direction; a second is refused with
            // ERROR_INVALID_PARAMETER while the first is active.
            if (op.active || vanished_ || closed_) {
                if (own)
                    CloseHandle(own);
                SetLastError(vanished_ ? ERROR_ACCESS_DENIED
                             : closed_ ? ERROR_INVALID_HANDLE
                                       : ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            op = Operation{};
            op.active = true;
            op.write = write;
            op.count = count;
            if (write) {
                // A write is copied, so the caller's buffer is free once Submit returns. A read
                // goes straight into the caller's memory, which must stay valid until completion.
                op.copy.assign(buffer, buffer + count);
                op.buffer = op.copy.data();
                DWORD per = timeouts_.WriteTotalTimeoutMultiplier,
                      fixed = timeouts_.WriteTotalTimeoutConstant;
                // A multiplier of 2 and a constant of 100 give 50 bytes 2 x 50 + 100 = 200 ms. The
                // sum is made in 64 bits, where a large multiplier does not wrap. Both at 0 give
                // 0, no limit.
                op.total = (static_cast<int64_t>(per) * count + fixed) * mm::kTicksPerMs;
            } else {
                op.buffer = buffer;
                const COMMTIMEOUTS& t = timeouts_;
                // The Win32 setting for "return what is there": the greatest interval with both
                // totals at 0.
                op.immediate = t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 &&
                               t.ReadTotalTimeoutConstant == 0;
                // The greatest interval stands for no limit between bytes, so interval stays 0.
                if (t.ReadIntervalTimeout != kMaxDword)
                    op.interval = static_cast<int64_t>(t.ReadIntervalTimeout) * mm::kTicksPerMs;
                // The greatest multiplier is not multiplied out but counts as 0, which leaves the
                // constant as the whole limit.
                int64_t per = t.ReadTotalTimeoutMultiplier == kMaxDword ? 0 : t.ReadTotalTimeoutMultiplier;
                op.total = (per * count + t.ReadTotalTimeoutConstant) * mm::kTicksPerMs;
            }
            op.overlapped = ov;
            // Done under the lock, so the worker cannot complete the structure before it has been
            // started.
            StartOverlapped(ov);
        }
        thread_->Wake();
        if (overlapped) {
            // Reported as pending even if the worker has finished by now; the caller learns the
            // result from the overlapped structure.
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        DWORD moved = 0;
        BOOL ok = GetOverlappedResult(nullptr, &mine, &moved, TRUE);
        // Saved before CloseHandle, which may change the thread's last error.
        DWORD error = GetLastError();
        CloseHandle(own);
        if (done)
            *done = moved;
        if (!ok)
            SetLastError(error);
        return ok;
    }

    // Ends an operation; called with lock_ held.
    void Finish(Operation& op, DWORD error) {
        // Makes a second call harmless: Closing and Purge need not ask whether anything is
        // pending, and an operation is completed once.
        if (!op.active)
            return;
        op.active = false;
        CompleteOverlapped(op.overlapped, error, op.done);
    }

    void CheckVanished() {
        if (vanished_)
            return;
        // No events are asked for, since poll reports hang-up, error and a bad descriptor
        // regardless. Once set, vanished_ stays set, so the port has to be opened again.
        pollfd p{fd_, 0, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            vanished_ = true;
    }

    // One round of the worker: moves what the device takes or gives, ends what is finished and
    // returns the tick at which to be called next, or kNever with nothing active.
    int64_t Step(int64_t now) {
        std::lock_guard<std::mutex> guard(lock_);
        int64_t next = mm::kNever;
        for (Operation* op : {&write_, &read_}) {
            if (!op->active)
                continue;
            // Time-outs run from the first step that sees the operation, on the worker's clock,
            // not from the call to Submit.
            if (op->start < 0)
                op->start = now;
            // Goes on until the request is full or the device has no more to give or take, so one
            // step can move several pieces.
            while (op->done < op->count) {
                ssize_t n = op->write ? ::write(fd_, op->buffer + op->done, op->count - op->done)
                                      : ::read(fd_, op->buffer + op->done, op->count - op->done);
                if (n > 0) {
                    op->done += static_cast<DWORD>(n);
                    op->lastByte = now;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if ((n < 0 && errno != EAGAIN) || (n == 0 && !op->write))
                    vanished_ = vanished_ || (n < 0 ? errno == EIO || errno == ENXIO : false);
                break;
            }
            // Looked at after reading, so bytes that arrived before a hang-up are still delivered.
            if (!op->write)
                CheckVanished();
            // A request for 0 bytes is full from the start and succeeds in its first step.
            bool full = op->done == op->count;
            // Running out of time is a success with fewer bytes, as in Win32; the caller tells by
            // the count.
            bool timedOut = op->total > 0 && now - op->start >= op->total;
            // The gap counts from the last byte and needs a first one. With a 20 ms interval and a
            // 500 ms total, a read begun at 100 whose last byte came at 130 ends at 150; with no
            // byte at all it ends at 600.
            bool gap = !op->write && op->interval > 0 && op->done > 0 && now - op->lastByte >= op->interval;
            // A request filled before the loss still succeeds; a partial one fails but keeps its
            // count.
            if (vanished_ && !full) {
                Finish(*op, ERROR_ACCESS_DENIED);
            } else if (full || timedOut || gap || op->immediate) {
                Finish(*op, ERROR_SUCCESS);
            } else {
                // The earlier of the two limits, or kNever without one, in which case a write on
                // the real clock waits for the descriptor.
                int64_t due = op->total > 0 ? op->start + op->total : mm::kNever;
                if (op->interval > 0 && op->done > 0)
                    due = std::min(due, op->lastByte + op->interval);
                // The clocked thread steps at due times only: an active read
                // looks for bytes every millisecond.
                next = std::min(next, virtual_ || !op->write ? now + kVirtualPoll : due);
            }
        }
        return next;
    }

    const int fd_;
    const std::string path_;
    std::mutex lock_;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    Operation read_, write_;
    bool vanished_ = false;
    bool closed_ = false;
    bool virtual_ = false;
    std::shared_ptr<mm::ClockedThread> thread_;
};

// The kernel opens serial ports through this library while it is loaded; a
// program that loaded it with a plug-in and unloads it again takes the
// opener back, so that the kernel keeps no code of a library that is gone.
struct OpenerRegistration {
    OpenerRegistration() { kn::SetSerialPortOpener(&OpenSerialDevice); }
    ~OpenerRegistration() { kn::SetSerialPortOpener(nullptr); }
};
// Its constructor runs as the library is loaded, which is what registers the opener.
const OpenerRegistration kRegistered;

// A program may load this library with a plug-in and unload it again: the
// opener must not outlive the code it calls.
struct OpenerRelease {
    ~OpenerRelease() { kn::SetSerialPortOpener(nullptr); }
} kOpenerRelease;

} // namespace

std::shared_ptr<kn::CommDevice> OpenSerialDevice(int, const std::string& path, DWORD) {
    // O_NONBLOCK keeps open from waiting for a carrier and keeps Step from blocking while it holds
    // the port's lock. O_NOCTTY stops the port from becoming the controlling terminal.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENXIO || errno == ENODEV ? ERROR_FILE_NOT_FOUND
                     : errno == EACCES || errno == EBUSY                  ? ERROR_ACCESS_DENIED
                                                                          : ERROR_GEN_FAILURE);
        return nullptr;
    }
    // A path that opens but is no terminal, such as a plain file, is reported as if there were no
    // such port.
    if (!isatty(fd)) {
        close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return std::make_shared<SerialPort>(fd, path);
}

} // namespace kn::devices
