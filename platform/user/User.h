#pragma once
// The whole window layer.

#include "platform/user/Clipboard.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Drops.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Messages.h"
#include "platform/user/Modal.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Timers.h"
#include "platform/user/UserTypes.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Controls.h"
