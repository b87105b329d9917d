#pragma once
// ReplyMessage: a window procedure handling a message sent from another
// thread or program answers it at once and goes on working; the sender's
// SendMessage returns with that result, and what the procedure returns
// later is dropped.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// FALSE when the message being handled was not sent from another thread
// (or was answered already).
KN_EXPORT BOOL ReplyMessage(LRESULT result);
