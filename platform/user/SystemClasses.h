#pragma once
// Internal: the window classes every program has (dialogs, menus and the
// standard controls). Each control unit registers its class here.

#include "platform/user/UserTypes.h"

namespace kn::user {

ATOM RegisterSystemClass(const WNDCLASSEXA& wc);

void RegisterDialogClass();
void RegisterMenuClass();
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterUpDownClass();
void RegisterTrackBarClass();
void RegisterListViewClass();
void RegisterProgressClass();
void RegisterScrollBarClass();
void RegisterTabControlClass();
void RegisterToolTipClass();
void RegisterStatusBarClass();
void RegisterToolBarClass();
void RegisterTreeViewClass();
void RegisterColorCellsClass();
void RegisterMdiClientClass();

} // namespace kn::user
