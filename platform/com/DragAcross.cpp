// Drags between the user's programs on the headless display, over the
// programs' local sockets (ProgramServices.h).
//
// The dragging program asks the others, one at a time, whether a window
// of theirs under the pointer takes the drag ("kn.drag.target": over,
// leave, drop, with the formats on offer). The program that does hands its
// drop target a data object of those formats; when the target reads one,
// that program asks the dragging one for its bytes ("kn.drag.data"). Only
// a program the drag was over may read its data, and only while it runs.

#include <cstring>
#include <map>
#include <mutex>

#include "platform/com/DragInternal.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Process.h"
#include "platform/user/ProgramServices.h"
#include "platform/user/User.h"

namespace kn::com {

namespace {

// Carries a drag from the program that runs it to the programs it passes over, as byte records
// sent through two program services. On the dragging side RemoteDrag asks one program after
// another whether it has a place under the pointer, and enters those it asks as readers in the
// table behind Drags(). On the receiving side ServeTarget turns the requests into calls on a
// ForeignVisit, kept in Visits() between requests, which calls the drop target on its window's
// thread. When that target wants bytes, RemoteDataObject sends a request back, and ServeData
// answers it on the thread of the drag's owner window.
constexpr char kTargetService[] = "kn.drag.target";
constexpr char kDataService[] = "kn.drag.data";
enum : uint8_t { kOver = 1, kLeave = 2, kDrop = 3 };
// A peer busy for longer than this while the pointer moves is passed over.
constexpr DWORD kOverTimeoutMs = 2000;
// Reading the data may take a while (the source makes it when asked).
constexpr DWORD kDataTimeoutMs = 30000;
// Both ends share this limit: RemoteDrag stops collecting at 64 formats, and ServeTarget refuses a
// request that claims more. Programs with different limits could refuse each other's requests
// whole.
constexpr size_t kMaxFormats = 64;
constexpr size_t kMaxKey = 256;

// --- Byte records ---

struct Out {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01,
    // and In::U32 puts it together the same way.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    // The length goes first as four bytes and no terminator follows, so "#15" takes seven bytes in
    // all.
    void Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
};

// Reads a record made by Out. A read past the end clears ok, and from then on reads give zero or
// an empty string, so a caller may read a run of fields and test ok once at the end. It holds a
// reference to the bytes, which must outlive it.
struct In {
    const std::vector<uint8_t>& b;
    size_t p = 0;
    bool ok = true;
    bool Need(size_t n) {
        // Compares n with what is left instead of adding it to p, a sum that a huge length could
        // overflow. As p never passes b.size(), the subtraction cannot wrap.
        if (!ok || n > b.size() - p)
            ok = false;
        return ok;
    }
    uint8_t U8() { return Need(1) ? b[p++] : 0; }
    uint32_t U32() {
        if (!Need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(b[p++]) << (8 * i);
        return v;
    }
    uint64_t U64() {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated.
        uint64_t lo = U32();
        return lo | (static_cast<uint64_t>(U32()) << 32);
    }
    std::string Str(size_t max) {
        uint32_t n = U32();
        if (n > max || !Need(n))
            return ok = false, std::string();
        std::string s(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
        p += n;
        return s;
    }
};

// The bytes of a medium in global memory or a stream.
bool MediumBytes(const STGMEDIUM& medium, std::vector<uint8_t>* bytes) {
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        const void* p = GlobalLock(medium.hGlobal);
        // A null pointer is a failure only for a block that has a size; with size 0 the result is
        // simply empty.
        if (!p && size)
            return false;
        bytes->assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
        GlobalUnlock(medium.hGlobal);
        return true;
    }
    if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
        LARGE_INTEGER zero{};
        // The stream's position may be anywhere, for instance at the end after the source wrote
        // it, so reading starts from the beginning.
        medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
        uint8_t chunk[65536];
        for (;;) {
            ULONG got = 0;
            HRESULT hr = medium.pstm->Read(chunk, sizeof chunk, &got);
            bytes->insert(bytes->end(), chunk, chunk + got);
            if (FAILED(hr))
                return false;
            // A short read marks the end. A stream of exactly 65536 bytes takes a second round,
            // which reads nothing and stops here.
            if (got < sizeof chunk)
                return true;
        }
    }
    return false;
}

// --- The dragging program's side ---

struct ActiveDrag {
    // Held without a reference of its own, so the entry must be erased, as ~RemoteDrag does,
    // before the object goes away.
    IDataObject* data = nullptr;
    HWND owner = nullptr;
    std::set<DWORD> readers; // programs the drag was over
};

std::mutex g_dragsMutex;
std::map<uint64_t, ActiveDrag>& Drags() {
    // Allocated once and not deleted, so a request that arrives while the program's statics are
    // being destroyed still finds a map.
    static auto* drags = new std::map<uint64_t, ActiveDrag>;
    return *drags;
}

// Answers a reader's request for one format of a running drag. An unknown id, a caller outside the
// readers and a malformed request all give false. The lock covers the lookups but not GetData,
// which runs the source's own code and may take long.
bool ServeData(DWORD caller, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply) {
    In in{request};
    uint64_t id = in.U64();
    std::string key = in.Str(kMaxKey);
    DWORD media = in.U32();
    if (!in.ok)
        return false;
    IDataObject* data = nullptr;
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_dragsMutex);
        auto it = Drags().find(id);
        if (it == Drags().end() || !it->second.readers.count(caller))
            return false;
        data = it->second.data;
        owner = it->second.owner;
    }
    bool ok = false;
    RunOnWindowThread(owner, [&] {
        // The drag may have ended while the request waited.
        {
            std::lock_guard<std::mutex> lock(g_dragsMutex);
            if (!Drags().count(id))
                return;
        }
        CLIPFORMAT format = FormatFromKey(key);
        if (!format)
            return;
        // Other media named in the request are masked off, because MediumBytes can turn only
        // global memory and streams into bytes.
        FORMATETC fmt{format, nullptr, DVASPECT_CONTENT, -1, media & (TYMED_HGLOBAL | TYMED_ISTREAM)};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&fmt, &medium))) {
            ok = MediumBytes(medium, reply);
            ReleaseStgMedium(&medium);
        }
    });
    return ok;
}

// The process id fills the upper half and a serial the lower, so programs running side by side
// give different ids: the second drag of process 5 is 0x0000000500000002.
uint64_t NextDragId() {
    static std::atomic<uint32_t> serial{0};
    return (static_cast<uint64_t>(GetCurrentProcessId()) << 32) | ++serial;
}

// --- The receiving program's side ---

// Another program's data, read from it when the target asks.
class RemoteDataObject final : public ReadOnlyData {
public:
    RemoteDataObject(DWORD pid, uint64_t id, std::vector<std::pair<std::string, DWORD>> offered)
        : pid_(pid), id_(id) {
        for (auto& [key, media] : offered) {
            CLIPFORMAT cf = FormatFromKey(key);
            // Drops a key that gives no format here, an offer without a medium, and a second key
            // for a format already listed. formats_ and offered_ thus hold the same formats.
            if (!cf || media == TYMED_NULL || offered_.count(cf))
                continue;
            formats_.push_back(cf);
            offered_.emplace(cf, std::make_pair(key, media));
        }
    }

protected:
    // Asks the source by key, since the format's number may mean something else there, and keeps
    // the bytes for later reads. A failed request leaves no cache entry, so the next read asks
    // again. at() throws for a format that was not offered, so callers must keep to those in
    // formats_.
    HRESULT Render(CLIPFORMAT format, HGLOBAL* block) override {
        const auto& [key, media] = offered_.at(format);
        auto cached = cache_.find(key);
        if (cached == cache_.end()) {
            Out req;
            req.U64(id_);
            req.Str(key);
            req.U32(media);
            std::vector<uint8_t> bytes;
            if (!CallProgramService(pid_, kDataService, req.b, &bytes, kDataTimeoutMs))
                return E_FAIL;
            cached = cache_.emplace(key, std::move(bytes)).first;
        }
        *block = BlockOf(cached->second.data(), cached->second.size());
        return *block ? S_OK : E_OUTOFMEMORY;
    }

private:
    DWORD pid_;
    uint64_t id_;
    std::map<CLIPFORMAT, std::pair<std::string, DWORD>> offered_; // key, media
    std::map<std::string, std::vector<uint8_t>> cache_;
};

// The data object a visit ends up with.
bool OffersFiles(const std::vector<std::pair<std::string, DWORD>>& offered) {
    for (const auto& offer : offered)
        if (offer.first == FormatKey(CF_HDROP))
            return true;
    return false;
}

std::mutex g_visitsMutex;
std::map<std::pair<DWORD, uint64_t>, std::unique_ptr<ForeignVisit>>& Visits() {
    static auto* visits = new std::map<std::pair<DWORD, uint64_t>, std::unique_ptr<ForeignVisit>>;
    return *visits;
}

// Handles one message of a foreign drag and replies with a found byte and an effect. An over or a
// drop without a visit creates one; a leave, a drop or an over that finds no place ends it.
// Returning false means the request was malformed or carried another program's id, not that no
// window was found.
bool ServeTarget(DWORD caller, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply) {
    In in{request};
    uint8_t op = in.U8();
    uint64_t id = in.U64();
    // Braced initializers are evaluated from left to right, so x is read before y, the order in
    // which RemoteDrag::Request writes them.
    POINT pt{static_cast<LONG>(in.U32()), static_cast<LONG>(in.U32())};
    DWORD keys = in.U32();
    DWORD ok = in.U32();
    uint32_t n = in.U32();
    if (!in.ok || n > kMaxFormats)
        return false;
    std::vector<std::pair<std::string, DWORD>> offered;
    for (uint32_t i = 0; i < n && in.ok; ++i) {
        std::string key = in.Str(kMaxKey);
        DWORD media = in.U32();
        offered.emplace_back(key, media);
    }
    // A drag names its program in the upper half of its id.
    if (!in.ok || static_cast<DWORD>(id >> 32) != caller)
        return false;

    auto key = std::make_pair(caller, id);
    std::unique_ptr<ForeignVisit> visit;
    {
        // The visit leaves the map for the length of the call, so the lock is not held while the
        // target's code runs. It goes back in below only if the drag is still over this program.
        std::lock_guard<std::mutex> lock(g_visitsMutex);
        auto it = Visits().find(key);
        if (it != Visits().end()) {
            visit = std::move(it->second);
            Visits().erase(it);
        }
    }
    bool found = true;
    DWORD effect = DROPEFFECT_NONE;
    if (op == kLeave) {
        if (visit)
            visit->Leave();
        visit.reset();
    } else {
        if (!visit) {
            IDataObject* data = new RemoteDataObject(caller, id, offered);
            visit = std::make_unique<ForeignVisit>(data, OffersFiles(offered));
            // The visit took its own reference in its constructor, so the one that came from new
            // is given up here.
            data->Release();
        }
        if (op == kDrop) {
            effect = visit->Drop(pt, keys, ok, &found);
            visit.reset();
        } else {
            // When this gives false, Over has already sent any DragLeave that was due, so the
            // visit can go without a call to Leave.
            found = visit->Over(pt, keys, ok, &effect);
            if (!found)
                visit.reset();
        }
    }
    if (visit) {
        std::lock_guard<std::mutex> lock(g_visitsMutex);
        Visits()[key] = std::move(visit);
    }
    Out out;
    out.U8(found ? 1 : 0);
    out.U32(effect);
    *reply = out.b;
    return true;
}

} // namespace

ForeignVisit::ForeignVisit(IDataObject* data, bool files) : data_(data), files_(files) {
    data_->AddRef();
}

// Gives back the references but sends no DragLeave. Whoever ends a drag that still hovers over a
// target has to call Leave first.
ForeignVisit::~ForeignVisit() {
    if (target_)
        target_->Release();
    data_->Release();
}

// Turns a change of place into DragLeave and then DragEnter; while the place stays the same, the
// target gets DragOver. False means no window here takes the drag. True with DROPEFFECT_NONE means
// a window was found but would do nothing at this point.
bool ForeignVisit::Over(POINT screen, DWORD keys, DWORD ok, DWORD* effect) {
    *effect = DROPEFFECT_NONE;
    DropPlace place = PlaceAt(screen, files_);
    POINTL pt{screen.x, screen.y};
    DWORD e = ok;
    if (place.hwnd != hwnd_ || place.target != target_) {
        Leave();
        if (!place.hwnd)
            return false;
        hwnd_ = place.hwnd;
        target_ = place.target;
        if (target_) {
            // The visit's own reference keeps the target alive if its window revokes it in the
            // middle of the drag.
            target_->AddRef();
            RunOnWindowThread(hwnd_, [&] {
                if (FAILED(target_->DragEnter(data_, keys, pt, &e)))
                    e = DROPEFFECT_NONE;
            });
        } else {
            // A window without a drop target can only be given file names, so the effect is a
            // copy, or nothing if the source allows no copy.
            e = ok & DROPEFFECT_COPY;
        }
    } else if (!hwnd_) {
        return false;
    } else if (target_) {
        RunOnWindowThread(hwnd_, [&] {
            if (FAILED(target_->DragOver(keys, pt, &e)))
                e = DROPEFFECT_NONE;
        });
    } else {
        e = ok & DROPEFFECT_COPY;
    }
    *effect = e & ok;
    return true;
}

// May be called again without harm to the count, since the fields are cleared. With them null, the
// next Over counts as a new entry and calls DragEnter.
void ForeignVisit::Leave() {
    if (target_) {
        IDropTarget* target = target_;
        RunOnWindowThread(hwnd_, [target] { target->DragLeave(); });
        target->Release();
    }
    target_ = nullptr;
    hwnd_ = nullptr;
}

// Runs Over at the final point first, so the target has had DragEnter there before it gets Drop,
// even if no over came before. Afterwards target_ and hwnd_ are null, so no DragLeave follows a
// Drop.
DWORD ForeignVisit::Drop(POINT screen, DWORD keys, DWORD ok, bool* found) {
    DWORD e = DROPEFFECT_NONE;
    *found = Over(screen, keys, ok, &e);
    if (!*found)
        return DROPEFFECT_NONE;
    if (e == DROPEFFECT_NONE) {
        // A drop where the target would do nothing is no drop.
        Leave();
        return DROPEFFECT_NONE;
    }
    // The target chooses again from all the effects the source allows, not just the one Over ended
    // with.
    e = ok;
    if (target_) {
        POINTL pt{screen.x, screen.y};
        RunOnWindowThread(hwnd_, [&] {
            if (FAILED(target_->Drop(data_, keys, pt, &e)))
                e = DROPEFFECT_NONE;
        });
        target_->Release();
        target_ = nullptr;
    } else {
        RunOnWindowThread(hwnd_, [&] { e = DropFileListAt(data_, screen) ? (ok & DROPEFFECT_COPY) : 0; });
    }
    hwnd_ = nullptr;
    return e & ok;
}

// Gives a format a name that holds across programs: a registered one goes by its name, any other
// as # and its number, so CF_HDROP (15) becomes "#15". A registered format whose name cannot be
// read also becomes a number, which FormatFromKey turns down.
std::string FormatKey(CLIPFORMAT format) {
    if (format >= 0xC000) {
        char name[kMaxKey];
        int n = GetClipboardFormatNameA(format, name, sizeof name);
        if (n > 0)
            return std::string(name, static_cast<size_t>(n));
    }
    return "#" + std::to_string(format);
}

CLIPFORMAT FormatFromKey(const std::string& key) {
    if (key.empty())
        return 0;
    if (key[0] == '#') {
        // Five digits are enough for a 16-bit number, and the limit keeps the sum below from
        // overflowing.
        if (key.size() < 2 || key.size() > 6)
            return 0;
        unsigned long n = 0;
        for (size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9')
                return 0;
            n = n * 10 + static_cast<unsigned long>(key[i] - '0');
        }
        // Registered numbers differ between programs: they travel by name.
        return n > 0 && n < 0xC000 ? static_cast<CLIPFORMAT>(n) : 0;
    }
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(key.c_str()));
}

// Lists the formats once, leaving out those offered neither in global memory nor as a stream, then
// enters the drag in Drags(), where ServeData looks for it.
RemoteDrag::RemoteDrag(IDataObject* data, DWORD okEffects, HWND owner) : id_(NextDragId()), ok_(okEffects) {
    IEnumFORMATETC* formats = nullptr;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
        FORMATETC f{};
        ULONG got = 0;
        while (formats_.size() < kMaxFormats && formats->Next(1, &f, &got) == S_OK && got == 1) {
            if (f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM))
                formats_.emplace_back(FormatKey(f.cfFormat), f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM));
        }
        formats->Release();
    }
    static std::once_flag once;
    std::call_once(once, [] { RegisterProgramService(kDataService, ServeData); });
    std::lock_guard<std::mutex> lock(g_dragsMutex);
    Drags()[id_] = ActiveDrag{data, owner, {}};
}

RemoteDrag::~RemoteDrag() {
    // Has to come before the erase: Ask finds the drag with operator[], which would put an empty
    // entry back afterwards.
    Leave();
    std::lock_guard<std::mutex> lock(g_dragsMutex);
    Drags().erase(id_);
}

// ServeTarget reads these fields in the same order, so the two must change together. The formats
// go with each message, which lets the receiver start a visit from any over or drop.
std::vector<uint8_t> RemoteDrag::Request(uint8_t op, POINT screen, DWORD keys) const {
    Out out;
    out.U8(op);
    out.U64(id_);
    out.U32(static_cast<uint32_t>(screen.x));
    out.U32(static_cast<uint32_t>(screen.y));
    out.U32(keys);
    out.U32(ok_);
    out.U32(static_cast<uint32_t>(formats_.size()));
    for (const auto& [key, media] : formats_) {
        out.Str(key);
        out.U32(media);
    }
    return out.b;
}

// False covers a failed or late call, a malformed reply and a program with no place under the
// pointer; *effect is then left as it was. The mask drops effects the source did not allow.
bool RemoteDrag::Ask(DWORD pid, uint8_t op, POINT screen, DWORD keys, DWORD* effect, DWORD timeoutMs) {
    {
        // The program may read the data from the moment it hears of the drag.
        std::lock_guard<std::mutex> lock(g_dragsMutex);
        Drags()[id_].readers.insert(pid);
    }
    std::vector<uint8_t> reply;
    if (!CallProgramService(pid, kTargetService, Request(op, screen, keys), &reply, timeoutMs))
        return false;
    In in{reply};
    bool found = in.U8() == 1;
    DWORD e = in.U32();
    if (!in.ok || !found)
        return false;
    *effect = e & ok_;
    return true;
}

// Asking the current program first means one request is enough while the pointer stays over it.
// Once the pointer has left, that same request makes it send its target DragLeave, before another
// program is asked.
bool RemoteDrag::Over(POINT screen, DWORD keys, DWORD* effect) {
    // The program the drag is over first, then the others.
    std::vector<DWORD> order;
    if (pid_)
        order.push_back(pid_);
    for (DWORD pid : OtherPrograms())
        if (pid != pid_)
            order.push_back(pid);
    for (DWORD pid : order) {
        if (Ask(pid, kOver, screen, keys, effect, kOverTimeoutMs)) {
            if (pid_ && pid_ != pid)
                Leave();
            pid_ = pid;
            return true;
        }
        if (pid == pid_)
            pid_ = 0; // it answered that the drag left its windows
    }
    return false;
}

void RemoteDrag::Leave() {
    if (!pid_)
        return;
    DWORD pid = pid_;
    // Cleared before the call, so a program that does not answer is not told again by a later
    // Leave, such as the one in the destructor.
    pid_ = 0;
    DWORD ignored = 0;
    Ask(pid, kLeave, POINT{}, 0, &ignored, kOverTimeoutMs);
}

DWORD RemoteDrag::Drop(POINT screen, DWORD keys) {
    if (!pid_)
        return DROPEFFECT_NONE;
    DWORD pid = pid_;
    pid_ = 0;
    DWORD effect = DROPEFFECT_NONE;
    // A drop gets the longer limit because the target may read the data, by requests back to this
    // program, before it answers.
    if (!Ask(pid, kDrop, screen, keys, &effect, kDataTimeoutMs))
        return DROPEFFECT_NONE;
    return effect;
}

void AcceptRemoteDrags() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterProgramService(kTargetService, ServeTarget); });
    AcceptDisplayDrags();
}

} // namespace kn::com
