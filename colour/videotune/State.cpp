// The library's state, its start and end, the attribute table and the
// exported functions that open, resize and close the dialogs.

#include <cstring>

#include "colour/videotune/Monitors.h"
#include "colour/videotune/VtState.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/user/User.h"
#include "platform/user/controls/UpDown.h"

namespace {

VtState g_state;

constexpr int kTableGrowth = 10;
// 40 bytes of header and 256 entries of 4 bytes make 1064.
constexpr int kDescribeSize = 1064; // header and 256 colours

// Asks the callback for the frame size; false when it cannot tell or the
// frame has no width or no lines.
bool Describe(int* width, int* lines) {
    // s.mode and s.proc must be set before the call, since the mode decides whether the host is
    // also given a place for the frame count. The outputs are written only on success.
    VtState& s = Vt();
    BYTE buffer[kDescribeSize] = {};
    void* extra = s.mode == 2 ? static_cast<void*>(&s.frameCount) : nullptr;
    if (!s.proc || !s.proc(CALIB_DESCRIBE, buffer, extra))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, buffer, sizeof header);
    // A negative height, the mark of a top-down frame, is refused here as well.
    if (header.biWidth <= 0 || header.biHeight <= 0)
        return false;
    *width = header.biWidth;
    *lines = header.biHeight;
    return true;
}

// Closes the open dialog (CalibrateClose without going through the
// library's exported name).
int CloseDialog(INT_PTR how) {
    // A value of 1 destroys the window directly; any other sends WM_CLOSE and returns the dialog's
    // answer. Clearing open afterwards lets a new dialog be created.
    VtState& s = Vt();
    if (!s.open || !s.dialog)
        return 0;
    HWND dialog = s.dialog;
    int result;
    if (how == 1)
        result = DestroyWindow(dialog);
    else
        result = static_cast<int>(SendMessageA(dialog, WM_CLOSE, 0, 0));
    s.open = false;
    return result;
}

// On detach, reserved is null when the library is unloaded and non-null when the process ends.
BOOL Entry(HINSTANCE, DWORD reason, LPVOID reserved) {
    VtState& s = Vt();
    if (reason == DLL_PROCESS_ATTACH) {
        // Zeroed memory matters: nEnable 0 marks a slot as free. If the allocation fails the
        // capacity stays 0, and CalibrateSetAttribute allocates the table later.
        s.table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTableGrowth * sizeof(CALIBATTR));
        s.capacity = s.table ? kTableGrowth : 0;
        vtMakeDrawingObjects();
    } else if (reason == DLL_PROCESS_DETACH) {
        // Unloaded while a dialog is open: close it first. At program end the
        // window layer goes away on its own.
        if (!reserved && s.open && s.dialog)
            CloseDialog(s.mode);
        VtFreeFrame();
        if (s.table)
            GlobalFree(s.table);
        s.table = nullptr;
        s.capacity = 0;
        vtFreeDrawingObjects();
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(Entry)

VtState& Vt() {
    return g_state;
}

// Looks the module up by an address inside it, so the dialog templates are taken from this library
// and not from the program that loaded it.
HINSTANCE VtModule() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&VtModule));
}

// The mode tells whether a lock is outstanding, so it must still be the one under which the frame
// was grabbed.
void VtFreeFrame() {
    VtState& s = Vt();
    if (!s.frame)
        return;
    if (s.mode == 2)
        GlobalUnlock(s.frame); // the host handed it over locked
    GlobalFree(s.frame);
    s.frame = nullptr;
}

// Overwrites s.frame without freeing it, so the old frame has to be released first, as
// CalibrateDimChanged does.
BOOL VtGrab() {
    VtState& s = Vt();
    if (!s.proc)
        return FALSE;
    if (s.mode == 2) {
        void* pointer = nullptr;
        // The host gets a copy, so nothing it writes there changes s.position.
        int position = s.position;
        if (!s.proc(CALIB_GRAB, &pointer, &position) || !pointer)
            return FALSE;
        // Only a block of movable memory can be checked and freed.
        s.frame = GlobalHandle(pointer);
        return s.frame != nullptr;
    }
    HGLOBAL frame = nullptr;
    if (!s.proc(CALIB_GRAB, &frame, nullptr) || !frame)
        return FALSE;
    s.frame = frame;
    return TRUE;
}

// When vtFrameRow refuses the frame the result is null but the block stays locked, so VtUnlockRow
// is due after a null row too. Without a frame that call does nothing.
const BYTE* VtLockRow(const BITMAPINFOHEADER** header) {
    VtState& s = Vt();
    if (header)
        *header = nullptr;
    if (!s.frame)
        return nullptr;
    const SIZE_T size = GlobalSize(s.frame);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(s.frame));
    if (!h)
        return nullptr;
    const BYTE* row = vtFrameRow(h, size, s.width, s.lines, s.line);
    if (header && row)
        *header = h;
    return row;
}

void VtUnlockRow() {
    VtState& s = Vt();
    if (s.frame)
        GlobalUnlock(s.frame);
}

HWND VCCalibrateCreate(HWND parent, CALIBRATEGRABPROC proc) {
    if (!proc)
        return nullptr;
    VtState& s = Vt();
    if (s.open && s.dialog && s.mode == 1) {
        // The dialog that is open keeps its frame description.
        int width = 0, lines = 0;
        s.proc = proc;
        if (!Describe(&width, &lines))
            return nullptr;
        SetWindowPos(s.dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(s.dialog);
        return s.dialog;
    }
    if (s.open)
        return nullptr; // the adjustment dialog is running
    s.proc = proc;
    s.mode = 1;
    int width = 0, lines = 0;
    if (!Describe(&width, &lines))
        return nullptr;
    s.width = width;
    s.lines = lines;
    // The line chosen in an earlier dialog is kept if the new frame still has it.
    if (s.line >= lines)
        s.line = 0;
    HWND dialog = CreateDialogParamA(VtModule(), "VC_CALIBRATE", parent, VtCaptureProc, 0);
    if (dialog)
        s.open = true;
    return dialog;
}

int VECalibrateCreate(HWND parent, CALIBRATEGRABPROC proc, LPCALIBATTR attr) {
    if (!proc || !attr)
        return 0;
    VtState& s = Vt();
    if (s.open)
        return 0;
    s.proc = proc;
    s.mode = 2;
    int width = 0, lines = 0;
    s.frameCount = 0;
    if (!Describe(&width, &lines))
        return 0;
    s.width = width;
    s.lines = lines;
    if (s.line >= lines)
        s.line = 0;
    // The dialog edits this copy; the caller's record changes only after IDOK.
    s.working = *attr;
    s.position = 0;
    coolRegisterClasses();
    // Set before the call, because DialogBoxParamA returns only when the dialog has ended and
    // CalibrateClose must work meanwhile.
    s.open = true;
    const INT_PTR result = DialogBoxParamA(VtModule(), "VE_CALIBRATE", parent, VtAdjustProc, 0);
    s.open = false;
    s.dialog = nullptr;
    if (result == IDOK)
        *attr = s.working;
    return static_cast<int>(result);
}

void CalibrateDimChanged() {
    VtState& s = Vt();
    int width = 0, lines = 0;
    if (!Describe(&width, &lines) || (width == s.width && lines == s.lines))
        return;
    s.width = width;
    s.lines = lines;
    s.line = 0;
    if (s.dialog && IsWindow(s.dialog)) {
        HWND spin = GetDlgItem(s.dialog, IDC_VT_LINESPIN);
        SendMessageA(spin, UDM_SETRANGE32, 0, lines - 1);
        SendMessageA(spin, UDM_SETPOS32, 0, 0);
        // The marker is erased while its old position is still stored; moving it first would leave
        // the old mark behind.
        VtDrawMarker(s.dialog, true);
        s.marker.y = s.thumb.top;
    }
    VtFreeFrame();
    s.proc(CALIB_BEGIN, nullptr, nullptr);
    // If the grab fails the frame stays null and no row is found for the repaint. The host gets
    // its end code either way.
    VtGrab();
    s.proc(CALIB_END, nullptr, nullptr);
    if (s.dialog && IsWindow(s.dialog))
        VtRepaint(s.dialog, s.thumb);
}

int CalibrateClose(INT_PTR how) {
    return CloseDialog(how);
}

int CalibrateSetAttribute(const CALIBATTR* attr) {
    VtState& s = Vt();
    if (!attr)
        return 0;
    auto* slots = s.table ? static_cast<CALIBATTR*>(GlobalLock(s.table)) : nullptr;
    int free = -1;
    for (int i = 0; slots && i < s.capacity; ++i)
        if (slots[i].nEnable == 0) {
            free = i;
            break;
        }
    if (slots)
        GlobalUnlock(s.table);
    // No free slot: the table grows by ten. The eleventh record raises the capacity from 10 to 20,
    // takes index 10 and gets handle 11.
    if (free < 0) {
        const int capacity = s.capacity + kTableGrowth;
        HGLOBAL grown = s.table ? GlobalReAlloc(s.table, capacity * sizeof(CALIBATTR), GMEM_MOVEABLE)
                                : GlobalAlloc(GMEM_MOVEABLE, capacity * sizeof(CALIBATTR));
        // A failed reallocation leaves the old block valid, so s.table is replaced only on
        // success.
        if (!grown)
            return 0;
        s.table = grown;
        auto* all = static_cast<CALIBATTR*>(GlobalLock(s.table));
        if (!all)
            return 0;
        // The added part holds arbitrary bytes and must be zeroed to count as free slots.
        std::memset(all + s.capacity, 0, kTableGrowth * sizeof(CALIBATTR));
        GlobalUnlock(s.table);
        free = s.capacity;
        s.capacity = capacity;
    }
    slots = static_cast<CALIBATTR*>(GlobalLock(s.table));
    if (!slots)
        return 0;
    slots[free] = *attr;
    // nEnable is also the in-use mark, so it is set whatever the caller passed; with 0 the slot
    // would be handed out again.
    slots[free].nEnable = 1;
    GlobalUnlock(s.table);
    // Handles are index plus one, which leaves 0 for failure.
    return free + 1;
}

int CalibrateGetAttribute(int handle, LPCALIBATTR attr) {
    VtState& s = Vt();
    if (handle <= 0 || handle > s.capacity || !attr || !s.table)
        return 0;
    auto* slots = static_cast<CALIBATTR*>(GlobalLock(s.table));
    if (!slots)
        return 0;
    *attr = slots[handle - 1];
    GlobalUnlock(s.table);
    return 1;
}

// Clears only the in-use mark. The other fields stay, the table does not shrink, and freeing a
// slot that is already free also returns 1.
int CalibrateFreeAttribute(int handle) {
    VtState& s = Vt();
    if (handle <= 0 || handle > s.capacity || !s.table)
        return 0;
    auto* slots = static_cast<CALIBATTR*>(GlobalLock(s.table));
    if (!slots)
        return 0;
    slots[handle - 1].nEnable = 0;
    GlobalUnlock(s.table);
    return 1;
}
