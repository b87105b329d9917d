/*
 * Builds matrices that rotate, scale, skew or fit paths, and runs nodes and control points through
 * them. The builders chain the one-letter helpers as row-vector products: move to the origin,
 * change, move out again. The transform calls check the paths, build the matrix and hand it to
 * Finish, which applies it through ApplyMatrixToPaths and then extends the caller's accumulator.
 * Nodes are rewritten in place, so the matrix has to be complete before the first one is touched.
 */
#include "vector/paths/Transform.h"

#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"

using namespace pathcore;

namespace {

// Recorded with the module and a place, so an error names the call and the check that stopped it.
// The five single-purpose transforms share kTransform: place 0 is the path check, places 1 to 6
// tell the rest apart.
enum Function {
    kApplyMatrixToPaths = 1,
    kApplyMatrix = 2,
    kApplyMatrixPT = 3,
    kRotateMat = 4,
    kResizeMat = 5,
    kResizeMat2 = 6,
    kResizeMat3 = 7,
    kSkewMat = 8,
    kTransform = 9,
    kAffineTransform = 10,
    kFitToPath = 11,
};

// The angles of the fitting, as the suite has always used them.
constexpr double kHalfPi = 1.570796326795;
constexpr double kPi = 3.14159265359;

int XformFail(int function, int place) {
    return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_TRANSFORM, function, place);
}

// Returning the matrix by value lets the builders write a whole product as one expression, in
// order of application.
CMatrix3 T(double dx, double dy) {
    CMatrix3 m;
    return TranslationMatrix(m, dx, dy);
}
CMatrix3 S(double sx, double sy) {
    CMatrix3 m;
    return ResizeMatrix(m, sx, sy);
}
CMatrix3 R(double angle) {
    CMatrix3 m;
    return RotateMatrix(m, angle);
}
CMatrix3 K(double kx, double ky) {
    CMatrix3 m;
    return SkewMatrix(m, kx, ky);
}

tagDPOINT MapPoint(const tagDPOINT& p, const CMatrix3& m) {
    return CVector3(p) * m;
}

// R turns about (0, 0), so the centre is moved there first and back afterwards; dptCenter itself
// stays put.
CMatrix3 RotateMat(const tagRTXFORM& x) {
    const tagDPOINT& c = x.dptCenter;
    return T(-c.x, -c.y) * R(x.dAngle) * T(c.x, c.y);
}

// Source x from 0 to 10 onto 20 to 50 gives sx = 3, so x = 5 lands on 5 * 3 + 20 = 35. The
// differences keep their sign: a destination with its edges swapped mirrors that axis.
CMatrix3 ResizeMat(const tagRSXFORM& x) {
    const tagDRECT& s = x.rcSrc;
    const tagDRECT& d = x.rcDst;
    const double sw = s.right - s.left, sh = s.bottom - s.top;
    const double sx = IsZero(sw) ? 1.0 : (d.right - d.left) / sw;
    const double sy = IsZero(sh) ? 1.0 : (d.bottom - d.top) / sh;
    return T(-s.left, -s.top) * S(sx, sy) * T(d.left, d.top);
}

CMatrix3 ResizeMat2(const tagRSXFORM2& x) {
    const tagDPOINT& c = x.dptCenter;
    return T(-c.x, -c.y) * S(x.dScaleX, x.dScaleY) * T(c.x, c.y);
}

CMatrix3 ResizeMat3(const tagRSXFORM3& x) {
    const tagDPOINT& e = x.dptFrame[0];
    const tagDPOINT& f = x.dptFrame[1];
    const tagDPOINT& c = x.dptCenter;
    // The direction of the frame's first edge, with y negated to suit the sign of R's angles.
    // R(-theta) lays that edge along the x axis, where the scales act, and R(theta) turns it back.
    // Two coinciding frame points give angle 0, hence plain scaling about the centre.
    const double theta = std::atan2(-(f.y - e.y), f.x - e.x);
    return T(-c.x, -c.y) * R(-theta) * S(x.dScaleX, x.dScaleY) * R(theta) * T(c.x, c.y);
}

// The skew that turns the unit square's axes into the parallelogram's.
bool Skew(const tagDPOINT p[4], CMatrix3* out) {
    if (IsEqual(p[0].y, p[1].y) && IsEqual(p[2].y, p[3].y)) {
        // Left and right sides must lean by the same amount, or no single factor fits both.
        if (!IsEqual(p[1].x - p[3].x, p[0].x - p[2].x))
            return false;
        // The factor is the x gained per unit of y: top left (0, 0) and bottom left (5, 10) give 5
        // / 10 = 0.5. A zero height is replaced by 1 to keep the division defined.
        double d = p[2].y - p[0].y;
        if (IsZero(d))
            d = 1.0;
        *out = K((p[2].x - p[0].x) / d, 0.0);
        return true;
    }
    // Upright sides, with y sliding along x. An axis-parallel rectangle passes this test too, but
    // has already left through the first case with factor 0.
    if (IsEqual(p[2].x, p[0].x) && IsEqual(p[3].x, p[1].x)) {
        if (!IsEqual(p[0].y - p[1].y, p[2].y - p[3].y))
            return false;
        double d = p[1].x - p[0].x;
        if (IsZero(d))
            d = 1.0;
        *out = K(0.0, (p[1].y - p[0].y) / d);
        return true;
    }
    return false;
}

// Takes the old slant out, then puts the new one in: horizontal factors 0.5 and 0.2 leave a net
// -0.3. Only the slant and the top-left corner are matched; a difference in width or height is not
// scaled.
bool SkewMat(const tagSKXFORM& x, CMatrix3* out) {
    CMatrix3 a, b;
    if (!Skew(x.dptOld, &a) || !Skew(x.dptNew, &b))
        return false;
    a.inverse(); // a skew always has an inverse
    const tagDPOINT& p = x.dptOld[0];
    const tagDPOINT& q = x.dptNew[0];
    *out = T(-p.x, -p.y) * a * b * T(q.x, q.y);
    return true;
}

int Finish(tagZPATH** ppPaths, int nCount, const CMatrix3& m, tagAEMATRIX3* pAccum) {
    if (!ApplyMatrixToPaths(ppPaths, nCount, m))
        return 0;
    // Multiplying on the right places m after the steps already gathered. This comes last so that
    // a failed application leaves the accumulator as it was.
    if (pAccum)
        *pAccum = CMatrix3(*pAccum) * m;
    return 1;
}

// Checking here records the calling function's number; ApplyMatrixToPaths checks again, but under
// its own.
bool CheckPaths(tagZPATH** ppPaths, int nCount, int function) {
    if (ValidPaths(ppPaths, nCount))
        return true;
    Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_TRANSFORM, function, 0);
    return false;
}

} // namespace

int ApplyMatrixToPaths(tagZPATH** ppPaths, int nCount, CMatrix3 matrix) {
    // The count is tested before the array, so a null ppPaths with count 0 succeeds.
    if (nCount <= 0)
        return 1;
    if (!CheckPaths(ppPaths, nCount, kApplyMatrixToPaths))
        return 0;
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        for (int i = 0; i < path->nNodeNo; ++i) {
            tagZNODE& n = path->pNode[i];
            // An affine map of a Bezier's points maps the whole curve, so node and controls must
            // go through the same matrix.
            n.dptNode = MapPoint(n.dptNode, matrix);
            n.dptCtlPrev = MapPoint(n.dptCtlPrev, matrix);
            n.dptCtlNext = MapPoint(n.dptCtlNext, matrix);
        }
    }
    return 1;
}

int zpathApplyMatrix(tagZPATH** ppPaths, int nCount, const tagAEMATRIX3* pMatrix) {
    if (!pMatrix)
        return XformFail(kApplyMatrix, 0);
    return ApplyMatrixToPaths(ppPaths, nCount, CMatrix3(*pMatrix));
}

// Unlike ApplyMatrixToPaths, null pointers are refused here even when the count is 0.
int zpathApplyMatrixPT(tagDPOINT* pPoints, int nCount, const tagAEMATRIX3* pMatrix) {
    if (!pPoints)
        return XformFail(kApplyMatrixPT, 0);
    if (!pMatrix)
        return XformFail(kApplyMatrixPT, 1);
    const CMatrix3 m(*pMatrix);
    for (int i = 0; i < nCount; ++i)
        pPoints[i] = MapPoint(pPoints[i], m);
    return 1;
}

int zpathGetRotateMat(const tagRTXFORM* pXform, tagAEMATRIX3* pOut) {
    if (!pXform || !pOut)
        return XformFail(kRotateMat, 0);
    *pOut = RotateMat(*pXform);
    return 1;
}

int zpathGetResizeMat(const tagRSXFORM* pXform, tagAEMATRIX3* pOut) {
    if (!pXform || !pOut)
        return XformFail(kResizeMat, 0);
    *pOut = ResizeMat(*pXform);
    return 1;
}

int zpathGetResizeMat2(const tagRSXFORM2* pXform, tagAEMATRIX3* pOut) {
    if (!pXform || !pOut)
        return XformFail(kResizeMat2, 0);
    *pOut = ResizeMat2(*pXform);
    return 1;
}

int zpathGetResizeMat3(const tagRSXFORM3* pXform, tagAEMATRIX3* pOut) {
    if (!pXform || !pOut)
        return XformFail(kResizeMat3, 0);
    *pOut = ResizeMat3(*pXform);
    return 1;
}

int zpathGetSkewMat(const tagSKXFORM* pXform, tagAEMATRIX3* pOut) {
    if (!pXform || !pOut)
        return XformFail(kSkewMat, 0);
    // Built in a local so that *pOut keeps its value when a parallelogram is refused.
    CMatrix3 m;
    if (!SkewMat(*pXform, &m))
        return XformFail(kSkewMat, 1);
    *pOut = m;
    return 1;
}

// Paths are checked before pXform, so the path error is the one recorded when both are bad. The
// sibling transforms keep this order.
int zpathRotateTransform(tagZPATH** ppPaths, int nCount, const tagRTXFORM* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kTransform))
        return 0;
    if (!pXform)
        return XformFail(kTransform, 1);
    return Finish(ppPaths, nCount, RotateMat(*pXform), pAccum);
}

int zpathResizeTransform(tagZPATH** ppPaths, int nCount, const tagRSXFORM* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kTransform))
        return 0;
    if (!pXform)
        return XformFail(kTransform, 2);
    return Finish(ppPaths, nCount, ResizeMat(*pXform), pAccum);
}

int zpathResizeTransform2(tagZPATH** ppPaths, int nCount, const tagRSXFORM2* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kTransform))
        return 0;
    if (!pXform)
        return XformFail(kTransform, 3);
    return Finish(ppPaths, nCount, ResizeMat2(*pXform), pAccum);
}

int zpathResizeTransform3(tagZPATH** ppPaths, int nCount, const tagRSXFORM3* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kTransform))
        return 0;
    if (!pXform)
        return XformFail(kTransform, 4);
    return Finish(ppPaths, nCount, ResizeMat3(*pXform), pAccum);
}

int zpathSkewTransform(tagZPATH** ppPaths, int nCount, const tagSKXFORM* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kTransform))
        return 0;
    if (!pXform)
        return XformFail(kTransform, 5);
    CMatrix3 m;
    if (!SkewMat(*pXform, &m))
        return XformFail(kTransform, 6);
    return Finish(ppPaths, nCount, m, pAccum);
}

int zpathAffineTransform(tagZPATH** ppPaths, int nCount, const tagAFXFORM* pXform, tagAEMATRIX3* pAccum) {
    if (!CheckPaths(ppPaths, nCount, kAffineTransform))
        return 0;
    if (!pXform)
        return XformFail(kAffineTransform, 1);
    CMatrix3 m;
    // nKind decides which union member is read, so it must match the record the caller filled in.
    switch (pXform->nKind) {
    case AFXFORM_ROTATE:
        m = RotateMat(pXform->rtXform);
        break;
    case AFXFORM_RESIZE:
        m = ResizeMat(pXform->rsXform);
        break;
    case AFXFORM_SKEW:
        if (!SkewMat(pXform->skXform, &m))
            return XformFail(kAffineTransform, 2);
        break;
    default:
        return XformFail(kAffineTransform, 3);
    }
    return Finish(ppPaths, nCount, m, pAccum);
}

int zpathFitToPath(tagZPATH** ppPaths, int nCount, double dAnchorX, double dAnchorY, double dTargetX,
                   double dTargetY, double dTangentX, double dTangentY, double dOffset, int nMode) {
    const double len = std::sqrt(dTangentX * dTangentX + dTangentY * dTangentY);
    const CMatrix3 t1 = T(-dAnchorX, -dAnchorY);
    // Without a direction there is nothing to turn to and no side to offset
    // to: the paths are only moved onto the target.
    if (IsLess(len, 0.0) || IsEqual(len, 0.0)) {
        // The mode does not affect the result here, but an invalid one still fails, with place 1
        // instead of 0.
        if (nMode < 0 || nMode > 3)
            return XformFail(kFitToPath, 1);
        return ApplyMatrixToPaths(ppPaths, nCount, t1 * T(dTargetX, dTargetY));
    }
    // Tangent (3, 4) becomes (0.6, 0.8), so an offset of 10 shifts the target by (-8, 6).
    const double tx = dTangentX / len, ty = dTangentY / len;
    // The target moved by the offset along the tangent's normal.
    const double qx = dTargetX - dOffset * ty, qy = dTargetY + dOffset * tx;
    const CMatrix3 t2 = T(qx, qy);
    CMatrix3 m;
    switch (nMode) {
    case 0: {
        // The tangent's angle with its sign reversed. atan covers only rightward tangents, so
        // leftward ones get half a turn: (-1, 0) gives pi. A vertical tangent would divide by zero
        // and is handled apart: (0, 1) gives -pi/2.
        double theta;
        if (IsZero(dTangentX)) {
            theta = IsGreat(dTangentY, 0.0) ? -kHalfPi : IsLess(dTangentY, 0.0) ? kHalfPi : 0.0;
        } else {
            theta = -std::atan(dTangentY / dTangentX);
            if (dTangentX < 0.0)
                theta += kPi;
        }
        m = t1 * R(theta) * t2;
        break;
    }
    case 1:
        // Keeps x level and tilts the y axis onto the normal: for (0.6, 0.8) the vector (0, 1)
        // becomes (-0.8, 0.6).
        m = t1 * S(1.0, tx) * K(IsZero(tx) ? ty : -ty / tx, 0.0) * t2;
        break;
    case 2:
        // Keeps y upright and lays the x axis along the tangent: (1, 0) becomes (0.6, 0.8).
        m = t1 * S(tx, 1.0) * K(0.0, IsZero(tx) ? ty : ty / tx) * t2;
        break;
    case 3:
        // The offset still counts here, since t2 already contains it.
        m = t1 * t2;
        break;
    default:
        return XformFail(kFitToPath, 0);
    }
    return ApplyMatrixToPaths(ppPaths, nCount, m);
}
