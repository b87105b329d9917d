#pragma once
// Inside the drag and drop layer: the small COM object base, the window a
// drag at a screen point talks to, and drags carried to the user's other
// programs.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/DataTransfer.h"
#include "platform/kernel/Memory.h"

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

// A data object that hands out blocks of memory in a list of formats and
// takes nothing; GetData of a listed format asks Render for the block.
class ReadOnlyData : public ComObject<IDataObject> {
public:
    STDMETHODIMP GetData(FORMATETC* fmt, STGMEDIUM* medium) final {
        HRESULT hr = QueryGetData(fmt);
        if (hr != S_OK)
            return hr;
        if (!medium)
            return E_POINTER;
        HGLOBAL block = nullptr;
        hr = Render(fmt->cfFormat, &block);
        if (hr != S_OK)
            return hr;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) final { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* fmt) final {
        if (!fmt)
            return E_POINTER;
        for (CLIPFORMAT f : formats_)
            if (f == fmt->cfFormat)
                return fmt->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) final {
        if (out)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) final { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) final {
        if (!out)
            return E_POINTER;
        if (dir != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        for (CLIPFORMAT f : formats_)
            list.push_back(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        *out = NewFormatEnumerator(std::move(list));
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) final { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) final { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) final { return OLE_E_ADVISENOTSUPPORTED; }

protected:
    ReadOnlyData() : ComObject(IID_IDataObject) {}
    // The block of a listed format (S_OK), or why there is none.
    virtual HRESULT Render(CLIPFORMAT format, HGLOBAL* block) = 0;
    // A moveable block holding a copy of the bytes, or null.
    static HGLOBAL BlockOf(const void* bytes, size_t size) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
        if (h && size) {
            std::memcpy(GlobalLock(h), bytes, size);
            GlobalUnlock(h);
        }
        return h;
    }

    std::vector<CLIPFORMAT> formats_;
};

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

// The names of a file list block.
std::vector<std::string> FilesOfDrop(HDROP drop);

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
