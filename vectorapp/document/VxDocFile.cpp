// The vector document's file: version 89 written (the version record, the
// header with its preview, the body in compressed blocks and the screen
// resolution the texts were sized on), versions 85 to 89 read.
//
// The body, in order: the object list, the guides, the grid, the reference
// background and the font table. Versions 85 and 86 hold it plainly after
// the header with the objects one by one (an int32 type, then the object;
// 85 has no font table), 87 holds it plainly with the list's archive form,
// 88 and 89 in blocks.

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/mfc/CCmdTarget.h"
#include "vectorapp/document/VxHelpers.h"
#include "platform/suite/z32zlib/Z32zlib.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CzvxFile.h"
#include "vector/objects/text/CFontPool.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/TextFonts.h"

// Serialize only reads this flag. While it is zero the header is stored without a preview, and a
// picked image stays in the buffer untouched.
int g_vxMakePreview = 0;

// Made on the first call and shared by all callers. Serialize empties it after copying the
// picture, so a picked preview serves one save.
CBuf& VxPreviewImageBuf() {
    static CBuf* buf = new CBuf; // lives as long as the program
    return *buf;
}

namespace {

constexpr int kModuleFile = 16003;
// Taken from the reader's class so that the pieces written here and the blocks expanded there
// cannot drift apart in size.
constexpr int kPiece = CzvxFile::kBlockSize;
constexpr int kArchiveBuffer = 4096;
constexpr DWORD kFirstVersion = 85;
// The bounds split the versions like this: 85 and 86 are below 87 and read object by object, 87
// reads the list form directly, 88 and 89 go through the blocks, and only 89 ends with a
// resolution.
constexpr DWORD kOneByOneBefore = 87;
constexpr DWORD kBlocksFrom = 88;
constexpr DWORD kResolutionFrom = 89;
constexpr DWORD kWrittenVersion = 89;

enum Function { kSerialize = 0, kWriteBody = 1, kReadBody = 2 };

// Records the error, shows it and ends the save or load.
[[noreturn]] void Fail(int nCode, int nFunction, int nPlace) {
    // The error is recorded first because ShowLastError takes its text from that record. It is
    // cleared again before the throw, and the user exception is MFC's way to stop without a second
    // message.
    c32SetDLLErrInfo(nullptr, nCode, 2, kModuleFile, nFunction, nPlace);
    ShowLastError();
    c32ResetDLLErrInfo();
    AfxThrowUserException();
}

// A new, empty file of this user's own in the temporary folder, removed
// when the holder goes unless the path was taken out of it.
class TempFile {
public:
    TempFile() = default;
    // Takes over a file that already exists. fnReadBody uses this for the expanded body, which
    // then goes away on every exit.
    explicit TempFile(const CString& path) : m_path(path) {}
    ~TempFile() { Remove(); }
    // Copying is ruled out because two holders of one path would both delete the file.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool Create() {
        char folder[MAX_PATH] = "";
        // Without a usable temporary folder the file is made in the current one.
        if (!GetTempPath(sizeof folder, folder) || folder[0] == '\0')
            std::strcpy(folder, ".");
        char name[MAX_PATH] = "";
        // The name is made by creating the file exclusively.
        if (!GetTempFileName(folder, "vxtmp", 0, name))
            return false;
        // The path is kept only after the file exists, so a holder whose Create failed has nothing
        // to delete.
        m_path = name;
        return true;
    }
    const CString& Path() const { return m_path; }
    void Remove() {
        if (!m_path.IsEmpty())
            DeleteFile(m_path);
        // Emptying the path makes a second Remove, or the destructor after one, do nothing.
        m_path.Empty();
    }

private:
    CString m_path;
};

// The status bar's progress for the length of a scope.
class Progress {
public:
    // A step count below 1 is raised to 1. With no status bar, or when it refuses to begin, m_bar
    // stays null and Step returns TRUE, so the work runs on without progress and cannot be
    // cancelled.
    Progress(UINT nText, int nSteps, BOOL bAllowAbort) {
        if (CVxStatusBar* bar = VxStatusBar())
            m_bar = bar->fnBeginProgress(VxString(nText), nSteps < 1 ? 1 : nSteps, bAllowAbort) ? bar : nullptr;
    }
    ~Progress() { End(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // FALSE once the user stopped it.
    BOOL Step(int n) { return m_bar ? m_bar->fnStepProgress(n) : TRUE; }
    // May be called early and again by the destructor; the null pointer left behind makes the
    // second call harmless to a progress begun later by someone else.
    void End() {
        if (m_bar)
            m_bar->fnEndProgress();
        m_bar = nullptr;
    }

private:
    CVxStatusBar* m_bar = nullptr;
};

// The 24-bit rows of a buffer (new[]), or null.
unsigned char* CopyRows(CBuf& image, CSize& size) {
    // Buffers other than 3 bytes per pixel, or with an empty side, give null. The size is set only
    // on success, and the caller then owns the rows and frees them with delete[].
    const HBUF32 h = image;
    int w = 0, hgt = 0, bytes = 0;
    if (!h || !buf32GetWHU(h, &w, &hgt, &bytes) || bytes != 3 || w < 1 || hgt < 1)
        return nullptr;
    // The cast comes first so that the whole product is computed in size_t; 80 x 60 pixels need
    // 14400 bytes.
    auto* pixels = new (std::nothrow) unsigned char[static_cast<size_t>(w) * hgt * 3];
    if (!pixels)
        return nullptr;
    if (!buf32GetMem(h, 0, 0, w, hgt, pixels)) {
        delete[] pixels;
        return nullptr;
    }
    size = CSize(w, hgt);
    return pixels;
}

// The body archive over a temporary file; closed or abandoned with it.
struct BodyArchive {
    CFile file;
    std::unique_ptr<CArchive> ar;
};

} // namespace

// ------------------------------------------------------------------ storing

int CVxDoc::fnMakePreview(unsigned char*& pPixels, CSize& size) {
    pPixels = nullptr;
    const double scale = ThumbnailScale(m_nFrameWidth, m_nFrameHeight);
    const int N = m_nFrameCount;
    const int frame = static_cast<int>(fnGetCurFrame());
    // The picture is drawn from this separate list, prepared from m_objs at the thumbnail scale,
    // and not from the document's own list.
    CvxObjs copy;
    int ok = 0;
    bool cancelled = false;
    {
        CWaitCursor wait;
        Progress progress(IDS_CREATE_PREVIEW, m_objs.fnGetObjNo(), TRUE);
        ok = copy.fnRenderingPrepare(&m_objs, CSized(scale, scale));
        // The single step, at the full object count, is the only place a cancel is noticed, so it
        // takes effect after the preparation and before the rendering.
        if (ok && !progress.Step(m_objs.fnGetObjNo()))
            cancelled = true;
    }
    CBuf image;
    if (ok && !cancelled) {
        ok = GetFrameBufThumb(copy, this, frame, N, image, 0);
        if (ok) {
            pPixels = CopyRows(image, size);
            ok = pPixels != nullptr;
        }
    }
    image.bufFree();
    copy.fnDeleteAll();
    // After a cancel ok is still nonzero; without this test the method would return 1 with pPixels
    // null.
    if (cancelled)
        return 0;
    if (!ok) {
        ShowLastError();
        c32ResetDLLErrInfo();
        return 0;
    }
    return 1;
}

int CVxDoc::fnWriteBody(CArchive& ar) {
    // The body is staged because the block count stands before the blocks and the length is known
    // only once everything is serialized. The holder is declared before the files, so they are
    // closed before it deletes the path.
    TempFile temp;
    if (!temp.Create())
        Fail(4010, kWriteBody, 0);
    {
        CFile out;
        if (!out.Open(temp.Path(), CFile::modeCreate | CFile::modeWrite))
            Fail(4010, kWriteBody, 1);
        CArchive body(&out, CArchive::store | CArchive::bNoFlushOnDelete, kArchiveBuffer);
        body.m_pDocument = this;
        body.m_strFileName = ar.m_strFileName;
        try {
            Progress progress(IDS_COMPRESSING, 10, FALSE);
            progress.Step(5);
            // The order of these five records is the file format: fnReadBody and
            // ReadRecordsAfterObjects take them back in the same sequence.
            body << m_objs;
            progress.Step(6);
            m_guides.Serialize(body);
            progress.Step(7);
            m_grid.Serialize(body);
            progress.Step(8);
            m_background.Serialize(body);
            progress.Step(9);
            gfnOutputFontTbl(body);
            progress.End();
            // The archive closes first, because closing it flushes its last buffered bytes into
            // the file.
            body.Close();
            out.Close();
        } catch (...) {
            // Abort closes both without throwing, so the exception that goes on to the caller is
            // the original one.
            body.Abort();
            out.Abort();
            throw;
        }
    }
    CFile in;
    if (!in.Open(temp.Path(), CFile::modeRead | CFile::shareDenyWrite))
        Fail(4010, kWriteBody, 2);
    const ULONGLONG length = in.GetLength();
    const ULONGLONG whole = length / kPiece;
    // A remainder adds one block: 150000 bytes in pieces of 64000 give whole = 2 and blocks = 3,
    // while 128000 bytes give exactly 2. An empty body would give 0.
    const LONG blocks = static_cast<LONG>(whole + (length % kPiece ? 1 : 0));
    ar << blocks;
    std::vector<BYTE> piece(kPiece), packed(kPiece);
    Progress progress(IDS_SAVING_FILE, static_cast<int>(whole), FALSE);
    for (LONG i = 0; i < blocks; ++i) {
        const UINT n = in.Read(piece.data(), kPiece);
        // Only the last piece may be short. Anything less earlier on ends the save instead of
        // writing fewer bytes than the block count promises.
        if (n == 0 || (n < static_cast<UINT>(kPiece) && i + 1 < blocks))
            AfxThrowFileException(CFileException::endOfFile, -1, temp.Path());
        // Goes in as the room available and comes back as the packed size. With room for just one
        // piece, data that deflates to more than that takes the raw branch; the leading byte, 1 or
        // 0, tells the reader which form follows.
        DWORD packedLength = kPiece;
        if (zzCompress(n, piece.data(), &packedLength, packed.data())) {
            ar << static_cast<BYTE>(1) << static_cast<LONG>(packedLength);
            ar.Write(packed.data(), packedLength);
        } else {
            ar << static_cast<BYTE>(0) << static_cast<LONG>(n);
            ar.Write(piece.data(), n);
        }
        // The progress runs over whole pieces only, so with 150000 bytes it steps to 1 and 2 and
        // the partial third piece adds none.
        if (static_cast<ULONGLONG>(i) < whole)
            progress.Step(static_cast<int>(i + 1));
    }
    progress.End();
    in.Close();
    return 1;
}

// ------------------------------------------------------------------ loading

int CALLBACK CVxDoc::fnDecompressProgress(int nStage, void* pData) {
    CVxStatusBar* bar = VxStatusBar();
    switch (nStage) {
    case 0:
        if (bar) {
            const int blocks = pData ? *static_cast<int*>(pData) : 1;
            bar->fnBeginProgress(VxString(IDS_READING_FILE), blocks < 1 ? 1 : blocks, TRUE);
        }
        return 1;
    case 1:
        // With no progress showing there is nobody to cancel, so the answer is to go on.
        if (bar && bar->fnIsProgress())
            return bar->fnStepProgress(pData ? *static_cast<int*>(pData) : 0) ? 1 : 0;
        return 1;
    default:
        if (bar) {
            bar->fnEndProgress();
            bar->fnClearMessage();
        }
        return 1;
    }
}

namespace {

// The records after the object list: guides, grid, background and, when
// the version has one, the font table (its failure is shown and ends the
// load).
void ReadRecordsAfterObjects(CArchive& ar, CVxDoc& doc, bool bFontTable, Progress* pProgress) {
    // A null progress means that the caller's own progress counts objects, where steps 6 to 9
    // would make no sense.
    if (pProgress)
        pProgress->Step(6);
    doc.m_guides.Serialize(ar);
    if (pProgress)
        pProgress->Step(7);
    doc.m_grid.Serialize(ar);
    if (pProgress)
        pProgress->Step(8);
    doc.m_background.Serialize(ar);
    if (!bFontTable)
        return;
    if (pProgress)
        pProgress->Step(9);
    // The font table is read against the object list, so the objects must already be loaded.
    if (!ReadFontTable(ar, doc.m_objs)) {
        ShowLastError();
        c32ResetDLLErrInfo();
        AfxThrowUserException();
    }
}

} // namespace

int CVxDoc::fnReadBody(CArchive& ar) {
    CzvxFile reader;
    CString path;
    // The reader expands the blocks into a file and hands back its path. Of the results, 1 goes
    // on, -1 shows the recorded error, 2 raises badSchema at once, and the rest end quietly as a
    // cancelled load.
    const int r = reader.fnDecompressRead(ar, path, fnDecompressProgress);
    if (r == -1) {
        ShowLastError();
        c32ResetDLLErrInfo();
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    }
    if (r == 2)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    if (r != 1) {
        // Cancelled, or a block that does not expand: the open fails quietly.
        c32ResetDLLErrInfo();
        m_bLoadCancelled = 1;
        AfxThrowUserException();
    }
    TempFile temp(path);
    CFile in;
    if (!in.Open(temp.Path(), CFile::modeRead | CFile::shareDenyWrite))
        Fail(4010, kReadBody, 0);
    {
        CArchive body(&in, CArchive::load | CArchive::bNoFlushOnDelete, kArchiveBuffer);
        body.m_pDocument = this;
        body.m_strFileName = ar.m_strFileName;
        Progress progress(IDS_EXPANDING_FILE, 10, FALSE);
        progress.Step(5);
        body >> m_objs;
        // The font table is always expected here: blocks begin with version 88 and the table with
        // 86.
        ReadRecordsAfterObjects(body, *this, true, &progress);
        progress.End();
        body.Abort();
    }
    in.Close();
    return 1;
}

void CVxDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CzvxHeader header;
        if (g_vxMakePreview) {
            unsigned char* pixels = nullptr;
            CSize size;
            // A picture picked in the dialog goes before a rendered one. It is freed even when its
            // rows cannot be copied, and no rendering is tried in its place.
            CBuf& picked = VxPreviewImageBuf();
            if (static_cast<HBUF32>(picked)) {
                pixels = CopyRows(picked, size);
                picked.bufFree();
                if (!pixels)
                    ShowMessageById(nullptr, IDS_NO_THUMBNAIL, MB_OK | MB_ICONEXCLAMATION, kModuleFile, kSerialize, 0);
            } else {
                // The result is not needed: after a failure or a cancel pixels stays null, and the
                // document is saved without a preview.
                fnMakePreview(pixels, size);
            }
            if (pixels) {
                // The rows are deleted here only when the header refuses them; accepted rows are
                // left to it.
                if (header.m_Preview.fnSetPreviewImage(pixels, size))
                    header.m_bPreview = 1;
                else
                    delete[] pixels;
                c32ResetDLLErrInfo();
            }
        }
        header.m_nObjects = m_objs.fnGetObjNo();
        header.m_nWidth = m_nFrameWidth;
        header.m_nHeight = m_nFrameHeight;
        header.m_dPasteboard = m_dPasteboard;
        header.m_nFrames = m_nFrameCount;
        header.m_dFrameRate = m_dFrameRate;
        header.m_strFirst = m_strSubject;
        header.m_strSecond = m_strDescription;
        // The version goes first because loading checks it before it touches the header, whose
        // meaning depends on it.
        ar << CzvxVersion() << header;
        fnWriteBody(ar);
        ar << static_cast<LONG>(m_nLogPixelsY);
        return;
    }

    CzvxVersion version;
    ar >> version;
    // A version after ours is a layout we do not know: refused like one
    // before the first.
    if (std::memcmp(version.m_Signature, CzvxVersion::zvx_Signature, sizeof version.m_Signature) != 0 ||
        version.m_dwVersion < kFirstVersion || version.m_dwVersion > kWrittenVersion)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    CzvxHeader header;
    ar >> header;
    if (header.m_nObjects < 0)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    m_nFrameWidth = header.m_nWidth;
    m_nFrameHeight = header.m_nHeight;
    m_dPasteboard = header.m_dPasteboard;
    m_nFrameCount = header.m_nFrames;
    m_dFrameRate = header.m_dFrameRate;
    m_strSubject = header.m_strFirst;
    m_strDescription = header.m_strSecond;
    const DWORD v = version.m_dwVersion;

    if (v >= kBlocksFrom) {
        fnReadBody(ar);
        if (v >= kResolutionFrom) {
            LONG stored = 0;
            ar >> stored;
            // Texts sized at the stored resolution are adapted to this screen, for example from 96
            // to 120. m_nLogPixelsY then takes the screen's value, so the next save records the
            // resolution the texts now have. Version 88 stores none, and its texts stay as read.
            AdjustTextForLogPixels(m_objs, static_cast<int>(stored), VxScreenLogPixelsY());
            c32ResetDLLErrInfo();
        }
        m_nLogPixelsY = VxScreenLogPixelsY();
        return;
    }

    const int n = header.m_nObjects;
    Progress progress(IDS_READING_FILE, n, TRUE);
    if (v < kOneByOneBefore) {
        // An object takes at least its type and its style record.
        ar.CheckAvailable(static_cast<ULONGLONG>(n), 4 + sizeof(CzStyle));
        for (int i = 0; i < n; ++i) {
            // A cancel returns normally instead of throwing. The objects read so far stay in the
            // list, and m_bLoadCancelled is what tells the caller.
            if (!progress.Step(i)) {
                progress.End();
                m_bLoadCancelled = 1;
                return;
            }
            LONG type = -1;
            ar >> type;
            std::unique_ptr<CvxObj> obj(CvxObj::fnCreateObj(type));
            if (!obj) {
                progress.End();
                AfxThrowMemoryException();
            }
            // The reading operator is chosen by the static type, so a text must be cast to reach
            // its own.
            if (type == CvxObj::OBJ_TEXT)
                ar >> static_cast<CObjText&>(*obj);
            else
                ar >> *obj;
            // Stored at the document's time then; the list starts at 0.
            if (!obj->fnGoTo(0.0, TRUE)) {
                progress.End();
                AfxThrowMemoryException();
            }
            // Ownership is released only after Add has returned; if Add throws, the pointer still
            // deletes the object.
            m_objs.Add(obj.get());
            obj.release();
        }
    } else {
        ar >> m_objs;
        // The list is read in one go, so a cancel is noticed only here, before the remaining
        // records.
        if (!progress.Step(n)) {
            progress.End();
            m_bLoadCancelled = 1;
            return;
        }
    }
    // The test is false for 85 alone, so 86 and 87 read a font table.
    ReadRecordsAfterObjects(ar, *this, v > kFirstVersion, nullptr);
    progress.End();
    m_nLogPixelsY = VxScreenLogPixelsY();
}
