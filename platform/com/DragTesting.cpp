/*
 * Plays out drags with simulated mouse and keyboard input. DragAlong presses the button, sets
 * ContinueDrag as the modal handler and then calls DoDragDrop; the handler supplies the moves and
 * the drop or cancel from inside that call. DragFilesAlong wraps a file list in a data object and
 * takes the same path.
 */
#include "platform/com/DragTesting.h"

#include "platform/user/User.h"

namespace kn {

namespace {

// Sends just the changes between the keys held and those wanted: going from Shift to Control,
// Shift goes up first and then Control goes down.
void SetModifiers(TestDriver& driver, UINT& held, UINT wanted) {
    const struct {
        UINT bit;
        UINT key;
    } keys[] = {{TestDriver::Shift, VK_SHIFT}, {TestDriver::Control, VK_CONTROL}, {TestDriver::Alt, VK_MENU}};
    for (const auto& k : keys) {
        if ((wanted & k.bit) && !(held & k.bit))
            driver.KeyDown(k.key);
        else if (!(wanted & k.bit) && (held & k.bit))
            driver.KeyUp(k.key);
    }
    held = wanted;
}

} // namespace

void ContinueDrag(TestDriver& driver, const std::vector<DragPoint>& path, bool drop) {
    UINT held = 0;
    for (const DragPoint& p : path) {
        SetModifiers(driver, held, p.modifiers);
        driver.MouseMove(p.window, p.x, p.y);
    }
    if (drop) {
        const DragPoint last = path.empty() ? DragPoint{} : path.back();
        // With no points to follow, the button goes up where the cursor already is; without a
        // window the coordinates are screen ones.
        if (path.empty()) {
            POINT pt{};
            GetCursorPos(&pt);
            driver.MouseUp(nullptr, pt.x, pt.y);
        } else {
            driver.MouseUp(last.window, last.x, last.y);
        }
    } else {
        driver.KeyDown(VK_ESCAPE);
        driver.KeyUp(VK_ESCAPE);
    }
    // The modifiers stay down until after the release or Esc, so the drop still sees the last
    // point's keys.
    SetModifiers(driver, held, 0);
}

DWORD DragAlong(TestDriver& driver, IDataObject* data, DWORD okEffects, const std::vector<DragPoint>& path,
                bool drop) {
    if (!data || path.empty())
        return DROPEFFECT_NONE;
    driver.Skip(GetDoubleClickTime() + 1); // a press of its own, not a double click
    driver.MouseDown(path[0].window, path[0].x, path[0].y);
    std::vector<DragPoint> rest(path.begin() + 1, path.end());
    // Must be set before DoDragDrop, which blocks until the drag ends. A path of one point leaves
    // the handler an empty list.
    driver.OnModal([&driver, rest, drop](ModalLoop&) { ContinueDrag(driver, rest, drop); });
    IDropSource* source = NewDefaultDropSource();
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(data, source, okEffects, &effect);
    source->Release();
    // The button is up in any case.
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        driver.MouseUp(path.back().window, path.back().x, path.back().y);
    driver.PumpUntilIdle();
    return effect;
}

DWORD DragFilesAlong(TestDriver& driver, const std::vector<std::string>& files,
                     const std::vector<DragPoint>& path, bool drop) {
    IDataObject* data = NewGlobalDataObject(CF_HDROP, MakeFileList(files));
    if (!data)
        return DROPEFFECT_NONE;
    DWORD effect = DragAlong(driver, data, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, path, drop);
    data->Release();
    return effect;
}

} // namespace kn
