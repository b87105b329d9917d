/*
 * Carries out drag and drop with data that is rendered only when the target asks for it. A mouse
 * press offers three formats; while the drag moves, the target looks only at which formats are
 * there, and it reads the data at the drop. Both sides take their format ids from one shared set
 * and must archive the fields in the same order. Shell files come in through the same target or,
 * for a separate window, as a message.
 */
#include "platform/mfc/tests/sample/SampleDrag.h"

#include <memory>

const SampleFormats& SampleFormats::Get() {
    // Registered once, on first use. The system returns the same id for the same name in every
    // process, so a source and a target in two programs agree.
    static const SampleFormats formats{
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Kinovia Sample Record")),
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Kinovia Sample Header")),
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Kinovia Sample Promise"))};
    return formats;
}

BOOL CSampleDataSource::OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile) {
    const SampleFormats& f = SampleFormats::Get();
    if (lpFormatEtc->cfFormat != f.record && lpFormatEtc->cfFormat != f.header)
        return COleDataSource::OnRenderFileData(lpFormatEtc, pFile); // the promise: never
    ++m_nRenders;
    CArchive ar(pFile, CArchive::store, 4096);
    // The number goes first because OnDrop reads it first. A record of 4711 and "dragged clip"
    // holds both in that order, a header just the text.
    if (lpFormatEtc->cfFormat == f.record)
        ar << m_nValue;
    ar << m_strText;
    // Close flushes the archive's buffer into pFile, which must happen before the caller reads the
    // file.
    ar.Close();
    return TRUE;
}

// CDragSourceWnd

BEGIN_MESSAGE_MAP(CDragSourceWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CDragSourceWnd::OnLButtonDown(UINT, CPoint) {
    const SampleFormats& f = SampleFormats::Get();
    CSampleDataSource source;
    source.m_nValue = 4711;
    source.m_strText = "dragged clip";
    source.DelayRenderFileData(f.header);
    source.DelayRenderFileData(f.record);
    source.DelayRenderFileData(f.promise);
    ++m_drags;
    Log("drag begins");
    // This call returns only when the drag is over, so the two log entries enclose what a target
    // in this program logs.
    m_lastEffect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    Log("drag ends " + std::to_string(m_lastEffect));
}

// CSampleDropTarget

namespace {
DROPEFFECT EffectOf(DWORD dwKeyState) {
    return (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}
} // namespace

DROPEFFECT CSampleDropTarget::OnDragEnter(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint) {
    Log("enter");
    const SampleFormats& f = SampleFormats::Get();
    // The record or a list of files is enough to accept; a drag with only the header or the
    // promise is refused.
    if (!pDataObject->IsDataAvailable(f.record) && !pDataObject->IsDataAvailable(CF_HDROP))
        return DROPEFFECT_NONE;
    return EffectOf(dwKeyState);
}

DROPEFFECT CSampleDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint) {
    Log("over");
    const SampleFormats& f = SampleFormats::Get();
    if (!pDataObject->IsDataAvailable(f.record) && !pDataObject->IsDataAvailable(CF_HDROP))
        return DROPEFFECT_NONE;
    // Worked out again on each move, so pressing or releasing Ctrl during the drag switches
    // between copy and move.
    return EffectOf(dwKeyState);
}

void CSampleDropTarget::OnDragLeave(CWnd*) {
    Log("leave");
}

DROPEFFECT CSampleDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) {
    DROPEFFECT effect = COleDropTarget::OnDragScroll(pWnd, dwKeyState, point);
    if (effect & DROPEFFECT_SCROLL)
        Log("scroll area");
    return effect;
}

BOOL CSampleDropTarget::OnDrop(CWnd*, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint) {
    Log("drop " + std::to_string(dropEffect));
    const SampleFormats& f = SampleFormats::Get();
    m_files.clear();
    // Files take precedence over a record when both are offered, and the record members then keep
    // their earlier values.
    if (HGLOBAL hDrop = pDataObject->GetGlobalData(CF_HDROP)) {
        auto drop = reinterpret_cast<HDROP>(hDrop);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char name[MAX_PATH];
            DragQueryFileA(drop, i, name, sizeof(name));
            m_files.push_back(name);
        }
        // The handle from GetGlobalData belongs to the caller, so it is freed here once the names
        // are copied.
        GlobalFree(hDrop);
        return count > 0;
    }
    // Damaged data ends the drop; nothing of it is kept.
    try {
        std::unique_ptr<CFile> record(pDataObject->GetFileData(f.record));
        if (!record)
            return FALSE;
        CArchive ar(record.get(), CArchive::load, 4096);
        LONG value = 0;
        CString text;
        ar >> value >> text;
        ar.Close();
        std::unique_ptr<CFile> header(pDataObject->GetFileData(f.header));
        CString headerText;
        if (header) {
            CArchive har(header.get(), CArchive::load, 4096);
            har >> headerText;
        }
        // The members change only after both archives have been read, so an exception in the
        // header cannot leave a new number beside an old text.
        m_nValue = value;
        m_strText = text;
        m_strHeader = headerText;
    } catch (CException* e) {
        Log("damaged");
        // The library throws exceptions by pointer, and the handler that ends one must delete it.
        e->Delete();
        return FALSE;
    }
    // Being offered and giving data are noted apart, since a source can list a format and still
    // fail to render it.
    m_promiseOffered = pDataObject->IsDataAvailable(f.promise) != FALSE;
    HGLOBAL promise = pDataObject->GetGlobalData(f.promise);
    m_promiseGaveData = promise != nullptr;
    if (promise)
        GlobalFree(promise);
    return TRUE;
}

// CDropWnd

BEGIN_MESSAGE_MAP(CDropWnd, CWnd)
ON_WM_CREATE()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

int CDropWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Returning -1 from the creation handler makes the window's creation fail, so no window exists
    // without its drop target.
    return m_target.Register(this) ? 0 : -1;
}

void CDropWnd::OnVScroll(UINT nSBCode, UINT, CScrollBar*) {
    Log(nSBCode == SB_LINEDOWN ? "vscroll down" : nSBCode == SB_LINEUP ? "vscroll up" : "vscroll");
}

// CFilesWnd

BEGIN_MESSAGE_MAP(CFilesWnd, CWnd)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

void CFilesWnd::OnDropFiles(HDROP hDropInfo) {
    m_files.clear();
    UINT count = DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char name[MAX_PATH];
        DragQueryFileA(hDropInfo, i, name, sizeof(name));
        m_files.push_back(name);
    }
    DragQueryPoint(hDropInfo, &m_point);
    // DragFinish frees the drop handle, so the names and the point must be read before it.
    DragFinish(hDropInfo);
    Log("dropfiles");
}
