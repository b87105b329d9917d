#pragma once
// The path engine's interface in one include.

#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/CSized.h"
#include "vector/paths/CurveFit.h"
#include "vector/paths/FillMask.h"
#include "vector/paths/NodeDrag.h"
#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathDump.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/PathRecords.h"
#include "vector/paths/PathSample.h"
#include "vector/paths/PointStep.h"
#include "vector/paths/Transform.h"
