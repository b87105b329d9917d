#pragma once
// The vector program's four galleries in the production library (objects,
// styles, moving paths, envelopes), the gallery's callbacks into the
// program and the items' Properties dialogs.

#include "vector/render/CzStyle.h"
#include "gallery/core/GalleryTypes.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "platform/mfc/CString.h"

class CWnd;
class CZFolder;
class CZItem;
class CStyleItem;

// Rights of a gallery made here and of its folders.
constexpr DWORD kVxGalleryTrusty = 0x84002;
constexpr DWORD kVxFolderTrusty = 0x9FCE7;
constexpr DWORD kVxItemTypes = HW_ITEMTYPE_VX | HW_ITEMTYPE_VX1 | HW_ITEMTYPE_VX2 | HW_ITEMTYPE_VX3;

// What the callbacks ask of the main frame beside its notifications and
// playback (the views' hooks); the frame fills it in before
// InitProductionLibrary. Entries left null are skipped.
struct VxLibraryFrame {
    // The bars' popup menu at a screen point.
    void (*showBarsMenu)(int x, int y) = nullptr;
    // The production library window (the item dialogs' parent).
    CWnd* (*libraryWindow)() = nullptr;
};
VxLibraryFrame& VxLibraryFrameHooks();

// Registers the callbacks, the item types with their file filters and the
// drop formats, then opens each gallery file in the suite's data folder or
// makes it with its "Custom" folder; a file the gallery library cannot
// load is first renamed aside ("<name>.damaged", "<name>.1.damaged", ...).
// The style gallery is made current. FALSE at the first gallery that can
// be neither loaded nor made (the others stay closed).
BOOL InitProductionLibrary();
// Forgets the galleries and takes the registrations back.
void ReleaseProductionLibrary();
// The gallery of an item type (HW_ITEMTYPE_VX..VX3), 0 when not open.
unsigned long VxLibraryGallery(DWORD dwType);
// The gallery file of an item type: the data folder and its name.
CString VxLibraryGalleryPath(DWORD dwType);

int LibraryGlobalProc(unsigned long code, unsigned long a, long b, void* item);
// The item procedure: the gallery hands the item and its folder.
int LibraryItemProc(unsigned long code, unsigned long gallery, long item, void* folder);

// The Properties of an item by its folder's type; 1 for a type that is not
// ours.
int ShowItemProperties(CWnd* pParent, CZFolder* pFolder, CZItem* pItem);
int ShowObjectsItem(CWnd* pParent, CZItem* pItem);
// The style item in the style Properties dialog (Add puts a copy into the
// library); OK writes it back into the item and the style gallery. The
// dialog's result, 0 for an unreadable item, 2 without memory.
int EditStyleItem(CWnd* pParent, CZItem* pItem);
// TRUE when the active view's selection can take a style item's style.
BOOL CanApplyToSelection();
// The style on the active view's selection with all its parts, as one undo
// step of the manager in force.
BOOL ApplyItemStyle(const CzStyle& style);
int ShowMotionItem(CWnd* pParent, CZItem* pItem);
int ShowEnvelopeItem(CWnd* pParent, CZItem* pItem);
// A new style item of the dialog's style, added to the style gallery's
// current folder: 1, or 0 with the error shown.
int AddStyleFromDialog(int nCode, CStyleItem* pStyle, CWnd* pDialog);

// The item dialogs: a caption "Properties", value fields and OK.
class CVxItemDlg : public CzDialog {
public:
    CVxItemDlg(UINT nTemplate, CWnd* pParent) : CzDialog(nTemplate, pParent) {}
    void fnSetField(int nId, const CString& text);
    const CString& fnGetField(int nId) const { return m_fields[nId - kFirstField]; }
    BOOL OnInitDialog() override;

    static constexpr int kFirstField = 1621;
    CString m_fields[4];
};

class CObjectsItemDlg : public CVxItemDlg {
public:
    explicit CObjectsItemDlg(CWnd* pParent);
};
class CMotionItemDlg : public CVxItemDlg {
public:
    explicit CMotionItemDlg(CWnd* pParent);
};
class CEnvelopeItemDlg : public CVxItemDlg {
public:
    explicit CEnvelopeItemDlg(CWnd* pParent);
};
