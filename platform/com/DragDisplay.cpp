// Drags between programs through a display that has other programs on it
// (X11's XDND): the formats travel as the clipboard's types (a registered
// format "Name" as application/x-kinovia-Name), the shell's file list
// (CF_HDROP) as a text/uri-list.

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unistd.h>

#include "platform/com/DragInternal.h"
#include "platform/display/Display.h"
#include "platform/display/UriList.h"
#include "platform/kernel/Memory.h"
#include "platform/user/ClipboardExchange.h"
#include "platform/user/Drops.h"
#include "platform/user/User.h"

namespace kn::com {

namespace {

// Connects COM drags with the display's own drags, in both directions. For a drag coming in,
// DisplayDrags receives the display's calls and drives a ForeignVisit whose DisplayDataObject
// reads and converts a type when the target asks for it. For a drag going out, HandDragToDisplay
// copies the data up front and gives the display callbacks that no longer need the data object.
// One handler serves the whole program and holds one visit at a time.
constexpr char kUriList[] = "text/uri-list";
// Reading one type of a drag waits at most this long.
constexpr DWORD kReadTimeoutMs = 5000;

std::string HostName() {
    char name[256] = {};
    // The last byte of the zeroed buffer is held back, so the name stays terminated even if it is
    // cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// Formats below 0xC000 have no registered name, so they give an empty string, as does a name that
// cannot be read.
std::string FormatName(CLIPFORMAT format) {
    char name[256];
    int n = format >= 0xC000 ? GetClipboardFormatNameA(format, name, sizeof name) : 0;
    return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

UINT RegisterName(const char* name) {
    return RegisterClipboardFormatA(name);
}

bool Has(const std::vector<std::string>& types, const std::string& t) {
    for (const std::string& x : types)
        if (x == t)
            return true;
    return false;
}

// The data of a drag another program runs on the display, read from it
// when the target asks.
class DisplayDataObject final : public ReadOnlyData {
public:
    explicit DisplayDataObject(std::vector<std::string> types) : types_(std::move(types)) {
        for (UINT f : user::FormatsOfTypes(types_, RegisterName))
            formats_.push_back(static_cast<CLIPFORMAT>(f));
        // The file list is added separately because Render builds it from the URIs, not through
        // ImportType.
        if (Has(types_, kUriList))
            formats_.push_back(CF_HDROP);
    }

    const std::vector<std::string>& Types() const { return types_; }

protected:
    HRESULT Render(CLIPFORMAT format, HGLOBAL* block) override {
        std::vector<uint8_t> bytes;
        if (format == CF_HDROP) {
            if (!Read(kUriList, &bytes))
                return E_FAIL;
            // The host name goes along because a file URI may name the machine it belongs to. If
            // no file comes out of the list, the read fails rather than giving an empty CF_HDROP.
            std::vector<std::string> files =
                FilesOfUriList(std::string(bytes.begin(), bytes.end()), HostName());
            if (files.empty())
                return E_FAIL;
            *block = MakeFileList(files);
        } else {
            std::string type = user::TypeForFormat(format, FormatName(format), types_);
            if (type.empty() || !Read(type, &bytes))
                return E_FAIL;
            *block = user::ImportType(format, type, bytes);
        }
        return *block ? S_OK : E_FAIL;
    }

private:
    // Each type is read once per drag.
    bool Read(const std::string& type, std::vector<uint8_t>* bytes) {
        auto it = cache_.find(type);
        if (it == cache_.end()) {
            std::vector<uint8_t> got;
            // A failed or late read is not remembered, so the next request for the type tries
            // again.
            if (!Display().ReadDragData(type, &got, kReadTimeoutMs))
                return false;
            it = cache_.emplace(type, std::move(got)).first;
        }
        *bytes = it->second;
        return true;
    }

    std::vector<std::string> types_;
    std::map<std::string, std::vector<uint8_t>> cache_;
};

// The display takes a single effect, so copy goes before move and move before link: copy and move
// together (1 | 2 = 3) give Copy, and 0 gives Refused.
DropEffect EffectOf(DWORD e) {
    return (e & DROPEFFECT_COPY)   ? DropEffect::Copy
           : (e & DROPEFFECT_MOVE) ? DropEffect::Move
           : (e & DROPEFFECT_LINK) ? DropEffect::Link
                                   : DropEffect::Refused;
}

// The display's drags over this program's windows. The display speaks of
// one drag at a time; the source is asked for a copy.
class DisplayDrags final : public ForeignDragHandler {
public:
    // The list of types stands in for the drag's identity. While it stays the same, the visit and
    // the bytes already read are kept, even after a refused move. Another list ends the old visit,
    // with a DragLeave if a target was entered, before a new one starts.
    DropEffect Over(HWND, POINT screen, const std::vector<std::string>& types) override {
        if (!visit_ || !data_ || data_->Types() != types) {
            End(true);
            data_ = new DisplayDataObject(types);
            visit_ = std::make_unique<ForeignVisit>(data_, Has(types, kUriList));
        }
        DWORD e = DROPEFFECT_NONE;
        if (!visit_->Over(screen, MK_LBUTTON, kAllowed, &e))
            return DropEffect::Refused;
        return EffectOf(e);
    }
    void Leave(HWND) override { End(true); }
    DropEffect Drop(HWND, POINT screen) override {
        if (!visit_)
            return DropEffect::Refused;
        bool found = false;
        DWORD e = visit_->Drop(screen, MK_LBUTTON, kAllowed, &found);
        // The visit has already finished with its target, by Drop or by DragLeave, so no further
        // DragLeave may be sent.
        End(false);
        return EffectOf(e);
    }

private:
    static constexpr DWORD kAllowed = DROPEFFECT_COPY;
    // data_ carries the reference that came from new, apart from the one the visit took, so each
    // is given up here. Calling it with nothing open does nothing.
    void End(bool leave) {
        if (visit_ && leave)
            visit_->Leave();
        visit_.reset();
        if (data_)
            data_->Release();
        data_ = nullptr;
    }
    DisplayDataObject* data_ = nullptr;
    std::unique_ptr<ForeignVisit> visit_;
};

} // namespace

void AcceptDisplayDrags() {
    static std::once_flag once;
    std::call_once(once, [] { SetForeignDragHandler(new DisplayDrags); });
}

// True means the display has taken the drag, and done receives the final effect later. False means
// nothing was handed over, for instance because no format could be offered in global memory, and
// the caller goes on with the drag itself.
bool HandDragToDisplay(IDataObject* data, HWND top, std::function<void(DWORD)> done) {
    // The data is made now: the display asks for it on its own thread.
    std::vector<user::ClipboardCopy> copies;
    std::string uriList;
    IEnumFORMATETC* formats = nullptr;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats)
        return false;
    FORMATETC f{};
    ULONG got = 0;
    while (formats->Next(1, &f, &got) == S_OK && got == 1) {
        if (!(f.tymed & TYMED_HGLOBAL))
            continue;
        FORMATETC want{f.cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // A format the source fails to deliver is left out, and the others are still offered.
        if (FAILED(data->GetData(&want, &medium)))
            continue;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
            if (f.cfFormat == CF_HDROP) {
                for (const std::string& name : FilesOfDrop(reinterpret_cast<HDROP>(medium.hGlobal)))
                    uriList += FileUri(name) + "\r\n";
            } else {
                SIZE_T size = GlobalSize(medium.hGlobal);
                const auto* p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
                if (p)
                    copies.push_back({f.cfFormat, FormatName(f.cfFormat), std::vector<uint8_t>(p, p + size)});
                GlobalUnlock(medium.hGlobal);
            }
        }
        ReleaseStgMedium(&medium);
    }
    formats->Release();
    DisplayOffer offer;
    offer.types = user::ExchangeTypes(copies);
    if (!uriList.empty())
        offer.types.push_back(kUriList);
    if (offer.types.empty())
        return false;
    // The captures are copies because the display may call this after the function has returned
    // and its locals are gone.
    offer.provide = [copies, uriList](const std::string& type, std::vector<uint8_t>* out) {
        if (type == kUriList) {
            out->assign(uriList.begin(), uriList.end());
            return !uriList.empty();
        }
        return user::ExportType(copies, type, out);
    };
    return Display().BeginDrag(top, offer, [done](DropEffect effect) {
        done(effect == DropEffect::Copy   ? DROPEFFECT_COPY
             : effect == DropEffect::Move ? DROPEFFECT_MOVE
             : effect == DropEffect::Link ? DROPEFFECT_LINK
                                          : DROPEFFECT_NONE);
    });
}

} // namespace kn::com
