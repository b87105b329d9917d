#pragma once
// Data transfer by drag and drop: data objects (what is offered, in which
// clipboard formats and media), drop sources and drop targets, and the
// modal drag loop.
//
// A window takes drops once its drop target is registered
// (RegisterDragDrop). DoDragDrop runs the drag as a modal loop on the
// calling thread: the mouse moves the drag from window to window, the
// target under it says what it would do (the drop effect), the source
// decides when the drag ends (QueryContinueDrag: the button released drops,
// Esc cancels) and shows the feedback. Shell files offered as CF_HDROP drop
// on a registered window through its drop target; on a window that only
// accepts files (DragAcceptFiles) they arrive as WM_DROPFILES.
//
// Data a drop brings in is outside data: a global block is read within its
// GlobalSize, a file list within its block.

#include <string>
#include <vector>

#include "platform/com/Storage.h"
#include "platform/com/Unknown.h"
#include "platform/user/UserTypes.h"

using CLIPFORMAT = WORD;
using SCODE = HRESULT;
using DROPEFFECT = DWORD;

// FORMATETC::dwAspect
enum tagDVASPECT : DWORD {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8,
};

// The media data travels in.
enum tagTYMED : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

typedef struct tagDVTARGETDEVICE DVTARGETDEVICE;

typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

// Drop effects.
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000u

// Results of the drag and drop calls.
#define DRAGDROP_S_DROP _HRESULT_TYPEDEF_(0x00040100L)
#define DRAGDROP_S_CANCEL _HRESULT_TYPEDEF_(0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS _HRESULT_TYPEDEF_(0x00040102L)
#define DRAGDROP_E_NOTREGISTERED _HRESULT_TYPEDEF_(0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED _HRESULT_TYPEDEF_(0x80040101L)
#define DRAGDROP_E_INVALIDHWND _HRESULT_TYPEDEF_(0x80040102L)
#define DV_E_FORMATETC _HRESULT_TYPEDEF_(0x80040064L)
#define DV_E_TYMED _HRESULT_TYPEDEF_(0x80040069L)
#define DV_E_DVASPECT _HRESULT_TYPEDEF_(0x8004006BL)
#define DV_E_LINDEX _HRESULT_TYPEDEF_(0x80040068L)
#define OLE_E_ADVISENOTSUPPORTED _HRESULT_TYPEDEF_(0x80040003L)
#define DATA_S_SAMEFORMATETC _HRESULT_TYPEDEF_(0x00040130L)

// IDataObject::EnumFormatEtc
#define DATADIR_GET 1
#define DATADIR_SET 2

// The key state of a drag: the platform's mouse key bits, and Alt.
#define MK_ALT 0x0020

// Auto-scrolling while a drag rests near a window's edge: the width of the
// edge, the wait before the first step and the time between steps.
#define DD_DEFSCROLLINSET 11
#define DD_DEFSCROLLDELAY 50
#define DD_DEFSCROLLINTERVAL 50
// How long a press may wait before it becomes a drag anyway.
#define DD_DEFDRAGDELAY 200

DEFINE_GUID(IID_IDataObject, 0x0000010E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumFORMATETC, 0x00000103, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IDropSource, 0x00000121, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IDropTarget, 0x00000122, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IEnumFORMATETC : public IUnknown {
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFORMATETC** ppenum) PURE;

protected:
    ~IEnumFORMATETC() = default;
};
using LPENUMFORMATETC = IEnumFORMATETC*;

// Advise sinks are not offered: the advise calls answer
// OLE_E_ADVISENOTSUPPORTED.
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : public IUnknown {
    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) PURE;
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium) PURE;
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc) PURE;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) PURE;
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) PURE;
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) PURE;
    STDMETHOD(DAdvise)(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) PURE;
    STDMETHOD(DUnadvise)(DWORD dwConnection) PURE;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise) PURE;

protected:
    ~IDataObject() = default;
};
using LPDATAOBJECT = IDataObject*;

struct IDropSource : public IUnknown {
    // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
    STDMETHOD(QueryContinueDrag)(BOOL fEscapePressed, DWORD grfKeyState) PURE;
    // DRAGDROP_S_USEDEFAULTCURSORS lets the loop show the effect's cursor.
    STDMETHOD(GiveFeedback)(DWORD dwEffect) PURE;

protected:
    ~IDropSource() = default;
};
using LPDROPSOURCE = IDropSource*;

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

struct IDropTarget : public IUnknown {
    // The point is in screen coordinates; *pdwEffect holds the effects the
    // source allows and receives the one the target would carry out.
    STDMETHOD(DragEnter)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;
    STDMETHOD(DragOver)(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;
    STDMETHOD(DragLeave)() PURE;
    STDMETHOD(Drop)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) PURE;

protected:
    ~IDropTarget() = default;
};
using LPDROPTARGET = IDropTarget*;

// Frees a medium: a global block (unless pUnkForRelease keeps it, which
// is released instead), a stream or a storage.
KN_EXTERN_C void ReleaseStgMedium(STGMEDIUM* pmedium);

KN_EXTERN_C HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget);
KN_EXTERN_C HRESULT RevokeDragDrop(HWND hwnd);
// DRAGDROP_S_DROP with the effect the target carried out, or
// DRAGDROP_S_CANCEL with DROPEFFECT_NONE.
KN_EXTERN_C HRESULT DoDragDrop(IDataObject* pDataObj, IDropSource* pDropSource, DWORD dwOKEffects,
                               DWORD* pdwEffect);

namespace kn {
// A data object that offers a global block of one format (a copy is handed
// out for each request); the object owns the block. For the shell's file
// lists (CF_HDROP), made with MakeFileList.
KN_EXPORT IDataObject* NewGlobalDataObject(CLIPFORMAT cfFormat, HGLOBAL hGlobal);
// A CF_HDROP block naming the files (DROPFILES and the names, each ended
// by a null, a second null after the last).
KN_EXPORT HGLOBAL MakeFileList(const std::vector<std::string>& files);
// A drop source as the shell's: the left button released drops, Esc or the
// right button cancels; default cursors.
KN_EXPORT IDropSource* NewDefaultDropSource();
} // namespace kn
