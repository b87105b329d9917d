#pragma once
// The path drawer: outlines, single segments, node handles and control
// handles of paths and path lists, drawn on a window's device context as
// editing feedback over the rendered document.
//
// Everything is drawn with the pen and the raster operation of a CLogDraw.
// With a self-inverse operation (R2_NOT, R2_XORPEN, R2_NOTXORPEN) a second
// drawing erases the first; with any other operation erasing asks the host
// to repaint the document under the affected rectangle (fnDisplay). The
// host supplies fnDisplay and may map with its own zoom and scrolling by
// overriding the four mappings, keeping fnToDoc(CRect) the inverse of
// fnToClient(const CRectd&).
//
// Which handles are on screen lives in the nodes: bSelected picks a filled
// or a hollow node handle, and nHitDetail holds HD_NODE, HD_CTLPREV and
// HD_CTLNEXT for the handles shown. The drawer writes these bits into the
// nodes even through the operations that take the path as const, so a
// path must not be drawn from two threads.
//
// Handles stack: a later node of a path, and every node of a later path of
// a list, lies above an earlier one, and repainting or refilling a handle
// never touches the handles above it.
//
// A bad path or node index, a path without its node array, a missing list
// element, an empty list given to fnGetPathClipRgn and a missing window
// where one is needed raise the class library's memory exception; what was
// drawn before stays. A pen that cannot be made draws nothing. Points that
// are not finite are not drawn. The drawer records no error.

#include "platform/base/Export.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"
#include "vector/paths/objects/CzPaths.h"
#include "vector/paths/objects/interactive/CLogDraw.h"

class KN_EXPORT CzPathView {
public:
    explicit CzPathView(CWnd* pView);
    CzPathView(CWnd* pView, const CLogDraw& logDraw);
    CzPathView(const CzPathView&) = default;
    CzPathView& operator=(const CzPathView&) = default;
    virtual ~CzPathView();

    // Repaints the document under the client rectangle: at once on pDC
    // with bQueue 0, later (the host's queue) with 1. TRUE when the host
    // could act.
    virtual BOOL fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) = 0;
    // One document unit is one client pixel; coordinates round half away
    // from zero. The rectangle's right is left + rounded width + 1, an
    // empty rectangle counting as 0 wide and high; fnToDoc(CRect) takes
    // the 1 off again.
    virtual CRect fnToClient(const CRectd& rc);
    virtual CPoint fnToClient(const CPointd& pt);
    virtual CRectd fnToDoc(CRect rc);
    virtual CPointd fnToDoc(CPoint pt);

    // Settings.
    CWnd* fnGetView() const;
    void fnSetView(CWnd* pView);
    CLogDraw* fnGetLogDraw() { return &m_logDraw; }
    void fnSetLogDraw(const CLogDraw& logDraw) { m_logDraw = logDraw; }
    void fnSetOffset(CPointd offset) { m_ptOffset = offset; }
    void fnResetOffset() { m_ptOffset = CPointd(0.0, 0.0); }
    // The window's client rectangle, within *p when p is given.
    void fnSetClipRect(const RECT* p);
    // The clip rectangle, or the window's client rectangle when none is set.
    CRect fnGetClipRect();
    BOOL fnHaveClipRect() const { return m_bClip; }
    void fnResetClipRect() { m_bClip = FALSE; }

    // Client points and handle squares of a node (offset applied); an
    // inactive control point is at the node.
    CPoint fnGetNodePos(const CzNode* pNode);
    CPoint fnGetCtlPrevPos(const CzNode* pNode);
    CPoint fnGetCtlNextPos(const CzNode* pNode);
    CRect fnGetNodeRect(const CzNode* pNode);
    // The inner part of a node handle: the square less its frame.
    void fnExcludeNodeBorder(CRect* pRect);
    // The host's repaint of rc, within the clip rectangle when one is set.
    void fnDoDisplay(CDC* pDC, CRect rc, BOOL bQueue);

    // Outlines; bExclude keeps them off the node handles.
    void fnDrawPath(CDC* pDC, const CzPath* pPath, BOOL bExclude);
    void fnClearPath(CDC* pDC, const CzPath* pPath, BOOL bExclude);
    void fnDrawPaths(CDC* pDC, const CzPaths* pPaths, BOOL bExclude);
    void fnClearPaths(CDC* pDC, const CzPaths* pPaths, BOOL bExclude);
    void fnDrawSegment(CDC* pDC, const CzPaths* pPaths, int nPath, int nFrom, int nTo, BOOL bExclude);
    void fnClearSegment(CDC* pDC, const CzPaths* pPaths, int nPath, int nFrom, int nTo, BOOL bExclude);
    void fnDrawSegment(CDC* pDC, const CzPath* pPath, int nFrom, int nTo, BOOL bExclude);
    void fnClearSegment(CDC* pDC, const CzPath* pPath, int nFrom, int nTo, BOOL bExclude);
    void fnDrawSegment(CDC* pDC, const CzNode* pFrom, const CzNode* pTo);
    void fnClearSegment(CDC* pDC, const CzNode* pFrom, const CzNode* pTo);

    // Node handles.
    void fnDrawPathNodes(CDC* pDC, CzPath* pPath, BOOL bEnableHit);
    void fnDrawPathNodes(CDC* pDC, CzPaths* pPaths, BOOL bEnableHit);
    void fnClearPathNodes(CDC* pDC, CzPath* pPath, BOOL bDisableHit);
    void fnClearPathNodes(CDC* pDC, CzPaths* pPaths, BOOL bDisableHit);
    void fnDrawNode(CDC* pDC, const CzPath* pPath, int nNode);
    void fnDrawNode(CDC* pDC, const CzPaths* pPaths, int nPath, int nNode);
    void fnClearNode(CDC* pDC, const CzPath* pPath, int nNode, BOOL bQueue);
    void fnClearNode(CDC* pDC, const CzPaths* pPaths, int nPath, int nNode, BOOL bQueue);
    // The handle of a node being dragged, drawn and erased with the raster
    // operation alone.
    void fnDrawMovingNode(CDC* pDC, const CzNode* pNode);
    void fnClearMovingNode(CDC* pDC, const CzNode* pNode);

    // Selection, with the handles kept in step.
    void fnSelectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, BOOL bToggle);
    void fnSelectNode(CDC* pDC, CzPath* pPath, int nNode, BOOL bToggle);
    void fnSelectAllNodes(CDC* pDC, CzPaths* pPaths);
    void fnSelectAllNodes(CDC* pDC, CzPath* pPath);
    // Every node whose handle square meets rc (document units; the square's
    // side is the handle size taken through fnToDoc).
    void fnSelectNodesByRect(CDC* pDC, CzPaths* pPaths, const CRectd& rc, BOOL bToggle);
    void fnSelectNodesByRect(CDC* pDC, CzPath* pPath, const CRectd& rc, BOOL bToggle);
    void fnDeselectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode);
    void fnDeselectNode(CDC* pDC, CzPath* pPath, int nNode);
    void fnDeselectAllNodes(CDC* pDC, CzPaths* pPaths);
    void fnDeselectAllNodes(CDC* pDC, CzPath* pPath);

    // Control handles and lines chosen by HD_CTLPREV / HD_CTLNEXT in nBits,
    // of active control points only; the bits acted on.
    int fnDrawCtl(CDC* pDC, const CzNode* pNode, int nBits);
    int fnClearCtl(CDC* pDC, const CzNode* pNode, int nBits);
    // Every node's control handles marked as shown.
    void fnDrawPathCtls(CDC* pDC, CzPath* pPath);
    void fnDrawPathCtls(CDC* pDC, CzPaths* pPaths);
    void fnClearPathCtls(CDC* pDC, CzPath* pPath);
    void fnClearPathCtls(CDC* pDC, CzPaths* pPaths);
    // Erases every control handle, then shows both of the one selected node
    // when exactly one node is selected.
    void fnDrawStdCtl(CDC* pDC, CzPaths* pPaths);
    void fnDrawStdCtl(CDC* pDC, CzPath* pPath);

    // Clip regions in client pixels within the clip rectangle; each
    // replaces what pRgn held and is FALSE when nothing is left to draw.
    // The clip rectangle less the node handles of the path, or of every
    // path of the list that meets it.
    BOOL fnGetPathClipRgn(const CzPath* pPath, CRgn* pRgn);
    BOOL fnGetPathClipRgn(const CzPaths* pPaths, CRgn* pRgn);
    // A node's handle (its inner part with bInner) less the handles above it.
    BOOL fnGetNodeClipRgn(const CzPath* pPath, int nNode, BOOL bInner, CRgn* pRgn);
    BOOL fnGetNodeClipRgn(const CzPaths* pPaths, int nPath, int nNode, BOOL bInner, CRgn* pRgn);
    // The clip rectangle less the chosen control handles and the node handle.
    BOOL fnGetCtlLineClipRgn(const CzNode* pNode, int nBits, CRgn* pRgn);

protected:
    // The curve itself, pen and clip already selected.
    void fnDrawSegment2(CDC* pDC, const CzNode* pFrom, const CzNode* pTo);
    // A node handle over the document repainted under it, and its erasure.
    void fnDrawNode(CDC* pDC, const CzNode* pNode);
    void fnClearNode(CDC* pDC, const CzNode* pNode, BOOL bQueue);
    // The inner part of a handle after bSelected changed.
    void fnChangeSel(CDC* pDC, const CzNode* pNode);
    // A solid square, and a hollow one (a frame lopnWidth thick), drawn with
    // the raster operation.
    void fnFillNode(CDC* pDC, const CRect& rc);
    void fnFrameNode(CDC* pDC, const CRect& rc);
    int fnDrawCtl(CDC* pDC, const CzNode* pNode, int nBits, BOOL bClear);

    CWnd* m_pView = nullptr;
    CLogDraw m_logDraw;
    CPointd m_ptOffset;
    BOOL m_bClip = FALSE;
    RECT m_rcClip = {0, 0, 0, 0};

private:
    CPoint ClientOf(const tagDPOINT& pt);
    CRect ClientBounds(const CRectd& rcBounds);
    // The box of a segment's four client points (right and bottom + 1);
    // false when one of them is not finite.
    bool SegmentBox(const CzNode* pFrom, const CzNode* pTo, CRect* pBox);
    void DrawOutline(CDC* pDC, const CzPath* pPath);
    // Selects the clip region of an outline: pRgn (the clip rectangle less
    // the handles, when they leave room) with bExclude, else the clip
    // rectangle when one is set and the bounds meet it. Whether the outline
    // is hidden, drawn whole or drawn clipped.
    int SelectOutlineClip(CDC* pDC, BOOL bExclude, BOOL bHandlesLeaveRoom, CRgn* pRgn,
                          const CRectd& rcBounds);
    void DrawHandle(CDC* pDC, const CzNode* pNode);
    void MovingHandle(CDC* pDC, const CzNode* pNode);
    BOOL PathRgn(const CzPath* pPath, CRgn* pRgn);
    // Removes from pRgn the handle squares of nodes nFirst to the last that
    // meet rcWithin; false when the region becomes empty.
    bool SubtractHandles(const CzPath* pPath, int nFirst, const CRect& rcWithin, CRgn* pRgn);
};
