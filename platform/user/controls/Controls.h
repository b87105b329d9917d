#pragma once
// The standard controls, one window class each.

#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/Static.h"
