#pragma once
// Inside the drag and drop layer: the small COM object base, the window a
// drag at a screen point talks to, and drags carried to the user's other
// programs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/DataTransfer.h"

namespace kn::com {

// An object counted by references, with one interface.
template <class Interface> class ComObject : public Interface {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

protected:
    explicit ComObject(REFIID iid) : iid_(iid) {}
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
    IID iid_;
};

struct FormatCopier {
    static HRESULT Copy(FORMATETC& out, const FORMATETC& in) {
        out = in;
        out.ptd = nullptr;
        return S_OK;
    }
    static void Clear(FORMATETC&) {}
};

// An enumerator over a list of formats.
IEnumFORMATETC* NewFormatEnumerator(std::vector<FORMATETC> formats);

// The window a drag at a screen point talks to: the nearest window there
// (or an ancestor) with a registered drop target, else the nearest that
// accepts dropped files (only when the drag offers files).
struct DropPlace {
    HWND hwnd = nullptr;
    IDropTarget* target = nullptr; // null for a window that only accepts files
};
DropPlace PlaceAt(POINT screen, bool fileList);
// The drop target registered for the window, or null.
IDropTarget* RegisteredTarget(HWND hwnd);

// The files of a CF_HDROP block of the data object dropped at a screen
// point on a window that only accepts files (WM_DROPFILES); whether it
// took them.
bool DropFileListAt(IDataObject* data, POINT screen);

// A format as other programs know it: "#<number>" for the predefined
// formats, the name of a registered one; and back (a name is registered
// here). 0 for a key that names nothing.
std::string FormatKey(CLIPFORMAT format);
CLIPFORMAT FormatFromKey(const std::string& key);

// A drag of another program over this program's windows: the window under
// the pointer with a drop target (or one that accepts files, when the drag
// offers them) is told of it, as it would be of a drag of this program.
// The data object reads the other program's data.
class ForeignVisit {
public:
    ForeignVisit(IDataObject* data, bool files);
    ~ForeignVisit();
    ForeignVisit(const ForeignVisit&) = delete;
    ForeignVisit& operator=(const ForeignVisit&) = delete;

    // False when no window of this program takes drags at the point (a
    // window the drag was over has been left).
    bool Over(POINT screen, DWORD keys, DWORD ok, DWORD* effect);
    void Leave();
    // The effect carried out; `found` as for Over.
    DWORD Drop(POINT screen, DWORD keys, DWORD ok, bool* found);

private:
    IDataObject* data_;
    bool files_;
    HWND hwnd_ = nullptr;
    IDropTarget* target_ = nullptr; // null over a window that only accepts files
};

// The part of a drag over the windows of the user's other programs on the
// headless display: each program is asked whether a window of its own
// under the pointer takes the drag, and the one that does asks this
// program for the data when it needs it. Lives for one drag, on the
// dragging thread.
class RemoteDrag {
public:
    // `owner` is a window of the dragging thread (the data is read there).
    RemoteDrag(IDataObject* data, DWORD okEffects, HWND owner);
    ~RemoteDrag();
    RemoteDrag(const RemoteDrag&) = delete;
    RemoteDrag& operator=(const RemoteDrag&) = delete;

    // Whether another program's window under the point takes the drag, with
    // the effect it would carry out; a program the drag left is told so.
    bool Over(POINT screen, DWORD keys, DWORD* effect);
    // The drag left the other programs' windows (or was cancelled).
    void Leave();
    // Drops on the program the drag is over; the effect it carried out.
    DWORD Drop(POINT screen, DWORD keys);
    bool Active() const { return pid_ != 0; }

private:
    std::vector<uint8_t> Request(uint8_t op, POINT screen, DWORD keys) const;
    bool Ask(DWORD pid, uint8_t op, POINT screen, DWORD keys, DWORD* effect, DWORD timeoutMs);

    uint64_t id_;
    DWORD ok_;
    DWORD pid_ = 0;
    std::vector<std::pair<std::string, DWORD>> formats_; // key, media
};

// Lets drags from other programs reach this program's registered drop
// targets (once per program): over the programs' sockets, and through the
// display.
void AcceptRemoteDrags();
void AcceptDisplayDrags();

// Hands a drag that left this program's windows to the display (the data
// is made at once); `done` runs on the display's thread with the effect
// the other program carried out. False when the display cannot drag.
bool HandDragToDisplay(IDataObject* data, HWND top, std::function<void(DWORD)> done);

} // namespace kn::com
