#pragma once
// Create Video File: every frame of a document rendered and pulled by the
// video file library into the format chosen in its save dialog.

#include <functional>
#include <memory>

#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/objects/CvxObjs.h"

class CVxDoc;
class CVxStatusBar;
class CZItem;

// A packed bitmap in locked movable memory, made once and reused for every
// frame of its size and depth.
class CVxDib {
public:
    CVxDib() = default;
    ~CVxDib() { Free(); }
    CVxDib(const CVxDib&) = delete;
    CVxDib& operator=(const CVxDib&) = delete;

    // The 24-bit buffer as a bottom-up BGR bitmap, or the 8-bit mask as a
    // bitmap with a grey palette; null on failure.
    BITMAPINFOHEADER* FromBuf(HBUF32 image);
    BITMAPINFOHEADER* Header() const { return m_pHeader; }
    // Hands the locked block over (the receiver frees it); null without one.
    void* Detach() {
        void* p = m_pHeader;
        m_hMem = nullptr;
        m_pHeader = nullptr;
        return p;
    }
    void Free();

private:
    BITMAPINFOHEADER* Make(int w, int h, int bits);
    HGLOBAL m_hMem = nullptr;
    BITMAPINFOHEADER* m_pHeader = nullptr;
};

// One run of the command: what the host callback needs.
struct VxVideoHost {
    VIOSAVEINFO* pInfo = nullptr;
    CVxDoc* pDoc = nullptr;
    CVxStatusBar* pBar = nullptr;
    int nDelivered = 0;
    CVxDib frame;
    CVxDib alpha;
    bool bHaveFrame = false;
    bool bHaveAlpha = false;
    CvxObjs copy;
    bool bPreviewScale = false;
    double dPreviewScale = 1.0;
    bool bResized = false;
    bool bFailed = false;
    int nFrameType = 0;
    // Frames rendered so far (a still project renders one).
    int nRenders = 0;
    // The preview picked in Select Preview Image (locked movable memory),
    // freed with the host.
    BITMAPINFOHEADER* pPicked = nullptr;
    // The document's production-library item, made when the run needs it;
    // deleted with the host unless the library took it.
    CZItem* pLibraryItem = nullptr;

    ~VxVideoHost();
    // Frame index of pInfo->dwFrames into the frame image (at the output
    // size); 1, 0 on failure.
    int RenderFrame(int index);
    int RenderAlpha(int index);
    // The copy brought to full size when it is at the preview scale.
    int ToFullSize();
    // The copy prepared at the preview scale when it is not.
    int ToPreviewScale();
};

// The host callback of zVideoSaveVideo; the record's host context field
// (dwReserved360's place) is not used: the run is found through the
// program-wide pointer while it lasts.
int CALLBACK VxSaveVideoProc(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                             void** out2);
// The program's page of the save dialog's Options (template 332): the frame
// type and Play after creating, kept in the settings by OK or Apply.
int CALLBACK VxFillOptionsPage(LPPROPSHEETPAGEA page, LPVIOSAVEINFO info);
// The save dialog's callback.
int CALLBACK VxSaveDlgHook(HWND dialog, void* record, int nRequest, INT_PTR* inout);
// 1 when the path can be written; else 4021 (an existing file that cannot
// be opened for writing) or 4022 (a folder that cannot take a new file) is
// recorded with module 16002 and 0 returned.
int VxCheckWritable(LPCSTR pszPath);
// The save record of the document's video before the dialog: its frame
// size, rate and count, 24-bit frames with alpha offered, no codec asked
// for, and what was written kept when a save stops.
void VxFillSaveRecord(const CVxDoc& doc, VIOSAVEINFO& save);
// The command: the save dialog over the installed formats, then every
// frame through the chosen one, and the file played when the settings ask
// for it. 1 when a file was written.
int VxCreateVideo(CVxDoc& doc);
// The number of formats the started video file library offers
// (zVideoGetFileFmtNum); tests replace it.
std::function<int()>& VxVideoFormatCount();
// The player window of the last play after creating, or null.
HWND VxLastVideoPlayer();
// Makes the player window of a play after creating (owner, style, file);
// tests replace it.
std::function<HWND(HWND, DWORD, LPCSTR)>& VxVideoPlayerMaker();
// The folder the save dialog offers for the library entry: the library's
// root and the remembered sub-folder while that exists (else the root, and
// the sub-folder is forgotten).
void VxVideoLibraryFolder(char* buffer, size_t size);
// The size of the record's library folder buffer.
constexpr size_t kVideoLibraryFolderSize = 4096;
// The written file (the record's name and description) as a video item of
// the production library under the remembered sub-folder: the host's item
// or a new one with the document's 80 x 60 thumbnail, the file's name for
// the placeholder "&f". False, the error recorded, when it cannot go in.
bool VxAddVideoToLibrary(VxVideoHost& host, const VIOSAVEINFO& save);
// The save dialog's Library button: the sub-folder picked in the library's
// Add To Library dialog (over the host's item, made when missing) is
// remembered and offered with the library's root, and the file is to go in;
// the item's description, when it has one, becomes the dialog's. A failure
// shows the last error.
void VxPickVideoLibraryFolder(VxVideoHost& host, HWND dialog);
// The run in progress, or null.
VxVideoHost* VxCurrentVideoHost();
// True while a video is being written from the document: it can be neither
// closed nor asked to be saved.
bool VxIsWritingVideo(const CVxDoc* pDoc);
// Makes a host the run in progress for its lifetime; the files message 4
// named are removed at its end.
class VxVideoRun {
public:
    explicit VxVideoRun(VxVideoHost* host);
    ~VxVideoRun();
    VxVideoRun(const VxVideoRun&) = delete;
    VxVideoRun& operator=(const VxVideoRun&) = delete;
};
