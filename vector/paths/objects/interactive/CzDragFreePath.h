#pragma once
// A free-hand line: every pointer position of a drag is recorded (in
// document units) and drawn as it comes, in the device context's own
// raster operation; at the end a Bezier path is fitted through the points
// with a closeness between 0 and 1 (0.99 unless set; a reset keeps it).
// The drag modes, the limit and the locks of the base play no part.
//
// A second line recorded without fnResetData follows the first in the
// point array; fnOnFinishDrag then answers FALSE, and the fit takes as many
// points as the current line has, from the front of the array (so the
// older line's first).

#include <vector>

#include "vector/paths/objects/interactive/CzDragShape.h"

class KN_EXPORT CzDragFreePath : public CzDragShape {
public:
    explicit CzDragFreePath(LOGPEN* pPen);
    ~CzDragFreePath() override;

    // Not dragging, no points, open, the zero rectangle.
    void fnResetData() override;
    // The first point of a line, or a further one while a line is open.
    void fnOnLButtonDown(CDC* pDC, CPointd pt);
    // A further point, and the piece that leads to it.
    void fnOnMouseMove(CDC* pDC, CPointd pt);
    void fnOnLButtonUp(CDC* pDC, CPointd pt);
    // Sets the closed choice; TRUE when every recorded point belongs to the
    // current line, FALSE when none is open.
    BOOL fnOnFinishDrag(BOOL bClose);
    void fnSetClose() { m_bClose = 1; }
    void fnSetOpen() { m_bClose = 0; }
    int fnGetTotalSamplePtCount() const { return static_cast<int>(m_arSample.size()); }
    // The percentage times 0.01, stored as given (the fit takes it within
    // 0 to 1); TRUE.
    BOOL fnSetCloseness(int nPercent);
    // The closeness times 100, truncated.
    int fnGetCloseness() const;
    // The first recorded point; FALSE when there is none.
    BOOL fnGetStartPoint(CPointd* pPoint);
    // The box of the recorded points; always TRUE.
    BOOL fnGetBoundingRect(CRectd* pRect) override;
    // The whole recorded line again, after the host repainted.
    void fnRedrawShape(CDC* pDC, const RECT* pClip);
    // The fitted path, owned by the caller; null when it cannot be made.
    CzPath* fnDragShapeToCzPath() override;

    void fnDrawShape(CDC* pDC, const RECT* pClip) override;
    // The pieces stay until the host repaints.
    void fnClearShape(CDC* pDC, const RECT* pClip) override;

protected:
    BOOL fnDraw(CDC* pDC, const RECT* pClip) override;

    BOOL m_bClose;
    double m_dCloseness;
    std::vector<CPointd> m_arSample;
    INT m_nDragPtCount;

private:
    void Record(const CPointd& pt);
    // The pen, the hollow brush and the clip in the context's own raster
    // operation, around the newest piece or the whole line.
    void DrawLine(CDC* pDC, const RECT* pClip, bool bWhole);
};
