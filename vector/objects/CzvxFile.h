#pragma once
// The vector document file as far as the object library reads it, and a
// reader that takes out a document's header and object list without the
// vector program, so that a document can be inspected or its frames
// rendered.
//
// The file (little-endian; strings in the class library's archive form):
//   0   4  "ZLVX"
//   4   4  version, 85 to 89 (89 is written)
//   8   4  72
//   12  4  header: number of objects
//   16  4  header: frame width in pixels
//   20  4  header: frame height in pixels
//   24  8  header: pasteboard factor (double)
//   32  4  header: number of frames
//   36  8  header: frame rate (double)
//   44     header: two strings (the vector program writes both empty)
//   ..  4  header: preview flag; with it, the preview: int32 width, int32
//          height (at most 80 x 60), width x height pixels of 3 bytes
//   ..     the body: from version 88 an int32 block count and blocks of a
//          flag byte (1 deflated, 0 stored), an int32 length and that many
//          bytes, each holding or inflating to at most 64000 bytes of the
//          body (version 89 adds an int32 after the blocks); before 88 the
//          body itself. The body starts with the object list: the list's
//          archive form in versions 87 to 89, and in 85 and 86 the header's
//          number of objects, each an int32 object type followed by the
//          object's full record. What follows the list is the program's.
//
// Errors go to the suite's error record, module 19339: 4535 (0, 0) not a
// readable document, 4010 (0, 1) the body's temporary file cannot be
// opened, 4020 (0, 2) the file, its body or an object cannot be read; 4010
// (1, 0) and (1, 1) no temporary file name or file; 4020 (2, 0) and (2, 1)
// for the header alone; 3200 (3, 0) a preview without pixels or larger than
// 80 x 60; 1001 (4, 0) no memory for preview pixels.

#include "platform/mfc/CString.h"
#include "platform/mfc/Geometry.h"
#include "vector/objects/CvxObjs.h"

class CArchive;

// Called while a compressed body is copied out: stage 0 with a pointer to
// the block count (which the callback may change), stage 1 with a pointer
// to the index of the block about to be read, stage 2 with null at the end.
// -1 or 0 cancels.
typedef int(CALLBACK* FILEPROGRESSPROC)(int nStage, void* pData);

// The version block: signature, version, 72.
class KN_EXPORT CzvxVersion {
public:
    CzvxVersion();

    // The signature, 85 <= version <= zvx_dwVersion (unsigned) and 72.
    BOOL fnCheckVersion() const;

    static const BYTE zvx_Signature[4];
    static const DWORD zvx_dwVersion;

    BYTE m_Signature[4];
    DWORD m_dwVersion;
    DWORD m_dwReserved;
};
static_assert(sizeof(CzvxVersion) == 12, "the version block is 12 bytes");

// Writing always stores zvx_Signature, zvx_dwVersion and 72.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzvxVersion& version);
KN_EXPORT CArchive& operator>>(CArchive& ar, CzvxVersion& version);

// Largest preview the document keeps.
constexpr int ZVX_PREVIEW_MAX_WIDTH = 80;
constexpr int ZVX_PREVIEW_MAX_HEIGHT = 60;

// The preview image: 24-bit pixels, rows back to back, owned by the preview
// (allocated with new[]), and a buffer made from them on first demand.
class KN_EXPORT CzvxPreview {
public:
    CzvxPreview();
    CzvxPreview(const CzvxPreview& other);
    CzvxPreview& operator=(const CzvxPreview& other);
    ~CzvxPreview();

    // Takes the block (new[]) of size.cx x size.cy x 3 bytes, 1 x 1 to
    // 80 x 60 pixels; the old block and buffer are freed. FALSE (3200)
    // otherwise, the block staying the caller's.
    BOOL fnSetPreviewImage(unsigned char* pPixels, CSize size);
    // The pixels; the memory exception when there are none.
    unsigned char* fnGetPreviewImage() const;
    // The pixels as a 24-bit buffer the preview keeps; null on failure.
    CBuf* fnGetPreviewBuf();
    CSize fnGetSize() const { return CSize(m_nWidth, m_nHeight); }

    int m_nWidth;
    int m_nHeight;
    unsigned char* m_pPixels;
    CBuf m_Buf;

private:
    void Free();
};

// int32 width, int32 height, the pixels. Reading refuses a width or height
// below 1 and a preview larger than 80 x 60 (the archive's bad-schema
// exception) before anything is allocated.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzvxPreview& preview);
KN_EXPORT CArchive& operator>>(CArchive& ar, CzvxPreview& preview);

// The document header. Copies hold copies of the preview.
class KN_EXPORT CzvxHeader {
public:
    CzvxHeader();
    CzvxHeader(const CzvxHeader& other) = default;
    CzvxHeader& operator=(const CzvxHeader& other) = default;
    virtual ~CzvxHeader() = default;

    int m_nWidth;
    int m_nHeight;
    double m_dPasteboard;
    int m_nFrames;
    double m_dFrameRate;
    int m_nObjects;
    CString m_strFirst;
    CString m_strSecond;
    int m_bPreview;
    CzvxPreview m_Preview;
};

// The fields in the order of the file; the preview only with its flag.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzvxHeader& header);
KN_EXPORT CArchive& operator>>(CArchive& ar, CzvxHeader& header);

class KN_EXPORT CzvxFile {
public:
    CzvxFile();
    // Deletes the objects read.
    virtual ~CzvxFile();
    CzvxFile(const CzvxFile&) = delete;
    CzvxFile& operator=(const CzvxFile&) = delete;

    // Version, header and object list of a document; the objects held
    // before are deleted first. The objects come back at time 0, unselected
    // and visible, with their groups.
    BOOL fnReadFile(const char* pszPath);
    // Version and header only; the object list is left alone.
    BOOL fnReadHeader(const char* pszPath);
    // Copies the compressed body from ar into a new temporary file (prefix
    // "vxtmp" in the temporary folder), whose path goes to tempPath: 1 done,
    // 2 no blocks, 0 a block that is too long or does not inflate, -1 no
    // temporary file, or the callback's cancelling answer. The file is
    // deleted on every result but 1 (also when ar raises an exception,
    // which passes on); the caller deletes it after 1.
    int fnDecompressRead(CArchive& ar, CString& tempPath, FILEPROGRESSPROC progress);

    // Frame or mask n of N of the list at the header's frame size.
    int fnGetFrame(CBuf& image, int n, int N, int nType);
    int fnGetMask(CBuf& mask, int n, int N, int nType);

    const CzvxVersion& fnGetVersion() const { return m_Version; }
    CzvxHeader& fnGetHeader() { return m_Header; }
    CvxObjs& fnGetObjs() { return m_Objs; }

    // Largest body block, stored or inflated.
    static constexpr int kBlockSize = 64000;

protected:
    CzvxVersion m_Version;
    CzvxHeader m_Header;
    CvxObjs m_Objs;

private:
    // The version block and, when it is one of ours, the header.
    bool ReadVersionAndHeader(CArchive& ar, const char* pszPath);
    // The objects of versions 85 and 86, one type and full record each.
    void ReadObjectsOneByOne(CArchive& ar);
};
