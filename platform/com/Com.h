#pragma once
// Everything of the COM layer in one include.

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/CodePages.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Enumerator.h"
#include "platform/com/Guid.h"
#include "platform/com/HGlobalStream.h"
#include "platform/com/HResult.h"
#include "platform/com/Moniker.h"
#include "platform/com/Persist.h"
#include "platform/com/Storage.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
