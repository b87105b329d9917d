/*
 * Gives full definitions to the nested types that X11Display only declares, and adds the helpers
 * its members lean on. One macro list yields the atom fields, their names and their addresses, and
 * Intern fills them all from one request to the server. The guard macros return early once the
 * connection is dead, and otherwise hold an X11Lock until the end of the scope, which may write to
 * the wake pipe as it goes. SendClientMessage takes no lock itself, so its caller must already
 * hold it.
 */
#pragma once
// Internal: what the X11 display's units share: the atoms it speaks
// (interned once at start) and the lock every Xlib call is made under.

#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/display/X11Display.h"

// Each entry serves as a field name and, turned into a string, as the name sent to the server, so
// it must be spelled exactly as the atom is. A new atom needs only a new entry here, provided its
// name is a valid C++ identifier.
#define KN_X11_ATOMS(X)                                                                                      \
    X(WM_PROTOCOLS)                                                                                          \
    X(WM_DELETE_WINDOW)                                                                                      \
    X(WM_TAKE_FOCUS)                                                                                         \
    X(WM_STATE)                                                                                              \
    X(_NET_WM_PING)                                                                                          \
    X(_NET_WM_PID)                                                                                           \
    X(_NET_WM_NAME)                                                                                          \
    X(_NET_WM_ICON_NAME)                                                                                     \
    X(_NET_WM_ICON)                                                                                          \
    X(_NET_WM_STATE)                                                                                         \
    X(_NET_WM_STATE_MODAL)                                                                                   \
    X(_NET_WM_STATE_ABOVE)                                                                                   \
    X(_NET_WM_STATE_FULLSCREEN)                                                                              \
    X(_NET_WM_STATE_SKIP_TASKBAR)                                                                            \
    X(_NET_WM_WINDOW_TYPE)                                                                                   \
    X(_NET_WM_WINDOW_TYPE_NORMAL)                                                                            \
    X(_NET_WM_WINDOW_TYPE_DIALOG)                                                                            \
    X(_NET_WM_WINDOW_TYPE_UTILITY)                                                                           \
    X(_NET_WM_WINDOW_TYPE_POPUP_MENU)                                                                        \
    X(_NET_ACTIVE_WINDOW)                                                                                    \
    X(_NET_WM_USER_TIME)                                                                                     \
    X(_NET_WORKAREA)                                                                                         \
    X(_NET_CURRENT_DESKTOP)                                                                                  \
    X(_NET_SUPPORTING_WM_CHECK)                                                                              \
    X(_MOTIF_WM_HINTS)                                                                                       \
    X(UTF8_STRING)                                                                                           \
    X(CLIPBOARD)                                                                                             \
    X(TARGETS)                                                                                               \
    X(TIMESTAMP)                                                                                             \
    X(MULTIPLE)                                                                                              \
    X(INCR)                                                                                                  \
    X(ATOM_PAIR)                                                                                             \
    X(KN_CLIPBOARD)                                                                                          \
    X(KN_DROP)                                                                                               \
    X(XdndAware)                                                                                             \
    X(XdndProxy)                                                                                             \
    X(XdndEnter)                                                                                             \
    X(XdndPosition)                                                                                          \
    X(XdndStatus)                                                                                            \
    X(XdndLeave)                                                                                             \
    X(XdndDrop)                                                                                              \
    X(XdndFinished)                                                                                          \
    X(XdndSelection)                                                                                         \
    X(XdndTypeList)                                                                                          \
    X(XdndActionCopy)                                                                                        \
    X(XdndActionMove)                                                                                        \
    X(XdndActionLink)

namespace kn {

// Every field is 0, which is X's None, until Intern has run. X11Display holds this through a
// unique_ptr to an incomplete type, so the unit that defines its destructor needs this definition
// in view.
struct X11Display::Atoms {
// An entry such as INCR becomes `Atom INCR = 0;` here.
#define KN_X11_ATOM_FIELD(name) Atom name = 0;
    KN_X11_ATOMS(KN_X11_ATOM_FIELD)
#undef KN_X11_ATOM_FIELD
    Atom uriList = 0; // text/uri-list

    // Works through parallel arrays: the name at index i, the atom found at i and the field
    // address at i belong together. The text/uri-list name has a slash and cannot be a field name,
    // so it is added by hand as the last element of both lists.
    void Intern(::Display* dpy) {
        const char* names[] = {
#define KN_X11_ATOM_NAME(name) #name,
            KN_X11_ATOMS(KN_X11_ATOM_NAME)
#undef KN_X11_ATOM_NAME
                "text/uri-list"};
        constexpr int count = sizeof names / sizeof names[0];
        Atom found[count];
        // One round trip covers the whole list instead of one for each name. False means that
        // names the server does not know yet are created rather than answered with None. The cast
        // is there because Xlib's prototype lacks the const.
        XInternAtoms(dpy, const_cast<char**>(names), count, False, found);
        // Must keep the order of `names`; both expand the same list, so an entry added or moved
        // there stays matched.
        Atom* fields[] = {
#define KN_X11_ATOM_ADDRESS(name) &name,
            KN_X11_ATOMS(KN_X11_ATOM_ADDRESS)
#undef KN_X11_ATOM_ADDRESS
            & uriList};
        for (int i = 0; i < count; ++i)
            *fields[i] = found[i];
    }
};

// A transfer of selection data to or from another client.
struct X11Display::Transfer {
    // Tells the direction: true when another client's data comes to us, false when ours goes out
    // to a requestor.
    bool reading = true;
    Window window = 0; // reading: our helper window; sending: the requestor
    Atom selection = 0, target = 0, property = 0, type = 0;
    // Set when the data travels in pieces under the INCR protocol, where deleting the property
    // asks for the next piece and an empty piece ends the transfer.
    bool incr = false;
    std::vector<uint8_t> data;
    size_t offset = 0;
    bool lastSent = false;
    unsigned long deadline = 0;
    // The bytes are passed by non-const reference, so the receiver may move them out instead of
    // copying.
    std::function<void(bool, Atom, std::vector<uint8_t>&)> done;
    std::function<void()> progress; // reading: told of each piece that comes
};

// A 32-bit client message about `window`, sent to `to` with `mask` (the
// root with the window manager's masks, or straight to another client's
// window with none).
inline void SendClientMessage(::Display* dpy, Window to, Window window, Atom type, long a, long b, long c,
                              long d, long e, long mask) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    // Format 32 makes Xlib take the data as five longs. Only 32 bits of each travel, even where a
    // long has 64, so larger values are cut.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a;
    ev.xclient.data.l[1] = b;
    ev.xclient.data.l[2] = c;
    ev.xclient.data.l[3] = d;
    ev.xclient.data.l[4] = e;
    // With a mask of 0 the event goes to the client that created `to`; otherwise it goes to the
    // clients that selected one of the mask's events on it. The request may stay in Xlib's output
    // buffer until something flushes it.
    XSendEvent(dpy, to, False, mask, &ev);
}

// Takes the lock for a call, and wakes the event thread when a call from
// another thread read events off the connection (the event thread waits on
// the connection, which has nothing more to say about those). A round trip
// leaves them in Xlib's queue or still in the queue beneath it, which only
// XEventsQueued moves up without waiting.
class X11Lock {
public:
    X11Lock(std::recursive_mutex& m, ::Display* dpy, std::thread::id events, int wake)
        : lock_(m), dpy_(dpy), events_(events), wake_(wake) {}
    // The body runs before the members are destroyed, so the mutex is still held while Xlib is
    // asked about its queue.
    ~X11Lock() {
        // Before the event thread starts, its id equals no running thread's, and a wake descriptor
        // of -1 then prevents the write. QueuedAfterReading does not flush pending requests.
        if (dpy_ && std::this_thread::get_id() != events_ && wake_ >= 0 &&
            XEventsQueued(dpy_, QueuedAfterReading) > 0) {
            char c = 1;
            // The result is stored only to quiet compilers that warn when it is ignored.
            ssize_t ignored = write(wake_, &c, 1);
            (void)ignored;
        }
    }

private:
    // Recursive, so a member holding the lock can call another that takes it again. Being declared
    // first, it is acquired before the other members are set and released after them.
    std::lock_guard<std::recursive_mutex> lock_;
    ::Display* dpy_;
    std::thread::id events_;
    int wake_;
};

} // namespace kn

// Inside a member of X11Display: nothing happens once the connection is gone.
#define KN_X11_LOCK_GUARD()                                                                                  \
    if (dead_)                                                                                               \
        return;                                                                                              \
    ::kn::X11Lock x11Guard_(lock_, dpy_, thread_.get_id(), wakePipe_[1])
// For members that return something: KN_X11_LOCK_OR(false) returns false on a dead connection
// without touching the mutex. It expands to an if and a declaration, so it must stand as its own
// statement in a block, not as the body of an if without braces, or the guard would fall outside
// that if.
#define KN_X11_LOCK_OR(value)                                                                                \
    if (dead_)                                                                                               \
        return value;                                                                                        \
    ::kn::X11Lock x11Guard_(lock_, dpy_, thread_.get_id(), wakePipe_[1])
