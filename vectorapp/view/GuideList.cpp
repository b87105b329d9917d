/*
 * Keeps guides as heap records in two pointer arrays, one for each direction, and reads and writes
 * them and the grid options in an archive. The arrays hold untyped pointers, so the helpers at the
 * top do the allocating, counting and deleting, and the class methods choose the array and the
 * coordinate: y for horizontal guides, x for vertical ones. Loading fills local arrays first and
 * hands their records to the members after the last field has been read.
 */
#include "vectorapp/view/GuideList.h"

#include <cmath>
#include <new>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

namespace {

// One guide record in the archive: position and use count.
constexpr ULONGLONG kGuideBytes = 8 + 4;

// The array knows its elements only as untyped pointers, so the records must be deleted one by one
// before it is emptied.
void FreeAll(CPtrArray& guides) {
    for (INT_PTR i = 0; i < guides.GetSize(); ++i)
        delete static_cast<tagGUIDE*>(guides[i]);
    guides.RemoveAll();
}

int FindExact(const CPtrArray& guides, double pos) {
    for (INT_PTR i = 0; i < guides.GetSize(); ++i)
        if (static_cast<const tagGUIDE*>(guides[i])->dPos == pos)
            return static_cast<int>(i);
    return -1;
}

int FindNear(const CPtrArray& guides, double pos, double tolerance) {
    if (!(tolerance > 0))
        return FindExact(guides, pos);
    for (INT_PTR i = 0; i < guides.GetSize(); ++i)
        if (std::fabs(static_cast<const tagGUIDE*>(guides[i])->dPos - pos) <= tolerance)
            return static_cast<int>(i);
    return -1;
}

BOOL AddOne(CPtrArray& guides, double pos) {
    const int at = FindExact(guides, pos);
    if (at >= 0) {
        ++static_cast<tagGUIDE*>(guides[at])->nCount;
        return TRUE;
    }
    auto* g = new (std::nothrow) tagGUIDE{pos, 1};
    if (!g)
        return FALSE;
    // Add may throw when the array has to grow. The record is not in the array then, so it is
    // deleted here and the failure becomes a plain FALSE.
    try {
        guides.Add(g);
    } catch (CException* e) {
        e->Delete();
        delete g;
        return FALSE;
    }
    return TRUE;
}

// A guide added twice survives the first removal with its count at 1. Once a record goes, the
// indexes of the guides behind it drop by one, so indexes found earlier no longer hold.
void RemoveOne(CPtrArray& guides, int i) {
    if (i < 0 || i >= guides.GetSize())
        return;
    auto* g = static_cast<tagGUIDE*>(guides[i]);
    if (--g->nCount < 1) {
        guides.RemoveAt(i);
        guides.FreeExtra();
        delete g;
    }
}

// Compares distances without their sign but reports them with it. The strict comparison keeps the
// earlier guide on a tie: guides at 8 and 12 around 10 give index 0 and distance -2.
int Nearest(const CPtrArray& guides, double pos, double* pDist) {
    int best = -1;
    double bestDist = 0;
    for (INT_PTR i = 0; i < guides.GetSize(); ++i) {
        const double d = static_cast<const tagGUIDE*>(guides[i])->dPos - pos;
        if (best < 0 || std::fabs(d) < std::fabs(bestDist)) {
            best = static_cast<int>(i);
            bestDist = d;
        }
    }
    if (best >= 0)
        *pDist = bestDist;
    return best;
}

// Each record takes 8 bytes for the position and 4 for the count. kGuideBytes, which LoadGuides
// uses for its size check, must change with this layout.
void StoreGuides(CArchive& ar, const CPtrArray& guides) {
    ar << static_cast<LONG>(guides.GetSize());
    for (INT_PTR i = 0; i < guides.GetSize(); ++i) {
        const auto* g = static_cast<const tagGUIDE*>(guides[i]);
        ar << g->dPos << static_cast<LONG>(g->nCount);
    }
}

void LoadGuides(CArchive& ar, CPtrArray& out) {
    LONG n = 0;
    ar >> n;
    // The count must fit in what is left (the records that follow it) before
    // anything is made for it.
    if (n < 0 || static_cast<ULONGLONG>(n) > ar.GetBytesLeft() / kGuideBytes)
        AfxThrowArchiveException(CArchiveException::badClass);
    // The array stays empty; n is only its growth step, so the first Add makes room for all the
    // records.
    out.SetSize(0, n);
    for (LONG i = 0; i < n; ++i) {
        double pos = 0;
        LONG count = 0;
        ar >> pos >> count;
        // A guide in use has a count of at least 1. On this exception the records already made
        // stay in out, and the caller frees them.
        if (count < 1)
            AfxThrowArchiveException(CArchiveException::badClass);
        auto* g = new tagGUIDE{pos, static_cast<int>(count)};
        out.Add(g);
    }
}

double SnapRead(double v) {
    return v >= 0 ? v : 0.0; // NaN and negatives read as 0
}

} // namespace

CGuideList::~CGuideList() {
    FreeAll(m_horz);
    FreeAll(m_vert);
}

BOOL CGuideList::fnAddGuide(int nHorz, int nVert, double x, double y) {
    // Each direction is looked up on its own: a vertical guide at x must not
    // hide behind a horizontal match, nor the other way round.
    if (nHorz > 0 && !AddOne(m_horz, y))
        return FALSE;
    if (nVert > 0 && !AddOne(m_vert, x))
        return FALSE;
    return TRUE;
}

BOOL CGuideList::fnRemoveGuide(int nHorz, int nVert, int iHorz, int iVert) {
    if (nHorz > 0)
        RemoveOne(m_horz, iHorz);
    if (nVert > 0)
        RemoveOne(m_vert, iVert);
    return TRUE;
}

BOOL CGuideList::fnRemoveAll(int nHorz, int nVert) {
    if (nHorz >= 1)
        FreeAll(m_horz);
    if (nVert >= 1)
        FreeAll(m_vert);
    return TRUE;
}

// Horizontal guides win: where both directions match, the vertical one is not even looked up, so
// at most one index is set.
std::pair<int, int> CGuideList::fnFindGuide(double x, double y, double dTolerance) const {
    const int h = FindNear(m_horz, y, dTolerance);
    if (h >= 0)
        return {h, -1};
    return {-1, FindNear(m_vert, x, dTolerance)};
}

std::pair<int, int> CGuideList::fnGetNearestGuides(const CPointd& pt, double* pDist) const {
    // Starting from the caller's values lets an empty direction write back what was there. The
    // pair is (vertical, horizontal), the reverse of fnFindGuide.
    double dx = pDist ? pDist[0] : 0, dy = pDist ? pDist[1] : 0;
    const int v = Nearest(m_vert, pt.x, &dx);
    const int h = Nearest(m_horz, pt.y, &dy);
    if (pDist) {
        pDist[0] = dx;
        pDist[1] = dy;
    }
    return {v, h};
}

void CGuideList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_crColor);
        StoreGuides(ar, m_horz);
        StoreGuides(ar, m_vert);
        ar << static_cast<LONG>(m_nReserved) << m_dSnap;
        return;
    }
    DWORD colour = 0;
    ar >> colour;
    // The members are replaced only after everything has been read, so a record that ends early or
    // fails a check leaves the present guides and settings in place.
    CPtrArray horz, vert;
    try {
        LoadGuides(ar, horz);
        LoadGuides(ar, vert);
        LONG reserved = 0;
        double snap = 0;
        ar >> reserved >> snap;
        FreeAll(m_horz);
        FreeAll(m_vert);
        for (INT_PTR i = 0; i < horz.GetSize(); ++i)
            m_horz.Add(horz[i]);
        for (INT_PTR i = 0; i < vert.GetSize(); ++i)
            m_vert.Add(vert[i]);
        // Only the pointers are dropped here: the records now belong to the members.
        horz.RemoveAll();
        vert.RemoveAll();
        m_crColor = colour;
        m_nReserved = static_cast<int>(reserved);
        m_dSnap = SnapRead(snap);
    } catch (CException*) {
        FreeAll(horz);
        FreeAll(vert);
        throw;
    }
}

void CGridInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nReserved1) << static_cast<DWORD>(m_crColor) << m_dSpacingX << m_dSpacingY
           << static_cast<LONG>(m_nReserved2) << m_dSnap;
        return;
    }
    LONG reserved1 = 0, reserved2 = 0;
    DWORD colour = 0;
    double spacing[2] = {0, 0};
    double snap = 0;
    ar >> reserved1 >> colour;
    // The two spacings are read as one block of 16 bytes. Read reports a short count instead of
    // throwing, so the count is checked here.
    if (ar.Read(spacing, sizeof spacing) != sizeof spacing)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    ar >> reserved2 >> snap;
    m_nReserved1 = static_cast<int>(reserved1);
    m_crColor = colour;
    m_dSpacingX = spacing[0];
    m_dSpacingY = spacing[1];
    m_nReserved2 = static_cast<int>(reserved2);
    m_dSnap = SnapRead(snap);
}
