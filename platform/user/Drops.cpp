// Dropped files.

#include "platform/user/Drops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/display/UriList.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

namespace {

// The file list of a drop block, checked against the block's size.
bool Files(HDROP drop, std::vector<std::string>* files, DROPFILES* header) {
    // Returns false for a null handle, a block too small for the header, a list offset outside the
    // block, or wide names. Names read before a failure stay in files, so callers must look at the
    // result first.
    HGLOBAL mem = reinterpret_cast<HGLOBAL>(drop);
    SIZE_T size = mem ? GlobalSize(mem) : 0;
    if (size < sizeof(DROPFILES))
        return false;
    const auto* p = static_cast<const char*>(GlobalLock(mem));
    if (!p)
        return false;
    memcpy(header, p, sizeof(DROPFILES));
    bool ok = header->pFiles >= sizeof(DROPFILES) && header->pFiles < size && !header->fWide;
    if (ok) {
        SIZE_T at = header->pFiles;
        // An empty name ends the list, and so does the exact end of the block.
        while (at < size && p[at]) {
            size_t len = strnlen(p + at, size - at);
            if (at + len >= size) { // a name running off the end of the block
                ok = false;
                break;
            }
            files->emplace_back(p + at, len);
            at += len + 1;
        }
    }
    GlobalUnlock(mem);
    return ok;
}

} // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (!IsWindow(hwnd))
        return;
    LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
    // Only the one style bit changes; the other extended styles are written back as read.
    SetWindowLongA(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
    std::vector<std::string> files;
    DROPFILES header{};
    if (!Files(drop, &files, &header))
        return 0;
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(files.size());
    if (index >= files.size())
        return 0;
    const std::string& name = files[index];
    if (!file)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // One byte is kept for the terminator: a 10-character name in a buffer of 5 gives 4 characters
    // and returns 4. The check for size 0 above keeps size - 1 from wrapping around.
    size_t n = std::min<size_t>(name.size(), size - 1);
    memcpy(file, name.data(), n);
    file[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
    std::vector<std::string> files;
    DROPFILES header{};
    if (!point || !Files(drop, &files, &header))
        return FALSE;
    *point = header.pt;
    // The point is filled in even when the result is FALSE for a drop on the non-client area.
    return header.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) {
    if (drop)
        GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

namespace kn {

HWND DropTargetAt(POINT screen) {
    HWND target = WindowFromPoint(screen);
    // Climbs through child windows only. For a top-level window GetParent may give its owner,
    // which doesn't lie under the point as an ancestor.
    while (target && !(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLongA(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    return target;
}

bool DropFilesAt(POINT screen, const std::vector<std::string>& files) {
    HWND target = DropTargetAt(screen);
    if (!target)
        return false;
    // The extra byte is the empty name that closes the list; GMEM_ZEROINIT has already set it to
    // 0. Files "a.txt" and "b" need 6 + 2 + 1 = 9 bytes after the header.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& f : files)
        bytes += f.size() + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!mem)
        return false;
    auto* p = static_cast<char*>(GlobalLock(mem));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    POINT client = screen;
    ScreenToClient(target, &client);
    RECT rc;
    GetClientRect(target, &rc);
    // Outside the client rectangle means the drop hit the border or caption, or a window's area
    // beyond its accepting ancestor's client part.
    header.fNC = PtInRect(&rc, client) ? FALSE : TRUE;
    header.pt = client;
    memcpy(p, &header, sizeof(header));
    size_t at = sizeof(DROPFILES);
    for (const std::string& f : files) {
        memcpy(p + at, f.c_str(), f.size() + 1);
        at += f.size() + 1;
    }
    GlobalUnlock(mem);
    // Once posted, the block belongs to the receiver, which frees it with DragFinish. If posting
    // fails, it is still owned here and freed at once.
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0)) {
        GlobalFree(mem);
        return false;
    }
    return true;
}

DropEffect DragDataOut(HWND source, const DisplayOffer& offer) {
    user::Window* w = user::Get(source);
    if (!w)
        return DropEffect::Refused;
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<DropEffect> effect{DropEffect::Refused};
    };
    // Shared with the callback, which holds its own references to the outcome and the queue, so
    // both stay valid however late it is released.
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<user::MessageQueue> queue = user::CurrentQueue();
    HWND top = user::TopLevelOf(w)->hwnd;
    if (!Display().BeginDrag(top, offer, [outcome, queue](DropEffect e) {
            // The effect is stored before done is set, so the loop below can't see a finished drag
            // with an old effect.
            outcome->effect = e;
            outcome->done = true;
            user::Wake(*queue);
        }))
        return DropEffect::Refused;
    // The drop target may be a window of this thread: what is sent here is
    // handled while the drag goes on.
    while (!outcome->done) {
        // Runs before the queue's mutex is taken, since handlers may need the queue themselves.
        user::ProcessSentMessages(*queue);
        std::unique_lock<std::mutex> lock(queue->mutex);
        // Wakes for the end of the drag or a newly sent message, and after 50 ms at the latest
        // checks both again.
        queue->wake.wait_for(lock, std::chrono::milliseconds(50),
                             [&] { return outcome->done.load() || !queue->sent.empty(); });
    }
    // The release that ended the drag belonged to it.
    user::UserState& s = user::State();
    // Clears the high bit, which means the button is down, and keeps the low toggle bit. Otherwise
    // this program would go on seeing the button as held.
    s.asyncKeys[VK_LBUTTON] &= static_cast<BYTE>(~0x80);
    queue->keyState[VK_LBUTTON] &= static_cast<BYTE>(~0x80);
    if (GetCapture())
        ReleaseCapture();
    return outcome->effect;
}

DropEffect DragFilesOut(HWND source, const std::vector<std::string>& files) {
    DisplayOffer offer;
    offer.types = {"text/uri-list"};
    std::string list;
    for (const std::string& f : files)
        list += FileUri(f) + "\r\n";
    // The list is captured by value, so the data doesn't depend on this function's locals. The
    // requested type is ignored because just one is offered.
    offer.provide = [list](const std::string&, std::vector<uint8_t>* data) {
        data->assign(list.begin(), list.end());
        return true;
    };
    return DragDataOut(source, offer);
}

} // namespace kn
