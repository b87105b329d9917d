#pragma once
// Drag and drop through the class library: the data a drag offers
// (COleDataSource, rendered at once or when a target asks), the data a
// target looks at (COleDataObject), a window's drop target
// (COleDropTarget) and the source's side of the drag (COleDropSource),
// and CFile over an IStream of a compound file (COleStreamFile).

#include <vector>

#include "platform/com/Com.h"
#include "platform/com/DataTransfer.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CWnd.h"

// Starts OLE for the program's thread; FALSE when it cannot. The
// application's ExitInstance ends it again (AfxOleTerm).
KN_EXPORT BOOL AFXAPI AfxOleInit();
KN_EXPORT void AFXAPI AfxOleTerm();

// The drag's source: a drag starts once the mouse leaves the start
// rectangle (a button released, or pressed again, or Esc before that is no
// drag; a press held DD_DEFDRAGDELAY ms starts it anyway), the button that
// began it drops, the other button or Esc cancels.
class KN_EXPORT COleDropSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropSource)
public:
    COleDropSource();
    ~COleDropSource() override;

    virtual SCODE QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
    virtual SCODE GiveFeedback(DROPEFFECT dropEffect);
    // Waits for the drag to begin; FALSE when it never did.
    virtual BOOL OnBeginDrag(CWnd* pWnd);

    CRect m_rectStartDrag;
    BOOL m_bDragStarted = FALSE;
    DWORD m_dwButtonCancel = 0;
    DWORD m_dwButtonDrop = 0;

    IDropSource* GetInterface();

private:
    struct XDropSource;
    XDropSource* m_xDropSource;
};

// Data offered to a drag (or another consumer of IDataObject). A format is
// either cached (its medium kept, a copy handed out per request) or
// rendered when asked (OnRenderGlobalData, then OnRenderFileData into a
// memory file; a format that is never rendered is offered but gives no
// data). The object outlives the drags it takes part in.
class KN_EXPORT COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource();
    ~COleDataSource() override;

    // The source takes the block.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    void CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    void DelayRenderFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    void Empty();

    // Runs the drag; the effect the drop had (DROPEFFECT_NONE when none).
    // lpRectStartDrag in screen coordinates; null: the drag rectangle of
    // the platform around the cursor; an all-zero rectangle: no wait.
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);

    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile);
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);

    // The object's IDataObject (with a reference when bAddRef).
    LPDATAOBJECT GetDataObject(BOOL bAddRef = TRUE);

    struct Entry {
        FORMATETC format{};
        STGMEDIUM medium{}; // TYMED_NULL for a format rendered when asked
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    struct XDataObject;
    friend struct XDataObject;
    Entry* Find(const FORMATETC& fmt, bool matchTymed);
    void Add(const FORMATETC& fmt, const STGMEDIUM* medium);
    std::vector<Entry> m_entries;
    XDataObject* m_xDataObject;
};

// The data a drop target looks at.
class KN_EXPORT COleDataObject {
public:
    COleDataObject();
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
    LPDATAOBJECT Detach();
    void Release();

    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);
    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    // A block the caller owns (GlobalFree), copied from the source; null
    // when the format gives no data.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // A file over the data, which the caller deletes; null when none.
    CFile* GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

    LPDATAOBJECT m_lpDataObject = nullptr;
    LPENUMFORMATETC m_lpEnumerator = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

// A window's drop target. The virtuals get points in the window's client
// coordinates. OnDragScroll runs first at every step: near the edges of a
// window with scroll bars (nScrollInset pixels) it scrolls after
// nScrollDelay ms and then every nScrollInterval ms, answering
// DROPEFFECT_SCROLL with the effect; elsewhere it answers DROPEFFECT_NONE
// and the step goes to OnDragEnter / OnDragOver.
class KN_EXPORT COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;

    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
    // -1 (the default) lets OnDrop take the drop.
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    virtual DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point);

    HWND m_hWnd = nullptr;
    LPDATAOBJECT m_lpDataObject = nullptr;

    static int nScrollInset;
    static UINT nScrollDelay;
    static UINT nScrollInterval;

private:
    struct XDropTarget;
    friend struct XDropTarget;
    XDropTarget* m_xDropTarget;
    UINT m_nTimerID = 0xFFFF; // the scroll in progress: SB_ codes of x (low) and y (high), 0xFF none
    DWORD m_dwLastTick = 0;
    UINT m_nScrollDelay = 0;
};

// A CFile over a stream of a compound file.
class KN_EXPORT COleStreamFile : public CFile {
    DECLARE_DYNAMIC(COleStreamFile)
public:
    explicit COleStreamFile(LPSTREAM lpStream = nullptr);
    ~COleStreamFile() override;

    void Attach(LPSTREAM lpStream);
    LPSTREAM Detach();
    IStream* GetStream() const { return m_lpStream; }

    // The CFile open flags (read/write and create) become the stream's
    // mode; streams inside a storage are always opened exclusively.
    BOOL OpenStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName,
                    DWORD nOpenFlags = modeReadWrite | shareExclusive, CFileException* pError = nullptr);
    BOOL CreateStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName,
                      DWORD nOpenFlags = modeReadWrite | shareExclusive | modeCreate,
                      CFileException* pError = nullptr);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    LPSTREAM m_lpStream = nullptr;
};
