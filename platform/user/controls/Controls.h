#pragma once
// The standard controls, one window class each.

#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/CommonControls.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/ImageList.h"
#include "platform/user/controls/ListBox.h"
#include "platform/user/controls/ListView.h"
#include "platform/user/controls/ProgressBar.h"
#include "platform/user/controls/ScrollBar.h"
#include "platform/user/controls/Static.h"
#include "platform/user/controls/StatusBar.h"
#include "platform/user/controls/TabControl.h"
#include "platform/user/controls/ToolBar.h"
#include "platform/user/controls/ToolTip.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"
