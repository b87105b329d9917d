#include "platform/gdi/SysColors.h"

#include <mutex>

#include "platform/gdi/GdiObject.h"

using namespace kn;

namespace {

constexpr int kColourCount = 31;

struct SysColourTable {
    std::mutex lock;
    COLORREF colours[kColourCount];
    std::shared_ptr<BrushObject> brushes[kColourCount];
    HBRUSH handles[kColourCount] = {};
};

SysColourTable& Table() {
    static SysColourTable* table = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        table = new SysColourTable;
        static const COLORREF defaults[kColourCount] = {
            RGB(192, 192, 192), // scroll bar
            RGB(0, 128, 128),   // desktop
            RGB(0, 0, 128),     // active caption
            RGB(128, 128, 128), // inactive caption
            RGB(192, 192, 192), // menu
            RGB(255, 255, 255), // window
            RGB(0, 0, 0),       // window frame
            RGB(0, 0, 0),       // menu text
            RGB(0, 0, 0),       // window text
            RGB(255, 255, 255), // caption text
            RGB(192, 192, 192), // active border
            RGB(192, 192, 192), // inactive border
            RGB(128, 128, 128), // application workspace
            RGB(0, 0, 128),     // highlight (selection)
            RGB(255, 255, 255), // highlight text
            RGB(192, 192, 192), // button face
            RGB(128, 128, 128), // button shadow
            RGB(128, 128, 128), // grey text
            RGB(0, 0, 0),       // button text
            RGB(192, 192, 192), // inactive caption text
            RGB(255, 255, 255), // button highlight
            RGB(0, 0, 0),       // 3-D dark shadow
            RGB(223, 223, 223), // 3-D light
            RGB(0, 0, 0),       // tooltip text
            RGB(255, 255, 225), // tooltip background
            RGB(192, 192, 192), // unused slot
            RGB(0, 0, 255),     // hot-tracked item
            RGB(16, 132, 208),  // active caption gradient
            RGB(192, 192, 192), // inactive caption gradient
            RGB(0, 0, 128),     // menu highlight
            RGB(192, 192, 192), // menu bar
        };
        for (int i = 0; i < kColourCount; ++i) {
            table->colours[i] = defaults[i];
            auto b = std::make_shared<BrushObject>();
            b->colour = defaults[i];
            b->stock = true;
            table->brushes[i] = b;
            table->handles[i] = reinterpret_cast<HBRUSH>(RegisterGdiObject(b));
        }
    });
    return *table;
}

} // namespace

DWORD GetSysColor(int index) {
    if (index < 0 || index >= kColourCount)
        return 0;
    SysColourTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.colours[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kColourCount)
        return nullptr;
    return Table().handles[index];
}

BOOL SetSysColors(int count, const INT* indices, const COLORREF* colours) {
    if (count < 0 || (count > 0 && (!indices || !colours)))
        return FALSE;
    SysColourTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (int i = 0; i < count; ++i) {
        int index = indices[i];
        if (index < 0 || index >= kColourCount)
            continue;
        t.colours[index] = colours[i] & 0x00FFFFFF;
        // The system colour brushes follow their colours.
        t.brushes[index]->colour = t.colours[index];
    }
    return TRUE;
}
