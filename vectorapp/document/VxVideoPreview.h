#pragma once
// Choosing a video file with one of its frames: the video library's open
// dialog with a panel below it (template 323) that previews the frame, with
// a frame slider and the frame number; and one frame of a video file read
// into an image buffer.

#include "platform/mfc/CString.h"
#include "platform/mfc/Geometry.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vectorapp/view/VxCells.h"

class CVideoFilePreview;

// What the open dialog's panel shows, one record for the program: the
// active one belongs to the CVideoFilePreview whose dialog runs.
struct VideoPreviewState {
    CRect rcPreview;
    int bPreviewOn = 0;
    int nFrameCount = 0;
    int nSelected = 0;
    // 1 while the panel sets its own frame edit (its change notices are not
    // the user's).
    int bUpdating = 1;
    CVideoFilePreview* pOwner = nullptr;
    CString strPath;
};

// The state the panel works on.
VideoPreviewState& VxVideoPreviewState();

class CVideoFilePreview {
public:
    CVideoFilePreview();
    ~CVideoFilePreview();
    CVideoFilePreview(const CVideoFilePreview&) = delete;
    CVideoFilePreview& operator=(const CVideoFilePreview&) = delete;

    // Runs the video library's open dialog for a request that holds
    // VideoOpenHookProc and template 323 (21016 and 0 when no format reads
    // video files). The dialog's answer; on 1 the frame chosen goes to
    // *pnSelected.
    int fnGetOpenFileName(HWND hwndOwner, LPZVFILEDLG request, int* pnSelected);
    // Frame min(nFrame, count - 1) of the file as a 24-bit buffer; empty for
    // an empty path, a file or frame that cannot be read, or a file without
    // frames.
    static CBuf fnReadFrame(LPCSTR pszPath, int nFrame);

    // The panel's procedure; what it does not take goes on to the library's.
    static UINT_PTR CALLBACK VideoOpenHookProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

    CBufWndEx& fnPreviewWindow() { return m_preview; }
    const VideoPreviewState& fnState() const { return m_own; }

private:
    CBufWndEx m_preview;
    VideoPreviewState m_saved;
    VideoPreviewState m_own;
};
