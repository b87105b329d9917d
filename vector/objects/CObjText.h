#pragma once
// A text object: a vector object whose paths are the glyph outlines of a
// laid-out text (CzText). The outlines are rebuilt from the text whenever it
// changes, so every transformation applied to the object (moves, matrices,
// envelopes, four-corner distortions, keys made permanent) is kept in a
// command list and replayed, oldest first, on the fresh outlines of each
// relink. Everything else a vector object does applies through its virtual
// members.
//
// Commands: type 1 an envelope's memory block (CzEnvelope::fnEnvelopeToMem),
// 2 a distortion (tagDSXFORMSTORED, 112 bytes), any other type a CMatrix3 of
// 72 bytes (3 to 5 the program's transforms, 6 a move, 7 a key). Matrices in
// a row are multiplied before an envelope or a distortion is applied.
//
// Paths: after a relink the graphic object holds the characters' outlines
// by pointer (the characters own them); after a copy or a read, and after an
// edit through this object, it holds paths of its own (the previous
// outlines) until the next relink. An edit made on the text directly
// (fnGetText) must be followed by a relink before the object is drawn.
//
// Records: the document record (Serialize) is the vector object's, then the
// text record (CzText.h), DWORD stored flag, the base point (two doubles)
// and the command list: DWORD count, then per command DWORD type, DWORD size
// and the data. The full record (operator<<, >>) is the vector object's full
// record followed by the same. Reading refuses, with the archive's
// bad-schema exception, a count larger than the bytes left allow, a size
// larger than what remains, a distortion other than 112 bytes, a matrix
// other than 72 and an envelope block that does not read as one.
//
// Errors go to the suite's error record, module 19335: 1001 with function 4
// (the command pool cannot grow), 5 (a command's copy), 6 (an envelope while
// replaying), 7 (a matrix command's copy), 8 (a distortion's copy).

#include <memory>
#include <vector>

#include "vector/objects/CvxObj.h"
#include "vector/objects/text/CzText.h"
#include "vector/paths/objects/CzEnvelope.h"

// A distortion as a command stores it; the orientation matrix and the
// callback are pointers in memory, stored as 0 and set again when the
// command is replayed.
struct tagDSXFORMSTORED {
    tagDRECT rcBound;
    tagDPOINT dptCorner[4];
    INT nReserved;
    DWORD dwMatrix;
    DWORD dwCallback;
    DWORD dwPadding;
};
static_assert(sizeof(tagDSXFORMSTORED) == 112, "a stored distortion is 112 bytes");
static_assert(offsetof(tagDSXFORMSTORED, dptCorner) == 32 && offsetof(tagDSXFORMSTORED, nReserved) == 96 &&
                  offsetof(tagDSXFORMSTORED, dwMatrix) == 100 &&
                  offsetof(tagDSXFORMSTORED, dwCallback) == 104,
              "the stored distortion's fields");

// One command: its type, its data and the data's size; the data is owned.
class KN_EXPORT CzTextCmd {
public:
    CzTextCmd() = default;
    virtual ~CzTextCmd() { delete[] m_pData; }
    CzTextCmd(const CzTextCmd&) = delete;
    CzTextCmd& operator=(const CzTextCmd&) = delete;

    int fnGetType() const { return m_nType; }
    int fnGetSize() const { return m_nSize; }
    const BYTE* fnGetData() const { return m_pData; }
    // Takes the data (new[]), freeing what it held.
    void fnSet(int nType, BYTE* pData, int nSize);
    void fnFree() { fnSet(0, nullptr, 0); }

private:
    int m_nType = 0;
    int m_nSize = 0;
    BYTE* m_pData = nullptr;
};

class CView;

// Completes a font record for an RTF font: with the LOGFONT of a font-table
// entry (face, pitch and family, character set), or with none for the
// document's default font.
typedef void(CALLBACK* RTFFONTPROC)(CzFont* pFont, LOGFONTA* pLogFont, CDC* pDC);

class KN_EXPORT CObjText : public CvxObj {
    DECLARE_SERIAL(CObjText)
public:
    // A point text at the origin (the base point).
    CObjText(const CPointd& origin, TextAlign align, int nLineSpacing, int bKerning);
    // A frame text; the base point is its top-left corner.
    CObjText(const CRectd& frame, TextAlign align, int nLineSpacing, int bKerning);
    // A point text at (0, 0), left aligned, line spacing 100, no kerning.
    CObjText();
    ~CObjText() override;

    void Serialize(CArchive& ar) override;
    int fnGetObjType() const override;
    int fnCopyObj(CvxObj* pSrc) override;
    CzGraphics* fnGetGraphics() override;
    CPointd fnGetObjPos() override;
    CRectd fnGetObjRect() override;
    // Moves the text and records the move (nothing for an offset within
    // 1e-6 on both axes).
    void fnMove(const CPointd& offset) override;

    // Own or borrowed paths released, commands deleted, text emptied.
    void fnCleanUp();

    // Text edits (CzText.h).
    int fnInsertString(const CString& text, const CzFont& font, int at, CDC* pDC);
    int fnInsertChar(unsigned int nCode, const CzFont& font, int at, int nRepeat, CDC* pDC);
    // TRUE without a change for an index outside the text.
    int fnDeleteChar(int i);
    int fnDeleteString(int a, int b);

    // Appends the text of a plain-text file (the platform's 8-bit text, read
    // in text mode) in one font, in chunks of 1024 bytes that never split a
    // multi-byte sequence; line breaks become carriage returns. 1 complete,
    // 2 partly read, 0 failed (error 4003 when the file does not open).
    int fnTextFileToObject(const CString& path, const CzFont& font, CView* view);
    // Appends the text of an RTF document (read in text mode) with its
    // fonts, sizes, bold, italic and underline; the callback makes the font
    // of each font-table entry. Text before a group or a group's end goes
    // out in the properties it was written in. 1 done, 0 failed (error 4003
    // when the file does not open; a damaged document keeps what was read
    // before the damage, not relinked).
    int fnRTFFileToObject(const CString& path, CView* view, RTFFONTPROC fontProc);

    // The graphic object's paths rebuilt from the text at the base point,
    // a frame text's characters outside the frame left out, then the
    // commands replayed. FALSE for a text without outlines.
    int fnRelinkWholePath();
    // Kind 1 the paths' bounds; 2 the text's cells and bounds; any other
    // both the text's bounds and the paths'.
    CRectd fnGetBoundingRect(int nKind);

    // Commands. The data-taking form owns pData (new[]) from then on, also
    // on failure.
    int fnAddToCmdList(int nType, void* pData, int nSize, int);
    int fnAddToCmdList(int nType, CMatrix3* pMatrix, int nSize, int);
    int fnAddToCmdList(int nType, tagDSXFORM* pDistort, int);
    int fnAddToCmdList(int nType, CzEnvelope* pEnvelope);
    // The matrix a key amounts to: its size factors about the centre of the
    // object's time-0 group bounds, its angle about the same centre, and
    // the route's whole travel.
    int fnAddToCmdList(int nType, CzKeyParam* pKey);
    // The last command (type 0) or the last of a type; TRUE.
    int fnDeleteCmdList(int nType, int);
    int fnGetCmdListSize() const { return m_nCmdUsed; }
    const CzTextCmd* fnGetCmd(int i) const;
    int fnApplyCmdList();

    CzText* fnGetText() { return &m_Text; }
    const CPointd& fnGetBasePoint() const { return m_BasePoint; }
    int fnGetStoredFlag() const { return m_nStoredFlag; }

private:
    // A free record of the pool for a command; null when the pool cannot
    // grow (error recorded).
    CzTextCmd* NextCmd();
    // The graphic object's paths, which it borrows from the characters,
    // replaced by copies of its own.
    int KeepPaths();
    // The graphic object's paths deleted, or only forgotten when borrowed.
    void ReleasePaths();
    // The commands after the vector object's record, both records.
    void StoreTail(CArchive& ar) const;
    void LoadTail(CArchive& ar);

    CzText m_Text;
    std::vector<std::unique_ptr<CzTextCmd>> m_Cmds;
    int m_nCmdUsed;
    CPointd m_BasePoint;
    int m_nStoredFlag;
    // The graphic object's paths are the characters' outlines.
    bool m_bBorrowed;
    // The characters' outlines carry the replayed commands.
    bool m_bReplayed;

    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CObjText& obj);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CObjText& obj);
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CObjText& obj);
KN_EXPORT CArchive& operator>>(CArchive& ar, CObjText& obj);

// TRUE when the file starts, after blanks, with "{\rtf".
KN_EXPORT BOOL gfnIfRTFFile(const CString& path);
