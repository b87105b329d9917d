#pragma once
// Matrices for rotating, resizing, skewing and fitting paths, and their
// application to every point of an array of paths. Matrices work on row
// vectors; a product A * B applies A first.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "vector/paths/PathRecords.h"

// Rotation by dAngle (radians) about dptCenter.
struct tagRTXFORM {
    tagDPOINT dptCenter;
    double dAngle;
};

// Maps the rectangle rcSrc onto rcDst.
struct tagRSXFORM {
    tagDRECT rcSrc;
    tagDRECT rcDst;
};

// Scales about a centre.
struct tagRSXFORM2 {
    double dScaleX;
    double dScaleY;
    tagDPOINT dptCenter;
};

// Scales along the rotated axes of a frame about a centre; only the frame's
// first edge (its first two points) is read.
struct tagRSXFORM3 {
    tagDPOINT dptFrame[4];
    double dScaleX;
    double dScaleY;
    tagDPOINT dptCenter;
};

// Moves one parallelogram onto another by skewing; corners in the order
// top-left, top-right, bottom-left, bottom-right.
struct tagSKXFORM {
    tagDPOINT dptOld[4];
    tagDPOINT dptNew[4];
};

constexpr int AFXFORM_ROTATE = 0;
constexpr int AFXFORM_RESIZE = 1;
constexpr int AFXFORM_SKEW = 2;

// Argument of zpathAffineTransform: the kind and the record it names.
struct tagAFXFORM {
    INT nKind;
    union {
        tagRTXFORM rtXform;
        tagRSXFORM rsXform;
        tagSKXFORM skXform;
    };
};

// Maps every node point and both control points of every node (active or not).
// A count <= 0 returns 1 at once.
KN_EXPORT int ApplyMatrixToPaths(tagZPATH** ppPaths, int nCount, CMatrix3 matrix);

KN_EXTERN_C int zpathApplyMatrix(tagZPATH** ppPaths, int nCount, const tagAEMATRIX3* pMatrix);
// Maps nCount points in place; a count <= 0 returns 1.
KN_EXTERN_C int zpathApplyMatrixPT(tagDPOINT* pPoints, int nCount, const tagAEMATRIX3* pMatrix);

// Matrix builders: 1 with the matrix in *pOut, 0 with code 3200 recorded.
KN_EXTERN_C int zpathGetRotateMat(const tagRTXFORM* pXform, tagAEMATRIX3* pOut);
// A source width or height of zero scales that axis by 1.0.
KN_EXTERN_C int zpathGetResizeMat(const tagRSXFORM* pXform, tagAEMATRIX3* pOut);
KN_EXTERN_C int zpathGetResizeMat2(const tagRSXFORM2* pXform, tagAEMATRIX3* pOut);
KN_EXTERN_C int zpathGetResizeMat3(const tagRSXFORM3* pXform, tagAEMATRIX3* pOut);
// Fails on a parallelogram whose top and bottom, or left and right, edges are
// not level and parallel.
KN_EXTERN_C int zpathGetSkewMat(const tagSKXFORM* pXform, tagAEMATRIX3* pOut);

// Build the matrix, apply it to the paths, and replace a given accumulator by
// accumulator * matrix. When the matrix cannot be built no path changes.
KN_EXTERN_C int zpathRotateTransform(tagZPATH** ppPaths, int nCount, const tagRTXFORM* pXform,
                                     tagAEMATRIX3* pAccum);
KN_EXTERN_C int zpathResizeTransform(tagZPATH** ppPaths, int nCount, const tagRSXFORM* pXform,
                                     tagAEMATRIX3* pAccum);
KN_EXTERN_C int zpathResizeTransform2(tagZPATH** ppPaths, int nCount, const tagRSXFORM2* pXform,
                                      tagAEMATRIX3* pAccum);
KN_EXTERN_C int zpathResizeTransform3(tagZPATH** ppPaths, int nCount, const tagRSXFORM3* pXform,
                                      tagAEMATRIX3* pAccum);
KN_EXTERN_C int zpathSkewTransform(tagZPATH** ppPaths, int nCount, const tagSKXFORM* pXform,
                                   tagAEMATRIX3* pAccum);
// The same for the kind the record names (AFXFORM_*).
KN_EXTERN_C int zpathAffineTransform(tagZPATH** ppPaths, int nCount, const tagAFXFORM* pXform,
                                     tagAEMATRIX3* pAccum);

// Moves the paths so that the anchor lands on the target shifted by dOffset
// along the tangent's normal: mode 0 turned to follow the tangent, 1 and 2
// slanted along it, 3 only moved. With a zero tangent the paths are only
// moved, the anchor onto the target itself.
KN_EXTERN_C int zpathFitToPath(tagZPATH** ppPaths, int nCount, double dAnchorX, double dAnchorY,
                               double dTargetX, double dTargetY, double dTangentX, double dTangentY,
                               double dOffset, int nMode);
