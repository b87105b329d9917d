// Messages between the user's programs over local sockets (see
// CrossProcess.h for the layout). Every request gets a connection of its
// own; replies come back on it. Sockets and their folder are private to
// the user, and every peer is checked to be the same user.

#include "platform/user/CrossProcess.h"
#include "platform/user/ProgramServices.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/display/Display.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Root.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

namespace kn::user {

namespace {

// The first byte of each request, which Handle switches on. Replies carry no such byte, so the
// asking side decodes an answer by the kind it sent. Zero stays free, because it is what Reader
// gives for an empty record.
enum : uint8_t { kList = 1, kPost = 2, kSend = 3, kShow = 4, kService = 5 };
// RecvFrame applies this limit to requests and replies alike, before it allocates anything.
constexpr uint32_t kMaxRequest = 16u << 20; // a WM_COPYDATA of 16 MB at most
// Sockets apply the timeout to each single receive or send, so an exchange made of several of them
// may last longer.
constexpr int kQueryTimeoutMs = 5000;

} // namespace

namespace {

// Guards Refused(). The refusing program and the connection threads use that set at the same time.
std::mutex& RefusedMutex() {
    static std::mutex m;
    return m;
}

// Callers hold RefusedMutex. Numbers are added and never taken out, so a refusal lasts as long as
// the program.
std::set<UINT>& Refused() {
    static std::set<UINT> numbers;
    return numbers;
}

// Whether this program refuses the message from others.
bool RefusedHere(UINT message) {
    std::lock_guard<std::mutex> lock(RefusedMutex());
    return Refused().count(message) != 0;
}

std::mutex& ServicesMutex() {
    static std::mutex m;
    return m;
}

// Allocated once and never deleted, so a detached connection thread that still runs while the
// program exits does not find a destroyed map. Callers hold ServicesMutex.
std::map<std::string, ProgramService>& Services() {
    static auto* services = new std::map<std::string, ProgramService>;
    return *services;
}

// Gives back a copy, so the lock is released before the service runs; a service may then register
// or remove services itself. An unknown name gives an empty service, which callers test before
// calling.
ProgramService ServiceNamed(const std::string& name) {
    std::lock_guard<std::mutex> lock(ServicesMutex());
    auto it = Services().find(name);
    return it == Services().end() ? ProgramService() : it->second;
}

} // namespace

// Messages below WM_USER carry pointers the other program cannot read, so
// only those made of plain numbers and handles cross, with WM_COPYDATA
// whose data is copied. Messages of the programs' own ranges (WM_USER and
// up, registered messages) cross as numbers.
bool CrossesPrograms(UINT message) {
    if (message >= WM_USER)
        return true;
    switch (message) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_COPYDATA:
    case WM_ACTIVATEAPP:
    case WM_SYSCOLORCHANGE:
    case WM_FONTCHANGE:
    case WM_TIMECHANGE:
    case WM_DISPLAYCHANGE:
    case WM_PALETTECHANGED:
    case WM_QUERYNEWPALETTE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        return true;
    default:
        // Keys and the mouse cross as whole ranges, both ends included; their parameters are plain
        // numbers.
        return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
               (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
    }
}

namespace {

// --- Byte records ---

class Writer {
public:
    // Numbers are written low byte first and without tags: U32(0x01020304) appends 04 03 02 01. A
    // Reader must therefore take the fields in exactly the order they were written.
    void U8(uint8_t v) { b.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // A length of 32 bits comes first, then the data. With n of 0, p may be null and the length
    // alone is written.
    void Bytes(const void* p, size_t n) {
        U32(static_cast<uint32_t>(n));
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    std::vector<uint8_t> b;
};

// Keeps a reference to the bytes, so the vector must outlive the Reader. The first read past the
// end turns ok() false for good and later reads give 0 or empty values, so callers can read all
// fields and check ok() once.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& v) : b_(v) {}
    bool ok() const { return ok_; }
    uint8_t U8() { return Need(1) ? b_[p_++] : 0; }
    uint32_t U32() {
        if (!Need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(b_[p_++]) << (8 * i);
        return v;
    }
    uint64_t U64() {
        if (!Need(8))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(b_[p_++]) << (8 * i);
        return v;
    }
    std::string Str() {
        uint32_t n = U32();
        // The length is compared with what is left before anything is copied, so a huge length in
        // a short record costs no memory.
        if (!Need(n))
            return {};
        std::string s(b_.begin() + static_cast<long>(p_), b_.begin() + static_cast<long>(p_ + n));
        p_ += n;
        return s;
    }
    std::vector<uint8_t> Bytes() {
        uint32_t n = U32();
        if (!Need(n))
            return {};
        std::vector<uint8_t> v(b_.begin() + static_cast<long>(p_), b_.begin() + static_cast<long>(p_ + n));
        p_ += n;
        return v;
    }

private:
    // With 6 bytes, a first U32 moves p_ to 4; a second one needs 4 + 4 = 8 > 6, so it fails and
    // p_ stays at 4.
    bool Need(size_t n) {
        if (!ok_ || p_ + n > b_.size())
            ok_ = false;
        return ok_;
    }
    const std::vector<uint8_t>& b_;
    size_t p_ = 0;
    bool ok_ = true;
};

// A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that
// has gone into a false result; without it SIGPIPE could end the program. A timeout also gives
// false.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Zero from recv means that the peer closed the connection, which is a failure here because n
// bytes were promised. The buffer may then be partly filled.
bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Four length bytes, low byte first, then the payload. An empty payload is valid and sends the
// length alone. RecvFrame is the counterpart and must change together with this.
bool SendFrame(int fd, const std::vector<uint8_t>& payload) {
    uint8_t len[4];
    uint32_t n = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        len[i] = static_cast<uint8_t>(n >> (8 * i));
    return WriteAll(fd, len, 4) && WriteAll(fd, payload.data(), payload.size());
}

bool RecvFrame(int fd, std::vector<uint8_t>* payload) {
    uint8_t len[4];
    if (!ReadAll(fd, len, 4))
        return false;
    // The bytes 00 01 00 00 give 256. The top byte is made unsigned before its shift, since it
    // could otherwise reach the sign bit of an int.
    uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
    // Checked before the resize, so the peer's number cannot make this program allocate up to 4
    // GB.
    if (n > kMaxRequest)
        return false;
    payload->resize(n);
    return n == 0 || ReadAll(fd, payload->data(), n);
}

// The kernel supplies these credentials, so the peer cannot choose them. Both ends use this:
// Connect checks the listener and Run checks the client. On failure *pid is left as it was.
bool PeerIsUs(int fd, DWORD* pid = nullptr) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid())
        return false;
    if (pid)
        *pid = static_cast<DWORD>(cred.pid);
    return true;
}

// --- Where the sockets live ---

std::string RunFolder() {
    // Computed anew on each call, so a changed root folder is noticed by EnsureBound and by the
    // next Connect.
    return kn::RootFolder() + "/run";
}

// Creates the folder private to the user, or checks that it is.
bool PrepareFolder(const std::string& dir) {
    // The result is ignored because the folder usually exists; if it could not be made, the next
    // mkdir fails and reports it.
    mkdir(kn::RootFolder().c_str(), 0700);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // Since an existing folder was accepted above, its kind and owner are checked here. lstat does
    // not follow links, so a symbolic link of that name is not taken for the folder.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // 077 covers the rights of group and others; a folder made with wider rights is narrowed to
    // its owner.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // The closing zero must fit as well, so a path exactly as long as sun_path is already too
    // long.
    if (path.size() >= sizeof(addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Peers reads the process id back out of this name, so the two must agree: 4321 becomes
// "4321.sock".
std::string SocketPath(const std::string& dir, DWORD pid) {
    return dir + "/" + std::to_string(pid) + ".sock";
}

// Returns a connected socket that the caller must close, or -1. The peer is checked before a
// single byte is sent to it.
int Connect(DWORD pid, int timeoutMs) {
    std::string path = SocketPath(RunFolder(), pid);
    sockaddr_un addr;
    if (!SocketAddress(path, &addr))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // Saved first, because close may change errno.
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            // A program that ended without removing its socket.
            struct stat st {};
            // Removes the leftover name only when it is a socket of this user, so that Peers stops
            // listing a program that has ended.
            if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
                unlink(path.c_str());
        }
        return -1;
    }
    if (!PeerIsUs(fd)) {
        close(fd);
        return -1;
    }
    // 1500 ms becomes 1 s and 500000 microseconds. A value of zero means no time limit to the
    // socket.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    return fd;
}

// Closes the connection on success and failure alike. When this returns false, *reply may hold
// part of an answer and must not be used.
bool Exchange(DWORD pid, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply, int timeoutMs) {
    int fd = Connect(pid, timeoutMs);
    if (fd < 0)
        return false;
    bool ok = SendFrame(fd, request) && RecvFrame(fd, reply);
    close(fd);
    return ok;
}

// Lists ids from file names without connecting, so an id may belong to a program that has already
// ended; Connect finds that out later. This program is left out, and the result is sorted.
std::vector<DWORD> Peers() {
    std::vector<DWORD> pids;
    DIR* d = opendir(RunFolder().c_str());
    if (!d)
        return pids;
    DWORD self = GetCurrentProcessId();
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The shortest usable name, "1.sock", has six characters.
        if (name.size() < 6 || name.substr(name.size() - 5) != ".sock")
            continue;
        char* end = nullptr;
        // The number must be followed directly by the ending: "12a.sock" parses as 12 but leaves
        // "a.sock", so it is skipped. Names without leading digits give 0 and are skipped too.
        unsigned long pid = std::strtoul(name.c_str(), &end, 10);
        if (pid == 0 || pid > 0xFFFFFFFFul || std::string(end) != ".sock" || pid == self)
            continue;
        pids.push_back(static_cast<DWORD>(pid));
    }
    closedir(d);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// --- This program's side ---

struct Published {
    // Guards windows, which PublishTopLevelChange replaces as a whole and the connection threads
    // read. List queries are thus answered from a snapshot, without the window manager's lock or
    // the window threads.
    std::mutex mutex;
    std::vector<RemoteWindow> windows;
};

Published& Shared() {
    static Published* p = new Published;
    return *p;
}

// One object serves the whole process. EnsureBound creates the socket and starts a single thread
// in Run; that thread accepts connections and hands each to a thread in Serve, which lets Handle
// build the reply. mutex_ guards the socket and its path, because binding may happen on another
// thread than Run.
class Listener {
public:
    void EnsureBound() {
        std::string dir = RunFolder();
        std::lock_guard<std::mutex> lock(mutex_);
        // Publishing calls this often, so the usual case of an unchanged, still present socket
        // ends here.
        if (fd_ >= 0 && dir == dir_ && access(path_.c_str(), F_OK) == 0)
            return;
        if (!PrepareFolder(dir))
            return;
        std::string path = SocketPath(dir, GetCurrentProcessId());
        sockaddr_un addr;
        if (!SocketAddress(path, &addr)) {
            // Publishing repeats, so the warning is printed once and not at each window change.
            if (!warned_)
                std::fprintf(stderr,
                             "window layer: the socket path %s is too long; other programs cannot "
                             "reach this one\n",
                             path.c_str());
            warned_ = true;
            return;
        }
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        // An earlier process with the same id may have left its file behind, and bind fails on an
        // existing name.
        unlink(path.c_str());
        // bind creates the file and chmod narrows it before listen lets clients in. Nothing has
        // been stored in the members yet, so a failure leaves them unchanged.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
            close(fd);
            return;
        }
        if (fd_ >= 0) {
            close(fd_);
            unlink(path_.c_str());
        }
        fd_ = fd;
        dir_ = dir;
        path_ = path;
        if (!started_) {
            started_ = true;
            // Without the pipe the listener still works; Run then polls the socket alone.
            if (pipe2(wake_, O_CLOEXEC) != 0)
                wake_[0] = wake_[1] = -1;
            std::thread([this] { Run(); }).detach();
            // Runs at a normal exit only. A program that is killed leaves its file, which the next
            // Connect from another program removes.
            std::atexit([] { Instance().RemoveSocket(); });
        } else if (wake_[1] >= 0) {
            // Run is blocked in poll on the previous socket. The byte wakes it so that it fetches
            // the new fd_.
            char c = 1;
            ssize_t ignored = write(wake_[1], &c, 1);
            (void)ignored;
        }
    }

    void RemoveSocket() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!path_.empty())
            unlink(path_.c_str());
    }

    static Listener& Instance() {
        static Listener* l = new Listener;
        return *l;
    }

private:
    void Run() {
        for (;;) {
            int fd;
            {
                // Copied under the lock and then polled without it; holding the lock during an
                // endless poll would block EnsureBound.
                std::lock_guard<std::mutex> lock(mutex_);
                fd = fd_;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            int n = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return;
            // Handled before the socket: after a wake the local fd may be out of date, so the loop
            // starts over and reads fd_ again. Up to 16 waiting wakes are taken at once.
            if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
                char buf[16];
                ssize_t ignored = read(wake_[0], buf, sizeof(buf));
                (void)ignored;
                continue;
            }
            if (!(fds[0].revents & POLLIN))
                continue;
            int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            DWORD caller = 0;
            // The caller's id comes from the socket and is what services receive; a request has no
            // field for it.
            if (!PeerIsUs(client, &caller)) {
                close(client);
                continue;
            }
            // Sent messages wait for this program's window thread; each
            // connection gets a thread so that queries never wait behind them.
            std::thread([client, caller] { Serve(client, caller); }).detach();
        }
    }

    // Owns fd and closes it on every path. When Handle returns false nothing is sent, and the peer
    // sees the closed connection as a failed exchange.
    static void Serve(int fd, DWORD caller) {
        // A client that connects and then sends nothing would otherwise hold this thread forever.
        timeval tv{kQueryTimeoutMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::vector<uint8_t> request;
        if (RecvFrame(fd, &request) && !request.empty()) {
            Writer reply;
            if (Handle(request, caller, &reply))
                SendFrame(fd, reply.b);
        }
        close(fd);
    }

    // A null handle stands for a broadcast to the live top-level windows. The handles are gathered
    // under the lock and used after it is released, so a window may vanish in between and callers
    // look each one up again. A named handle may also be a child window.
    static std::vector<HWND> Targets(HWND hwnd) {
        std::vector<HWND> targets;
        if (hwnd) {
            if (Find(hwnd))
                targets.push_back(hwnd);
            return targets;
        }
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* w : s.topLevel)
            if (!w->destroyed && !w->messageOnly)
                targets.push_back(w->hwnd);
        return targets;
    }

public:
    static LRESULT RunOn(HWND hwnd, std::shared_ptr<SentMessage> sm) { return RunOnWindowThread(hwnd, sm); }

private:
    // Queues the work for the window's thread and blocks until it is done. It must not run on that
    // same thread, which would then wait for itself. A window that no longer exists gives 0.
    static LRESULT RunOnWindowThread(HWND hwnd, std::shared_ptr<SentMessage> sm) {
        std::shared_ptr<Window> w = Find(hwnd);
        if (!w)
            return 0;
        std::mutex m;
        std::condition_variable cv;
        sm->hwnd = hwnd;
        // Both objects live in this stack frame, so the pointers are good only until this function
        // returns.
        sm->doneMutex = &m;
        sm->doneSignal = &cv;
        {
            std::lock_guard<std::mutex> lock(w->queue->mutex);
            w->queue->sent.push_back(sm);
        }
        Wake(*w->queue);
        std::unique_lock<std::mutex> lock(m);
        // Testing done under the lock catches work that was finished before the wait began.
        cv.wait(lock, [&] { return sm->done; });
        return sm->result;
    }

    // Reads the fields in the order in which the matching request function wrote them. False means
    // that no reply is sent at all; a refusal that the peer should be able to read returns true
    // with a 0 byte.
    static bool Handle(const std::vector<uint8_t>& request, DWORD caller, Writer* reply) {
        Reader r(request);
        uint8_t type = r.U8();
        switch (type) {
        case kList: {
            Published& p = Shared();
            std::lock_guard<std::mutex> lock(p.mutex);
            // The count and then the fields of each window, in the order ListOf reads them; style
            // goes before pid here, unlike in RemoteWindow.
            reply->U32(static_cast<uint32_t>(p.windows.size()));
            for (const RemoteWindow& w : p.windows) {
                reply->U64(reinterpret_cast<uint64_t>(w.hwnd));
                reply->U32(w.style);
                reply->U32(w.pid);
                reply->Str(w.className);
                reply->Str(w.title);
            }
            return true;
        }
        case kPost: {
            HWND hwnd = reinterpret_cast<HWND>(r.U64());
            UINT message = r.U32();
            WPARAM wParam = r.U64();
            LPARAM lParam = static_cast<LPARAM>(r.U64());
            // WM_COPYDATA may only be sent, as its data has to be copied along and a post carries
            // just numbers.
            if (!r.ok() || !CrossesPrograms(message) || message == WM_COPYDATA || RefusedHere(message))
                return false;
            std::vector<HWND> targets = Targets(hwnd);
            for (HWND h : targets)
                if (std::shared_ptr<Window> w = Find(h)) {
                    // Time and cursor position are taken from this program at arrival; the request
                    // does not carry them.
                    MSG msg{h, message, wParam, lParam, static_cast<DWORD>(Now()), State().cursorPos};
                    PostToQueue(*w->queue, msg);
                }
            reply->U8(targets.empty() ? 0 : 1);
            return true;
        }
        case kSend: {
            HWND hwnd = reinterpret_cast<HWND>(r.U64());
            UINT message = r.U32();
            WPARAM wParam = r.U64();
            LPARAM lParam = static_cast<LPARAM>(r.U64());
            uint8_t hasCopy = r.U8();
            ULONG_PTR dwData = r.U64();
            std::vector<uint8_t> data = r.Bytes();
            // The copy flag must be set for WM_COPYDATA and for nothing else. A WM_COPYDATA
            // without it would leave only lParam, an address in the sender's memory.
            if (!r.ok() || !CrossesPrograms(message) || (message == WM_COPYDATA) != (hasCopy != 0) ||
                RefusedHere(message))
                return false;
            LRESULT result = 0;
            std::vector<HWND> targets = Targets(hwnd);
            for (HWND h : targets) {
                auto sm = std::make_shared<SentMessage>();
                sm->message = message;
                sm->wParam = wParam;
                sm->lParam = lParam;
                if (hasCopy) {
                    sm->remoteCopyData = true;
                    sm->copyData.dwData = dwData;
                    sm->payload = data;
                }
                // Windows are handled one after another, each waiting for the one before. After a
                // broadcast the result is that of the last window.
                result = RunOnWindowThread(h, sm);
            }
            reply->U64(static_cast<uint64_t>(result));
            reply->U8(targets.empty() ? 0 : 1);
            return true;
        }
        case kShow: {
            HWND hwnd = reinterpret_cast<HWND>(r.U64());
            int command = static_cast<int>(r.U32());
            // A damaged request and an unknown window are both answered with 0, so the peer need
            // not wait for its timeout.
            if (!r.ok() || !Find(hwnd)) {
                reply->U8(0);
                return true;
            }
            auto sm = std::make_shared<SentMessage>();
            // Runs on the window's own thread. A negative command asks for the foreground; others
            // are passed on to ShowWindow.
            sm->action = [hwnd, command]() -> LRESULT {
                if (command < 0)
                    return SetForegroundWindow(hwnd);
                return ShowWindow(hwnd, command);
            };
            RunOnWindowThread(hwnd, sm);
            reply->U8(1);
            return true;
        }
        case kService: {
            std::string name = r.Str();
            std::vector<uint8_t> payload = r.Bytes();
            ProgramService service = r.ok() ? ServiceNamed(name) : ProgramService();
            std::vector<uint8_t> answer;
            // The service runs on this connection's thread, not on a window thread, so several
            // calls may run at once and it must guard its own data.
            bool ok = service && service(caller, payload, &answer);
            reply->U8(ok ? 1 : 0);
            // A failed call sends an empty block, so the reply has the same layout in both cases.
            reply->Bytes(answer.data(), ok ? answer.size() : 0);
            return true;
        }
        default:
            return false;
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::string dir_;
    std::string path_;
    bool started_ = false;
    bool warned_ = false;
    // Read end, then write end; both -1 without a pipe. Set before the thread starts and not
    // changed afterwards.
    int wake_[2] = {-1, -1};
};

// A peer that cannot be reached gives an empty list, the same as one without windows.
std::vector<RemoteWindow> ListOf(DWORD pid) {
    std::vector<RemoteWindow> out;
    Writer w;
    w.U8(kList);
    std::vector<uint8_t> reply;
    if (!Exchange(pid, w.b, &reply, kQueryTimeoutMs))
        return out;
    Reader r(reply);
    uint32_t n = r.U32();
    // The count comes from the peer, so the loop also ends when the record runs out and at a fixed
    // number of windows.
    for (uint32_t i = 0; i < n && r.ok() && i < 100000; ++i) {
        RemoteWindow rw;
        rw.hwnd = reinterpret_cast<HWND>(r.U64());
        rw.style = r.U32();
        rw.pid = r.U32();
        rw.className = r.Str();
        rw.title = r.Str();
        // A peer may only speak for its own windows.
        if (r.ok() && ProcessOfHandle(rw.hwnd) == pid)
            out.push_back(rw);
    }
    return out;
}

// An exchange whose answer may only come after the peer's window thread
// has handled the request, which may first send to us: the wait handles
// this thread's sent messages.
bool ExchangeWhileWaiting(DWORD pid, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply,
                          DWORD timeoutMs) {
    // The network part runs on a helper thread while this thread waits on its own queue. If two
    // programs send to each other, each can still handle the other's message, where a plain
    // blocking read would leave both stuck.
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    auto sm = std::make_shared<SentMessage>();
    sm->sender = queue;
    auto ok = std::make_shared<std::atomic<bool>>(false);
    auto answer = std::make_shared<std::vector<uint8_t>>();
    std::thread io([pid, request, sm, ok, answer, timeoutMs] {
        // INFINITE is 0xFFFFFFFF and would turn negative as an int, so it is cut to the largest
        // int.
        bool good =
            Exchange(pid, request, answer.get(), static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
        ok->store(good);
        // done is set and signalled under the queue's mutex, so a waiter that checks it under that
        // lock cannot miss the signal. ok is stored before it, so the result is ready once done is
        // seen.
        std::lock_guard<std::mutex> lock(sm->sender->mutex);
        sm->done = true;
        sm->sender->wake.notify_all();
    });
    // No limit is needed here, because the helper's socket timeouts end the exchange and then set
    // done.
    WaitForReply(*queue, *sm, INFINITE);
    io.join();
    if (ok->load())
        *reply = std::move(*answer);
    return ok->load();
}

bool SendRequest(DWORD pid, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                 LRESULT* result) {
    Writer w;
    w.U8(kSend);
    w.U64(reinterpret_cast<uint64_t>(hwnd));
    w.U32(message);
    w.U64(wParam);
    w.U64(static_cast<uint64_t>(lParam));
    const COPYDATASTRUCT* cds =
        message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : nullptr;
    // The other fields take 1+8+4+8+8+1+8+4 = 42 bytes, so 64 leaves room for them within
    // kMaxRequest.
    if (cds && cds->cbData > kMaxRequest - 64)
        return false;
    w.U8(cds ? 1 : 0);
    w.U64(cds ? cds->dwData : 0);
    if (cds && cds->lpData && cds->cbData)
        w.Bytes(cds->lpData, cds->cbData);
    else
        w.Bytes(nullptr, 0);
    // Set before the exchange, so a caller that ignores a failure there reads 0.
    if (result)
        *result = 0;
    std::vector<uint8_t> reply;
    if (!ExchangeWhileWaiting(pid, w.b, &reply, timeoutMs))
        return false;
    Reader r(reply);
    LRESULT answer = static_cast<LRESULT>(r.U64());
    // The flag byte follows the result and says whether a window was found. A reply that is too
    // short reads as 0 and so counts as failure.
    bool good = r.U8() == 1 && r.ok();
    if (result)
        *result = answer;
    return good;
}

} // namespace

void PublishWindows() {
    Listener::Instance().EnsureBound();
}

// Takes the snapshot under the window manager's lock and stores it under the other one, never
// holding both. Must be called whenever a title or the set of top-level windows changes, or other
// programs see old data.
void PublishTopLevelChange() {
    std::vector<RemoteWindow> windows;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* w : s.topLevel) {
            if (w->destroyed || w->messageOnly)
                continue;
            windows.push_back({w->hwnd, GetCurrentProcessId(), w->style, w->cls->name, w->text});
        }
    }
    {
        Published& p = Shared();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.windows = windows;
    }
    DescribeTopLevels();
    // A program without windows does not open a socket for this; one that is already open stays,
    // and now lists nothing.
    if (!windows.empty())
        PublishWindows();
}

// Asks one program after another, so a peer that does not answer delays the whole list by its
// timeout.
std::vector<RemoteWindow> RemoteTopLevelWindows() {
    std::vector<RemoteWindow> all;
    for (DWORD pid : Peers()) {
        std::vector<RemoteWindow> list = ListOf(pid);
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

// Fetches the owner's whole list and searches it, so child and message-only windows are not found.
bool RemoteWindowInfo(HWND hwnd, RemoteWindow* info) {
    for (const RemoteWindow& w : ListOf(ProcessOfHandle(hwnd)))
        if (w.hwnd == hwnd) {
            *info = w;
            return true;
        }
    return false;
}

// True means that the owner found the window and queued the message, not that it was handled. A
// refused message closes the connection without a reply and gives false.
bool RemotePost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Writer w;
    w.U8(kPost);
    w.U64(reinterpret_cast<uint64_t>(hwnd));
    w.U32(message);
    w.U64(wParam);
    w.U64(static_cast<uint64_t>(lParam));
    std::vector<uint8_t> reply;
    return Exchange(ProcessOfHandle(hwnd), w.b, &reply, kQueryTimeoutMs) && reply.size() == 1 &&
           reply[0] == 1;
}

bool RemoteSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    return SendRequest(ProcessOfHandle(hwnd), hwnd, message, wParam, lParam, timeoutMs, result);
}

// A null handle makes the receiver pick its own top-level windows. Failures of single programs are
// ignored, and when sending, timeoutMs applies to each program anew.
void RemoteBroadcast(bool send, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
    for (DWORD pid : Peers()) {
        if (send) {
            SendRequest(pid, nullptr, message, wParam, lParam, timeoutMs, nullptr);
        } else {
            Writer w;
            w.U8(kPost);
            w.U64(0);
            w.U32(message);
            w.U64(wParam);
            w.U64(static_cast<uint64_t>(lParam));
            std::vector<uint8_t> reply;
            Exchange(pid, w.b, &reply, kQueryTimeoutMs);
        }
    }
}

bool RemoteShow(HWND hwnd, int command) {
    Writer w;
    w.U8(kShow);
    w.U64(reinterpret_cast<uint64_t>(hwnd));
    // A negative command survives the trip: -1 travels as 0xFFFFFFFF and becomes -1 again when the
    // receiver casts it back.
    w.U32(static_cast<uint32_t>(command));
    std::vector<uint8_t> reply;
    return Exchange(ProcessOfHandle(hwnd), w.b, &reply, kQueryTimeoutMs) && reply.size() == 1 &&
           reply[0] == 1;
}

} // namespace kn::user

namespace kn {

// Covers posted and sent messages from other programs; messages within this program do not pass
// this check.
void RefuseFromOtherPrograms(UINT message) {
    std::lock_guard<std::mutex> lock(user::RefusedMutex());
    user::Refused().insert(message);
}

// An empty service removes the name. A name that is already registered gets the new service.
void RegisterProgramService(const std::string& name, ProgramService service) {
    {
        std::lock_guard<std::mutex> lock(user::ServicesMutex());
        if (service)
            user::Services()[name] = std::move(service);
        else
            user::Services().erase(name);
    }
    // Opens the socket even for a program without windows, so that its services can be reached.
    // This happens after the lock is released.
    user::PublishWindows();
}

bool CallProgramService(DWORD pid, const std::string& name, const std::vector<uint8_t>& request,
                        std::vector<uint8_t>* reply, DWORD timeoutMs) {
    // The kind byte and two lengths take 9 bytes beside the name and the data, well within the 64
    // set aside.
    if (pid == 0 || pid == GetCurrentProcessId() || request.size() > user::kMaxRequest - name.size() - 64)
        return false;
    user::Writer w;
    w.U8(user::kService);
    w.Str(name);
    w.Bytes(request.data(), request.size());
    std::vector<uint8_t> answer;
    if (!user::ExchangeWhileWaiting(pid, w.b, &answer, timeoutMs))
        return false;
    user::Reader r(answer);
    bool ok = r.U8() == 1;
    std::vector<uint8_t> bytes = r.Bytes();
    // An unknown name, a service that returned false and a damaged reply all end here and leave
    // *reply untouched.
    if (!ok || !r.ok())
        return false;
    if (reply)
        *reply = std::move(bytes);
    return true;
}

std::vector<DWORD> OtherPrograms() {
    return user::Peers();
}

bool RunOnWindowThread(HWND hwnd, std::function<void()> work) {
    std::shared_ptr<user::Window> w = user::Find(hwnd);
    if (!w || !w->queue)
        return false;
    // Work for the current thread is run directly; queued, it would wait for a thread that is
    // itself waiting here.
    if (w->threadId == user::CurrentThreadId()) {
        work();
        return true;
    }
    auto sm = std::make_shared<user::SentMessage>();
    // The queue expects a result, so the work is wrapped to return 0. The call returns after the
    // work has finished.
    sm->action = [work = std::move(work)] {
        work();
        return LRESULT(0);
    };
    user::Listener::RunOn(hwnd, sm);
    return true;
}

} // namespace kn
