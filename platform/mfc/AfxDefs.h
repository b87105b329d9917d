#pragma once
// Basic definitions of the class library: calling-convention words, the
// export mark of extension modules, positions of lists and maps, and the
// diagnostic macros.

#include <cassert>
#include <cstddef>

#include "platform/base/Types.h"

#define AFXAPI
#define PASCAL
#define AFX_CDECL
#define AFX_DATA
#define AFX_EXT_CLASS KN_EXPORT
#define AFX_EXT_API KN_EXPORT
#define AFX_EXT_DATA KN_EXPORT

// An iteration position of a list or a map: an opaque pointer.
struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<INT_PTR>(-1)))

// ASSERT checks in debug builds only; VERIFY always evaluates its argument.
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#else
#define ASSERT(f) assert(f)
#endif
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define TRACE(...) ((void)0)
#define TRACE0(sz) ((void)0)
#define DEBUG_NEW new
