#pragma once
// Files dropped on windows: a window that accepts files gets WM_DROPFILES
// with a drop handle naming the files and the point of the drop.

#include <string>
#include <vector>

#include "platform/display/Display.h"
#include "platform/user/UserTypes.h"

typedef struct _DROPFILES {
    DWORD pFiles; // offset of the file list from the start of the block
    POINT pt;
    BOOL fNC;
    BOOL fWide;
} DROPFILES, *LPDROPFILES;

KN_EXPORT void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFFFFFF the number of files; with a null buffer the length
// of a name; otherwise copies the name (cut to the buffer) and returns its
// length. 0 for a bad handle or index.
KN_EXPORT UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR file, UINT size) {
    return DragQueryFileA(drop, index, file, size);
}
// The drop point in the client coordinates of the window dropped on; FALSE
// when the drop was on its non-client area.
KN_EXPORT BOOL DragQueryPoint(HDROP drop, LPPOINT point);
KN_EXPORT void DragFinish(HDROP drop);

namespace kn {
// The window that takes files dropped at a screen point: the window there or
// its nearest ancestor that accepts files; null when none does.
KN_EXPORT HWND DropTargetAt(POINT screen);
// Drops files at a screen point as the display would: the window there, or
// the nearest ancestor that accepts files, is posted WM_DROPFILES. False
// when no window there accepts files.
KN_EXPORT bool DropFilesAt(POINT screen, const std::vector<std::string>& files);

// Drags data out of a window to other programs while the left button is
// held: returns with what the drop target did, handling the messages sent
// to this thread meanwhile. Refused at once when no drag can start (the
// headless display has no other programs to drop on).
KN_EXPORT DropEffect DragDataOut(HWND source, const DisplayOffer& offer);
// The same with files, offered as a text/uri-list.
KN_EXPORT DropEffect DragFilesOut(HWND source, const std::vector<std::string>& files);

// Data other programs drag over this program's windows through the display
// (besides files for windows that accept them): the drag and drop layer
// installs the handler and marks the windows that have a drop target.
// Every call comes on the thread of the top-level window concerned; the
// data is read through the display's ReadDragData meanwhile.
class ForeignDragHandler {
public:
    virtual ~ForeignDragHandler() = default;
    // What a drop at the point would do with data of these types.
    virtual DropEffect Over(HWND top, POINT screen, const std::vector<std::string>& types) = 0;
    virtual void Leave(HWND top) = 0;
    // Takes the drop at the point; what it did.
    virtual DropEffect Drop(HWND top, POINT screen) = 0;
};
KN_EXPORT void SetForeignDragHandler(ForeignDragHandler* handler);
KN_EXPORT void SetTakesDataDrags(HWND hwnd, bool takes);
} // namespace kn
