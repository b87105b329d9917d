#pragma once
// A document's guides (horizontal and vertical lines at document
// positions, each with a use count) and its grid options, with their
// archive records.

#include <utility>

#include "platform/mfc/Arrays.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/CObject.h"
#include "vector/paths/CPointd.h"

struct tagGUIDE {
    double dPos = 0; // y of a horizontal guide, x of a vertical one
    int nCount = 1;  // at least 1
};

class CGuideList : public CObject {
public:
    CGuideList() = default;
    ~CGuideList() override;
    CGuideList(const CGuideList&) = delete;
    CGuideList& operator=(const CGuideList&) = delete;

    // A horizontal guide at y (nHorz > 0) and/or a vertical one at x
    // (nVert > 0); a guide already at exactly that position counts once
    // more. FALSE when a record cannot be allocated.
    BOOL fnAddGuide(int nHorz, int nVert, double x, double y);
    // Lowers the count of the chosen guides, removing one that falls below
    // 1. An index outside its array is passed over.
    BOOL fnRemoveGuide(int nHorz, int nVert, int iHorz, int iVert);
    BOOL fnRemoveAll(int nHorz, int nVert);
    // (horizontal index, -1) of the first horizontal guide within the
    // tolerance of y, else (-1, vertical index) for x, else (-1, -1).
    // A tolerance not above 0 asks for the exact position.
    std::pair<int, int> fnFindGuide(double x, double y, double dTolerance) const;
    // (vertical index, horizontal index) of the guides nearest to the
    // point, with the signed distances (guide - point) in pDist[0] (x) and
    // pDist[1] (y); -1 with the distance unchanged for an empty direction.
    std::pair<int, int> fnGetNearestGuides(const CPointd& pt, double* pDist) const;

    int fnGetHorzCount() const { return static_cast<int>(m_horz.GetSize()); }
    int fnGetVertCount() const { return static_cast<int>(m_vert.GetSize()); }
    const tagGUIDE& fnGetHorz(int i) const { return *static_cast<const tagGUIDE*>(m_horz[i]); }
    const tagGUIDE& fnGetVert(int i) const { return *static_cast<const tagGUIDE*>(m_vert[i]); }

    // Counts are checked against the bytes left before anything is
    // allocated; a negative or impossible count, or a use count below 1,
    // raises the bad-class archive exception. A snap distance that is not
    // >= 0 reads as 0.
    void Serialize(CArchive& ar) override;

    COLORREF m_crColor = 0xFF0000;
    CPtrArray m_horz;
    CPtrArray m_vert;
    int m_nReserved = 0;
    double m_dSnap = 5.0;
};

class CGridInfo : public CObject {
public:
    CGridInfo() = default;
    void Serialize(CArchive& ar) override;

    int m_nReserved1 = 0;
    COLORREF m_crColor = 0x0000FF;
    double m_dSpacingX = 20.0;
    double m_dSpacingY = 20.0;
    int m_nReserved2 = 0;
    double m_dSnap = 5.0;
};

// The block the options dialog edits.
struct tagGRIDGUIDEOPT {
    int nGridReserved = 0;
    double dSpacingX = 20.0;
    double dSpacingY = 20.0;
    double dGridSnap = 5.0;
    COLORREF crGrid = 0x0000FF;
    COLORREF crGuide = 0xFF0000;
    double dGuideSnap = 5.0;
};
