/*
 * Flushes the pending painting of a window's root, then copies the window's rectangle out of the
 * surface that root keeps, and can write the copy to disk as a PNG.
 */
#include "platform/user/Snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/display/Display.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"

namespace kn {

Surface SnapshotWindow(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    user::Window* w = user::Get(window);
    user::Window* t = user::Get(top);
    // The pixels are read from the root's surface, even for a child window, so a root without one
    // leaves nothing to copy.
    if (!w || !t || !t->surface)
        return Surface();
    POINT o = user::WindowOriginInSurface(w);
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    Surface out(width > 0 ? width : 0, height > 0 ? height : 0, 0);
    const Surface& s = *t->surface;
    // Pixels that fall outside the root's surface are skipped and keep the fill given at
    // construction: with o.x at -5, columns 0 to 4 stay untouched.
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            if (s.Contains(o.x + x, o.y + y))
                out.SetPixel(x, y, s.Pixel(o.x + x, o.y + y));
    return out;
}

bool SaveWindowSnapshot(HWND window, const std::string& path) {
    Surface s = SnapshotWindow(window);
    if (s.Width() == 0 || !SavePng(s, path))
        return false;
    std::printf("snapshot: %s\n", path.c_str());
    std::fflush(stdout);
    if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"); dir && *dir) {
        // Errors of this extra copy end up in ec and do not change the result, since the file at
        // path is already written.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::path copy = std::filesystem::path(dir) / std::filesystem::path(path).filename();
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    }
    return true;
}

} // namespace kn
