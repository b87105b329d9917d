// The document's side of playback: its engine, made on first use, and the
// rendering of a range before it plays.
#include <cstdlib>
#include <new>

#include "files/framestore/ZCFile.h"
#include "files/proxycache/Pfm.h"

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/playback/PlayPreview.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

// The document keeps ownership; callers get a plain pointer, or null when memory runs out. An
// existing engine is reset when its map no longer matches the document's range, so a document of
// frames 1 to 100 needs a map of 100 entries starting at 1.
CPlayPreview* CFrbDoc::fnGetPlay() {
    if (!m_pPlay) {
        try {
            m_pPlay = std::make_shared<CPlayPreview>(this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_pPlay->fnReset();
    } else if (m_pPlay->m_nMapFirst != m_nFirst || int(m_pPlay->m_map.size()) != m_nLast - m_nFirst + 1) {
        m_pPlay->fnReset();
    }
    return m_pPlay.get();
}

namespace {
// Drops the mouse-button and key messages queued while rendering.
void DropQueuedInput() {
    MSG msg;
    // The filter covers key down and key up; the mouse filter below starts at WM_LBUTTONDOWN, so
    // mouse moves stay queued.
    while (::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
    }
    while (::PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    }
}
} // namespace

// Prepares the shared options and renders what is lacking, but shows no frame itself. Returns 1
// once the preview files are ready.
int CFrbDoc::fnPlay(int nFirst, int nLast, int bWholeFile) {
    CPlayPreview* play = fnGetPlay();
    if (!play) {
        c32SetDLLErrInfo(nullptr, 1001, 2, 14016, 3, 1);
        return 0;
    }
    CWaitCursor wait;
    VIOSAVEINFO& o = FrbPlayOptions();
    VideoSaveSource probe;
    // Carries the caller's stream choice across fnFillSaveInfo, which is handed the same
    // structure.
    const DWORD keepStreams = o.dwStreams;
    fnFillSaveInfo(probe, o, 2);
    o.dwStreams = keepStreams;
    const bool sound = m_nBaseKind == 1 && m_pBase && m_pBase->m_pInfo && m_pBase->m_pInfo->wHasAudio;
    if (bWholeFile) {
        // With sound in the base, 0 and 2 become 3 while 1 stays 1; without sound the result is 1.
        if (o.dwStreams == 0 || o.dwStreams == 2)
            o.dwStreams = sound ? 3 : 1;
        if (!sound)
            o.dwStreams = 1;
    } else {
        o.dwStreams = 1;
        o.wWidth = WORD(m_nWidth);
        o.wHeight = WORD(m_nHeight);
        if (!FrbCodecFits(o.dwCompression, m_nWidth, m_nHeight)) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24068, m_nWidth, m_nHeight).c_str());
            return 0;
        }
    }
    o.dwHostCaps = 1;
    if (!play->fnRenderRange(nFirst, nLast, bWholeFile))
        return 0;
    // fnRenderFile limited the shared save state to one run of frames, so it is set back to the
    // whole range.
    FrbSaveVideoState().bWhole = 1;
    DropQueuedInput();
    return 1;
}

// ---- the play state in the work file --------------------------------------------------

int FrbWritePlayState(CZCFile& f, CFrbDoc& d) {
    // Zero records means that no play state was written. Otherwise the count includes the
    // whole-range record, so three segments give 4.
    d.m_wPlayRecords = 0;
    if (!d.m_nPreviewProject)
        return 1;
    CPlayPreview* play = d.fnGetPlay();
    BYTE* block = nullptr;
    int size = 0, count = 0;
    if (!play || !play->fnSaveState(&block, &size, &count, 0))
        return 0;
    const int ok = f.fnSavePreviewFileData(block, unsigned(size));
    std::free(block);
    if (ok)
        d.m_wPlayRecords = uint16_t(count + 1);
    return ok;
}

// If the stored project id is still recognised, its segments are loaded; otherwise the document is
// registered as a new project and starts with a single record.
void FrbReadPlayState(CZCFile& f, CFrbDoc& d, int nProjectId, int nRecords, const char* pszPath) {
    if (nProjectId && pfmCheckProjectID(nProjectId, pszPath)) {
        d.m_nPreviewProject = nProjectId;
        d.m_bPreviewKept = 1;
        CPlayPreview* play = d.fnGetPlay();
        BYTE* block = nullptr;
        int size = 0, count = 0;
        // Mode 1 saves nothing: it allocates a block sized for nRecords.
        if (play && play->fnSaveState(&block, &size, &count, 1, nRecords)) {
            // A block that cannot be read whole leaves the list empty.
            if (!f.fnLoadPreviewFileData(block, unsigned(size)))
                size = 0;
            // fnLoadState frees the block. The reset must follow it, because the frame map is
            // built from the loaded segments.
            play->fnLoadState(block, 1, size);
            play->fnReset();
        }
        return;
    }
    int id = 0;
    if (pfmRegProject(pszPath, &id, 0)) {
        d.m_nPreviewProject = id;
        d.m_bPreviewKept = 1;
    }
    d.m_wPlayRecords = 1;
}
