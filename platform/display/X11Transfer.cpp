// The X11 display's data exchange with other programs: the CLIPBOARD
// selection both ways (TARGETS, TIMESTAMP, INCR), and XDND version 5 both
// ways. Everything another client sends is read within bounds and a
// transfer that stalls is dropped.

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/display/UriList.h"
#include "platform/display/X11Internal.h"
#include "platform/display/X11Display.h"

namespace kn {

namespace {

// Data from another program is refused past this size.
constexpr size_t kMaxTransfer = size_t(256) << 20;
// A transfer that makes no progress for this long is dropped.
constexpr unsigned long kStallMs = 2000;
// A drop is given up when the target does not finish it in this time.
constexpr unsigned long kDropMs = 5000;
// The types of a drag that are looked at.
constexpr size_t kMaxDragTypes = 64;

// The steady clock does not jump when the wall clock is set, so a deadline made here can't
// suddenly expire or move far away. The deadlines of transfers and drags are compared with values
// from this same function.
unsigned long NowMs() {
    return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// What a waiting thread shares with the callbacks of its read. It lives behind a shared_ptr, so a
// callback that runs after the waiter gave up still writes to valid memory. `mutex` guards the
// other fields, and `done` is signalled both at the end and after a piece.
struct ReadResult {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Set at construction, so the first timeout counts from the start of the request and not from
    // some first piece.
    std::chrono::steady_clock::time_point lastPiece = std::chrono::steady_clock::now();
    bool ok = false;
    Atom type = 0;
    std::vector<uint8_t> data;
};

} // namespace

// Asks the selection's owner to put the data in a property of the helper window, and records the
// read. HandleSelectionNotify takes the answer, HandleTransferProperty the pieces of a large one,
// and ExpireTransfers ends it if nothing moves. `done` is then queued in pendingCalls_ with the
// outcome, while `progress` is called directly from the handlers.
void X11Display::StartRead(Atom selection, Atom target, Time time,
                           std::function<void(bool, Atom, std::vector<uint8_t>&)> done,
                           std::function<void()> progress) {
    // The two selections use separate properties, so a drop can be read while a clipboard read is
    // going without one answer overwriting the other.
    Atom property = selection == atoms_->XdndSelection ? atoms_->KN_DROP : atoms_->KN_CLIPBOARD;
    // A read on the same property that is still going is given up.
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it)
        if ((*it)->reading && (*it)->property == property) {
            // Moved out before the erase, which destroys the transfer. The old reader is told that
            // it failed through the queue, so its code doesn't run in the middle of this change to
            // transfers_.
            auto old = std::move((*it)->done);
            transfers_.erase(it);
            if (old)
                pendingCalls_.push_back([old] {
                    std::vector<uint8_t> none;
                    old(false, None, none);
                });
            break;
        }
    auto t = std::make_unique<Transfer>();
    t->reading = true;
    t->window = helper_;
    t->selection = selection;
    t->target = target;
    t->property = property;
    t->deadline = NowMs() + kStallMs;
    t->done = std::move(done);
    t->progress = std::move(progress);
    // A value left by an earlier read must go before the new request, or it could be taken for the
    // answer.
    XDeleteProperty(dpy_, helper_, property);
    XConvertSelection(dpy_, selection, target, property, helper_, time);
    XFlush(dpy_);
    transfers_.push_back(std::move(t));
    Wake();
}

// Drops what has made no progress by its deadline. A read started at 10000 ms is due at 12000; a
// piece arriving at 11500 moves that to 13500, so a long transfer lives as long as its pieces keep
// coming. A drop that the target hasn't finished by its own deadline ends as refused.
void X11Display::ExpireTransfers() {
    unsigned long now = NowMs();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        Transfer& t = **it;
        if (now < t.deadline) {
            ++it;
            continue;
        }
        // Reads have a caller to tell. A transfer being sent to another program has no callback
        // and is simply removed.
        if (t.reading && t.done) {
            auto done = std::move(t.done);
            pendingCalls_.push_back([done] {
                std::vector<uint8_t> none;
                done(false, None, none);
            });
        }
        it = transfers_.erase(it);
    }
    if (drag_.dropped && now >= drag_.deadline) {
        auto done = std::move(drag_.done);
        drag_ = DndSource{};
        if (done)
            pendingCalls_.push_back([done] { done(DropEffect::Refused); });
    }
}

// Takes the owner's answer to StartRead, matched by selection and target. Reads already in INCR
// mode are passed over, since they have had their answer and now live on property changes.
void X11Display::HandleSelectionNotify(XSelectionEvent& e, Calls&) {
    if (e.requestor != helper_)
        return;
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        Transfer& t = **it;
        if (!t.reading || t.incr || t.selection != e.selection || t.target != e.target)
            continue;
        // A property of None is how the owner says it can't convert to this target. The read then
        // ends with ok false and no data.
        bool ok = e.property != None;
        Atom type = None;
        int format = 0;
        std::vector<unsigned char> data;
        if (ok)
            ok = ReadProperty(helper_, t.property, &type, &format, &data, kMaxTransfer, true);
        // INCR is an announcement and not the data itself, so the transfer stays in the list and
        // HandleTransferProperty collects the pieces. Progress is reported too, which gives the
        // waiting thread a new full timeout.
        if (ok && type == atoms_->INCR) {
            // The data comes in pieces, each a new value of the property.
            t.incr = true;
            t.deadline = NowMs() + kStallMs;
            if (t.progress)
                t.progress();
            return;
        }
        auto done = std::move(t.done);
        transfers_.erase(it);
        // The lambda is mutable and builds its own byte vector because `done` takes the data by
        // non-const reference and may move it away.
        if (done)
            pendingCalls_.push_back([done, ok, type, data]() mutable {
                std::vector<uint8_t> bytes(data.begin(), data.end());
                done(ok, type, bytes);
            });
        return;
    }
}

// Drives INCR in both directions. For a read, a new value on the helper window is the next piece
// to append; for a send, the requestor's deletion of the property asks for the next piece. Window
// and atom together identify the transfer.
void X11Display::HandleTransferProperty(XPropertyEvent& e, Calls&) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        Transfer& t = **it;
        if (t.window != e.window || t.property != e.atom)
            continue;
        if (t.reading) {
            // Until INCR has been seen, a new value is the first answer and belongs to
            // HandleSelectionNotify; reading it here would take it away too early. Deletions of
            // the property, such as the one StartRead makes, are ignored as well.
            if (!t.incr || e.state != PropertyNewValue)
                return;
            Atom type = None;
            int format = 0;
            std::vector<unsigned char> piece;
            // The limit covers the whole transfer, not one piece: with 200 MiB already collected,
            // the next read is given a limit of 56 MiB.
            bool ok =
                ReadProperty(helper_, t.property, &type, &format, &piece, kMaxTransfer - t.data.size(), true);
            if (ok && !piece.empty()) {
                t.type = type;
                t.data.insert(t.data.end(), piece.begin(), piece.end());
                t.deadline = NowMs() + kStallMs;
                if (t.progress)
                    t.progress();
                return;
            }
            // An empty piece ends it; a piece that cannot be read fails it.
            auto done = std::move(t.done);
            // Type and data are saved before the erase destroys the transfer. If the very first
            // piece is empty, the read still succeeds, with no bytes.
            Atom finalType = t.type;
            std::vector<uint8_t> data = std::move(t.data);
            transfers_.erase(it);
            if (done)
                pendingCalls_.push_back([done, ok, finalType, data]() mutable { done(ok, finalType, data); });
            return;
        }
        if (e.state != PropertyDelete)
            return;
        // The requestor took the last piece: the next one goes.
        long maxRequest = XExtendedMaxRequestSize(dpy_);
        // Zero means the server lacks the extension for big requests, so the ordinary limit
        // applies. Both calls count in units of four bytes.
        if (!maxRequest)
            maxRequest = XMaxRequestSize(dpy_);
        // Leaves 1024 bytes for the request's own header. With an ordinary limit of 65535 units
        // this gives 65535 * 4 - 1024 = 261116 bytes; with larger limits the cap of 262144 holds.
        size_t chunk = std::min<size_t>(262144, static_cast<size_t>(maxRequest) * 4 - 1024);
        // For 600000 bytes and a chunk of 261116, the pieces are 261116, 261116, 77768 and then 0.
        // The zero-length write is needed: it is what tells the requestor that the data is
        // complete.
        size_t n = std::min(chunk, t.data.size() - t.offset);
        XChangeProperty(dpy_, t.window, t.property, t.type, 8, PropModeReplace, t.data.data() + t.offset,
                        static_cast<int>(n));
        t.offset += n;
        t.deadline = NowMs() + kStallMs;
        // The empty piece has just been written, so the transfer is over and its window's events
        // are no longer needed.
        if (n == 0) {
            Window requestor = t.window;
            transfers_.erase(it);
            // The event mask belongs to the window, not to the transfer. Clearing it while another
            // send to the same requestor is running would stall that one, and one of our own
            // windows must keep its events.
            bool other = std::any_of(transfers_.begin(), transfers_.end(),
                                     [&](const auto& x) { return !x->reading && x->window == requestor; });
            if (!other && !FindByXid(requestor))
                XSelectInput(dpy_, requestor, NoEventMask);
        }
        return;
    }
}

// Reads are kept, since their window is our helper and not the requestor.
void X11Display::HandleRequestorGone(Window w) {
    // A requestor that went away mid-transfer takes its transfers with it.
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const auto& t) { return !t->reading && t->window == w; }),
                     transfers_.end());
}

// Tells the requestor that its property is ready, or with None that the request is refused. It has
// to follow the write of the property, because the requestor reads as soon as this arrives.
void X11Display::NotifySelection(const XSelectionRequestEvent& r, Atom property) {
    XEvent ev{};
    ev.xselection.type = SelectionNotify;
    ev.xselection.display = dpy_;
    ev.xselection.requestor = r.requestor;
    ev.xselection.selection = r.selection;
    ev.xselection.target = r.target;
    ev.xselection.property = property;
    ev.xselection.time = r.time;
    XSendEvent(dpy_, r.requestor, False, NoEventMask, &ev);
}

// Puts the data on the requestor's window, whole if it fits in one request and otherwise as an
// INCR transfer. It doesn't notify; the caller does that afterwards with NotifySelection. For INCR
// the requestor's events are selected before the property is written, so its first deletion isn't
// missed.
void X11Display::SendSelection(Window requestor, Atom property, Atom, Atom, Time, Atom type, int format,
                               const std::vector<uint8_t>& data) {
    long maxRequest = XExtendedMaxRequestSize(dpy_);
    if (!maxRequest)
        maxRequest = XMaxRequestSize(dpy_);
    size_t chunk = std::min<size_t>(262144, static_cast<size_t>(maxRequest) * 4 - 1024);
    // Items wider than a byte go in a single request whatever their size, so the code that sends
    // pieces deals with format 8 alone.
    if (data.size() <= chunk || format != 8) {
        int unit = format / 8;
        // `data` holds packed four-byte items, while a long takes eight bytes on 64-bit Unix
        // systems. Passing the packed bytes directly would make Xlib read past them and join two
        // items into one.
        std::vector<long> longs;
        const unsigned char* bytes = data.data();
        if (format == 32) {
            // Xlib takes 32-bit items as longs.
            for (size_t i = 0; i + 4 <= data.size(); i += 4) {
                uint32_t v;
                std::memcpy(&v, data.data() + i, 4);
                longs.push_back(static_cast<long>(v));
            }
            bytes = reinterpret_cast<const unsigned char*>(longs.data());
        }
        // The count is in items, not bytes: four atoms are 16 bytes, and 16 / 4 = 4 items.
        XChangeProperty(dpy_, requestor, property, type, format, PropModeReplace, bytes,
                        static_cast<int>(data.size() / static_cast<size_t>(unit)));
        return;
    }
    // Too large for one request: the data goes in pieces, each taken when the
    // requestor deletes the last one.
    XSelectInput(dpy_, requestor, PropertyChangeMask | StructureNotifyMask);
    // An INCR property carries the size of the data to come. It is a long because Xlib expects
    // that for format 32.
    long size = static_cast<long>(data.size());
    XChangeProperty(dpy_, requestor, property, atoms_->INCR, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    // No data goes out yet. The requestor deletes the INCR property when it is ready, and that
    // deletion makes HandleTransferProperty send the first piece from offset 0.
    auto t = std::make_unique<Transfer>();
    t->reading = false;
    t->window = requestor;
    t->property = property;
    t->type = type;
    // The transfer keeps its own copy, so replacing the clipboard offer midway doesn't change what
    // this requestor receives.
    t->data = data;
    t->deadline = NowMs() + kStallMs;
    transfers_.push_back(std::move(t));
}

// Turns the target atom back into a type name and asks the offer for its bytes. A type that isn't
// listed is refused before `provide` is called, so the provider sees no names but those it
// offered. The outputs `type` and `format` are set on success alone.
bool X11Display::ProvideTarget(const DisplayOffer& offer, Atom target, Atom* type, int* format,
                               std::vector<uint8_t>* data) {
    char* name = XGetAtomName(dpy_, target);
    if (!name)
        return false;
    std::string wanted = name;
    XFree(name);
    if (std::find(offer.types.begin(), offer.types.end(), wanted) == offer.types.end() || !offer.provide)
        return false;
    if (!offer.provide(wanted, data))
        return false;
    *type = wanted == "STRING" ? XA_STRING : target;
    *format = 8;
    return true;
}

// Answers a program that wants our clipboard or dragged data. Every path ends in a
// NotifySelection, with None for a refusal, since the requestor would otherwise wait until its own
// timeout. The drag's offer stays available after the button is released, because targets commonly
// read the data at the drop.
void X11Display::HandleSelectionRequest(XSelectionRequestEvent& r) {
    const DisplayOffer* offer = nullptr;
    if (r.selection == atoms_->CLIPBOARD && ownClipboard_)
        offer = &clipboard_;
    else if (r.selection == atoms_->XdndSelection && (drag_.active || drag_.dropped))
        offer = &drag_.offer;
    // Old clients leave the property empty; the convention is then to use the target atom as the
    // property name.
    Atom property = r.property ? r.property : r.target;
    if (!offer) {
        NotifySelection(r, None);
        return;
    }
    if (r.target == atoms_->TARGETS) {
        std::vector<uint8_t> atoms;
        // Packs an atom into four bytes, the form SendSelection expects for format 32 before it
        // widens the items to longs.
        auto add = [&](Atom a) {
            uint32_t v = static_cast<uint32_t>(a);
            const auto* b = reinterpret_cast<const uint8_t*>(&v);
            atoms.insert(atoms.end(), b, b + 4);
        };
        add(atoms_->TARGETS);
        add(atoms_->TIMESTAMP);
        for (const std::string& t : offer->types)
            add(XInternAtom(dpy_, t.c_str(), False));
        SendSelection(r.requestor, property, r.selection, r.target, r.time, XA_ATOM, 32, atoms);
        NotifySelection(r, property);
        return;
    }
    if (r.target == atoms_->TIMESTAMP) {
        uint32_t t = static_cast<uint32_t>(clipboardTime_);
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &t, 4);
        SendSelection(r.requestor, property, r.selection, r.target, r.time, XA_INTEGER, 32, bytes);
        NotifySelection(r, property);
        return;
    }
    Atom type = None;
    int format = 8;
    std::vector<uint8_t> data;
    if (!ProvideTarget(*offer, r.target, &type, &format, &data)) {
        NotifySelection(r, None);
        return;
    }
    // The order matters: the property, or its INCR announcement, must be in place when the
    // notification arrives.
    SendSelection(r.requestor, property, r.selection, r.target, r.time, type, format, data);
    NotifySelection(r, property);
}

// Another client has taken the clipboard, so the offer is released along with whatever its
// `provide` function holds. Losing the drag selection is ignored here.
void X11Display::HandleSelectionClear(XSelectionClearEvent& e, Calls& out) {
    if (e.selection != atoms_->CLIPBOARD)
        return;
    ownClipboard_ = false;
    clipboard_ = DisplayOffer{};
    if (fixesEvent_ < 0)
        Tell(out, [](DisplaySink& s) { s.ClipboardChanged(); });
}

void X11Display::OfferClipboard(const DisplayOffer& offer) {
    KN_X11_LOCK_GUARD();
    if (offer.types.empty()) {
        // Ownership is given up just when we hold it; otherwise an empty offer would wipe what
        // another program has put on the clipboard.
        if (ownClipboard_)
            XSetSelectionOwner(dpy_, atoms_->CLIPBOARD, None, CurrentTime);
        ownClipboard_ = false;
        clipboard_ = DisplayOffer{};
        XFlush(dpy_);
        return;
    }
    clipboard_ = offer;
    XSetSelectionOwner(dpy_, atoms_->CLIPBOARD, helper_, CurrentTime);
    // XSetSelectionOwner reports no result, so the server is asked who owns the selection now. If
    // another client won, ownClipboard_ stays false and requests aren't answered from clipboard_.
    ownClipboard_ = XGetSelectionOwner(dpy_, atoms_->CLIPBOARD) == helper_;
    clipboardTime_ = lastTime_;
}

// Once dead_ is set the answer is true, whatever ownClipboard_ holds, and the lock isn't taken.
bool X11Display::ClipboardIsOurs() {
    if (dead_)
        return true;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ownClipboard_;
}

namespace {

// Runs a read of another program's selection and waits for it: at most
// `timeoutMs` for the answer, and as long again after each piece of data
// that comes in pieces (a large transfer on a slow server is not cut off
// while it moves).
template <typename Start>
bool WaitForRead(std::mutex& serial, Start start, DWORD timeoutMs, std::vector<uint8_t>* data, Atom* type) {
    // Callers pass the same mutex for clipboard and drag reads, so one blocking read runs at a
    // time and a second caller waits here. That wait isn't counted in its timeout.
    std::unique_lock<std::mutex> one(serial);
    auto result = std::make_shared<ReadResult>();
    auto done = [result](bool ok, Atom t, std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(result->mutex);
        result->ok = ok;
        result->type = t;
        result->data = std::move(bytes);
        result->finished = true;
        result->done.notify_all();
    };
    auto progress = [result] {
        std::lock_guard<std::mutex> guard(result->mutex);
        result->lastPiece = std::chrono::steady_clock::now();
        result->done.notify_all();
    };
    // `start` takes and releases the display lock itself. The lock must be free during the wait
    // below, since the answer is handled by code that needs it.
    if (!start(done, progress))
        return false;
    // This blocks the calling thread, so the callbacks have to come from another one.
    std::unique_lock<std::mutex> wait(result->mutex);
    while (!result->finished) {
        // Worked out anew on each pass, because a piece may have arrived meanwhile. With a timeout
        // of 1000 ms, a piece at 800 ms moves the end to 1800. The loop also covers spurious
        // wakeups.
        auto due = result->lastPiece + std::chrono::milliseconds(timeoutMs);
        if (std::chrono::steady_clock::now() >= due)
            return false;
        result->done.wait_until(wait, due);
    }
    if (!result->ok)
        return false;
    *data = std::move(result->data);
    if (type)
        *type = result->type;
    return true;
}

} // namespace

// Reads one type from another program's clipboard, blocking up to the timeout between pieces. It
// fails at once when the clipboard is ours, so a caller has to check ClipboardIsOurs and use its
// own data in that case.
bool X11Display::ReadClipboard(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs) {
    if (dead_)
        return false;
    bool ok = WaitForRead(
        readMutex_,
        [&](auto done, auto progress) {
            X11Lock guard(lock_, dpy_, thread_.get_id(), wakePipe_[1]);
            if (ownClipboard_ || dead_)
                return false;
            StartRead(atoms_->CLIPBOARD, XInternAtom(dpy_, type.c_str(), False), CurrentTime, done, progress);
            return true;
        },
        timeoutMs, data, nullptr);
    // After a timeout the transfer is still in the list. Removing it keeps a late answer from
    // being collected for a caller that has left.
    if (!ok && !dead_)
        ForgetReads(atoms_->KN_CLIPBOARD);
    return ok;
}

// Reads TARGETS and turns the atoms into names. `types` is cleared first, so a failed read leaves
// it empty.
bool X11Display::ReadClipboardTypes(std::vector<std::string>* types, DWORD timeoutMs) {
    std::vector<uint8_t> data;
    types->clear();
    if (!ReadClipboard("TARGETS", &data, timeoutMs))
        return false;
    // Taken after the read has returned; holding it across the wait would block the thread that
    // delivers the answer.
    KN_X11_LOCK_OR(false);
    // Bytes that don't fill an atom are ignored: 10 bytes give two atoms and the last 2 are
    // skipped. The cap of 512 bounds the round trips that another program's list can cause.
    for (size_t i = 0; i + 4 <= data.size() && types->size() < 512; i += 4) {
        uint32_t a;
        std::memcpy(&a, data.data() + i, 4);
        if (!a)
            continue;
        if (char* name = XGetAtomName(dpy_, a)) {
            types->push_back(name);
            XFree(name);
        }
    }
    return true;
}

// --- XDND: drops onto our windows ---

namespace {

void SendClient(::Display* dpy, Window to, Atom type, long a, long b, long c, long d, long e) {
    SendClientMessage(dpy, to, to, type, a, b, c, d, e, NoEventMask);
}

} // namespace

// With the source cleared, late answers from the window find no drag and do nothing.
void X11Display::DndLeave() {
    dnd_ = DndTarget{};
}

// Handles both roles of the protocol. Enter, Position, Leave and Drop come from a source dragging
// over our window and work on dnd_; Status and Finished come from the target of our own drag and
// work on drag_. In either case the first data item names the sender's window.
void X11Display::HandleDnd(XClientMessageEvent& e, Win* w, Calls& out) {
    const Atoms& a = *atoms_;
    if (e.format != 32)
        return;
    Window source = static_cast<Window>(e.data.l[0]);
    if (e.message_type == a.XdndEnter) {
        // The version sits in the top byte and bit 0 marks a long type list. For 0x05000001 the
        // version is 5 and the types are read from the source's XdndTypeList property.
        int version = static_cast<int>(static_cast<unsigned long>(e.data.l[1]) >> 24);
        // Versions above ours are not spoken.
        if (!w || !w->aware || version > 5 || version < 3)
            return;
        DndLeave();
        dnd_.source = source;
        dnd_.window = w->hwnd;
        dnd_.version = version;
        std::vector<uint32_t> types;
        if (e.data.l[1] & 1) {
            Atom type = 0;
            int format = 0;
            std::vector<unsigned char> list;
            if (ReadProperty(source, a.XdndTypeList, &type, &format, &list, 4096) && format == 32)
                for (size_t i = 0; i + 4 <= list.size(); i += 4) {
                    uint32_t v;
                    std::memcpy(&v, list.data() + i, 4);
                    types.push_back(v);
                }
        } else {
            // Up to three types fit in the message itself; unused places are zero.
            for (int i = 2; i <= 4; ++i)
                types.push_back(static_cast<uint32_t>(e.data.l[i]));
        }
        dnd_.uriList = std::find(types.begin(), types.end(), static_cast<uint32_t>(a.uriList)) != types.end();
        // A window that takes data gets the names of the offered types. Any other window can take
        // file lists alone, so uriList is enough for it.
        if (w->takesData) {
            dnd_.data = true;
            for (uint32_t t : types) {
                if (!t || dnd_.types.size() >= kMaxDragTypes)
                    continue;
                if (char* name = XGetAtomName(dpy_, t)) {
                    dnd_.types.push_back(name);
                    XFree(name);
                }
            }
        }
        return;
    }
    if (e.message_type == a.XdndPosition || e.message_type == a.XdndLeave || e.message_type == a.XdndDrop) {
        // Only the source that entered, over the window it entered.
        if (!dnd_.source || source != dnd_.source || !w || w->hwnd != dnd_.window)
            return;
        if (e.message_type == a.XdndLeave) {
            if (dnd_.data) {
                HWND h = dnd_.window;
                Tell(out, [h](DisplaySink& s) { s.DataDragLeave(h); });
            }
            DndLeave();
            return;
        }
        if (e.message_type == a.XdndPosition) {
            // Both root coordinates share one item, x in the high 16 bits: 0x012C00C8 is x 300, y
            // 200.
            long xy = e.data.l[2];
            dnd_.point = FromX(static_cast<int>((xy >> 16) & 0xFFFF), static_cast<int>(xy & 0xFFFF));
            dnd_.time = static_cast<Time>(e.data.l[3]);
            if (dnd_.data) {
                // The serial ties an answer to its position. If the window answers serial 7 after
                // position 8 has come in, AnswerDataDrag ignores it and waits for the answer to 8.
                dnd_.serial = ++dndSerial_;
                dnd_.waitingAnswer = true;
                HWND h = w->hwnd;
                POINT p = dnd_.point;
                uint32_t serial = dnd_.serial;
                std::vector<std::string> offered = dnd_.types;
                Tell(out, [h, p, offered, serial](DisplaySink& s) { s.DataDragOver(h, p, offered, serial); });
                return;
            }
            // Without a file list there is nothing to ask the window. The source is refused at
            // once, and the value 2 asks it to keep sending positions.
            if (!dnd_.uriList) {
                SendClient(dpy_, source, a.XdndStatus, static_cast<long>(w->xid), 2, 0, 0, None);
                return;
            }
            dnd_.serial = ++dndSerial_;
            dnd_.waitingAnswer = true;
            HWND h = w->hwnd;
            POINT p = dnd_.point;
            uint32_t serial = dnd_.serial;
            Tell(out, [h, p, serial](DisplaySink& s) { s.DropQuery(h, p, serial); });
            return;
        }
        // XdndDrop.
        dnd_.time = static_cast<Time>(e.data.l[2]);
        // The button was released before the window answered the last position. The drop is held,
        // and AnswerDrop or AnswerDataDrag finishes it.
        if (dnd_.waitingAnswer) {
            dnd_.dropPending = true;
            return;
        }
        FinishDrop();
        return;
    }
    if (e.message_type == a.XdndStatus) {
        if (!(drag_.active || drag_.dropped) || source != drag_.target)
            return;
        drag_.accepted = (e.data.l[1] & 1) != 0;
        drag_.action = static_cast<Atom>(e.data.l[4]);
        drag_.waitingStatus = false;
        // The user let go while this answer was outstanding, and EndDrag left the decision to this
        // point: send the drop or withdraw.
        if (drag_.dropped) {
            if (drag_.accepted) {
                SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, a.XdndDrop,
                           static_cast<long>(drag_.source), 0, static_cast<long>(lastTime_), 0, 0);
                drag_.sentDrop = true;
            } else {
                SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, a.XdndLeave,
                           static_cast<long>(drag_.source), 0, 0, 0, 0);
                EndDragWith(DropEffect::Refused);
            }
        } else if (drag_.pendingPosition) {
            SendDragPosition(lastTime_);
        }
        return;
    }
    if (e.message_type == a.XdndFinished) {
        if (!drag_.dropped || source != drag_.target)
            return;
        // Before version 5 the message carries no outcome, so the drop counts as an accepted copy.
        // From version 5 on, a clear bit 0 means refused whatever the action says, and an action
        // other than move or link counts as copy.
        bool accepted = drag_.version < 5 || (e.data.l[1] & 1);
        Atom action = drag_.version >= 5 ? static_cast<Atom>(e.data.l[2]) : a.XdndActionCopy;
        DropEffect effect = !accepted                    ? DropEffect::Refused
                            : action == a.XdndActionMove ? DropEffect::Move
                            : action == a.XdndActionLink ? DropEffect::Link
                                                         : DropEffect::Copy;
        EndDragWith(effect);
    }
}

// Ends a drop on our window. The state is copied and cleared first, so a new drag can enter while
// this one's data is still being read. The source must be sent XdndFinished on each path, here or
// later, or it would keep waiting.
void X11Display::FinishDrop() {
    DndTarget d = dnd_;
    DndLeave();
    Win* w = FindWin(d.window);
    Window self = w ? w->xid : 0;
    if (!d.accepted || !self) {
        SendClient(dpy_, d.source, atoms_->XdndFinished, static_cast<long>(self), 0, None, 0, 0);
        if (d.data) {
            HWND h = d.window;
            Tell(pendingCalls_, [h](DisplaySink& s) { s.DataDragLeave(h); });
            Wake();
        }
        return;
    }
    if (d.data) {
        // The window takes the drop, reading the data it wants meanwhile;
        // FinishDataDrop tells the source the outcome.
        if (dataDrop_.source)
            SendClient(dpy_, dataDrop_.source, atoms_->XdndFinished, static_cast<long>(dataDrop_.self), 0, None,
                       0, 0);
        // Remembers whom to tell when the window is done. One such drop is held at a time, so a
        // previous one still open has just been reported to its source as refused.
        dataDrop_ = DataDropping{d.source, self, d.window, d.serial, d.time};
        HWND h = d.window;
        POINT p = d.point;
        uint32_t serial = d.serial;
        Tell(pendingCalls_, [h, p, serial](DisplaySink& s) { s.DataDrop(h, p, serial); });
        Wake();
        return;
    }
    // The reading is asynchronous: the callback runs after FinishDrop has returned, which is why
    // it captures `d` and `self` by value.
    StartRead(atoms_->XdndSelection, atoms_->uriList, d.time,
              [this, d, self](bool ok, Atom, std::vector<uint8_t>& data) {
                  std::vector<std::string> files;
                  if (ok)
                      files = FilesOfUriList(std::string(data.begin(), data.end()), hostname_);
                  if (!files.empty())
                      if (DisplaySink* s = sink_.load())
                          s->DropFiles(d.window, d.point, files);
                  // Taken after DropFiles, so this callback doesn't hold the display lock while
                  // the sink handles the files.
                  std::lock_guard<std::recursive_mutex> guard(lock_);
                  if (dead_)
                      return;
                  SendClient(dpy_, d.source, atoms_->XdndFinished, static_cast<long>(self),
                             files.empty() ? 0 : 1,
                             files.empty() ? None : static_cast<long>(atoms_->XdndActionCopy), 0, 0);
                  XFlush(dpy_);
              });
}

// The window's reply to DropQuery. A reply for an earlier position, or for a drag that has left,
// is dropped by the serial and source checks. The status flags are 3 for yes and 2 for no.
void X11Display::AnswerDrop(HWND window, uint32_t serial, bool accept) {
    KN_X11_LOCK_GUARD();
    if (!dnd_.source || window != dnd_.window || serial != dnd_.serial)
        return;
    Win* w = FindWin(window);
    if (!w || !w->xid)
        return;
    dnd_.waitingAnswer = false;
    dnd_.accepted = accept;
    // Positions keep coming everywhere (bit 1): the answer depends on the child below.
    SendClient(dpy_, dnd_.source, atoms_->XdndStatus, static_cast<long>(w->xid), (accept ? 1 : 0) | 2, 0, 0,
               accept ? static_cast<long>(atoms_->XdndActionCopy) : None);
    if (dnd_.dropPending)
        FinishDrop();
    XFlush(dpy_);
}

// Refused falls through to copy, so callers test for it first and send None instead.
Atom X11Display::DropAction(DropEffect effect) const {
    return effect == DropEffect::Move   ? atoms_->XdndActionMove
           : effect == DropEffect::Link ? atoms_->XdndActionLink
                                        : atoms_->XdndActionCopy;
}

// Does for DataDragOver what AnswerDrop does for DropQuery, but also passes on which action the
// window chose.
void X11Display::AnswerDataDrag(HWND window, uint32_t serial, DropEffect effect) {
    KN_X11_LOCK_GUARD();
    if (!dnd_.source || !dnd_.data || window != dnd_.window || serial != dnd_.serial)
        return;
    Win* w = FindWin(window);
    if (!w || !w->xid)
        return;
    bool accept = effect != DropEffect::Refused;
    dnd_.waitingAnswer = false;
    dnd_.accepted = accept;
    dnd_.action = accept ? DropAction(effect) : None;
    SendClient(dpy_, dnd_.source, atoms_->XdndStatus, static_cast<long>(w->xid), (accept ? 1 : 0) | 2, 0, 0,
               static_cast<long>(dnd_.action));
    if (dnd_.dropPending)
        FinishDrop();
    XFlush(dpy_);
}

// Closes the drop that FinishDrop opened with DataDrop. Clearing dataDrop_ makes a second call
// harmless, since it then finds no source.
void X11Display::FinishDataDrop(HWND window, uint32_t serial, DropEffect effect) {
    KN_X11_LOCK_GUARD();
    if (!dataDrop_.source || window != dataDrop_.window || serial != dataDrop_.serial)
        return;
    bool done = effect != DropEffect::Refused;
    Atom action = done ? DropAction(effect) : None;
    SendClient(dpy_, dataDrop_.source, atoms_->XdndFinished, static_cast<long>(dataDrop_.self), done ? 1 : 0,
               static_cast<long>(action), 0, 0);
    dataDrop_ = DataDropping{};
    XFlush(dpy_);
}

// Reads the dragged data of another program, either while it hovers or after the drop, until
// FinishDataDrop is called.
bool X11Display::ReadDragData(const std::string& type, std::vector<uint8_t>* data, DWORD timeoutMs) {
    if (dead_)
        return false;
    bool ok = WaitForRead(
        readMutex_,
        [&](auto done, auto progress) {
            X11Lock guard(lock_, dpy_, thread_.get_id(), wakePipe_[1]);
            if (dead_)
                return false;
            // A dropped drag takes precedence over one that is hovering. A time of zero is still
            // accepted when there is a live source; the request then uses CurrentTime.
            Time time = dataDrop_.source ? dataDrop_.time : dnd_.source && dnd_.data ? dnd_.time : 0;
            if (!time && !dataDrop_.source && !(dnd_.source && dnd_.data))
                return false;
            StartRead(atoms_->XdndSelection, XInternAtom(dpy_, type.c_str(), False), time ? time : CurrentTime,
                      done, progress);
            return true;
        },
        timeoutMs, data, nullptr);
    if (!ok && !dead_)
        ForgetReads(atoms_->KN_DROP);
    return ok;
}

// Erases without calling `done`, because the thread that waited has already returned.
void X11Display::ForgetReads(Atom property) {
    // Nothing came in time: the transfer is forgotten.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const auto& t) { return t->reading && t->property == property; }),
                     transfers_.end());
}

// --- XDND: drags out of our windows ---

Window X11Display::AwareWindowAt(POINT root, int* version, Window* proxy) {
    // Walks down from the root through the window under the point and stops at the first one that
    // announces XdndAware, usually a client's top-level window inside the window manager's frame.
    // The depth limit bounds the round trips.
    Window cur = root_;
    for (int depth = 0; depth < 16; ++depth) {
        Window child = 0;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(dpy_, root_, cur, root.x, root.y, &x, &y, &child) || !child)
            return 0;
        cur = child;
        if (cur == confine_ || cur == helper_)
            return 0;
        Atom type = 0;
        int format = 0;
        std::vector<unsigned char> data;
        if (ReadProperty(cur, atoms_->XdndAware, &type, &format, &data, 16) && format == 32 &&
            data.size() >= 4) {
            uint32_t v;
            std::memcpy(&v, data.data(), 4);
            *version = static_cast<int>(std::min<uint32_t>(v, 5));
            *proxy = 0;
            std::vector<unsigned char> p;
            // A proxy receives the messages on the target's behalf. The target is still returned,
            // since replies are matched against it.
            if (ReadProperty(cur, atoms_->XdndProxy, &type, &format, &p, 16) && format == 32 &&
                p.size() >= 4) {
                uint32_t pv;
                std::memcpy(&pv, p.data(), 4);
                *proxy = pv;
            }
            return cur;
        }
    }
    return 0;
}

// Packs the point into one item: x 300, y 200 gives 300 * 65536 + 200 = 19661000. Masking y keeps
// a negative value from overwriting the x half.
void X11Display::SendDragPosition(Time time) {
    const int x = drag_.root.x, y = drag_.root.y;
    SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, atoms_->XdndPosition,
               static_cast<long>(drag_.source), 0, (static_cast<long>(x) << 16) | (y & 0xFFFF),
               static_cast<long>(time), static_cast<long>(atoms_->XdndActionCopy));
    // One position is outstanding at a time. Further motion is noted as pending, and the next
    // status sends just the latest point, so a slow target isn't flooded.
    drag_.waitingStatus = true;
    drag_.pendingPosition = false;
}

// Follows the pointer during our drag: leaves the old target, enters the new one and sends the
// position. The point is stored first, so that a position sent later from the status handler uses
// the newest one.
void X11Display::HandleDragMotion(POINT root, Time time) {
    drag_.root = root;
    int version = 0;
    Window proxy = 0;
    Window target = AwareWindowAt(root, &version, &proxy);
    if (target != drag_.target) {
        if (drag_.target)
            SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, atoms_->XdndLeave,
                       static_cast<long>(drag_.source), 0, 0, 0, 0);
        drag_.target = target;
        drag_.targetProxy = proxy;
        drag_.version = version;
        drag_.accepted = false;
        // The old target's answer no longer matters. Leaving this set would hold back the first
        // position to the new target.
        drag_.waitingStatus = false;
        drag_.pendingPosition = false;
        if (target) {
            // Enter has room for three types. With four types and version 5 the flags item is
            // 0x05000001, and the target reads the full list from the property BeginDrag wrote.
            long types[3] = {None, None, None};
            for (size_t i = 0; i < 3 && i < drag_.typeAtoms.size(); ++i)
                types[i] = static_cast<long>(drag_.typeAtoms[i]);
            SendClient(dpy_, proxy ? proxy : target, atoms_->XdndEnter, static_cast<long>(drag_.source),
                       (static_cast<long>(version) << 24) | (drag_.typeAtoms.size() > 3 ? 1 : 0), types[0],
                       types[1], types[2]);
        }
    }
    if (!target)
        return;
    if (drag_.waitingStatus)
        drag_.pendingPosition = true;
    else
        SendDragPosition(time);
}

// The callback is moved out before the reset destroys it, and it runs from the queue. drag_ is
// already clear by then, so the callback can begin a new drag.
void X11Display::EndDragWith(DropEffect effect) {
    auto done = std::move(drag_.done);
    drag_ = DndSource{};
    ApplyGrab();
    if (done)
        pendingCalls_.push_back([done, effect] { done(effect); });
}

// Called when the drag stops, by release or cancel. Without a target it is refused at once.
// Otherwise the drop is sent, withdrawn, or left to the status handler if the last position is
// still unanswered.
void X11Display::EndDrag(bool drop, Time time) {
    XUngrabPointer(dpy_, time);
    drag_.active = false;
    lastTime_ = time;
    if (!drop || !drag_.target) {
        if (drag_.target)
            SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, atoms_->XdndLeave,
                       static_cast<long>(drag_.source), 0, 0, 0, 0);
        EndDragWith(DropEffect::Refused);
        return;
    }
    // From here the offer stays readable and no new drag can begin, until XdndFinished comes or
    // ExpireTransfers reaches the deadline.
    drag_.dropped = true;
    drag_.deadline = NowMs() + kDropMs;
    if (drag_.waitingStatus)
        return; // the drop goes once the target has answered the last position
    if (drag_.accepted) {
        SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, atoms_->XdndDrop,
                   static_cast<long>(drag_.source), 0, static_cast<long>(time), 0, 0);
        drag_.sentDrop = true;
    } else {
        SendClient(dpy_, drag_.targetProxy ? drag_.targetProxy : drag_.target, atoms_->XdndLeave,
                   static_cast<long>(drag_.source), 0, 0, 0, 0);
        EndDragWith(DropEffect::Refused);
    }
}

// Starts a drag and returns; the outcome comes later through `done`. On false nothing has been
// changed and `done` won't be called. A drag whose drop is still unfinished also blocks a new one.
bool X11Display::BeginDrag(HWND window, const DisplayOffer& offer, std::function<void(DropEffect)> done) {
    KN_X11_LOCK_OR(false);
    Win* w = FindWin(window);
    if (!w || !w->xid || !w->viewable || drag_.active || drag_.dropped || offer.types.empty())
        return false;
    // The grab brings motion and the button release to us even over other programs' windows;
    // without it the drag would lose the pointer at the window's edge.
    if (XGrabPointer(dpy_, w->xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, cursor_, CurrentTime) != GrabSuccess)
        return false;
    drag_ = DndSource{};
    drag_.active = true;
    drag_.window = window;
    drag_.source = w->xid;
    drag_.offer = offer;
    drag_.done = std::move(done);
    for (const std::string& t : offer.types)
        drag_.typeAtoms.push_back(XInternAtom(dpy_, t.c_str(), False));
    // Copied to longs because Xlib takes 32-bit items that way.
    std::vector<long> list(drag_.typeAtoms.begin(), drag_.typeAtoms.end());
    XChangeProperty(dpy_, w->xid, atoms_->XdndTypeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
    // Owning this selection directs the target's data requests to HandleSelectionRequest, so it
    // comes before the first target is entered.
    XSetSelectionOwner(dpy_, atoms_->XdndSelection, helper_, CurrentTime);
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // The pointer may already rest over a target, which is entered now without waiting for the
    // first motion.
    if (XQueryPointer(dpy_, root_, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        HandleDragMotion({rx, ry}, CurrentTime);
    XFlush(dpy_);
    Wake();
    return true;
}

} // namespace kn
