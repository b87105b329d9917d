/*
 * Keeps a text object as characters in m_Text, drawn outlines in m_Graphics and a list of commands
 * that record its transformations. fnRelinkWholePath gathers the outlines from the characters and
 * has fnApplyCmdList replay the commands on them, so a text edit does not lose earlier
 * transformations. m_bBorrowed tells whether m_Graphics points at paths the characters own, which
 * decides how they are let go. m_bReplayed marks character outlines that a replay has altered in
 * place. Copying and archiving carry the characters and the commands along.
 */
#include "vector/objects/CObjText.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "vector/objects/ZvxInternal.h"
#include "vector/paths/Transform.h"

IMPLEMENT_SERIAL(CObjText, CvxObj, VERSIONABLE_SCHEMA | 0)

namespace {

// These numbers tell zvx::FailText which step ran out of memory.
enum Function {
    kPoolGrows = 4,
    kCopyData = 5,
    kReplayEnvelope = 6,
    kCopyMatrix = 7,
    kCopyDistort = 8,
};

// Command types are written to archives, so changing a number would make stored drawings read
// wrongly. Types other than envelope and distortion are replayed as matrices.
constexpr int kEnvelope = 1;
constexpr int kDistort = 2;
constexpr int kMove = 6;
constexpr int kMatrixSize = static_cast<int>(sizeof(tagAEMATRIX3));
constexpr int kDistortSize = static_cast<int>(sizeof(tagDSXFORMSTORED));
// The pool of command records grows by this many at a time.
constexpr size_t kPoolStep = 10;

// The comparison is by bytes, so a matrix holding -0.0 does not count as identity; that costs one
// needless transform and no wrong result.
bool IsIdentity(const CMatrix3& m) {
    const CMatrix3 identity;
    return std::memcmp(m.m, identity.m, sizeof m.m) == 0;
}

// A new block holding a copy of the bytes; null when memory runs out.
BYTE* CopyBytes(const void* p, size_t n) {
    // At least one byte is allocated, so that null can mean nothing but a lack of memory, even for
    // an empty block.
    BYTE* b = new (std::nothrow) BYTE[n > 0 ? n : 1];
    if (b && n > 0)
        std::memcpy(b, p, n);
    return b;
}

[[noreturn]] void BadRecord(CArchive& ar) {
    AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
}

} // namespace

// Takes ownership of pData, which must come from new BYTE[] because the next fnSet releases it
// with delete[]. A null block forces the size to 0.
void CzTextCmd::fnSet(int nType, BYTE* pData, int nSize) {
    delete[] m_pData;
    m_nType = nType;
    m_pData = pData;
    m_nSize = pData ? nSize : 0;
}

CObjText::CObjText(const CPointd& origin, TextAlign align, int nLineSpacing, int bKerning)
    : CvxObj(0.0), m_Text(origin, align, nLineSpacing, bKerning), m_nCmdUsed(0), m_BasePoint(origin),
      m_nStoredFlag(1), m_bBorrowed(false), m_bReplayed(false) {}

CObjText::CObjText(const CRectd& frame, TextAlign align, int nLineSpacing, int bKerning)
    : CvxObj(0.0), m_Text(frame, align, nLineSpacing, bKerning), m_nCmdUsed(0),
      m_BasePoint(frame.left, frame.top), m_nStoredFlag(1), m_bBorrowed(false), m_bReplayed(false) {}

// The serialization macro needs a default constructor to create the object before its data is
// read.
CObjText::CObjText() : CObjText(CPointd(0.0, 0.0), TXT_ALIGN_LEFT, 100, 0) {}

CObjText::~CObjText() {
    fnCleanUp();
}

int CObjText::fnGetObjType() const {
    return OBJ_TEXT;
}

CzGraphics* CObjText::fnGetGraphics() {
    return &m_Graphics;
}

CRectd CObjText::fnGetObjRect() {
    return fnGetBoundingRect(1);
}

CPointd CObjText::fnGetObjPos() {
    const CRectd rc = fnGetObjRect();
    return CPointd(rc.left, rc.top);
}

// Borrowed paths are only taken out of the list, because deleting them would leave the characters
// with dangling pointers. Owned ones are freed.
void CObjText::ReleasePaths() {
    if (m_bBorrowed)
        m_Graphics.fnRemoveAll();
    else
        m_Graphics.fnDeleteAll();
    m_bBorrowed = false;
}

// Called ahead of text edits, which may free the paths m_Graphics borrows. Swapping them for
// copies keeps the old outlines on display until the next fnRelinkWholePath.
int CObjText::KeepPaths() {
    if (!m_bBorrowed)
        return TRUE;
    CzPaths own;
    const int copied = own.fnCopyPaths(&m_Graphics);
    m_Graphics.fnRemoveAll();
    m_bBorrowed = false;
    return copied && m_Graphics.fnInsertPaths(0, &own, TRUE);
}

void CObjText::fnCleanUp() {
    // Paths go first: once m_Text is emptied, borrowed pointers in m_Graphics would refer to freed
    // characters.
    ReleasePaths();
    m_Cmds.clear();
    m_nCmdUsed = 0;
    m_Text.fnCleanUp();
    m_bReplayed = false;
}

// ------------------------------------------------------------------ text

int CObjText::fnInsertString(const CString& text, const CzFont& font, int at, CDC* pDC) {
    KeepPaths();
    return m_Text.fnInsertString(text, font, at, pDC);
}

int CObjText::fnInsertChar(unsigned int nCode, const CzFont& font, int at, int nRepeat, CDC* pDC) {
    KeepPaths();
    return m_Text.fnInsertChar(nCode, font, at, nRepeat, pDC, 0);
}

int CObjText::fnDeleteChar(int i) {
    // An index out of range counts as success and leaves the outlines borrowed.
    if (i < 0 || i >= m_Text.fnGetCharNo())
        return TRUE;
    KeepPaths();
    return m_Text.fnDeleteChar(i);
}

int CObjText::fnDeleteString(int a, int b) {
    KeepPaths();
    return m_Text.fnDeleteString(a, b);
}

int CObjText::fnRelinkWholePath() {
    ReleasePaths();
    // Outlines that a replay changed are no fresh outlines.
    if (m_bReplayed)
        m_Text.fnRemovePaths();
    m_bReplayed = false;
    m_Graphics.fnClearRaster();
    // fnMove does not change m_BasePoint. Starting from it again lets the recorded moves take
    // effect once; starting from the moved position would apply them twice.
    m_Text.fnMoveTo(m_BasePoint);
    if (!m_Text.fnGetPath(nullptr))
        return FALSE;
    if (m_Text.fnGetCharNo() == 0)
        return FALSE;
    const CRectd frame = m_Text.fnGetFrameRect();
    const bool frameText = m_Text.fnIsFrameTxt() != 0;
    for (int i = 0; i < m_Text.fnGetCharNo(); ++i) {
        CzChar* c = m_Text.fnGetChar(i);
        if (c->fnGetPaths()->fnGetPathNo() == 0)
            continue;
        if (frameText) {
            // A character that crosses the frame is left out whole, not clipped. With a right edge
            // of 100, a cell ending at 100 stays and one ending at 101 goes.
            const CRectd cell = c->fnGetCharRect();
            if (cell.left < frame.left || cell.right > frame.right || cell.top < frame.top ||
                cell.bottom > frame.bottom)
                continue;
        }
        if (!m_Graphics.fnInsertPaths(m_Graphics.fnGetPathNo(), c->fnGetPaths(), FALSE)) {
            m_Graphics.fnRemoveAll();
            return FALSE;
        }
        m_bBorrowed = true;
    }
    // Still false here means that no character gave an outline, as with text whose characters have
    // no paths or all fall outside the frame.
    if (!m_bBorrowed)
        return FALSE;
    return fnApplyCmdList();
}

// Kind 1 measures the outlines, kind 2 the text alone, and other values the union of text and
// outlines.
CRectd CObjText::fnGetBoundingRect(int nKind) {
    switch (nKind) {
    case 1:
        return m_Graphics.fnGetBoundingRect();
    case 2:
        return m_Text.fnGetTextoutRect() | m_Text.fnGetBoundingRect();
    default:
        return m_Text.fnGetBoundingRect() | m_Graphics.fnGetBoundingRect();
    }
}

void CObjText::fnMove(const CPointd& offset) {
    if (std::fabs(offset.x) <= 1e-6 && std::fabs(offset.y) <= 1e-6)
        return;
    m_Text.fnMove(offset);
    // Borrowed paths moved with their characters.
    if (!m_bBorrowed)
        m_Graphics.fnMove(offset);
    m_Graphics.fnInvalidateRasterPaintRect();
    // The move is recorded as well as carried out, so that a later relink can repeat it.
    CMatrix3 t;
    TranslationMatrix(t, offset.x, offset.y);
    fnAddToCmdList(kMove, &t, kMatrixSize, 0);
}

// -------------------------------------------------------------- commands

CzTextCmd* CObjText::NextCmd() {
    try {
        // Records below m_nCmdUsed are live and those from there on are spares. With 10 records
        // all in use, the next call grows the pool to 20 and hands out index 10. If growth fails
        // midway, the records already added remain as spares.
        if (static_cast<size_t>(m_nCmdUsed) == m_Cmds.size())
            for (size_t i = 0; i < kPoolStep; ++i)
                m_Cmds.push_back(std::make_unique<CzTextCmd>());
    } catch (const std::bad_alloc&) {
        zvx::FailText(zvx::kErrMemory, kPoolGrows, 0);
        return nullptr;
    }
    return m_Cmds[static_cast<size_t>(m_nCmdUsed++)].get();
}

const CzTextCmd* CObjText::fnGetCmd(int i) const {
    // The limit is the used count, not the pool size, so a spare record is out of range too.
    if (i < 0 || i >= m_nCmdUsed)
        AfxThrowMemoryException();
    return m_Cmds[static_cast<size_t>(i)].get();
}

// Takes ownership of pData whether it succeeds or not; callers must not free the block after a
// failure.
int CObjText::fnAddToCmdList(int nType, void* pData, int nSize, int) {
    CzTextCmd* cmd = NextCmd();
    if (!cmd) {
        delete[] static_cast<BYTE*>(pData);
        return FALSE;
    }
    cmd->fnSet(nType, static_cast<BYTE*>(pData), nSize);
    return TRUE;
}

// Stores a copy, so the caller keeps its matrix. The size argument is ignored in favour of
// kMatrixSize.
int CObjText::fnAddToCmdList(int nType, CMatrix3* pMatrix, int, int) {
    if (!pMatrix)
        return FALSE;
    BYTE* data = CopyBytes(pMatrix->m, kMatrixSize);
    if (!data)
        return zvx::FailText(zvx::kErrMemory, kCopyMatrix, 0);
    return fnAddToCmdList(nType, data, kMatrixSize, 0);
}

int CObjText::fnAddToCmdList(int nType, tagDSXFORM* pDistort, int) {
    if (!pDistort)
        return FALSE;
    // The matrix pointer and the callback are not recorded, since they would mean nothing in an
    // archive; the replay supplies its own.
    tagDSXFORMSTORED rec{};
    rec.rcBound = pDistort->rcBound;
    std::memcpy(rec.dptCorner, pDistort->dptCorner, sizeof rec.dptCorner);
    rec.nReserved = pDistort->nReserved;
    BYTE* data = CopyBytes(&rec, sizeof rec);
    if (!data)
        return zvx::FailText(zvx::kErrMemory, kCopyDistort, 0);
    return fnAddToCmdList(nType, data, kDistortSize, 0);
}

int CObjText::fnAddToCmdList(int nType, CzEnvelope* pEnvelope) {
    if (!pEnvelope)
        return FALSE;
    int size = 0;
    BYTE* block = pEnvelope->fnEnvelopeToMem(&size);
    if (!block)
        return FALSE;
    // The block now belongs to the command list, so it is not freed here.
    return fnAddToCmdList(nType, block, size, 0);
}

int CObjText::fnAddToCmdList(int nType, CzKeyParam* pKey) {
    if (!pKey)
        return FALSE;
    // Scaling, rotation and offset are multiplied in that order into one matrix, the first two
    // about the centre of the start rectangle. Parts that change nothing are skipped, and one
    // command records the sum of the key's effect.
    CMatrix3 m;
    const CSized size = pKey->fnGetSize();
    const CPointd c = zvx::CenterOf(fnGetStartGroupRect());
    if (size.cx != 1.0 || size.cy != 1.0) {
        const tagRSXFORM2 xf{size.cx, size.cy, c};
        tagAEMATRIX3 s;
        if (!zpathGetResizeMat2(&xf, &s))
            return FALSE;
        m = m * CMatrix3(s);
    }
    if (pKey->fnGetAngle() != 0.0) {
        const tagRTXFORM xf{c, pKey->fnGetAngle()};
        tagAEMATRIX3 r;
        if (!zpathGetRotateMat(&xf, &r))
            return FALSE;
        m = m * CMatrix3(r);
    }
    const CPointd d = m_Motion.fnGetOffset(1.0, 0.0);
    if (std::fabs(d.x) > 1e-6 || std::fabs(d.y) > 1e-6) {
        CMatrix3 t;
        TranslationMatrix(t, d.x, d.y);
        m = m * t;
    }
    return fnAddToCmdList(nType, &m, kMatrixSize, 0);
}

int CObjText::fnDeleteCmdList(int nType, int) {
    if (m_nCmdUsed == 0)
        return TRUE;
    // Type 0 drops the newest command and keeps its record as a spare. Another type drops the
    // newest command of that type, and finding none is also a success.
    if (nType == 0) {
        m_Cmds[static_cast<size_t>(--m_nCmdUsed)]->fnFree();
        return TRUE;
    }
    for (int i = m_nCmdUsed - 1; i >= 0; --i)
        if (m_Cmds[static_cast<size_t>(i)]->fnGetType() == nType) {
            // Erasing the record itself moves the later ones down, which keeps the replay order
            // and the live records in front.
            m_Cmds.erase(m_Cmds.begin() + i);
            --m_nCmdUsed;
            break;
        }
    return TRUE;
}

int CObjText::fnApplyCmdList() {
    if (m_nCmdUsed == 0)
        return TRUE;
    // Successive matrices are gathered here and applied in one pass. Move, move, envelope, move
    // takes two matrix passes: moves by 5 and 3 become one by 8 before the envelope, and the last
    // follows it. Flushing before an envelope or distortion is needed because their result depends
    // on where the outlines stand.
    CMatrix3 pending;
    auto flush = [&] {
        if (IsIdentity(pending))
            return true;
        const bool ok = m_Graphics.fnApplyMatrix(&pending, nullptr) != 0;
        pending.identity();
        return ok;
    };
    int result = TRUE;
    for (int i = 0; i < m_nCmdUsed && result; ++i) {
        const CzTextCmd& cmd = *m_Cmds[static_cast<size_t>(i)];
        if (cmd.fnGetType() == kEnvelope) {
            if (!flush()) {
                result = FALSE;
                break;
            }
            std::unique_ptr<CzEnvelope> env(new (std::nothrow) CzEnvelope);
            if (!env) {
                result = zvx::FailText(zvx::kErrMemory, kReplayEnvelope, 0);
                break;
            }
            try {
                result = env->fnMemToEnvelope(cmd.fnGetData(), cmd.fnGetSize()) &&
                         env->fnApplyEnvelope(&m_Graphics, nullptr, nullptr);
            } catch (CException* e) {
                // MFC exceptions are thrown as pointers and must be released with Delete. The
                // failure becomes a FALSE result.
                e->Delete();
                result = FALSE;
            }
        } else if (cmd.fnGetType() == kDistort) {
            // The size test comes before the copy below, which reads a full record.
            if (!flush() || cmd.fnGetSize() != kDistortSize) {
                result = FALSE;
                break;
            }
            tagDSXFORMSTORED rec;
            std::memcpy(&rec, cmd.fnGetData(), sizeof rec);
            CMatrix3 orientation;
            tagDSXFORM ds{};
            // The box is measured on the outlines as the earlier commands left them; the recorded
            // rcBound is not used in the replay.
            ds.rcBound = m_Graphics.fnGetBoundingRect();
            std::memcpy(ds.dptCorner, rec.dptCorner, sizeof ds.dptCorner);
            ds.nReserved = rec.nReserved;
            ds.pMatrix = &orientation;
            ds.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
            result = m_Graphics.fnDistortTransform(&ds, nullptr) ? TRUE : FALSE;
        } else if (cmd.fnGetSize() == kMatrixSize) {
            tagAEMATRIX3 m;
            std::memcpy(m.m, cmd.fnGetData(), sizeof m.m);
            pending = pending * CMatrix3(m);
        }
    }
    if (result && !flush())
        result = FALSE;
    // Borrowed outlines were transformed inside the characters themselves, so the next relink must
    // discard them or the commands would act twice. The mark is set after a failed replay too, as
    // part of it may have been applied.
    if (m_bBorrowed)
        m_bReplayed = true;
    m_Graphics.fnClearRaster();
    return result;
}

// ------------------------------------------------------------------ copy

int CObjText::fnCopyObj(CvxObj* pSrc) {
    if (!pSrc)
        AfxThrowMemoryException();
    // Copying onto itself would clear the very text and commands to be copied.
    if (pSrc == this)
        return TRUE;
    // The copy's paths go into the graphic object's own path objects.
    ReleasePaths();
    if (!CvxObj::fnCopyObj(pSrc))
        return FALSE;
    auto* src = dynamic_cast<CObjText*>(pSrc);
    // A source that is not a text object gives only its base part, and this object keeps its own
    // text and commands.
    if (!src)
        return TRUE;
    m_nStoredFlag = src->m_nStoredFlag;
    m_BasePoint = src->m_BasePoint;
    if (m_Text.fnGetCharNo() > 0)
        m_Text.fnCleanUp();
    m_bReplayed = false;
    if (src->m_Text.fnGetCharNo() > 0) {
        if (!m_Text.fnCopy(&src->m_Text))
            return FALSE;
        // Outlines that came with the copy may already carry the source's commands. With
        // m_bReplayed just cleared they would pass for fresh ones, so they are dropped and rebuilt
        // later.
        if (m_Text.fnIsPathsValid())
            m_Text.fnRemovePaths();
    }
    m_Cmds.clear();
    m_nCmdUsed = 0;
    for (int i = 0; i < src->m_nCmdUsed; ++i) {
        const CzTextCmd& cmd = *src->m_Cmds[static_cast<size_t>(i)];
        // Each object frees its own command data, so the blocks cannot be shared.
        BYTE* data = CopyBytes(cmd.fnGetData(), static_cast<size_t>(cmd.fnGetSize()));
        if (!data)
            return zvx::FailText(zvx::kErrMemory, kCopyData, 0);
        if (!fnAddToCmdList(cmd.fnGetType(), data, cmd.fnGetSize(), 0))
            return FALSE;
    }
    return TRUE;
}

// --------------------------------------------------------------- records

void CObjText::StoreTail(CArchive& ar) const {
    // The order and widths here must match LoadTail. Both Serialize and operator<< end with this
    // part.
    ar << m_Text << static_cast<DWORD>(m_nStoredFlag) << m_BasePoint.x << m_BasePoint.y
       << static_cast<DWORD>(m_nCmdUsed);
    for (int i = 0; i < m_nCmdUsed; ++i) {
        const CzTextCmd& cmd = *m_Cmds[static_cast<size_t>(i)];
        ar << static_cast<DWORD>(cmd.fnGetType()) << static_cast<DWORD>(cmd.fnGetSize());
        ar.Write(cmd.fnGetData(), static_cast<UINT>(cmd.fnGetSize()));
    }
}

// Commands are appended to the list, so the object must be empty on entry; both callers run
// fnCleanUp first.
void CObjText::LoadTail(CArchive& ar) {
    ar >> m_Text;
    DWORD flag = 0, count = 0;
    double x = 0.0, y = 0.0;
    ar >> flag >> x >> y >> count;
    m_nStoredFlag = static_cast<int>(flag);
    m_BasePoint = CPointd(x, y);
    // Every command takes at least its type and size.
    if (count > ar.GetBytesLeft() / 8)
        BadRecord(ar);
    for (DWORD i = 0; i < count; ++i) {
        DWORD type = 0, size = 0;
        ar >> type >> size;
        const int t = static_cast<int>(type);
        // An envelope may have any size that the archive still holds, while a distortion and a
        // matrix must match their fixed sizes. An unknown type is therefore accepted only with the
        // size of a matrix, as the replay expects.
        if (size > ar.GetBytesLeft() || (t == kDistort && size != kDistortSize) ||
            (t != kDistort && t != kEnvelope && size != kMatrixSize))
            BadRecord(ar);
        // The smart pointer frees the block if a later step throws.
        std::unique_ptr<BYTE[]> data(new BYTE[size > 0 ? size : 1]);
        if (ar.Read(data.get(), size) != size)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        if (t == kEnvelope) {
            // A trial decoding rejects a damaged envelope while loading, not at some later replay.
            // The decoded object is then dropped, as the command keeps the raw bytes.
            CzEnvelope env;
            int ok = FALSE;
            try {
                ok = env.fnMemToEnvelope(data.get(), static_cast<int>(size));
            } catch (CException* e) {
                e->Delete();
            }
            if (!ok)
                BadRecord(ar);
        }
        CzTextCmd* cmd = NextCmd();
        if (!cmd)
            AfxThrowMemoryException();
        // Ownership passes to the command only now, when a record for it is certain to exist.
        cmd->fnSet(t, data.release(), static_cast<int>(size));
    }
}

void CObjText::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CvxObj::Serialize(ar);
        StoreTail(ar);
        return;
    }
    // Loading replaces the content, so old text, paths and commands go before the base part is
    // read.
    fnCleanUp();
    CvxObj::Serialize(ar);
    LoadTail(ar);
}

CArchive& operator<<(CArchive& ar, const CObjText& obj) {
    ar << static_cast<const CvxObj&>(obj);
    obj.StoreTail(ar);
    return ar;
}

// Reads in the order operator<< wrote, base part first and then the tail, into an object emptied
// beforehand.
CArchive& operator>>(CArchive& ar, CObjText& obj) {
    obj.fnCleanUp();
    ar >> static_cast<CvxObj&>(obj);
    obj.LoadTail(ar);
    return ar;
}
